#include <dmserializers/dmserializerkeyvalues2.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmvalueencoding.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlcharconversion.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr const char* PREFIX_ATTRIBUTE = "$prefix_attribute$";
constexpr const char* PREFIX_ELEMENT = "$prefix_element$";
constexpr uint32 UNSAVED_FLAGS = FATTRIB_DONTSAVE | FATTRIB_NOT_YET_CHANGED;

// Which elements of a write stand at the top level and which are written inside their referrer.
class CDmElementSerializationDictionary
{
public:
	// The walk's order is that of a recursion (an element, then what each of its attributes reaches, newest attribute
	// first), kept on a stack of its own since a chain of elements may be far deeper than the thread's stack.
	void AddElementTree(CDmElement* pElement, bool bFlat, bool bRoot)
	{
		if (!Reach(pElement, bFlat || bRoot))
			return;
		struct Frame_t
		{
			CDmElement* m_pElement;
			CDmAttribute* m_pAttr; // the attribute being walked
			int m_nEntry;          // its next array entry; an element attribute: 1 once its element is walked
		};
		std::vector<Frame_t> stack;
		stack.push_back({pElement, pElement->FirstAttribute(), 0});
		while (!stack.empty())
		{
			Frame_t& top = stack.back();
			CDmAttribute* pAttr = top.m_pAttr;
			if (!pAttr)
			{
				stack.pop_back();
				continue;
			}
			CDmElement* pChild = nullptr;
			bool bNext = true;
			if (!pAttr->IsFlagSet(UNSAVED_FLAGS))
			{
				if (pAttr->GetType() == AT_ELEMENT && top.m_nEntry == 0)
				{
					pChild = pAttr->GetValueElement();
					top.m_nEntry = 1;
					bNext = false;
				}
				else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
				{
					const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
					if (top.m_nEntry < arr.Count())
					{
						pChild = g_pDataModel->GetElement(arr[top.m_nEntry++]);
						bNext = false;
					}
				}
			}
			if (bNext)
			{
				top.m_pAttr = pAttr->NextAttribute();
				top.m_nEntry = 0;
				continue;
			}
			if (pChild && pChild->GetFileId() == top.m_pElement->GetFileId() && Reach(pChild, bFlat))
				stack.push_back({pChild, pChild->FirstAttribute(), 0});
		}
	}
	int FirstTopLevelIndex() const { return NextTopLevelIndex(-1); }
	int NextTopLevelIndex(int index) const
	{
		for (int i = index + 1; i < static_cast<int>(m_Records.size()); ++i)
			if (m_Records[static_cast<size_t>(i)].m_bRoot)
				return i;
		return -1;
	}
	CDmElement* GetElementAt(int index) const { return m_Records[static_cast<size_t>(index)].m_pElement; }
	bool IsInlined(const CDmElement* pElement) const
	{
		auto it = m_Index.find(pElement);
		return pElement && it != m_Index.end() && !m_Records[static_cast<size_t>(it->second)].m_bRoot;
	}
	int GetReferenceCount(const CDmElement* pElement) const
	{
		auto it = m_Index.find(pElement);
		return it == m_Index.end() ? 0 : m_Records[static_cast<size_t>(it->second)].m_nRefCount;
	}

private:
	// A null element: false. One with a record: it becomes top-level, counted once more, false. Else its record is
	// made, its save hook run, and true: its attributes are to be walked.
	bool Reach(CDmElement* pElement, bool bRoot)
	{
		if (!pElement)
			return false;
		auto it = m_Index.find(pElement);
		if (it != m_Index.end())
		{
			m_Records[static_cast<size_t>(it->second)].m_bRoot = true;
			++m_Records[static_cast<size_t>(it->second)].m_nRefCount;
			return false;
		}
		m_Index.emplace(pElement, static_cast<int>(m_Records.size()));
		m_Records.push_back({bRoot, pElement, 1});
		pElement->OnBeforeSave();
		return true;
	}

	struct ElementInfo_t
	{
		bool m_bRoot;
		CDmElement* m_pElement;
		int m_nRefCount;
	};
	std::vector<ElementInfo_t> m_Records;
	std::map<const CDmElement*, int> m_Index;
};

