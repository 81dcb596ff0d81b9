/*
 * Manages the value slot of a light attribute: DmxDispatchSlotType turns the type id into a C++
 * type, the slot comes as raw memory from the load's heap, and strings, binaries and arrays are
 * constructed in place in it. The heap runs no destructors, so FreeDataMemory runs them by hand,
 * and every allocation calls it first to drop the old value. Both read methods build on a
 * constructed slot: Unserialize replaces the whole value, while UnserializeElement grows an array
 * over many calls. The type id is what tells how the memory may be read, so it is set only once
 * the memory exists.
 */
#include <dmxloader/dmxattribute.h>
#include <dmxloader/dmxloadresult.h>

#include <datamodel/dmvalueencoding.h>

#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlcharconversion.h>

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
const char* const s_TypeNames[AT_LAST_VALUE_TYPE + 1] = {"unknown", "element", "int", "float", "bool", "string",
	"binary", "time", "color", "vector2", "vector3", "vector4", "qangle", "quaternion", "matrix", "uint64", "uint8"};
// Indexed by the value type, not by the array id: id 34 less the offset of 32 gives 2,
// "int_array".
const char* const s_ArrayTypeNames[AT_LAST_VALUE_TYPE + 1] = {"unknown", "element_array", "int_array",
	"float_array", "bool_array", "string_array", "binary_array", "time_array", "color_array", "vector2_array",
	"vector3_array", "vector4_array", "qangle_array", "quaternion_array", "matrix_array", "uint64_array",
	"uint8_array"};

// One delimited string (quoted with C escapes in text, zero-terminated in binary).
bool ReadDelimitedString(CUtlBuffer& buf, CUtlString& out)
{
	CUtlCharConversion* conv = GetCStringCharConversion();
	// The length counts the terminating zero, so 1 is an empty string and only 0 or less means
	// failure.
	const int length = buf.PeekDelimitedStringLength(conv);
	if (length <= 0)
		return false;
	out.SetLength(length - 1);
	buf.GetDelimitedString(conv, out.GetForModify(), length);
	return buf.IsValid();
}

template <typename T>
constexpr bool IsPlainSlot()
{
	return !std::is_same_v<T, CUtlString> && !std::is_same_v<T, CUtlBinaryBlock>;
}
} // namespace

const char* GetDmxAttributeTypeName(int typeId)
{
	if (typeId >= 0 && typeId <= AT_LAST_VALUE_TYPE)
		return s_TypeNames[typeId];
	if (IsArrayType(typeId))
		return s_ArrayTypeNames[ArrayTypeToValueType(typeId)];
	if (typeId > AT_LAST_VALUE_TYPE && typeId < AT_FIRST_ARRAY_TYPE)
		return "unused";
	return "unknown";
}

int FindDmxAttributeType(const char* name)
{
	// For "INT_ARRAY" the loop matches at 2 and returns 2 + 32 = 34. The text reader takes a
	// result of 0 to mean that the word is the type of an inline element.
	if (!name)
		return AT_UNKNOWN;
	for (int t = AT_FIRST_VALUE_TYPE; t <= AT_LAST_VALUE_TYPE; ++t)
	{
		if (Z_stricmp_fast(name, s_TypeNames[t]) == 0)
			return t;
		if (Z_stricmp_fast(name, s_ArrayTypeNames[t]) == 0)
			return t + AT_ARRAY_OFFSET;
	}
	return AT_UNKNOWN;
}

CDmxAttribute::CDmxAttribute(const char* name, CDmxLoadResult& result) : m_pName(result.CopyString(name)) {}

void CDmxAttribute::FreeDataMemory()
{
	if (m_pData)
	{
		const int type = m_nType;
		DmxDispatchSlotType(type,
			[&]<typename T>()
			{
				// An array's vector is destroyed whatever it holds, as its entries lie outside the
				// heap. For element arrays this frees the list of pointers, not the elements.
				if (IsArrayType(type))
					static_cast<CUtlVector<T>*>(m_pData)->~CUtlVector<T>();
				else if constexpr (!IsPlainSlot<T>())
					static_cast<T*>(m_pData)->~T();
			});
	}
	m_pData = nullptr;
	m_nType = AT_UNKNOWN;
}

bool CDmxAttribute::AllocateDataMemory(int typeId, CDmxLoadResult& result)
{
	FreeDataMemory();
	int size = 0;
	if (!DmxDispatchSlotType(typeId,
			[&]<typename T>() { size = static_cast<int>(IsArrayType(typeId) ? sizeof(CUtlVector<T>) : sizeof(T)); }))
		return false;
	// Zeroed, so a slot whose read fails still holds a defined value.
	m_pData = result.GetHeap().Alloc(size, true);
	if (!m_pData)
		return false;
	// Set last, so a failed call leaves type 0 with a null pointer.
	m_nType = typeId;
	return true;
}

