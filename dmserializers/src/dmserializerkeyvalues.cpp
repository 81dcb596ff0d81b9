#include <dmserializers/dmserializerkeyvalues.h>
#include <dmserializers/dmxreadhelpers.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr const char* SUBKEYS = "subkeys";
constexpr uint32 UNSAVED_FLAGS = FATTRIB_DONTSAVE | FATTRIB_NOT_YET_CHANGED;

// Reads one number the way "%f" does (white space first), except that the words "inf" and "nan" are not numbers:
// a value such as "information" must stay text rather than turn into an infinite float.
bool ReadNumber(const char*& p)
{
	while (std::isspace(static_cast<unsigned char>(*p)))
		++p;
	const char* start = p;
	if (*start == '+' || *start == '-')
		++start;
	if (!std::isdigit(static_cast<unsigned char>(*start)) && *start != '.')
		return false;
	char* end = nullptr;
	std::strtof(p, &end);
	if (end == p)
		return false;
	p = end;
	return true;
}

int CountLeadingNumbers(const char* text, int max)
{
	int n = 0;
	while (n < max && ReadNumber(text))
		++n;
	return n;
}

// What "%d" accepts at the start of a text: white space, an optional sign, a digit.
bool StartsWithInteger(const char* text)
{
	while (std::isspace(static_cast<unsigned char>(*text)))
		++text;
	if (*text == '+' || *text == '-')
		++text;
	return std::isdigit(static_cast<unsigned char>(*text)) != 0;
}

// The attribute type a KeyValues text value reads as.
int TypeOfText(const char* text)
{
	const int numbers = CountLeadingNumbers(text, 4);
	if (numbers == 4)
		return AT_VECTOR4;
	if (numbers == 3)
		return AT_VECTOR3;
	if (numbers == 2)
		return AT_VECTOR2;
	if (StartsWithInteger(text) && !std::strchr(text, '.'))
		return AT_INT;
	return numbers == 0 ? AT_STRING : AT_FLOAT;
}

int TypeOfKey(KeyValues* pKey)
{
	switch (pKey->GetDataType())
	{
	case KeyValues::TYPE_STRING: return TypeOfText(pKey->GetString());
	case KeyValues::TYPE_INT: return AT_INT;
	case KeyValues::TYPE_FLOAT: return AT_FLOAT;
	case KeyValues::TYPE_BINARY: return AT_VOID;
	case KeyValues::TYPE_COLOR: return AT_COLOR;
	default: return AT_UNKNOWN;
	}
}

// The length of the first text of the key that the read would intern and that is longer than the data model can
// intern, or 0. Interned are the key names (element and attribute names) and the values read as strings. The
// KeyValues reader limits block nesting, so the recursion is bounded by it.
size_t TooLongText(KeyValues* pKey)
{
	const size_t nameLength = pKey->GetName() ? std::strlen(pKey->GetName()) : 0;
	if (nameLength > static_cast<size_t>(DMX_LONGEST_TEXT))
		return nameLength;
	if (!pKey->GetFirstSubKey())
	{
		const size_t valueLength = pKey->GetDataType() == KeyValues::TYPE_STRING ? std::strlen(pKey->GetString()) : 0;
		return valueLength > static_cast<size_t>(DMX_LONGEST_TEXT) && TypeOfKey(pKey) == AT_STRING ? valueLength : 0;
	}
	for (KeyValues* pSub = pKey->GetFirstSubKey(); pSub; pSub = pSub->GetNextKey())
		if (const size_t length = TooLongText(pSub))
			return length;
	return 0;
}

// Keys become attribute names in lower case; "name" would collide with the element's own name attribute.
std::string AttributeNameForKey(const char* keyName)
{
	std::string name = keyName ? keyName : "";
	for (char& c : name)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	if (name == "name")
		name = "_name";
	return name;
}

CDmSerializerKeyValues s_KeyValuesSerializer;
} // namespace

void InstallKeyValuesSerializer(CDmxFileIO& fileIO)
{
	fileIO.AddSerializer(&s_KeyValuesSerializer);
}

// Reading

CDmElement* CDmSerializerKeyValues::CreateReadElement(const char* typeName, const char* name)
{
	const DmElementHandle_t h = g_pDataModel->CreateElement(typeName, name, m_hFile);
	CDmElement* pElement = g_pDataModel->GetElement(h);
	if (!pElement)
	{
		Warning("KeyValues: Element uses unknown element type %s\n", typeName);
		return nullptr;
	}
	m_Created.push_back(h);
	pElement->MarkBeingUnserialized();
	return pElement;
}

