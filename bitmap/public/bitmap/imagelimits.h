// Limits on image sizes read from files, checked before any buffer is sized from them.
#pragma once

#include <plinth0/platform.h>

// 65,536 is also the length of the dummy row that row-wise code reads; 2^28 texels keep every byte count of the
// 16-byte-a-texel formats below 2^32.
constexpr int MAX_IMAGE_SIDE = 65536;
constexpr int64 MAX_IMAGE_TEXELS = int64(1) << 28;

inline bool IsImageSizeAllowed(int64 width, int64 height, int64 depth = 1)
{
	return width >= 1 && height >= 1 && depth >= 1 && width <= MAX_IMAGE_SIDE && height <= MAX_IMAGE_SIDE &&
		   depth <= MAX_IMAGE_SIDE && width * height * depth <= MAX_IMAGE_TEXELS;
}

// What one decode of a compressed image may allocate for its pixels, output and working copies each: the PNG decode's
// limit (8192 x 8192 RGBA). A few bytes of compressed data can describe a uniform image of any size, so the size in
// the header, not the file's length, decides what the decode costs.
constexpr int64 MAX_DECODED_IMAGE_BYTES = int64(1) << 28;
