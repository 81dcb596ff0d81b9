// RGBX bytes to float channel rows. The build's baseline has SSE2 on x86; the eight-wide path is compiled for AVX2
// on its own and chosen at run time, so the baseline stays as it is.
#include "rgbxtofloat.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define RGBX_HAVE_AVX2_PATH 1
#endif

namespace
{
// Each path converts the texels it can from x on and returns where it stopped; the narrower ones finish the row.
int PlainRow(const RGBXToFloat_t& conv, const uint8* p, int x, int w, float* const rows[4])
{
	const float* T = conv.m_Table;
	for (; x < w; ++x)
	{
		const uint8* q = p + 4 * x;
		rows[0][x] = T[q[0]];
		rows[1][x] = T[q[1]];
		rows[2][x] = T[q[2]];
		rows[3][x] = conv.m_flAlpha;
	}
	return x;
}

#if defined(__SSE2__)
// Plain stores: streaming ones that skip the cache measured slower here from these four-wide loops (sixteen bytes a
// store, the lines of a channel written whole or piece by piece), from the table loop at any width (also when it
// fills a few cached lines that are then streamed in bursts: the streamed write then adds to the table's time, where
// plain stores overlap it), and inside a JPEG load at every size: on their own they write a 64 MiB target in less
// than half the time of plain ones, but between the decoder's calls a 2048 x 2048 load took three times as long
// beyond the decode. Prefetching the lines of the next rows for writing while the library decodes measured slower as well: the misses are only moved, not
// hidden. Writing one channel's whole row at a time (four passes over the decoded row), and converting the two rows
// the library gives at once side by side (eight streams of stores), measured slower still; prefetching a few lines
// ahead within the row (for writing, or non-temporally) no faster.
template <bool bMul> int ArithmeticSSE2(const RGBXToFloat_t& conv, const uint8* p, int x, int w, float* const rows[4])
{
	// A product or a correctly rounded quotient: the arithmetic of the table.
	const __m128i lowByte = _mm_set1_epi32(0xFF);
	const __m128 scale = _mm_set1_ps(bMul ? 1.0f / 255.0f : 255.0f);
	const __m128 alpha = _mm_set1_ps(conv.m_flAlpha);
	float *r = rows[0], *g = rows[1], *b = rows[2], *a = rows[3];
	for (; x + 4 <= w; x += 4)
	{
		const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
		const __m128 fr = _mm_cvtepi32_ps(_mm_and_si128(px, lowByte));
		const __m128 fg = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), lowByte));
		const __m128 fb = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), lowByte));
		_mm_storeu_ps(r + x, bMul ? _mm_mul_ps(fr, scale) : _mm_div_ps(fr, scale));
		_mm_storeu_ps(g + x, bMul ? _mm_mul_ps(fg, scale) : _mm_div_ps(fg, scale));
		_mm_storeu_ps(b + x, bMul ? _mm_mul_ps(fb, scale) : _mm_div_ps(fb, scale));
		_mm_storeu_ps(a + x, alpha);
	}
	return x;
}

int TableSSE2(const RGBXToFloat_t& conv, const uint8* p, int x, int w, float* const rows[4])
{
	// Each channel's four values gathered into one vector and stored at once, a quarter of the stores of the
	// texel-by-texel loop (four a texel, which bound it). Taking the bytes out of two 64-bit words instead of twelve
	// byte loads measured no faster.
	const float* T = conv.m_Table;
	const __m128 alpha = _mm_set1_ps(conv.m_flAlpha);
	float *r = rows[0], *g = rows[1], *b = rows[2], *a = rows[3];
	for (; x + 4 <= w; x += 4)
	{
		const uint8* q = p + 4 * x;
		_mm_storeu_ps(r + x, _mm_setr_ps(T[q[0]], T[q[4]], T[q[8]], T[q[12]]));
		_mm_storeu_ps(g + x, _mm_setr_ps(T[q[1]], T[q[5]], T[q[9]], T[q[13]]));
		_mm_storeu_ps(b + x, _mm_setr_ps(T[q[2]], T[q[6]], T[q[10]], T[q[14]]));
		_mm_storeu_ps(a + x, alpha);
	}
	return x;
}

int RowSSE2(const RGBXToFloat_t& conv, const uint8* p, int x, int w, float* const rows[4])
{
	if (!conv.m_bArithmetic)
		return TableSSE2(conv, p, x, w, rows);
	return conv.m_bReciprocal ? ArithmeticSSE2<true>(conv, p, x, w, rows) : ArithmeticSSE2<false>(conv, p, x, w, rows);
}
#endif

#if defined(RGBX_HAVE_AVX2_PATH)
template <bool bMul>
__attribute__((target("avx2"))) int ArithmeticAVX2(const RGBXToFloat_t& conv, const uint8* p, int x, int w,
                                                   float* const rows[4])
{
	const __m256i lowByte = _mm256_set1_epi32(0xFF);
	const __m256 scale = _mm256_set1_ps(bMul ? 1.0f / 255.0f : 255.0f);
	const __m256 alpha = _mm256_set1_ps(conv.m_flAlpha);
	float *r = rows[0], *g = rows[1], *b = rows[2], *a = rows[3];
	auto unit = [&](__m256i px, int nShift) __attribute__((always_inline, target("avx2")))
	{
		const __m256 f = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, nShift), lowByte));
		return bMul ? _mm256_mul_ps(f, scale) : _mm256_div_ps(f, scale);
	};
	for (; x + 8 <= w; x += 8)
	{
		const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x));
		_mm256_storeu_ps(r + x, unit(px, 0));
		_mm256_storeu_ps(g + x, unit(px, 8));
		_mm256_storeu_ps(b + x, unit(px, 16));
		_mm256_storeu_ps(a + x, alpha);
	}
	return x;
}

// The table modes stay with the four-wide loop: the processor's own gather of the eight entries of a channel
// measured slower than those loads one by one.
int RowAVX2(const RGBXToFloat_t& conv, const uint8* p, int x, int w, float* const rows[4])
{
	if (!conv.m_bArithmetic)
		return x;
	return conv.m_bReciprocal ? ArithmeticAVX2<true>(conv, p, x, w, rows) : ArithmeticAVX2<false>(conv, p, x, w, rows);
}

const bool s_bAVX2 = []
{
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2") != 0;
}();
#endif
} // namespace

bool IsRGBXRowPathAvailable(RGBXRowPath_t path)
{
	switch (path)
	{
	case RGBX_ROW_PLAIN:
	case RGBX_ROW_BEST:
		return true;
#if defined(__SSE2__)
	case RGBX_ROW_SSE2:
		return true;
#endif
#if defined(RGBX_HAVE_AVX2_PATH)
	case RGBX_ROW_AVX2:
		return s_bAVX2;
#endif
	default:
		return false;
	}
}

void RGBXRowToFloat(const RGBXToFloat_t& conv, const uint8* pRow, int w, float* const rows[4], RGBXRowPath_t path)
{
	int x = 0;
#if defined(RGBX_HAVE_AVX2_PATH)
	if ((path == RGBX_ROW_AVX2 || path == RGBX_ROW_BEST) && s_bAVX2)
		x = RowAVX2(conv, pRow, x, w, rows);
#endif
#if defined(__SSE2__)
	if (path != RGBX_ROW_PLAIN)
		x = RowSSE2(conv, pRow, x, w, rows);
#endif
	PlainRow(conv, pRow, x, w, rows);
}
