// Helpers shared by the sources of the library (not installed).
#pragma once

#include <keyvalues3/kv3types.h>

#include <cmath>
#include <cstdint>

// Truncation toward zero that stays defined for every double: NaN gives 0, the 64-bit range saturates.
inline int64 DoubleToInt64(float64 d)
{
	if (std::isnan(d))
		return 0;
	if (d >= 9223372036854775808.0)
		return INT64_MAX;
	if (d < -9223372036854775808.0)
		return INT64_MIN;
	return int64(d);
}

// Truncation toward zero into 32 bits: NaN and every value outside the int32 range give INT32_MIN.
inline int32 DoubleToInt32(float64 d)
{
	return d > -2147483649.0 && d < 2147483648.0 ? int32(d) : INT32_MIN;
}

// Element kind of a typed-array type byte.
struct KV3TypedElement_t
{
	KV3BasicType_t m_nType;
	KV3SubType_t m_nSubType;
	int m_nSize;
};

inline KV3TypedElement_t KV3TypedElementOf(uint8 typeByte)
{
	switch (typeByte)
	{
	case KV3_TB_ARRAY_FLOAT32:
		return {KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT32, 4};
	case KV3_TB_ARRAY_FLOAT64:
		return {KV3_TYPE_DOUBLE, KV3_SUBTYPE_FLOAT64, 8};
	case KV3_TB_ARRAY_INT16:
	case KV3_TB_ARRAY_INT16_INLINE:
		return {KV3_TYPE_INT, KV3_SUBTYPE_INT16, 2};
	case KV3_TB_ARRAY_INT32:
		return {KV3_TYPE_INT, KV3_SUBTYPE_INT32, 4};
	case KV3_TB_ARRAY_UINT8_INLINE:
		return {KV3_TYPE_UINT, KV3_SUBTYPE_UINT8, 1};
	default:
		return {KV3_TYPE_INVALID, KV3_SUBTYPE_INVALID, 0};
	}
}

inline bool KV3IsInlineTypedArray(uint8 typeByte)
{
	return typeByte == KV3_TB_ARRAY_UINT8_INLINE || typeByte == KV3_TB_ARRAY_INT16_INLINE;
}
