// Block decoders on encoded images and arbitrary bytes: whole images through the format conversion (which picks
// the decoder and the destination packing), and every block through the single-block decoders.
#include <bitmap/blockdecode.h>
#include <bitmap/imageconvert.h>

#include "fuzz_blocks_input.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < FUZZ_BLOCKS_HEADER)
		return 0;
	const ImageFormat fmt = g_FuzzBlockFormats[data[0] % std::size(g_FuzzBlockFormats)];
	const ImageFormat dst = g_FuzzBlockTargets[data[1] % std::size(g_FuzzBlockTargets)];
	const int w = 1 + data[2] % FUZZ_BLOCKS_MAX_SIDE, h = 1 + data[3] % FUZZ_BLOCKS_MAX_SIDE;
	const uint8_t* payload = data + FUZZ_BLOCKS_HEADER;
	const std::size_t nPayload = size - FUZZ_BLOCKS_HEADER;

	// The source is exactly the image's size, so any read past it is caught; short inputs repeat.
	const int nSrc = ImageLoader::GetMemRequired(w, h, 1, 1, fmt);
	const int nDst = ImageLoader::GetMemRequired(w, h, 1, 1, dst);
	if (nSrc <= 0 || nDst <= 0)
		abort();
	std::vector<uint8> src(static_cast<std::size_t>(nSrc), 0);
	for (std::size_t i = 0; nPayload && i < src.size(); ++i)
		src[i] = payload[i % nPayload];
	std::vector<uint8> out(static_cast<std::size_t>(nDst));
	ImageLoader::ConvertImageFormat(src.data(), fmt, out.data(), dst, w, h);

	// BC7 to RGBA8888 must give the texels of the block decoder wherever the image covers them.
	if (fmt == IMAGE_FORMAT_BC7 && dst == IMAGE_FORMAT_RGBA8888)
	{
		const int bw = (w + 3) / 4;
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
			{
				uint8 texels[16][4];
				ImageLoader::DecodeBC7Block(&src[(std::size_t(y / 4) * bw + x / 4) * 16], texels);
				if (std::memcmp(texels[(y % 4) * 4 + x % 4], &out[(std::size_t(y) * w + x) * 4], 4) != 0)
					abort();
			}
	}

	// The single-block decoders over the raw payload, 16 bytes at a time.
	for (std::size_t off = 0; off + 16 <= nPayload && off < 4096; off += 16)
	{
		const uint8* b = payload + off;
		uint8 rgba[16][4], values[16];
		float hdr[16][4];
		ImageLoader::DecodeDXTColorBlock(b, rgba);
		ImageLoader::DecodeDXTInterpolatedBlock(b, values);
		ImageLoader::DecodeDXTExplicitAlphaBlock(b, values);
		ImageLoader::DecodeBC6HBlockUnsigned(b, hdr);
		ImageLoader::DecodeBC7Block(b, rgba);
		ImageLoader::DecodeETC2RGBBlock(b, rgba);
		ImageLoader::DecodeEACBlock(b, values);
	}
	return 0;
}
