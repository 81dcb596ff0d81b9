// An attribute of a light DMX element: a type id, a name and a value slot, all in the load's heap.
#pragma once

#include <datamodel/dmattributetypes.h>
#include <plinth0/utlstring.h>

class CDmxElement;
class CDmxLoadResult;
class CUtlBuffer;

// The storage of each value type in a light element (arrays: a CUtlVector of it).
template <typename T>
struct CDmxSlotType;
#define DMX_DECLARE_SLOT_TYPE(T, id)                                                                                   \
	template <>                                                                                                        \
	struct CDmxSlotType<T>                                                                                             \
	{                                                                                                                  \
		static constexpr int TYPE = id;                                                                                \
	};
DMX_DECLARE_SLOT_TYPE(CDmxElement*, AT_ELEMENT)
DMX_DECLARE_SLOT_TYPE(int, AT_INT)
DMX_DECLARE_SLOT_TYPE(float, AT_FLOAT)
DMX_DECLARE_SLOT_TYPE(bool, AT_BOOL)
DMX_DECLARE_SLOT_TYPE(CUtlString, AT_STRING)
DMX_DECLARE_SLOT_TYPE(CUtlBinaryBlock, AT_VOID)
DMX_DECLARE_SLOT_TYPE(DmeTime_t, AT_TIME)
DMX_DECLARE_SLOT_TYPE(Color, AT_COLOR)
DMX_DECLARE_SLOT_TYPE(Vec2D<float>, AT_VECTOR2)
DMX_DECLARE_SLOT_TYPE(Vec3D<float>, AT_VECTOR3)
DMX_DECLARE_SLOT_TYPE(Vec4D<float>, AT_VECTOR4)
DMX_DECLARE_SLOT_TYPE(QAngle, AT_QANGLE)
DMX_DECLARE_SLOT_TYPE(QuaternionStorage, AT_QUATERNION)
DMX_DECLARE_SLOT_TYPE(VMatrix, AT_VMATRIX)
DMX_DECLARE_SLOT_TYPE(uint64, AT_UINT64)
DMX_DECLARE_SLOT_TYPE(uint8, AT_UINT8)
#undef DMX_DECLARE_SLOT_TYPE

// Calls fn.template operator()<T>() with the slot type of typeId (arrays: of their entries); false for other ids.
template <typename Fn>
bool DmxDispatchSlotType(int typeId, Fn&& fn)
{
	switch (IsArrayType(typeId) ? ArrayTypeToValueType(typeId) : typeId)
	{
	case AT_ELEMENT: fn.template operator()<CDmxElement*>(); return true;
	case AT_INT: fn.template operator()<int>(); return true;
	case AT_FLOAT: fn.template operator()<float>(); return true;
	case AT_BOOL: fn.template operator()<bool>(); return true;
	case AT_STRING: fn.template operator()<CUtlString>(); return true;
	case AT_VOID: fn.template operator()<CUtlBinaryBlock>(); return true;
	case AT_TIME: fn.template operator()<DmeTime_t>(); return true;
	case AT_COLOR: fn.template operator()<Color>(); return true;
	case AT_VECTOR2: fn.template operator()<Vec2D<float>>(); return true;
	case AT_VECTOR3: fn.template operator()<Vec3D<float>>(); return true;
	case AT_VECTOR4: fn.template operator()<Vec4D<float>>(); return true;
	case AT_QANGLE: fn.template operator()<QAngle>(); return true;
	case AT_QUATERNION: fn.template operator()<QuaternionStorage>(); return true;
	case AT_VMATRIX: fn.template operator()<VMatrix>(); return true;
	case AT_UINT64: fn.template operator()<uint64>(); return true;
	case AT_UINT8: fn.template operator()<uint8>(); return true;
	default: return false;
	}
}

// The loader's type names: "unknown", "element" .. "uint8", "unused" for 17-32, "element_array" .. "uint8_array".
const char* GetDmxAttributeTypeName(int typeId);
// A name of that table (letter case ignored) -> its id; 0 for any other text, "unknown" and "unused" included.
int FindDmxAttributeType(const char* name);

class CDmxAttribute
{
public:
	// The name is copied into the result's heap; null is stored as "".
	CDmxAttribute(const char* name, CDmxLoadResult& result);
	~CDmxAttribute() = delete; // lives in the heap; FreeDataMemory releases what the value owns

	// Read directly by callers, which check the type before they use the value.
	int m_nType = AT_UNKNOWN;
	const char* m_pName;
	void* m_pData = nullptr;

	int GetType() const { return m_nType; }
	const char* GetName() const { return m_pName; }
	// The value when the attribute holds exactly that type, else null.
	template <typename T>
	const T* GetValuePtr() const
	{
		return m_nType == CDmxSlotType<T>::TYPE ? static_cast<const T*>(m_pData) : nullptr;
	}
	template <typename T>
	const CUtlVector<T>* GetArrayPtr() const
	{
		return m_nType == CDmxSlotType<T>::TYPE + AT_ARRAY_OFFSET ? static_cast<const CUtlVector<T>*>(m_pData)
																 : nullptr;
	}

	// Readers only.
	// A fresh slot of the type (uninitialised scalars are zeroed); the old value is freed first.
	bool AllocateDataMemory(int typeId, CDmxLoadResult& result);
	// The same, then strings, binaries and arrays empty, time the smallest tick count, color all zero.
	bool AllocateDataMemory_AndConstruct(int typeId, CDmxLoadResult& result);
	// Releases what the value owns outside the heap; the type becomes 0.
	void FreeDataMemory();
	// Makes the attribute a string holding a copy of text.
	void SetValue(const char* text, CDmxLoadResult& result);
	// One whole value of the type (not element or element_array) in the buffer's form.
	bool Unserialize(int typeId, CUtlBuffer& buf, CDmxLoadResult& result);
	// Appends one entry read from text to an array of the type (34-48); the attribute takes the type first.
	bool UnserializeElement(int arrayTypeId, CUtlBuffer& buf, CDmxLoadResult& result);
};
