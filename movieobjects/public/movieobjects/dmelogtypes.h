// The fourteen value types of the animation logs, in the order every per-type table of the log family uses, with
// their attribute types, names, bookmark counts, value sizes and the special key times.
#pragma once

#include <datamodel/dmattributetypes.h>

// X(type, word): the word builds the element type names ("Dme" word "Log", "LogLayer", "CurveInfo").
#define DME_LOG_VALUE_TYPES(X)                                                                                         \
	X(uint8, Uint8)                                                                                                    \
	X(int, Int)                                                                                                        \
	X(float, Float)                                                                                                    \
	X(Vec2D<float>, Vector2)                                                                                           \
	X(Vec3D<float>, Vector3)                                                                                           \
	X(Vec4D<float>, Vector4)                                                                                           \
	X(CUtlSymbolLarge, String)                                                                                         \
	X(Color, Color)                                                                                                    \
	X(DmeTime_t, Time)                                                                                                 \
	X(QAngle, QAngle)                                                                                                  \
	X(QuaternionStorage, Quaternion)                                                                                   \
	X(VMatrix, VMatrix)                                                                                                \
	X(uint64, Uint64)                                                                                                  \
	X(bool, Bool)

// Runs M(type) once per value type: the explicit instantiations of each source file of the family.
#define DME_LOG_FOR_EACH_TYPE(M)                                                                                       \
	M(uint8)                                                                                                           \
	M(int)                                                                                                             \
	M(float)                                                                                                           \
	M(Vec2D<float>)                                                                                                    \
	M(Vec3D<float>)                                                                                                    \
	M(Vec4D<float>)                                                                                                    \
	M(CUtlSymbolLarge)                                                                                                 \
	M(Color)                                                                                                           \
	M(DmeTime_t)                                                                                                       \
	M(QAngle)                                                                                                          \
	M(QuaternionStorage)                                                                                               \
	M(VMatrix)                                                                                                         \
	M(uint64)                                                                                                          \
	M(bool)

// Key times with a meaning of their own: the open ends of a layer's span and of a range, and "no time".
constexpr DmeTime_t DMETIME_MINTIME = DmeTime_t(-2147483647);
constexpr DmeTime_t DMETIME_MAXTIME = DmeTime_t(2147483647);
constexpr DmeTime_t DMETIME_INVALID = DmeTime_t(static_cast<int32>(0x80000000u));

// Per-type constants of the log family.
template <typename T>
struct DmeLogTypeInfo;

#define DME_LOG_TYPE_INFO(T, word, logName, bookmarks, size, threshold)                                                \
	template <>                                                                                                        \
	struct DmeLogTypeInfo<T>                                                                                           \
	{                                                                                                                  \
		static constexpr DmAttributeType_t VALUE_TYPE = CDmAttributeInfo<T>::ATTRIBUTE_TYPE;                           \
		static constexpr DmAttributeType_t ARRAY_TYPE = CDmAttributeInfo<T>::ARRAY_TYPE;                               \
		static constexpr const char* LOG_NAME = logName;                                                               \
		static constexpr const char* LOG_TYPE = "Dme" #word "Log";                                                     \
		static constexpr const char* LAYER_TYPE = "Dme" #word "LogLayer";                                              \
		static constexpr const char* CURVEINFO_TYPE = "Dme" #word "CurveInfo";                                         \
		static constexpr int BOOKMARKS = bookmarks;                                                                    \
		static constexpr int VALUE_SIZE = size;                                                                        \
		static constexpr float THRESHOLD = threshold;                                                                  \
	};

DME_LOG_TYPE_INFO(uint8, Uint8, "uint8 log", 1, 1, 0.0f)
DME_LOG_TYPE_INFO(int, Int, "int log", 1, 4, 0.0f)
DME_LOG_TYPE_INFO(float, Float, "float log", 1, 4, 0.0f)
DME_LOG_TYPE_INFO(Vec2D<float>, Vector2, "vector2 log", 2, 8, 0.0f)
DME_LOG_TYPE_INFO(Vec3D<float>, Vector3, "vector3 log", 3, 12, 0.01f)
DME_LOG_TYPE_INFO(Vec4D<float>, Vector4, "vector4 log", 4, 16, 0.0f)
DME_LOG_TYPE_INFO(CUtlSymbolLarge, String, "string log", 1, 8, 0.0f)
DME_LOG_TYPE_INFO(Color, Color, "color log", 1, 4, 0.0f)
DME_LOG_TYPE_INFO(DmeTime_t, Time, "time log", 1, 4, 0.0f)
DME_LOG_TYPE_INFO(QAngle, QAngle, "qangle log", 1, 12, 0.01f)
DME_LOG_TYPE_INFO(QuaternionStorage, Quaternion, "quaternion log", 3, 16, 0.01f)
DME_LOG_TYPE_INFO(VMatrix, VMatrix, "vmatrix log", 1, 64, 0.0f)
DME_LOG_TYPE_INFO(uint64, Uint64, "uint64 log", 1, 8, 0.0f)
DME_LOG_TYPE_INFO(bool, Bool, "bool log", 1, 1, 0.0f)

#undef DME_LOG_TYPE_INFO

// The zero value of a value type: what a layer without keys gives when its log uses no default, and the initial
// default of a log: 0, false, zero vectors, the null symbol, opaque black, time 0, the identity rotation and matrix.
template <typename T>
const T& DmeLogZeroValue();

// The log type name of an attribute type (scalar or array), or null when no log holds that type.
const char* DmeLogNameForAttributeType(int attributeType);
