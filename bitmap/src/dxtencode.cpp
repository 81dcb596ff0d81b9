// DXT1/3/5 and the one- and two-channel ATI formats through libsquish's cluster fit.
#include <bitmap/blockencode.h>

#include <squish.h>

#include <vector>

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
	// libsquish reads R, G, B, A; the layout per kind is set up here.
	const std::size_t nTexels = std::size_t(width) * std::size_t(height);
	std::vector<uint8> rgba(nTexels * 4);
	for (std::size_t i = 0; i < nTexels; ++i)
	{
		const uint8* s = pBGRA + 4 * i;
		uint8* d = rgba.data() + 4 * i;
		switch (kind)
		{
		case DXT_KIND_BC1: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 255; break; // no transparent texels
		case DXT_KIND_BC3_NM: d[0] = 0, d[1] = s[1], d[2] = 0, d[3] = s[2]; break;
		default: d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = s[3]; break;
		}
	}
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
	squish::CompressImage(rgba.data(), width, height, pOut, flags, metric);
	return true;
}
} // namespace BlockEncode
