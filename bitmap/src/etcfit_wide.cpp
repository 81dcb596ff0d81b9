// The ETC colour encoder's inner fits eight lanes wide (AVX2 and FMA), the same sums as the scalar ones in
// etcencode.cpp: every term is an integer and every partial sum stays far inside a float's 24 exact bits, so neither
// the fused multiply-adds nor the changed order of additions can round anything.
#include "etcfit.h"
#include "etctables.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ETCFIT_HAVE_WIDE 1
#else
#define ETCFIT_HAVE_WIDE 0
#endif

namespace etc
{
#if ETCFIT_HAVE_WIDE
namespace
{
// The modifier of each 2-bit pixel index (bit 1: negative, bit 0: large), the eight codewords side by side.
struct PaintModifiers_t
{
	alignas(32) float m_Mods[4][8];
	constexpr PaintModifiers_t() : m_Mods{}
	{
		for (int idx = 0; idx < 4; ++idx)
			for (int t = 0; t < 8; ++t)
				m_Mods[idx][t] = float((idx & 2) ? -kModifiers[t][idx & 1] : kModifiers[t][idx & 1]);
	}
};
constexpr PaintModifiers_t s_PaintModifiers;

// The sum of the lanes, which hold integers whose sum a float holds exactly.
__attribute__((target("avx2"), always_inline)) inline int HorizontalSum(__m256 v)
{
	const __m128 four = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
	const __m128 two = _mm_add_ps(four, _mm_movehl_ps(four, four));
	return int(_mm_cvtss_f32(_mm_add_ss(two, _mm_shuffle_ps(two, two, 1))));
}
} // namespace

// One lane per codeword. Paint idx moves channel c of the base by e = clamp(b + m) - b, and against a texel whose
// channels differ from the base by d its error is |d|^2 + sum(e^2) + 2 * sum(e * d); the lanes keep the last two
// terms, the smallest over the four paints, summed over the texels.
__attribute__((target("avx2,fma"))) SubFit_t FitSubBlockWide(const uint8 tex[16][4], const int texels[8], const int base[3])
{
	// e = clamp(b + m) - b = max(min(m, 255 - b), -b), as b + m cannot both pass 255 and fall below 0.
	const __m256 zero = _mm256_setzero_ps();
	__m256 move[3][4], moveSquares[4];
	for (int idx = 0; idx < 4; ++idx)
		moveSquares[idx] = zero;
#pragma GCC unroll 3
	for (int c = 0; c < 3; ++c)
	{
		const __m256 room = _mm256_set1_ps(float(255 - base[c])), floor = _mm256_set1_ps(float(-base[c]));
#pragma GCC unroll 4
		for (int idx = 0; idx < 4; ++idx)
		{
			const __m256 e = _mm256_max_ps(_mm256_min_ps(_mm256_load_ps(s_PaintModifiers.m_Mods[idx]), room), floor);
			move[c][idx] = e;
			moveSquares[idx] = _mm256_fmadd_ps(e, e, moveSquares[idx]);
		}
	}
	// The eight texels' differences from the base, one lane each, doubled for the cross terms; then each texel's
	// broadcast from memory.
	const __m256i px = _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex),
		_mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels)), 4);
	const __m256i byteMask = _mm256_set1_epi32(0xFF);
	alignas(32) float twiceDist[3][8];
	__m256 dist2 = zero;
#pragma GCC unroll 3
	for (int c = 0; c < 3; ++c)
	{
		const __m256i channel = _mm256_and_si256(_mm256_srli_epi32(px, 8 * c), byteMask);
		const __m256 d = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_set1_epi32(base[c]), channel));
		dist2 = _mm256_fmadd_ps(d, d, dist2);
		_mm256_store_ps(twiceDist[c], _mm256_add_ps(d, d));
	}
	__m256 sums = zero;
