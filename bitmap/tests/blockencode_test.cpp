// The block encoders against the decoders: quality floors beside libsquish and stb_dxt on generated images,
// exact solid blocks, and block layouts checked by a small decode of their own.
#include <bitmap/blockdecode.h>
#include <bitmap/blockencode.h>
#include <bitmap/floatbitmap.h>

#include "../src/bcpartitions.h"

#include <mathlib/halffloat.h>

#include <cstring>
#define STB_DXT_IMPLEMENTATION
#include <stb/stb_dxt.h>
#include <squish.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int N = 64; // test images are N x N texels, bytes R, G, B, A

using Image_t = std::vector<uint8>;

Image_t MakeImage(const std::function<void(int x, int y, uint8* px)>& fn)
{
	Image_t img(N * N * 4);
	for (int y = 0; y < N; ++y)
		for (int x = 0; x < N; ++x)
			fn(x, y, &img[(y * N + x) * 4]);
	return img;
}

struct NamedImage_t
{
	const char* m_pName;
	Image_t m_Image;
};

std::vector<NamedImage_t> TestImages()
{
	std::mt19937 rng(1234);
	std::vector<NamedImage_t> images;
	images.push_back({"gradient", MakeImage([](int x, int y, uint8* p) {
		p[0] = uint8(x * 4), p[1] = uint8(y * 4), p[2] = uint8(255 - (x + y) * 2), p[3] = uint8(128 + x);
	})});
	images.push_back({"smooth noise", MakeImage([&](int x, int y, uint8* p) {
		const float v = 0.5f + 0.25f * std::sin(x * 0.3f) + 0.2f * std::cos(y * 0.45f + x * 0.1f);
		p[0] = uint8(v * 255), p[1] = uint8((1 - v) * 200 + 20), p[2] = uint8(rng() % 32 + 100), p[3] = uint8(v * 200 + 40);
	})});
	images.push_back({"hard edges", MakeImage([](int x, int y, uint8* p) {
		const bool a = ((x / 5) + (y / 7)) % 2;
		p[0] = a ? 230 : 20, p[1] = a ? 40 : 200, p[2] = (x > y) ? 250 : 10, p[3] = a ? 255 : 60;
	})});
	images.push_back({"alpha cut-out", MakeImage([](int x, int y, uint8* p) {
		const int dx = x - 32, dy = y - 32;
		p[0] = uint8(x * 3 + 40), p[1] = uint8(200 - y * 2), p[2] = 90, p[3] = dx * dx + dy * dy < 400 ? 255 : 0;
	})});
	return images;
}

double PSNR(const Image_t& a, const Image_t& b, int channelMask)
{
	double sum = 0;
	int n = 0;
	for (std::size_t i = 0; i < a.size(); ++i)
		if (channelMask & (1 << (i % 4)))
			sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]), ++n;
	const double mse = sum / n;
	return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Blocks of an N x N image by a per-block encoder, and back by a per-block decoder.
template <typename Enc> std::vector<uint8> EncodeBlocks(const Image_t& img, int nBlockBytes, Enc enc)
{
	std::vector<uint8> out((N / 4) * (N / 4) * nBlockBytes);
	for (int by = 0; by < N / 4; ++by)
		for (int bx = 0; bx < N / 4; ++bx)
		{
			uint8 block[16][4];
			for (int i = 0; i < 16; ++i)
				std::memcpy(block[i], &img[((by * 4 + i / 4) * N + bx * 4 + i % 4) * 4], 4);
			enc(block, &out[(by * (N / 4) + bx) * nBlockBytes]);
		}
	return out;
}

template <typename Dec> Image_t DecodeBlocks(const std::vector<uint8>& blocks, int nBlockBytes, Dec dec)
{
	Image_t img(N * N * 4);
	for (int by = 0; by < N / 4; ++by)
		for (int bx = 0; bx < N / 4; ++bx)
		{
			uint8 block[16][4];
			dec(&blocks[(by * (N / 4) + bx) * nBlockBytes], block);
			for (int i = 0; i < 16; ++i)
				std::memcpy(&img[((by * 4 + i / 4) * N + bx * 4 + i % 4) * 4], block[i], 4);
		}
	return img;
}

Image_t ToBGRA(const Image_t& rgba)
{
	Image_t bgra(rgba);
	for (std::size_t i = 0; i < bgra.size(); i += 4)
		std::swap(bgra[i], bgra[i + 2]);
	return bgra;
}

// Reference decoders through the library's own whole-image DXT paths.
Image_t DecodeDXT(const std::vector<uint8>& blocks, bool bBC3)
{
	Image_t out(N * N * 4);
	if (bBC3)
		ImageLoader::ConvertFromDXT5(blocks.data(), out.data(), IMAGE_FORMAT_RGBA8888, N, N);
	else
		ImageLoader::ConvertFromDXT1(blocks.data(), out.data(), IMAGE_FORMAT_RGBA8888, N, N);
	return out;
}

Image_t StbDXT(const Image_t& img, bool bAlpha)
{
	const int nBytes = bAlpha ? 16 : 8;
	return DecodeDXT(EncodeBlocks(img, nBytes, [&](uint8 block[16][4], uint8* out) {
		stb_compress_dxt_block(out, &block[0][0], bAlpha ? 1 : 0, STB_DXT_NORMAL);
	}), bAlpha);
}

Image_t Opaque(Image_t img)
{
	for (std::size_t i = 3; i < img.size(); i += 4)
		img[i] = 255;
	return img;
}

Image_t BC7RoundTrip(const Image_t& img, int level)
{
	const BlockEncode::BC7Params_t params = BlockEncode::MakeBC7Params(level, false);
	const std::vector<uint8> blocks = EncodeBlocks(img, 16, [&](uint8 block[16][4], uint8* out) {
		BlockEncode::EncodeBC7Block(block, out, params);
	});
	return DecodeBlocks(blocks, 16, [](const uint8* b, uint8 out[16][4]) { ImageLoader::DecodeBC7Block(b, out); });
}
} // namespace

