/*
 * Sizes, fills and copies float bitmaps whose four channels are each stored either per pixel or as
 * one constant. The sized constructors, InitLike and CopyFloatBitmap go through Init, which keeps
 * the present block when its layout fits and otherwise purges and allocates. Pixels come after
 * that, from another bitmap or a converted byte image. ConvertGammaToLinear then linearises the
 * stored colours in place, sharing its exponents with BuildByteToFloatTable, which does the same
 * job for byte input.
 */
#include <bitmap/floatbitmap.h>

#include <bitmap/bytebitmap.h>
#include <bitmap/imageconvert.h>

#include "bytetofloat.h"

#include <mathlib/colorconversion.h>
#include <plinth0/logging.h>
#include <plinth0/memalloc.h>
#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cstring>

float FloatBitMap_t::s_DummyRow[FloatBitMap_t::DUMMY_ROW_SIZE];

namespace
{
const char* const s_ChannelNames[FBM_ATTR_COUNT] = {"Red", "Green", "Blue", "Alpha"};
// Exponents of the power-law gamma modes, by mode.
const float s_flGammaPowers[] = {0, 0, 0, 1.8f, 2.0f, 2.2f, 1.0f};
} // namespace

bool BuildByteToFloatTable(float table[256], int nGammaMode, bool bReciprocal)
{
	// A mode out of range leaves the table untouched. The test also guards the exponent lookup
	// below.
	if (nGammaMode < 0 || nGammaMode > FBM_GAMMA_1_0)
		return false;
	for (int b = 0; b < 256; ++b)
	{
		// The sRGB branch reads its own table and ignores v, so bReciprocal makes no difference
		// there.
		const float v = ByteToUnit(uint8(b), bReciprocal);
		if (nGammaMode == FBM_GAMMA_NONE || nGammaMode == FBM_GAMMA_LINEAR)
			table[b] = v;
		else if (nGammaMode == FBM_GAMMA_SRGB)
			table[b] = g_Mathlib_GammaToLinearByteTable[b];
		else
			table[b] = Z_powf(v, s_flGammaPowers[nGammaMode]);
	}
	return true;
}

FloatBitMap_t::FloatBitMap_t() = default;

FloatBitMap_t::FloatBitMap_t(int nWidth, int nHeight, int nDepth, int nChannelMask)
{
	Init(nWidth, nHeight, nDepth, nChannelMask);
}

// The copy stores all four channels per pixel, whatever the source stores. A channel the source
// holds only as a constant arrives as 0, or 1 for alpha, by the rule in LoadFromFloatBitmap.
FloatBitMap_t::FloatBitMap_t(const FloatBitMap_t* pSource)
{
	Init(pSource->Width(), pSource->Height(), pSource->Depth(), FBM_ATTR_RGBA_MASK);
	LoadFromFloatBitmap(pSource);
}

FloatBitMap_t::FloatBitMap_t(const ByteBitmap_t* pImage)
{
	// Alpha is stored only when the source format has alpha bits; otherwise Init sets it to the
	// constant 1 and only three channels are read below.
	const bool bAlpha = ImageLoader::IsValidImageFormat(pImage->m_ImageFormat) &&
						ImageLoader::ImageFormatInfo(pImage->m_ImageFormat)->m_nNumAlphaBits != 0;
	const int nChannels = bAlpha ? 4 : 3;
	Init(pImage->m_nWidth, pImage->m_nHeight, 1, bAlpha ? FBM_ATTR_RGBA_MASK : FBM_ATTR_RGB_MASK);
	if (IsEmpty() || !pImage->m_pBuffer)
		return;
	ByteBitmap_t temp;
	if (!temp.Init(pImage->m_nWidth, pImage->m_nHeight, bAlpha ? IMAGE_FORMAT_RGBA8888 : IMAGE_FORMAT_RGB888))
		return;
	if (!ImageLoader::ConvertImageFormat(pImage->m_pBuffer, pImage->m_ImageFormat, temp.m_pBuffer, temp.m_ImageFormat,
			pImage->m_nWidth, pImage->m_nHeight, pImage->m_nStride, 0))
	{
		Warning("FloatBitMap_t: cannot convert an image of format %s\n", ImageLoader::GetImageFormatName(pImage->m_ImageFormat));
		return;
	}
	for (int y = 0; y < Height(); ++y)
	{
		const uint8* pRow = temp.Row(y);
		for (int x = 0; x < Width(); ++x)
			for (int c = 0; c < nChannels; ++c)
				Pixel(x, y, 0, c) = pRow[x * nChannels + c] / 255.0f;
	}
}

// True only when the block already has the layout Init would allocate: the same size, the same
// per-pixel channels, four float attributes and no others, and no separate or external memory.
bool FloatBitMap_t::HasStorageFor(int nWidth, int nHeight, int nDepth, int nChannelMask) const
{
	if (!m_pDataMemory || m_nColumns != nWidth || m_nRows != nHeight || m_nSlices != nDepth ||
		GetPerElementMask() != uint32(nChannelMask & FBM_ATTR_RGBA_MASK))
		return false;
	for (int a = 0; a < MAX_SOA_FIELDS; ++a)
	{
		const SOAAttributeType expected = a < FBM_ATTR_COUNT ? ATTRDATATYPE_FLOAT : ATTRDATATYPE_NONE;
		if (m_nDataType[a] != expected || m_pSeparateDataMemory[a] || m_bExternalMemory[a])
			return false;
	}
	return true;
}

