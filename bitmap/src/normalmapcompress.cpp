// Normal maps into DXT5_NM through the compression wrapper.
#include <bitmap/encoderlibs.h>
#include <bitmap/imagetransform.h>

#include <plinth0/logging.h>

#include <cstring>
#include <memory>

namespace ImageLoader
{
// Takes BGRA8888 pixels; pDst must have room for the size the wrapper calculates for DXT5_NM at
// these dimensions.
bool CompressNormalMapToDXT5NM(const uint8* pSrc, uint8* pDst, int width, int height)
{
	if (!pSrc || !pDst || width <= 0 || height <= 0)
		return false;
	ATICompressTexture_t src;
	src.m_nWidth = uint32(width), src.m_nHeight = uint32(height), src.m_nPitch = 0, src.m_nFormat = ATI_FORMAT_BGRA8888;
	// The size is calculated from the dimensions, pitch and format, so those are filled in first;
	// 0 counts as failure.
	src.m_nDataSize = EncoderLibs::ATI_TC_CalculateBufferSize(&src);
	if (src.m_nDataSize == 0)
		return false;
	std::unique_ptr<uint8[]> copy(new uint8[src.m_nDataSize]);
	// The wrapper works on a copy, which keeps the caller's const pixels out of its reach; the
	// unique_ptr frees it on every return.
	std::memcpy(copy.get(), pSrc, src.m_nDataSize);
	src.m_pData = copy.get();

	ATICompressTexture_t dst;
	dst.m_nWidth = src.m_nWidth, dst.m_nHeight = src.m_nHeight, dst.m_nPitch = 0, dst.m_nFormat = ATI_FORMAT_DXT5_NM;
	dst.m_nDataSize = EncoderLibs::ATI_TC_CalculateBufferSize(&dst);
	dst.m_pData = pDst;

	ATICompressOptions_t options;
	options.m_bUseChannelWeighting = 1;
	// DXT5_NM keeps two components of the normal, so blue gets no weight in the error.
	options.m_flWeightRed = 1.0, options.m_flWeightGreen = 1.0, options.m_flWeightBlue = 0.0;
	const int nError = EncoderLibs::ATI_TC_ConvertTexture(&src, &dst, &options);
	if (nError != 0)
	{
		Warning("CompressNormalMapToDXT5NM: error %d from the compression wrapper for a %d x %d normal map\n", nError, width, height);
		return false;
	}
	return true;
}
} // namespace ImageLoader
