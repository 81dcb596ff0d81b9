#include <dmserializers/dmserializerbinary.h>
#include <dmserializers/dmxreadhelpers.h>

#include "dmxbinarycursor.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmvalueencoding.h>
#include <datamodel/dmxfileio.h>

#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace
{
constexpr const char* PREFIX_ATTRIBUTE = "$prefix_attribute$";
constexpr uint32 UNSAVED_FLAGS = FATTRIB_DONTSAVE | FATTRIB_NOT_YET_CHANGED;
constexpr int ELEMENT_REF_EXTERNAL = -2;

bool IsSkipped(const CDmAttribute* pAttr)
{
	return pAttr->IsFlagSet(UNSAVED_FLAGS);
}

// Elements reached from the root within the root's file, depth first, parents before children.
void CollectElements(CDmElement* pRoot, std::vector<CDmElement*>& order,
	std::unordered_map<const CDmElement*, int>& dict)
{
	struct Frame_t
	{
		CDmElement* m_pElement;
		CDmAttribute* m_pAttr;
		int m_nIndex;
	};
	auto visit = [&](CDmElement* pElement, std::vector<Frame_t>& stack)
	{
		if (!pElement || dict.count(pElement))
			return;
		dict.emplace(pElement, static_cast<int>(order.size()));
		order.push_back(pElement);
		pElement->OnBeforeSave();
		stack.push_back({pElement, pElement->FirstAttribute(), 0});
	};
	std::vector<Frame_t> stack;
	visit(pRoot, stack);
	while (!stack.empty())
	{
		Frame_t& top = stack.back();
		CDmAttribute* pAttr = top.m_pAttr;
		if (!pAttr)
		{
			stack.pop_back();
			continue;
		}
		const DmFileHandle_t file = top.m_pElement->GetFileId();
		CDmElement* pChild = nullptr;
		if (IsSkipped(pAttr))
			top.m_pAttr = pAttr->NextAttribute();
		else if (pAttr->GetType() == AT_ELEMENT)
		{
			pChild = pAttr->GetValueElement();
			top.m_pAttr = pAttr->NextAttribute();
		}
		else if (pAttr->GetType() == AT_ELEMENT_ARRAY)
		{
			const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
			if (top.m_nIndex < arr.Count())
				pChild = g_pDataModel->GetElement(arr[top.m_nIndex++]);
			else
			{
				top.m_pAttr = pAttr->NextAttribute();
				top.m_nIndex = 0;
			}
		}
		else
			top.m_pAttr = pAttr->NextAttribute();
		if (pChild && pChild->GetFileId() == file)
			visit(pChild, stack);
	}
}

void CollectWrittenAttributes(const CDmElement* pElement, std::vector<const CDmAttribute*>& out)
{
	out.clear();
	for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
	{
		if (IsSkipped(pAttr))
			continue;
		if (std::strcmp(pAttr->GetName(), "name") == 0 || std::strcmp(pAttr->GetName(), PREFIX_ATTRIBUTE) == 0)
			continue;
		out.push_back(pAttr);
	}
	std::reverse(out.begin(), out.end());
}

int LegacyTypeToTypeId(int type)
{
	if (type >= AT_ELEMENT && type <= AT_VMATRIX)
		return type;
	if (type >= 15 && type <= 28)
		return type - 15 + AT_ELEMENT_ARRAY;
	return AT_UNKNOWN;
}

// The fewest bytes one value of a type occupies in the binary form (arrays: their count).
int MinimumValueBytes(int typeId)
{
	if (IsArrayType(typeId))
		return 4;
	switch (typeId)
	{
	case AT_BOOL:
	case AT_UINT8:
	case AT_STRING: return 1;
	case AT_VECTOR2:
	case AT_UINT64: return 8;
	case AT_VECTOR3:
	case AT_QANGLE: return 12;
	case AT_VECTOR4:
	case AT_QUATERNION: return 16;
	case AT_VMATRIX: return 64;
	default: return 4;
	}
}

// Reads and drops one value of a type that has no attribute to go into.
bool SkipValue(CUtlBuffer& buf, int typeId)
{
	bool ok = false;
	DmDispatchValueType(typeId,
		[&]<typename T>()
		{
			if (IsArrayType(typeId))
			{
				CUtlVector<T> values;
				ok = UnserializeArray(buf, values);
			}
			else
			{
				T value = DmDefaultValue<T>();
				ok = Unserialize(buf, value);
			}
		});
	return ok;
}

// Values whose binary form is a fixed run of numbers, read through the cursor: false for the other types, which go
// through the buffer. ok tells whether the value was there to read.
bool ReadPlainValue(CDmxBinaryCursor& cur, CDmAttribute* pAttr, int type, bool& ok)
{
	ok = false;
	auto scalar = [&]<typename T, typename Word, int N>(auto make) {
		Word words[N];
		if (cur.GetNumbers(words, N))
		{
			pAttr->SetValue<T>(make(words));
			ok = true;
		}
		return true;
	};
	// Arrays of plain numbers: one block, as the buffer's array reader copies it, after the same change guard.
	auto array = [&]<typename T>() {
		static_assert(sizeof(T) % 4 == 0);
		if (!pAttr->PrepareChange())
			return true;
		int count = 0;
		if (!cur.GetInt(count) || count < 0 || count > cur.Remaining() / static_cast<int>(sizeof(T)))
			return true;
		CUtlVector<T> values;
		values.AddMultipleToTailUninitialized(count);
		if (count > 0 && !cur.GetRaw(values.Base(), count * static_cast<int>(sizeof(T) / 4), 4))
			return true;
		CDmArrayAttributeOp<T>(pAttr).SwapArray(values);
		ok = true;
		return true;
	};
	using F = float;
	switch (type)
	{
	case AT_INT: return scalar.template operator()<int, int, 1>([](const int* w) { return w[0]; });
	case AT_FLOAT: return scalar.template operator()<float, F, 1>([](const F* w) { return w[0]; });
	case AT_BOOL: return scalar.template operator()<bool, uint8, 1>([](const uint8* w) { return w[0] != 0; });
	case AT_UINT8: return scalar.template operator()<uint8, uint8, 1>([](const uint8* w) { return w[0]; });
	case AT_UINT64: return scalar.template operator()<uint64, uint64, 1>([](const uint64* w) { return w[0]; });
	case AT_TIME:
		return scalar.template operator()<DmeTime_t, int, 1>([](const int* w) {
			DmeTime_t t = DmeTime_t::InvalidTime();
			t.SetTenthsOfMS(w[0]);
			return t;
		});
	case AT_COLOR:
		return scalar.template operator()<Color, uint8, 4>([](const uint8* w) { return Color(w[0], w[1], w[2], w[3]); });
	case AT_VECTOR2:
		return scalar.template operator()<Vec2D<F>, F, 2>([](const F* w) { return Vec2D<F>(w[0], w[1]); });
	case AT_VECTOR3:
		return scalar.template operator()<Vec3D<F>, F, 3>([](const F* w) { return Vec3D<F>(w[0], w[1], w[2]); });
	case AT_VECTOR4:
		return scalar.template operator()<Vec4D<F>, F, 4>([](const F* w) { return Vec4D<F>(w[0], w[1], w[2], w[3]); });
	case AT_QANGLE:
		return scalar.template operator()<QAngle, F, 3>([](const F* w) { return QAngle(w[0], w[1], w[2]); });
	case AT_INT_ARRAY: return array.template operator()<int>();
	case AT_FLOAT_ARRAY: return array.template operator()<float>();
	case AT_VECTOR2_ARRAY: return array.template operator()<Vec2D<F>>();
	case AT_VECTOR3_ARRAY: return array.template operator()<Vec3D<F>>();
	case AT_VECTOR4_ARRAY: return array.template operator()<Vec4D<F>>();
	case AT_QANGLE_ARRAY: return array.template operator()<QAngle>();
	default: return false;
	}
}

// A scalar of a fixed-size plain type whose bytes are at hand, stored with one bounds check for the whole value;
// false (nothing taken) for other types and when the bytes are not at hand, which then go through ReadPlainValue.
bool StoreScalarAtHand(CDmxBinaryCursor& cur, CDmAttribute* pAttr, int type)
{
	auto floatAt = [&cur](const unsigned char* p) {
		const int bits = cur.IntAt(p);
		float f;
		std::memcpy(&f, &bits, sizeof(f));
		return f;
	};
	const unsigned char* p = nullptr;
	switch (type)
	{
	case AT_INT:
		if ((p = cur.TakeAtHand(4)))
			pAttr->SetValue<int>(cur.IntAt(p));
		break;
	case AT_FLOAT:
		if ((p = cur.TakeAtHand(4)))
			pAttr->SetValue<float>(floatAt(p));
		break;
	case AT_BOOL:
		if ((p = cur.TakeAtHand(1)))
			pAttr->SetValue<bool>(p[0] != 0);
		break;
	case AT_UINT8:
		if ((p = cur.TakeAtHand(1)))
			pAttr->SetValue<uint8>(p[0]);
		break;
	case AT_TIME:
		if ((p = cur.TakeAtHand(4)))
		{
			DmeTime_t t = DmeTime_t::InvalidTime();
			t.SetTenthsOfMS(cur.IntAt(p));
			pAttr->SetValue<DmeTime_t>(t);
		}
		break;
	case AT_COLOR:
		if ((p = cur.TakeAtHand(4)))
			pAttr->SetValue<Color>(Color(p[0], p[1], p[2], p[3]));
		break;
	case AT_VECTOR2:
		if ((p = cur.TakeAtHand(8)))
			pAttr->SetValue<Vec2D<float>>(Vec2D<float>(floatAt(p), floatAt(p + 4)));
		break;
	case AT_VECTOR3:
		if ((p = cur.TakeAtHand(12)))
			pAttr->SetValue<Vec3D<float>>(Vec3D<float>(floatAt(p), floatAt(p + 4), floatAt(p + 8)));
		break;
	case AT_VECTOR4:
		if ((p = cur.TakeAtHand(16)))
			pAttr->SetValue<Vec4D<float>>(Vec4D<float>(floatAt(p), floatAt(p + 4), floatAt(p + 8), floatAt(p + 12)));
		break;
	case AT_QANGLE:
		if ((p = cur.TakeAtHand(12)))
			pAttr->SetValue<QAngle>(QAngle(floatAt(p), floatAt(p + 4), floatAt(p + 8)));
		break;
	default: break;
	}
	return p != nullptr;
}

// The string table: each run of whole strings the buffer holds at hand is interned in one go, straight from the
// buffer's bytes (the symbol table takes texts with their lengths), so it is locked once per run and can fetch its
// lookups ahead. Only a string that runs past the bytes at hand is copied out first.
bool ReadStringTable(CUtlBuffer& buf, int count, std::vector<CUtlSymbolLarge>& strings)
{
	constexpr int BATCH = 1024;
	strings.resize(static_cast<size_t>(count));
	std::string text;
	std::vector<int> lens;
	std::vector<const char*> texts;
	lens.reserve(BATCH);
	texts.reserve(BATCH);
	for (int i = 0; i < count;)
	{
		const int avail = std::min(buf.GetBytesRemaining(), 65536);
		const char* p = avail > 0 ? static_cast<const char*>(buf.PeekGet(avail)) : nullptr;
		int used = 0;
		texts.clear();
		lens.clear();
		while (p && i + static_cast<int>(texts.size()) < count && static_cast<int>(texts.size()) < BATCH)
		{
			const void* zero = std::memchr(p + used, 0, static_cast<size_t>(avail - used));
			if (!zero)
				break;
			const int length = static_cast<int>(static_cast<const char*>(zero) - (p + used));
			texts.push_back(p + used);
			lens.push_back(length);
			used += length + 1;
		}
		if (!texts.empty())
		{
			const int n = static_cast<int>(texts.size());
			g_pDataModel->GetSymbols(texts.data(), lens.data(), n, &strings[static_cast<size_t>(i)]);
			buf.SeekGet(CUtlBuffer::SEEK_CURRENT, used);
			i += n;
			continue;
		}
		if (!ReadDmxCString(buf, text))
			return false;
		const char* one = text.c_str();
		const int length = static_cast<int>(text.size());
		g_pDataModel->GetSymbols(&one, &length, 1, &strings[static_cast<size_t>(i)]);
		++i;
	}
	return true;
}

bool ReadInlineString(CUtlBuffer& buf, std::string& out, size_t maxChars)
{
	if (!ReadDmxCString(buf, out))
		return false;
	if (out.size() > maxChars - 1)
		out.resize(maxChars - 1);
	return true;
}
} // namespace

