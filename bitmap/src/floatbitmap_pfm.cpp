// PFM files: a short text header, then rows of 32-bit little-endian floats, the top row first.
#include <bitmap/floatbitmap.h>
#include <bitmap/imagelimits.h>
#include <bitmap/pfm.h>

#include "bitmapfile.h"
#include "shownpath.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_file.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// Far beyond any allowed side, and far from wrapping: a longer number is shown as this one.
constexpr int64 PFM_SIDE_SATURATION = 999999999999;

// Decimal digits (at most 99 taken), then the byte that ends them is consumed.
bool ReadDecimal(const uint8* p, int64 n, int64& pos, int64& value)
{
	value = 0;
	int nDigits = 0;
	while (pos < n && p[pos] >= '0' && p[pos] <= '9' && nDigits < 99)
	{
		value = value * 10 + (p[pos] - '0');
		if (value > PFM_SIDE_SATURATION)
			value = PFM_SIDE_SATURATION; // refused below, never wraps
		++pos;
		++nDigits;
	}
	if (pos >= n)
		return false;
	++pos;
	return true;
}

// Why a file was refused, for a reader that knows the file's name: what ran out when the data ends before its
// header or its pixels do, or the size when the header claims one beyond the limits. An invalid header leaves it
// empty.
struct PFMRefusal_t
{
	const char* m_pDamage = nullptr;
	bool m_bTooLarge = false;
	int64 m_nWidth = 0, m_nHeight = 0;
};

// Parses and reads the PFM.
bool DecodePFM(FloatBitMap_t* pBitmap, const void* pVoidData, int64 n, PFMRefusal_t* pRefusal)
{
	*pRefusal = PFMRefusal_t();
	const char** ppDamage = &pRefusal->m_pDamage;
	const uint8* p = static_cast<const uint8*>(pVoidData);
	if (!p || n < 2 || p[0] != 'P' || (p[1] != 'f' && p[1] != 'F'))
		return false;
	const int nChannels = p[1] == 'f' ? 1 : 3;
	int64 pos = 2;
	if (pos < n && p[pos] == '\r')
		++pos;
	if (pos >= n)
	{
		*ppDamage = "the file ends inside its header";
		return false;
	}
	if (p[pos] != '\n')
		return false;
	++pos;
	int64 width, height;
	bool bHeader = ReadDecimal(p, n, pos, width) && ReadDecimal(p, n, pos, height);
	while (bHeader && pos < n && p[pos] != '\n')
		++pos;
	if (!bHeader || pos >= n)
	{
		*ppDamage = "the file ends inside its header";
		return false;
	}
	++pos;
	if (!IsImageSizeAllowed(width, height))
	{
		pRefusal->m_bTooLarge = true;
		pRefusal->m_nWidth = width, pRefusal->m_nHeight = height;
		return false;
	}
	const int64 nRowFloats = width * nChannels;
	if (n - pos < nRowFloats * 4 * height)
	{
		*ppDamage = "the pixel data ends before the image does";
		return false;
	}

	pBitmap->Init(int(width), int(height), 1, nChannels == 1 ? FBM_ATTR_RED_MASK : FBM_ATTR_RGB_MASK);
	std::vector<float> row(static_cast<std::size_t>(nRowFloats));
	for (int y = 0; y < height; ++y)
	{
		std::memcpy(row.data(), p + pos, std::size_t(nRowFloats) * 4);
		pos += nRowFloats * 4;
		for (int c = 0; c < nChannels; ++c)
		{
			float* pOut = pBitmap->RowPtr<float>(c, y, 0);
			for (int x = 0; x < width; ++x)
				pOut[x] = row[std::size_t(x) * nChannels + c];
		}
	}
	return true;
}
} // namespace

bool LoadPFMFromMemory(FloatBitMap_t* pBitmap, const void* pVoidData, int64 n)
{
	PFMRefusal_t refusal;
	return DecodePFM(pBitmap, pVoidData, n, &refusal);
}

bool FloatBitMap_t::LoadFromPFM(const char* pFileName)
{
	CUtlBuffer buf;
	if (!BitmapReadFile(pFileName, buf))
		return false;
	PFMRefusal_t refusal;
	if (DecodePFM(this, buf.Base(), buf.TellMaxPut(), &refusal))
		return true;
	if (refusal.m_pDamage)
		Warning("PFM file %s is damaged: %s\n", CShownPath(pFileName).Get(), refusal.m_pDamage);
	else if (refusal.m_bTooLarge)
		Warning("PFM file %s claims an image of %lldx%lld texels, outside the image size limits\n",
			CShownPath(pFileName).Get(), static_cast<long long>(refusal.m_nWidth),
			static_cast<long long>(refusal.m_nHeight));
	return false;
}

bool FloatBitMap_t::WritePFM(const char* pFileName) const
{
	FILE* fp = pFileName ? Z_fopenUTF8(pFileName, "wb") : nullptr;
	if (!fp)
		return false;
	const int nChannels = GetChannelMask() == FBM_ATTR_RED_MASK ? 1 : 3;
	fprintf(fp, "%s\n%d %d\n-1.000000\n", nChannels == 1 ? "Pf" : "PF", Width(), Height());
	std::vector<float> row(std::size_t(Width()) * nChannels);
	bool bOk = true;
	for (int y = 0; y < Height() && Depth() > 0; ++y)
	{
		for (int x = 0; x < Width(); ++x)
			for (int c = 0; c < nChannels; ++c)
				row[std::size_t(x) * nChannels + c] = Pixel(x, y, 0, c);
		bOk &= fwrite(row.data(), sizeof(float), row.size(), fp) == row.size();
	}
	bOk &= fclose(fp) == 0;
	return bOk;
}
