// Conversion of one 2D image between any two image formats: copies, fixed float and 16-bit conversions, block
// decoding, YUV through libyuv and a general two-stage conversion through 8-bit RGBA rows.
#pragma once

#include <bitmap/imageformat.h>

namespace ImageLoader
{
// Strides in bytes; 0 means packed rows. False when no path serves the pair (nothing reported).
bool ConvertImageFormat(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width,
	int height, int srcStride = 0, int dstStride = 0);

// Row routines of the general path: nPixels pixels from pSrc to pDst.
using RowConverter_t = void (*)(const uint8* pSrc, uint8* pDst, int nPixels);
// Format row -> RGBA8888 bytes; null when the format has none.
RowConverter_t GetRowUnpacker(ImageFormat fmt);
// RGBA8888 bytes -> format row; null when the format has none.
RowConverter_t GetRowPacker(ImageFormat fmt);

// Half to float of the conversion paths: IEEE decoding, infinities become +-65504 and NaNs 0.
float HalfToFloatSafe(uint16 h);
// Clamp to [0, 1], * 255, + 0.5, truncate; infinities and NaNs count as 0.
uint8 FloatToByteNaNSafe(float f);

// RGBM with a range of 8 from RGB323232F pixels.
void EncodeRGBMToRGBA8888(const float* pSrc, uint8* pDst, int width, int height);
void EncodeRGBMToBGRA8888(const float* pSrc, uint8* pDst, int width, int height);

// ETC decoding; edge blocks of a side that is not a multiple of 4 give only their texels inside the image.
bool DecodeETCToRGBA8888(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, int width, int height);
bool DecodeETCToRG1616(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, int width, int height);
bool DecodeETCToR16(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, int width, int height);

// Packed RGBA8888, RGB888, BGRA8888 or BGRX8888 into DXT1, DXT1_ONEBITALPHA, DXT3, DXT5 or DXT5_NM, and packed
// ARGB8888 into ATI1N (red) or ATI2N (red, green), through the compression wrapper. False when it reports an error.
bool CompressWithATIWrapper(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width, int height);
bool CompressATINWithATIWrapper(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width, int height);

// YUV (IMAGE_FORMAT_IMC2, IMAGE_FORMAT_NV12) through libyuv.
bool ConvertFromYUV(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width,
	int height, int srcStride, int dstStride);
bool ConvertToYUV(const uint8* pSrc, ImageFormat srcFormat, uint8* pDst, ImageFormat dstFormat, int width,
	int height, int srcStride, int dstStride);
} // namespace ImageLoader
