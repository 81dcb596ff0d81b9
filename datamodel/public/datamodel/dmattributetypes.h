// Attribute value types, their ids and names, and the attribute flag word.
#pragma once

#include <datamodel/dmetime.h>
#include <datamodel/dmhandles.h>
#include <mathlib/qangle.h>
#include <mathlib/quaternion.h>
#include <mathlib/vector.h>
#include <mathlib/vmatrix.h>
#include <plinth0/color.h>
#include <plinth0/utlbinaryblock.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

#include <cstring>

enum DmAttributeType_t
{
	AT_UNKNOWN = 0,
	AT_ELEMENT = 1,
	AT_INT,
	AT_FLOAT,
	AT_BOOL,
	AT_STRING,
	AT_VOID, // binary block
	AT_TIME,
	AT_COLOR,
	AT_VECTOR2,
	AT_VECTOR3,
	AT_VECTOR4,
	AT_QANGLE,
	AT_QUATERNION,
	AT_VMATRIX,
	AT_UINT64,
	AT_UINT8,
	AT_FIRST_VALUE_TYPE = AT_ELEMENT,
	AT_LAST_VALUE_TYPE = AT_UINT8,
	AT_ELEMENT_ARRAY = 33,
	AT_INT_ARRAY,
	AT_FLOAT_ARRAY,
	AT_BOOL_ARRAY,
	AT_STRING_ARRAY,
	AT_VOID_ARRAY,
	AT_TIME_ARRAY,
	AT_COLOR_ARRAY,
	AT_VECTOR2_ARRAY,
	AT_VECTOR3_ARRAY,
	AT_VECTOR4_ARRAY,
	AT_QANGLE_ARRAY,
	AT_QUATERNION_ARRAY,
	AT_VMATRIX_ARRAY,
	AT_UINT64_ARRAY,
	AT_UINT8_ARRAY,
	AT_FIRST_ARRAY_TYPE = AT_ELEMENT_ARRAY,
	AT_LAST_ARRAY_TYPE = AT_UINT8_ARRAY,
	AT_TYPE_COUNT = 49, // entries of the operation table, indexed by type id
};

constexpr int AT_ARRAY_OFFSET = 32;

enum DmAttributeFlags_t : uint32
{
	FATTRIB_TYPEMASK = 0x3f,
	FATTRIB_READONLY = 0x40,
	FATTRIB_DONTSAVE = 0x80,
	FATTRIB_DIRTY = 0x100,           // changed since the last resolve
	FATTRIB_HAS_CALLBACK = 0x200,    // owner told of changes
	FATTRIB_EXTERNAL = 0x400,        // storage is a member of the element
	FATTRIB_TOPOLOGICAL = 0x800,     // writes refused while operators run
	FATTRIB_MUSTCOPY = 0x1000,
	FATTRIB_NEVERCOPY = 0x2000,      // references not followed or propagated
	FATTRIB_HAS_PRE_CALLBACK = 0x4000,
	FATTRIB_OPERATOR_DIRTY = 0x8000, // changed since the last dependency sort
	FATTRIB_USERDEFINED = 0x10000,
	FATTRIB_NOT_YET_CHANGED = 0x20000,
};

inline bool IsValueType(int typeId)
{
	return typeId >= AT_FIRST_VALUE_TYPE && typeId <= AT_LAST_VALUE_TYPE;
}
inline bool IsArrayType(int typeId)
{
	return typeId >= AT_FIRST_ARRAY_TYPE && typeId <= AT_LAST_ARRAY_TYPE;
}
inline bool IsValidAttributeType(int typeId)
{
	return IsValueType(typeId) || IsArrayType(typeId);
}
inline int ArrayTypeToValueType(int typeId)
{
	return IsArrayType(typeId) ? typeId - AT_ARRAY_OFFSET : AT_UNKNOWN;
}
inline int ValueTypeToArrayType(int typeId)
{
	return IsValueType(typeId) ? typeId + AT_ARRAY_OFFSET : AT_UNKNOWN;
}

