// Block decoders against blocks described by hand; expected texels worked out from the format rules.
#include <bitmap/blockdecode.h>
#include <bitmap/imageconvert.h>

#include "../src/bcpartitions.h"

#include <plinth0/threadpool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Compares by byte position, whatever the channel order: for a BGRA target the caller passes blue
// first.
void ExpectTexel(const uint8* t, int r, int g, int b, int a, const char* what)
{
	EXPECT_EQ(t[0], r) << what;
	EXPECT_EQ(t[1], g) << what;
	EXPECT_EQ(t[2], b) << what;
	EXPECT_EQ(t[3], a) << what;
}
} // namespace

TEST(DXTDecode, FourColourModeInterpolatesThirds)
{
	// c0 = pure red 0xF800 > c1 = pure blue 0x001F; row 0 uses indices 0, 1, 2, 3.
	const uint8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
	uint8 out[16][4];
	ImageLoader::DecodeDXTColorBlock(block, out);
	ExpectTexel(out[0], 255, 0, 0, 255, "index 0");
	ExpectTexel(out[1], 0, 0, 255, 255, "index 1");
	// Index 2 is two thirds of c0 and one third of c1: red (2 * 255 + 0) / 3 = 170, blue 255 / 3 =
	// 85. Index 3 swaps the weights.
	ExpectTexel(out[2], 170, 0, 85, 255, "index 2");
	ExpectTexel(out[3], 85, 0, 170, 255, "index 3");
	ExpectTexel(out[4], 255, 0, 0, 255, "row 1");
}

TEST(DXTDecode, ThreeColourModeHasTransparentIndex)
{
	// Equal endpoints, 0x1234 twice, fail the c0 > c1 test and so select the three-colour mode.
	// Index byte 0xFF gives index 3 to all of row 0; the other rows use index 0.
	const uint8 block[8] = {0x34, 0x12, 0x34, 0x12, 0xFF, 0x00, 0x00, 0x00};
	std::vector<uint8> rgba(64), b565(32), b4444(32);
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(block, IMAGE_FORMAT_DXT1, rgba.data(), IMAGE_FORMAT_RGBA8888, 4, 4));
	// The transparent index is expected as cyan with alpha 0, and the 16-bit targets below must
	// carry the same colour: 0x07FF is full green and blue in BGR565, 0x00FF the same in BGRA4444
	// with alpha 0.
	ExpectTexel(&rgba[0], 0, 255, 255, 0, "index 3 in RGBA8888");
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(block, IMAGE_FORMAT_DXT1, b565.data(), IMAGE_FORMAT_BGR565, 4, 4));
	EXPECT_EQ(b565[0] | (b565[1] << 8), 0x07FF);
	// Index 0 reproduces the endpoint exactly in BGR565.
	EXPECT_EQ(b565[8] | (b565[9] << 8), 0x1234);
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(block, IMAGE_FORMAT_DXT1, b4444.data(), IMAGE_FORMAT_BGRA4444, 4, 4));
	EXPECT_EQ(b4444[0] | (b4444[1] << 8), 0x00FF);
}

TEST(DXTDecode, InterpolatedAlphaBothModes)
{
	// Texel 0 index 2, texel 1 index 7, texel 2 index 6.
	const uint8 bits[6] = {0xBA, 0x01, 0x00, 0x00, 0x00, 0x00};
	uint8 block[8] = {255, 0};
	std::memcpy(block + 2, bits, 6);
	uint8 out[16];
	ImageLoader::DecodeDXTInterpolatedBlock(block, out);
	// With e0 > e1 there are six steps between the ends: index 2 is (6 * 255 + 0) / 7 = 218 and
	// index 7 is 255 / 7 = 36, both truncated.
	EXPECT_EQ(out[0], 218);
	EXPECT_EQ(out[1], 36);
	// Swapping the ends selects the other mode, with four steps between them, where index 6 means
	// 0 and index 7 means 255 whatever the endpoints are.
	block[0] = 0, block[1] = 255;
	ImageLoader::DecodeDXTInterpolatedBlock(block, out);
	EXPECT_EQ(out[2], 0);
	EXPECT_EQ(out[1], 255);
	EXPECT_EQ(out[0], 51); // (4 e0 + e1) / 5
}