// A name as it goes between quotes: the reader undoes the quoted-string escapes, so a backslash or a double quote in it
// is written escaped. Any other name (all but a damaged file's) is written as it is.
const char* QuotableName(const char* name, std::string& scratch)
{
	if (!name || !std::strpbrk(name, "\\\""))
		return name;
	scratch.clear();
	for (const char* p = name; *p; ++p)
	{
		if (*p == '\\' || *p == '"')
			scratch += '\\';
		scratch += *p;
	}
	return scratch.c_str();
}

class CWriter
{
public:
	CWriter(CUtlBuffer& buf, int mode) : m_Buf(buf), m_nMode(mode) {}
	CDmElementSerializationDictionary m_Dict;

	// Puts the pieces as one string where that writes the same bytes as writing them one by one or formatting them:
	// on a text buffer (where a string has no terminator and the joins follow no newline). False, having written
	// nothing, on a binary buffer, for a null piece or text longer than the stack room: the caller writes it as before.
	bool PutJoined(std::initializer_list<const char*> pieces)
	{
		if (!m_Buf.IsText())
			return false;
		char text[512];
		std::size_t length = 0;
		for (const char* piece : pieces)
		{
			if (!piece)
				return false;
			const std::size_t n = std::strlen(piece);
			if (length + n >= sizeof(text))
				return false;
			std::memcpy(text + length, piece, n);
			length += n;
		}
		text[length] = 0;
		m_Buf.PutString(text);
		return true;
	}

	void WriteId(const CDmElement* pElement)
	{
		if (m_nMode == 2 && m_Dict.GetReferenceCount(pElement) <= 1)
			return;
		char text[40];
		UniqueIdToString(pElement->GetId(), text, sizeof(text));
		if (!PutJoined({"\"id\" \"elementid\" \"", text, "\"\n"}))
			m_Buf.Printf("\"id\" \"elementid\" \"%s\"\n", text);
	}

	void WriteReference(const CDmElement* pElement)
	{
		if (!PutJoined({"\"element\" \""}))
			m_Buf.Printf("\"%s\" \"", "element");
		if (pElement)
		{
			char text[40];
			UniqueIdToString(pElement->GetId(), text, sizeof(text));
			m_Buf.PutString(text);
		}
		m_Buf.PutChar('"');
	}

	// Block head to the level drop, with every block inline below it; the caller writes the closing brace. The blocks
	// are written in the order of a recursion over the inline elements, kept on a stack of its own since a chain of
	// them may be far deeper than the thread's stack.
	bool WriteBlockBody(const CDmElement* pElement, const char* typeName, bool bPrefix)
	{
		std::vector<Block_t> stack;
		if (!OpenBlock(stack, pElement, typeName, bPrefix, CLOSE_BY_CALLER))
			return false;
		while (!stack.empty())
		{
			// A buffer that has failed takes nothing more: the rest is not walked (the text of a deep chain grows with
			// the square of its depth, for the tabs).
			if (!m_Buf.IsValid())
				return false;
			Block_t& top = stack.back();
			if (top.m_nNext == top.m_List.size())
			{
				m_Buf.PopTab();
				const Close_t close = top.m_eClose;
				stack.pop_back();
				if (close == CLOSE_ELEMENT_ATTRIBUTE)
				{
					m_Buf.PutString("}\n");
					m_Buf.PutString("\n");
					++stack.back().m_nNext;
				}
				else if (close == CLOSE_ARRAY_ENTRY)
				{
					m_Buf.PutString("}");
					EndArrayEntry(stack.back());
				}
				continue;
			}
			const CDmAttribute* pAttr = top.m_List[top.m_nNext];
			const int type = pAttr->GetType();
			if (type == AT_ELEMENT)
			{
				const char* name = QuotableName(pAttr->GetName(), m_Name);
				if (!PutJoined({"\"", name, "\" "}))
					m_Buf.Printf("\"%s\" ", name);
				const CDmElement* pChild = pAttr->GetValueElement();
				if (m_Dict.IsInlined(pChild))
				{
					OpenBlock(stack, pChild, pChild->GetTypeString(), false, CLOSE_ELEMENT_ATTRIBUTE);
					continue;
				}
				WriteReference(pChild);
				m_Buf.PutString("\n");
				++top.m_nNext;
				continue;
			}
			if (type != AT_ELEMENT_ARRAY)
			{
				WriteAttribute(pAttr);
				++top.m_nNext;
				continue;
			}
			const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
			if (top.m_nEntry < 0)
			{
				WriteHead(pAttr);
				m_Buf.PutString("\n[\n");
				m_Buf.PushTab();
				top.m_nEntry = 0;
			}
			if (top.m_nEntry == arr.Count())
			{
				m_Buf.PopTab();
				m_Buf.PutString("]");
				m_Buf.PutString("\n");
				top.m_nEntry = -1;
				++top.m_nNext;
				continue;
			}
			const CDmElement* pChild = g_pDataModel->GetElement(arr[top.m_nEntry++]);
			if (m_Dict.IsInlined(pChild))
			{
				OpenBlock(stack, pChild, pChild->GetTypeString(), false, CLOSE_ARRAY_ENTRY);
				continue;
			}
			WriteReference(pChild);
			EndArrayEntry(top);
		}
		return true;
	}

private:
	// What follows a block once its attribute lines are written.
	enum Close_t
	{
		CLOSE_BY_CALLER,
		CLOSE_ELEMENT_ATTRIBUTE, // "}" and the attribute's line end: an empty line follows
		CLOSE_ARRAY_ENTRY,       // "}" and the entry's separator
	};
	struct Block_t
	{
		std::vector<const CDmAttribute*> m_List; // the attribute lines, in the order they are written
		size_t m_nNext = 0;
		int m_nEntry = -1; // the next entry of the element_array being written; -1 outside one
		Close_t m_eClose = CLOSE_BY_CALLER;
	};