#pragma GCC unroll 8
	for (int k = 0; k < 8; ++k)
	{
		const __m256 d0 = _mm256_broadcast_ss(&twiceDist[0][k]), d1 = _mm256_broadcast_ss(&twiceDist[1][k]),
					 d2 = _mm256_broadcast_ss(&twiceDist[2][k]);
		__m256 best = _mm256_fmadd_ps(move[2][0], d2, _mm256_fmadd_ps(move[1][0], d1, _mm256_fmadd_ps(move[0][0], d0, moveSquares[0])));
#pragma GCC unroll 3
		for (int idx = 1; idx < 4; ++idx)
		{
			const __m256 e = _mm256_fmadd_ps(
				move[2][idx], d2, _mm256_fmadd_ps(move[1][idx], d1, _mm256_fmadd_ps(move[0][idx], d0, moveSquares[idx])));
			best = _mm256_min_ps(best, e);
		}
		sums = _mm256_add_ps(sums, best);
	}
	// Integers, so the conversions are exact. The first lane of the smallest sum is the first of equal errors, as in
	// the scalar kernel.
	const int sumDist2 = HorizontalSum(dist2);
	const __m256i errs = _mm256_cvtps_epi32(sums);
	__m256i smallest = _mm256_min_epi32(errs, _mm256_permute2x128_si256(errs, errs, 1));
	smallest = _mm256_min_epi32(smallest, _mm256_shuffle_epi32(smallest, _MM_SHUFFLE(1, 0, 3, 2)));
	smallest = _mm256_min_epi32(smallest, _mm256_shuffle_epi32(smallest, _MM_SHUFFLE(2, 3, 0, 1)));
	const unsigned smallestLanes = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(errs, smallest))));
	SubFit_t fit;
	fit.m_nTable = __builtin_ctz(smallestLanes);
	fit.m_nError = sumDist2 + _mm256_cvtsi256_si32(smallest);
	return fit;
}

// Each of eight texels (r, g, b) on its nearest of four paints, the first of equal errors: the error lanes and the
// paint numbers.
__attribute__((target("avx2,fma"), always_inline)) inline __m256 NearestOfFour(
	const __m256 paints[4][3], __m256 r, __m256 g, __m256 b, __m256i& bestIdx)
{
	auto error = [&](int k) __attribute__((always_inline, target("avx2,fma"))) {
		const __m256 e0 = _mm256_sub_ps(paints[k][0], r), e1 = _mm256_sub_ps(paints[k][1], g),
					 e2 = _mm256_sub_ps(paints[k][2], b);
		return _mm256_fmadd_ps(e2, e2, _mm256_fmadd_ps(e1, e1, _mm256_mul_ps(e0, e0)));
	};
	__m256 best = error(0);
	bestIdx = _mm256_setzero_si256();
#pragma GCC unroll 3
	for (int k = 1; k < 4; ++k)
	{
		const __m256 err = error(k);
		const __m256 closer = _mm256_cmp_ps(err, best, _CMP_LT_OQ);
		best = _mm256_blendv_ps(best, err, closer);
		bestIdx = _mm256_blendv_epi8(bestIdx, _mm256_set1_epi32(k), _mm256_castps_si256(closer));
	}
	return best;
}

// One lane per texel, two halves of eight.
__attribute__((target("avx2,fma"))) int TBlockErrorWide(
	const float channels[3][16], const int c1[3], const int c2[3], int d, int idx[16])
{
	__m256 paints[4][3];
	for (int c = 0; c < 3; ++c)
	{
		const int a = c1[c] * 17, b = c2[c] * 17;
		paints[0][c] = _mm256_set1_ps(float(a));
		paints[1][c] = _mm256_set1_ps(float(b + d < 255 ? b + d : 255));
		paints[2][c] = _mm256_set1_ps(float(b));
		paints[3][c] = _mm256_set1_ps(float(b - d > 0 ? b - d : 0));
	}
	__m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 2
	for (int h = 0; h < 2; ++h)
	{
		__m256i bestIdx;
		sum = _mm256_add_ps(sum, NearestOfFour(paints, _mm256_loadu_ps(channels[0] + 8 * h),
			_mm256_loadu_ps(channels[1] + 8 * h), _mm256_loadu_ps(channels[2] + 8 * h), bestIdx));
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + 8 * h), bestIdx);
	}
	return HorizontalSum(sum);
}

