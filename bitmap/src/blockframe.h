// The frame shared by the block decoders: blocks in rows, each a 4x4 tile of texels, edge tiles cut to the image.
#pragma once

#include <bitmap/imageformat.h>

#include <cstring>

namespace BlockFrame
{
// Stores one decoded RGBA8888 texel in a destination format; false for a format the 8-bit kernels do not write.
inline bool PackTexel(const uint8 rgba[4], uint8* p, ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888: p[0] = rgba[0], p[1] = rgba[1], p[2] = rgba[2], p[3] = rgba[3]; return true;
	case IMAGE_FORMAT_BGRA8888:
	case IMAGE_FORMAT_BGRX8888: p[0] = rgba[2], p[1] = rgba[1], p[2] = rgba[0], p[3] = rgba[3]; return true;
	case IMAGE_FORMAT_RGB888: p[0] = rgba[0], p[1] = rgba[1], p[2] = rgba[2]; return true;
	case IMAGE_FORMAT_BGR888: p[0] = rgba[2], p[1] = rgba[1], p[2] = rgba[0]; return true;
	case IMAGE_FORMAT_BGR565:
	{
		uint16 v = uint16(((rgba[0] >> 3) << 11) | ((rgba[1] >> 2) << 5) | (rgba[2] >> 3));
		std::memcpy(p, &v, 2);
		return true;
	}
	case IMAGE_FORMAT_BGRA4444:
	{
		uint16 v = uint16(((rgba[3] >> 4) << 12) | ((rgba[0] >> 4) << 8) | ((rgba[1] >> 4) << 4) | (rgba[2] >> 4));
		std::memcpy(p, &v, 2);
		return true;
	}
	default: return false;
	}
}

inline int BytesPerTexel(ImageFormat fmt)
{
	return ImageLoader::ImageFormatInfo(fmt)->m_nNumBytes;
}

// Runs fn(blockX, blockY, pBlock) over every block of one block row.
template <typename Fn>
void ForEachBlockInRow(const uint8* pSrc, int width, int blockY, int nBlockBytes, Fn fn)
{
	const int nBlocksX = (width + 3) / 4;
	const uint8* pRow = pSrc + std::size_t(blockY) * nBlocksX * nBlockBytes;
	for (int bx = 0; bx < nBlocksX; ++bx)
		fn(bx, pRow + std::size_t(bx) * nBlockBytes);
}

// Writes the texels of one decoded tile that lie inside the image through store(texelIndex, pDst).
template <typename Store>
void StoreTile(uint8* pDst, int width, int height, int bx, int by, int nBytesPerTexel, Store store)
{
	for (int y = 0; y < 4; ++y)
	{
		const int py = by * 4 + y;
		if (py >= height)
			break;
		for (int x = 0; x < 4; ++x)
		{
			const int px = bx * 4 + x;
			if (px >= width)
				break;
			store(y * 4 + x, pDst + (std::size_t(py) * width + px) * nBytesPerTexel);
		}
	}
}
} // namespace BlockFrame
