/*
 * Flips, turns and re-encodes raw pixel buffers. The mirror and rotate functions move whole texels
 * as opaque bytes, so they ask IsPerTexel first and return false for a format it rejects. The
 * normal map helpers assume four bytes per source pixel and check nothing. Source rows are tightly
 * packed throughout; only the mirrors accept a destination stride, where 0 means tightly packed
 * too.
 */
#include <bitmap/imagetransform.h>

#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// The validity test has to come first, as the format's info is looked up only after it passes.
bool IsPerTexel(ImageFormat fmt)
{
	return ImageLoader::IsValidImageFormat(fmt) && fmt != IMAGE_FORMAT_UNKNOWN &&
		   !ImageLoader::ImageFormatInfo(fmt)->IsBlockCompressed() && ImageLoader::ImageFormatInfo(fmt)->m_nNumBytes > 0;
}

// byte - 127 as a signed byte, 255 saturating at +127 like 254: wrapped, a component of +1 would read as -128.
uint8 SignedFromUnsigned(uint8 b)
{
	// 0 gives -127, 127 gives 0, 128 gives 1, and both 254 and 255 give 127.
	return uint8(std::min<int>(b, 254) - 127);
}
} // namespace

namespace ImageLoader
{
bool MirrorImageHorizontally(const void* pSrc, void* pDst, int width, int height, ImageFormat fmt, int dstStride)
{
	if (!IsPerTexel(fmt))
		return false;
	const int bpp = ImageFormatInfo(fmt)->m_nNumBytes;
	const std::size_t rowBytes = std::size_t(width) * bpp;
	if (!dstStride)
		dstStride = int(rowBytes);
	std::vector<uint8> row(rowBytes);
	for (int y = 0; y < height; ++y)
	{
		const uint8* s = static_cast<const uint8*>(pSrc) + y * rowBytes;
		uint8* d = static_cast<uint8*>(pDst) + std::size_t(y) * dstStride;
		// Through a copy of the row, so that the same buffer works in place.
		std::memcpy(row.data(), s, rowBytes);
		for (int x = 0; x < width; ++x)
			std::memcpy(d + std::size_t(width - 1 - x) * bpp, row.data() + std::size_t(x) * bpp, std::size_t(bpp));
	}
	return true;
}

bool MirrorImageVertically(const void* pSrc, void* pDst, int width, int height, ImageFormat fmt, int dstStride)
{
	if (!IsPerTexel(fmt))
		return false;
	const std::size_t rowBytes = std::size_t(width) * ImageFormatInfo(fmt)->m_nNumBytes;
	if (!dstStride)
		dstStride = int(rowBytes);
	const uint8* s = static_cast<const uint8*>(pSrc);
	uint8* d = static_cast<uint8*>(pDst);
	// In place, a plain copy would overwrite rows still to be read, so rows are swapped in pairs
	// from the outside in. With height 5, rows 0 and 4 then 1 and 3 change places, and row 2
	// stays.
	if (s == d && std::size_t(dstStride) == rowBytes)
	{
		std::vector<uint8> tmp(rowBytes);
		for (int y = 0; y < height / 2; ++y)
		{
			uint8* a = d + y * rowBytes;
			uint8* b = d + (height - 1 - y) * rowBytes;
			std::memcpy(tmp.data(), a, rowBytes);
			std::memcpy(a, b, rowBytes);
			std::memcpy(b, tmp.data(), rowBytes);
		}
		return true;
	}
	for (int y = 0; y < height; ++y)
		std::memmove(d + std::size_t(height - 1 - y) * dstStride, s + y * rowBytes, rowBytes);
	return true;
}

bool RotateSquareImage90CCW(const void* pSrc, void* pDst, int n, ImageFormat fmt)
{
	if (!IsPerTexel(fmt))
		return false;
	if (n < 2)
		return true;
	const int bpp = ImageFormatInfo(fmt)->m_nNumBytes;
	const uint8* s = static_cast<const uint8*>(pSrc);
	uint8* d = static_cast<uint8*>(pDst);
	auto at = [n, bpp](int r, int c) { return (std::size_t(r) * n + c) * bpp; };
	uint8 tmp[4][16];
	for (int r = 0; r < n / 2; ++r)
		for (int c = 0; c < n / 2; ++c)
		{
			// The four texels that the turn moves into one another: result(r, c) = source(c, n - 1 - r).
			const int rs[4] = {r, n - 1 - c, n - 1 - r, c};
			// For n = 4, r = 0, c = 1 the targets are (0,1), (2,0), (3,2), (1,3) and their sources
			// (1,3), (0,1), (2,0), (3,2): the same four texels. All are read into tmp before one
			// is written, which lets pSrc and pDst be the same buffer.
			const int cs[4] = {c, r, n - 1 - c, n - 1 - r};
			for (int k = 0; k < 4; ++k)
				std::memcpy(tmp[k], s + at(cs[k], n - 1 - rs[k]), std::size_t(bpp));
			for (int k = 0; k < 4; ++k)
				std::memcpy(d + at(rs[k], cs[k]), tmp[k], std::size_t(bpp));
		}
	return true;
}

bool RotateSquareImage180(const void* pSrc, void* pDst, int n, ImageFormat fmt)
{
	// The second turn works in place on the first one's result, so pSrc is read only once.
	return RotateSquareImage90CCW(pSrc, pDst, n, fmt) && RotateSquareImage90CCW(pDst, pDst, n, fmt);
}

void RenormalizeNormalMap(uint8* p, int nPixels)
{
	for (int i = 0; i < nPixels; ++i, p += 4)
	{
		// Byte 128 stands for 0 and 255 for +1. (255, 255, 128) becomes (1, 1, 0), normalizes to
		// about (0.707, 0.707, 0) and is stored as (217, 217, 128), the fraction cut off. The
		// fourth byte is left alone.
		Vector v((p[0] - 128) / 127.0f, (p[1] - 128) / 127.0f, (p[2] - 128) / 127.0f);
		NormalizeVectorInPlace(v);
		p[0] = uint8(int(v.x * 127.0f + 128.0f));
		p[1] = uint8(int(v.y * 127.0f + 128.0f));
		p[2] = uint8(int(v.z * 127.0f + 128.0f));
	}
}

void ConvertRGBA8888ToSignedUV88(const uint8* s, int width, int height, uint8* d)
{
	// Counts in 64 bits, so width * height cannot overflow an int; the third and fourth source
	// bytes are dropped.
	for (int64 i = 0; i < int64(width) * height; ++i)
	{
		d[i * 2] = SignedFromUnsigned(s[i * 4]);
		d[i * 2 + 1] = SignedFromUnsigned(s[i * 4 + 1]);
	}
}

void ConvertRGBA8888ToSignedUVWQ8888(const uint8* s, int width, int height, uint8* d)
{
	for (int64 i = 0; i < int64(width) * height * 4; ++i)
		d[i] = SignedFromUnsigned(s[i]);
}
} // namespace ImageLoader
