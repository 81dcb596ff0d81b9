// Block decoding: DXT (BC1-3), ATI (BC4-5), BC6H (unsigned), BC7, ETC2 RGB and EAC, one 4x4 block at a time and
// whole images into uncompressed rows.
#pragma once

#include <bitmap/imageformat.h>

class IThreadPool;

namespace ImageLoader
{
// One block into 16 texels, row by row (texel 4y + x).
void DecodeDXTColorBlock(const uint8* pBlock, uint8 out[16][4]); // BC1 colour rule, alpha 255 or 0
void DecodeDXTInterpolatedBlock(const uint8* pBlock, uint8 out[16]);
void DecodeDXTExplicitAlphaBlock(const uint8* pBlock, uint8 out[16]);
void DecodeBC6HBlockUnsigned(const uint8* pBlock, float out[16][4]); // alpha 1.0; reserved modes give 0
void DecodeBC7Block(const uint8* pBlock, uint8 out[16][4]);			// reserved mode gives 0
void DecodeETC2RGBBlock(const uint8* pBlock, uint8 out[16][4]);		// ETC1 and the T, H and planar modes; alpha 255
void DecodeEACBlock(const uint8* pBlock, uint8 out[16]);			// 8-bit EAC values

// Whole images: packed destination rows of width texels. Edge blocks that the image covers only in part are decoded
// too (their texels inside the image are written).
// DXT1 to RGBA8888, BGRA8888, BGRX8888, RGB888, BGR888, BGR565, BGRA4444.
bool ConvertFromDXT1(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height);
// DXT3 to BGRA8888 or RGBA8888.
bool ConvertFromDXT3(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height);
// DXT5 / DXT5_NM to the seven formats of DXT1 (the 3-byte and 565 forms skip alpha).
bool ConvertFromDXT5(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height);
// ATI1N (one block) or ATI2N (two) to BGRA8888: red from the first, green from the second or 0, blue and alpha 0.
void ConvertFromATIN(const uint8* pSrc, uint8* pDst, int width, int height, bool bATI2N);
// BC6H to RGBA8888, BGRA8888/BGRX8888 (clamped), RGBA16161616F or RGBA32323232F; block rows run on the pool.
bool ConvertFromBC6h(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height,
	IThreadPool* pPool = nullptr);
// BC7 to RGBA8888, BGRA8888 or BGRX8888; block rows run on the pool (null: the process pool).
bool ConvertFromBC7(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height,
	IThreadPool* pPool = nullptr);
} // namespace ImageLoader