const char* CDmSerializerBinary::GetName() const
{
	return m_nMode == 0 ? "binary" : (m_nMode == 1 ? "binary_seqids" : nullptr);
}

const char* CDmSerializerBinary::GetDescription() const
{
	return m_nMode == 0 ? "Binary" : (m_nMode == 1 ? "Binary (deterministic sequential ids)" : nullptr);
}

DmElementId_t CDmSerializerBinary::GetSerializedElementId(const DmElementId_t& id, SeqIds_t& list, int mode)
{
	if (mode != 1)
		return id;
	const std::string key(reinterpret_cast<const char*>(&id), sizeof(id));
	auto it = list.m_Index.find(key);
	int position;
	if (it == list.m_Index.end())
	{
		list.m_Ids.push_back(id);
		position = static_cast<int>(list.m_Ids.size());
		list.m_Index.emplace(key, position);
	}
	else
		position = it->second;
	DmElementId_t out;
	std::memset(&out, 0, sizeof(out));
	const uint32 number = static_cast<uint32>(position);
	unsigned char bytes[4] = {static_cast<unsigned char>(number), static_cast<unsigned char>(number >> 8),
		static_cast<unsigned char>(number >> 16), static_cast<unsigned char>(number >> 24)};
	std::memcpy(&out, bytes, sizeof(bytes));
	return out;
}