TEST(DXTDecode, SmallImagesUseTheTopLeftOfTheBlock)
{
	// DXT1 with index k at texel (k, 0) of row 0 and index 1 elsewhere; a 2x2 image keeps texels (0..1, 0..1).
	const uint8 block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x55, 0x55, 0x55};
	uint8 out[2 * 2 * 4];
	// The fill value differs from every expected byte, so a texel the decoder skipped would show
	// up.
	std::memset(out, 0xCD, sizeof(out));
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(block, IMAGE_FORMAT_DXT1, out, IMAGE_FORMAT_RGBA8888, 2, 2));
	ExpectTexel(out + 0, 255, 0, 0, 255, "(0,0)");
	ExpectTexel(out + 4, 0, 0, 255, 255, "(1,0)");
	ExpectTexel(out + 8, 0, 0, 255, 255, "(0,1)");
	ExpectTexel(out + 12, 0, 0, 255, 255, "(1,1)");
}

TEST(DXTDecode, DXT3AndDXT5AlphaAndATI)
{
	// Alpha takes the first 8 bytes, low nibble first: 0x10, 0x32 give 0, 1, 2, 3. The colour half
	// follows, with both endpoints red.
	uint8 dxt3[16] = {0x10, 0x32, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
	uint8 out[64];
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(dxt3, IMAGE_FORMAT_DXT3, out, IMAGE_FORMAT_BGRA8888, 4, 4));
	// Texel m's alpha is its 4-bit value x 17: 0, 1, 2, 3 for the first four texels.
	EXPECT_EQ(out[3], 0);
	EXPECT_EQ(out[7], 17);
	EXPECT_EQ(out[11], 34);
	EXPECT_EQ(out[15], 51);
	EXPECT_EQ(out[2], 255); // red in BGRA8888
	EXPECT_FALSE(ImageLoader::ConvertImageFormat(dxt3, IMAGE_FORMAT_DXT3, out, IMAGE_FORMAT_RGB888, 4, 4));

	// ATI2N: red block constant 200, green block constant 100: blue and alpha stay 0.
	uint8 ati2[16] = {200, 200, 0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 0, 0};
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(ati2, IMAGE_FORMAT_ATI2N, out, IMAGE_FORMAT_BGRA8888, 4, 4));
	ExpectTexel(out, 0, 100, 200, 0, "ATI2N as B, G, R, A");
	uint8 ati1[8] = {77, 77, 0, 0, 0, 0, 0, 0};
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(ati1, IMAGE_FORMAT_ATI1N, out, IMAGE_FORMAT_RGBA8888, 4, 4));
	ExpectTexel(out, 77, 0, 0, 0, "ATI1N to RGBA8888 after the swap");
}

TEST(BCTables, AnchorsLieInTheirSubsets)
{
	// An anchor is the texel whose index is stored one bit short. If a table named a texel of the
	// wrong subset, the index bits after it would be read out of step. Texel 0 anchors subset 0 in
	// every partition.
	for (int p = 0; p < 64; ++p)
	{
		EXPECT_EQ(BCTables::Subset(2, p, 0), 0) << p;
		EXPECT_EQ(BCTables::Subset(3, p, 0), 0) << p;
		EXPECT_EQ(BCTables::Subset(2, p, BCTables::g_Anchor2Of2[p]), 1) << p;
		EXPECT_EQ(BCTables::Subset(3, p, BCTables::g_Anchor2Of3[p]), 1) << p;
		EXPECT_EQ(BCTables::Subset(3, p, BCTables::g_Anchor3Of3[p]), 2) << p;
	}
	// Partition 0 of both tables, and 13 of the two-subset one, as known shapes.
	EXPECT_EQ(BCTables::g_Partition2[0], 0xCCCC);
	// Bit i is the subset of texel i, counted along the rows: 0xCCCC puts the two right columns in
	// subset 1, 0xFF00 the two lower rows.
	EXPECT_EQ(BCTables::g_Partition2[13], 0xFF00);
	const int p3[16] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 2, 2, 1, 2, 2, 2, 2};
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(BCTables::Subset(3, 0, i), p3[i]) << i;
}

