/*
 * Converts between 32-bit floats and 16-bit halves. The array functions work in blocks of eight,
 * then four, then single values, with the scalar helpers following the same steps as the SIMD
 * ones. FloatToHalf follows other rules than the array path: it cuts off extra mantissa bits,
 * limits infinity to the largest finite half and turns NaN into a signed zero, where the array
 * path rounds and keeps both. The two are therefore not interchangeable.
 */
#include <mathlib/halffloat.h>

#include <algorithm>
#include <bit>
#include <emmintrin.h>

namespace
{
inline uint16 FloatBitsToHalfRounded(uint32 v)
{
	const uint32 s = v & 0x80000000u;
	uint32 a = v ^ s;
	uint32 h;
	if (a < 0x7F800000u)
	{
		// Scaling by 2^-112 moves the exponent bias from 127 to 15; the float multiply produces the half subnormals.
		const float f = std::bit_cast<float>(a & ~0xFFFu) * 0x1p-112f;
		// 0x1000 is half of the 13-bit step about to be shifted out, so normal results round to
		// nearest with ties away from zero. For 1.0 the scaled bits are 0x07800000, which end as
		// 0x3C00.
		uint32 b = std::bit_cast<uint32>(f) + 0x1000u;
		// Finite values too large for a half stop at 0x0F800000, which shifts down to 0x7C00,
		// infinity.
		b = std::min(b, 0x0F800000u);
		h = b >> 13;
	}
	else
		h = a == 0x7F800000u ? 0x7C00u : 0x7E00u;
	return static_cast<uint16>(h | (s >> 16));
}

inline float HalfToFloatOne(uint16 h)
{
	const uint32 c = h & 0x7FFFu;
	// Reverses the scaling: 0x3C00 << 13 is 2^-112 as a float and becomes 1.0. Half subnormals
	// start as float subnormals, so a processor mode that treats those as zero would lose them.
	uint32 bits = std::bit_cast<uint32>(std::bit_cast<float>(c << 13) * 0x1p112f);
	// Exponent 31 marks infinity or NaN. The multiply alone would leave a finite number, so the
	// float exponent is forced to all ones while the mantissa bits stay.
	if (c > 0x7BFFu)
		bits |= 0x7F800000u;
	bits |= static_cast<uint32>(h & 0x8000u) << 16;
	return std::bit_cast<float>(bits);
}

// Four values at once with the scalar arithmetic.
inline void FloatToHalf4(uint16* out, const float* in)
{
	const __m128i v = _mm_castps_si128(_mm_loadu_ps(in));
	const __m128i signMask = _mm_set1_epi32(static_cast<int>(0x80000000u));
	const __m128i s = _mm_and_si128(v, signMask);
	const __m128i a = _mm_xor_si128(v, s);
	const __m128i infBits = _mm_set1_epi32(0x7F800000);
	// Finite lanes: a < 0x7F800000 (a is non-negative as a signed integer).
	const __m128i finite = _mm_cmplt_epi32(a, infBits);
	const __m128i isInf = _mm_cmpeq_epi32(a, infBits);
	__m128 f = _mm_castsi128_ps(_mm_and_si128(a, _mm_set1_epi32(~0xFFF)));
	f = _mm_mul_ps(f, _mm_set1_ps(0x1p-112f));
	__m128i b = _mm_add_epi32(_mm_castps_si128(f), _mm_set1_epi32(0x1000));
	const __m128i limit = _mm_set1_epi32(0x0F800000);
	// min for non-negative 32-bit values through a signed compare.
	const __m128i over = _mm_cmpgt_epi32(b, limit);
	b = _mm_or_si128(_mm_and_si128(over, limit), _mm_andnot_si128(over, b));
	b = _mm_srli_epi32(b, 13);
	// Both outcomes are computed for each lane, and the finite mask then picks one.
	const __m128i special =
		_mm_or_si128(_mm_and_si128(isInf, _mm_set1_epi32(0x7C00)), _mm_andnot_si128(isInf, _mm_set1_epi32(0x7E00)));
	__m128i h = _mm_or_si128(_mm_and_si128(finite, b), _mm_andnot_si128(finite, special));
	h = _mm_or_si128(h, _mm_srli_epi32(s, 16));
	// Lanes are narrowed one by one; a signed 16-bit pack would saturate halves with the sign bit
	// set, turning 0x8000 into 0x7FFF.
	alignas(16) uint32 lanes[4];
	_mm_store_si128(reinterpret_cast<__m128i*>(lanes), h);
	for (int i = 0; i < 4; ++i)
		out[i] = static_cast<uint16>(lanes[i]);
}

inline void HalfToFloat4(float* out, const uint16* in)
{
	// The arguments run from the highest lane down, so in[0] lands in lane 0.
	const __m128i h = _mm_set_epi32(in[3], in[2], in[1], in[0]);
	const __m128i c = _mm_and_si128(h, _mm_set1_epi32(0x7FFF));
	__m128 f = _mm_mul_ps(_mm_castsi128_ps(_mm_slli_epi32(c, 13)), _mm_set1_ps(0x1p112f));
	const __m128i big = _mm_cmpgt_epi32(c, _mm_set1_epi32(0x7BFF));
	__m128i bits = _mm_or_si128(_mm_castps_si128(f), _mm_and_si128(big, _mm_set1_epi32(0x7F800000)));
	bits = _mm_or_si128(bits, _mm_slli_epi32(_mm_and_si128(h, _mm_set1_epi32(0x8000)), 16));
	_mm_storeu_ps(out, _mm_castsi128_ps(bits));
}
} // namespace

