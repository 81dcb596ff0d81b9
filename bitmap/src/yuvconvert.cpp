// YUV images (IMAGE_FORMAT_IMC2, IMAGE_FORMAT_NV12) through libyuv.
#include <bitmap/imageconvert.h>

#include <libyuv.h>

#include <cstring>
#include <vector>

namespace ImageLoader
{
// The Y plane comes first, then the chroma rows, which share its stride. Strides are in bytes, and
// 0 means tightly packed rows. A source format other than IMC2 is read as NV12.
bool ConvertFromYUV(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width,
	int height, int srcStride, int dstStride)
{
	const int yStride = srcStride ? srcStride : width;
	const uint8* pY = pSrc;
	const uint8* pChroma = pSrc + std::size_t(height) * yStride;
	const int rgbStride = dstStride ? dstStride : width * (dstFormat == IMAGE_FORMAT_BGR888 ? 3 : 4);
	int result;
	if (srcFormat == IMAGE_FORMAT_IMC2)
	{
		// Each chroma row holds Cr, then Cb at half the stride.
		const uint8* pCr = pChroma;
		// With a stride of 64, each chroma row has Cr at bytes 0 to 31 and Cb from byte 32, so
		// both planes still advance by the full stride.
		const uint8* pCb = pChroma + yStride / 2;
		switch (dstFormat)
		{
		case IMAGE_FORMAT_RGBA8888:
		case IMAGE_FORMAT_RGBX8888:
			// libyuv names these formats by little-endian word, so its ABGR is R, G, B, A in
			// memory, and its RGB24 is B, G, R.
			result = libyuv::I420ToABGR(pY, yStride, pCb, yStride, pCr, yStride, pDst, rgbStride, width, height);
			break;
		case IMAGE_FORMAT_ABGR8888:
			result = libyuv::I420ToRGBA(pY, yStride, pCb, yStride, pCr, yStride, pDst, rgbStride, width, height);
			break;
		case IMAGE_FORMAT_BGR888:
			result = libyuv::I420ToRGB24(pY, yStride, pCb, yStride, pCr, yStride, pDst, rgbStride, width, height);
			break;
		default: return false;
		}
	}
	else
	{
		switch (dstFormat)
		{
		case IMAGE_FORMAT_RGBA8888:
		case IMAGE_FORMAT_RGBX8888:
			result = libyuv::NV12ToABGR(pY, yStride, pChroma, yStride, pDst, rgbStride, width, height);
			break;
		case IMAGE_FORMAT_BGR888:
			result = libyuv::NV12ToRGB24(pY, yStride, pChroma, yStride, pDst, rgbStride, width, height);
			break;
		default: return false;
		}
	}
	return result == 0;
}

// Each source is first written in the IMC2 layout, with Cr and Cb side by side in a row; for NV12
// the rows are then rearranged.
bool ConvertToYUV(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width,
	int height, int srcStride, int dstStride)
{
	const int yStride = dstStride ? dstStride : width;
	uint8* pY = pDst;
	uint8* pChroma = pDst + std::size_t(height) * yStride;
	uint8* pCr = pChroma;
	uint8* pCb = pChroma + yStride / 2;
	const int rgbStride = srcStride ? srcStride : width * (srcFormat == IMAGE_FORMAT_BGR888 ? 3 : 4);
	int result;
	switch (srcFormat)
	{
	case IMAGE_FORMAT_RGBA8888:
	case IMAGE_FORMAT_RGBX8888:
		result = libyuv::ABGRToI420(pSrc, rgbStride, pY, yStride, pCb, yStride, pCr, yStride, width, height);
		break;
	case IMAGE_FORMAT_ABGR8888:
		result = libyuv::RGBAToI420(pSrc, rgbStride, pY, yStride, pCb, yStride, pCr, yStride, width, height);
		break;
	case IMAGE_FORMAT_BGR888:
		result = libyuv::RGB24ToI420(pSrc, rgbStride, pY, yStride, pCb, yStride, pCr, yStride, width, height);
		break;
	default: return false;
	}
	if (result != 0)
		return false;
	if (dstFormat == IMAGE_FORMAT_NV12)
	{
		// Interleave each chroma row in place: pair j becomes Cb(j), Cr(j).
		const int half = width / 2;
		std::vector<uint8> cr(static_cast<std::size_t>(half));
		for (int y = 0; y < height / 2; ++y)
		{
			uint8* row = pChroma + std::size_t(y) * yStride;
			// Both halves are copied out first because the pairs overwrite them: with half = 2 and
			// a stride of 4, Cr0 Cr1 Cb0 Cb1 becomes Cb0 Cr0 Cb1 Cr1.
			std::memcpy(cr.data(), row, std::size_t(half));
			const uint8* cb = row + yStride / 2;
			std::vector<uint8> cbCopy(cb, cb + half);
			for (int j = 0; j < half; ++j)
			{
				row[2 * j] = cbCopy[std::size_t(j)];
				row[2 * j + 1] = cr[std::size_t(j)];
			}
		}
	}
	return true;
}
} // namespace ImageLoader
