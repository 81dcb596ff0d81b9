#include <dmserializers/dmserializerkeyvalues2.h>
#include <dmserializers/dmxreadhelpers.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace
{
enum TokenType_t
{
	TOKEN_INVALID,
	TOKEN_EOF,
	TOKEN_OPEN_BRACE,
	TOKEN_CLOSE_BRACE,
	TOKEN_OPEN_BRACKET,
	TOKEN_CLOSE_BRACKET,
	TOKEN_COMMA,
	TOKEN_STRING,
};

constexpr int TRAIL_LEVELS = 64;

// Space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool IsSpace(char c)
{
	return c == ' ' || (c >= '\t' && c <= '\r');
}

// Characters that end a plain run inside a quoted string.
constexpr bool IsStringSpecial(char c)
{
	return c == '"' || c == '\\' || c == '\n';
}

// The blanks the value encodings' text reads skip before a number.
constexpr bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Whether the 8 bytes at p are all decimal digits, and their value (the first the most significant): a few wide
// operations instead of a chain of eight multiply-adds.
inline bool ReadEightDigits(const char* p, uint64& value)
{
	static_assert(std::endian::native == std::endian::little, "the first character is taken as the lowest byte");
	uint64 v;
	std::memcpy(&v, p, sizeof(v));
	if ((v & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull ||
		((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) != 0x3030303030303030ull)
		return false;
	v -= 0x3030303030303030ull;
	v = v * 10 + (v >> 8); // pairs of digits in every other byte
	value = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
				(((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
		32;
	return true;
}

// A run of digits added to mantissa: eight at a time while eight are there, then one by one.
inline const char* ReadDigits(const char* p, const char* end, uint64& mantissa, int& count)
{
	for (uint64 eight; end - p >= 8 && ReadEightDigits(p, eight); p += 8, count += 8)
		mantissa = mantissa * 100000000u + eight;
	for (; p < end && *p >= '0' && *p <= '9'; ++p, ++count)
		mantissa = mantissa * 10u + static_cast<uint64>(*p - '0');
	return p;
}

// Plain decimals ("-12.5000000000", what the writer puts out) with at most 15 significant digits: the digits and the
// power of ten are both exact doubles, so one division is the correctly rounded value, the very double from_chars
// gives. The end of the number, or null for any other form (exponents, long mantissas, hex, inf, nan), which
// from_chars reads.
const char* ParsePlainNumber(const char* p, const char* end, float& out)
{
	const bool negative = p < end && *p == '-';
	p += negative;
	uint64 mantissa = 0;
	int digits = 0;
	int fraction = 0;
	p = ReadDigits(p, end, mantissa, digits);
	if (p < end && *p == '.')
	{
		p = ReadDigits(p + 1, end, mantissa, fraction);
		digits += fraction;
	}
	const bool bEndsPlain = p == end || (*p != 'e' && *p != 'E' && *p != 'x' && *p != 'X' && *p != 'p' && *p != 'P');
	if (digits == 0 || digits > 15 || !bEndsPlain)
		return nullptr;
	static constexpr double s_Powers[16] = {
		1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
	const double value = static_cast<double>(mantissa) / s_Powers[fraction];
	out = static_cast<float>(negative ? -value : value);
	return p;
}

// Decimal integers with an optional minus sign; the magnitude wraps as the buffer's scan does.
const char* ParsePlainNumber(const char* p, const char* end, int& out)
{
	const bool negative = p < end && *p == '-';
	p += negative;
	const char* const digits = p;
	uint64 magnitude = 0;
	for (; p < end && *p >= '0' && *p <= '9'; ++p)
		magnitude = magnitude * 10u + static_cast<uint64>(*p - '0');
	if (p == digits)
		return nullptr;
	out = static_cast<int>(negative ? 0 - magnitude : magnitude);
	return p;
}

// The text reads of the value encodings for one number, without a buffer per entry: blanks skipped, an optional sign,
// the number (as a double first for floats), anything after it ignored. False when no number starts the text.
bool ParseNumberText(std::string_view text, float& out)
{
	const char* p = text.data();
	const char* const end = p + text.size();
	while (p < end && IsBlank(*p))
		++p;
	if (p < end && *p == '+' && p + 1 < end && p[1] != '-' && p[1] != '+')
		++p;
	if (ParsePlainNumber(p, end, out))
		return true;
	double value = 0.0;
	const std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
	if (r.ptr == p)
		return false;
	if (r.ec == std::errc::result_out_of_range || !(std::fabs(value) <= std::numeric_limits<float>::max()))
	{
		// Past the float's range (or a double's, where from_chars leaves the value alone): the buffer's scan gives
		// what a "%f" read gives, an infinity of the number's sign or zero.
		CUtlBuffer number(p, static_cast<int>(r.ptr - p), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		return number.Scanf("%f", &out) == 1;
	}
	out = static_cast<float>(value);
	return true;
}

bool ParseNumberText(std::string_view text, int& out)
{
	const char* p = text.data();
	const char* const end = p + text.size();
	while (p < end && IsBlank(*p))
		++p;
	bool negative = false;
	if (p < end && (*p == '+' || *p == '-'))
		negative = *p++ == '-';
	const char* const digits = p;
	uint64 magnitude = 0;
	for (; p < end && *p >= '0' && *p <= '9'; ++p)
		magnitude = magnitude * 10u + static_cast<uint64>(*p - '0'); // wraps as the buffer's scan does
	if (p == digits)
		return false;
	out = static_cast<int>(negative ? 0 - magnitude : magnitude);
	return true;
}

// Hex digit values by character, 0xFF for the rest.
struct HexTable_t
{
	unsigned char m_Value[256];
	constexpr HexTable_t() : m_Value()
	{
		for (int c = 0; c < 256; ++c)
			m_Value[c] = c >= '0' && c <= '9' ? static_cast<unsigned char>(c - '0')
				: c >= 'a' && c <= 'f'         ? static_cast<unsigned char>(c - 'a' + 10)
				: c >= 'A' && c <= 'F'         ? static_cast<unsigned char>(c - 'A' + 10)
											   : 0xFF;
	}
};
constexpr HexTable_t s_Hex;

// The id of the 36-character text form the writer puts out (hex pairs in byte order, dashes after the 4th, 6th, 8th
// and 10th byte), read from the bytes at hand with one table look-up a digit and one test at the end, so the random
// digits of ids cost no mispredicted branches. False for any other text, which the general parse decides.
bool ReadPlainId(std::string_view text, DmElementId_t& id)
{
	if (text.size() != UNIQUE_ID_TEXT_LENGTH || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
		text[23] != '-')
		return false;
	static constexpr unsigned char s_Offsets[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
	const unsigned char* const p = reinterpret_cast<const unsigned char*>(text.data());
	unsigned bad = 0;
	for (int i = 0; i < 16; ++i)
	{
		const unsigned hi = s_Hex.m_Value[p[s_Offsets[i]]];
		const unsigned lo = s_Hex.m_Value[p[s_Offsets[i] + 1]];
		bad |= hi | lo;
		id.m_Value[i] = static_cast<unsigned char>(hi * 16 + lo);
	}
	return bad < 16;
}

// The process-wide error context of keyvalues2 reads.
struct ErrorContext_t
{
	std::string m_FileName;
	int m_nLine = 1;
	const char* m_Trail[TRAIL_LEVELS] = {};
	int m_nDepth = 0;
	int m_nHighWater = 0;
};
ErrorContext_t s_Context;
} // namespace

class CDmSerializerKeyValues2::CReader
{
public:
	CReader(CDmSerializerKeyValues2& owner, const char* text, int length)
		: m_Owner(owner), m_pText(text), m_nLength(length)
	{
	}

	int Position() const { return m_nPos; }

	void Error(const char* fmt, ...)
	{
		char message[2048];
		va_list args;
		va_start(args, fmt);
		std::vsnprintf(message, sizeof(message), fmt, args);
		va_end(args);
		std::string trail;
		for (int i = 0; i < s_Context.m_nHighWater && i < TRAIL_LEVELS; ++i)
		{
			const char* type = s_Context.m_Trail[i] ? s_Context.m_Trail[i] : "";
			trail += i < s_Context.m_nDepth ? std::string(type) + ", " : "(*" + std::string(type) + "*), ";
		}
		Warning("%s(%d) : %s\n%s\n", s_Context.m_FileName.c_str(), s_Context.m_nLine, message, trail.c_str());
	}

	// Next token. A quoted string leaves its text in m_Token: a view into the input itself when the string has no
	// escape sequence (nearly always), else into m_Unescaped.
	TokenType_t NextToken()
	{
		// Locals throughout: the text is read through a char pointer, which may alias any member or the line count,
		// so working on members would reload them after every store.
		const char* const text = m_pText;
		const char* const end = text + m_nLength;
		const char* p = text + m_nPos;
		int lines = 0;
		for (;;)
		{
			while (p < end && IsSpace(*p))
			{
				lines += *p == '\n';
				++p;
			}
			if (end - p > 1 && p[0] == '/' && p[1] == '/')
			{
				while (p < end && *p != '\n')
					++p;
				continue;
			}
			break;
		}
		s_Context.m_nLine += lines;
		m_nPos = static_cast<int>(p - text);
		if (p >= end || *p == 0)
			return TOKEN_EOF;
		switch (*p)
		{
		case '{': ++m_nPos; return TOKEN_OPEN_BRACE;
		case '}': ++m_nPos; return TOKEN_CLOSE_BRACE;
		case '[': ++m_nPos; return TOKEN_OPEN_BRACKET;
		case ']': ++m_nPos; return TOKEN_CLOSE_BRACKET;
		case ',': ++m_nPos; return TOKEN_COMMA;
		case '"': break;
		default: return TOKEN_INVALID;
		}
		const char* const begin = p + 1;
		const char* q = begin;
		while (q < end && !IsStringSpecial(*q))
			++q;
		if (q < end && *q == '"')
		{
			m_Token = std::string_view(begin, static_cast<size_t>(q - begin));
			m_nPos = static_cast<int>(q + 1 - text);
			return TOKEN_STRING;
		}
		return NextEscapedString(static_cast<int>(begin - text), static_cast<int>(q - text));
	}

	// The rest of a quoted string that holds an escape sequence or a line feed; plain runs are copied as one.
	TokenType_t NextEscapedString(int begin, int pos)
	{
		m_Unescaped.assign(m_pText + begin, static_cast<size_t>(pos - begin));
		int lines = 0;
		while (pos < m_nLength && m_pText[pos] != '"')
		{
			int run = pos;
			while (run < m_nLength && !IsStringSpecial(m_pText[run]))
				++run;
			if (run > pos)
			{
				m_Unescaped.append(m_pText + pos, static_cast<size_t>(run - pos));
				pos = run;
				continue;
			}
			char ch = m_pText[pos++];
			if (ch == '\n')
				++lines;
			if (ch == '\\' && pos < m_nLength)
			{
				const char e = m_pText[pos++];
				switch (e)
				{
				case 'n': ch = '\n'; break;
				case 't': ch = '\t'; break;
				case 'v': ch = '\v'; break;
				case 'b': ch = '\b'; break;
				case 'r': ch = '\r'; break;
				case 'f': ch = '\f'; break;
				case 'a': ch = '\a'; break;
				case '\\': ch = '\\'; break;
				case '?': ch = '?'; break;
				case '\'': ch = '\''; break;
				case '"': ch = '"'; break;
				default:
					m_Unescaped += '\\';
					ch = e;
					break;
				}
				if (e == '\n')
					++lines;
			}
			m_Unescaped += ch;
		}
		if (pos >= m_nLength)
		{
			Error("Unexpected EOF in quoted string");
			m_nPos = m_nLength;
			return TOKEN_INVALID;
		}
		m_Token = m_Unescaped;
		m_nPos = pos + 1;
		s_Context.m_nLine += lines;
		return TOKEN_STRING;
	}

	// The current token as a zero-terminated text (valid until the next call).
	const char* TokenText()
	{
		if (m_Token.data() == m_Unescaped.data() && m_Token.size() == m_Unescaped.size())
			return m_Unescaped.c_str();
		m_TokenText.assign(m_Token);
		return m_TokenText.c_str();
	}

	// The current token as an element id; the writer's form is read in place.
	bool TokenId(DmElementId_t& id)
	{
		DmElementId_t plain;
		if (ReadPlainId(m_Token, plain))
			return CopyUniqueId(plain, &id), true;
		return UniqueIdFromString(&id, TokenText());
	}

	// The symbol of an attribute name or a string value: names (and many values) repeat for every element, so each
	// distinct text is interned once per read and found again by its bytes.
	CUtlSymbolLarge NameSymbol(std::string_view name)
	{
		const size_t hash = std::hash<std::string_view>()(name);
		NameMemo_t& memo = m_NameMemo[hash & (NAME_MEMO_SIZE - 1)];
		if (memo.m_nHash == hash && memo.m_Symbol.IsValid() && name == memo.m_Symbol.String())
			return memo.m_Symbol;
		m_TokenText.assign(name);
		const CUtlSymbolLarge symbol = g_pDataModel->GetSymbol(m_TokenText.c_str());
		memo = NameMemo_t{hash, symbol};
		return symbol;
	}

	// Attribute type ids by type name, remembered for the few names a file uses.
	int TypeForName(std::string_view typeText)
	{
		for (const TypeMemo_t& memo : m_TypeMemo)
			if (memo.m_nType != AT_UNKNOWN && typeText == memo.m_Text)
				return memo.m_nType;
		m_TokenText.assign(typeText);
		const int type = g_pDataModel->GetAttributeTypeForName(m_TokenText.c_str());
		if (type != AT_UNKNOWN)
		{
			TypeMemo_t& slot = m_TypeMemo[m_nNextTypeMemo++ % TYPE_MEMO_SIZE];
			slot.m_Text.assign(typeText);
			slot.m_nType = type;
		}
		return type;
	}

	// False, with the message, for a text that is to be interned and is longer than the data model can intern.
	bool IsInternable(std::string_view text)
	{
		if (text.size() <= static_cast<size_t>(DMX_LONGEST_TEXT))
			return true;
		Error("A text of %zu bytes is longer than the %d bytes a string may hold", text.size(), DMX_LONGEST_TEXT);
		return false;
	}

	// Splits "type:linked" in files of version 3 and lower. False when the linked type, a string value to be, is too
	// long to intern.
	bool SplitLinkedType(std::string& type, std::string& linked)
	{
		linked.clear();
		if (m_Owner.m_nEncodingVersion > 3)
			return true;
		const size_t colon = type.find(':');
		if (colon != std::string::npos)
		{
			linked = type.substr(colon + 1);
			type.resize(colon);
		}
		return IsInternable(linked);
	}

	// The attribute of that name and type, made when missing; null when the name has another type.
	static CDmAttribute* AttributeToFill(CDmElement* pElement, CUtlSymbolLarge name, int type)
	{
		CDmAttribute* pAttr = pElement->FindAttribute(name);
		if (pAttr)
			return pAttr->GetType() == type ? pAttr : nullptr;
		return pElement->CreateAttribute(name, type);
	}

	// The attribute a list fills. A list makes an attribute the element did not have, and that attribute is the
	// file's even when the list is empty: it is marked as set, or a save would drop it as never changed. An
	// attribute the element's class made keeps its marks, so an empty list over a class default is not written.
	static CDmAttribute* ArrayAttributeToFill(CDmElement* pElement, CUtlSymbolLarge name, int type)
	{
		const bool bNew = pElement->FindAttribute(name) == nullptr;
		CDmAttribute* pAttr = AttributeToFill(pElement, name, type);
		if (pAttr && bNew)
			pAttr->PrepareChange();
		return pAttr;
	}

	// How an element being read came to be read, which says what is done once it ends.
	enum Enter_t
	{
		ENTER_TOP,       // a top-level element
		ENTER_ATTRIBUTE, // the inline value of an element attribute of the parent
		ENTER_LIST,      // an inline entry of an element list of the parent
	};
	struct Frame_t
	{
		Enter_t m_eEnter = ENTER_TOP;
		int m_nIndex = -1; // the element's read index
		bool m_bPrefix = false;
		int m_nParent = -1;            // the parent's read index
		CUtlSymbolLarge m_ParentAttr;  // the parent's attribute that takes the element
		std::string m_Linked;          // the linked type split off the element's type
		int m_nListEntry = -1;         // the next entry of the element list the element is reading; -1 outside one
		CUtlSymbolLarge m_ListAttr;    // that list's attribute
	};

	// Reads the element whose type text was just taken, with every element inline in it. The elements nest as deep
	// as the text does, so they are read on a stack of frames rather than by recursion.
	bool ReadElementTree(const std::string& type, bool bPrefix, std::string linked, int* pIndex)
	{
		Frame_t frame;
		frame.m_bPrefix = bPrefix;
		frame.m_Linked = std::move(linked);
		m_nTopIndex = -1;
		m_Stack.clear();
		bool ok = BeginElement(type, std::move(frame));
		while (ok && !m_Stack.empty())
			ok = ReadStep();
		// A failure ends every element being read, the innermost first, each as its own read would have ended.
		while (!m_Stack.empty())
			EndElement(false);
		*pIndex = m_nTopIndex;
		return ok;
	}

	CDmElement* Current(int index) const { return m_Owner.m_ReadTable.GetElementAt(index); }

	// Creates the element, enters it and reads its "{". False on failure, with the element ended when it was made.
	bool BeginElement(const std::string& type, Frame_t&& frame)
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement(type.c_str(), "", m_Owner.m_hFile, nullptr);
		CDmElement* pElement = g_pDataModel->GetElement(h);
		if (!pElement)
		{
			Error("Element uses unknown element type %s\n", type.c_str());
			frame.m_nIndex = -1;
			Finish(frame, false);
			return false;
		}
		pElement->MarkBeingUnserialized();
		frame.m_nIndex = m_Owner.m_ReadTable.AddElement(h);

		if (s_Context.m_nDepth > s_Context.m_nHighWater)
			s_Context.m_nHighWater = s_Context.m_nDepth;
		if (s_Context.m_nDepth < TRAIL_LEVELS)
			s_Context.m_Trail[s_Context.m_nDepth] = pElement->GetTypeString();
		++s_Context.m_nDepth;
		m_Stack.push_back(std::move(frame));
		if (NextToken() != TOKEN_OPEN_BRACE)
		{
			Error("Expecting '{', didn't find it!");
			return false;
		}
		return true;
	}

	// Leaves the innermost element being read.
	void EndElement(bool ok)
	{
		Frame_t frame = std::move(m_Stack.back());
		m_Stack.pop_back();
		--s_Context.m_nDepth;
		Finish(frame, ok);
	}

	// What follows the end of an element, by how it was entered: its linked type, and where its handle goes.
	void Finish(const Frame_t& frame, bool ok)
	{
		CDmElement* pElement = Current(frame.m_nIndex);
		if (frame.m_eEnter == ENTER_LIST && !ok)
			return;
		if (pElement && !frame.m_Linked.empty())
			pElement->SetValue("_linked_type_", frame.m_Linked.c_str());
		switch (frame.m_eEnter)
		{
		case ENTER_TOP: m_nTopIndex = frame.m_nIndex; break;
		case ENTER_ATTRIBUTE:
			// The attribute may have moved with its element when an id change took over a reserved handle.
			if (CDmElement* pOwner = Current(frame.m_nParent))
				if (CDmAttribute* pNow = pOwner->FindAttribute(frame.m_ParentAttr))
					pNow->SetValue<DmElementHandle_t>(
						pElement ? m_Owner.m_ReadTable.GetHandleAt(frame.m_nIndex) : DMELEMENT_HANDLE_INVALID);
			break;
		case ENTER_LIST:
			if (CDmElement* pOwner = Current(frame.m_nParent))
				if (CDmAttribute* pList = pOwner->FindAttribute(frame.m_ParentAttr))
					m_Owner.m_ReadTable.DeferArrayEntry(pList, frame.m_nIndex);
			break;
		}
	}

	// One attribute line of the innermost element, one entry of the element list it reads, or its end.
	bool ReadStep()
	{
		Frame_t& frame = m_Stack.back();
		if (frame.m_nListEntry >= 0)
			return ReadListStep();
		const TokenType_t t = NextToken();
		if (t == TOKEN_EOF || t == TOKEN_INVALID)
		{
			Error("Expecting '}', didn't find it!");
			return false;
		}
		if (t == TOKEN_CLOSE_BRACE)
		{
			EndElement(true);
			return true;
		}
		if (t != TOKEN_STRING)
		{
			Error("Expecting attribute name, didn't find it!");
			return false;
		}
		if (!IsInternable(m_Token))
			return false;
		const int index = frame.m_nIndex;
		const bool bPrefix = frame.m_bPrefix;
		const std::string name(m_Token);
		const CUtlSymbolLarge nameSymbol = NameSymbol(m_Token);
		if (NextToken() != TOKEN_STRING)
		{
			Error("Expecting attribute type for attribute %s, didn't find it!", name.c_str());
			return false;
		}
		if (m_Token == "elementid")
		{
			if (NextToken() != TOKEN_STRING)
			{
				Error("Expecting attribute type for attribute %s, didn't find it!", name.c_str());
				return false;
			}
			if (Z_stricmp_fast(name.c_str(), "id") == 0)
			{
				DmElementId_t id;
				if (!TokenId(id))
				{
					Error("Encountered invalid element ID data!");
					return false;
				}
				m_Owner.m_ReadTable.SetElementId(index, id, m_Owner.m_nIdConflict);
			}
			return true;
		}
		const int type = TypeForName(m_Token);
		if (type == AT_UNKNOWN)
			return BeginInlineElementAttribute(index, name, nameSymbol, std::string(m_Token), bPrefix);
		if (type == AT_ELEMENT_ARRAY)
		{
			if (bPrefix)
			{
				Error("Encountered an element array attribute '%s' while reading the prefix element", name.c_str());
				return false;
			}
			return BeginElementList(index, name, nameSymbol);
		}
		if (IsValueType(type))
			return ReadScalar(index, name, nameSymbol, type, bPrefix);
		return ReadValueList(index, name, nameSymbol, type);
	}

	bool BeginInlineElementAttribute(int index, const std::string& name, CUtlSymbolLarge nameSymbol,
		std::string typeText, bool bPrefix)
	{
		if (bPrefix)
		{
			Error("Encountered an element attribute '%s' while reading the prefix element", name.c_str());
			return false;
		}
		Frame_t child;
		child.m_eEnter = ENTER_ATTRIBUTE;
		if (!SplitLinkedType(typeText, child.m_Linked))
			return false;
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? AttributeToFill(pElement, nameSymbol, AT_ELEMENT) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of unknown type %s!\n", name.c_str(), typeText.c_str());
			return false;
		}
		child.m_nParent = index;
		child.m_ParentAttr = nameSymbol;
		return BeginElement(typeText, std::move(child));
	}

	bool ParseValue(CDmAttribute* pAttr, int type, bool bAppend)
	{
		if ((type == AT_STRING || type == AT_STRING_ARRAY) && !IsInternable(m_Token))
			return false;
		if (type == AT_STRING)
			return pAttr->SetValue<CUtlSymbolLarge>(NameSymbol(m_Token)), true;
		if (type == AT_STRING_ARRAY)
		{
			CDmArrayRef<CUtlSymbolLarge> arr(pAttr);
			return arr.AddToTail(g_pDataModel->GetSymbol(TokenText())) >= 0;
		}
		// Single numbers, the commonest scalars, are read as the value encodings' text read does, without a buffer
		// and a formatted scan for each.
		if (!bAppend && type == AT_FLOAT)
		{
			float value;
			return ParseNumberText(m_Token, value) && (pAttr->SetValue<float>(value), true);
		}
		if (!bAppend && type == AT_INT)
		{
			int value;
			return ParseNumberText(m_Token, value) && (pAttr->SetValue<int>(value), true);
		}
		CUtlBuffer text(m_Token.data(), static_cast<int>(m_Token.size()),
			CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
		return bAppend ? pAttr->UnserializeElement(text) : pAttr->Unserialize(text);
	}

	bool ReadScalar(int index, const std::string& name, CUtlSymbolLarge nameSymbol, int type, bool bPrefix)
	{
		if (NextToken() != TOKEN_STRING)
		{
			Error("Expecting quoted attribute value for attribute \"%s\", didn't find one!", name.c_str());
			return false;
		}
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? AttributeToFill(pElement, nameSymbol, type) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of an inappropriate type %s!\n", name.c_str(),
				GetAttributeTypeName(type));
			return false;
		}
		if (type == AT_ELEMENT)
		{
			if (bPrefix)
			{
				Error("Encountered an element attribute '%s' while reading the prefix element", name.c_str());
				return false;
			}
			if (m_Token.empty())
				return true;
			DmElementId_t id;
			if (!TokenId(id))
			{
				Error("Invalid format for element ID encountered for attribute \"%s\"", name.c_str());
				return false;
			}
			m_Owner.m_ReadTable.DeferElementReference(pAttr, id);
			return true;
		}
		if (!ParseValue(pAttr, type, false))
		{
			Error("Error reading attribute \"%s\"", name.c_str());
			return false;
		}
		return true;
	}

	// The shared bracket walk of value and element lists; fn reads one entry from the current token.
	template <typename Fn>
	bool ReadList(Fn&& fn)
	{
		if (NextToken() != TOKEN_OPEN_BRACKET)
		{
			Error("Expecting '[', didn't find it!");
			return false;
		}
		return ReadListEntries(0, fn);
	}

	// The entries of a list from entry first on, the '[' read already.
	template <typename Fn>
	bool ReadListEntries(int first, Fn&& fn)
	{
		for (int entry = first;; ++entry)
		{
			TokenType_t t = NextToken();
			if (t == TOKEN_EOF || t == TOKEN_INVALID)
			{
				Error("Expecting ']', didn't find it!");
				return false;
			}
			if (t == TOKEN_CLOSE_BRACKET)
				return true;
			if (entry > 0)
			{
				if (t != TOKEN_COMMA)
				{
					Error("Expecting ',', didn't find it!");
					return false;
				}
				t = NextToken();
			}
			if (!fn(t, entry))
				return false;
		}
	}

	bool ReadValueList(int index, const std::string& name, CUtlSymbolLarge nameSymbol, int type)
	{
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? ArrayAttributeToFill(pElement, nameSymbol, type) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of an inappropriate type %s!\n", name.c_str(),
				GetAttributeTypeName(type));
			return false;
		}
		// Number arrays are parsed straight from the text and stored in one step.
		if (pAttr->IsModifiable())
		{
			if (type == AT_FLOAT_ARRAY)
				return ReadNumberList(pAttr, name, m_Floats);
			if (type == AT_INT_ARRAY)
				return ReadNumberList(pAttr, name, m_Ints);
		}
		return ReadList(
			[&](TokenType_t t, int entry)
			{
				if (t != TOKEN_STRING)
				{
					Error("Expecting array attribute value, didn't find it!");
					return false;
				}
				if (!ParseValue(pAttr, type, true))
				{
					Error("Error reading in array attribute \"%s\" element %d", name.c_str(), entry);
					return false;
				}
				return true;
			});
	}

	// The entries read are appended to the array, also those before an entry that fails.
	template <typename T>
	bool ReadNumberList(CDmAttribute* pAttr, const std::string& name, std::vector<T>& values)
	{
		values.clear();
		if (NextToken() != TOKEN_OPEN_BRACKET)
		{
			Error("Expecting '[', didn't find it!");
			StoreNumbers(pAttr, values);
			return false;
		}
		// Entries of the plain form (blanks, a comma, a quoted number without escapes) are scanned here in one
		// pass; at anything else (a comment, an escape, a bad number, the end) the general token walk takes over
		// from the start of that entry, and reports what is wrong with it.
		int entry = 0;
		const char* const text = m_pText;
		const char* const end = text + m_nLength;
		const char* p = text + m_nPos;
		int lines = 0;
		bool bClosed = false;
		for (;; ++entry)
		{
			const char* q = p;
			int entryLines = 0;
			while (q < end && IsSpace(*q))
				entryLines += *q++ == '\n';
			if (q < end && *q == ']')
			{
				p = q + 1;
				lines += entryLines;
				bClosed = true;
				break;
			}
			if (entry > 0)
			{
				if (q >= end || *q != ',')
					break;
				for (++q; q < end && IsSpace(*q); ++q)
					entryLines += *q == '\n';
			}
			if (q >= end || *q != '"')
				break;
			const char* const begin = ++q;
			T value{};
			// The writer's form: the number right up to the closing quote, read in the one pass.
			if (const char* stop = ParsePlainNumber(begin, end, value); stop && stop < end && *stop == '"')
			{
				values.push_back(value);
				p = stop + 1;
				lines += entryLines;
				continue;
			}
			while (q < end && !IsStringSpecial(*q))
				++q;
			if (q >= end || *q != '"' || !ParseNumberText(std::string_view(begin, static_cast<size_t>(q - begin)), value))
				break;
			values.push_back(value);
			p = q + 1;
			lines += entryLines;
		}
		m_nPos = static_cast<int>(p - text);
		s_Context.m_nLine += lines;
		bool ok = true;
		if (!bClosed)
			ok = ReadListEntries(entry,
				[&](TokenType_t t, int index)
				{
					if (t != TOKEN_STRING)
					{
						Error("Expecting array attribute value, didn't find it!");
						return false;
					}
					T value{};
					if (!ParseNumberText(m_Token, value))
					{
						Error("Error reading in array attribute \"%s\" element %d", name.c_str(), index);
						return false;
					}
					values.push_back(value);
					return true;
				});
		StoreNumbers(pAttr, values);
		return ok;
	}

	template <typename T>
	static void StoreNumbers(CDmAttribute* pAttr, const std::vector<T>& values)
	{
		if (values.empty())
			return;
		CDmArrayAttributeOp<T> op(pAttr);
		if (op.Count() == 0)
			op.CopyArray(values.data(), static_cast<int>(values.size()));
		else
			for (const T& value : values)
				op.InsertBefore(op.Count(), value);
	}

	// The attribute of an element list and its "["; the entries are read by ReadListStep.
	bool BeginElementList(int index, const std::string& name, CUtlSymbolLarge nameSymbol)
	{
		CDmElement* pElement = Current(index);
		CDmAttribute* pAttr = pElement ? ArrayAttributeToFill(pElement, nameSymbol, AT_ELEMENT_ARRAY) : nullptr;
		if (!pAttr)
		{
			Error("Attempted to read an attribute (\"%s\") of an inappropriate type!\n", name.c_str());
			return false;
		}
		if (NextToken() != TOKEN_OPEN_BRACKET)
		{
			Error("Expecting '[', didn't find it!");
			return false;
		}
		Frame_t& frame = m_Stack.back();
		frame.m_nListEntry = 0;
		frame.m_ListAttr = nameSymbol;
		return true;
	}

	// One entry of the element list the innermost element reads, or the list's end.
	bool ReadListStep()
	{
		Frame_t& frame = m_Stack.back();
		TokenType_t t = NextToken();
		if (t == TOKEN_EOF || t == TOKEN_INVALID)
		{
			Error("Expecting ']', didn't find it!");
			return false;
		}
		if (t == TOKEN_CLOSE_BRACKET)
		{
			frame.m_nListEntry = -1;
			return true;
		}
		if (frame.m_nListEntry > 0)
		{
			if (t != TOKEN_COMMA)
			{
				Error("Expecting ',', didn't find it!");
				return false;
			}
			t = NextToken();
		}
		++frame.m_nListEntry;
		if (t != TOKEN_STRING)
		{
			Error("Expecting element type, didn't find it!");
			return false;
		}
		const int index = frame.m_nIndex;
		const CUtlSymbolLarge listAttr = frame.m_ListAttr;
		// The owner may move to another handle while its entries are read; find the attribute anew.
		auto attribute = [&]() -> CDmAttribute*
		{
			CDmElement* pOwner = Current(index);
			return pOwner ? pOwner->FindAttribute(listAttr) : nullptr;
		};
		if (m_Token == g_pDataModel->GetAttributeNameForType(AT_ELEMENT))
		{
			if (NextToken() != TOKEN_STRING)
			{
				Error("Expecting element reference, didn't find it!");
				return false;
			}
			if (m_Token.empty())
			{
				if (CDmAttribute* p = attribute())
					m_Owner.m_ReadTable.DeferArrayEntry(p, -1);
				return true;
			}
			DmElementId_t id;
			if (!TokenId(id))
			{
				Error("Encountered invalid element ID data!");
				return false;
			}
			if (CDmAttribute* p = attribute())
				m_Owner.m_ReadTable.DeferArrayReference(p, id);
			return true;
		}
		std::string type(m_Token);
		Frame_t child;
		child.m_eEnter = ENTER_LIST;
		if (!SplitLinkedType(type, child.m_Linked))
			return false;
		child.m_nParent = index;
		child.m_ParentAttr = listAttr;
		return BeginElement(type, std::move(child));
	}

	// One top-level element; false on failure, *pbEnd at the end of the input.
	bool ReadTopLevel(bool bPrefixAllowed, int* pIndex, bool* pbPrefix, bool* pbEnd)
	{
		*pbEnd = false;
		*pbPrefix = false;
		*pIndex = -1;
		const TokenType_t t = NextToken();
		if (t == TOKEN_INVALID)
			return false;
		if (t == TOKEN_EOF)
		{
			*pbEnd = true;
			return true;
		}
		if (t != TOKEN_STRING)
		{
			Error("Expecting element type name, didn't find it!");
			return false;
		}
		std::string type(m_Token);
		if (type == "$prefix_element$")
		{
			if (!bPrefixAllowed)
			{
				Error("Cannot unserialize a prefix element here (type \"$prefix_element$\")");
				return false;
			}
			*pbPrefix = true;
		}
		std::string linked;
		if (!SplitLinkedType(type, linked))
			return false;
		return ReadElementTree(type, *pbPrefix, std::move(linked), pIndex);
	}

private:
	static constexpr int NAME_MEMO_SIZE = 64;
	static constexpr int TYPE_MEMO_SIZE = 8;
	struct NameMemo_t
	{
		size_t m_nHash = 0;
		CUtlSymbolLarge m_Symbol;
	};
	struct TypeMemo_t
	{
		std::string m_Text;
		int m_nType = AT_UNKNOWN;
	};

	CDmSerializerKeyValues2& m_Owner;
	const char* m_pText;
	int m_nLength;
	int m_nPos = 0;
	std::string_view m_Token;
	std::string m_Unescaped;
	std::string m_TokenText;
	NameMemo_t m_NameMemo[NAME_MEMO_SIZE];
	TypeMemo_t m_TypeMemo[TYPE_MEMO_SIZE];
	int m_nNextTypeMemo = 0;
	std::vector<float> m_Floats;
	std::vector<int> m_Ints;
	std::vector<Frame_t> m_Stack; // the elements being read, the innermost last
	int m_nTopIndex = -1;         // the read index of the top-level element of the current tree
};

bool CDmSerializerKeyValues2::Unserialize(CUtlBuffer& buf, const char*, int encodingVersion, const char* formatName,
	int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict, CDmElement** ppRoot, int flags)
{
	CDmElement* pLocalRoot = nullptr;
	if (!ppRoot)
		ppRoot = &pLocalRoot;
	*ppRoot = nullptr;
	m_nEncodingVersion = encodingVersion;
	m_nIdConflict = idConflict;
	m_hFile = file;
	const char* fileName = g_pDataModel->GetFileName(file);
	s_Context.m_FileName = fileName ? fileName : "";
	s_Context.m_nHighWater = 0;
	s_Context.m_nLine = 1;
	s_Context.m_nDepth = 0;
	m_nRootIndex = -1;
	m_ReadTable.Clear();

	const int remaining = buf.GetBytesRemaining();
	const char* text = remaining > 0 ? static_cast<const char*>(buf.PeekGet(remaining)) : "";
	CReader reader(*this, text ? text : "", text ? remaining : 0);

	bool ok = true;
	int prefixIndex = -1;
	bool bPrefixOnlyDone = false;
	for (bool bFirst = true;; bFirst = false)
	{
		int index;
		bool bPrefix, bEnd;
		if (!reader.ReadTopLevel(bFirst && encodingVersion >= 3, &index, &bPrefix, &bEnd))
		{
			ok = false;
			break;
		}
		if (bEnd)
			break;
		if (bPrefix)
		{
			prefixIndex = index;
			if (flags & DMX_READ_PREFIX_ONLY)
			{
				bPrefixOnlyDone = true;
				break;
			}
		}
		else if (m_nRootIndex < 0)
			m_nRootIndex = index;
	}
	buf.SeekGet(CUtlBuffer::SEEK_CURRENT, reader.Position());
	(void)bPrefixOnlyDone;

	m_ReadTable.ResolveReferences();
	if (flags & DMX_READ_PREFIX_ONLY)
		*ppRoot = m_ReadTable.GetElementAt(prefixIndex);
	else
	{
		*ppRoot = m_ReadTable.GetElementAt(m_nRootIndex);
		CDmElement* pPrefix = m_ReadTable.GetElementAt(prefixIndex);
		if (pPrefix && *ppRoot)
		{
			CDmAttribute* pAttr = (*ppRoot)->FindAttribute("$prefix_attribute$");
			if (!pAttr)
				pAttr = (*ppRoot)->CreateAttribute("$prefix_attribute$", AT_ELEMENT);
			if (pAttr && pAttr->GetType() == AT_ELEMENT)
				pAttr->SetValue<DmElementHandle_t>(pPrefix->GetHandle());
		}
	}
	for (int i = 0; i < m_ReadTable.Count(); ++i)
		if (CDmElement* pElement = m_ReadTable.GetElementAt(i))
		{
			pElement->MarkUnserialized();
			pElement->OnUnserialized();
		}
	m_hFile = DMFILEID_INVALID;
	g_pDmElementFramework->RemoveCleanElements();
	m_ReadTable.Clear();
	if (!ok)
		return false;
	if (flags & DMX_READ_AS_IS)
		return true;
	return g_pDmxFileIO->UpdateUnserializedElements(formatName, formatVersion, file, idConflict, ppRoot);
}