// The whole sum always; the limit only lets the scalar kernel stop early.
__attribute__((target("avx2,fma"))) int HPaintsErrorWide(const uint8 tex[16][4], const int paints[4][3], int, int idx[16])
{
	__m256 lanes[4][3];
	for (int k = 0; k < 4; ++k)
		for (int c = 0; c < 3; ++c)
			lanes[k][c] = _mm256_set1_ps(float(paints[k][c]));
	const __m256i byteMask = _mm256_set1_epi32(0xFF);
	__m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 2
	for (int h = 0; h < 2; ++h)
	{
		const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex[8 * h]));
		const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(px, byteMask)),
					 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), byteMask)),
					 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 16), byteMask));
		__m256i bestIdx;
		sum = _mm256_add_ps(sum, NearestOfFour(lanes, r, g, b, bestIdx));
		_mm256_storeu_si256(reinterpret_cast<__m256i*>(idx + 8 * h), bestIdx);
	}
	return HorizontalSum(sum);
}

// Sixteen 16-bit lanes, one per texel. The prediction before clamping lies within -1530..2552 and a difference's
// square fits 16 bits unsigned, summed in pairs to 32 bits.
__attribute__((target("avx2"))) int PlanarChannelErrorWide(const uint8 tex[16][4], int c, int oq, int hq, int vq)
{
	auto expand = [c](int v) { return c == 1 ? (v << 1) | (v >> 6) : (v << 2) | (v >> 4); };
	const int oc = expand(oq), hc = expand(hq), vc = expand(vq);
	alignas(32) static constexpr int16 s_XY[2][16] = {
		{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}};
	const __m256i* const s_pXY = reinterpret_cast<const __m256i*>(s_XY);
	const __m256i pred = _mm256_srai_epi16(
		_mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_load_si256(s_pXY), _mm256_set1_epi16(int16(hc - oc))),
							 _mm256_mullo_epi16(_mm256_load_si256(s_pXY + 1), _mm256_set1_epi16(int16(vc - oc)))),
			_mm256_set1_epi16(int16(4 * oc + 2))),
		2);
	const __m256i clamped = _mm256_min_epi16(_mm256_max_epi16(pred, _mm256_setzero_si256()), _mm256_set1_epi16(255));
	// Channel c of the sixteen texels, in texel order.
	const __m256i px0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex[0])),
				  px1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tex[8]));
	const __m256i byteMask = _mm256_set1_epi32(0xFF);
	const __m128i shift = _mm_cvtsi32_si128(8 * c);
	const __m256i ch0 = _mm256_and_si256(_mm256_srl_epi32(px0, shift), byteMask),
				  ch1 = _mm256_and_si256(_mm256_srl_epi32(px1, shift), byteMask);
	// The pack interleaves the 128-bit halves; the permute puts texels back in order.
	const __m256i channel = _mm256_permute4x64_epi64(_mm256_packs_epi32(ch0, ch1), _MM_SHUFFLE(3, 1, 2, 0));
	const __m256i d = _mm256_sub_epi16(clamped, channel);
	const __m256i squares = _mm256_madd_epi16(d, d);
	__m128i v = _mm_add_epi32(_mm256_castsi256_si128(squares), _mm256_extracti128_si256(squares, 1));
	v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
	v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
	return _mm_cvtsi128_si32(v);
}

bool WideFitsSupported()
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
bool WideFitsSupported()
{
	return false;
}
#endif
} // namespace etc