namespace
{
// The block layouts of the modes the encoder writes (6 and 7, and 1 and 3 for opaque blocks), read from the bits
// alone: this decode keeps its own copy of the two-subset shapes and anchors so that a fault in the library's tables
// shows.
const uint16 s_Shapes2[64] = {
    0xCCCC, 0x8888, 0xEEEE, 0xECC8, 0xC880, 0xFEEC, 0xFEC8, 0xEC80, 0xC800, 0xFFEC, 0xFE80, 0xE800, 0xFFE8,
    0xFF00, 0xFFF0, 0xF000, 0xF710, 0x008E, 0x7100, 0x08CE, 0x008C, 0x7310, 0x3100, 0x8CCE, 0x088C, 0x3110,
    0x6666, 0x366C, 0x17E8, 0x0FF0, 0x718E, 0x399C, 0xAAAA, 0xF0F0, 0x5A5A, 0x33CC, 0x3C3C, 0x55AA, 0x9696,
    0xA55A, 0x73CE, 0x13C8, 0x324C, 0x3BDC, 0x6996, 0xC33C, 0x9966, 0x0660, 0x0272, 0x04E4, 0x4E40, 0x2720,
    0xC936, 0x936C, 0x39C6, 0x639C, 0x9336, 0x9CC6, 0x817E, 0xE718, 0xCCF0, 0x0FCC, 0x7744, 0xEE22,
};
const uint8 s_SecondAnchor[64] = {
    15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 2,  8, 2,  2, 8,
    8,  15, 2,  8,  2,  2,  8,  8,  2,  2,  15, 15, 6,  8,  2,  8,  15, 15, 2, 8,  2, 2,
    2,  15, 15, 6,  6,  2,  6,  8,  15, 15, 2,  2,  15, 15, 15, 15, 15, 2,  2, 15,
};

struct ReadBC7_t
{
	int m_nMode = -1;
	int m_nShape = 0;
	uint8 m_Texels[16][4] = {};
};

// Returns mode -1 for any mode other than 1, 3, 6 and 7, or when the fields do not fill the block exactly.
ReadBC7_t ReadBC7(const uint8 enc[16])
{
	int pos = 0;
	auto bits = [&](int n)
	{
		int v = 0;
		for (int i = 0; i < n; ++i, ++pos)
			v |= ((enc[pos >> 3] >> (pos & 7)) & 1) << i;
		return v;
	};
	ReadBC7_t r;
	int mode = 0;
	while (mode < 8 && !bits(1))
		++mode;
	if (mode != 1 && mode != 3 && mode != 6 && mode != 7)
		return r;
	static const int w2[4] = {0, 21, 43, 64}, w3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
	static const int w4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
	const int nEndpoints = mode == 6 ? 2 : 4, nChannels = mode >= 6 ? 4 : 3;
	const int nBits = mode == 1 ? 6 : (mode == 7 ? 5 : 7), nIndexBits = mode == 6 ? 4 : (mode == 1 ? 3 : 2);
	const int* w = mode == 6 ? w4 : (mode == 1 ? w3 : w2);
	r.m_nShape = mode == 6 ? 0 : bits(6);
	int ep[4][4];
	for (int c = 0; c < nChannels; ++c)
		for (int e = 0; e < nEndpoints; ++e)
			ep[e][c] = bits(nBits);
	int p[4];
	for (int e = 0; e < nEndpoints; ++e)
		p[e] = mode == 1 ? (e % 2 == 0 ? bits(1) : p[e - 1]) : bits(1);
	for (int e = 0; e < nEndpoints; ++e)
		for (int c = 0; c < 4; ++c)
		{
			if (c == nChannels)
			{
				ep[e][c] = 255;
				continue;
			}
			const int x = (ep[e][c] << 1) | p[e], n = nBits + 1;
			ep[e][c] = (x << (8 - n)) | (x >> (2 * n - 8));
		}
	for (int i = 0; i < 16; ++i)
	{
		const int s = mode == 6 ? 0 : (s_Shapes2[r.m_nShape] >> i) & 1;
		const bool bAnchor = i == 0 || (mode != 6 && i == s_SecondAnchor[r.m_nShape]);
		const int idx = bits(nIndexBits - (bAnchor ? 1 : 0));
		for (int c = 0; c < 4; ++c)
			r.m_Texels[i][c] = uint8(((64 - w[idx]) * ep[2 * s][c] + w[idx] * ep[2 * s + 1][c] + 32) >> 6);
	}
	r.m_nMode = pos == 128 ? mode : -1;
	return r;
}

int MaxDifference(const uint8 a[16][4], const uint8 b[16][4])
{
	int d = 0;
	for (int i = 0; i < 16; ++i)
		for (int c = 0; c < 4; ++c)
			d = std::max(d, std::abs(int(a[i][c]) - int(b[i][c])));
	return d;
}

// Four colours, no three on one line: two in each subset of the shape, alternating by texel. Alpha of each colour
// from the table given, or 255.
void FourColourBlock(int shape, uint8 block[16][4], const uint8* pAlpha = nullptr)
{
	static const uint8 colours[4][4] = {
	    {250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}, {240, 240, 240, 255}};
	for (int i = 0; i < 16; ++i)
	{
		const int k = 2 * ((s_Shapes2[shape] >> i) & 1) + (i & 1);
		std::memcpy(block[i], colours[k], 4);
		if (pAlpha)
			block[i][3] = pAlpha[k];
	}
}
} // namespace

// Colour PSNR against stb_dxt's DXT5 at level 3: 2 dB above it or more on every image, with alpha (mode 7 splits the
// blocks that mode 6's single RGBA line cannot follow) and opaque (modes 1 and 3).
TEST(BC7Encode, ColourAgainstDXT5)
{
	const std::vector<NamedImage_t> images = TestImages();
	struct Case_t
	{
		int m_nImage;
		bool m_bOpaque;
		double m_flMargin;
	};
	const Case_t cases[] = {
	    {0, false, 2.0}, {1, false, 3.0}, {2, false, 2.0}, {3, false, 2.0},
	    {0, true, 2.0},  {1, true, 2.0},  {2, true, 2.0},  {3, true, 2.0},
	};
	for (const Case_t& c : cases)
	{
		const Image_t img = c.m_bOpaque ? Opaque(images[c.m_nImage].m_Image) : images[c.m_nImage].m_Image;
		const double bc7 = PSNR(img, BC7RoundTrip(img, 3), 7), dxt5 = PSNR(img, StbDXT(img, true), 7);
		printf("  BC7 colour %-14s %-7s %6.2f dB, stb DXT5 %6.2f dB\n", images[c.m_nImage].m_pName,
		       c.m_bOpaque ? "opaque" : "", bc7, dxt5);
		EXPECT_GE(bc7, dxt5 + c.m_flMargin) << images[c.m_nImage].m_pName << (c.m_bOpaque ? " opaque" : "");
	}
}

TEST(BC7Encode, HigherLevelsNeverWorse)
{
	for (const NamedImage_t& t : TestImages())
		for (const Image_t& img : {t.m_Image, Opaque(t.m_Image)})
		{
			SCOPED_TRACE(t.m_pName);
			EXPECT_GE(PSNR(img, BC7RoundTrip(img, 6), 15) + 1e-9, PSNR(img, BC7RoundTrip(img, 1), 15) - 0.05);
		}
}