	// Block head, block open, level up, the id line; the block's attribute lines then go onto the stack. False, with
	// the level back down, when the prefix rule fails.
	bool OpenBlock(std::vector<Block_t>& stack, const CDmElement* pElement, const char* typeName, bool bPrefix,
		Close_t close)
	{
		typeName = QuotableName(typeName, m_Name);
		if (!PutJoined({"\"", typeName, "\"\n{\n"}))
		{
			m_Buf.Printf("\"%s\"", typeName);
			m_Buf.PutString("\n{\n");
		}
		m_Buf.PushTab();
		WriteId(pElement);
		Block_t block;
		block.m_eClose = close;
		if (!CollectAttributes(pElement, bPrefix, block.m_List))
		{
			m_Buf.PopTab();
			return false;
		}
		stack.push_back(std::move(block));
		return true;
	}

	// After an entry of the element_array being written: its separator and line end.
	void EndArrayEntry(const Block_t& block)
	{
		const CDmAttribute* pAttr = block.m_List[block.m_nNext];
		if (block.m_nEntry < pAttr->ArrayStorage<DmElementHandle_t>().Count())
			m_Buf.PutString(",");
		m_Buf.PutString("\n");
	}

	bool CollectAttributes(const CDmElement* pElement, bool bPrefix, std::vector<const CDmAttribute*>& list)
	{
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			// The name attribute is given at creation without counting as a change, so only its emptiness
			// decides whether it is written.
			const bool bName = pElement->IsNameAttribute(pAttr);
			if (pAttr->IsFlagSet(bName ? uint32(FATTRIB_DONTSAVE) : UNSAVED_FLAGS))
				continue;
			if (bName && !*pAttr->GetValue<CUtlSymbolLarge>().String())
				continue;
			if (std::strcmp(pAttr->GetName(), PREFIX_ATTRIBUTE) == 0)
				continue;
			if (bPrefix && (pAttr->GetType() == AT_ELEMENT || pAttr->GetType() == AT_ELEMENT_ARRAY))
			{
				Warning("Prefix element cannot contain element or element_array attributes. ('%s')", pAttr->GetName());
				return false;
			}
			list.push_back(pAttr);
		}
		// Written in the order they were added.
		std::reverse(list.begin(), list.end());
		return true;
	}

	void WriteHead(const CDmAttribute* pAttr)
	{
		const char* name = QuotableName(pAttr->GetName(), m_Name);
		const char* typeString = pAttr->GetTypeString();
		if (!PutJoined({"\"", name, "\" \"", typeString, "\" "}))
			m_Buf.Printf("\"%s\" \"%s\" ", name, typeString);
	}

	// An attribute line of a type other than element and element_array.
	void WriteAttribute(const CDmAttribute* pAttr)
	{
		const int type = pAttr->GetType();
		WriteHead(pAttr);
		if (type == AT_STRING)
			::Serialize(m_Buf, pAttr->GetValue<CUtlSymbolLarge>());
		else if (IsArrayType(type))
		{
			const int count = pAttr->GetArrayCount();
			m_Buf.PutString("\n[\n");
			m_Buf.PushTab();
			for (int i = 0; i < count; ++i)
			{
				if (type == AT_STRING_ARRAY)
					::Serialize(m_Buf, pAttr->ArrayStorage<CUtlSymbolLarge>()[i]);
				else
				{
					m_Buf.PutChar('"');
					m_Buf.PushTab();
					pAttr->SerializeElement(i, m_Buf);
					m_Buf.PopTab();
					if (PutJoined({i + 1 < count ? "\",\n" : "\"\n"}))
						continue;
					m_Buf.PutChar('"');
				}
				if (i + 1 < count)
					m_Buf.PutString(",");
				m_Buf.PutString("\n");
			}
			m_Buf.PopTab();
			m_Buf.PutString("]");
		}
		else
		{
			if (type == AT_VOID || type == AT_VMATRIX)
				m_Buf.PutString("\n");
			m_Buf.PutChar('"');
			m_Buf.PushTab();
			pAttr->Serialize(m_Buf);
			m_Buf.PopTab();
			m_Buf.PutChar('"');
		}
		m_Buf.PutString("\n");
	}

	CUtlBuffer& m_Buf;
	int m_nMode;
	std::string m_Name; // an escaped name
};

