// DXT and ATI decoding (colour, explicit alpha and interpolated blocks) and the image kernels of all block formats.
#include <bitmap/blockdecode.h>

#include "blockframe.h"

#include <mathlib/halffloat.h>
#include <plinth0/parallelfor.h>

#include <cstring>

namespace ImageLoader
{
// Expands one 8-byte colour block: two 565 endpoints, a palette derived from them, then a 2-bit
// palette index per texel, one byte per row with the leftmost texel in the low bits.
void DecodeDXTColorBlock(const uint8* pBlock, uint8 out[16][4])
{
	const uint16 c0 = uint16(pBlock[0] | (pBlock[1] << 8));
	const uint16 c1 = uint16(pBlock[2] | (pBlock[3] << 8));
	uint8 pal[4][4];
	// Repeats the top bits in the freed low bits so that the full byte range is reached: a 5-bit
	// 31 gives 248 + 7 = 255, while 0 stays 0.
	auto widen = [](uint16 c, uint8* o) {
		int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
		o[0] = uint8((r << 3) | (r >> 2));
		o[1] = uint8((g << 2) | (g >> 4));
		o[2] = uint8((b << 3) | (b >> 2));
		o[3] = 255;
	};
	widen(c0, pal[0]);
	widen(c1, pal[1]);
	for (int k = 0; k < 3; ++k)
	{
		// The order of the raw endpoints selects the mode: c0 > c1 gives two blends at thirds,
		// otherwise there is one midpoint and the fourth entry gets alpha 0. For channel values
		// 255 and 0 the thirds are 170 and 85.
		if (c0 > c1)
		{
			pal[2][k] = uint8((2 * pal[0][k] + pal[1][k]) / 3);
			pal[3][k] = uint8((pal[0][k] + 2 * pal[1][k]) / 3);
		}
		else
			pal[2][k] = uint8((pal[0][k] + pal[1][k]) / 2);
	}
	pal[2][3] = 255;
	if (c0 > c1)
		pal[3][3] = 255;
	else
		pal[3][0] = 0, pal[3][1] = 255, pal[3][2] = 255, pal[3][3] = 0;
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
			std::memcpy(out[y * 4 + x], pal[(pBlock[4 + y] >> (2 * x)) & 3], 4);
}

void DecodeDXTInterpolatedBlock(const uint8* pBlock, uint8 out[16])
{
	const int e0 = pBlock[0], e1 = pBlock[1];
	int pal[8] = {e0, e1};
	// With e0 > e1 the palette has six blends in sevenths; otherwise it has four in fifths, which
	// leaves entries 6 and 7 for exact 0 and 255. For e0 = 70 and e1 = 0, pal[2] is 6 * 70 / 7 =
	// 60.
	if (e0 > e1)
		for (int i = 1; i <= 6; ++i)
			pal[i + 1] = ((7 - i) * e0 + i * e1) / 7;
	else
	{
		for (int i = 1; i <= 4; ++i)
			pal[i + 1] = ((5 - i) * e0 + i * e1) / 5;
		pal[6] = 0;
		pal[7] = 255;
	}
	// The 3-bit indices straddle byte boundaries, so the six bytes are joined into one integer
	// first; texel 5, for instance, takes bits 15 to 17.
	uint64 bits = 0;
	for (int i = 0; i < 6; ++i)
		bits |= uint64(pBlock[2 + i]) << (8 * i);
	for (int m = 0; m < 16; ++m)
		out[m] = uint8(pal[(bits >> (3 * m)) & 7]);
}

void DecodeDXTExplicitAlphaBlock(const uint8* pBlock, uint8 out[16])
{
	uint64 bits = 0;
	for (int i = 0; i < 8; ++i)
		bits |= uint64(pBlock[i]) << (8 * i);
	// Multiplying by 17 spreads four bits over the whole byte range: 15 gives 255 and 8 gives 136.
	for (int m = 0; m < 16; ++m)
		out[m] = uint8(((bits >> (4 * m)) & 15) * 17);
}

namespace
{
bool IsDXTTarget(ImageFormat fmt)
{
	switch (fmt)
	{
	case IMAGE_FORMAT_RGBA8888:
	case IMAGE_FORMAT_BGRA8888:
	case IMAGE_FORMAT_BGRX8888:
	case IMAGE_FORMAT_RGB888:
	case IMAGE_FORMAT_BGR888:
	case IMAGE_FORMAT_BGR565:
	case IMAGE_FORMAT_BGRA4444: return true;
	default: return false;
	}
}

// 0: colour only, 1: explicit alpha, 2: interpolated alpha.
bool ConvertDXT(const uint8* pSrc, uint8* pDst, ImageFormat fmt, int width, int height, int nAlphaKind)
{
	if (width <= 0 || height <= 0)
		return false;
	// With alpha, the 8 alpha bytes come first and the colour block follows at offset 8.
	const int nBlockBytes = nAlphaKind ? 16 : 8;
	const int nBpp = BlockFrame::BytesPerTexel(fmt);
	for (int by = 0; by < (height + 3) / 4; ++by)
		BlockFrame::ForEachBlockInRow(pSrc, width, by, nBlockBytes, [&](int bx, const uint8* pBlock) {
			// All 16 texels are decoded even in edge blocks; StoreTile drops those outside the
			// image, so the size need not be a multiple of four.
			uint8 texels[16][4];
			DecodeDXTColorBlock(pBlock + (nAlphaKind ? 8 : 0), texels);
			if (nAlphaKind)
			{
				uint8 alpha[16];
				if (nAlphaKind == 1)
					DecodeDXTExplicitAlphaBlock(pBlock, alpha);
				else
					DecodeDXTInterpolatedBlock(pBlock, alpha);
				// Replaces the alpha that the colour decode left in the texel, so this must come
				// after it.
				for (int i = 0; i < 16; ++i)
					texels[i][3] = alpha[i];
			}
			BlockFrame::StoreTile(pDst, width, height, bx, by, nBpp,
				[&](int i, uint8* p) { BlockFrame::PackTexel(texels[i], p, fmt); });
		});
	return true;
}
} // namespace

bool ConvertFromDXT1(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height)
{
	return IsDXTTarget(dstFormat) && ConvertDXT(pSrc, pDst, dstFormat, width, height, 0);
}

bool ConvertFromDXT3(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height)
{
	// Accepts a narrower set than the DXT1 and DXT5 converters: just the two 8-bit formats that
	// keep all four channels.
	if (dstFormat != IMAGE_FORMAT_BGRA8888 && dstFormat != IMAGE_FORMAT_RGBA8888)
		return false;
	return ConvertDXT(pSrc, pDst, dstFormat, width, height, 1);
}

bool ConvertFromDXT5(const uint8* pSrc, uint8* pDst, ImageFormat dstFormat, int width, int height)
{
	return IsDXTTarget(dstFormat) && ConvertDXT(pSrc, pDst, dstFormat, width, height, 2);
}

// Writes 4-byte texels with the first block's values in byte 2 and the second's in byte 1; with
// one channel, byte 1 stays 0.
void ConvertFromATIN(const uint8* pSrc, uint8* pDst, int width, int height, bool bATI2N)
{
	const int nBlockBytes = bATI2N ? 16 : 8;
	for (int by = 0; by < (height + 3) / 4; ++by)
		BlockFrame::ForEachBlockInRow(pSrc, width, by, nBlockBytes, [&](int bx, const uint8* pBlock) {
			uint8 red[16], green[16] = {};
			DecodeDXTInterpolatedBlock(pBlock, red);
			if (bATI2N)
				DecodeDXTInterpolatedBlock(pBlock + 8, green);
			BlockFrame::StoreTile(pDst, width, height, bx, by, 4, [&](int i, uint8* p) {
				p[0] = 0, p[1] = green[i], p[2] = red[i], p[3] = 0;
			});
		});
}

bool ConvertFromBC6h(const uint8* pSrc, uint8* pDst, ImageFormat fmt, int width, int height, IThreadPool* pPool)
{
	if (width <= 0 || height <= 0)
		return false;
	if (fmt != IMAGE_FORMAT_RGBA8888 && fmt != IMAGE_FORMAT_BGRA8888 && fmt != IMAGE_FORMAT_BGRX8888 &&
		fmt != IMAGE_FORMAT_RGBA16161616F && fmt != IMAGE_FORMAT_RGBA32323232F)
		return false;
	const int nBpp = BlockFrame::BytesPerTexel(fmt);
	// Block rows can run in parallel because each one reads its own blocks and writes its own
	// group of up to four pixel rows. A null pPool selects the global pool.
	ParallelFor(pPool ? pPool : g_pThreadPool, (height + 3) / 4, "EncodeBC7Blocks", [&](int by) {
		BlockFrame::ForEachBlockInRow(pSrc, width, by, 16, [&](int bx, const uint8* pBlock) {
			float texels[16][4];
			DecodeBC6HBlockUnsigned(pBlock, texels);
			BlockFrame::StoreTile(pDst, width, height, bx, by, nBpp, [&](int i, uint8* p) {
				const float* t = texels[i];
				if (fmt == IMAGE_FORMAT_RGBA32323232F)
					std::memcpy(p, t, 16);
				else if (fmt == IMAGE_FORMAT_RGBA16161616F)
				{
					uint16 h[4] = {FloatToHalf(t[0]), FloatToHalf(t[1]), FloatToHalf(t[2]), FloatToHalf(t[3])};
					std::memcpy(p, h, 8);
				}
				else
				{
					uint8 rgba[4];
					for (int c = 0; c < 4; ++c)
					{
						// Clamps to 0..1; written this way it also sends NaN to 0, since NaN > 0
						// is false. The next line rounds to nearest, so 0.5 becomes 128.
						float v = t[c] > 0 ? (t[c] < 1 ? t[c] : 1.0f) : 0.0f;
						rgba[c] = uint8(v * 255.0f + 0.5f);
					}
					BlockFrame::PackTexel(rgba, p, fmt);
				}
			});
		});
	});
	return true;
}

bool ConvertFromBC7(const uint8* pSrc, uint8* pDst, ImageFormat fmt, int width, int height, IThreadPool* pPool)
{
	if (width <= 0 || height <= 0)
		return false;
	// The accepted formats all take four bytes per texel, which is what the fixed 4 passed to
	// StoreTile relies on.
	if (fmt != IMAGE_FORMAT_RGBA8888 && fmt != IMAGE_FORMAT_BGRA8888 && fmt != IMAGE_FORMAT_BGRX8888)
		return false;
	ParallelFor(pPool ? pPool : g_pThreadPool, (height + 3) / 4, "EncodeBC7Blocks", [&](int by) {
		BlockFrame::ForEachBlockInRow(pSrc, width, by, 16, [&](int bx, const uint8* pBlock) {
			uint8 texels[16][4];
			DecodeBC7Block(pBlock, texels);
			BlockFrame::StoreTile(pDst, width, height, bx, by, 4,
				[&](int i, uint8* p) { BlockFrame::PackTexel(texels[i], p, fmt); });
		});
	});
	return true;
}
} // namespace ImageLoader