// Writing

bool CDmSerializerBinary::Serialize(CUtlBuffer& buf, CDmElement* pRoot)
{
	if (!pRoot)
		return false;
	SeqIds_t seq;

	CDmAttribute* pPrefixAttr = pRoot->FindAttribute(PREFIX_ATTRIBUTE);
	CDmElement* pPrefix = pPrefixAttr && pPrefixAttr->GetType() == AT_ELEMENT ? pPrefixAttr->GetValueElement() : nullptr;
	if (pPrefix)
	{
		buf.PutInt(1);
		if (!SerializeElementAttributes(buf, nullptr, nullptr, pPrefix, seq))
			return false;
	}
	else
		buf.PutInt(0);

	std::vector<CDmElement*> order;
	ElementDict_t elements;
	CollectElements(pRoot, order, elements);

	const size_t capacity = std::max<size_t>(1500, static_cast<size_t>(10.0 * std::sqrt(double(order.size()))));
	StringDict_t strings;
	strings.reserve(capacity);
	std::vector<const char*> stringList;
	auto addString = [&](CUtlSymbolLarge symbol)
	{
		const char* text = symbol.String();
		if (strings.emplace(text, static_cast<int>(stringList.size())).second)
			stringList.push_back(text);
	};
	for (const CDmElement* pElement : order)
	{
		addString(pElement->GetType());
		addString(pElement->GetNameSymbol());
		for (const CDmAttribute* pAttr = pElement->FirstAttribute(); pAttr; pAttr = pAttr->NextAttribute())
		{
			addString(pAttr->GetNameSymbol());
			if (pAttr->GetType() == AT_STRING)
				addString(pAttr->GetValue<CUtlSymbolLarge>());
		}
	}

	buf.PutInt(static_cast<int>(stringList.size()));
	for (const char* text : stringList)
		buf.PutString(text);

	auto indexOf = [&](const char* text)
	{
		auto it = strings.find(text);
		return it == strings.end() ? -1 : it->second;
	};
	buf.PutInt(static_cast<int>(order.size()));
	for (const CDmElement* pElement : order)
	{
		buf.PutInt(indexOf(pElement->GetType().String()));
		buf.PutInt(indexOf(pElement->GetNameSymbol().String()));
		const DmElementId_t id = GetSerializedElementId(pElement->GetId(), seq, m_nMode);
		buf.Put(&id, sizeof(id));
	}
	for (const CDmElement* pElement : order)
		if (!SerializeElementAttributes(buf, &elements, &strings, pElement, seq))
			return false;
	return buf.IsValid();
}