void CDmSerializerKeyValues::SetAttributeFromKey(CDmElement* pElement, KeyValues* pKey)
{
	const std::string name = AttributeNameForKey(pKey->GetName());
	const int type = TypeOfKey(pKey);
	if (type == AT_UNKNOWN)
	{
		Warning("Dm Unserialize: Attempted to read an attribute (\"%s\") of an inappropriate type!\n", name.c_str());
		return;
	}
	CDmAttribute* pAttr = pElement->FindAttribute(name.c_str());
	if (pAttr && pAttr->GetType() != type)
	{
		Warning("Dm Unserialize: Attempted to read an attribute (\"%s\") of an inappropriate type!\n", name.c_str());
		return;
	}
	if (!pAttr)
		pAttr = pElement->CreateAttribute(name.c_str(), type);
	if (!pAttr)
		return;
	const char* text = pKey->GetString();
	if (type == AT_STRING)
	{
		pAttr->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(text));
		return;
	}
	CUtlBuffer value(text, static_cast<int>(std::strlen(text)), CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY);
	pAttr->Unserialize(value);
}

// The KeyValues reader limits block nesting, so the recursion here is bounded by it.
CDmElement* CDmSerializerKeyValues::ReadElement(KeyValues* pKey, int depth)
{
	const char* typeName = g_pDataModel->CallOutsideHandler(pKey->GetName(), depth);
	if (!typeName || !*typeName)
		typeName = "DmElement";
	CDmElement* pElement = CreateReadElement(typeName, pKey->GetName());
	if (!pElement)
		return nullptr;
	const DmElementHandle_t hElement = pElement->GetHandle();
	CDmAttribute* pList = nullptr;
	bool bListLookedUp = false;
	for (KeyValues* pSub = pKey->GetFirstSubKey(); pSub; pSub = pSub->GetNextKey())
	{
		if (!pSub->GetFirstSubKey())
		{
			SetAttributeFromKey(pElement, pSub);
			continue;
		}
		if (!bListLookedUp)
		{
			bListLookedUp = true;
			pList = pElement->FindAttribute(SUBKEYS);
			if (!pList)
				pList = pElement->CreateAttribute(SUBKEYS, AT_ELEMENT_ARRAY);
			else if (pList->GetType() != AT_ELEMENT_ARRAY)
				pList = nullptr;
		}
		CDmElement* pChild = ReadElement(pSub, depth + 1);
		if (pChild && pList)
			CDmElementArrayRef(pList).AddToTail(pChild->GetHandle());
	}
	return g_pDataModel->GetElement(hElement);
}

bool CDmSerializerKeyValues::Unserialize(CUtlBuffer& buf, const char*, int, const char*, int, DmFileHandle_t file,
	DmIdConflictMode_t, CDmElement** ppRoot, int flags)
{
	// The encoding has no prefix element to hand back.
	if (flags & DMX_READ_PREFIX_ONLY)
		return false;
	if (ppRoot)
		*ppRoot = nullptr;
	m_hFile = file;
	const char* fileName = g_pDataModel->GetFileName(file);
	const char* fileLabel = fileName && *fileName ? fileName : "<no file>";
	KeyValues tree("keyvalues file");
	if (!tree.LoadFromBuffer("keyvalues file", buf))
	{
		// The parser's messages name the text "keyvalues file": say which file that is.
		Warning("KeyValues: Unable to read \"%s\": the KeyValues text does not parse\n", fileLabel);
		m_hFile = DMFILEID_INVALID;
		return false;
	}

	for (KeyValues* pKey = &tree; pKey; pKey = pKey->GetNextKey())
		if (const size_t length = TooLongText(pKey))
		{
			Warning("KeyValues: A text of %zu bytes in \"%s\" is longer than the %d bytes a string may hold\n", length,
				fileLabel, DMX_LONGEST_TEXT);
			m_hFile = DMFILEID_INVALID;
			return false;
		}

	m_Created.clear();
	CDmElement* pRoot = CreateReadElement("DmElement", "root");
	if (!pRoot)
	{
		m_hFile = DMFILEID_INVALID;
		return false;
	}
	m_hRoot = pRoot->GetHandle();
	CDmAttribute* pList = pRoot->FindAttribute(SUBKEYS);
	if (!pList)
		pList = pRoot->CreateAttribute(SUBKEYS, AT_ELEMENT_ARRAY);
	for (KeyValues* pKey = &tree; pKey; pKey = pKey->GetNextKey())
	{
		CDmElement* pElement = ReadElement(pKey, 0);
		if (pElement && pList && pList->GetType() == AT_ELEMENT_ARRAY)
			CDmElementArrayRef(pList).AddToTail(pElement->GetHandle());
	}

	for (DmElementHandle_t h : m_Created)
		if (CDmElement* pElement = g_pDataModel->GetElement(h))
		{
			pElement->MarkUnserialized();
			pElement->OnUnserialized();
		}
	g_pDmElementFramework->RemoveCleanElements();
	m_Created.clear();
	if (ppRoot)
		*ppRoot = g_pDataModel->GetElement(m_hRoot);
	m_hRoot = DMELEMENT_HANDLE_INVALID;
	m_hFile = DMFILEID_INVALID;
	return true;
}

