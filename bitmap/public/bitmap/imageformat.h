// Pixel formats: the enumeration, the constant table that describes each one, and the size of images and mip chains.
#pragma once

#include <plinth0/platform.h>

enum ImageFormat : int32
{
	IMAGE_FORMAT_UNKNOWN = -1,
	IMAGE_FORMAT_RGBA8888 = 0,
	IMAGE_FORMAT_ABGR8888,
	IMAGE_FORMAT_RGB888,
	IMAGE_FORMAT_BGR888,
	IMAGE_FORMAT_RGB565,
	IMAGE_FORMAT_I8,
	IMAGE_FORMAT_IA88,
	IMAGE_FORMAT_A8,
	IMAGE_FORMAT_ARGB8888,
	IMAGE_FORMAT_BGRA8888,
	IMAGE_FORMAT_BGRX8888, // 10
	IMAGE_FORMAT_BGR565,
	IMAGE_FORMAT_BGRA4444,
	IMAGE_FORMAT_UV88,
	IMAGE_FORMAT_UVWQ8888,
	IMAGE_FORMAT_RGBA16161616F,
	IMAGE_FORMAT_RGBA16161616,
	IMAGE_FORMAT_R32F,
	IMAGE_FORMAT_RGB323232F,
	IMAGE_FORMAT_RGBA32323232F,
	IMAGE_FORMAT_DXT1, // 20
	IMAGE_FORMAT_DXT1_ONEBITALPHA,
	IMAGE_FORMAT_DXT3,
	IMAGE_FORMAT_DXT5,
	IMAGE_FORMAT_ATI1N,
	IMAGE_FORMAT_ATI2N,
	IMAGE_FORMAT_BC6H,
	IMAGE_FORMAT_BC7,
	IMAGE_FORMAT_DXT5_NM,
	IMAGE_FORMAT_R8G8B8_ETC2,
	IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, // 30
	IMAGE_FORMAT_R11_EAC,
	IMAGE_FORMAT_RG11_EAC,
	IMAGE_FORMAT_RG1616F,
	IMAGE_FORMAT_RG3232F,
	IMAGE_FORMAT_RGBX8888,
	IMAGE_FORMAT_NV_NULL,
	IMAGE_FORMAT_RGBA1010102,
	IMAGE_FORMAT_BGRA1010102,
	IMAGE_FORMAT_R16F,
	IMAGE_FORMAT_D16, // 40
	IMAGE_FORMAT_D32,
	IMAGE_FORMAT_D24S8,
	IMAGE_FORMAT_LINEAR_D24S8,
	IMAGE_FORMAT_D24X8,
	IMAGE_FORMAT_D24FS8,
	IMAGE_FORMAT_D16_SHADOW,
	IMAGE_FORMAT_D24X8_SHADOW,
	IMAGE_FORMAT_D32FS8,
	IMAGE_FORMAT_RG1616,
	IMAGE_FORMAT_R16, // 50
	IMAGE_FORMAT_RGBA8888_LINEAR,
	IMAGE_FORMAT_BGRA8888_LINEAR,
	IMAGE_FORMAT_BGRX8888_LINEAR,
	IMAGE_FORMAT_R32_UINT,
	IMAGE_FORMAT_RGBA32323232_UINT,
	IMAGE_FORMAT_R8_UINT,
	IMAGE_FORMAT_R8G8_UINT,
	IMAGE_FORMAT_R32G32_UINT,
	IMAGE_FORMAT_R16_UINT,
	IMAGE_FORMAT_R16G16_UINT, // 60
	IMAGE_FORMAT_R11G11B10_FLOAT,
	IMAGE_FORMAT_R9G9B9E5_FLOAT,
	IMAGE_FORMAT_R32_SINT,
	IMAGE_FORMAT_RGBA8888_UINT,
	IMAGE_FORMAT_IMC2,
	IMAGE_FORMAT_NV12, // 66

	NUM_IMAGE_FORMATS
};

enum ImageFormatFlags_t : uint32
{
	IMAGE_FORMAT_FLAG_BLOCK_COMPRESSED = 0x01,
	IMAGE_FORMAT_FLAG_FLOAT = 0x02,
	IMAGE_FORMAT_FLAG_DEPTH = 0x04,
	IMAGE_FORMAT_FLAG_0x08 = 0x08,
	IMAGE_FORMAT_FLAG_0x10 = 0x10,
};

struct ImageFormatInfo_t
{
	const char* m_pName;
	uint8 m_nNumBytes; // a marker for block formats, never used for sizes
	uint8 m_nNumRedBits;
	uint8 m_nNumGreenBits;
	uint8 m_nNumBlueBits;
	uint8 m_nNumAlphaBits;
	uint8 m_nNumDepthBits;
	uint8 m_nNumStencilBits;
	uint8 m_nBlockBytes; // bytes of one 4x4 block; 0 for per-texel formats
	uint32 m_nFlags;
	ImageFormat m_RelatedFormats[3];

	bool IsBlockCompressed() const { return (m_nFlags & IMAGE_FORMAT_FLAG_BLOCK_COMPRESSED) != 0; }
};

namespace ImageLoader
{
// Row of the format table; valid for IMAGE_FORMAT_UNKNOWN to IMAGE_FORMAT_NV12 (not checked).
const ImageFormatInfo_t* ImageFormatInfo(ImageFormat fmt);
// The format's name, "UNKNOWN" also for values outside the table.
const char* GetImageFormatName(ImageFormat fmt);
// True for every value of the table, UNKNOWN included.
bool IsValidImageFormat(int fmt);

// Bytes of an image with nMipCount levels (0: the full chain), the largest first. pRowCount, when given, receives
// the rows of a single level (block rows for block formats) and 0 for chains. Returns -1 when the size does not fit
// in 31 bits, so that no caller sizes a buffer from a wrapped number.
int GetMemRequired(int width, int height, int depth, int nMipCount, ImageFormat fmt, int* pRowCount = nullptr);
// The same in 64 bits, never wrapping (negative dimensions count as 0).
int64 GetMemRequired64(int width, int height, int depth, int nMipCount, ImageFormat fmt);
// Bytes of the levels smaller than nLevel within a chain of nMipCount levels, each counted nImagesPerLevel times.
int GetMipLevelOffset(int width, int height, int depth, int nMipCount, ImageFormat fmt, int nLevel, int nImagesPerLevel);
// Levels of a full chain down to 1x1x1; 0 when width or height is below 1.
int CountMipLevels(int width, int height, int depth);
} // namespace ImageLoader