void FloatBitMap_t::Init(int nWidth, int nHeight, int nDepth, int nChannelMask)
{
	nWidth = std::max(nWidth, 0), nHeight = std::max(nHeight, 0), nDepth = std::max(nDepth, 0);
	// Same size and channels: keep the block. Freeing and allocating again hands a large block back to the system,
	// and faulting its pages in anew costs far more than the work done on them (halving into a reused target).
	if (HasStorageFor(nWidth, nHeight, nDepth, nChannelMask))
	{
		// Only the constant channels are reset on this path. The stored ones keep their old
		// pixels, so a caller must write them and not count on zeros.
		for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		{
			if (!HasChannel(c))
				FillAttr(c, 0.0f); // as a freshly zeroed constant block
			SetAttributeName(c, s_ChannelNames[c]);
		}
		// A bitmap without stored alpha reads as opaque.
		if (!(nChannelMask & FBM_ATTR_ALPHA_MASK))
			FillAttr(FBM_ATTR_ALPHA, 1.0f);
		return;
	}
	PurgeData();
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		SetAttributeType(c, ATTRDATATYPE_FLOAT, (nChannelMask & (1 << c)) != 0);
	AllocateData(nWidth, nHeight, nDepth);
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		SetAttributeName(c, s_ChannelNames[c]);
	if (!(nChannelMask & FBM_ATTR_ALPHA_MASK))
		FillAttr(FBM_ATTR_ALPHA, 1.0f);
}

// Unlike CopyFloatBitmap, this carries over the model's constants, such as a fixed alpha of 0.5,
// but copies no pixels.
void FloatBitMap_t::InitLike(int nWidth, int nHeight, int nDepth, const FloatBitMap_t* pModel)
{
	Init(nWidth, nHeight, nDepth, pModel->GetChannelMask());
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		if (!pModel->HasChannel(c))
			FillAttr(c, pModel->ConstantValue(c));
}

void FloatBitMap_t::CopyFloatBitmap(const FloatBitMap_t* pSource)
{
	if (!pSource)
	{
		Warning("FloatBitMap_t::CopyFloatBitmap: Received NULL pointer!\n");
		return;
	}
	if (pSource == this)
		return;
	Init(pSource->Width(), pSource->Height(), pSource->Depth(), pSource->GetChannelMask());
	LoadFromFloatBitmap(pSource);
}

// The channels of this bitmap decide what is copied: one that is constant here is skipped and
// keeps its value, even if the source stores it. A size mismatch changes nothing.
void FloatBitMap_t::LoadFromFloatBitmap(const FloatBitMap_t* pSource)
{
	if (pSource->Width() != Width() || pSource->Height() != Height() || pSource->Depth() != Depth())
	{
		Warning("FloatBitMap_t::LoadFromFloatBitmap: Received improper bitmap size, skipping!\n");
		return;
	}
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
	{
		if (!HasChannel(c))
			continue;
		if (pSource->HasChannel(c))
			CopyAttrFrom(*pSource, c, c);
		else
			FillAttr(c, c == FBM_ATTR_ALPHA ? 1.0f : 0.0f);
	}
}

void FloatBitMap_t::Clear(float r, float g, float b, float a)
{
	const float values[4] = {r, g, b, a};
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		FillAttr(c, values[c]);
}

// Works on stored red, green and blue only; alpha and constant colours keep their values. With
// exponent 2.0 a stored 0.5 becomes 0.25. Running it twice converts twice, so loaders that have
// already linearised must skip it.
void FloatBitMap_t::ConvertGammaToLinear(int nGammaMode)
{
	if (nGammaMode == FBM_GAMMA_NONE || nGammaMode == FBM_GAMMA_LINEAR)
		return;
	// An unknown mode is fatal here, where BuildByteToFloatTable just returns false.
	if (nGammaMode < 0 || nGammaMode > FBM_GAMMA_1_0)
		Plat_FatalError("FloatBitMap_t::ConvertGammaToLinear(320): Conversion not supported yet!\n");
	const float flPower = s_flGammaPowers[nGammaMode];
	for (int c = FBM_ATTR_RED; c <= FBM_ATTR_BLUE; ++c)
	{
		if (!HasChannel(c))
			continue;
		for (int z = 0; z < Depth(); ++z)
			for (int y = 0; y < Height(); ++y)
			{
				float* pRow = RowPtr<float>(c, y, z);
				for (int x = 0; x < Width(); ++x)
					pRow[x] = nGammaMode == FBM_GAMMA_SRGB ? SRGBToLinear(pRow[x]) : Z_powf(pRow[x], flPower);
			}
	}
}

void FloatBitMap_t::FreeMemory()
{
	PurgeData();
}

void FloatBitMap_t::InitializeDummyRow(int nWidth)
{
	Assert(nWidth <= DUMMY_ROW_SIZE);
	// Clamped as well as asserted, so the loop stays inside s_DummyRow even where the assert does
	// not stop the program.
	nWidth = std::clamp(nWidth, 0, int(DUMMY_ROW_SIZE));
	for (int i = 0; i < nWidth; ++i)
		s_DummyRow[i] = 1.0f;
}
