// KeyValues3 values as element attributes and back. Tables become "DmElement" sub-elements, arrays of one kind
// become typed array attributes, mixed arrays element arrays of "array_%i" wrappers, and values with a specific
// subtype a "value_with_specific_type" wrapper that keeps the subtype by name.
#include <mapdoclib/nodes/elementkv3.h>

#include "mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelement.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3vectorreaders.h>
#include <mathlib/vector.h>
#include <plinth0/strtools_text.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/utlbinaryblock.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace
{
// Only labels the wrapper for a reader of the file: ElementToKV3 recognises wrappers by their
// attributes and does not compare this name.
constexpr const char kSpecificWrapperName[] = "value_with_specific_type";
// Element graphs come from files: deeper nesting than this is not followed.
constexpr int kMaxElementDepth = 1024;

// Relies on the subtypes between KV3_SUBTYPE_RESOURCE and KV3_SUBTYPE_LOCALIZE being numbered
// without others among them; a subtype added inside that range gets the wrapper too.
bool IsSpecificSubType(int subType)
{
	return subType >= KV3_SUBTYPE_RESOURCE && subType <= KV3_SUBTYPE_LOCALIZE;
}

// An element's own name already occupies "name", so a table member called that is stored under
// kKV3NameAttributeName. ElementToKV3 maps it back, and the two must change together.
const char* StoredName(const char* name)
{
	return Z_stricmp_fast(name, "name") == 0 ? kKV3NameAttributeName : name;
}

// Array element i of a value we must not change: typed arrays expand on element access, so read a copy of those.
class CArrayView
{
public:
	// For a typed array m_pArray points into this object's own m_Copy, so pass views by reference:
	// a copied view would still point into the first one.
	explicit CArrayView(const KeyValues3* kv)
	{
		if (kv->IsTypedArray())
		{
			m_Copy = *kv;
			m_pArray = &m_Copy;
		}
		else
		{
			// An array that is not typed is viewed in place. The elements handed out then belong
			// to the caller's value, so they may only be read, and that value must outlive the
			// view.
			m_pArray = const_cast<KeyValues3*>(kv);
		}
	}
	int Count() const { return m_pArray->GetArrayElementCount(); }
	KeyValues3* operator[](int i) const { return m_pArray->GetArrayElement(i); }

private:
	KeyValues3 m_Copy;
	KeyValues3* m_pArray;
};

// True for an empty array as well, so callers test the count themselves.
bool IsAllDoubles(const CArrayView& array)
{
	for (int i = 0; i < array.Count(); ++i)
	{
		if (array[i]->GetType() != KV3_TYPE_DOUBLE)
			return false;
	}
	return true;
}

// Casting a double that is NaN or out of T's range to an integer is undefined behaviour, so those
// cases are answered before the cast. For int64 the upper test is against 2^63: 1e19 gives the
// largest int64, while 2.9 gives 2 and -2.9 gives -2.
template <typename T>
T ClampDouble(double value)
{
	if (std::isnan(value))
		return 0;
	if (value <= static_cast<double>(std::numeric_limits<T>::min()))
		return std::numeric_limits<T>::min();
	// The largest value of T is not a double exactly; anything at or above 2^bits of T is out of range.
	if (value >= std::ldexp(1.0, std::numeric_limits<T>::digits))
		return std::numeric_limits<T>::max();
	return static_cast<T>(value);
}

void WarnUnstored(const char* name, const char* why)
{
	Log_Warning(GetMapDocLogChannel(), "Element attribute '%s' not stored: %s.\n", name, why);
}

// Finds the attribute or creates it with the type; null (with a warning) when it exists with another type.
CDmAttribute* FindOrCreateTyped(CDmElement* element, const char* name, int typeId)
{
	CDmAttribute* attr = element->FindAttribute(name);
	if (!attr)
		return element->CreateAttribute(name, typeId);
	// An attribute of another type is left as it is, so a conversion never changes a type in
	// place. Callers that want the type replaced remove the attribute first, as
	// CopyKV3ToDmAttribute does.
	if (attr->GetType() != typeId)
	{
		char why[96];
		std::snprintf(why, sizeof(why), "it exists as \"%s\", not \"%s\"", attr->GetTypeString(),
			GetAttributeTypeName(typeId));
		WarnUnstored(name, why);
		return nullptr;
	}
	return attr;
}

// The child is created with the parent's file id. Nothing refers to it until the caller stores the
// returned handle in an attribute.
DmElementHandle_t CreateChildElement(CDmElement* parent, const char* name)
{
	return g_pDataModel->CreateElement("DmElement", name, parent->GetFileId());
}

// Defined in the second unnamed namespace below, which is the same namespace within one source
// file.
void StoreScalar(const char* name, const KeyValues3* kv, CDmElement* element);
void StoreTypedArray(const char* name, const KeyValues3* kv, int typeId, CDmElement* element);

// Each entry gets a wrapper, even one that stores nothing, so positions are kept: [1, null, "a"]
// makes array_0 and array_2 with a "value" and array_1 without one. AttributeToKV3 skips array_1
// on the way back but still leaves its slot.
void StoreElementArray(const char* name, const KeyValues3* kv, CDmElement* element)
{
	CDmAttribute* attr = FindOrCreateTyped(element, name, AT_ELEMENT_ARRAY);
	if (!attr)
		return;
	CArrayView array(kv);
	CDmArrayRef<DmElementHandle_t> handles(attr);
	handles.SetCount(array.Count());
	for (int i = 0; i < array.Count(); ++i)
	{
		char itemName[32];
		std::snprintf(itemName, sizeof(itemName), "array_%i", i);
		const DmElementHandle_t hItem = CreateChildElement(element, itemName);
		handles.Set(i, hItem);
		if (CDmElement* item = g_pDataModel->GetElement(hItem))
			ConvertKV3ToDmAttribute("value", array[i], item);
	}
}

// Unlike the scalar and array paths, this replaces an attribute of any type without a warning. The
// members go into a fresh element, so an earlier table under the same name is replaced and not
// merged.
void StoreTable(const char* name, const KeyValues3* kv, CDmElement* element)
{
	const DmElementHandle_t hTable = CreateChildElement(element, name);
	element->RemoveAttribute(name);
	CDmAttribute* attr = element->CreateAttribute(name, AT_ELEMENT);
	if (attr)
		attr->SetValue(hTable);
	CDmElement* table = g_pDataModel->GetElement(hTable);
	if (!table)
		return;
	// Members go through ConvertKV3ToDmAttribute again, which renames a "name" member and descends
	// into nested tables and arrays.
	for (int i = 0; i < kv->GetMemberCount(); ++i)
		ConvertKV3ToDmAttribute(kv->GetMemberNameText(i), kv->GetMember(i), table);
}
} // namespace

