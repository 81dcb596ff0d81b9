// The two four-lane number types the query kernels are written over: SSE2 registers and a plain scalar form. Every
// operation is a single IEEE operation per lane (no estimates, no fused forms), so both give the same bits; min and
// max keep the SSE rule of returning the second operand when either is not a number.
#pragma once

#include <mathlib/fltx4.h>

#include <bit>
#include <cstring>

namespace raytracelanes
{
// Comparisons yield a mask per lane, all bits set for true and all clear for false, and Select,
// the bitwise operators and Bits consume it.
struct SseF
{
	__m128 v;

	static SseF Load(const fltx4& x) { return {x}; }
	static SseF Splat(float f) { return {_mm_set1_ps(f)}; }
	fltx4 Store() const { return v; }
};

inline SseF operator+(SseF a, SseF b) { return {_mm_add_ps(a.v, b.v)}; }
inline SseF operator-(SseF a, SseF b) { return {_mm_sub_ps(a.v, b.v)}; }
inline SseF operator*(SseF a, SseF b) { return {_mm_mul_ps(a.v, b.v)}; }
inline SseF operator/(SseF a, SseF b) { return {_mm_div_ps(a.v, b.v)}; }
inline SseF operator&(SseF a, SseF b) { return {_mm_and_ps(a.v, b.v)}; }
inline SseF operator|(SseF a, SseF b) { return {_mm_or_ps(a.v, b.v)}; }
// Operand order matters: Min of NaN and 2 gives 2, while Min of 2 and NaN gives NaN. Swapping the
// arguments in a kernel can therefore change its result.
inline SseF Min(SseF a, SseF b) { return {_mm_min_ps(a.v, b.v)}; }
inline SseF Max(SseF a, SseF b) { return {_mm_max_ps(a.v, b.v)}; }
// A lane holding NaN compares false in this and the other four comparisons, so its mask is clear.
inline SseF Lt(SseF a, SseF b) { return {_mm_cmplt_ps(a.v, b.v)}; }
inline SseF Le(SseF a, SseF b) { return {_mm_cmple_ps(a.v, b.v)}; }
inline SseF Gt(SseF a, SseF b) { return {_mm_cmpgt_ps(a.v, b.v)}; }
inline SseF Ge(SseF a, SseF b) { return {_mm_cmpge_ps(a.v, b.v)}; }
inline SseF Eq(SseF a, SseF b) { return {_mm_cmpeq_ps(a.v, b.v)}; }
// Blends bit by bit, so each mask lane must be all ones or all zeros; a partly set lane would mix
// the bits of a and b into another number.
inline SseF Select(SseF mask, SseF a, SseF b) { return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))}; }
// Sets the same bits in each of the four lanes. With 0x80000000 it forces the sign, turning 2 into
// -2 and leaving -2 as it is.
inline SseF OrBits(SseF a, uint32 bits) { return {_mm_or_ps(a.v, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(bits))))}; }
// Lane 0 goes to bit 0 and lane 3 to bit 3, so a mask true in lanes 0 and 2 gives 5.
inline int Bits(SseF mask) { return _mm_movemask_ps(mask.v); }
inline SseF Sqrt(SseF a) { return {_mm_sqrt_ps(a.v)}; }

// In a sanitizer build the plain lanes' operations stay calls: in line in each of the query kernels' many
// instantiations, their instrumented loops made the queries' file take minutes to compile there.
#if defined(QUARN_SANITIZE)
#define QRT_SCALAR_OP [[gnu::noinline]] inline
#else
#define QRT_SCALAR_OP inline
#endif

// Offers the same names and signatures as SseF, so a kernel can be written once over either type.
// An operation added or changed in one needs its match in the other.
struct ScalarF
{
	float f[4];

	static ScalarF Load(const fltx4& x)
	{
		ScalarF r;
		// Copying the bytes avoids reading the register type through a float pointer, and keeps
		// lane i at f[i].
		std::memcpy(r.f, &x, sizeof(r.f));
		return r;
	}
	static ScalarF Splat(float v) { return {{v, v, v, v}}; }
	fltx4 Store() const
	{
		fltx4 x;
		std::memcpy(&x, f, sizeof(f));
		return x;
	}
};