TEST(BC7Encode, SolidBlocksAreExact)
{
	const uint8 colours[][4] = {
	    {0, 0, 0, 0}, {255, 255, 255, 255}, {10, 11, 12, 255}, {1, 254, 127, 128}, {37, 200, 99, 3}};
	for (const auto& c : colours)
		for (int level : {1, 3, 6})
		{
			uint8 block[16][4], enc[16], dec[16][4];
			for (auto& px : block)
				std::memcpy(px, c, 4);
			BlockEncode::EncodeBC7Block(block, enc, BlockEncode::MakeBC7Params(level, level == 6));
			ImageLoader::DecodeBC7Block(enc, dec);
			for (int i = 0; i < 16; ++i)
				for (int k = 0; k < 4; ++k)
					EXPECT_EQ(dec[i][k], c[k]) << "colour " << int(c[0]) << "," << int(c[1]) << "," << int(c[2]) << ","
					                           << int(c[3]) << " channel " << k;
		}
}

// Two colours in each subset of a shape: a two-subset mode holds the block within a step (the search finds the shape,
// or another that pairs the four colours as well), where mode 6's one line cannot come near.
TEST(BC7Encode, TwoSubsetBlocksFindTheirShape)
{
	for (int shape : {0, 13, 17, 29, 34, 47, 52, 63})
	{
		SCOPED_TRACE(shape);
		uint8 block[16][4], enc[16], mode6[16];
		FourColourBlock(shape, block);
		BlockEncode::EncodeBC7Block(block, enc, BlockEncode::MakeBC7Params(3, false));
		const ReadBC7_t r = ReadBC7(enc);
		ASSERT_TRUE(r.m_nMode == 1 || r.m_nMode == 3) << r.m_nMode;
		EXPECT_LE(MaxDifference(r.m_Texels, block), 2);

		BlockEncode::EncodeBC7Mode6Block(block, mode6, BlockEncode::MakeBC7Params(3, false));
		const ReadBC7_t r6 = ReadBC7(mode6);
		ASSERT_EQ(r6.m_nMode, 6);
		EXPECT_GT(MaxDifference(r6.m_Texels, block), 40);
	}
}

// Four colours with four alphas, two in each subset: mode 7 holds the block within half a step of its endpoints (5 bits
// a channel and one p-bit shared by the endpoint's four channels: steps of 8), where mode 6's one line cannot come
// near.
TEST(BC7Encode, AlphaBlocksFindTheirShapeInMode7)
{
	const uint8 alphas[][4] = {{0, 255, 128, 64}, {200, 180, 30, 90}, {255, 255, 0, 0}};
	for (int shape : {0, 13, 17, 29, 34, 47, 52, 63})
		for (const auto& a : alphas)
		{
			SCOPED_TRACE(testing::Message() << "shape " << shape << " alpha " << int(a[0]));
			uint8 block[16][4], enc[16], mode6[16];
			FourColourBlock(shape, block, a);
			BlockEncode::EncodeBC7Block(block, enc, BlockEncode::MakeBC7Params(3, false));
			const ReadBC7_t r = ReadBC7(enc);
			ASSERT_EQ(r.m_nMode, 7);
			EXPECT_LE(MaxDifference(r.m_Texels, block), 4);

			BlockEncode::EncodeBC7Mode6Block(block, mode6, BlockEncode::MakeBC7Params(3, false));
			const ReadBC7_t r6 = ReadBC7(mode6);
			ASSERT_EQ(r6.m_nMode, 6);
			EXPECT_GT(MaxDifference(r6.m_Texels, block), 40);
		}
}

// Which modes a block may take: modes 1 and 3 decode alpha as 255, so a block with any alpha below 255 takes 6 or 7,
// and level 1 searches no shapes at all.
TEST(BC7Encode, AlphaBlocksNeverTakeTheOpaqueModes)
{
	enum Expect_t
	{
		OPAQUE_TWO_SUBSET, // 1 or 3
		MODE_6,
		MODE_7,
	};
	struct Case_t
	{
		int m_nLevel;
		int m_nAlphaTexel; // -1: opaque
		Expect_t m_Expect;
	};
	const Case_t cases[] = {{3, -1, OPAQUE_TWO_SUBSET}, {3, 0, MODE_7},  {6, 15, MODE_7},
	                        {1, -1, MODE_6},            {1, 5, MODE_6},  {2, -1, OPAQUE_TWO_SUBSET}, {2, 9, MODE_7}};
	const uint8 alpha = 200;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "level " << c.m_nLevel << " alpha texel " << c.m_nAlphaTexel);
		uint8 block[16][4], enc[16], dec[16][4];
		FourColourBlock(13, block);
		if (c.m_nAlphaTexel >= 0)
			block[c.m_nAlphaTexel][3] = alpha;
		BlockEncode::EncodeBC7Block(block, enc, BlockEncode::MakeBC7Params(c.m_nLevel, false));
		const int mode = ReadBC7(enc).m_nMode;
		switch (c.m_Expect)
		{
		case OPAQUE_TWO_SUBSET: EXPECT_TRUE(mode == 1 || mode == 3) << mode; break;
		case MODE_6: EXPECT_EQ(mode, 6); break;
		case MODE_7: EXPECT_EQ(mode, 7); break;
		}
		ImageLoader::DecodeBC7Block(enc, dec);
		if (c.m_nAlphaTexel >= 0)
		{
			EXPECT_LT(dec[c.m_nAlphaTexel][3], 255); // an opaque mode would read 255
			EXPECT_GE(dec[c.m_nAlphaTexel + 1 - 2 * (c.m_nAlphaTexel & 1)][3], 250); // its neighbour stays near opaque
		}
	}
}

// Every block, whatever mode it takes, reads the same through the library decoder and the small one above; opaque
// blocks stay exactly opaque. Blocks come from the test images (which take all four modes) and from noise.
TEST(BC7Encode, EveryBlockIsAValidModeAndDecodesAsRead)
{
	std::vector<std::array<uint8, 64>> blocks;
	for (const NamedImage_t& t : TestImages())
		for (const Image_t& img : {t.m_Image, Opaque(t.m_Image)})
			EncodeBlocks(img, 16,
			             [&](uint8 block[16][4], uint8*)
			             {
				             std::array<uint8, 64> b;
				             std::memcpy(b.data(), block, 64);
				             blocks.push_back(b);
			             });
	std::mt19937 rng(77);
	for (int b = 0; b < 400; ++b)
	{
		std::array<uint8, 64> px;
		for (uint8& v : px)
			v = uint8(rng());
		if (b % 2)
			for (int i = 3; i < 64; i += 4)
				px[i] = 255;
		blocks.push_back(px);
	}
	int nModes[8] = {};
	for (std::size_t b = 0; b < blocks.size(); ++b)
	{
		uint8 block[16][4], enc[16], dec[16][4];
		std::memcpy(block, blocks[b].data(), 64);
		const int level = int(b % 6) + 1;
		BlockEncode::EncodeBC7Block(block, enc, BlockEncode::MakeBC7Params(level, b % 2));
		const ReadBC7_t r = ReadBC7(enc);
		ASSERT_NE(r.m_nMode, -1) << "block " << b;
		++nModes[r.m_nMode];
		ImageLoader::DecodeBC7Block(enc, dec);
		ASSERT_EQ(std::memcmp(dec, r.m_Texels, 64), 0) << "block " << b << " mode " << r.m_nMode;
		bool bOpaque = true;
		for (int i = 0; i < 16; ++i)
			bOpaque = bOpaque && block[i][3] == 255;
		for (int i = 0; i < 16 && bOpaque; ++i)
			ASSERT_EQ(dec[i][3], 255) << "block " << b << " texel " << i;
	}
	for (int mode : {1, 3, 6, 7})
		EXPECT_GT(nModes[mode], 0) << "mode " << mode;
	printf("  modes: 1 x %d, 3 x %d, 6 x %d, 7 x %d\n", nModes[1], nModes[3], nModes[6], nModes[7]);
}