// Reads any scalar as an integer; types without a numeric reading, and pointers, give 0. A uint
// keeps its bits, so one of 2^63 or more comes out negative: 2^64 - 1 reads as -1.
int64 KV3ReadInt64(const KeyValues3* kv)
{
	switch (kv->GetType())
	{
	case KV3_TYPE_BOOL:
		return kv->GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
		return kv->GetInt();
	case KV3_TYPE_UINT:
		return kv->GetSubType() == KV3_SUBTYPE_POINTER ? 0 : static_cast<int64>(kv->GetUInt64());
	case KV3_TYPE_DOUBLE:
		return ClampDouble<int64>(kv->GetDouble());
	case KV3_TYPE_STRING:
		return Z_StringToInt64(kv->GetString(), 0);
	default:
		return 0;
	}
}

uint64 KV3ReadUInt64(const KeyValues3* kv)
{
	switch (kv->GetType())
	{
	case KV3_TYPE_DOUBLE:
	{
		// With -1.5, the int64 clamp cuts to -1 and the cast makes 2^64 - 1. Casting the negative
		// double straight to uint64 would be undefined.
		const double value = kv->GetDouble();
		// Negative values keep the two's-complement reading of their integer part, as for ints.
		return value < 0 ? static_cast<uint64>(ClampDouble<int64>(value)) : ClampDouble<uint64>(value);
	}
	case KV3_TYPE_STRING:
		return Z_StringToUint64(kv->GetString(), 0);
	// A uint passes through int64 and back with its bits unchanged, so 2^64 - 1 survives the
	// detour; the rule that pointers read as 0 also comes from there.
	default:
		return static_cast<uint64>(KV3ReadInt64(kv));
	}
}