bool CDmSerializerBinary::SerializeElementAttributes(CUtlBuffer& buf, const ElementDict_t* pElements,
	const StringDict_t* pStrings, const CDmElement* pElement, SeqIds_t& seq) const
{
	std::vector<const CDmAttribute*> attributes;
	CollectWrittenAttributes(pElement, attributes);
	if (!pElements)
	{
		for (const CDmAttribute* pAttr : attributes)
			if (pAttr->GetType() == AT_ELEMENT || pAttr->GetType() == AT_ELEMENT_ARRAY)
			{
				Warning("Prefix element cannot contain element or element_array attributes. ('%s')",
					pAttr->GetName());
				return false;
			}
	}
	auto indexOf = [&](const char* text)
	{
		auto it = pStrings->find(text);
		return it == pStrings->end() ? -1 : it->second;
	};
	buf.PutInt(static_cast<int>(attributes.size()));
	for (const CDmAttribute* pAttr : attributes)
	{
		if (pStrings)
			buf.PutInt(indexOf(pAttr->GetName()));
		else
			buf.PutString(pAttr->GetName());
		const int type = pAttr->GetType();
		buf.PutUnsignedChar(static_cast<uint8>(type));
		switch (type)
		{
		case AT_ELEMENT:
			SerializeElementReference(buf, *pElements, pAttr->GetValue<DmElementHandle_t>(), pElement->GetFileId(), seq);
			break;
		case AT_STRING:
			if (pStrings)
				buf.PutInt(indexOf(pAttr->GetValue<CUtlSymbolLarge>().String()));
			else
				buf.PutString(pAttr->GetValue<CUtlSymbolLarge>().String());
			break;
		case AT_ELEMENT_ARRAY:
		{
			const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
			buf.PutInt(arr.Count());
			for (int i = 0; i < arr.Count(); ++i)
				SerializeElementReference(buf, *pElements, arr[i], pElement->GetFileId(), seq);
			break;
		}
		default: pAttr->Serialize(buf); break;
		}
	}
	return buf.IsValid();
}

void CDmSerializerBinary::SerializeElementReference(CUtlBuffer& buf, const ElementDict_t& elements,
	DmElementHandle_t handle, DmFileHandle_t file, SeqIds_t& seq) const
{
	if (handle == DMELEMENT_HANDLE_INVALID)
	{
		buf.PutInt(-1);
		return;
	}
	const DmElementId_t* pId = nullptr;
	if (const CDmElement* pElement = g_pDataModel->GetElement(handle))
	{
		if (pElement->GetFileId() == file)
		{
			auto it = elements.find(pElement);
			buf.PutInt(it == elements.end() ? -1 : it->second);
			return;
		}
		pId = &pElement->GetId();
	}
	else
	{
		DmReservedHandle_t* pEntry = nullptr;
		if (g_pDataModel->FindHandleBlock(handle, &pEntry) && pEntry)
			pId = &pEntry->m_Id;
	}
	if (!pId)
	{
		buf.PutInt(-1);
		return;
	}
	const DmElementId_t id = GetSerializedElementId(*pId, seq, m_nMode);
	char text[40];
	UniqueIdToString(id, text, sizeof(text));
	buf.PutInt(ELEMENT_REF_EXTERNAL);
	buf.PutString(text);
}

// Reading