// The encoder keeps no state between blocks: images encoded on several threads at once match the encode on one.
TEST(BC7Encode, SameBytesOnEveryThread)
{
	std::vector<Image_t> images;
	for (const NamedImage_t& t : TestImages())
		images.push_back(t.m_Image), images.push_back(Opaque(t.m_Image));
	auto encodeAll = [&](int level) {
		std::vector<uint8> all;
		const BlockEncode::BC7Params_t params = BlockEncode::MakeBC7Params(level, level % 2 == 0);
		for (const Image_t& img : images)
		{
			const std::vector<uint8> b = EncodeBlocks(img, 16, [&](uint8 block[16][4], uint8* out) {
				BlockEncode::EncodeBC7Block(block, out, params);
			});
			all.insert(all.end(), b.begin(), b.end());
		}
		return all;
	};
	const int levels[4] = {2, 3, 5, 6};
	std::vector<uint8> serial[4], threaded[4];
	for (int i = 0; i < 4; ++i)
		serial[i] = encodeAll(levels[i]);
	std::vector<std::thread> threads;
	for (int i = 0; i < 4; ++i)
		threads.emplace_back([&, i] { threaded[i] = encodeAll(levels[i]); });
	for (std::thread& t : threads)
		t.join();
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(threaded[i], serial[i]) << "level " << levels[i];
}

namespace
{
// LDR image as half floats of the linear values (value / 255).
void HalfBlock(const uint8 block[16][4], uint16 out[16][3])
{
	for (int i = 0; i < 16; ++i)
		for (int c = 0; c < 3; ++c)
			out[i][c] = FloatToHalf(block[i][c] / 255.0f);
}

Image_t BC6HRoundTripLDR(const Image_t& img, int profile)
{
	const BlockEncode::BC6HParams_t params = BlockEncode::MakeBC6HParams(profile);
	const std::vector<uint8> blocks = EncodeBlocks(img, 16, [&](uint8 block[16][4], uint8* out) {
		uint16 h[16][3];
		HalfBlock(block, h);
		BlockEncode::EncodeBC6HBlock(h, out, params);
	});
	return DecodeBlocks(blocks, 16, [](const uint8* b, uint8 out[16][4]) {
		float f[16][4];
		ImageLoader::DecodeBC6HBlockUnsigned(b, f);
		for (int i = 0; i < 16; ++i)
			for (int c = 0; c < 4; ++c)
				out[i][c] = uint8(std::lround(std::clamp(f[i][c], 0.0f, 1.0f) * 255.0f));
	});
}
} // namespace

TEST(BC6HEncode, LDRContentNoWorseThanDXT1)
{
	for (const NamedImage_t& t : TestImages())
	{
		SCOPED_TRACE(t.m_pName);
		const Image_t opaque = Opaque(t.m_Image);
		const double bc6 = PSNR(opaque, BC6HRoundTripLDR(opaque, 3), 7), dxt1 = PSNR(opaque, StbDXT(opaque, false), 7);
		printf("  BC6H LDR %-14s %6.2f dB, stb DXT1 %6.2f dB\n", t.m_pName, bc6, dxt1);
		EXPECT_GE(bc6, dxt1);
	}
}

namespace
{
// Squared error in half-float bits, where the format interpolates, of a decoded block against its input.
double HalfBitsError(const uint16 in[16][3], const uint8 enc[16])
{
	float dec[16][4];
	ImageLoader::DecodeBC6HBlockUnsigned(enc, dec);
	double err = 0.0;
	for (int i = 0; i < 16; ++i)
		for (int c = 0; c < 3; ++c)
		{
			const double d = double(FloatToHalf(dec[i][c])) - double(in[i][c]);
			err += d * d;
		}
	return err;
}
} // namespace

// Region 0 one colour, region 1 two others: no single line holds the block, a two-region block with the shape does.
TEST(BC6HEncode, ThreeColoursTakeTheTwoRegionShape)
{
	struct Case_t
	{
		int m_nShape;
		float m_flA[3], m_flB[3], m_flC[3];
		float m_flTolerance; // relative, of values from 0.25 up
	};
	// Colours far apart need endpoints stored whole, at 6 bits: about half an octave a step, so line ends may be off by
	// a third of an octave. Close colours are deltas from a 10- or 11-bit first endpoint.
	const Case_t cases[] = {
		{0, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, 0.15f},
		{13, {0.5f, 0.5f, 0.5f}, {0.52f, 0.5f, 0.47f}, {0.46f, 0.55f, 0.5f}, 0.01f},
		{7, {0.2f, 0.8f, 0.1f}, {0.9f, 0.3f, 0.6f}, {0.1f, 0.1f, 0.7f}, 0.15f},
		{31, {4.0f, 0.25f, 0.0f}, {0.0f, 2.0f, 8.0f}, {1.0f, 1.0f, 1.0f}, 0.25f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nShape);
		uint16 h[16][3];
		for (int t = 0, n = 0; t < 16; ++t)
		{
			const bool bRegion1 = (BCTables::g_Partition2[c.m_nShape] >> t) & 1;
			const float* col = !bRegion1 ? c.m_flA : (n++ % 2 ? c.m_flC : c.m_flB);
			for (int k = 0; k < 3; ++k)
				h[t][k] = FloatToHalf(col[k]);
		}
		uint8 enc[16], one[16];
		BlockEncode::EncodeBC6HBlock(h, enc, BlockEncode::MakeBC6HParams(3));
		BlockEncode::EncodeBC6HMode11Block(h, one, BlockEncode::MakeBC6HParams(3));
		auto bits = [&](int pos, int n) {
			int v = 0;
			for (int i = 0; i < n; ++i)
				v |= ((enc[(pos + i) >> 3] >> ((pos + i) & 7)) & 1) << i;
			return v;
		};
		// Every two-region block ends in the 5-bit shape and 46 index bits.
		EXPECT_EQ(bits(77, 5), c.m_nShape);
		EXPECT_LT(HalfBitsError(h, enc), HalfBitsError(h, one) / 4);
		float dec[16][4];
		ImageLoader::DecodeBC6HBlockUnsigned(enc, dec);
		for (int t = 0; t < 16; ++t)
			for (int k = 0; k < 3; ++k)
			{
				float in;
				HalfToFloatArray(&in, &h[t][k], 1);
				EXPECT_NEAR(dec[t][k], in, c.m_flTolerance * std::max(in, 0.25f)) << t << "," << k;
			}
	}
}

