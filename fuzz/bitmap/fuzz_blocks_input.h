// Input layout of the block-decoder target, shared with the seed writer: a byte choosing the block format, a byte
// choosing the destination format, width - 1 and height - 1 (each 1 to 64 texels), then the block data.
#pragma once

#include <bitmap/imageformat.h>

#include <cstdint>
#include <vector>

inline constexpr ImageFormat g_FuzzBlockFormats[] = {
	IMAGE_FORMAT_DXT1,
	IMAGE_FORMAT_DXT1_ONEBITALPHA,
	IMAGE_FORMAT_DXT3,
	IMAGE_FORMAT_DXT5,
	IMAGE_FORMAT_DXT5_NM,
	IMAGE_FORMAT_ATI1N,
	IMAGE_FORMAT_ATI2N,
	IMAGE_FORMAT_BC6H,
	IMAGE_FORMAT_BC7,
	IMAGE_FORMAT_R8G8B8_ETC2,
	IMAGE_FORMAT_R8G8B8A8_ETC2_EAC,
	IMAGE_FORMAT_R11_EAC,
	IMAGE_FORMAT_RG11_EAC,
};

inline constexpr ImageFormat g_FuzzBlockTargets[] = {
	IMAGE_FORMAT_RGBA8888,
	IMAGE_FORMAT_BGRA8888,
	IMAGE_FORMAT_BGRX8888,
	IMAGE_FORMAT_RGB888,
	IMAGE_FORMAT_BGR888,
	IMAGE_FORMAT_BGR565,
	IMAGE_FORMAT_BGRA4444,
	IMAGE_FORMAT_RGBA16161616F,
	IMAGE_FORMAT_RGBA32323232F,
	IMAGE_FORMAT_I8,
	IMAGE_FORMAT_RGBA16161616,
};

constexpr std::size_t FUZZ_BLOCKS_HEADER = 4;
constexpr int FUZZ_BLOCKS_MAX_SIDE = 64;

inline std::vector<std::uint8_t> MakeFuzzBlocksInput(std::uint8_t format, std::uint8_t target, int width, int height)
{
	return {format, target, std::uint8_t(width - 1), std::uint8_t(height - 1)};
}