int32 KV3ReadInt32(const KeyValues3* kv)
{
	if (kv->GetType() == KV3_TYPE_STRING)
		return Z_StringToInt32(kv->GetString(), 0);
	// Keeps the low 32 bits without a range check: 4294967301 gives 5. StoreScalar therefore tests
	// the 64-bit value before it calls this.
	return static_cast<int32>(KV3ReadInt64(kv));
}

// Integers beyond 24 bits are rounded to the nearest float: 16777217 reads as 16777216.
float32 KV3ReadFloat(const KeyValues3* kv)
{
	switch (kv->GetType())
	{
	case KV3_TYPE_BOOL:
		return kv->GetBool() ? 1.0f : 0.0f;
	case KV3_TYPE_INT:
		return static_cast<float32>(kv->GetInt());
	case KV3_TYPE_UINT:
		return kv->GetSubType() == KV3_SUBTYPE_POINTER ? 0.0f : static_cast<float32>(kv->GetUInt64());
	case KV3_TYPE_DOUBLE:
		return static_cast<float32>(kv->GetDouble());
	case KV3_TYPE_STRING:
		return Z_StringToFloat32(kv->GetString(), 0.0f);
	default:
		return 0.0f;
	}
}

// Answers a typed attribute only when every entry has the first one's type and subtype, so [1,
// 2.0] is not typed. Entries that are arrays must all hold the same number of doubles, from 2 to
// 4: [[1.0, 2.0, 3.0], [4.0, 5.0, 6.0]] gives AT_VECTOR3_ARRAY. An empty array has no first entry
// to judge by and is not typed.
int KV3GetArrayAttributeType(const KeyValues3* kv, uint8* firstSubType)
{
	if (!kv->IsArray())
		return kKV3ArrayNotTyped;
	CArrayView array(kv);
	const int count = array.Count();
	if (count == 0)
		return kKV3ArrayNotTyped;
	const KeyValues3* first = array[0];
	int innerCount = 0;
	if (first->IsArray())
	{
		CArrayView inner(first);
		innerCount = inner.Count();
		// There are vector attributes here for 2, 3 and 4 components only. Inner integers are
		// turned down because a vector attribute would bring them back as floats.
		if (innerCount < 2 || innerCount > 4 || !IsAllDoubles(inner))
			return kKV3ArrayNotTyped;
	}
	for (int i = 1; i < count; ++i)
	{
		const KeyValues3* item = array[i];
		// Equal subtypes let the caller judge the whole array by firstSubType alone.
		if (item->GetType() != first->GetType() || item->GetSubType() != first->GetSubType())
			return kKV3ArrayNotTyped;
		if (first->IsArray())
		{
			CArrayView inner(item);
			if (inner.Count() != innerCount || !IsAllDoubles(inner))
				return kKV3ArrayNotTyped;
		}
	}
	// Written only after all entries have passed, so a caller must set its own starting value and
	// look at the returned type first.
	if (firstSubType)
		*firstSubType = static_cast<uint8>(first->GetSubType());
	if (first->IsArray())
		return innerCount == 2 ? AT_VECTOR2_ARRAY : innerCount == 3 ? AT_VECTOR3_ARRAY : AT_VECTOR4_ARRAY;
	switch (first->GetType())
	{
	case KV3_TYPE_BOOL:
		return AT_BOOL_ARRAY;
	case KV3_TYPE_INT:
		return AT_INT_ARRAY;
	case KV3_TYPE_UINT:
		return AT_UINT64_ARRAY;
	case KV3_TYPE_DOUBLE:
		return AT_FLOAT_ARRAY;
	case KV3_TYPE_STRING:
		return AT_STRING_ARRAY;
	// An array of tables or of nulls passes the comparisons above and ends here, to be stored
	// entry by entry.
	default:
		return kKV3ArrayNotTyped;
	}
}

void CopyKV3ToDmAttribute(const KeyValues3* kv, const char* name, CDmElement* element)
{
	if (!kv || !name || !element)
		return;
	// Removing first lets the type change, where a plain conversion would warn and keep the old
	// attribute. A value of type null thus ends with the attribute gone, while a null pointer
	// changes nothing.
	element->RemoveAttribute(name);
	ConvertKV3ToDmAttribute(name, kv, element);
}