// Random blocks, low and high range: the block written is never further off than mode 11's alone.
TEST(BC6HEncode, KeepsTheCloserOfOneAndTwoRegions)
{
	std::mt19937 rng(11);
	int nTwoRegion = 0;
	for (int b = 0; b < 300; ++b)
	{
		std::uniform_real_distribution<float> dist(0.0f, b % 2 ? 1.0f : 300.0f);
		uint16 h[16][3];
		for (auto& t : h)
			for (uint16& v : t)
				v = FloatToHalf(dist(rng));
		const BlockEncode::BC6HParams_t params = BlockEncode::MakeBC6HParams(b % 6);
		uint8 enc[16], one[16];
		BlockEncode::EncodeBC6HBlock(h, enc, params);
		BlockEncode::EncodeBC6HMode11Block(h, one, params);
		EXPECT_LE(HalfBitsError(h, enc), HalfBitsError(h, one)) << b;
		nTwoRegion += (enc[0] & 0x1F) != 0x03 ? 1 : 0;
	}
	EXPECT_GT(nTwoRegion, 0);
}

// A two-region block is written only where its worst texel, in value, is no further off than mode 11's: the total in
// half-float bits weighs a step near 0 as much as one near 1, and alone would trade a bright texel's accuracy for dark
// ones'. Ramps that start at 0 (where half floats are densest) and blocks of dark and bright colours show it.
TEST(BC6HEncode, TwoRegionsNeverWorsenTheWorstTexel)
{
	std::vector<std::array<float, 48>> blocks;
	for (int offset = 0; offset <= 12; offset += 2)
		for (float flScale : {1.0f, 4.0f})
		{
			std::array<float, 48> b;
			for (int t = 0; t < 16; ++t)
			{
				const float v = float(t % 4 + t / 4 + offset) / 28.0f;
				b[3 * t] = v * flScale, b[3 * t + 1] = (1.0f - v) * flScale, b[3 * t + 2] = 0.25f * flScale;
			}
			blocks.push_back(b);
		}
	std::mt19937 rng(3);
	for (int n = 0; n < 200; ++n)
	{
		// Three colours by a random shape, one of them dark.
		std::uniform_real_distribution<float> bright(0.2f, 2.0f), dark(0.0f, 0.02f);
		float colours[3][3];
		for (int k = 0; k < 3; ++k)
			for (int c = 0; c < 3; ++c)
				colours[k][c] = k == 0 ? dark(rng) : bright(rng);
		const int shape = int(rng() % 32);
		std::array<float, 48> b;
		for (int t = 0; t < 16; ++t)
		{
			const int k = (BCTables::g_Partition2[shape] >> t) & 1 ? 1 + (t & 1) : 0;
			for (int c = 0; c < 3; ++c)
				b[3 * t + c] = colours[k][c];
		}
		blocks.push_back(b);
	}
	auto worst = [](const uint16 in[16][3], const uint8 enc[16]) {
		float dec[16][4], worst = 0.0f;
		ImageLoader::DecodeBC6HBlockUnsigned(enc, dec);
		for (int t = 0; t < 16; ++t)
			for (int c = 0; c < 3; ++c)
			{
				float v;
				HalfToFloatArray(&v, &in[t][c], 1);
				worst = std::max(worst, std::fabs(dec[t][c] - v));
			}
		return worst;
	};
	int nTwoRegion = 0;
	for (std::size_t b = 0; b < blocks.size(); ++b)
		for (int profile : {1, 3, 5})
		{
			uint16 h[16][3];
			for (int t = 0; t < 16; ++t)
				for (int c = 0; c < 3; ++c)
					h[t][c] = FloatToHalf(blocks[b][3 * t + c]);
			const BlockEncode::BC6HParams_t params = BlockEncode::MakeBC6HParams(profile);
			uint8 enc[16], one[16];
			BlockEncode::EncodeBC6HBlock(h, enc, params);
			BlockEncode::EncodeBC6HMode11Block(h, one, params);
			EXPECT_LE(worst(h, enc), worst(h, one)) << "block " << b << " profile " << profile;
			EXPECT_LE(HalfBitsError(h, enc), HalfBitsError(h, one)) << "block " << b << " profile " << profile;
			nTwoRegion += (enc[0] & 0x1F) != 0x03 ? 1 : 0;
		}
	EXPECT_GT(nTwoRegion, int(blocks.size())); // most of the three-colour blocks at every profile
	printf("  two-region blocks: %d of %d\n", nTwoRegion, int(blocks.size()) * 3);
}

