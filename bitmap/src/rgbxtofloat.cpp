// RGBX bytes to float channel rows. The build's baseline has SSE2 on x86; the eight-wide path is compiled for AVX2
// on its own and chosen at run time, so the baseline stays as it is.
#include "rgbxtofloat.h"

#include <algorithm>
#include <cstdint>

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
// plain stores overlap it), and inside a JPEG load for the smaller targets, which stay cached for the caller. Only
// the eight-wide arithmetic below streams, for large targets (see RGBXToFloat_t::m_bStream). Prefetching the lines
// of the next rows for writing while the library decodes measured slower as well: the misses are only moved, not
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
template <bool bStream> __attribute__((target("avx2"))) inline void StoreAVX2(float* p, __m256 v)
{
	if constexpr (bStream)
		_mm256_stream_ps(p, v);
	else
		_mm256_storeu_ps(p, v);
}

// bStream: stores that bypass the caches, from a line boundary of every row to the caller's bound a whole number of
// 64-byte lines on, each line of a channel in two stores back to back (sixteen texels a step, in registers: arrays of
// vectors went through the stack). On their own they write a 64 MiB target in about three quarters of the time of
// plain ones here, but a 16 MiB one written again while it stays in the last-level cache in twice the time.
template <bool bMul, bool bStream>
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
	if constexpr (bStream)
	{
		// Sixteen texels a step, a line of each channel.
		for (; x + 16 <= w; x += 16)
		{
			const __m256i p0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x));
			const __m256i p1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x + 32));
			StoreAVX2<true>(r + x, unit(p0, 0));
			StoreAVX2<true>(r + x + 8, unit(p1, 0));
			StoreAVX2<true>(g + x, unit(p0, 8));
			StoreAVX2<true>(g + x + 8, unit(p1, 8));
			StoreAVX2<true>(b + x, unit(p0, 16));
			StoreAVX2<true>(b + x + 8, unit(p1, 16));
			StoreAVX2<true>(a + x, alpha);
			StoreAVX2<true>(a + x + 8, alpha);
		}
		return x;
	}
	for (; x + 8 <= w; x += 8)
	{
		const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 4 * x));
		StoreAVX2<false>(r + x, unit(px, 0));
		StoreAVX2<false>(g + x, unit(px, 8));
		StoreAVX2<false>(b + x, unit(px, 16));
		StoreAVX2<false>(a + x, alpha);
	}
	return x;
}

// The table modes stay with the four-wide loop: the processor's own gather of the eight entries of a channel
// measured slower than those loads one by one.
template <bool bStream> int RowAVX2(const RGBXToFloat_t& conv, const uint8* p, int x, int w, float* const rows[4])
{
	if (!conv.m_bArithmetic)
		return x;
	return conv.m_bReciprocal ? ArithmeticAVX2<true, bStream>(conv, p, x, w, rows)
	                          : ArithmeticAVX2<false, bStream>(conv, p, x, w, rows);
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
	{
		// Streamed where every row starts at the same offset within a line: the partial line at the start with
		// plain stores, then whole lines; the partial line at the end below, plainly.
		constexpr std::uintptr_t LINE = 64;
		const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(rows[0]) % LINE;
		bool bStream = conv.m_bStream && conv.m_bArithmetic && offset % sizeof(float) == 0;
		for (int c = 1; c < 4; ++c)
			bStream = bStream && reinterpret_cast<std::uintptr_t>(rows[c]) % LINE == offset;
		if (bStream)
		{
			constexpr int LINE_TEXELS = int(LINE / sizeof(float));
			const int nHead = std::min(w, int((LINE - offset) % LINE / sizeof(float)));
			x = PlainRow(conv, pRow, x, nHead, rows);
			x = RowAVX2<true>(conv, pRow, x, x + (w - x) / LINE_TEXELS * LINE_TEXELS, rows);
		}
		x = RowAVX2<false>(conv, pRow, x, w, rows);
	}
#endif
#if defined(__SSE2__)
	if (path != RGBX_ROW_PLAIN)
		x = RowSSE2(conv, pRow, x, w, rows);
#endif
	PlainRow(conv, pRow, x, w, rows);
}

void RGBXStreamFence()
{
#if defined(__SSE2__)
	_mm_sfence();
#endif
}
