// Format conversion into the DXT family and the ATI formats, and normal maps into DXT5_NM, through the compression
// wrapper library.
#include <bitmap/encoderlibs.h>
#include <bitmap/imageconvert.h>
#include <bitmap/imagetransform.h>

#include <plinth0/logging.h>

#include <cstring>
#include <memory>

namespace
{
// Both DXT1 formats share one wrapper code, so the one-bit-alpha choice has to travel separately
// in the options. A result of 0 marks a destination the wrapper path does not handle, and
// CompressWithATIWrapper tests for it before allocating anything.
int DXTCode(ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_DXT1:
	case IMAGE_FORMAT_DXT1_ONEBITALPHA: return ATI_FORMAT_DXT1;
	case IMAGE_FORMAT_DXT3: return ATI_FORMAT_DXT3;
	case IMAGE_FORMAT_DXT5: return ATI_FORMAT_DXT5;
	case IMAGE_FORMAT_DXT5_NM: return ATI_FORMAT_DXT5_NM;
	default: return 0;
	}
}

// Source record of code 1 with a temporary buffer the wrapper sizes.
std::unique_ptr<uint8[]> MakeSource(int width, int height, ATICompressTexture_t& src)
{
	src.m_nWidth = uint32(width), src.m_nHeight = uint32(height), src.m_nPitch = 0;
	src.m_nFormat = ATI_FORMAT_BGRA8888;
	src.m_nDataSize = EncoderLibs::ATI_TC_CalculateBufferSize(&src);
	// Callers write width * height * 4 bytes into the buffer, so a smaller size from the wrapper
	// is refused; a 4 x 4 image needs at least 64. The 64-bit product keeps large dimensions from
	// wrapping round and passing the test.
	if (src.m_nDataSize < uint64(width) * uint64(height) * 4)
		return nullptr;
	std::unique_ptr<uint8[]> p(new uint8[src.m_nDataSize]);
	// The record merely borrows this pointer. The caller must keep the returned unique_ptr alive
	// until Convert has returned.
	src.m_pData = p.get();
	return p;
}

// The wrapper's error code; 0 on success.
int Convert(const ATICompressTexture_t& src, uint8* pDst, uint32 nCode, const ATICompressOptions_t* pOptions)
{
	ATICompressTexture_t dst;
	dst.m_nWidth = src.m_nWidth, dst.m_nHeight = src.m_nHeight, dst.m_nPitch = 0, dst.m_nFormat = nCode;
	// The size comes from the wrapper's own calculation for nCode, not from the caller, so pDst
	// must have room for that many bytes.
	dst.m_nDataSize = EncoderLibs::ATI_TC_CalculateBufferSize(&dst);
	dst.m_pData = pDst;
	return EncoderLibs::ATI_TC_ConvertTexture(&src, &dst, pOptions);
}
} // namespace

namespace ImageLoader
{
bool CompressWithATIWrapper(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width, int height)
{
	const int nCode = DXTCode(dstFormat);
	if (!pSrc || !pDst || width <= 0 || height <= 0 || !nCode)
		return false;
	ATICompressTexture_t src;
	std::unique_ptr<uint8[]> temp = MakeSource(width, height, src);
	if (!temp)
		return false;
	const std::size_t nTexels = std::size_t(width) * std::size_t(height);
	uint8* d = temp.get();
	// Sources without alpha are opaque: an alpha of 0 would make their DXT3, DXT5 and one-bit-alpha DXT1 blocks
	// transparent.
	for (std::size_t i = 0; i < nTexels; ++i, d += 4)
	{
		// Texels are reordered to B, G, R, A to match the record's format: RGBA 10, 20, 30, 40 is
		// stored as 30, 20, 10, 40. An unlisted source format fails on the first texel, before
		// pDst is touched.
		switch (srcFormat)
		{
		case IMAGE_FORMAT_RGBA8888: d[0] = pSrc[4 * i + 2], d[1] = pSrc[4 * i + 1], d[2] = pSrc[4 * i], d[3] = pSrc[4 * i + 3]; break;
		case IMAGE_FORMAT_BGRA8888: d[0] = pSrc[4 * i], d[1] = pSrc[4 * i + 1], d[2] = pSrc[4 * i + 2], d[3] = pSrc[4 * i + 3]; break;
		case IMAGE_FORMAT_RGB888: d[0] = pSrc[3 * i + 2], d[1] = pSrc[3 * i + 1], d[2] = pSrc[3 * i], d[3] = 255; break;
		case IMAGE_FORMAT_BGRX8888: d[0] = pSrc[4 * i], d[1] = pSrc[4 * i + 1], d[2] = pSrc[4 * i + 2], d[3] = 255; break;
		default: return false;
		}
	}
	ATICompressOptions_t options;
	options.m_bUseChannelWeighting = 1;
	options.m_nAdaptive = 1;
	options.m_bOneBitAlpha = dstFormat == IMAGE_FORMAT_DXT1_ONEBITALPHA ? 1 : 0;
	return Convert(src, pDst, uint32(nCode), &options) == 0;
}

bool CompressATINWithATIWrapper(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width, int height)
{
	if (!pSrc || !pDst || width <= 0 || height <= 0 || srcFormat != IMAGE_FORMAT_ARGB8888 ||
		(dstFormat != IMAGE_FORMAT_ATI1N && dstFormat != IMAGE_FORMAT_ATI2N))
		return false;
	ATICompressTexture_t src;
	std::unique_ptr<uint8[]> temp = MakeSource(width, height, src);
	if (!temp)
		return false;
	// MakeSource labelled the record BGRA8888, so the destination code alone conveys the byte
	// order here.
	std::copy(pSrc, pSrc + std::size_t(width) * height * 4, temp.get()); // bytes unchanged: the code says A, R, G, B
	return Convert(src, pDst, dstFormat == IMAGE_FORMAT_ATI1N ? ATI_FORMAT_ATI1N_FROM_ARGB : ATI_FORMAT_ATI2N_FROM_ARGB, nullptr) == 0;
}

// There is no source format parameter: pSrc must hold 4 bytes per texel without row padding, and
// they are passed on unchanged under the BGRA8888 label.
bool CompressNormalMapToDXT5NM(const uint8* pSrc, uint8* pDst, int width, int height)
{
	if (!pSrc || !pDst || width <= 0 || height <= 0)
		return false;
	ATICompressTexture_t src;
	std::unique_ptr<uint8[]> temp = MakeSource(width, height, src);
	if (!temp)
		return false;
	std::memcpy(temp.get(), pSrc, std::size_t(width) * height * 4);
	ATICompressOptions_t options;
	options.m_bUseChannelWeighting = 1;
	// Blue error gets no weight, because the third component of a unit normal can be rebuilt from
	// the other two.
	options.m_flWeightRed = 1.0, options.m_flWeightGreen = 1.0, options.m_flWeightBlue = 0.0;
	const int nError = Convert(src, pDst, ATI_FORMAT_DXT5_NM, &options);
	if (nError != 0)
	{
		Warning("CompressNormalMapToDXT5NM: error %d from the compression wrapper for a %d x %d normal map\n", nError, width, height);
		return false;
	}
	return true;
}
} // namespace ImageLoader