TEST(BC7Decode, Mode6InterpolatesSixteenWeights)
{
	// Byte 0x40 has its first set bit at position 6, which selects mode 6. The index bits give
	// texel i index i, so one block visits all sixteen weights.
	const uint8 block[16] = {0x40, 0xC0, 0x1F, 0xF0, 0x07, 0x00, 0xFE, 0x7F, 0x11, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC, 0xFE};
	// Red and green run from 0 to 255 by the 4-bit weights: texel 2 has weight 9, and (9 * 255 +
	// 32) >> 6 = 36. Blue (0 to 1) and alpha (254 to 255) differ only by the p-bits, and round up
	// from texel 8, whose weight is 34 of 64.
	const int rg[16] = {0, 16, 36, 52, 68, 84, 104, 120, 135, 151, 171, 187, 203, 219, 239, 255};
	uint8 out[16][4];
	ImageLoader::DecodeBC7Block(block, out);
	for (int i = 0; i < 16; ++i)
		ExpectTexel(out[i], rg[i], rg[i], i < 8 ? 0 : 1, i < 8 ? 254 : 255, "mode 6");
}

TEST(BC7Decode, Mode1TwoSubsetsWithSharedPBits)
{
	// Byte 0x36 holds mode 1 and shape 13, so texels 0 to 7 form subset 0. Both endpoints of a
	// subset are equal, which makes the indices irrelevant. Stored red 10 with p-bit 1 becomes 21,
	// then 42 in 8 bits; stored 63 with p-bit 0 becomes 126, then 253.
	const uint8 block[16] = {0x36, 0x8A, 0xF2, 0xFF, 0x14, 0x05, 0x00, 0x9E, 0x07, 0x82, 0x29, 0x23, 0x29, 0x86, 0xD8, 0x19};
	uint8 out[16][4];
	ImageLoader::DecodeBC7Block(block, out);
	for (int i = 0; i < 16; ++i)
	{
		if (i < 8)
			ExpectTexel(out[i], 42, 82, 122, 255, "subset 0");
		else
			ExpectTexel(out[i], 253, 0, 129, 255, "subset 1");
	}
}

TEST(BC7Decode, Mode4RotationAndIndexSelection)
{
	// Byte 0xB0 holds mode 4, rotation 1 and the index selection bit. The selection gives colour
	// the 3-bit indices and alpha the 2-bit ones; the rotation then swaps alpha with red. Hence
	// red repeats every four texels (0, 84, 171, 255) while green and alpha take eight steps.
	const uint8 block[16] = {0xB0, 0x1F, 0x80, 0x0F, 0x21, 0xF0, 0xCB, 0xC9, 0xC9, 0xC9, 0x89, 0xC6, 0xFA, 0x88, 0xC6, 0xFA};
	const int expected[8][4] = {{0, 0, 132, 255}, {84, 36, 132, 219}, {171, 72, 132, 183}, {255, 108, 132, 147},
		{0, 147, 132, 108}, {84, 183, 132, 72}, {171, 219, 132, 36}, {255, 255, 132, 0}};
	uint8 out[16][4];
	ImageLoader::DecodeBC7Block(block, out);
	for (int i = 0; i < 16; ++i)
		ExpectTexel(out[i], expected[i % 8][0], expected[i % 8][1], expected[i % 8][2], expected[i % 8][3], "mode 4");
}

TEST(BC7Decode, ReservedModeGivesZeros)
{
	// No mode bit is set in the first byte, which is the reserved case. The output is filled
	// beforehand, so the zeros, alpha included, must come from the decoder.
	uint8 block[16] = {};
	uint8 out[16][4];
	std::memset(out, 0xAA, sizeof(out));
	ImageLoader::DecodeBC7Block(block, out);
	ExpectTexel(out[5], 0, 0, 0, 0, "reserved");
}

