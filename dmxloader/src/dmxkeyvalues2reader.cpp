/*
 * Reads keyvalues2 text into light elements in two passes. The first walks the tokens, creates the
 * elements and stores plain values and inline element attributes; the second fills element arrays
 * and references by id, once every id is known, so a reference may point forward. Nesting is kept
 * on a stack of frames, and each step reads one attribute or one array entry of the innermost
 * frame. Elements are named by their index in one list while the text is read. A line number and
 * the types of the open elements are tracked per thread for error messages, and a failed read
 * clears the whole result.
 */
#include <dmxloader/dmxloadresult.h>
#include <dmxloader/dmxtextreader.h>

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/uniqueid.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlcharconversion.h>
#include <plinth0/utlsymbollarge.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// Limits only the type names kept for error messages; elements nested deeper are still read.
constexpr int STACK_SLOTS = 64;
// Longer type and attribute names are cut to this length, not refused, so two attribute names that
// differ only after character 255 count as duplicates.
constexpr int MAX_WORD = 255;

// Error context of the text reads of one thread.
struct DmxParseErrorContext
{
	// Owns the strings behind the symbols in m_Stack. It is made at the first element and kept for
	// later reads on the thread.
	std::unique_ptr<CUtlSymbolTableLarge> m_pSymbols;
	CUtlSymbolLarge m_Stack[STACK_SLOTS];
	std::string m_FileName;
	int m_nLine = 1;
	// The number of elements open now, which is also the slot for the type of the next one.
	int m_nDepth = 0;
	int m_nMaxDepth = 0;
};
// One per thread, so ReportDmxParseError needs no reader passed to it and reads on different
// threads do not mix their lines and types.
thread_local DmxParseErrorContext t_Context;

enum TokenKind_t
{
	TOKEN_INVALID,
	TOKEN_END,
	TOKEN_OPEN_BRACE,
	TOKEN_CLOSE_BRACE,
	TOKEN_OPEN_BRACKET,
	TOKEN_CLOSE_BRACKET,
	TOKEN_COMMA,
	TOKEN_STRING,
};

// A token viewed in place: for a string, its characters with both quotes.
struct Token_t
{
	TokenKind_t m_nKind = TOKEN_INVALID;
	const char* m_pText = nullptr;
	int m_nLength = 0;
};

// The raw bytes of the id form the key; the explicit length keeps zero bytes from ending it early.
std::string HashKey(const DmElementId_t& id)
{
	return std::string(reinterpret_cast<const char*>(&id), sizeof(id));
}

class CDmxKeyValues2Reader
{
public:
	CDmxKeyValues2Reader(const char* text, int length, CDmxLoadResult& result)
		: m_pText(text), m_pEnd(text + length), m_Result(result)
	{
	}
	bool Unserialize(bool prefixOnly);

private:
	struct Entry_t
	{
		CDmxElement* m_pElement;
		DmElementId_t m_Id;
		bool m_bHasId;
	};
	// An element attribute given by id. It waits until the text is read, as the element it names
	// may come later.
	struct PendingRef_t
	{
		CDmxAttribute* m_pAttr;
		DmElementId_t m_Id;
	};
	// One entry of an element array, in one of three forms: by id (m_bById set), inline (an index
	// of 0 or more), or null (neither, index -1). Inline entries wait here too, so that they keep
	// their place among those given by id.
	struct PendingArrayEntry_t
	{
		CDmxAttribute* m_pAttr;
		bool m_bById;
		DmElementId_t m_Id;
		int m_nIndex;
	};

	Token_t ReadToken();
	// The text of a string token with its quotes removed and escapes converted.
	bool TokenText(const Token_t& token, CUtlString& out, int maxChars = 0) const;
	// How an element being read came to be read, which says where it goes once its body is read.
	enum Enter_t
	{
		ENTER_TOP,       // a top-level element
		ENTER_ATTRIBUTE, // the inline value of an element attribute of the parent
		ENTER_LIST,      // an inline entry of an element array of the parent
	};
	struct Frame_t
	{
		Enter_t m_eEnter = ENTER_TOP;
		CDmxAttribute* m_pTarget = nullptr; // the parent's attribute that takes the element
		int m_nIndex = -1;                  // the element's index in the element list
		CDmxAttribute* m_pList = nullptr;   // the element array the element is reading; null outside one
		int m_nListCount = 0;               // the entries of that array read so far
	};

