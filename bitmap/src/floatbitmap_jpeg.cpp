// JPEG straight into a float bitmap: the library decodes as many rows per call as it can give (up to a small band
// that stays in the first-level cache), and each row is converted from there into the channel rows (eight or four
// texels at a time, by arithmetic for the linear modes, through a 256-entry table for the others), with no
// whole-image 8-bit copy in between and one write of each float (plain stores: see rgbxtofloat.cpp). Beyond the
// decode itself, the load costs about that write of 16 bytes a texel.
#include <bitmap/floatbitmap.h>

#include "bytetofloat.h"
#include "jpegrows.h"
#include "rgbxtofloat.h"

#include <algorithm>
#include <vector>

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
		m_Conv.m_bReciprocal = nWidth >= 4 && nWidth % 4 == 0 && m_nGammaMode != FBM_GAMMA_SRGB;
		m_bGammaStepAfter = !BuildByteToFloatTable(m_Conv.m_Table, m_nGammaMode, m_Conv.m_bReciprocal);
		if (m_bGammaStepAfter)
			BuildByteToFloatTable(m_Conv.m_Table, FBM_GAMMA_LINEAR, m_Conv.m_bReciprocal);
		m_Conv.m_bArithmetic = m_nGammaMode == FBM_GAMMA_NONE || m_nGammaMode == FBM_GAMMA_LINEAR || m_bGammaStepAfter;
		m_Conv.m_flAlpha = ByteToUnit(255, m_Conv.m_bReciprocal);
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
		float* const rows[4] = {m_Bitmap.RowPtr<float>(FBM_ATTR_RED, y), m_Bitmap.RowPtr<float>(FBM_ATTR_GREEN, y),
		                        m_Bitmap.RowPtr<float>(FBM_ATTR_BLUE, y), m_Bitmap.RowPtr<float>(FBM_ATTR_ALPHA, y)};
		RGBXRowToFloat(m_Conv, RowBuffer(y), m_Bitmap.Width(), rows);
	}

	// A mode the table cannot express: the caller runs the gamma step, which reports it.
	bool m_bGammaStepAfter = false;

private:
	FloatBitMap_t& m_Bitmap;
	const int m_nGammaMode;
	RGBXToFloat_t m_Conv;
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