TEST(BC6HDecode, TransformedModeWithHighEndpointBit)
{
	// Mode 0x07: r0 = 1024 (its bit 10 stored after r1), g0 = 512, b0 = 0; deltas -1, +3, 0; texel 0 index 0,
	// texel 1 index 7, the rest index 15.
	const uint8 block[16] = {0x07, 0x00, 0x00, 0x01, 0xF8, 0x7F, 0x00, 0x00, 0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
	float out[16][4];
	ImageLoader::DecodeBC6HBlockUnsigned(block, out);
	// Endpoint 1024 of 11 bits widens to ((1024 << 16) + 0x8000) >> 11 = 32784; scaled by 31 / 64
	// it is 15879, or 0x3E07, the half float 1.5068359375. Index 15 lands on the other endpoint,
	// 1023, which gives 1.4921875.
	EXPECT_FLOAT_EQ(out[0][0], 1.5068359375f);
	EXPECT_FLOAT_EQ(out[0][1], 0.006862640380859375f);
	EXPECT_FLOAT_EQ(out[0][2], 0.0f);
	EXPECT_FLOAT_EQ(out[0][3], 1.0f);
	EXPECT_FLOAT_EQ(out[1][0], 1.5f);
	EXPECT_FLOAT_EQ(out[1][1], 0.006946563720703125f);
	EXPECT_FLOAT_EQ(out[2][0], 1.4921875f);
	EXPECT_FLOAT_EQ(out[2][1], 0.00704193115234375f);
}

TEST(BC6HDecode, EightBitTargetsClampFloatTargetsDoNot)
{
	const uint8 block[16] = {0x07, 0x00, 0x00, 0x01, 0xF8, 0x7F, 0x00, 0x00, 0x70, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
	uint8 rgba[4 * 4];
	float f[2 * 2 * 4];
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(block, IMAGE_FORMAT_BC6H, rgba, IMAGE_FORMAT_RGBA8888, 2, 2));
	// Red decodes to about 1.507, so the 8-bit target saturates, while the float target below
	// keeps the value above 1.
	EXPECT_EQ(rgba[0], 255);
	EXPECT_EQ(rgba[1], 2); // 0.00686 x 255 + 0.5 = 2.25
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(block, IMAGE_FORMAT_BC6H, reinterpret_cast<uint8*>(f), IMAGE_FORMAT_RGBA32323232F, 2, 2));
	EXPECT_GT(f[0], 1.0f);
	EXPECT_FALSE(ImageLoader::ConvertImageFormat(block, IMAGE_FORMAT_BC6H, rgba, IMAGE_FORMAT_RGB888, 2, 2));
}

TEST(BlockDecode, ParallelDecodeMatchesOneThread)
{
	const int w = 64, h = 64;
	std::vector<uint8> blocks(std::size_t(w / 4) * (h / 4) * 16);
	// A fixed formula rather than a random source, so both pools and every run decode the same
	// blocks.
	for (std::size_t i = 0; i < blocks.size(); ++i)
		blocks[i] = uint8((i * 131 + 7) ^ (i >> 3));
	std::vector<uint8> a(std::size_t(w) * h * 4), b(a.size());
	IThreadPool* one = CreateThreadPool(0);
	IThreadPool* many = CreateThreadPool(3);
	ASSERT_TRUE(ImageLoader::ConvertFromBC7(blocks.data(), a.data(), IMAGE_FORMAT_RGBA8888, w, h, one));
	ASSERT_TRUE(ImageLoader::ConvertFromBC7(blocks.data(), b.data(), IMAGE_FORMAT_RGBA8888, w, h, many));
	EXPECT_EQ(a, b);
	DestroyThreadPool(one);
	DestroyThreadPool(many);
}