	// False means an error. At the end of the text it returns true with bEnd set and leaves index
	// alone.
	bool UnserializeElement(bool& bEnd, int& index);
	// The element of that type whose body follows, with every element inline in it: they nest as deep as the text
	// does, so they are read on a stack of frames rather than by recursion.
	bool UnserializeElementOfType(const char* type, int& index);
	bool BeginElement(const char* type, Frame_t frame);
	void EndElement();
	bool ReadBodyStep();
	bool ReadElementArrayStep();
	bool UnserializeElementId(int index);
	// A new attribute of the element; null, with the duplicate reported, when the element has one of that name.
	CDmxAttribute* AddUniqueAttribute(CDmxElement* pElement, const char* name);
	bool UnserializeAttribute(CDmxElement* pElement, const char* name, int type);
	bool UnserializeValue(CDmxAttribute* pAttr, int type, const Token_t& token);
	// "[ item, item, ... ]": readItem(first token, index) reads each item and answers whether reading goes on.
	template <class ReadItem>
	bool UnserializeBracketedList(ReadItem&& readItem);
	bool UnserializeArrayAttribute(CDmxElement* pElement, const char* name, int arrayType);
	bool BeginElementArrayAttribute(CDmxElement* pElement, const char* name);
	CDmxElement* FindElement(const DmElementId_t& id) const;
	void ResolveElementArrays();
	void ResolveReferences();

	// The read position. Tokens point into this text, so it must stay alive and unchanged during
	// the read.
	const char* m_pText;
	const char* m_pEnd;
	CDmxLoadResult& m_Result;
	// Every element in the order in which it was begun. The vector may move as it grows, so
	// indices are kept rather than references to its entries.
	std::vector<Entry_t> m_Elements;
	std::unordered_map<std::string, int> m_FirstById;
	std::vector<PendingRef_t> m_Refs;
	std::vector<PendingArrayEntry_t> m_ArrayEntries;
	int m_nPrefixIndex = -1;
	int m_nRootIndex = -1;
	std::vector<Frame_t> m_Stack; // the elements being read, the innermost last
	int m_nTopIndex = -1;         // the index of the top-level element of the current tree
};

// Skips white space and // comments, then views one token in place. The end of the text, a zero
// byte and a character that starts no token leave the position where it is, so a further call
// gives the same answer. A word without quotes is an invalid token.
Token_t CDmxKeyValues2Reader::ReadToken()
{
	Token_t token;
	for (;;)
	{
		// strchr also finds the zero that ends its own list, so a zero byte has to be ruled out
		// separately.
		while (m_pText < m_pEnd && std::strchr(" \t\n\v\f\r", *m_pText) && *m_pText)
		{
			if (*m_pText == '\n')
				++t_Context.m_nLine;
			++m_pText;
		}
		if (m_pEnd - m_pText >= 2 && m_pText[0] == '/' && m_pText[1] == '/')
		{
			// Stops before the line break, which the white space loop then skips and counts.
			while (m_pText < m_pEnd && *m_pText != '\n')
				++m_pText;
			continue;
		}
		break;
	}
	if (m_pText >= m_pEnd || *m_pText == 0)
	{
		token.m_nKind = TOKEN_END;
		return token;
	}
	token.m_pText = m_pText;
	token.m_nLength = 1;
	switch (*m_pText)
	{
	case '{': token.m_nKind = TOKEN_OPEN_BRACE; break;
	case '}': token.m_nKind = TOKEN_CLOSE_BRACE; break;
	case '[': token.m_nKind = TOKEN_OPEN_BRACKET; break;
	case ']': token.m_nKind = TOKEN_CLOSE_BRACKET; break;
	case ',': token.m_nKind = TOKEN_COMMA; break;
	case '"':
	{
		const char* p = m_pText + 1;
		int lines = 0;
		// A backslash takes the next character with it, so an escaped quote does not end the
		// string: the token "a\"b" is 6 characters long, and TokenText makes 3 of them.
		while (p < m_pEnd && *p != '"')
		{
			if (*p == '\n')
				++lines;
			if (*p == '\\' && p + 1 < m_pEnd)
			{
				++p;
				if (*p == '\n')
					++lines;
			}
			++p;
		}
		if (p >= m_pEnd)
		{
			// Reported before the string's own line breaks are counted, so the message names the
			// line where the string began.
			ReportDmxParseError("Unexpected EOF in quoted string");
			m_pText = m_pEnd;
			token.m_nKind = TOKEN_INVALID;
			return token;
		}
		t_Context.m_nLine += lines;
		token.m_nKind = TOKEN_STRING;
		token.m_nLength = static_cast<int>(p + 1 - m_pText);
		break;
	}
	default: token.m_nKind = TOKEN_INVALID; return token;
	}
	m_pText += token.m_nLength;
	return token;
}