struct ValueTextSettings_t
{
	ValueTextSettings_t()
	{
		SetStringCharConversion(GetCStringCharConversion());
		SetArrayValueSeparator(",");
	}
	~ValueTextSettings_t()
	{
		SetStringCharConversion(nullptr);
		SetArrayValueSeparator(nullptr);
	}
};
} // namespace

const char* CDmSerializerKeyValues2::GetName() const
{
	switch (m_nMode)
	{
	case 0: return "keyvalues2";
	case 1: return "keyvalues2_flat";
	case 2: return "keyvalues2_noids";
	default: return nullptr;
	}
}

const char* CDmSerializerKeyValues2::GetDescription() const
{
	switch (m_nMode)
	{
	case 0: return "KeyValues2";
	case 1: return "KeyValues2 (flat)";
	case 2: return "KeyValues2 (no ids)";
	default: return nullptr;
	}
}

bool CDmSerializerKeyValues2::Serialize(CUtlBuffer& buf, CDmElement* pRoot)
{
	ValueTextSettings_t settings;
	if (!pRoot)
		return true;
	CWriter writer(buf, m_nMode);
	writer.m_Dict.AddElementTree(pRoot, m_nMode == 1, true);
	int index = writer.m_Dict.FirstTopLevelIndex();
	if (index < 0)
		return true;
	CDmElement* pTop = writer.m_Dict.GetElementAt(index);
	const CDmAttribute* pPrefixAttr = pTop->FindAttribute(PREFIX_ATTRIBUTE);
	if (pPrefixAttr && pPrefixAttr->GetType() == AT_ELEMENT)
		if (const CDmElement* pPrefix = pPrefixAttr->GetValueElement())
		{
			if (!writer.WriteBlockBody(pPrefix, PREFIX_ELEMENT, true))
				return false;
			buf.PutString("}\n");
		}
	for (; index >= 0; index = writer.m_Dict.NextTopLevelIndex(index))
	{
		const CDmElement* pElement = writer.m_Dict.GetElementAt(index);
		writer.WriteBlockBody(pElement, pElement->GetTypeString(), false);
		buf.PutString("}\n");
		buf.PutString("\n");
	}
	return buf.IsValid();
}
