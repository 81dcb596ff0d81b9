// JPEG straight into a float bitmap: each decoded row is converted into the channel rows while it is still in the
// cache (four texels at a time for the linear modes, a 256-entry table for the others), with no whole-image 8-bit
// copy in between.
#include <bitmap/floatbitmap.h>

#include "bytetofloat.h"
#include "jpegrows.h"

#include <cstdint>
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
		// Streaming pays off once the float image (16 bytes a texel) is well beyond the caches.
		m_bStream = false && int64(nWidth) * nHeight >= (int64(1) << 20);
		// Four bytes a pixel (the fourth is 255): whole 32-bit pixels suit the vector conversion.
		m_Row.resize(std::size_t(nWidth) * 4);
		return true;
	}

	uint8* RowBuffer(int) override { return m_Row.data(); }

	void RowDone(int y) override
	{
		const int w = m_Bitmap.Width();
		const uint8* p = m_Row.data();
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
			const bool bMul = m_bReciprocal;
			auto convert = [&](auto store) {
				for (; x + 4 <= w; x += 4)
				{
					const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * x));
					const __m128 fr = _mm_cvtepi32_ps(_mm_and_si128(px, lowByte));
					const __m128 fg = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 8), lowByte));
					const __m128 fb = _mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(px, 16), lowByte));
					store(r + x, bMul ? _mm_mul_ps(fr, scale) : _mm_div_ps(fr, scale));
					store(g + x, bMul ? _mm_mul_ps(fg, scale) : _mm_div_ps(fg, scale));
					store(b + x, bMul ? _mm_mul_ps(fb, scale) : _mm_div_ps(fb, scale));
					store(a + x, alpha);
				}
			};
			// A large image goes past the caches anyway: streaming stores skip reading each line before it is
			// overwritten. They need 16-byte aligned rows.
			const bool bAligned = ((reinterpret_cast<uintptr_t>(r) | reinterpret_cast<uintptr_t>(g) |
									  reinterpret_cast<uintptr_t>(b) | reinterpret_cast<uintptr_t>(a)) & 15) == 0;
			if (m_bStream && bAligned)
			{
				convert([](float* d, __m128 v) { _mm_stream_ps(d, v); });
				m_bStreamed = true;
			}
			else
				convert([](float* d, __m128 v) { _mm_storeu_ps(d, v); });
		}
#endif
		const float* T = m_Table;
		const float flAlpha = m_flAlpha;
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
	bool m_bStream = false;

public:
	// Streaming stores were used: they must be fenced before the bitmap is handed on.
	bool m_bStreamed = false;

private:
	std::vector<uint8> m_Row;
};
} // namespace

bool FloatBitMap_t::LoadFromInMemoryJPG(const void* pData, uint64 nSize, int nGammaMode)
{
	// Decoded into a bitmap of its own first, so a failure leaves this one as it was.
	FloatBitMap_t image;
	CFloatRowSink sink(image, nGammaMode);
	const bool bOk = JPEGDecodeRows(pData, nSize, true, sink, nullptr);
#if defined(__SSE2__)
	if (sink.m_bStreamed)
		_mm_sfence();
#endif
	if (!bOk)
		return false;
	if (sink.m_bGammaStepAfter)
		image.ConvertGammaToLinear(nGammaMode);
	FreeMemory();
	image.MoveContentsTo(*this);
	return true;
}
