#include <dmxloader/dmxloadresult.h>
#include <dmxloader/dmxserializer.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
constexpr int ELEMENT_REF_EXTERNAL = -2;

// The strings of the file's table, copied out once and used in place.
struct StringTable_t
{
	std::vector<int> m_Offsets;
	std::string m_Bytes;
	int Count() const { return static_cast<int>(m_Offsets.size()); }
	const char* At(int index) const { return m_Bytes.data() + m_Offsets[static_cast<size_t>(index)]; }
};

// A zero-terminated string in place, kept to maxChars - 1 characters. False (with a buffer error) when the data
// ends before its zero.
bool ReadInlineString(CUtlBuffer& buf, std::string& out, int maxChars)
{
	const int length = buf.PeekDelimitedStringLength(nullptr);
	const char* pZero = length > 0 ? static_cast<const char*>(buf.PeekGet(length - 1, 1)) : nullptr;
	if (!pZero || *pZero)
	{
		buf.SetError(CUtlBuffer::GET_OVERFLOW);
		return false;
	}
	out.resize(static_cast<size_t>(length - 1));
	if (length > 1 && !buf.Get(out.data(), length - 1))
		return false;
	buf.GetChar();
	if (maxChars > 0 && out.size() > static_cast<size_t>(maxChars - 1))
		out.resize(static_cast<size_t>(maxChars - 1));
	return buf.IsValid();
}

// A string index of 16 or 32 bits: -1 is the empty string; any other index outside the table fails.
bool ReadStringIndex(CUtlBuffer& buf, const StringTable_t& strings, bool b16, const char*& out)
{
	int index;
	if (b16)
	{
		int16 shortIndex = 0;
		if (!buf.GetShort(shortIndex))
			return false;
		index = shortIndex;
	}
	else
		index = buf.GetInt();
	if (!buf.IsValid())
		return false;
	if (index == -1)
	{
		out = "";
		return true;
	}
	if (index < 0 || index >= strings.Count())
		return false;
	out = strings.At(index);
	return true;
}

int TranslateLegacyType(int code)
{
	if (code >= AT_ELEMENT && code <= AT_VMATRIX)
		return code;
	if (code >= 15 && code <= 28)
		return code - 15 + AT_ELEMENT_ARRAY;
	return AT_UNKNOWN;
}

CDmxElement* ReadElementIndex(CUtlBuffer& buf, const std::vector<CDmxElement*>& table, bool& ok)
{
	static std::atomic<bool> s_bWarned{false};
	const int index = buf.GetInt();
	ok = buf.IsValid();
	if (!ok)
		return nullptr;
	if (index == ELEMENT_REF_EXTERNAL)
	{
		if (!s_bWarned.exchange(true))
			Warning("Reading externally referenced elements is not supported!\n");
		std::string idText;
		ok = ReadInlineString(buf, idText, 40);
		return nullptr;
	}
	if (index < 0 || index >= static_cast<int>(table.size()))
		return nullptr;
	return table[static_cast<size_t>(index)];
}

bool UnserializeElementArray(CUtlBuffer& buf, CDmxAttribute* pAttr, const std::vector<CDmxElement*>& table,
	CDmxLoadResult& result)
{
	const int count = buf.GetInt();
	if (!buf.IsValid())
		return false;
	// Each entry takes four bytes: a count the rest of the data cannot hold is refused before reserving.
	if (count < 0 || count > buf.GetBytesRemaining() / 4)
	{
		buf.SetError(CUtlBuffer::GET_OVERFLOW);
		return false;
	}
	if (pAttr->m_nType != AT_ELEMENT_ARRAY && !pAttr->AllocateDataMemory_AndConstruct(AT_ELEMENT_ARRAY, result))
		return false;
	CUtlVector<CDmxElement*>& list = *static_cast<CUtlVector<CDmxElement*>*>(pAttr->m_pData);
	list.EnsureCapacity(list.Count() + count);
	for (int i = 0; i < count; ++i)
	{
		bool ok = true;
		CDmxElement* pElement = ReadElementIndex(buf, table, ok);
		if (!ok)
			return false;
		list.AddToTail(pElement);
	}
	return true;
}