bool CDmxAttribute::AllocateDataMemory_AndConstruct(int typeId, CDmxLoadResult& result)
{
	if (!AllocateDataMemory(typeId, result))
		return false;
	DmxDispatchSlotType(typeId,
		[&]<typename T>()
		{
			if (IsArrayType(typeId))
				new (m_pData) CUtlVector<T>();
			else if constexpr (!IsPlainSlot<T>())
				new (m_pData) T();
			else if constexpr (std::is_same_v<T, DmeTime_t>)
				new (m_pData) DmeTime_t(INT_MIN);
		});
	return true;
}

void CDmxAttribute::SetValue(const char* text, CDmxLoadResult& result)
{
	// The old value is destroyed before the copy is made, so text must not point into this
	// attribute's own string.
	if (AllocateDataMemory_AndConstruct(AT_STRING, result))
		static_cast<CUtlString*>(m_pData)->Set(text ? text : "");
}

bool CDmxAttribute::Unserialize(int typeId, CUtlBuffer& buf, CDmxLoadResult& result)
{
	// Element values are references that only a reader can resolve, so the readers fill those
	// slots themselves.
	if (typeId == AT_ELEMENT || typeId == AT_ELEMENT_ARRAY || !IsValidAttributeType(typeId))
		return false;
	if (!AllocateDataMemory_AndConstruct(typeId, result))
		return false;
	if (typeId == AT_STRING)
		return ReadDelimitedString(buf, *static_cast<CUtlString*>(m_pData));
	if (typeId == AT_STRING_ARRAY)
	{
		CUtlVector<CUtlString>& values = *static_cast<CUtlVector<CUtlString>*>(m_pData);
		if (buf.IsText())
		{
			// The text form has no count: strings follow one another until the buffer is used up,
			// and an empty buffer gives an empty array.
			for (;;)
			{
				buf.EatWhiteSpace();
				if (buf.GetBytesRemaining() <= 0)
					return true;
				if (!ReadDelimitedString(buf, values[values.AddToTail()]))
					return false;
			}
		}
		const int count = buf.GetInt();
		// Every string takes at least its zero byte: a count the rest cannot hold is refused before reserving.
		if (!buf.IsValid() || count < 0 || count > buf.GetBytesRemaining())
			return false;
		values.EnsureCapacity(count);
		for (int i = 0; i < count; ++i)
			if (!ReadDelimitedString(buf, values[values.AddToTail()]))
				return false;
		return buf.IsValid();
	}
	bool ok = false;
	DmxDispatchSlotType(typeId,
		[&]<typename T>()
		{
			// Leaves ok false for the types handled above. The leading :: is needed because the
			// member Unserialize hides the free functions of that name.
			if constexpr (!std::is_same_v<T, CDmxElement*> && !std::is_same_v<T, CUtlString>)
			{
				if (IsArrayType(typeId))
					ok = ::UnserializeArray(buf, *static_cast<CUtlVector<T>*>(m_pData));
				else
					ok = ::Unserialize(buf, *static_cast<T*>(m_pData));
			}
		});
	return ok;
}

bool CDmxAttribute::UnserializeElement(int arrayTypeId, CUtlBuffer& buf, CDmxLoadResult& result)
{
	if (arrayTypeId <= AT_ELEMENT_ARRAY || arrayTypeId > AT_LAST_ARRAY_TYPE)
		return false;
	// Allocates only when the type changes, so later calls append to the same vector; a call with
	// another type drops the entries held so far.
	if (m_nType != arrayTypeId && !AllocateDataMemory_AndConstruct(arrayTypeId, result))
		return false;
	if (arrayTypeId == AT_STRING_ARRAY)
	{
		CUtlVector<CUtlString>& values = *static_cast<CUtlVector<CUtlString>*>(m_pData);
		// Read into a local first, so a failed read appends nothing.
		CUtlString value;
		if (!ReadDelimitedString(buf, value))
			return false;
		values.AddToTail(value);
		return true;
	}
	bool ok = false;
	DmxDispatchSlotType(arrayTypeId,
		[&]<typename T>()
		{
			if constexpr (!std::is_same_v<T, CDmxElement*> && !std::is_same_v<T, CUtlString>)
			{
				T value = DmDefaultValue<T>();
				ok = ::Unserialize(buf, value);
				if (ok)
					static_cast<CUtlVector<T>*>(m_pData)->AddToTail(value);
			}
		});
	return ok;
}