TEST(BC6HEncode, SolidBlocksWithinHalfPrecisionAndNegativesToZero)
{
	struct Case_t
	{
		float m_flIn[3];
		float m_flOut[3];
	};
	const Case_t cases[] = {
		{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
		{{1.0f, 0.5f, 0.25f}, {1.0f, 0.5f, 0.25f}},
		{{-2.0f, 3.0f, 100.0f}, {0.0f, 3.0f, 100.0f}},
		{{65504.0f, 0.001f, 12.5f}, {65504.0f, 0.001f, 12.5f}},
		{{INFINITY, NAN, -INFINITY}, {65504.0f, 0.0f, 0.0f}},
	};
	for (const Case_t& c : cases)
	{
		uint16 h[16][3];
		for (auto& t : h)
			for (int k = 0; k < 3; ++k)
				t[k] = FloatToHalf(c.m_flIn[k]);
		uint8 enc[16];
		float dec[16][4];
		BlockEncode::EncodeBC6HMode11Block(h, enc, BlockEncode::MakeBC6HParams(2));
		ImageLoader::DecodeBC6HBlockUnsigned(enc, dec);
		for (int i = 0; i < 16; ++i)
			for (int k = 0; k < 3; ++k)
				EXPECT_NEAR(dec[i][k], c.m_flOut[k], std::fabs(c.m_flOut[k]) * 0.002f + 1e-6f) << c.m_flIn[k];
	}
}

TEST(BC6HEncode, EveryBlockIsMode11AndDecodesAsRead)
{
	std::mt19937 rng(5);
	std::uniform_real_distribution<float> dist(-1.0f, 40.0f);
	for (int b = 0; b < 300; ++b)
	{
		uint16 h[16][3];
		for (auto& t : h)
			for (uint16& v : t)
				v = FloatToHalf(dist(rng));
		uint8 enc[16];
		float dec[16][4];
		BlockEncode::EncodeBC6HMode11Block(h, enc, BlockEncode::MakeBC6HParams(b % 6));
		auto bits = [&](int pos, int n) {
			int v = 0;
			for (int i = 0; i < n; ++i)
				v |= ((enc[(pos + i) >> 3] >> ((pos + i) & 7)) & 1) << i;
			return v;
		};
		ASSERT_EQ(bits(0, 5), 3);
		int ep[2][3];
		for (int e = 0; e < 2; ++e)
			for (int c = 0; c < 3; ++c)
			{
				const int q = bits(5 + 30 * e + 10 * c, 10);
				ep[e][c] = q == 0 ? 0 : (q == 1023 ? 0xFFFF : ((q << 16) + 0x8000) >> 10);
			}
		static const int w[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
		ImageLoader::DecodeBC6HBlockUnsigned(enc, dec);
		int pos = 65;
		for (int i = 0; i < 16; ++i)
		{
			const int n = i == 0 ? 3 : 4;
			const int idx = bits(pos, n);
			pos += n;
			for (int c = 0; c < 3; ++c)
			{
				const uint16 half = uint16(((((64 - w[idx]) * ep[0][c] + w[idx] * ep[1][c] + 32) >> 6) * 31) >> 6);
				float f;
				HalfToFloatArray(&f, &half, 1);
				ASSERT_EQ(dec[i][c], f);
			}
		}
	}
}

TEST(DXTEncode, SquishMatchesOrBeatsStbAndKeepsOneBitAlpha)
{
	for (const NamedImage_t& t : TestImages())
	{
		SCOPED_TRACE(t.m_pName);
		const Image_t bgra = ToBGRA(t.m_Image);
		std::vector<uint8> bc1(BlockEncode::DXTImageSize(N, N, BlockEncode::DXT_KIND_BC1));
		std::vector<uint8> bc3(BlockEncode::DXTImageSize(N, N, BlockEncode::DXT_KIND_BC3));
		ASSERT_TRUE(BlockEncode::EncodeDXTImage(bgra.data(), N, N, BlockEncode::DXT_KIND_BC1, nullptr, bc1.data()));
		ASSERT_TRUE(BlockEncode::EncodeDXTImage(bgra.data(), N, N, BlockEncode::DXT_KIND_BC3, nullptr, bc3.data()));
		const Image_t opaque = Opaque(t.m_Image);
		const Image_t d1 = DecodeDXT(bc1, false), d3 = DecodeDXT(bc3, true);
		EXPECT_GE(PSNR(opaque, d1, 15), PSNR(opaque, StbDXT(opaque, false), 15) - 0.1); // plain DXT1 stays opaque
		EXPECT_GE(PSNR(t.m_Image, d3, 15), PSNR(t.m_Image, StbDXT(t.m_Image, true), 15) - 0.1);
	}
	// One-bit alpha: the cut-out's transparent texels decode transparent, the rest opaque.
	const Image_t cut = TestImages()[3].m_Image;
	std::vector<uint8> bc1a(BlockEncode::DXTImageSize(N, N, BlockEncode::DXT_KIND_BC1_ONEBITALPHA));
	BlockEncode::EncodeDXTImage(ToBGRA(cut).data(), N, N, BlockEncode::DXT_KIND_BC1_ONEBITALPHA, nullptr, bc1a.data());
	const Image_t d = DecodeDXT(bc1a, false);
	for (std::size_t i = 3; i < d.size(); i += 4)
		ASSERT_EQ(d[i], cut[i]) << i / 4;
}

TEST(DXTEncode, ATIFormatsMatchSquishBC4AndBC5)
{
	const Image_t img = TestImages()[1].m_Image;
	const Image_t bgra = ToBGRA(img);
	for (auto kind : {BlockEncode::DXT_KIND_BC4, BlockEncode::DXT_KIND_BC5})
	{
		std::vector<uint8> ours(BlockEncode::DXTImageSize(N, N, kind)), ref(ours.size());
		ASSERT_TRUE(BlockEncode::EncodeDXTImage(bgra.data(), N, N, kind, nullptr, ours.data()));
		squish::CompressImage(img.data(), N, N, ref.data(), kind == BlockEncode::DXT_KIND_BC4 ? squish::kBc4 : squish::kBc5);
		EXPECT_EQ(ours, ref);
		Image_t dec(N * N * 4);
		ImageLoader::ConvertFromATIN(ours.data(), dec.data(), N, N, kind == BlockEncode::DXT_KIND_BC5);
		Image_t expect(img);
		for (std::size_t i = 0; i < dec.size(); i += 4)
			std::swap(dec[i], dec[i + 2]); // BGRA -> RGBA
		EXPECT_GE(PSNR(img, dec, kind == BlockEncode::DXT_KIND_BC5 ? 3 : 1), 36.0);
	}
}

// The block rows run on the pool, block by block, and must write what libsquish's whole-image call writes, edge
// blocks of odd sizes included (their texels past the image masked off).
TEST(DXTEncode, PooledBlocksMatchTheWholeImageCall)
{
	struct Case_t
	{
		BlockEncode::DXTKind_t m_Kind;
		int m_nFlags;
	};
	const Case_t cases[] = {
		{BlockEncode::DXT_KIND_BC1, squish::kDxt1 | squish::kColourClusterFit},
		{BlockEncode::DXT_KIND_BC1_ONEBITALPHA, squish::kDxt1 | squish::kColourClusterFit},
		{BlockEncode::DXT_KIND_BC2, squish::kDxt3 | squish::kColourClusterFit},
		{BlockEncode::DXT_KIND_BC3, squish::kDxt5 | squish::kColourClusterFit},
		{BlockEncode::DXT_KIND_BC3_NM, squish::kDxt5 | squish::kColourClusterFit},
		{BlockEncode::DXT_KIND_BC4, squish::kBc4},
		{BlockEncode::DXT_KIND_BC5, squish::kBc5},
	};
	const Image_t src = TestImages()[3].m_Image; // the cut-out: colour ramps and alpha 0 / 255
	const std::array<int, 2> sizes[] = {{N, N}, {37, 21}, {3, 9}};
	for (const std::array<int, 2>& size : sizes)
		for (const Case_t& c : cases)
		{
			const int w = size[0], h = size[1];
			SCOPED_TRACE(testing::Message() << w << " x " << h << " kind " << int(c.m_Kind));
			Image_t bgra(std::size_t(w) * h * 4), rgba(bgra.size());
			for (int y = 0; y < h; ++y)
				for (int x = 0; x < w; ++x)
				{
					const uint8* p = &src[(y * N + x) * 4];
					uint8* b = &bgra[(y * w + x) * 4];
					uint8* r = &rgba[(y * w + x) * 4];
					b[0] = p[2], b[1] = p[1], b[2] = p[0], b[3] = p[3];
					std::memcpy(r, p, 4);
					if (c.m_Kind == BlockEncode::DXT_KIND_BC1)
						r[3] = 255;
					if (c.m_Kind == BlockEncode::DXT_KIND_BC3_NM)
						r[0] = 0, r[2] = 0, r[3] = p[0];
				}
			std::vector<uint8> ours(BlockEncode::DXTImageSize(w, h, c.m_Kind)), ref(ours.size());
			ASSERT_TRUE(BlockEncode::EncodeDXTImage(bgra.data(), w, h, c.m_Kind, nullptr, ours.data()));
			float metric[3] = {1.0f, 1.0f, 1.0f};
			if (c.m_Kind == BlockEncode::DXT_KIND_BC3_NM)
				metric[0] = metric[2] = 0.0f;
			squish::CompressImage(rgba.data(), w, h, ref.data(), c.m_nFlags, metric);
			EXPECT_EQ(ours, ref);
		}
}

TEST(DXTEncode, OddSizesCoverEveryBlock)
{
	EXPECT_EQ(BlockEncode::DXTImageSize(5, 5, BlockEncode::DXT_KIND_BC1), 4u * 8);
	EXPECT_EQ(BlockEncode::DXTImageSize(1, 9, BlockEncode::DXT_KIND_BC5), 3u * 16);
	EXPECT_EQ(BlockEncode::DXTImageSize(0, 9, BlockEncode::DXT_KIND_BC5), 0u);
	const uint8 px[4] = {10, 200, 30, 255};
	std::vector<uint8> bgra(5 * 3 * 4);
	for (std::size_t i = 0; i < bgra.size(); i += 4)
		std::memcpy(&bgra[i], px, 4);
	std::vector<uint8> blocks(BlockEncode::DXTImageSize(5, 3, BlockEncode::DXT_KIND_BC3));
	ASSERT_TRUE(BlockEncode::EncodeDXTImage(bgra.data(), 5, 3, BlockEncode::DXT_KIND_BC3, nullptr, blocks.data()));
	std::vector<uint8> dec(5 * 3 * 4);
	ImageLoader::ConvertFromDXT5(blocks.data(), dec.data(), IMAGE_FORMAT_BGRA8888, 5, 3);
	for (std::size_t i = 0; i < dec.size(); i += 4)
		for (int c = 0; c < 4; ++c)
			EXPECT_NEAR(dec[i + c], px[c], 4) << i / 4;
	EXPECT_FALSE(BlockEncode::EncodeDXTImage(bgra.data(), 0, 3, BlockEncode::DXT_KIND_BC3, nullptr, blocks.data()));
}

TEST(ETCEncode, ColourAgainstDXT1)
{
	for (const NamedImage_t& t : TestImages())
	{
		SCOPED_TRACE(t.m_pName);
		const Image_t opaque = Opaque(t.m_Image);
		const std::vector<uint8> etc1 = EncodeBlocks(opaque, 8, [](uint8 block[16][4], uint8* out) {
			BlockEncode::EncodeETC1Block(block, out);
		});
		const std::vector<uint8> etc2 = EncodeBlocks(opaque, 8, [](uint8 block[16][4], uint8* out) {
			BlockEncode::EncodeETC2RGBBlock(block, out);
		});
		auto decode = [](const std::vector<uint8>& blocks) {
			return DecodeBlocks(blocks, 8, [](const uint8* b, uint8 out[16][4]) { ImageLoader::DecodeETC2RGBBlock(b, out); });
		};
		// ETC1 never uses the ETC2-only modes: a differential block keeps its second colour in range.
		for (std::size_t b = 0; b < etc1.size(); b += 8)
			if (etc1[b + 3] & 2)
				for (int c = 0; c < 3; ++c)
				{
					const int d = etc1[b + c] & 7, v2 = (etc1[b + c] >> 3) + (d >= 4 ? d - 8 : d);
					ASSERT_TRUE(v2 >= 0 && v2 <= 31);
				}
		const double flETC1 = PSNR(opaque, decode(etc1), 7), flETC2 = PSNR(opaque, decode(etc2), 7);
		const double dxt1 = PSNR(opaque, StbDXT(opaque, false), 7);
		printf("  ETC1 %-14s %6.2f dB, ETC2 %6.2f dB, stb DXT1 %6.2f dB\n", t.m_pName, flETC1, flETC2, dxt1);
		EXPECT_GE(flETC2, flETC1); // the T, H and planar blocks are taken only where they are closer
		EXPECT_GE(flETC2, dxt1 - 1.0);
	}
}

TEST(ETCEncode, EACWithinOneDecibelOfBC4AndSolidExact)
{
	for (const NamedImage_t& t : TestImages())
	{
		SCOPED_TRACE(t.m_pName);
		for (int ch = 0; ch < 4; ++ch)
		{
			const std::vector<uint8> eac = EncodeBlocks(t.m_Image, 8, [&](uint8 block[16][4], uint8* out) {
				uint8 v[16];
				for (int i = 0; i < 16; ++i)
					v[i] = block[i][ch];
				BlockEncode::EncodeEACBlock(v, out);
			});
			const Image_t dec = DecodeBlocks(eac, 8, [&](const uint8* b, uint8 out[16][4]) {
				uint8 v[16];
				ImageLoader::DecodeEACBlock(b, v);
				for (int i = 0; i < 16; ++i)
					out[i][0] = out[i][1] = out[i][2] = out[i][3] = v[i];
			});
			Image_t single(N * N * 4), bc4Src(N * N * 4);
			for (std::size_t i = 0; i < single.size(); i += 4)
				single[i] = single[i + 1] = single[i + 2] = single[i + 3] = t.m_Image[i + ch], bc4Src[i] = t.m_Image[i + ch];
			std::vector<uint8> bc4(N * N / 2);
			squish::CompressImage(bc4Src.data(), N, N, bc4.data(), squish::kBc4);
			Image_t bc4Dec(N * N * 4);
			ImageLoader::ConvertFromATIN(bc4.data(), bc4Dec.data(), N, N, false);
			for (std::size_t i = 0; i < bc4Dec.size(); i += 4)
				bc4Dec[i] = bc4Dec[i + 1] = bc4Dec[i + 3] = bc4Dec[i + 2]; // red is byte 2 of BGRA
			// Within 1 dB of BC4, or visually lossless where BC4 is near exact (two-value blocks).
			const double flEAC = PSNR(single, dec, 1), flBC4 = PSNR(single, bc4Dec, 1);
			EXPECT_GE(flEAC, std::min(flBC4, 50.0) - 1.0) << "channel " << ch << " BC4 " << flBC4;
		}
	}
	for (int v : {0, 1, 127, 128, 254, 255})
	{
		uint8 values[16], enc[8], dec[16];
		std::memset(values, v, 16);
		BlockEncode::EncodeEACBlock(values, enc);
		ImageLoader::DecodeEACBlock(enc, dec);
		for (uint8 d : dec)
			EXPECT_EQ(d, v);
	}
}

TEST(ETCEncode, SolidColourWithinETCPrecision)
{
	// A 5-bit base (steps of 8) and the smallest modifier (+-2) shared by the three channels: within 5.
	for (int r = 0; r < 256; r += 17)
	{
		const uint8 c[4] = {uint8(r), uint8(255 - r), uint8(r / 2 + 60), 255};
		uint8 block[16][4], enc[8], dec[16][4];
		for (auto& px : block)
			std::memcpy(px, c, 4);
		BlockEncode::EncodeETC1Block(block, enc);
		ImageLoader::DecodeETC2RGBBlock(enc, dec);
		for (int i = 0; i < 16; ++i)
			for (int k = 0; k < 3; ++k)
				EXPECT_NEAR(dec[i][k], c[k], 5) << r;
	}
}

// Texels of one lone colour and another colour with +-d along grey, at 4-bit precision: only the T mode holds them
// exactly, in any of the three placements of the lone colour.
TEST(ETCEncode, LoneColourAndGreyStepsTakeTheTModeExactly)
{
	struct Case_t
	{
		int m_nLone[3], m_nPair[3], m_nDist; // 4-bit colours; distance as stored in the block
		uint16 m_nLoneMask;                  // texels of the lone colour
	};
	static const int s_Distances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
	const Case_t cases[] = {
		{{15, 0, 0}, {2, 8, 12}, 5, 0x0033},
		{{0, 3, 15}, {9, 9, 2}, 3, 0x8421},
		{{4, 14, 1}, {12, 2, 13}, 1, 0xF000},
		{{14, 1, 3}, {8, 6, 7}, 7, 0x0660},
		{{1, 1, 1}, {8, 6, 7}, 7, 0x0660},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nLone[0] * 256 + c.m_nLone[1] * 16 + c.m_nLone[2]);
		const int d = s_Distances[c.m_nDist];
		uint8 block[16][4];
		int other = 0;
		for (int t = 0; t < 16; ++t)
		{
			const int step = (c.m_nLoneMask >> t) & 1 ? 0 : (other++ % 3) - 1; // -1, 0, +1 in turn
			for (int k = 0; k < 3; ++k)
				block[t][k] = uint8(step == 0 && ((c.m_nLoneMask >> t) & 1) ? c.m_nLone[k] * 17
																				: std::clamp(c.m_nPair[k] * 17 + step * d, 0, 255));
			block[t][3] = 255;
		}
		uint8 enc[8], dec[16][4];
		BlockEncode::EncodeETC2RGBBlock(block, enc);
		// T blocks have the differential bit set and red's differential sum out of range.
		ASSERT_TRUE(enc[3] & 2);
		const int dr = enc[0] & 7, r2 = (enc[0] >> 3) + (dr >= 4 ? dr - 8 : dr);
		EXPECT_TRUE(r2 < 0 || r2 > 31) << r2;
		ImageLoader::DecodeETC2RGBBlock(enc, dec);
		for (int t = 0; t < 16; ++t)
			for (int k = 0; k < 3; ++k)
				EXPECT_EQ(dec[t][k], block[t][k]) << t << "," << k;
	}
}

// The ETC2 and BC6H encoders keep no state between blocks either: four threads at once write what one thread writes.
TEST(BlockEncode, ETC2AndBC6HSameBytesOnEveryThread)
{
	auto encodeAll = [](int which) {
		std::vector<uint8> all;
		for (const NamedImage_t& t : TestImages())
		{
			const Image_t opaque = Opaque(t.m_Image);
			const std::vector<uint8> b = which == 0
				? EncodeBlocks(opaque, 8, [](uint8 block[16][4], uint8* out) { BlockEncode::EncodeETC2RGBBlock(block, out); })
				: EncodeBlocks(opaque, 16, [&](uint8 block[16][4], uint8* out) {
					  uint16 h[16][3];
					  HalfBlock(block, h);
					  BlockEncode::EncodeBC6HBlock(h, out, BlockEncode::MakeBC6HParams(which + 1));
				  });
			all.insert(all.end(), b.begin(), b.end());
		}
		return all;
	};
	std::vector<uint8> serial[4], threaded[4];
	for (int i = 0; i < 4; ++i)
		serial[i] = encodeAll(i);
	std::vector<std::thread> threads;
	for (int i = 0; i < 4; ++i)
		threads.emplace_back([&, i] { threaded[i] = encodeAll(i); });
	for (std::thread& t : threads)
		t.join();
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(threaded[i], serial[i]) << i;
}

// The BC6H encoder library writes exactly the blocks of EncodeBC6HBlock at the profile the quality selects, the
// two-region blocks among them.
TEST(BC6HEncode, EncoderLibraryWritesTheTwoRegionEncoder)
{
	for (const NamedImage_t& t : TestImages())
	{
		SCOPED_TRACE(t.m_pName);
		FloatBitMap_t bm(N, N);
		for (int y = 0; y < N; ++y)
			for (int x = 0; x < N; ++x)
				for (int c = 0; c < 4; ++c)
					bm.Pixel(x, y, 0, c) = float(t.m_Image[(y * N + x) * 4 + c]) / 255.0f;
		for (int quality : {0, 2, 4})
		{
			FloatBitmapEncodeSettings_t settings;
			settings.m_nQuality = quality;
			std::vector<uint8> written(N * N);
			ASSERT_TRUE(bm.WriteToBuffer(written.data(), written.size(), IMAGE_FORMAT_BC6H, settings));
			const int profile = quality == 0 ? 0 : (quality == 2 ? 3 : 5);
			const std::vector<uint8> direct = EncodeBlocks(t.m_Image, 16, [&](uint8 block[16][4], uint8* out) {
				uint16 h[16][3];
				HalfBlock(block, h);
				BlockEncode::EncodeBC6HBlock(h, out, BlockEncode::MakeBC6HParams(profile));
			});
			EXPECT_EQ(written, direct) << "quality " << quality;
			int nTwoRegion = 0;
			for (std::size_t b = 0; b < written.size(); b += 16)
				nTwoRegion += (written[b] & 0x1F) != 0x03 ? 1 : 0;
			if (std::string(t.m_pName) == "hard edges")
			{
				EXPECT_GT(nTwoRegion, 0) << "quality " << quality;
			}
		}
	}
}
