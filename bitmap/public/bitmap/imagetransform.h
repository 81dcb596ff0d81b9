// Mirroring, square rotation, normal-map renormalisation and the signed two- and four-channel forms of 8-bit images.
#pragma once

#include <bitmap/imageformat.h>

namespace ImageLoader
{
// Block-compressed formats are refused; source and destination may be the same buffer. Stride 0: packed rows.
bool MirrorImageHorizontally(const void* pSrc, void* pDst, int width, int height, ImageFormat fmt, int dstStride = 0);
bool MirrorImageVertically(const void* pSrc, void* pDst, int width, int height, ImageFormat fmt, int dstStride = 0);
// Result (r, c) = source (c, n - 1 - r). A side below 2 writes nothing.
bool RotateSquareImage90CCW(const void* pSrc, void* pDst, int nSide, ImageFormat fmt);
bool RotateSquareImage180(const void* pSrc, void* pDst, int nSide, ImageFormat fmt);
void RenormalizeNormalMap(uint8* pRGBA8888, int nPixels);
// A normal map of texels B, G, R, A into DXT5_NM blocks through the compression wrapper: X (red) in the alpha block,
// Y (green) in the colour block. False when the wrapper reports an error (the destination is then not valid).
bool CompressNormalMapToDXT5NM(const uint8* pSrc, uint8* pDst, int width, int height);
void ConvertRGBA8888ToSignedUV88(const uint8* pSrc, int width, int height, uint8* pDst);
void ConvertRGBA8888ToSignedUVWQ8888(const uint8* pSrc, int width, int height, uint8* pDst);
} // namespace ImageLoader