void FloatToHalfArray(uint16* out, const float* in, int count)
{
	int i = 0;
	// A count of 15 runs as 8 + 4 + 3, and no step reads or writes past count.
	for (; i + 8 <= count; i += 8)
	{
		FloatToHalf4(out + i, in + i);
		FloatToHalf4(out + i + 4, in + i + 4);
	}
	for (; i + 4 <= count; i += 4)
		FloatToHalf4(out + i, in + i);
	for (; i < count; ++i)
		out[i] = FloatBitsToHalfRounded(std::bit_cast<uint32>(in[i]));
}

void HalfToFloatArray(float* out, const uint16* in, int count)
{
	int i = 0;
	for (; i + 8 <= count; i += 8)
	{
		HalfToFloat4(out + i, in + i);
		HalfToFloat4(out + i + 4, in + i + 4);
	}
	for (; i + 4 <= count; i += 4)
		HalfToFloat4(out + i, in + i);
	for (; i < count; ++i)
		out[i] = HalfToFloatOne(in[i]);
}

uint16 FloatToHalf(float x)
{
	uint32 bits = std::bit_cast<uint32>(x);
	const uint32 s = (bits >> 31) << 15;
	uint32 E = (bits >> 23) & 0xFF;
	// Zero and float subnormals lie far below the smallest half, 2^-24, and keep only their sign.
	if (E == 0)
		return static_cast<uint16>(s);
	if (E == 255)
		return static_cast<uint16>((bits & 0x7FFFFFu) != 0 ? s : (s | 0x7BFFu));

	x = std::min(std::max(x, -65504.0f), 65504.0f);
	bits = std::bit_cast<uint32>(x);
	E = (bits >> 23) & 0xFF;
	const uint32 M = bits & 0x7FFFFFu;
	const int e = static_cast<int>(E) - 127;
	if (e > 15)
		return static_cast<uint16>(s | 0x7BFFu);
	// The shift truncates: 1.0007 gives 0x3C00 here, while the array path rounds it to 0x3C01.
	if (e >= -14)
		return static_cast<uint16>(s | (static_cast<uint32>(e + 15) << 10) | (M >> 13));
	// Half subnormals have no implicit leading one, so it is added as a real bit. For 2^-15, E is
	// 112 and 1 << 9 gives 0x200, which is 512 * 2^-24.
	if (e >= -24)
		return static_cast<uint16>(s | (((M >> (126 - E)) + (1u << (E - 103))) & 0x3FFu));
	return static_cast<uint16>(s);
}

void FloatToHalfOut(uint16* out, float x)
{
	*out = FloatToHalf(x);
}
