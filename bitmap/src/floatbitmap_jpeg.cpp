// JPEG straight into a float bitmap: the library decodes as many rows per call as it can give (up to a small band
// that stays in the first-level cache), and each row is converted from there into the channel rows (four texels at
// a time, by arithmetic for the linear modes, through a 256-entry table for the others), with no whole-image 8-bit
// copy in between and one write of each float. Beyond the decode itself, the load costs about that write of 16
// bytes a texel.
#include <bitmap/floatbitmap.h>

#include "bytetofloat.h"
#include "jpegrows.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
class CFloatRowSink final : public IJPEGRowSink
{
public:
	CFloatRowSink(FloatBitMap_t& bitmap, int nGammaMode) : m_Bitmap(bitmap), m_nGammaMode(nGammaMode) {}

	bool Begin(int nWidth, int nHeight) override
	{
		m_Bitmap.Init(nWidth, nHeight, 1, FBM_ATTR_RGBA_MASK);
		// The values are those of reading the RGBA8888 decode with LoadFromBuffer: that reader scales by the
		// reciprocal of 255 for widths of whole groups of four and divides otherwise, and keeps alpha out of the
		// gamma step (sRGB reads alpha divided).
		m_bReciprocal = nWidth >= 4 && nWidth % 4 == 0 && m_nGammaMode != FBM_GAMMA_SRGB;
		m_bGammaStepAfter = !BuildByteToFloatTable(m_Table, m_nGammaMode, m_bReciprocal);
		if (m_bGammaStepAfter)
			BuildByteToFloatTable(m_Table, FBM_GAMMA_LINEAR, m_bReciprocal);
		m_bArithmetic = m_nGammaMode == FBM_GAMMA_NONE || m_nGammaMode == FBM_GAMMA_LINEAR || m_bGammaStepAfter;
		m_flAlpha = ByteToUnit(255, m_bReciprocal);
		// Four bytes a pixel (the fourth is 255): whole 32-bit pixels suit the vector conversion.
		m_nRowBytes = std::size_t(nWidth) * 4;
		m_nBand = int(std::clamp<std::size_t>(BAND_BYTES / m_nRowBytes, 1, MAX_BAND_ROWS));
		m_Row.resize(m_nRowBytes * m_nBand);
		return true;
	}

	uint8* RowBuffer(int y) override { return m_Row.data() + m_nRowBytes * std::size_t(y % m_nBand); }
	int BandRows() const override { return m_nBand; }

	void RowDone(int y) override
	{
		const int w = m_Bitmap.Width();
		const uint8* p = RowBuffer(y);
		float* r = m_Bitmap.RowPtr<float>(FBM_ATTR_RED, y);
		float* g = m_Bitmap.RowPtr<float>(FBM_ATTR_GREEN, y);
		float* b = m_Bitmap.RowPtr<float>(FBM_ATTR_BLUE, y);
		float* a = m_Bitmap.RowPtr<float>(FBM_ATTR_ALPHA, y);
		int x = 0;
#if defined(__SSE2__)
		if (m_bArithmetic)
		{
			// Four pixels at a time, the same arithmetic as the table (a product or a correctly rounded quotient).
			const __m128i lowByte = _mm_set1_epi32(0xFF);
			const __m128 scale = _mm_set1_ps(m_bReciprocal ? 1.0f / 255.0f : 255.0f);
			const __m128 alpha = _mm_set1_ps(m_flAlpha);
			// Plain stores: streaming ones that skip the cache measured slower here at every size (whether four
			// texels or a whole line of one channel at a time, or for the alpha row alone), and the caller usually
			// goes on to read the bitmap. That holds for whole aligned lines too (sixteen texels of all four
			// channels at a time from a line boundary, or channel by channel, the partial lines at the row ends
			// stored plainly), and for targets past the last-level cache alone: on their own, streamed stores write
			// a 64 MiB bitmap in about 60% of the time of plain ones, but inside the load they add more than that
			// whole streamed write to the decode, where the plain ones add less than the plain write: the plain
			// stores overlap the library's decoding of the next rows, the streamed ones do not. Prefetching the
			// lines of the next rows for writing while the library decodes measured slower as well: the misses are
			// only moved, not hidden.
			auto convert = [&](auto bMul) {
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
			};
			if (m_bReciprocal)
				convert(std::true_type());
			else
				convert(std::false_type());
		}
#endif
		const float* T = m_Table;
		const float flAlpha = m_flAlpha;
#if defined(__SSE2__)
		if (!m_bArithmetic)
		{
			// Four pixels at a time through the table: each channel's four values are gathered into one vector and
			// stored at once, a quarter of the stores of the texel-by-texel loop (four a texel, which bound it).
			// Taking the bytes out of two 64-bit words instead of twelve byte loads measured no faster.
			const __m128 alpha = _mm_set1_ps(flAlpha);
			for (; x + 4 <= w; x += 4)
			{
				const uint8* q = p + 4 * x;
				_mm_storeu_ps(r + x, _mm_setr_ps(T[q[0]], T[q[4]], T[q[8]], T[q[12]]));
				_mm_storeu_ps(g + x, _mm_setr_ps(T[q[1]], T[q[5]], T[q[9]], T[q[13]]));
				_mm_storeu_ps(b + x, _mm_setr_ps(T[q[2]], T[q[6]], T[q[10]], T[q[14]]));
				_mm_storeu_ps(a + x, alpha);
			}
		}
#endif
		for (; x < w; ++x)
		{
			const uint8* q = p + 4 * x;
			r[x] = T[q[0]];
			g[x] = T[q[1]];
			b[x] = T[q[2]];
			a[x] = flAlpha;
		}
	}

	// A mode the table cannot express: the caller runs the gamma step, which reports it.
	bool m_bGammaStepAfter = false;

private:
	FloatBitMap_t& m_Bitmap;
	const int m_nGammaMode;
	float m_Table[256];
	float m_flAlpha = 1.0f;
	bool m_bReciprocal = false;
	bool m_bArithmetic = false;
	// A band of decoded rows that stays well inside the first-level cache.
	static constexpr std::size_t BAND_BYTES = 16 * 1024;
	static constexpr std::size_t MAX_BAND_ROWS = 16;
	std::size_t m_nRowBytes = 0;
	int m_nBand = 1;
	std::vector<uint8> m_Row;
};
} // namespace

bool FloatBitMap_t::LoadFromInMemoryJPG(const void* pData, uint64 nSize, int nGammaMode)
{
	// Decoded into a bitmap of its own first, so a failure leaves this one as it was.
	FloatBitMap_t image;
	CFloatRowSink sink(image, nGammaMode);
	if (!JPEGDecodeRows(pData, nSize, true, sink, nullptr))
		return false;
	if (sink.m_bGammaStepAfter)
		image.ConvertGammaToLinear(nGammaMode);
	FreeMemory();
	image.MoveContentsTo(*this);
	return true;
}