bool UnserializeAttributes(CUtlBuffer& buf, CDmxElement* pElement, const std::vector<CDmxElement*>& table,
	const StringTable_t* pStrings, int version, CDmxLoadResult& result)
{
	struct Lock_t
	{
		CDmxElement* m_p;
		~Lock_t() { m_p->Lock(false); }
	} lock{pElement};
	pElement->Lock(true);

	const int count = buf.GetInt();
	if (!buf.IsValid())
		return false;
	if (count <= 0)
		return true;
	// An attribute takes at least its name, its type byte and one byte of value.
	const int minBytes = (pStrings ? (version < 5 ? 2 : 4) : 1) + 2;
	if (count > buf.GetBytesRemaining() / minBytes)
	{
		Warning("CDmxSerializer: Attribute count %d exceeds the %d bytes that remain\n", count,
			buf.GetBytesRemaining());
		return false;
	}
	std::string inlineName;
	for (int i = 0; i < count; ++i)
	{
		const char* name;
		if (pStrings)
		{
			if (!ReadStringIndex(buf, *pStrings, version < 5, name))
				return false;
		}
		else
		{
			if (!ReadInlineString(buf, inlineName, 1024))
				return false;
			name = inlineName.c_str();
		}
		const int code = buf.GetUnsignedChar();
		if (!buf.IsValid())
			return false;
		// Before version 3 the code 7 was an object id (16 bytes), which nothing reads any more: the attribute is
		// dropped, as the data model's reader drops it. Taken as a time it would read the id's bytes as what follows.
		if (version < 3 && code == 7)
		{
			DmElementId_t objectId;
			if (!buf.Get(&objectId, sizeof(objectId)))
				return false;
			continue;
		}
		const int type = version >= 9 ? code : TranslateLegacyType(code);
		if (!IsValidAttributeType(type))
		{
			Warning("CDmxSerializer: Attribute '%s' has unknown type %d\n", name, code);
			return false;
		}
		CDmxAttribute* pAttr = pElement->AddAttribute(name, result);
		if (!pAttr)
		{
			Warning("WARNING: Failed to create attribute '%s' - likely out of memory in s_DMXAllocator!\n", name);
			return false;
		}
		bool ok = true;
		switch (type)
		{
		case AT_ELEMENT:
		{
			CDmxElement* pTarget = ReadElementIndex(buf, table, ok);
			if (ok && pAttr->AllocateDataMemory(AT_ELEMENT, result))
				*static_cast<CDmxElement**>(pAttr->m_pData) = pTarget;
			break;
		}
		case AT_STRING:
			if (pStrings && version >= 4)
			{
				const char* text = nullptr;
				ok = ReadStringIndex(buf, *pStrings, version < 5, text);
				if (ok)
					pAttr->SetValue(text, result);
			}
			else
				ok = pAttr->Unserialize(AT_STRING, buf, result);
			break;
		case AT_ELEMENT_ARRAY: ok = UnserializeElementArray(buf, pAttr, table, result); break;
		default:
			// A value that does not read leaves the data out of step: stop here rather than read on from there.
			ok = pAttr->Unserialize(type, buf, result);
			break;
		}
		if (!ok)
			return false;
	}
	return buf.IsValid();
}
} // namespace

