// DXT1/3/5 and the one- and two-channel ATI formats through libsquish's cluster fit, block by block on the thread
// pool.
#include <bitmap/blockencode.h>

#include "poolrun.h"

#include <squish.h>

#include <atomic>

namespace BlockEncode
{
uint64 DXTImageSize(int width, int height, DXTKind_t kind)
{
	if (width <= 0 || height <= 0)
		return 0;
	const uint64 nBlocks = uint64((width + 3) / 4) * uint64((height + 3) / 4);
	return nBlocks * ((kind == DXT_KIND_BC1 || kind == DXT_KIND_BC1_ONEBITALPHA || kind == DXT_KIND_BC4) ? 8 : 16);
}

bool EncodeDXTImage(const uint8* pBGRA, int width, int height, DXTKind_t kind, const float* pWeights, uint8* pOut)
{
	if (!pBGRA || !pOut || width <= 0 || height <= 0)
		return false;
	int flags = squish::kColourClusterFit;
	switch (kind)
	{
	case DXT_KIND_BC1:
	case DXT_KIND_BC1_ONEBITALPHA: flags |= squish::kDxt1; break;
	case DXT_KIND_BC2: flags |= squish::kDxt3; break;
	case DXT_KIND_BC3:
	case DXT_KIND_BC3_NM: flags |= squish::kDxt5; break;
	case DXT_KIND_BC4: flags = squish::kBc4; break;
	case DXT_KIND_BC5: flags = squish::kBc5; break;
	}
	float metric[3] = {1.0f, 1.0f, 1.0f};
	if (pWeights)
		metric[0] = pWeights[0], metric[1] = pWeights[1], metric[2] = pWeights[2];
	if (kind == DXT_KIND_BC3_NM)
		metric[0] = metric[2] = 0.0f, metric[1] = 1.0f; // only green is stored in the colour block

	// Block rows from a shared counter on the pool. Each block is gathered as libsquish reads it (R, G, B, A, laid
	// out per kind), with the texels past the image's edge masked off as its whole-image call does.
	const int nBlocksX = (width + 3) / 4, nBlocksY = (height + 3) / 4;
	const std::size_t nBlockBytes = std::size_t(DXTImageSize(4, 4, kind));
	std::atomic<int> nextRow{0};
	auto work = [&]() {
		for (int by = nextRow.fetch_add(1); by < nBlocksY; by = nextRow.fetch_add(1))
		{
			uint8* out = pOut + std::size_t(by) * nBlocksX * nBlockBytes;
			for (int bx = 0; bx < nBlocksX; ++bx, out += nBlockBytes)
			{
				uint8 rgba[16][4] = {};
				int mask = 0;
				for (int i = 0; i < 16; ++i)
				{
					const int x = 4 * bx + i % 4, y = 4 * by + i / 4;
					if (x >= width || y >= height)
						continue;
					mask |= 1 << i;
					const uint8* s = pBGRA + (std::size_t(y) * width + x) * 4;
					uint8* d = rgba[i];
					switch (kind)
					{
					case DXT_KIND_BC1: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255; break; // no transparent texels
					case DXT_KIND_BC3_NM: d[0] = 0, d[1] = s[1], d[2] = 0, d[3] = s[2]; break;
					default: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3]; break;
					}
				}
				squish::CompressMasked(&rgba[0][0], mask, out, flags, metric);
			}
		}
	};
	if (nBlocksY > 1)
		RunWorkers(0, "BlockEncode::EncodeDXTImage", work);
	else
		work();
	return true;
}
} // namespace BlockEncode