TEST(ETCDecode, IndividualModeModifiers)
{
	// Individual mode, both subblocks base 8 (136), table 0; texel (0,0) index 3 (-8), the rest index 0 (+2).
	const uint8 block[8] = {0x88, 0x88, 0x88, 0x00, 0x00, 0x01, 0x00, 0x01};
	uint8 out[16][4];
	ImageLoader::DecodeETC2RGBBlock(block, out);
	// Base 8 widens to 8 * 17 = 136, and 136 - 8 = 128. Index bits are numbered down the columns,
	// but the output is in rows, so out[5] is texel (1,1).
	ExpectTexel(out[0], 128, 128, 128, 255, "(0,0)");
	ExpectTexel(out[5], 138, 138, 138, 255, "(1,1)");
}

TEST(ETCDecode, DifferentialModeSecondSubblock)
{
	// Differential, flip 0: base1 = 16 (132), delta -1 -> 15 (123); table 1 (5, 17) for both; all indices 0.
	const uint8 block[8] = {0x87, 0x87, 0x87, 0x26, 0, 0, 0, 0};
	uint8 out[16][4];
	ImageLoader::DecodeETC2RGBBlock(block, out);
	// Byte 0x87 is base 16 in the top five bits and delta -1 in the low three. Index 0 adds the
	// small modifier: 132 + 5 = 137 on the left, 123 + 5 = 128 on the right.
	ExpectTexel(out[0], 137, 137, 137, 255, "left subblock");
	ExpectTexel(out[2], 128, 128, 128, 255, "right subblock");
}

TEST(ETCDecode, TModePaints)
{
	// Red's base 31 plus delta 3 passes 31, which is what marks a T block. Its colours are (15, 0,
	// 0) and (8, 8, 8) in 4 bits, widened by 17, and distance 3 gives the paints 136 + 3, 136 and
	// 136 - 3.
	const uint8 block[8] = {0xFB, 0x00, 0x88, 0x82, 0xFF, 0xEE, 0x10, 0x10};
	uint8 out[16][4];
	ImageLoader::DecodeETC2RGBBlock(block, out);
	ExpectTexel(out[0], 255, 0, 0, 255, "paint 0");
	ExpectTexel(out[1], 139, 139, 139, 255, "paint 1");
	ExpectTexel(out[2], 136, 136, 136, 255, "paint 2");
	ExpectTexel(out[3], 133, 133, 133, 255, "paint 3");
	ExpectTexel(out[4], 136, 136, 136, 255, "row 1");
}

TEST(ETCDecode, EACValuesAndConversions)
{
	// Base 128, multiplier 2, table 0: modifiers -3 and 2 give 128 - 6 = 122 and 128 + 4 = 132;
	// the extremes -15 and 14 give 98 and 156.
	const uint8 eac[8] = {0x80, 0x20, 0x05, 0x39, 0x77, 0x05, 0x39, 0x77};
	const int expected[16] = {122, 132, 122, 132, 116, 138, 116, 138, 110, 144, 110, 144, 98, 156, 98, 156};
	uint8 out[16];
	ImageLoader::DecodeEACBlock(eac, out);
	for (int i = 0; i < 16; ++i)
		EXPECT_EQ(out[i], expected[i]) << i;
	uint8 rgba[64];
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(eac, IMAGE_FORMAT_R11_EAC, rgba, IMAGE_FORMAT_RGBA8888, 4, 4));
	ExpectTexel(rgba + 4, 132, 132, 132, 255, "R11 as grey");
	uint8 rg[16 * 4];
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(eac, IMAGE_FORMAT_R11_EAC, rg, IMAGE_FORMAT_RG1616, 4, 4));
	// Half of 122 / 255 = 0.47843: 0x37A7 by truncation.
	EXPECT_EQ(rg[0] | (rg[1] << 8), 0x37A7);
	EXPECT_FALSE(ImageLoader::ConvertImageFormat(eac, IMAGE_FORMAT_R8G8B8_ETC2, rg, IMAGE_FORMAT_R16, 4, 4));
}