bool CDmSerializerBinary::Unserialize(CUtlBuffer& buf, const char* encodingName, int encodingVersion,
	const char* formatName, int formatVersion, DmFileHandle_t file, DmIdConflictMode_t idConflict,
	CDmElement** ppRoot, int flags)
{
	CDmElement* pLocalRoot = nullptr;
	if (!ppRoot)
		ppRoot = &pLocalRoot;
	*ppRoot = nullptr;
	if (!encodingName || !GetName() || Z_stricmp_fast(encodingName, GetName()) != 0 || encodingVersion < 0 ||
		encodingVersion > CURRENT_VERSION)
		return false;
	m_nEncodingVersion = encodingVersion;

	CDmElement* pPrefix = nullptr;
	if (encodingVersion >= 7 &&
		!UnserializeElements(buf, file, CR_FORCE_COPY, &pPrefix, nullptr, encodingVersion, true))
		return false;
	if (flags & DMX_READ_PREFIX_ONLY)
	{
		*ppRoot = pPrefix;
		if (flags & DMX_READ_AS_IS)
			return true;
		return g_pDmxFileIO->UpdateUnserializedElements(formatName, formatVersion, file, idConflict, ppRoot);
	}

	std::vector<CUtlSymbolLarge> strings;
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
		// Each string takes at least its zero byte.
		if (count > buf.GetBytesRemaining())
		{
			Warning("CDmSerializerBinary: String count %d exceeds the %d bytes that remain\n", count,
				buf.GetBytesRemaining());
			return false;
		}
		if (count > 0 && !ReadStringTable(buf, count, strings))
			return false;
	}

	if (!UnserializeElements(buf, file, idConflict, ppRoot, bHasTable ? &strings : nullptr, encodingVersion, false))
		return false;

	if (*ppRoot && pPrefix)
	{
		CDmAttribute* pAttr = (*ppRoot)->FindAttribute(PREFIX_ATTRIBUTE);
		if (!pAttr)
			pAttr = (*ppRoot)->CreateAttribute(PREFIX_ATTRIBUTE, AT_ELEMENT);
		if (pAttr && pAttr->GetType() == AT_ELEMENT)
			pAttr->SetValue<DmElementHandle_t>(pPrefix->GetHandle());
	}
	if (flags & DMX_READ_AS_IS)
		return true;
	return g_pDmxFileIO->UpdateUnserializedElements(formatName, formatVersion, file, idConflict, ppRoot);
}

CUtlSymbolLarge CDmSerializerBinary::ReadStringIndex(CDmxBinaryCursor& cur,
	const std::vector<CUtlSymbolLarge>& strings, bool b16)
{
	int index = 0;
	if (b16)
	{
		int16 shortIndex = 0;
		if (!cur.GetShort(shortIndex))
			return CUtlSymbolLarge();
		index = shortIndex;
	}
	else
	{
		if (!cur.GetInt(index) || index == -1)
			return CUtlSymbolLarge();
	}
	if (!cur.IsValid())
		return CUtlSymbolLarge();
	if (index < 0 || index >= static_cast<int>(strings.size()))
	{
		m_bIndexError = true;
		return CUtlSymbolLarge();
	}
	return strings[static_cast<size_t>(index)];
}

