// TGA files: reading (types 1, 2, 3 and their run-length forms 9, 10, 11; palettes; either row order) and writing.
#pragma once

#include <bitmap/imageformat.h>

#include <plinth0/utlvector.h>

class CUtlBuffer;

namespace TGALoader
{
// From the 18-byte header: I8 for grey and colour-mapped types (one byte a pixel for any depth up to 8), IA88 for
// 16-bit grey with alpha, ABGR8888 / BGR888 for 32 / 24-bit true colour; other depths fail with a message naming
// the depth. Gamma is always 2.2.
bool GetInfo(const char* pFileName, int* pWidth, int* pHeight, ImageFormat* pFormat, float* pGamma);
// The same from a buffer, left positioned after the header.
bool GetInfoFromBuffer(CUtlBuffer& buf, int* pWidth, int* pHeight, ImageFormat* pFormat, float* pGamma);
// Decodes the TGA at the buffer's read position into pDest in the given format (the whole mip chain with bMipmaps);
// the caller sized pDest for width x height (or the chain). False when width x height is smaller than the image.
bool Load(uint8* pDest, CUtlBuffer& buf, int width, int height, ImageFormat fmt, float flTargetGamma, bool bMipmaps);
// The whole file as RGBA8888: exactly width x height x 4 bytes.
bool LoadRGBA8888(const char* pFileName, CUtlVector<uint8>& outData, int& outWidth, int& outHeight);
// The same from memory.
bool LoadRGBA8888FromBuffer(CUtlBuffer& buf, CUtlVector<uint8>& outData, int& outWidth, int& outHeight);
} // namespace TGALoader

namespace TGAWriter
{
// Appends a TGA: RGBA8888, BGRA8888 and their _LINEAR forms as 32-bit, RGB888, BGR888, BGRX8888 and
// BGRX8888_LINEAR as 24-bit, I8 as 8-bit grey; any other TGA format writes nothing and returns false.
bool WriteToBuffer(const uint8* pImageData, CUtlBuffer& buffer, int width, int height, ImageFormat srcFormat,
	ImageFormat dstFormat);
} // namespace TGAWriter
