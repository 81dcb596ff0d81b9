// The system's side of the PNG, JPEG, WebP and TIFF libraries: signature tests and decoders of whole files held in
// memory.
#pragma once

#include <plinth0/platform.h>

class CUtlBuffer;
struct ByteBitmap_t;

// Each reads the first bytes and puts the read position back.
bool IsPNGBuffer(CUtlBuffer& buf);
bool IsWebPBuffer(CUtlBuffer& buf);
bool IsJPEGBuffer(CUtlBuffer& buf);

// On success the output holds height rows of width x 4 bytes (RGBA8888), its put position at their end.
bool PNGDecodeToRGBA8888(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight);
bool WebPDecodeToRGBA8888(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight);
bool JPEGDecodeToRGBA8888(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight,
	uint64* pBytesUsed = nullptr);
// RGB888 rows without bAlpha, RGBA8888 with it.
bool JPEGDecode(const void* pData, uint64 nSize, CUtlBuffer& output, int& outWidth, int& outHeight,
	uint64* pBytesUsed, bool bAlpha);
// A TIFF held in a buffer into the bitmap, in a format chosen from the file.
bool TiffReadFile(CUtlBuffer& buf, ByteBitmap_t* pBitmap, bool bSizeOnly = false, int* pSamplesPerPixel = nullptr);