namespace detail
{
// A true mask, read as a float, is a NaN. Masks must therefore be handled as bits: comparing two
// true masks with Eq would give false.
inline float MaskOf(bool b) { return std::bit_cast<float>(b ? 0xFFFFFFFFu : 0u); }
inline uint32 U(float f) { return std::bit_cast<uint32>(f); }
inline float F(uint32 u) { return std::bit_cast<float>(u); }
template <class Op>
inline ScalarF Map(ScalarF a, ScalarF b, Op op)
{
	ScalarF r;
	for (int i = 0; i < 4; ++i)
		r.f[i] = op(a.f[i], b.f[i]);
	return r;
}
} // namespace detail

QRT_SCALAR_OP ScalarF operator+(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return x + y; }); }
QRT_SCALAR_OP ScalarF operator-(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return x - y; }); }
QRT_SCALAR_OP ScalarF operator*(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return x * y; }); }
QRT_SCALAR_OP ScalarF operator/(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return x / y; }); }
QRT_SCALAR_OP ScalarF operator&(ScalarF a, ScalarF b)
{
	// C++ has no bitwise operators on float, so the lanes pass through uint32 and back with their
	// bits unchanged.
	return detail::Map(a, b, [](float x, float y) { return detail::F(detail::U(x) & detail::U(y)); });
}
QRT_SCALAR_OP ScalarF operator|(ScalarF a, ScalarF b)
{
	return detail::Map(a, b, [](float x, float y) { return detail::F(detail::U(x) | detail::U(y)); });
}
// A false comparison yields y, which covers NaN in either operand and also equal values: Min of +0
// and -0 returns -0, as the SSE instruction does. A library minimum with other NaN handling would
// break the match.
QRT_SCALAR_OP ScalarF Min(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return x < y ? x : y; }); }
QRT_SCALAR_OP ScalarF Max(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return x > y ? x : y; }); }
QRT_SCALAR_OP ScalarF Lt(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return detail::MaskOf(x < y); }); }
QRT_SCALAR_OP ScalarF Le(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return detail::MaskOf(x <= y); }); }
QRT_SCALAR_OP ScalarF Gt(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return detail::MaskOf(x > y); }); }
QRT_SCALAR_OP ScalarF Ge(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return detail::MaskOf(x >= y); }); }
QRT_SCALAR_OP ScalarF Eq(ScalarF a, ScalarF b) { return detail::Map(a, b, [](float x, float y) { return detail::MaskOf(x == y); }); }
QRT_SCALAR_OP ScalarF Select(ScalarF mask, ScalarF a, ScalarF b)
{
	ScalarF r;
	for (int i = 0; i < 4; ++i)
		r.f[i] = detail::F((detail::U(mask.f[i]) & detail::U(a.f[i])) | (~detail::U(mask.f[i]) & detail::U(b.f[i])));
	return r;
}
QRT_SCALAR_OP ScalarF OrBits(ScalarF a, uint32 bits)
{
	ScalarF r;
	for (int i = 0; i < 4; ++i)
		r.f[i] = detail::F(detail::U(a.f[i]) | bits);
	return r;
}
// Takes just the sign bit of each lane, as the SSE form does, so it also accepts plain numbers: -1
// and -0 count as set. Lanes 1 and 3 set give 2 + 8 = 10.
QRT_SCALAR_OP int Bits(ScalarF mask)
{
	int bits = 0;
	for (int i = 0; i < 4; ++i)
		bits |= static_cast<int>(detail::U(mask.f[i]) >> 31) << i;
	return bits;
}
// IEEE square root is correctly rounded, so the scalar and SSE forms agree to the last bit for
// non-negative lanes. A lane below zero gives NaN.
QRT_SCALAR_OP ScalarF Sqrt(ScalarF a)
{
	ScalarF r;
	for (int i = 0; i < 4; ++i)
		r.f[i] = __builtin_sqrtf(a.f[i]);
	return r;
}
} // namespace raytracelanes