bool CDmxKeyValues2Reader::TokenText(const Token_t& token, CUtlString& out, int maxChars) const
{
	// The view keeps its quotes because the delimited read needs them to find both ends. The cut
	// to maxChars comes after the escapes are converted, so it counts resulting characters; 0
	// means no limit.
	CUtlBuffer buf(token.m_pText, token.m_nLength, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	CUtlCharConversion* conv = GetCStringCharConversion();
	const int length = buf.PeekDelimitedStringLength(conv);
	if (length <= 0)
		return false;
	out.SetLength(length - 1);
	buf.GetDelimitedString(conv, out.GetForModify(), length);
	if (maxChars > 0 && out.Length() > maxChars)
		out.SetLength(maxChars);
	return true;
}

CDmxElement* CDmxKeyValues2Reader::FindElement(const DmElementId_t& id) const
{
	auto it = m_FirstById.find(HashKey(id));
	return it == m_FirstById.end() ? nullptr : m_Elements[static_cast<size_t>(it->second)].m_pElement;
}

// Reads top-level elements until the end of the text. Until a root is found, a prefix element
// replaces the one before it, and the first element of another type becomes the root. Later
// top-level elements are kept only so that references can find them. A text without elements
// succeeds with a null root.
bool CDmxKeyValues2Reader::Unserialize(bool prefixOnly)
{
	bool ok = true;
	for (;;)
	{
		bool bEnd = false;
		int index = -1;
		if (!UnserializeElement(bEnd, index))
		{
			ok = false;
			break;
		}
		if (bEnd)
			break;
		if (m_nRootIndex == -1)
		{
			if (std::strcmp(m_Elements[static_cast<size_t>(index)].m_pElement->GetTypeString(), "$prefix_element$") ==
				0)
			{
				m_nPrefixIndex = index;
				// References are still resolved after this stop, but those to elements behind the
				// prefix element become null.
				if (prefixOnly)
					break;
			}
			else
				m_nRootIndex = index;
		}
	}
	if (ok)
	{
		// Must wait until here, when m_FirstById holds the ids of all elements read.
		ResolveElementArrays();
		ResolveReferences();
		m_Result.SetRoot(m_nRootIndex >= 0 ? m_Elements[static_cast<size_t>(m_nRootIndex)].m_pElement : nullptr);
		m_Result.SetPrefixElement(
			m_nPrefixIndex >= 0 ? m_Elements[static_cast<size_t>(m_nPrefixIndex)].m_pElement : nullptr);
	}
	m_Elements.clear();
	m_FirstById.clear();
	m_Refs.clear();
	m_ArrayEntries.clear();
	if (!ok)
		m_Result.Clear();
	return ok;
}

bool CDmxKeyValues2Reader::UnserializeElement(bool& bEnd, int& index)
{
	const Token_t token = ReadToken();
	if (token.m_nKind == TOKEN_INVALID)
		return false;
	if (token.m_nKind == TOKEN_END)
	{
		bEnd = true;
		return true;
	}
	CUtlString type;
	if (token.m_nKind != TOKEN_STRING || !TokenText(token, type, MAX_WORD))
	{
		ReportDmxParseError("Expecting element type name, didn't find it!");
		return false;
	}
	return UnserializeElementOfType(type.Get(), index);
}

bool CDmxKeyValues2Reader::UnserializeElementOfType(const char* type, int& index)
{
	// Runs until the frame of the top-level element is popped. The innermost frame picks the step:
	// with m_pList set it is inside an element array, otherwise in the element's body.
	DmxParseErrorContext& context = t_Context;
	const int depth = context.m_nDepth;
	m_Stack.clear();
	m_nTopIndex = -1;
	bool ok = BeginElement(type, Frame_t{});
	while (ok && !m_Stack.empty())
		ok = m_Stack.back().m_pList ? ReadElementArrayStep() : ReadBodyStep();
	// A failure leaves every element still being read.
	context.m_nDepth = depth;
	m_Stack.clear();
	index = m_nTopIndex;
	return ok;
}

// Creates the element, enters it and reads its "{".
bool CDmxKeyValues2Reader::BeginElement(const char* type, Frame_t frame)
{
	CDmxElement* pElement = m_Result.CreateElement(type);
	if (!pElement)
		return false;
	// Taken before the push, so it is the index the new entry will get.
	frame.m_nIndex = static_cast<int>(m_Elements.size());
	m_Elements.push_back({pElement, {}, false});
	if (frame.m_eEnter == ENTER_TOP)
		m_nTopIndex = frame.m_nIndex;

	DmxParseErrorContext& context = t_Context;
	if (!context.m_pSymbols)
		context.m_pSymbols = std::make_unique<CUtlSymbolTableLarge>();
	const CUtlSymbolLarge symbol = context.m_pSymbols->AddString(type);
	// Only the slot at this depth is overwritten; deeper slots keep the types of elements already
	// closed, which the error report shows in brackets.
	if (context.m_nDepth < STACK_SLOTS)
		context.m_Stack[context.m_nDepth] = symbol;
	if (context.m_nDepth > context.m_nMaxDepth)
		context.m_nMaxDepth = context.m_nDepth;
	++context.m_nDepth;
	// The push may move the stack, so a caller must not use a Frame_t reference it took before
	// calling this.
	m_Stack.push_back(frame);

	if (ReadToken().m_nKind != TOKEN_OPEN_BRACE)
	{
		ReportDmxParseError("Expecting '{', didn't find it!");
		return false;
	}
	return true;
}

// The innermost element's body is read: it goes where it was entered from.
void CDmxKeyValues2Reader::EndElement()
{
	// Copied, because the pop destroys the frame. An attribute gets its element here and now,
	// while a list entry is only queued. Entries of a nested array are queued before the outer
	// entry that holds them, but each names its own array, and within one array the order of the
	// text is kept.
	const Frame_t frame = m_Stack.back();
	m_Stack.pop_back();
	--t_Context.m_nDepth;
	CDmxElement* pElement = m_Elements[static_cast<size_t>(frame.m_nIndex)].m_pElement;
	if (frame.m_eEnter == ENTER_ATTRIBUTE)
	{
		if (frame.m_pTarget->AllocateDataMemory(AT_ELEMENT, m_Result))
			*static_cast<CDmxElement**>(frame.m_pTarget->m_pData) = pElement;
	}
	else if (frame.m_eEnter == ENTER_LIST)
		m_ArrayEntries.push_back({frame.m_pTarget, false, {}, frame.m_nIndex});
}

// One attribute of the innermost element, or its end.
bool CDmxKeyValues2Reader::ReadBodyStep()
{
	// Reads a name and a type word, and the type word decides what follows: an id, an element
	// array, a value array, a single value or the body of an inline element. The inline body is
	// not read here: BeginElement pushes a frame and the next steps read it.
	const int index = m_Stack.back().m_nIndex;
	CDmxElement* pElement = m_Elements[static_cast<size_t>(index)].m_pElement;
	// The data ending inside the element (a truncated file) is an error, not the element's end.
	const Token_t nameToken = ReadToken();
	if (nameToken.m_nKind == TOKEN_END || nameToken.m_nKind == TOKEN_INVALID)
	{
		ReportDmxParseError("Expecting '}', didn't find it!");
		return false;
	}
	if (nameToken.m_nKind == TOKEN_CLOSE_BRACE)
	{
		EndElement();
		return true;
	}
	CUtlString name;
	if (nameToken.m_nKind != TOKEN_STRING || !TokenText(nameToken, name, MAX_WORD))
	{
		ReportDmxParseError("Expecting attribute name, didn't find it!");
		return false;
	}
	const Token_t typeToken = ReadToken();
	CUtlString typeWord;
	if (typeToken.m_nKind != TOKEN_STRING || !TokenText(typeToken, typeWord, MAX_WORD))
	{
		ReportDmxParseError("Expecting attribute type for attribute %s, didn't find it!", name.Get());
		return false;
	}
	// The type word "elementid" is accepted only under the name "id"; it sets the element's id and
	// adds no attribute.
	if (Z_stricmp_fast(typeWord.Get(), "elementid") == 0)
		return Z_stricmp_fast(name.Get(), "id") == 0 && UnserializeElementId(index);
	const int attrType = FindDmxAttributeType(typeWord.Get());
	if (attrType == AT_ELEMENT_ARRAY)
		return BeginElementArrayAttribute(pElement, name.Get());
	if (IsArrayType(attrType))
		return UnserializeArrayAttribute(pElement, name.Get(), attrType);
	if (attrType != AT_UNKNOWN)
		return UnserializeAttribute(pElement, name.Get(), attrType);
	// A type word that names no value type is the type of an inline element: "child" "Foo" { }
	// gives 0 from FindDmxAttributeType and lands here. Value type names are tried first, so an
	// element type called "color" cannot be written inline this way.
	if (pElement->HasAttribute(name.Get()))
	{
		ReportDmxParseError("Attribute \"%s\" was defined more than once.\n", name.Get());
		return false;
	}
	// AddAttribute locks the element as well, so the re-sort can happen only at the unlock below.
	// Sorting moves the pointers in the list, not the attributes, so pAttr stays usable.
	pElement->Lock(true);
	CDmxAttribute* pAttr = pElement->AddAttribute(name.Get(), m_Result);
	pElement->Lock(false);
	if (!pAttr)
		return false;
	Frame_t child;
	child.m_eEnter = ENTER_ATTRIBUTE;
	child.m_pTarget = pAttr;
	return BeginElement(typeWord.Get(), child);
}

bool CDmxKeyValues2Reader::UnserializeElementId(int index)
{
	const Token_t token = ReadToken();
	CUtlString text;
	if (token.m_nKind != TOKEN_STRING || !TokenText(token, text))
	{
		ReportDmxParseError("Expecting quoted value for element ID, didn't find one!");
		return false;
	}
	DmElementId_t id;
	if (!UniqueIdFromString(&id, text.Get()))
	{
		ReportDmxParseError("Encountered invalid element ID data!");
		return false;
	}
	// An element without an id line keeps the unique id it was created with and is not in
	// m_FirstById, so no reference finds it. With two id lines the last becomes the element's id,
	// while both are entered for lookup.
	Entry_t& entry = m_Elements[static_cast<size_t>(index)];
	entry.m_Id = id;
	entry.m_bHasId = true;
	entry.m_pElement->SetId(id);
	// The first element carrying an id is the one references find.
	m_FirstById.emplace(HashKey(id), index);
	return true;
}

CDmxAttribute* CDmxKeyValues2Reader::AddUniqueAttribute(CDmxElement* pElement, const char* name)
{
	// Needed because AddAttribute returns an existing attribute of the same name, whose value
	// would then be overwritten. Names arrive cut to 255 characters, below the 1022 that a lookup
	// handles, so a name already held is found.
	if (pElement->HasAttribute(name))
	{
		ReportDmxParseError("Encountered duplicate attribute definition for attribute \"%s\"!", name);
		return nullptr;
	}
	pElement->Lock(true);
	CDmxAttribute* pAttr = pElement->AddAttribute(name, m_Result);
	pElement->Lock(false);
	return pAttr;
}

bool CDmxKeyValues2Reader::UnserializeAttribute(CDmxElement* pElement, const char* name, int type)
{
	// The value is read before the attribute is added, so a missing value leaves the element
	// unchanged.
	const Token_t token = ReadToken();
	if (token.m_nKind != TOKEN_STRING)
	{
		ReportDmxParseError("Expecting quoted attribute value for attribute \"%s\", didn't find one!", name);
		return false;
	}
	CDmxAttribute* pAttr = AddUniqueAttribute(pElement, name);
	if (!pAttr)
		return false;
	if (type == AT_ELEMENT)
	{
		CUtlString text;
		if (!TokenText(token, text))
			return false;
		if (text.IsEmpty())
			return true;
		DmElementId_t id;
		if (!UniqueIdFromString(&id, text.Get()))
		{
			ReportDmxParseError("Invalid format for element ID encountered for attribute \"%s\"", name);
			return false;
		}
		// The attribute has no slot until ResolveReferences, but its name is already taken, so a
		// second definition is still refused.
		m_Refs.push_back({pAttr, id});
		return true;
	}
	if (!UnserializeValue(pAttr, type, token))
	{
		ReportDmxParseError("Error reading attribute \"%s\"", name);
		return false;
	}
	return true;
}

bool CDmxKeyValues2Reader::UnserializeValue(CDmxAttribute* pAttr, int type, const Token_t& token)
{
	// Strings go on with their quotes and escapes, which the attribute's own reader removes. Other
	// values are unquoted first, so "1 2 3" reaches the value reader as 1 2 3. For an array type
	// the token is a single entry and is appended.
	if (type == AT_STRING || type == AT_STRING_ARRAY)
	{
		CUtlBuffer buf(token.m_pText, token.m_nLength, CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		return IsArrayType(type) ? pAttr->UnserializeElement(type, buf, m_Result)
								 : pAttr->Unserialize(type, buf, m_Result);
	}
	CUtlString text;
	if (!TokenText(token, text))
		return false;
	CUtlBuffer buf(text.Get(), text.Length(), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	return IsArrayType(type) ? pAttr->UnserializeElement(type, buf, m_Result) : pAttr->Unserialize(type, buf, m_Result);
}

template <class ReadItem>
bool CDmxKeyValues2Reader::UnserializeBracketedList(ReadItem&& readItem)
{
	if (ReadToken().m_nKind != TOKEN_OPEN_BRACKET)
	{
		ReportDmxParseError("Expecting '[', didn't find it!");
		return false;
	}
	for (int count = 0;; ++count)
	{
		Token_t token = ReadToken();
		if (token.m_nKind == TOKEN_END || token.m_nKind == TOKEN_INVALID)
		{
			ReportDmxParseError("Expecting ']', didn't find it!");
			return false;
		}
		if (token.m_nKind == TOKEN_CLOSE_BRACKET)
			return true;
		// For [ "1", "2" ] the first string is item 0, then a comma is required and the token
		// behind it is item 1. With a comma right before the closing bracket, the bracket itself
		// is passed to readItem as an item.
		if (count > 0)
		{
			if (token.m_nKind != TOKEN_COMMA)
			{
				ReportDmxParseError("Expecting ',', didn't find it!");
				return false;
			}
			token = ReadToken();
		}
		if (!readItem(token, count))
			return false;
	}
}

bool CDmxKeyValues2Reader::UnserializeArrayAttribute(CDmxElement* pElement, const char* name, int arrayType)
{
	CDmxAttribute* pAttr = AddUniqueAttribute(pElement, name);
	if (!pAttr)
		return false;
	return UnserializeBracketedList([&](const Token_t& token, int count) {
		// Refuses anything but a string, which includes the closing bracket after a trailing
		// comma.
		if (token.m_nKind != TOKEN_STRING)
		{
			ReportDmxParseError("Expecting array attribute value, didn't find it!");
			return false;
		}
		if (!UnserializeValue(pAttr, arrayType, token))
		{
			ReportDmxParseError("Error reading in array attribute \"%s\" element %d", name, count);
			return false;
		}
		return true;
	});
}

// The attribute of an element array and its "["; the entries are read by ReadElementArrayStep.
bool CDmxKeyValues2Reader::BeginElementArrayAttribute(CDmxElement* pElement, const char* name)
{
	if (pElement->HasAttribute(name))
	{
		ReportDmxParseError("Attribute \"%s\" was defined more than once.\n", name);
		return false;
	}
	pElement->Lock(true);
	CDmxAttribute* pAttr = pElement->AddAttribute(name, m_Result);
	pElement->Lock(false);
	// The array is built before any entry is read, so an empty list still gives an empty element
	// array.
	if (!pAttr || (pAttr->m_nType != AT_ELEMENT_ARRAY && !pAttr->AllocateDataMemory_AndConstruct(AT_ELEMENT_ARRAY, m_Result)))
		return false;
	if (ReadToken().m_nKind != TOKEN_OPEN_BRACKET)
	{
		ReportDmxParseError("Expecting '[', didn't find it!");
		return false;
	}
	Frame_t& frame = m_Stack.back();
	// Turns the following steps over to ReadElementArrayStep until the closing bracket.
	frame.m_pList = pAttr;
	frame.m_nListCount = 0;
	return true;
}

// One entry of the element array the innermost element reads, or the array's end.
bool CDmxKeyValues2Reader::ReadElementArrayStep()
{
	Frame_t& frame = m_Stack.back();
	CDmxAttribute* pAttr = frame.m_pList;
	Token_t token = ReadToken();
	if (token.m_nKind == TOKEN_END || token.m_nKind == TOKEN_INVALID)
	{
		ReportDmxParseError("Expecting ']', didn't find it!");
		return false;
	}
	if (token.m_nKind == TOKEN_CLOSE_BRACKET)
	{
		// The next step goes on with the next attribute of the same element.
		frame.m_pList = nullptr;
		return true;
	}
	// The first entry sees 0 and needs no comma; each later one must have a comma before it.
	if (frame.m_nListCount++ > 0)
	{
		if (token.m_nKind != TOKEN_COMMA)
		{
			ReportDmxParseError("Expecting ',', didn't find it!");
			return false;
		}
		token = ReadToken();
	}
	CUtlString word;
	if (token.m_nKind != TOKEN_STRING || !TokenText(token, word, MAX_WORD))
	{
		ReportDmxParseError("Expecting element type, didn't find it!");
		return false;
	}
	// Letter case counts here, unlike in attribute types: "Element" would begin an inline element
	// of that type.
	if (std::strcmp(word.Get(), "element") == 0)
	{
		const Token_t idToken = ReadToken();
		CUtlString idText;
		if (idToken.m_nKind != TOKEN_STRING || !TokenText(idToken, idText, MAX_WORD))
		{
			ReportDmxParseError("Expecting element reference, didn't find it!");
			return false;
		}
		// An empty id is the null entry the writer gives an entry without an element: it stays in the list.
		DmElementId_t id;
		if (idText.IsEmpty())
		{
			InvalidateUniqueId(&id);
			// Neither by id nor with an index, so it resolves to null without a lookup.
			m_ArrayEntries.push_back({pAttr, false, id, -1});
			return true;
		}
		if (!UniqueIdFromString(&id, idText.Get()))
		{
			ReportDmxParseError("Encountered invalid element ID data!");
			return false;
		}
		m_ArrayEntries.push_back({pAttr, true, id, -1});
		return true;
	}
	Frame_t child;
	child.m_eEnter = ENTER_LIST;
	child.m_pTarget = pAttr;
	return BeginElement(word.Get(), child);
}

// Appends the queued entries in order. An id that no element carries gives a null entry rather
// than none, so the entries after it keep their positions.
void CDmxKeyValues2Reader::ResolveElementArrays()
{
	for (const PendingArrayEntry_t& entry : m_ArrayEntries)
	{
		CDmxAttribute* pAttr = entry.m_pAttr;
		if (pAttr->m_nType != AT_ELEMENT_ARRAY && !pAttr->AllocateDataMemory_AndConstruct(AT_ELEMENT_ARRAY, m_Result))
			continue;
		CDmxElement* pElement = entry.m_bById ? FindElement(entry.m_Id)
			: entry.m_nIndex >= 0             ? m_Elements[static_cast<size_t>(entry.m_nIndex)].m_pElement
											   : nullptr;
		static_cast<CUtlVector<CDmxElement*>*>(pAttr->m_pData)->AddToTail(pElement);
	}
}

void CDmxKeyValues2Reader::ResolveReferences()
{
	for (const PendingRef_t& ref : m_Refs)
		if (ref.m_pAttr->AllocateDataMemory(AT_ELEMENT, m_Result))
			*static_cast<CDmxElement**>(ref.m_pAttr->m_pData) = FindElement(ref.m_Id);
}
} // namespace

void ReportDmxParseError(const char* fmt, ...)
{
	char message[2048];
	va_list args;
	va_start(args, fmt);
	// Cuts a message to 2047 characters and its zero.
	std::vsnprintf(message, sizeof(message), fmt, args);
	va_end(args);
	const DmxParseErrorContext& context = t_Context;
	// The line is the one the tokenizer has reached, which may lie behind the text the message is
	// about.
	Warning("%s(%d) : %s\n", context.m_FileName.c_str(), context.m_nLine, message);
	for (int i = 0; i < context.m_nMaxDepth && i < STACK_SLOTS; ++i)
	{
		if (!context.m_Stack[i].IsValid())
			continue;
		// Slots below the current depth belong to elements still open; the others were closed
		// before the error.
		if (i < context.m_nDepth)
			Warning("%s, ", context.m_Stack[i].String());
		else
			Warning("(*%s*), ", context.m_Stack[i].String());
	}
	Warning("\n");
}

bool UnserializeTextDMX(const char* displayName, CUtlBuffer& buf, CDmxLoadResult& result, bool prefixOnly)
{
	// The result is emptied first, so nothing from an earlier load survives a failure.
	result.Clear();
	DmxParseErrorContext& context = t_Context;
	context.m_FileName = displayName ? displayName : "<no file>";
	context.m_nLine = 1;
	context.m_nDepth = 0;
	context.m_nMaxDepth = 0;
	// Types left by an earlier read on this thread must not appear in this read's messages.
	for (CUtlSymbolLarge& slot : context.m_Stack)
		slot = CUtlSymbolLarge();
	const int remaining = buf.GetBytesRemaining();
	// With nothing left to read the buffer is not asked for a pointer, and the reader finds the
	// end at once.
	const char* text = remaining > 0 ? static_cast<const char*>(buf.PeekGet(remaining)) : "";
	if (!text)
		return false;
	CDmxKeyValues2Reader reader(text, remaining > 0 ? remaining : 0, result);
	const bool ok = reader.Unserialize(prefixOnly);
	// Moves to the end of the data whatever the outcome, even when a prefix-only read stopped
	// early.
	buf.SeekGet(CUtlBuffer::SEEK_CURRENT, remaining > 0 ? remaining : 0);
	return ok;
}