bool CDmSerializerBinary::UnserializeElements(CUtlBuffer& buf, DmFileHandle_t file, DmIdConflictMode_t idConflict,
	CDmElement** ppRoot, const std::vector<CUtlSymbolLarge>* pStrings, int version, bool bPrefix)
{
	*ppRoot = nullptr;
	m_bIndexError = false;
	if (bPrefix)
	{
		if (buf.GetBytesRemaining() < 4)
			return false;
		if (buf.PeekInt() > 1)
		{
			Warning("CDmSerializerBinary::UnserializeElements: recoverable error reading file without a prefix "
					"element count. Continuing...\n");
			return true;
		}
	}
	const int count = buf.GetInt();
	if (!buf.IsValid())
		return false;
	if (count == 0)
		return true;
	if (count < 0)
	{
		m_bIndexError = true;
		return false;
	}
	// Every element takes its header (prefix elements none) and an attribute count.
	const bool b16 = version < 5;
	int minBytes = 4;
	if (!bPrefix)
	{
		minBytes += 16;
		minBytes += pStrings ? (b16 ? 2 : 4) : 1; // type
		minBytes += (version >= 6 && version <= 7) ? 4 : 0;
		minBytes += version < 4 ? 1 : (b16 ? 2 : 4); // name
	}
	if (count > buf.GetBytesRemaining() / minBytes)
	{
		Warning("CDmSerializerBinary: Element count %d exceeds the %d bytes that remain\n", count,
			buf.GetBytesRemaining());
		return false;
	}

	std::vector<DmElementHandle_t> table;
	table.reserve(static_cast<size_t>(count));
	g_pDataModel->ReserveElements(count, file);
	// Which table entries this read created (not taken over from elements already in memory). The set that answers
	// "did this read create that handle" is only needed once an id turns out to be in use, so it is built then.
	std::vector<bool> createdHere;
	createdHere.reserve(static_cast<size_t>(count));
	std::unordered_set<DmElementHandle_t> created;
	bool bTrackCreated = false;
	// The element headers are read first, then the elements made: a damaged header table creates nothing, and the
	// id lookups can fetch the id map ahead of the element being made.
	struct Header_t
	{
		CUtlSymbolLarge m_Type, m_Name, m_Linked;
		DmElementId_t m_Id;
	};
	std::vector<Header_t> headers(static_cast<size_t>(count));
	// Inline type and name texts of the oldest versions, kept only for those.
	std::vector<std::string> typeTexts(!bPrefix && !pStrings ? static_cast<size_t>(count) : 0);
	std::vector<std::string> nameTexts(!bPrefix && version < 4 ? static_cast<size_t>(count) : 0);
	CDmxBinaryCursor cur(buf);
	const bool bLinked = version == 6 || version == 7;
	const bool bIndexHeader = !bPrefix && pStrings && !b16;
	const int indexHeaderBytes = (bLinked ? 12 : 8) + static_cast<int>(sizeof(DmElementId_t));
	for (int i = 0; i < count && !m_bIndexError; ++i)
	{
		Header_t& header = headers[static_cast<size_t>(i)];
		if (bPrefix)
		{
			CreateUniqueId(&header.m_Id);
			continue;
		}
		// A header of 32-bit indices and the id, when it is at hand: one bounds check for the whole of it.
		if (const unsigned char* p = bIndexHeader ? cur.TakeAtHand(indexHeaderBytes) : nullptr)
		{
			header.m_Type = SymbolAt(*pStrings, cur.IntAt(p));
			if (bLinked)
			{
				header.m_Linked = SymbolAt(*pStrings, cur.IntAt(p + 4));
				p += 4;
			}
			header.m_Name = SymbolAt(*pStrings, cur.IntAt(p + 4));
			std::memcpy(&header.m_Id, p + 8, sizeof(header.m_Id));
			continue;
		}
		if (!pStrings)
		{
			if (!ReadInlineString(cur.Buffer(), typeTexts[static_cast<size_t>(i)], 512))
				return false;
		}
		else
			header.m_Type = ReadStringIndex(cur, *pStrings, b16);
		if (version == 6 || version == 7)
			header.m_Linked = ReadStringIndex(cur, *pStrings, false);
		if (version < 4)
		{
			if (!ReadInlineString(cur.Buffer(), nameTexts[static_cast<size_t>(i)], 2048))
				return false;
		}
		else
			header.m_Name = ReadStringIndex(cur, *pStrings, b16);
		if (!cur.GetRaw(&header.m_Id, static_cast<int>(sizeof(header.m_Id)), 1) || !cur.IsValid())
			return false;
	}
	if (m_bIndexError)
		return false;

	constexpr int PREFETCH_AHEAD = 8;
	for (int i = 0; i < count; ++i)
	{
		const Header_t& header = headers[static_cast<size_t>(i)];
		if (idConflict != CR_FORCE_COPY && i + PREFETCH_AHEAD < count)
			g_pDataModel->PrefetchElementId(headers[static_cast<size_t>(i + PREFETCH_AHEAD)].m_Id);
		const DmElementId_t& id = header.m_Id;
		const CUtlSymbolLarge typeSym = header.m_Type;
		const CUtlSymbolLarge nameSym = header.m_Name;
		const char* typeName =
			bPrefix ? "$prefix_element$" : (pStrings ? typeSym.String() : typeTexts[static_cast<size_t>(i)].c_str());
		const char* name = !nameTexts.empty() ? nameTexts[static_cast<size_t>(i)].c_str() : nameSym.String();
		const char* linked = header.m_Linked.String();

		DmElementHandle_t hElement = DMELEMENT_HANDLE_INVALID;
		const DmElementId_t* pUseId = &id;
		bool bTakeExisting = false;
		if (idConflict == CR_FORCE_COPY)
			pUseId = nullptr;
		else
		{
			const DmElementHandle_t hExisting = g_pDataModel->FindElementHandle(id);
			if (hExisting != DMELEMENT_HANDLE_INVALID && !bTrackCreated)
			{
				for (size_t k = 0; k < table.size(); ++k)
					if (createdHere[k])
						created.insert(table[k]);
				bTrackCreated = true;
			}
			if (hExisting != DMELEMENT_HANDLE_INVALID && !created.count(hExisting))
			{
				if (idConflict == CR_DELETE_NEW)
				{
					bTakeExisting = true;
					hElement = hExisting;
				}
				else if (idConflict == CR_DELETE_OLD)
					g_pDataModel->DeleteElement(hExisting, 1);
				else if (idConflict == CR_COPY_NEW)
					pUseId = nullptr;
			}
			else if (hExisting != DMELEMENT_HANDLE_INVALID)
				pUseId = nullptr; // the same id twice in one file: the later element gets a fresh one
		}
		if (!bTakeExisting)
		{
			// Texts from the string table are interned already: hand them over as symbols.
			hElement = typeSym.IsValid() && (nameSym.IsValid() || version < 4)
				? g_pDataModel->CreateElement(typeSym, nameSym.IsValid() ? nameSym : g_pDataModel->GetSymbol(name),
					  file, pUseId)
				: g_pDataModel->CreateElement(typeName, name, file, pUseId);
			if (hElement == DMELEMENT_HANDLE_INVALID)
			{
				Warning("Binary: Element uses unknown element type %s\n", typeName);
				hElement = g_pDataModel->CreateElement("DmElement", name, file, pUseId);
			}
			CDmElement* pElement = g_pDataModel->GetElement(hElement);
			if (!pElement)
				return false;
			if (bTrackCreated)
				created.insert(hElement);
			pElement->MarkBeingUnserialized();
			if (*linked)
				pElement->SetValue("_linked_type_", linked);
		}
		table.push_back(hElement);
		createdHere.push_back(!bTakeExisting);
	}
	if (m_bIndexError)
		return false;
	*ppRoot = g_pDataModel->GetElement(table[0]);

	for (DmElementHandle_t h : table)
	{
		CDmElement* pElement = g_pDataModel->GetElement(h);
		CDmElement* pFill = pElement && pElement->GetFileId() == file ? pElement : nullptr;
		if (!UnserializeElementAttributes(cur, pFill, table, pStrings, version, bPrefix))
			return false;
	}
	cur.Sync();
	if (m_bIndexError)
		return false;
	for (DmElementHandle_t h : table)
	{
		CDmElement* pElement = g_pDataModel->GetElement(h);
		if (pElement && pElement->GetFileId() == file)
		{
			pElement->MarkUnserialized();
			pElement->OnUnserialized();
		}
	}
	g_pDmElementFramework->RemoveCleanElements();
	return buf.IsValid();
}