// ETC and EAC images whose sides are not multiples of 4 (the small mips of a compiled chain, a 32 x 1 level of a
// 128 x 4 texture) decode to the part of their edge blocks inside the image, as the DXT and BC decoders do: each
// texel as the same image padded to whole blocks decodes it, and nothing past the image's bytes is written.
TEST(ETCDecode, ImagesOfPartBlocksKeepTheTexelsInsideTheImage)
{
	struct Case_t
	{
		ImageFormat m_Source;
		ImageFormat m_Target;
		int m_nBlockBytes, m_nTargetBytes;
	};
	const Case_t cases[] = {
		{IMAGE_FORMAT_R8G8B8_ETC2, IMAGE_FORMAT_RGBA8888, 8, 4},
		{IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, IMAGE_FORMAT_RGBA8888, 16, 4},
		{IMAGE_FORMAT_R11_EAC, IMAGE_FORMAT_RGBA8888, 8, 4},
		{IMAGE_FORMAT_RG11_EAC, IMAGE_FORMAT_RGBA8888, 16, 4},
		{IMAGE_FORMAT_R11_EAC, IMAGE_FORMAT_RG1616, 8, 4},
		{IMAGE_FORMAT_RG11_EAC, IMAGE_FORMAT_RG1616, 16, 4},
		{IMAGE_FORMAT_R11_EAC, IMAGE_FORMAT_R16, 8, 2},
		{IMAGE_FORMAT_RG11_EAC, IMAGE_FORMAT_R16, 16, 2},
	};
	// One size inside a single block, down to one texel, a long one-row level, and sizes that
	// leave part blocks at the right, the bottom or both.
	const int sizes[][2] = {{1, 1}, {2, 2}, {32, 1}, {6, 5}, {3, 9}};
	for (const Case_t& c : cases)
		for (const auto& size : sizes)
		{
			const int w = size[0], h = size[1];
			// Sides round up to whole blocks: 6 x 5 takes 2 x 2 blocks and 32 x 1 takes 8 x 1.
			const int bw = (w + 3) / 4, bh = (h + 3) / 4;
			std::vector<uint8> blocks(std::size_t(bw) * bh * c.m_nBlockBytes);
			for (std::size_t i = 0; i < blocks.size(); ++i)
				blocks[i] = uint8((i * 151 + 29) ^ (i >> 2));
			ASSERT_EQ(int(blocks.size()), ImageLoader::GetMemRequired(w, h, 1, 1, c.m_Source));

			const int pw = bw * 4, ph = bh * 4;
			std::vector<uint8> padded(std::size_t(pw) * ph * c.m_nTargetBytes);
			// The same blocks decoded at a size of whole blocks serve as the reference, so the
			// test needs no hand-made texels.
			ASSERT_TRUE(ImageLoader::ConvertImageFormat(blocks.data(), c.m_Source, padded.data(), c.m_Target, pw, ph));

			const std::size_t nBytes = std::size_t(w) * h * c.m_nTargetBytes;
			// The 16 extra bytes keep their fill value unless the decoder writes past the image;
			// the last loop checks them.
			std::vector<uint8> out(nBytes + 16, 0xCD);
			const char* src = ImageLoader::GetImageFormatName(c.m_Source);
			const char* dst = ImageLoader::GetImageFormatName(c.m_Target);
			ASSERT_TRUE(ImageLoader::ConvertImageFormat(blocks.data(), c.m_Source, out.data(), c.m_Target, w, h))
				<< src << " to " << dst << " at " << w << " x " << h;
			// Rows are compared one at a time because the strides differ: at width 3 an RGBA row
			// is 12 bytes in the image and 16 in the padded copy.
			for (int y = 0; y < h; ++y)
				EXPECT_EQ(0, std::memcmp(&out[std::size_t(y) * w * c.m_nTargetBytes],
								 &padded[std::size_t(y) * pw * c.m_nTargetBytes], std::size_t(w) * c.m_nTargetBytes))
					<< src << " to " << dst << " at " << w << " x " << h << ", row " << y;
			for (std::size_t i = nBytes; i < out.size(); ++i)
				EXPECT_EQ(out[i], 0xCD) << src << " to " << dst << " at " << w << " x " << h << ": byte " << i
										<< " past the image was written";
		}
}