bool CDmxSerializer::Unserialize(CUtlBuffer& buf, int encodingVersion, CDmxLoadResult& result, bool prefixOnly)
{
	result.Clear();
	if (encodingVersion < 0 || encodingVersion > MAX_VERSION)
		return false;

	// The rest of the header line through its zero byte.
	while (buf.GetBytesRemaining() > 0)
	{
		const char c = buf.GetChar();
		if (!buf.IsValid())
			return false;
		if (c == 0)
			break;
	}
	if (!buf.IsValid())
		return false;

	if (encodingVersion >= 7)
	{
		if (buf.GetBytesRemaining() < 4)
			return false;
		const int prefixCount = buf.PeekInt();
		if (prefixCount == 0)
			buf.GetInt();
		else if (prefixCount == 1)
		{
			buf.GetInt();
			CDmxElement* pPrefix = result.CreateElement("$prefix_element$");
			const std::vector<CDmxElement*> prefixTable{pPrefix};
			if (!pPrefix || !UnserializeAttributes(buf, pPrefix, prefixTable, nullptr, encodingVersion, result))
			{
				result.Clear();
				return false;
			}
			result.SetPrefixElement(pPrefix);
			if (prefixOnly)
				return true;
		}
		else if (prefixCount >= 2)
			Warning("CDmxSerializer::Unserialize: recoverable error reading file without a prefix element count. "
					"Continuing...\n");
	}

	StringTable_t strings;
	const bool bHasTable = encodingVersion >= 2;
	if (bHasTable)
	{
		int count;
		if (encodingVersion < 4)
		{
			int16 shortCount = 0;
			buf.GetShort(shortCount);
			count = shortCount;
		}
		else
			count = buf.GetInt();
		if (!buf.IsValid())
			return false;
		// Every string takes at least its zero byte.
		if (count < 0 || count > buf.GetBytesRemaining())
		{
			Warning("CDmxSerializer: String count %d does not fit the %d bytes that remain\n", count,
				buf.GetBytesRemaining());
			return false;
		}
		strings.m_Offsets.reserve(static_cast<size_t>(count));
		std::string text;
		for (int i = 0; i < count; ++i)
		{
			if (!ReadInlineString(buf, text, 0))
				return false;
			strings.m_Offsets.push_back(static_cast<int>(strings.m_Bytes.size()));
			strings.m_Bytes.append(text.c_str(), text.size() + 1);
		}
	}

	const int elementCount = buf.GetInt();
	if (!buf.IsValid())
		return false;
	if (elementCount == 0)
		return true;
	const bool bIndex16 = encodingVersion < 5;
	const int indexBytes = bIndex16 ? 2 : 4;
	// An element header takes its type, name, id (and linked type), and its attribute list a count.
	const int minBytes = (bHasTable ? indexBytes : 1) + (encodingVersion < 4 ? 1 : indexBytes) + 16 +
		(encodingVersion == 6 || encodingVersion == 7 ? 4 : 0) + 4;
	if (elementCount < 0 || elementCount > buf.GetBytesRemaining() / minBytes)
	{
		Warning("CDmxSerializer: Element count %d does not fit the %d bytes that remain\n", elementCount,
			buf.GetBytesRemaining());
		return false;
	}

	std::vector<CDmxElement*> table;
	table.reserve(static_cast<size_t>(elementCount));
	std::string typeText, nameText;
	for (int i = 0; i < elementCount; ++i)
	{
		const char* type;
		const char* name;
		if (!bHasTable)
		{
			if (!ReadInlineString(buf, typeText, 256))
				return false;
			type = typeText.c_str();
		}
		else if (!ReadStringIndex(buf, strings, bIndex16, type))
			return false;
		if (encodingVersion == 6 || encodingVersion == 7)
		{
			// The linked type is discarded; an index outside the table reads as nothing.
			buf.GetInt();
			if (!buf.IsValid())
				return false;
		}
		if (encodingVersion < 4)
		{
			if (!ReadInlineString(buf, nameText, 2048))
				return false;
			name = nameText.c_str();
		}
		else if (!ReadStringIndex(buf, strings, bIndex16, name))
			return false;
		DmElementId_t id;
		if (!buf.Get(&id, sizeof(id)))
			return false;

		CDmxElement* pElement = result.CreateElement(type);
		if (!pElement)
			return false;
		pElement->Lock(true);
		if (CDmxAttribute* pName = pElement->AddAttribute("name", result))
			pName->SetValue(name, result);
		pElement->Lock(false);
		pElement->SetId(id);
		table.push_back(pElement);
	}
	result.SetRoot(table[0]);

	for (CDmxElement* pElement : table)
		if (!UnserializeAttributes(buf, pElement, table, bHasTable ? &strings : nullptr, encodingVersion, result))
			return false;
	return buf.IsValid();
}