// Writing

void CDmSerializerKeyValues::WriteElementList(CUtlBuffer& buf, const CDmAttribute* pList)
{
	if (!pList || pList->GetType() != AT_ELEMENT_ARRAY)
		return;
	const CUtlVector<DmElementHandle_t>& handles = pList->ArrayStorage<DmElementHandle_t>();
	for (int i = 0; i < handles.Count(); ++i)
	{
		const CDmElement* pElement = g_pDataModel->GetElement(handles[i]);
		if (!pElement)
			continue;
		// Text nests each block inside its parent, so an element listed again below itself would nest forever.
		if (std::find(m_WritePath.begin(), m_WritePath.end(), pElement) != m_WritePath.end())
		{
			Warning("KeyValues: Element \"%s\" lists itself in its own subkeys; the inner copy is left out\n",
				pElement->GetName());
			continue;
		}
		buf.Printf("\"%s\"\n{\n", pElement->GetName());
		buf.PushTab();
		m_WritePath.push_back(pElement);
		WriteAttributes(buf, pElement);
		m_WritePath.pop_back();
		buf.PopTab();
		buf.PutString("}\n");
	}
}

void CDmSerializerKeyValues::WriteAttributes(CUtlBuffer& buf, const CDmElement* pElement)
{
	std::vector<const CDmAttribute*> list;
	for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
	{
		if (std::strcmp(pAttr->GetName(), "name") == 0 || pAttr->IsFlagSet(UNSAVED_FLAGS))
			continue;
		list.push_back(pAttr);
	}
	// The element's list is newest first; the file keeps the order in which the attributes were added.
	for (auto it = list.rbegin(); it != list.rend(); ++it)
	{
		const CDmAttribute* pAttr = *it;
		const char* key = Z_stricmp_fast(pAttr->GetName(), "_name") == 0 ? "name" : pAttr->GetName();
		const int type = pAttr->GetType();
		if (type == AT_ELEMENT_ARRAY && Z_stricmp_fast(key, SUBKEYS) == 0)
		{
			WriteElementList(buf, pAttr);
			continue;
		}
		buf.Printf("\"%s\" ", key);
		switch (type)
		{
		case AT_ELEMENT:
		case AT_VOID:
		case AT_ELEMENT_ARRAY:
		case AT_STRING_ARRAY:
		case AT_VOID_ARRAY:
			Warning("KeyValues: Can't serialize attribute of type %s into KeyValues files!\n", pAttr->GetTypeString());
			buf.PutString("\"\"");
			break;
		case AT_INT:
		case AT_FLOAT:
		case AT_BOOL:
			pAttr->Serialize(buf);
			break;
		default:
			buf.PutChar('"');
			buf.PushTab();
			pAttr->Serialize(buf);
			buf.PopTab();
			buf.PutChar('"');
			break;
		}
		buf.PutString("\n");
	}
}

bool CDmSerializerKeyValues::Serialize(CUtlBuffer& buf, CDmElement* pRoot)
{
	if (!pRoot)
		return true;
	m_WritePath.assign(1, pRoot);
	WriteElementList(buf, pRoot->FindAttribute(SUBKEYS));
	m_WritePath.clear();
	return true;
}
