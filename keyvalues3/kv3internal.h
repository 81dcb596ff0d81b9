// Helpers shared by the sources of the library (not installed).
#pragma once

#include <keyvalues3/kv3types.h>

#include <cmath>
#include <cstdint>
#include <cstring>

// Longest text a context's symbol pool holds: the text, its length word and its terminator fill the pool's largest
// piece. The loaders keep longer string values as the value's own copy and refuse longer member names.
constexpr uint32 KV3_SYMBOL_TEXT_MAX = 0x200000 - 5;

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

// Equality of two byte runs of the same length. Names and short strings decide most look-ups of the loaders: up to
// 32 bytes the runs are compared by overlapping word loads instead of a library call; both runs must hold n bytes.
inline bool KV3SameBytes(const char* a, const char* b, std::size_t n)
{
	auto word = [](const char* p)
	{
		uint64_t w;
		std::memcpy(&w, p, 8);
		return w;
	};
	if (n >= 8)
	{
		if (n > 32)
			return std::memcmp(a, b, n) == 0;
		uint64_t diff = (word(a) ^ word(b)) | (word(a + n - 8) ^ word(b + n - 8));
		if (n > 16)
			diff |= (word(a + 8) ^ word(b + 8)) | (word(a + n - 16) ^ word(b + n - 16));
		return diff == 0;
	}
	if (n >= 4)
	{
		uint32_t a0, b0, a1, b1;
		std::memcpy(&a0, a, 4);
		std::memcpy(&b0, b, 4);
		std::memcpy(&a1, a + n - 4, 4);
		std::memcpy(&b1, b + n - 4, 4);
		return ((a0 ^ b0) | (a1 ^ b1)) == 0;
	}
	for (std::size_t i = 0; i < n; ++i)
	{
		if (a[i] != b[i])
			return false;
	}
	return true;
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

class KeyValues3;

// The readers build a file's value in a fresh temporary and move it out: nothing can hold the receiver inside that
// temporary, so the move skips the walk that guards MoveFrom against handing a tree to its own descendant.
struct KV3FreshTreeMove_t
{
	static void Move(KeyValues3* out, KeyValues3& fresh);
};