// "element" ... "uint8", the same with "_array" for 33-48, "unknown" otherwise.
const char* GetAttributeTypeName(int typeId);
// Names compare without regard to letter case; 0 for an unknown name.
int GetAttributeTypeId(const char* name);

// Compile-time facts of each value type.
template <typename T>
struct CDmAttributeInfo;

#define DM_DECLARE_ATTRIBUTE_TYPE(T, id, name)                                                                         \
	template <>                                                                                                        \
	struct CDmAttributeInfo<T>                                                                                         \
	{                                                                                                                  \
		static constexpr DmAttributeType_t ATTRIBUTE_TYPE = id;                                                        \
		static constexpr DmAttributeType_t ARRAY_TYPE = static_cast<DmAttributeType_t>(id + AT_ARRAY_OFFSET);          \
		static constexpr const char* TypeName() { return name; }                                                       \
	};

DM_DECLARE_ATTRIBUTE_TYPE(DmElementHandle_t, AT_ELEMENT, "element")
DM_DECLARE_ATTRIBUTE_TYPE(int, AT_INT, "int")
DM_DECLARE_ATTRIBUTE_TYPE(float, AT_FLOAT, "float")
DM_DECLARE_ATTRIBUTE_TYPE(bool, AT_BOOL, "bool")
DM_DECLARE_ATTRIBUTE_TYPE(CUtlSymbolLarge, AT_STRING, "string")
DM_DECLARE_ATTRIBUTE_TYPE(CUtlBinaryBlock, AT_VOID, "binary")
DM_DECLARE_ATTRIBUTE_TYPE(DmeTime_t, AT_TIME, "time")
DM_DECLARE_ATTRIBUTE_TYPE(Color, AT_COLOR, "color")
DM_DECLARE_ATTRIBUTE_TYPE(Vec2D<float>, AT_VECTOR2, "vector2")
DM_DECLARE_ATTRIBUTE_TYPE(Vec3D<float>, AT_VECTOR3, "vector3")
DM_DECLARE_ATTRIBUTE_TYPE(Vec4D<float>, AT_VECTOR4, "vector4")
DM_DECLARE_ATTRIBUTE_TYPE(QAngle, AT_QANGLE, "qangle")
DM_DECLARE_ATTRIBUTE_TYPE(QuaternionStorage, AT_QUATERNION, "quaternion")
DM_DECLARE_ATTRIBUTE_TYPE(VMatrix, AT_VMATRIX, "matrix")
DM_DECLARE_ATTRIBUTE_TYPE(uint64, AT_UINT64, "uint64")
DM_DECLARE_ATTRIBUTE_TYPE(uint8, AT_UINT8, "uint8")

#undef DM_DECLARE_ATTRIBUTE_TYPE

// Calls fn.template operator()<T>() for the value type of typeId (arrays select their element type); false for an
// unknown id.
template <typename Fn>
bool DmDispatchValueType(int typeId, Fn&& fn)
{
	switch (IsArrayType(typeId) ? ArrayTypeToValueType(typeId) : typeId)
	{
	case AT_ELEMENT: fn.template operator()<DmElementHandle_t>(); return true;
	case AT_INT: fn.template operator()<int>(); return true;
	case AT_FLOAT: fn.template operator()<float>(); return true;
	case AT_BOOL: fn.template operator()<bool>(); return true;
	case AT_STRING: fn.template operator()<CUtlSymbolLarge>(); return true;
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

// The zero value of each type (matrices are all zero, quaternions the zero record as stored).
template <typename T>
inline T DmDefaultValue()
{
	if constexpr (std::is_same_v<T, DmElementHandle_t>)
		return DMELEMENT_HANDLE_INVALID;
	else if constexpr (std::is_same_v<T, VMatrix>)
	{
		VMatrix m;
		std::memset(&m, 0, sizeof(m));
		return m;
	}
	else
		return T{};
}

// Value equality as the attribute setters see it (matrices bit for bit).
template <typename T>
inline bool DmValuesEqual(const T& a, const T& b)
{
	return a == b;
}
