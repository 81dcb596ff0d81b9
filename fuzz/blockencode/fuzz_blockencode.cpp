// Every block format written from a float bitmap of arbitrary size, slices, channels and values (NaN, infinities,
// negatives included): the write must succeed (BC6H only on whole blocks) and the decoders must read every slice.
#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>

#include <plinth0/plat_module.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
const ImageFormat s_Formats[] = {IMAGE_FORMAT_DXT1, IMAGE_FORMAT_DXT1_ONEBITALPHA, IMAGE_FORMAT_DXT3, IMAGE_FORMAT_DXT5,
	IMAGE_FORMAT_DXT5_NM, IMAGE_FORMAT_ATI1N, IMAGE_FORMAT_ATI2N, IMAGE_FORMAT_BC6H, IMAGE_FORMAT_BC7,
	IMAGE_FORMAT_R8G8B8_ETC2, IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, IMAGE_FORMAT_R11_EAC, IMAGE_FORMAT_RG11_EAC};

ImageFormat DecodeTarget(ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_DXT3:
	case IMAGE_FORMAT_ATI1N:
	case IMAGE_FORMAT_ATI2N: return IMAGE_FORMAT_BGRA8888;
	case IMAGE_FORMAT_BC6H: return IMAGE_FORMAT_RGBA32323232F;
	default: return IMAGE_FORMAT_RGBA8888;
	}
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 6)
		return 0;
	static bool s_bPaths = [] {
		const char* folders[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(folders, 1);
		return true;
	}();
	(void)s_bPaths;
	ImageFormat fmt = s_Formats[data[0] % (sizeof(s_Formats) / sizeof(s_Formats[0]))];
	if (fmt == IMAGE_FORMAT_DXT1_ONEBITALPHA)
		fmt = IMAGE_FORMAT_DXT1; // decoded through the same blocks
	const int w = 1 + data[1] % 40, h = 1 + data[2] % 40, d = 1 + data[3] % 3, mask = data[4] & 15;
	FloatBitmapEncodeSettings_t settings;
	settings.m_nFlags = data[5] & 7;
	settings.m_nQuality = int(data[5] >> 3) - 4;
	data += 6, size -= 6;

	FloatBitMap_t bm(w, h, d, mask);
	std::size_t k = 0;
	for (int z = 0; z < d; ++z)
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
				for (int c = 0; c < 4; ++c)
				{
					float v = 0.0f;
					if (size >= 4)
						std::memcpy(&v, data + (k % (size / 4)) * 4, 4);
					++k;
					if (mask & (1 << c))
						bm.Pixel(x, y, z, c) = v;
				}

	const int64 nBytes = ImageLoader::GetMemRequired64(w, h, d, 1, fmt);
	std::vector<uint8> blocks(std::size_t(nBytes) + 16, 0xA5);
	const bool bOk = bm.WriteToBuffer(blocks.data(), uint64(nBytes), fmt, settings);
	const bool bWholeBlocks = w % 4 == 0 && h % 4 == 0;
	if (!bOk && (fmt != IMAGE_FORMAT_BC6H || bWholeBlocks))
		std::abort();
	if (bOk && fmt == IMAGE_FORMAT_BC6H && !bWholeBlocks)
		std::abort();
	for (int i = 0; i < 16; ++i)
		if (blocks[std::size_t(nBytes) + i] != 0xA5)
			std::abort(); // written past the image's size
	if (!bOk)
		return 0;
	// The blocks cover the size rounded up to whole blocks; the decoders read every slice.
	const int pw = (w + 3) & ~3, ph = (h + 3) & ~3;
	const ImageFormat target = DecodeTarget(fmt);
	const int64 nSlice = nBytes / d;
	std::vector<uint8> out(std::size_t(ImageLoader::GetMemRequired64(pw, ph, 1, 1, target)));
	for (int z = 0; z < d; ++z)
		if (!ImageLoader::ConvertImageFormat(blocks.data() + z * nSlice, fmt, out.data(), target, pw, ph))
			std::abort();
	return 0;
}