// When the element has no such attribute, kv keeps what it held.
void CopyDmAttributeToKV3(CDmElement* element, const char* name, KeyValues3* kv)
{
	if (!element || !name || !kv)
		return;
	if (const CDmAttribute* attr = element->FindAttribute(name))
		ConvertDmAttributeToKV3(attr, kv);
}

// The entry point for storing, and the point through which the nested values of StoreTable and
// StoreElementArray return. It adds to or overwrites the element's attributes and never clears the
// others.
void ConvertKV3ToDmAttribute(const char* name, const KeyValues3* kv, CDmElement* element)
{
	if (!name || !kv || !element)
		return;
	name = StoredName(name);
	switch (kv->GetType())
	{
	case KV3_TYPE_ARRAY:
	{
		uint8 subType = 0;
		const int typeId = KV3GetArrayAttributeType(kv, &subType);
		// A typed array attribute has no place for a subtype. Entries with a specific one are
		// stored as elements, so that StoreScalar can wrap each of them.
		if (typeId == kKV3ArrayNotTyped || IsSpecificSubType(subType))
			StoreElementArray(name, kv, element);
		else
			StoreTypedArray(name, kv, typeId, element);
		return;
	}
	case KV3_TYPE_TABLE:
		StoreTable(name, kv, element);
		return;
	// Stores nothing and leaves an attribute already under this name as it was.
	case KV3_TYPE_NULL:
		return;
	default:
		StoreScalar(name, kv, element);
		return;
	}
}