bool CDmSerializerBinary::ReadElementReference(CDmxBinaryCursor& cur, const std::vector<DmElementHandle_t>& table,
	DmElementHandle_t& out)
{
	out = DMELEMENT_HANDLE_INVALID;
	int index = 0;
	if (!cur.GetInt(index) || !cur.IsValid())
		return false;
	if (index == ELEMENT_REF_EXTERNAL)
	{
		std::string text;
		if (!ReadInlineString(cur.Buffer(), text, 40))
			return false;
		DmElementId_t id;
		if (UniqueIdFromString(&id, text.c_str()))
			out = g_pDataModel->FindOrCreateElementHandle(id);
		return true;
	}
	if (index >= 0 && index < static_cast<int>(table.size()))
		out = table[static_cast<size_t>(index)];
	return true;
}

bool CDmSerializerBinary::UnserializeElementAttributes(CDmxBinaryCursor& cur, CDmElement* pElement,
	const std::vector<DmElementHandle_t>& table, const std::vector<CUtlSymbolLarge>* pStrings, int version,
	bool bPrefix)
{
	int count = 0;
	if (!cur.GetInt(count) || !cur.IsValid())
		return false;
	if (count <= 0)
		return true;
	// Each attribute takes at least a name, a type byte and the smallest value.
	const int minBytes = (pStrings ? (version < 5 ? 2 : 4) : 1) + 1 + 1;
	// (count * minBytes > remaining is the same test as count > remaining / minBytes, without a division per list)
	if (static_cast<int64>(count) * minBytes > cur.Remaining())
	{
		Warning("CDmSerializerBinary: Attribute count %d exceeds the %d bytes that remain\n", count, cur.Remaining());
		return false;
	}
	// Only warnings need the element's name: it is not fetched for every element read.
	auto ElementName = [pElement]() { return pElement ? pElement->GetName() : ""; };
	const bool bString16 = version == 4;
	const bool bIndex32 = pStrings && version >= 5;
	std::string nameText;
	for (int i = 0; i < count; ++i)
	{
		const char* name;
		CUtlSymbolLarge nameSym;
		uint8 rawType = 0;
		// A 32-bit name index and the type byte, when both are at hand: one bounds check for the two.
		if (const unsigned char* pHead = bIndex32 ? cur.TakeAtHand(5) : nullptr)
		{
			nameSym = SymbolAt(*pStrings, cur.IntAt(pHead));
			name = nameSym.String();
			rawType = pHead[4];
		}
		else
		{
			if (!pStrings)
			{
				if (!ReadInlineString(cur.Buffer(), nameText, 1024))
					return false;
				name = nameText.c_str();
			}
			else
			{
				nameSym = ReadStringIndex(cur, *pStrings, version < 5);
				name = nameSym.String();
			}
			if (cur.Remaining() > 0)
				cur.GetByte(rawType);
			if (!cur.IsValid())
				return false;
		}
		if (version < 3 && rawType == 7)
		{
			Warning("CDmSerializerBinary: Removing deprecated objectid attribute '%s' of element '%s'\n", name,
				ElementName());
			if (!cur.Take(static_cast<int>(sizeof(DmElementId_t))))
				return false;
			continue;
		}
		const int type = version >= 9 ? rawType : LegacyTypeToTypeId(rawType);
		if (!IsValidAttributeType(type))
		{
			Warning("CDmSerializerBinary: Unable to read attribute '%s' of element '%s' - unknown attribute type!\n",
				name, ElementName());
			return false;
		}

		CDmAttribute* pAttr = nullptr;
		if (pElement)
		{
			pAttr = nameSym.IsValid() ? pElement->FindAttribute(nameSym) : pElement->FindAttribute(name);
			if (pAttr && pAttr->GetType() != type)
			{
				Warning("CDmSerializerBinary: Attribute '%s' of element '%s' read as '%s' but expected '%s'\n", name,
					ElementName(), GetAttributeTypeName(type), pAttr->GetTypeString());
				pAttr = nullptr;
			}
			else if (!pAttr)
			{
				pAttr = nameSym.IsValid() ? pElement->CreateAttribute(nameSym, type) : pElement->CreateAttribute(name, type);
				if (!pAttr)
				{
					Warning("CDmSerializerBinary: Unknown error reading '%s' attribute '%s' of element '%s'\n",
						GetAttributeTypeName(type), name, ElementName());
					return false;
				}
			}
		}

		switch (type)
		{
		case AT_ELEMENT:
		{
			if (bPrefix)
			{
				Warning("CDmSerializerBinary: Encountered element attribute while reading prefix element: '%s' "
						"attribute '%s' of element '%s'\n",
					"element", name, ElementName());
				return false;
			}
			DmElementHandle_t h;
			if (!ReadElementReference(cur, table, h))
				return false;
			if (pAttr)
				pAttr->SetValue<DmElementHandle_t>(h);
			break;
		}
		case AT_STRING:
		{
			CUtlSymbolLarge value;
			if (pStrings && version >= 4)
				value = ReadStringIndex(cur, *pStrings, bString16);
			else
			{
				std::string text;
				if (!ReadDmxCString(cur.Buffer(), text))
				{
					Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
						ElementName());
					return false;
				}
				value = g_pDataModel->GetSymbol(text.c_str());
			}
			if (pAttr)
				pAttr->SetValue<CUtlSymbolLarge>(value);
			break;
		}
		case AT_ELEMENT_ARRAY:
		{
			if (bPrefix)
			{
				Warning("CDmSerializerBinary: Encountered element_array attribute while reading prefix element: "
						"'%s' attribute '%s' of element '%s'\n",
					"element_array", name, ElementName());
				return false;
			}
			int entries = 0;
			if (!cur.GetInt(entries) || !cur.IsValid())
				return false;
			if (entries < 0 || entries > cur.Remaining() / 4)
			{
				Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
					ElementName());
				return false;
			}
			// One list's storage serves every element array of the thread's reads, so a file of many arrays does not
			// allocate for each. It is taken out while in use (a read started from an element's hook gets its own)
			// and a very long one is let go afterwards.
			thread_local std::vector<DmElementHandle_t> s_Spare;
			struct Handles_t
			{
				std::vector<DmElementHandle_t> m_List = std::move(s_Spare);
				~Handles_t()
				{
					if (m_List.capacity() <= 65536)
					{
						m_List.clear();
						s_Spare = std::move(m_List);
					}
				}
			} scratch;
			std::vector<DmElementHandle_t>& handles = scratch.m_List;
			handles.clear();
			handles.reserve(static_cast<size_t>(entries));
			for (int e = 0; e < entries; ++e)
			{
				DmElementHandle_t h;
				if (!ReadElementReference(cur, table, h))
					return false;
				handles.push_back(h);
			}
			if (pAttr)
			{
				CDmElementArrayRef arr(pAttr);
				arr.RemoveAll();
				if (!handles.empty())
					arr.CopyArray(handles.data(), static_cast<int>(handles.size()));
			}
			break;
		}
		case AT_STRING_ARRAY:
			if (pAttr)
			{
				CUtlBuffer& buf = cur.Buffer();
				const int entries = buf.GetInt();
				if (!buf.IsValid())
					return false;
				if (entries < 0 || entries > buf.GetBytesRemaining())
				{
					Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
						ElementName());
					return false;
				}
				std::vector<CUtlSymbolLarge> values;
				values.reserve(static_cast<size_t>(entries));
				std::string text;
				for (int e = 0; e < entries; ++e)
				{
					if (!ReadDmxCString(buf, text))
						break;
					values.push_back(g_pDataModel->GetSymbol(text.c_str()));
				}
				CDmArrayRef<CUtlSymbolLarge> arr(pAttr);
				arr.RemoveAll();
				if (!values.empty())
					arr.CopyArray(values.data(), static_cast<int>(values.size()));
				break;
			}
			[[fallthrough]];
		default:
		{
			if (pAttr && StoreScalarAtHand(cur, pAttr, type))
				break;
			if (MinimumValueBytes(type) > cur.Remaining())
			{
				Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
					ElementName());
				return false;
			}
			bool ok = false;
			if (!pAttr || !ReadPlainValue(cur, pAttr, type, ok))
				ok = pAttr ? pAttr->Unserialize(cur.Buffer()) : SkipValue(cur.Buffer(), type);
			if (!ok)
			{
				Warning("CDmSerializerBinary: Error unserializing attribute '%s' of element '%s'\n", name,
					ElementName());
				return false;
			}
			break;
		}
		}
	}
	return cur.IsValid();
}