namespace
{
// Picks the attribute type, puts a wrapper in between when the subtype needs one, then writes the
// value. A resource string under "mat" becomes an element attribute "mat", whose element holds
// "specific_type" and the string as "value".
void StoreScalar(const char* name, const KeyValues3* kv, CDmElement* element)
{
	int typeId;
	switch (kv->GetType())
	{
	case KV3_TYPE_BOOL: typeId = AT_BOOL; break;
	case KV3_TYPE_INT: typeId = AT_INT; break;
	case KV3_TYPE_UINT: typeId = AT_UINT64; break;
	case KV3_TYPE_DOUBLE: typeId = AT_FLOAT; break;
	case KV3_TYPE_STRING: typeId = AT_STRING; break;
	case KV3_TYPE_BINARY_BLOB: typeId = AT_VOID; break;
	default:
		WarnUnstored(name, "the value has no attribute type");
		return;
	}
	if (IsSpecificSubType(kv->GetSubType()))
	{
		// A name taken by another type keeps its attribute: a wrapper made for it would hang from nothing.
		CDmAttribute* link = FindOrCreateTyped(element, name, AT_ELEMENT);
		if (!link)
			return;
		const DmElementHandle_t hWrapper = CreateChildElement(element, kSpecificWrapperName);
		CDmElement* wrapper = g_pDataModel->GetElement(hWrapper);
		if (!wrapper)
			return;
		wrapper->SetValue("specific_type", KV3SubTypeToString(kv->GetSubType()));
		link->SetValue(hWrapper);
		// From here on the target is the wrapper's "value", so the code below serves wrapped and
		// plain values alike.
		element = wrapper;
		name = "value";
	}
	CDmAttribute* attr = FindOrCreateTyped(element, name, typeId);
	if (!attr)
		return;
	switch (typeId)
	{
	case AT_INT:
	{
		// Tested at 64 bits, before KV3ReadInt32 drops the upper half: 3000000000 is refused and
		// not stored as a negative number.
		const int64 value = KV3ReadInt64(kv);
		if (value < std::numeric_limits<int32>::min() || value > std::numeric_limits<int32>::max())
		{
			WarnUnstored(name, "the integer does not fit in 32 bits");
			return;
		}
		attr->SetValue<int>(KV3ReadInt32(kv));
		return;
	}
	case AT_FLOAT: attr->SetValue<float>(KV3ReadFloat(kv)); return;
	case AT_BOOL: attr->SetValue<bool>(kv->GetBool()); return;
	case AT_UINT64: attr->SetValue<uint64>(KV3ReadUInt64(kv)); return;
	case AT_STRING: attr->SetValue(kv->GetString()); return;
	case AT_VOID:
		attr->SetValue(CUtlBinaryBlock(kv->GetBinaryBlobData(), static_cast<int>(kv->GetBinaryBlobSize())));
		return;
	default: return;
	}
}

// V must be indexable over N floats. The list is built in full before it goes into the attribute,
// and a failed read would end it there.
template <int N, typename V>
void StoreVectors(CDmAttribute* attr, const CArrayView& array)
{
	CUtlVector<V> values;
	for (int i = 0; i < array.Count(); ++i)
	{
		float floats[N];
		if (!KV3ReadFloats(*array[i], N, floats))
			break;
		V v;
		for (int c = 0; c < N; ++c)
			v[c] = floats[c];
		values.AddToTail(v);
	}
	CDmArrayRef<V>(attr).SwapArray(values);
}

// typeId must be the answer of KV3GetArrayAttributeType for this same kv: the loops below count on
// entries of one kind and stop early at an entry of another.
void StoreTypedArray(const char* name, const KeyValues3* kv, int typeId, CDmElement* element)
{
	CDmAttribute* attr = FindOrCreateTyped(element, name, typeId);
	if (!attr)
		return;
	CArrayView array(kv);
	const int count = array.Count();
	switch (typeId)
	{
	case AT_INT_ARRAY:
	{
		CUtlVector<int> values;
		values.SetCount(count);
		for (int i = 0; i < count; ++i)
		{
			const int64 value = KV3ReadInt64(array[i]);
			if (value < std::numeric_limits<int32>::min() || value > std::numeric_limits<int32>::max())
			{
				char why[64];
				std::snprintf(why, sizeof(why), "element %d does not fit in 32 bits", i);
				WarnUnstored(name, why);
			}
			values[i] = KV3ReadInt32(array[i]);
		}
		CDmArrayRef<int>(attr).SwapArray(values);
		return;
	}
	case AT_FLOAT_ARRAY:
	{
		CUtlVector<float> values;
		values.SetCount(count);
		for (int i = 0; i < count; ++i)
			values[i] = KV3ReadFloat(array[i]);
		CDmArrayRef<float>(attr).SwapArray(values);
		return;
	}
	case AT_BOOL_ARRAY:
	{
		CUtlVector<bool> values;
		for (int i = 0; i < count && array[i]->GetType() == KV3_TYPE_BOOL; ++i)
			values.AddToTail(array[i]->GetBool());
		CDmArrayRef<bool>(attr).SwapArray(values);
		return;
	}
	case AT_STRING_ARRAY:
	{
		CUtlVector<CUtlSymbolLarge> values;
		values.SetCount(count);
		for (int i = 0; i < count && array[i]->IsString(); ++i)
			values[i] = g_pDataModel->GetSymbol(array[i]->GetString());
		CDmArrayRef<CUtlSymbolLarge>(attr).SwapArray(values);
		return;
	}
	case AT_UINT64_ARRAY:
	{
		CUtlVector<uint64> values;
		// Pointers are stored as 0, as KV3ReadInt64 reads them.
		for (int i = 0; i < count && array[i]->GetType() == KV3_TYPE_UINT; ++i)
			values.AddToTail(array[i]->GetSubType() == KV3_SUBTYPE_POINTER ? 0 : array[i]->GetUInt64());
		CDmArrayRef<uint64>(attr).SwapArray(values);
		return;
	}
	case AT_VECTOR2_ARRAY: StoreVectors<2, Vec2D<float>>(attr, array); return;
	case AT_VECTOR3_ARRAY: StoreVectors<3, Vec3D<float>>(attr, array); return;
	case AT_VECTOR4_ARRAY: StoreVectors<4, Vec4D<float>>(attr, array); return;
	default: return;
	}
}

// The conversion back keeps the chain of elements being converted: an element met again inside itself is a cycle.
// An element met again elsewhere is shared: it is copied at each reference, but a file that shares at every level
// would double the copies per level, and one that refers many times to an element of many values would multiply
// them, so the values that copies of elements already copied once make are counted and bounded.
struct ReadState_t
{
	// A stack of the elements now being converted, outermost first; EnterElement pushes and
	// LeaveElement pops.
	CUtlVector<const CDmElement*> m_Open;
	// Used as a set: the int is always 0. Elements stay in it after they are left, which is how a
	// second reference is told from the first.
	CUtlHashMap<const CDmElement*, int> m_Copied;
	// First copies cost nothing, so a large document without sharing never meets the limit.
	int64 m_nRepeatedValues = 0;
	bool m_bWarnedRepeats = false;
};

// Values repeated copies may make in one conversion: beyond what real data shares, far below what a file of
// exponential or multiplied sharing asks for.
constexpr int64 kMaxRepeatedValues = int64(1) << 20;

// What a copy of the element makes, in values: one per attribute, one per array entry, one per byte of text or blob
// (strings in arrays are counted as entries). Elements it refers to count again when their own copy is made.
int64 CopiedValues(const CDmElement* element)
{
	// Starts at 1 so that repeating an element without attributes still costs something. An
	// element whose attributes are an int, the text "abc" and 10 floats counts 1 + 1 + (1 + 3) +
	// (1 + 10) = 17, so 61680 repeats of it fit into the budget and the next is refused.
	int64 values = 1;
	for (const CDmAttribute* attr = element->FirstAttribute(); attr; attr = attr->NextAttribute())
	{
		values += 1;
		if (attr->IsArray())
			values += attr->GetArrayCount();
		else if (attr->GetType() == AT_STRING)
		{
			const char* text = attr->GetStringValue();
			values += text ? int64(std::strlen(text)) : 0;
		}
		else if (attr->GetType() == AT_VOID)
			values += attr->GetValue<CUtlBinaryBlock>().Length();
	}
	return values;
}

// Opens the element for conversion, or warns and answers false when it closes a cycle, nests too deep or is shared
// beyond the budget. Every true answer is paired with a LeaveElement.
bool EnterElement(const CDmElement* element, ReadState_t& state)
{
	// Must come before the sharing test: an open element is in m_Copied too, and a cycle would
	// otherwise be taken for a shared element and followed. A false answer pushes nothing, so the
	// caller must not call LeaveElement after it.
	if (state.m_Open.Find(element) >= 0)
	{
		Log_Warning(GetMapDocLogChannel(), "Element '%s' refers to itself; conversion stopped there.\n",
			element->GetName());
		return false;
	}
	if (state.m_Open.Count() >= kMaxElementDepth)
	{
		Log_Warning(GetMapDocLogChannel(), "Element '%s' is nested deeper than %d; conversion stopped there.\n",
			element->GetName(), kMaxElementDepth);
		return false;
	}
	bool first = false;
	// Marked only after the cycle and depth tests, so an element refused for depth still counts as
	// a first copy if it is met again higher up.
	state.m_Copied.Insert(element, 0, &first);
	if (!first)
	{
		const int64 values = CopiedValues(element);
		// A refused copy is not added to the count, so a smaller shared element may still fit
		// later.
		if (state.m_nRepeatedValues + values > kMaxRepeatedValues)
		{
			// Warned once: every further refusal would say the same.
			if (!state.m_bWarnedRepeats)
				Log_Warning(GetMapDocLogChannel(),
					"Element '%s' is referred to too often; copies beyond %lld repeated values are left out.\n",
					element->GetName(), static_cast<long long>(kMaxRepeatedValues));
			state.m_bWarnedRepeats = true;
			return false;
		}
		state.m_nRepeatedValues += values;
	}
	state.m_Open.AddToTail(element);
	return true;
}

// Pops whichever element was entered last, so calls must nest strictly.
void LeaveElement(ReadState_t& state)
{
	state.m_Open.RemoveMultipleFromTail(1);
}

void ElementToKV3(const CDmElement* element, KeyValues3* kv, ReadState_t& state);

// Writes one attribute into kv and calls itself through ElementToKV3 for elements. An attribute
// type without a case, or a handle that resolves to no element, leaves kv untouched.
void AttributeToKV3(const CDmAttribute* attr, KeyValues3* kv, ReadState_t& state)
{
	switch (attr->GetType())
	{
	case AT_ELEMENT:
		ElementToKV3(g_pDataModel->GetElement(attr->GetValue<DmElementHandle_t>()), kv, state);
		return;
	case AT_ELEMENT_ARRAY:
	{
		const CUtlVector<DmElementHandle_t>& handles = attr->ArrayStorage<DmElementHandle_t>();
		kv->SetToEmptyArray();
		// Sized before the loop so that skipped items keep their slots and later entries their
		// positions.
		kv->SetArrayElementCount(handles.Count());
		for (int i = 0; i < handles.Count(); ++i)
		{
			const CDmElement* item = g_pDataModel->GetElement(handles[i]);
			const CDmAttribute* value = item ? item->FindAttribute("value") : nullptr;
			if (!value)
				continue;
			// Array wrappers are opened as elements are: nested arrays pass the same checks of cycle, depth and share.
			if (!EnterElement(item, state))
				continue;
			AttributeToKV3(value, kv->GetArrayElement(i), state);
			LeaveElement(state);
		}
		return;
	}
	case AT_INT: kv->SetInt(attr->GetValue<int>(), KV3_SUBTYPE_INT32); return;
	// The float is widened, not restored: a KV3 double of 0.1 stored and read back is
	// 0.10000000149011612.
	case AT_FLOAT: kv->SetDouble(attr->GetValue<float>(), KV3_SUBTYPE_FLOAT32); return;
	case AT_BOOL: kv->SetBool(attr->GetValue<bool>()); return;
	case AT_STRING: kv->SetString(attr->GetStringValue(), KV3_SUBTYPE_STRING); return;
	case AT_VOID:
	{
		const CUtlBinaryBlock& blob = attr->GetValue<CUtlBinaryBlock>();
		kv->SetBinaryBlob(static_cast<const uint8*>(blob.Get()), blob.Length());
		return;
	}
	case AT_UINT64: kv->SetUInt64(attr->GetValue<uint64>(), KV3_SUBTYPE_UINT64); return;
	case AT_INT_ARRAY:
	{
		const CUtlVector<int>& values = attr->ArrayStorage<int>();
		// Up to 30 values are handed over in one call, 31 or more entry by entry, each with its
		// own subtype. The float case below draws its line one higher, at 31.
		if (values.Count() <= 30)
		{
			kv->SetIntArray(values.Count(), values.Base(), KV3_SUBTYPE_ARRAY);
			return;
		}
		kv->SetToEmptyArray();
		kv->SetArrayElementCount(values.Count());
		for (int i = 0; i < values.Count(); ++i)
			kv->GetArrayElement(i)->SetInt(values[i], KV3_SUBTYPE_INT32);
		return;
	}
	case AT_FLOAT_ARRAY:
	{
		const CUtlVector<float>& values = attr->ArrayStorage<float>();
		if (values.Count() <= 31)
		{
			kv->SetFloatArray(values.Count(), values.Base(), KV3_SUBTYPE_ARRAY);
			return;
		}
		kv->SetToEmptyArray();
		kv->SetArrayElementCount(values.Count());
		for (int i = 0; i < values.Count(); ++i)
			kv->GetArrayElement(i)->SetDouble(values[i], KV3_SUBTYPE_FLOAT32);
		return;
	}
	case AT_BOOL_ARRAY:
	{
		const CUtlVector<bool>& values = attr->ArrayStorage<bool>();
		kv->SetToEmptyArray();
		kv->SetArrayElementCount(values.Count());
		for (int i = 0; i < values.Count(); ++i)
			kv->GetArrayElement(i)->SetBool(values[i]);
		return;
	}
	case AT_STRING_ARRAY:
	{
		const CUtlVector<CUtlSymbolLarge>& values = attr->ArrayStorage<CUtlSymbolLarge>();
		kv->SetToEmptyArray();
		kv->SetArrayElementCount(values.Count());
		// A symbol without text becomes an empty string, so the entry is still a string.
		for (int i = 0; i < values.Count(); ++i)
			kv->GetArrayElement(i)->SetString(values[i].String() ? values[i].String() : "", KV3_SUBTYPE_STRING);
		return;
	}
	case AT_UINT64_ARRAY:
	{
		const CUtlVector<uint64>& values = attr->ArrayStorage<uint64>();
		kv->SetToEmptyArray();
		kv->SetArrayElementCount(values.Count());
		for (int i = 0; i < values.Count(); ++i)
			kv->GetArrayElement(i)->SetUInt64(values[i], KV3_SUBTYPE_UINT64);
		return;
	}
	case AT_VECTOR2_ARRAY:
	case AT_VECTOR3_ARRAY:
	case AT_VECTOR4_ARRAY:
	{
		// Counts on the three vector array types being numbered consecutively in this order:
		// AT_VECTOR4_ARRAY lies 2 above AT_VECTOR2_ARRAY and gives n = 4.
		const int n = attr->GetType() - AT_VECTOR2_ARRAY + 2;
		const KV3SubType_t subType =
			n == 2 ? KV3_SUBTYPE_VECTOR2D : n == 3 ? KV3_SUBTYPE_VECTOR : KV3_SUBTYPE_VECTOR4D;
		const int count = attr->GetArrayCount();
		// Reads the vectors as one run of floats, which needs VecND types that hold their
		// components and nothing else: entry 2 of a 3-component array starts at float 6.
		const float* floats = static_cast<const float*>(
			attr->GetType() == AT_VECTOR2_ARRAY   ? static_cast<const void*>(attr->ArrayStorage<Vec2D<float>>().Base())
			: attr->GetType() == AT_VECTOR3_ARRAY ? static_cast<const void*>(attr->ArrayStorage<Vec3D<float>>().Base())
												  : static_cast<const void*>(attr->ArrayStorage<Vec4D<float>>().Base()));
		kv->SetToEmptyArray();
		kv->SetArrayElementCount(count);
		for (int i = 0; i < count; ++i)
			kv->GetArrayElement(i)->SetFloatArray(n, floats + i * n, subType);
		return;
	}
	default:
		return;
	}
}

// Tells three shapes apart by their attributes alone: "specific_type" text with a "value", uint64
// "flags" with a "value", and anything else as a table. The first match wins, so the order of the
// tests matters.
void ElementToKV3(const CDmElement* element, KeyValues3* kv, ReadState_t& state)
{
	if (!element || !EnterElement(element, state))
		return;

	const CDmAttribute* specific = element->FindAttribute("specific_type");
	const CDmAttribute* value = element->FindAttribute("value");
	const CDmAttribute* flags = element->FindAttribute("flags");
	if (specific && specific->GetType() == AT_STRING && value)
	{
		// This shape always comes back as a string carrying the named subtype; a value of another
		// type is first written out as text.
		CUtlString text;
		if (value->GetType() == AT_STRING)
			text.Set(value->GetStringValue());
		else
		{
			char buf[256];
			value->GetValueAsString(buf, sizeof(buf));
			text.Set(buf);
		}
		kv->SetString(text.Get(), KV3SubTypeFromString(specific->GetStringValue()));
	}
	else if (flags && flags->GetType() == AT_UINT64 && value)
	{
		// Only flags of exactly 2 on a string give the resource name subtype. With other flags, or
		// another value type, the value is converted as if it stood alone.
		if (flags->GetValue<uint64>() == 2 && value->GetType() == AT_STRING)
			kv->SetString(value->GetStringValue(), KV3_SUBTYPE_RESOURCE_NAME);
		else
			AttributeToKV3(value, kv, state);
	}
	else
	{
		kv->SetToEmptyTable();
		// Attributes are linked newest first: gather and walk them in creation order.
		CUtlVector<const CDmAttribute*> attrs;
		for (const CDmAttribute* attr = element->FirstAttribute(); attr; attr = attr->NextAttribute())
		{
			// The element's own name is not a table member; a member called "name" sits under
			// kKV3NameAttributeName and is renamed below.
			if (!element->IsNameAttribute(attr))
				attrs.AddToTail(attr);
		}
		for (int i = attrs.Count() - 1; i >= 0; --i)
		{
			const char* memberName =
				Z_stricmp_fast(attrs[i]->GetName(), kKV3NameAttributeName) == 0 ? "name" : attrs[i]->GetName();
			AttributeToKV3(attrs[i], kv->FindOrCreateMember(memberName), state);
		}
	}
	// All three branches must reach this. A return before it would leave the element on m_Open,
	// and its next reference would be reported as a cycle.
	LeaveElement(state);
}
} // namespace

void ConvertDmAttributeToKV3(const CDmAttribute* attribute, KeyValues3* kv)
{
	if (!attribute || !kv)
		return;
	// Fresh for each call: the budget, the set of copied elements and the single warning cover one
	// conversion and do not carry over to the next.
	ReadState_t state;
	AttributeToKV3(attribute, kv, state);
}

void ConvertDmElementToKV3(const CDmElement* element, KeyValues3* kv)
{
	if (!kv)
		return;
	ReadState_t state;
	// A null element is turned away inside, with kv left as it was.
	ElementToKV3(element, kv, state);
}
