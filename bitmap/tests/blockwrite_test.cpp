// Float bitmaps written into block formats (through the encoder libraries loaded beside the test program) and read
// back by the decoders; the loaders' fatal paths and fallbacks in separate processes.
#include <bitmap/encoderlibs.h>
#include <bitmap/floatbitmap.h>
#include <bitmap/imageconvert.h>
#include <bitmap/imagetransform.h>

#include <mathlib/halffloat.h>
#include <plinth0/plat_module.h>

#include "bitmaptest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// Colours along the diagonal (so that one line fits each block), blue by slice; only stored channels are written.
void FillGradient(FloatBitMap_t& bm)
{
	// Loops bound themselves by the bitmap's own size and channel mask, so the same helper serves
	// bitmaps with depth and bitmaps that lack alpha or green.
	const int w = bm.Width(), h = bm.Height(), d = bm.Depth(), mask = bm.GetChannelMask();
	for (int z = 0; z < d; ++z)
		for (int y = 0; y < h; ++y)
			for (int x = 0; x < w; ++x)
			{
				// t stays below 1: in a 16 x 12 image it runs from 0 to 26 / 28 = 0.93. Within a
				// slice, red, green and alpha are linear in t and blue is constant, so the colours
				// of a block lie on one line, which a pair of endpoints can describe.
				const float t = float(x + y) / float(w + h);
				const float v[4] = {t, 1.0f - t, 0.25f + 0.5f * float(z) / float(d), 0.5f + 0.5f * t};
				// Skips channels that the bitmap does not store, so Pixel is asked for stored
				// channels alone; bit c of the mask stands for channel c.
				for (int c = 0; c < 4; ++c)
					if (mask & (1 << c))
						bm.Pixel(x, y, z, c) = v[c];
			}
}

// Encodes all slices at one mip level and returns the blocks. A failed write comes back as an
// empty vector, which is why callers assert that the result is not empty before they decode it.
std::vector<uint8> Write(const FloatBitMap_t& bm, ImageFormat fmt, FloatBitmapEncodeSettings_t settings = {})
{
	// The fourth argument is the number of mip levels. The buffer is sized exactly, so a wrong
	// size computation for a format shows up as a failed write or a wrong block count.
	std::vector<uint8> buf(std::size_t(ImageLoader::GetMemRequired64(bm.Width(), bm.Height(), bm.Depth(), 1, fmt)));
	if (!bm.WriteToBuffer(buf.data(), buf.size(), fmt, settings))
		buf.clear();
	return buf;
}

// Decoded texels as floats R, G, B, A in [0, 1] (BC6H: as decoded).
std::vector<float> Decode(const uint8* p, ImageFormat fmt, int w, int h)
{
	// The result has four floats per texel for every format, so callers can index it as 4 * texel
	// + channel even for formats with one or two channels.
	std::vector<float> out(std::size_t(w) * h * 4);
	// BC6H goes straight to floats because its values may exceed 1, such as the 3.0 written
	// further down, and a detour through bytes would cut them off.
	if (fmt == IMAGE_FORMAT_BC6H)
	{
		EXPECT_TRUE(ImageLoader::ConvertImageFormat(p, fmt, reinterpret_cast<uint8*>(out.data()), IMAGE_FORMAT_RGBA32323232F, w, h));
		return out;
	}
	std::vector<uint8> bytes(std::size_t(w) * h * 4);
	// ConvertImageFormat refuses the one-bit-alpha format as a source for RGBA8888, so the blocks
	// are relabelled as plain DXT1 before decoding.
	if (fmt == IMAGE_FORMAT_DXT1_ONEBITALPHA)
		fmt = IMAGE_FORMAT_DXT1; // the same blocks
	// These three formats are decoded to BGRA8888 and the others to RGBA8888. The loop below has
	// to undo the difference, so a format added here needs no other change.
	const bool bBGRA = fmt == IMAGE_FORMAT_DXT3 || fmt == IMAGE_FORMAT_ATI1N || fmt == IMAGE_FORMAT_ATI2N;
	// An EXPECT rather than an ASSERT, since ASSERT macros can be used only in functions that
	// return void. After a failure the zero-filled bytes are still turned into floats.
	EXPECT_TRUE(ImageLoader::ConvertImageFormat(p, fmt, bytes.data(), bBGRA ? IMAGE_FORMAT_BGRA8888 : IMAGE_FORMAT_RGBA8888, w, h))
		<< ImageLoader::GetImageFormatName(fmt);
	for (std::size_t i = 0; i < bytes.size(); i += 4)
	{
		// Red and blue swap places between the two layouts, while green stays at byte 1 and alpha
		// at byte 3, so just two indices depend on the format.
		const int r = bBGRA ? 2 : 0, b = bBGRA ? 0 : 2;
		out[i] = bytes[i + r] / 255.0f, out[i + 1] = bytes[i + 1] / 255.0f, out[i + 2] = bytes[i + b] / 255.0f,
		out[i + 3] = bytes[i + 3] / 255.0f;
	}
	return out;
}

// Largest absolute difference over the channels in mask. The decoded array covers a single slice,
// so z selects the slice in the bitmap but takes no part in the index into dec.
double MaxError(const FloatBitMap_t& bm, const std::vector<float>& dec, int z, int mask)
{
	double worst = 0;
	for (int y = 0; y < bm.Height(); ++y)
		for (int x = 0; x < bm.Width(); ++x)
			for (int c = 0; c < 4; ++c)
				if (mask & (1 << c))
					worst = std::max(worst, std::fabs(double(dec[(std::size_t(y) * bm.Width() + x) * 4 + c]) - bm.Pixel(x, y, z, c)));
	return worst;
}
} // namespace

TEST(BlockWrite, EveryBlockFormatDecodesBack)
{
	struct Case_t
	{
		ImageFormat m_Format;
		int m_nMask; // channels the format keeps
		// Largest error allowed in any kept channel, on the 0 to 1 scale: 0.06 is about 15 steps
		// of a byte, 0.02 about 5.
		double m_flTolerance;
		uint32 m_nFlags;
	};
	// Formats listed twice take another encoder path or setting the second time, for example DXT1
	// through the wrapper and then through the built-in encoder. Masks are 1 for red, 3 for red
	// and green, 7 for RGB and 15 with alpha; channels outside the mask are not compared.
	const Case_t cases[] = {
		{IMAGE_FORMAT_DXT1, 7, 0.06, 0},
		{IMAGE_FORMAT_DXT1, 7, 0.06, FBM_ENCODE_BUILTIN_DXT},
		{IMAGE_FORMAT_DXT1_ONEBITALPHA, 7, 0.06, 0},
		{IMAGE_FORMAT_DXT3, 15, 0.06, 0},
		{IMAGE_FORMAT_DXT5, 15, 0.06, 0},
		{IMAGE_FORMAT_DXT5, 15, 0.06, FBM_ENCODE_BUILTIN_DXT | FBM_ENCODE_PERCEPTUAL},
		{IMAGE_FORMAT_ATI1N, 1, 0.02, 0},
		{IMAGE_FORMAT_ATI2N, 3, 0.02, 0},
		{IMAGE_FORMAT_BC6H, 7, 0.1, 0}, // interpolation in half-float space bends ramps that start near 0
		{IMAGE_FORMAT_BC6H, 7, 0.1, FBM_ENCODE_BC6H_CHROMA_CHECK},
		{IMAGE_FORMAT_BC7, 15, 0.03, 0},
		{IMAGE_FORMAT_BC7, 15, 0.03, FBM_ENCODE_PERCEPTUAL},
		{IMAGE_FORMAT_R8G8B8_ETC2, 7, 0.12, 0},
		{IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, 15, 0.12, 0},
		{IMAGE_FORMAT_R11_EAC, 1, 0.03, 0},
		{IMAGE_FORMAT_RG11_EAC, 3, 0.03, 0},
	};
	// 16 x 12 makes 4 x 3 whole blocks. Both sides have to be multiples of 4 here because BC6H
	// refuses partial blocks, and unequal sides expose a mix-up of width and height.
	FloatBitMap_t bm(16, 12);
	FillGradient(bm);
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(ImageLoader::GetImageFormatName(c.m_Format));
		FloatBitmapEncodeSettings_t settings;
		settings.m_nFlags = c.m_nFlags;
		const std::vector<uint8> blocks = Write(bm, c.m_Format, settings);
		// Stops the test here, since an empty vector has no blocks for Decode to read.
		ASSERT_FALSE(blocks.empty());
		// The flags are printed because the trace holds just the format name, which is the same
		// for both entries of a format that is listed twice.
		EXPECT_LE(MaxError(bm, Decode(blocks.data(), c.m_Format, 16, 12), 0, c.m_nMask), c.m_flTolerance) << c.m_nFlags;
	}
	// DXT5_NM: X in alpha, Y in green.
	const std::vector<uint8> nm = Write(bm, IMAGE_FORMAT_DXT5_NM);
	ASSERT_FALSE(nm.empty());
	// Decode does not move the channels back for this format, so X is still in alpha and Y in
	// green when they are compared.
	const std::vector<float> dec = Decode(nm.data(), IMAGE_FORMAT_DXT5_NM, 16, 12);
	for (int i = 0; i < 16 * 12; ++i)
	{
		// Alpha gets the tighter limit: a DXT5 alpha block interpolates up to eight levels between
		// 8-bit endpoints, while green has four levels between 6-bit endpoints.
		EXPECT_NEAR(dec[4 * i + 3], bm.Pixel(i % 16, i / 16, 0, 0), 0.02);
		EXPECT_NEAR(dec[4 * i + 1], bm.Pixel(i % 16, i / 16, 0, 1), 0.04);
	}
}

TEST(BlockWrite, SlicesFollowOneAnother)
{
	FloatBitMap_t bm(8, 8, 3);
	for (int z = 0; z < 3; ++z)
		for (int y = 0; y < 8; ++y)
			for (int x = 0; x < 8; ++x)
			{
				// Each slice is one flat colour, with red 0.2, 0.5, 0.8 and green 0.8, 0.5, 0.2.
				// Reading a neighbouring slice by mistake gives an error of 0.3, ten times the
				// tolerance used below.
				bm.Pixel(x, y, z, 0) = 0.2f + 0.3f * z, bm.Pixel(x, y, z, 1) = 0.8f - 0.3f * z;
				bm.Pixel(x, y, z, 2) = 0.5f, bm.Pixel(x, y, z, 3) = 1.0f;
			}
	// The built-in flag changes the encoder for DXT1 and DXT5. The other formats run with it as
	// well, to show that it does not disturb them.
	for (ImageFormat fmt : {IMAGE_FORMAT_DXT1, IMAGE_FORMAT_DXT5, IMAGE_FORMAT_BC6H, IMAGE_FORMAT_BC7, IMAGE_FORMAT_R8G8B8_ETC2})
		for (uint32 flags : {0u, uint32(FBM_ENCODE_BUILTIN_DXT)})
		{
			SCOPED_TRACE(ImageLoader::GetImageFormatName(fmt));
			FloatBitmapEncodeSettings_t settings;
			settings.m_nFlags = flags;
			const std::vector<uint8> blocks = Write(bm, fmt, settings);
			ASSERT_FALSE(blocks.empty());
			// Slices of the same size take equal shares of the buffer. An 8 x 8 slice in DXT1 is 4
			// blocks of 8 bytes, so slice 2 starts at byte 64 of 96.
			const std::size_t nSlice = blocks.size() / 3;
			for (int z = 0; z < 3; ++z)
				EXPECT_LE(MaxError(bm, Decode(blocks.data() + z * nSlice, fmt, 8, 8), z, 7), 0.03) << "slice " << z;
		}
}

TEST(BlockWrite, EdgeTexelsRepeatAcrossPartialBlocks)
{
	// 5 x 5 (BC7, built-in DXT, ETC): 2 x 2 blocks whose columns and rows past the image repeat the last ones.
	FloatBitMap_t bm(5, 5, 1, FBM_ATTR_RGBA_MASK);
	bm.Clear(0.1f, 0.2f, 0.3f, 1.0f);
	// Texel (4, 4) receives both changes. With correct padding each of the four blocks is
	// therefore flat, for instance (0.9, 0.8, 0.3) at the bottom right, and any other fill colour
	// would show up clearly in the decoded texels.
	for (int i = 0; i < 5; ++i)
	{
		bm.Pixel(4, i, 0, 0) = 0.9f; // last column red
		bm.Pixel(i, 4, 0, 1) = 0.8f; // last row green
	}
	FloatBitmapEncodeSettings_t builtin;
	builtin.m_nFlags = FBM_ENCODE_BUILTIN_DXT;
	struct Case_t
	{
		ImageFormat m_Format;
		FloatBitmapEncodeSettings_t m_Settings;
		double m_flTolerance;
	};
	for (const Case_t& c : {Case_t{IMAGE_FORMAT_BC7, {}, 0.02}, Case_t{IMAGE_FORMAT_DXT1, builtin, 0.06},
			 Case_t{IMAGE_FORMAT_DXT5, builtin, 0.06}, Case_t{IMAGE_FORMAT_R8G8B8_ETC2, {}, 0.06}})
	{
		SCOPED_TRACE(ImageLoader::GetImageFormatName(c.m_Format));
		const std::vector<uint8> blocks = Write(bm, c.m_Format, c.m_Settings);
		// Four blocks in each case: 64 bytes for BC7 and DXT5 with 16-byte blocks, 32 bytes for
		// DXT1 and ETC2 RGB with 8-byte blocks.
		ASSERT_EQ(blocks.size(), std::size_t(4 * (c.m_Format == IMAGE_FORMAT_BC7 || c.m_Format == IMAGE_FORMAT_DXT5 ? 16 : 8)));
		// Decoded as 8 x 8 instead of 5 x 5, so that the padding texels, which a decode at the
		// image's own size would leave out, can be checked too.
		const std::vector<float> dec = Decode(blocks.data(), c.m_Format, 8, 8);
		for (int y = 0; y < 8; ++y)
			for (int x = 0; x < 8; ++x)
			{
				// Maps a decoded position to the texel it should repeat: x = 6, y = 2 has to match
				// source texel (4, 2).
				const int sx = std::min(x, 4), sy = std::min(y, 4);
				for (int k = 0; k < 3; ++k)
					ASSERT_NEAR(dec[(y * 8 + x) * 4 + k], bm.Pixel(sx, sy, 0, k), c.m_flTolerance) << x << "," << y;
			}
	}
}

TEST(BlockWrite, ETCStripOfSixWideRepeatsTexelFive)
{
	// Six columns leave the second block with two real columns, 4 and 5. They differ as much as
	// possible, so the decoded padding tells which one was repeated.
	FloatBitMap_t bm(6, 4, 1, FBM_ATTR_RGB_MASK);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 6; ++x)
			for (int c = 0; c < 3; ++c)
				bm.Pixel(x, y, 0, c) = x == 5 ? 1.0f : 0.0f;
	const std::vector<uint8> blocks = Write(bm, IMAGE_FORMAT_R11_EAC);
	ASSERT_EQ(blocks.size(), 16u); // 2 blocks a row
	const std::vector<float> dec = Decode(blocks.data(), IMAGE_FORMAT_R11_EAC, 8, 4);
	// Starts at column 4, as the first block is plain black. Column 4 has to be 0 and columns 5 to
	// 7 have to be 1; repeating texel 4 or wrapping round to texel 0 would give 0 in columns 6 and
	// 7.
	for (int y = 0; y < 4; ++y)
		for (int x = 4; x < 8; ++x)
			EXPECT_NEAR(dec[(y * 8 + x) * 4], x == 4 ? 0.0f : 1.0f, 0.01f) << x;
}

TEST(BlockWrite, ValuesOutsideTheUnitRangeClampInETC)
{
	FloatBitMap_t bm(4, 4, 1, FBM_ATTR_RGBA_MASK);
	// Red lies above the range and green below it. Blue holds NaN, but RG11_EAC stores red and
	// green, so that value is not part of what is compared.
	bm.Clear(1.5f, -0.5f, std::nanf(""), 1.0f);
	const std::vector<uint8> blocks = Write(bm, IMAGE_FORMAT_RG11_EAC);
	const std::vector<float> dec = Decode(blocks.data(), IMAGE_FORMAT_RG11_EAC, 4, 4);
	for (int i = 0; i < 16; ++i)
	{
		// Exact comparison works at both ends of the range, because bytes 255 and 0 divide to
		// exactly 1.0 and 0.0.
		EXPECT_EQ(dec[4 * i], 1.0f);
		EXPECT_EQ(dec[4 * i + 1], 0.0f);
	}
}

// A channel the bitmap does not store reads as its constant in every encoder, never as a shared placeholder row:
// no alpha means opaque (ETC and BC7 alike), no green means green 0.
TEST(BlockWrite, AbsentChannelsReadAsTheBitmapConstant)
{
	// FillGradient follows the channel mask, so alpha is not written here and the opaque result
	// has to come from the bitmap's constant for an absent channel.
	FloatBitMap_t rgb(8, 8, 1, FBM_ATTR_RGB_MASK);
	FillGradient(rgb);
	for (ImageFormat fmt : {IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, IMAGE_FORMAT_BC7})
	{
		const std::vector<uint8> blocks = Write(rgb, fmt);
		const std::vector<float> dec = Decode(blocks.data(), fmt, 8, 8);
		for (int i = 0; i < 64; ++i)
			ASSERT_EQ(dec[4 * i + 3], 1.0f) << ImageLoader::GetImageFormatName(fmt);
	}
	// Green is missing from the middle of the channel order. An encoder that packed the stored
	// channels together would put blue, 0.25 in this gradient, where green belongs.
	FloatBitMap_t noGreen(8, 8, 1, FBM_ATTR_RED_MASK | FBM_ATTR_BLUE_MASK | FBM_ATTR_ALPHA_MASK);
	FillGradient(noGreen);
	for (ImageFormat fmt : {IMAGE_FORMAT_BC7, IMAGE_FORMAT_RG11_EAC})
	{
		// The vector returned by Write lives until the end of the full expression, so its data
		// pointer is still valid while Decode runs.
		const std::vector<float> dec = Decode(Write(noGreen, fmt).data(), fmt, 8, 8);
		for (int i = 0; i < 64; ++i)
			ASSERT_NEAR(dec[4 * i + 1], 0.0f, 0.01f) << ImageLoader::GetImageFormatName(fmt);
	}
}

TEST(BlockWrite, BC6HNeedsWholeBlocksAndClearsNegatives)
{
	// One side at a time is no multiple of 4, so width and height are each shown to be checked.
	for (auto [w, h] : {std::pair{6, 8}, std::pair{8, 6}})
	{
		FloatBitMap_t bm(w, h);
		bm.Clear(0.5f, 0.5f, 0.5f, 1.0f);
		// The fill value makes a write detectable: the first byte has to be unchanged after the
		// refusal.
		std::vector<uint8> buf(std::size_t(ImageLoader::GetMemRequired64(w, h, 1, 1, IMAGE_FORMAT_BC6H)), 0xCD);
		CCapturedLog log;
		EXPECT_FALSE(bm.WriteToBuffer(buf.data(), buf.size(), IMAGE_FORMAT_BC6H, {}));
		// The refusal is reported through the return value alone, with no log text.
		EXPECT_EQ(log.m_Text, "");
		EXPECT_EQ(buf[0], 0xCD);
	}
	FloatBitMap_t bm(4, 4);
	// Negative red has to come back as 0, while green at 3.0 has to survive, which shows that the
	// upper end is not clamped to 1. The alpha of 0.25 is there to prove that it is ignored.
	bm.Clear(-2.0f, 3.0f, -0.0f, 0.25f);
	const std::vector<float> dec = Decode(Write(bm, IMAGE_FORMAT_BC6H).data(), IMAGE_FORMAT_BC6H, 4, 4);
	for (int i = 0; i < 16; ++i)
	{
		EXPECT_EQ(dec[4 * i], 0.0f);
		EXPECT_NEAR(dec[4 * i + 1], 3.0f, 0.01f);
		EXPECT_EQ(dec[4 * i + 2], 0.0f);
		EXPECT_EQ(dec[4 * i + 3], 1.0f); // alpha never reaches the encoder
	}
}

TEST(BlockWrite, QualityLevelsMapToProfiles)
{
	FloatBitMap_t bm(16, 16);
	FillGradient(bm);
	// Returns the encoded bytes, so that two quality levels can be compared for identical output.
	// Equal bytes are taken as a sign of the same profile.
	auto bytes = [&](ImageFormat fmt, int q) {
		FloatBitmapEncodeSettings_t s;
		s.m_nQuality = q;
		return Write(bm, fmt, s);
	};
	for (ImageFormat fmt : {IMAGE_FORMAT_BC6H, IMAGE_FORMAT_BC7})
	{
		// Values outside the known levels, one above and one below, give the same result as level
		// 2.
		EXPECT_EQ(bytes(fmt, 7), bytes(fmt, 2)) << ImageLoader::GetImageFormatName(fmt);
		EXPECT_EQ(bytes(fmt, -1), bytes(fmt, 2)) << ImageLoader::GetImageFormatName(fmt);
	}
	// For BC7, levels 3 and 4 share a profile. The test makes no such claim for BC6H.
	EXPECT_EQ(bytes(IMAGE_FORMAT_BC7, 3), bytes(IMAGE_FORMAT_BC7, 4));
}

TEST(BlockWrite, ChromaCheckKeepsCleanBlocksAndReencodesVisibleError)
{
	// A clean block (two nearby greys) is left as first written.
	FloatBitMap_t clean(4, 4);
	// Rows 0 and 1 are grey 0.4 and rows 2 and 3 grey 0.45, so two endpoints can hold the block
	// nearly exactly.
	for (int i = 0; i < 16; ++i)
		for (int c = 0; c < 3; ++c)
			clean.Pixel(i % 4, i / 4, 0, c) = i < 8 ? 0.4f : 0.45f;
	FloatBitmapEncodeSettings_t refine;
	refine.m_nFlags = FBM_ENCODE_BC6H_CHROMA_CHECK;
	EXPECT_EQ(Write(clean, IMAGE_FORMAT_BC6H, refine), Write(clean, IMAGE_FORMAT_BC6H));

	// Four saturated hues in one block: one line cannot hold them, so the check re-encodes with fewer colours.
	FloatBitMap_t hues(4, 4);
	const float colours[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}};
	// Gives each 2 x 2 quadrant its own colour. Texel 10 is at x = 2, y = 2: (10 % 4) / 2 = 1 plus
	// 2 * (10 / 8) = 2 selects colour 3, yellow.
	for (int i = 0; i < 16; ++i)
		for (int c = 0; c < 3; ++c)
			hues.Pixel(i % 4, i / 4, 0, c) = colours[(i % 4) / 2 + 2 * (i / 8)][c];
	const std::vector<uint8> first = Write(hues, IMAGE_FORMAT_BC6H), refined = Write(hues, IMAGE_FORMAT_BC6H, refine);
	FloatBitMap_t decoded(4, 4);
	// The unrefined blocks have to count as visibly wrong first; otherwise a difference between
	// first and refined would not be explained by the check. The bitmap passed along has the size
	// of the source.
	EXPECT_TRUE(hues.HasVisibleBC6HError(&decoded, first.data()));
	EXPECT_NE(first, refined);
	EXPECT_FALSE(clean.HasVisibleBC6HError(&decoded, Write(clean, IMAGE_FORMAT_BC6H).data()));
}

TEST(BlockWrite, ConversionsThroughTheWrapperDecodeBack)
{
	const int w = 8, h = 8;
	std::vector<uint8> rgba(w * h * 4), argb(w * h * 4);
	for (int i = 0; i < w * h; ++i)
	{
		// t runs from 0 to 14, so the largest channel value is 40 + 14 * 12 = 208 and the casts to
		// uint8 lose nothing.
		const int t = i % w + i / w; // brighter along the diagonal
		const uint8 px[4] = {uint8(40 + t * 12), uint8(60 + t * 10), uint8(80 + t * 8), 255};
		std::memcpy(&rgba[4 * i], px, 4);
		// The same texels in ARGB order, which is the source format used for ATI1N and ATI2N
		// below.
		argb[4 * i] = px[3], argb[4 * i + 1] = px[0], argb[4 * i + 2] = px[1], argb[4 * i + 3] = px[2];
	}
	for (ImageFormat fmt : {IMAGE_FORMAT_DXT1, IMAGE_FORMAT_DXT1_ONEBITALPHA, IMAGE_FORMAT_DXT3, IMAGE_FORMAT_DXT5,
			 IMAGE_FORMAT_R8G8B8_ETC2, IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, IMAGE_FORMAT_R11_EAC, IMAGE_FORMAT_RG11_EAC})
	{
		SCOPED_TRACE(ImageLoader::GetImageFormatName(fmt));
		std::vector<uint8> blocks(std::size_t(ImageLoader::GetMemRequired64(w, h, 1, 1, fmt)));
		ASSERT_TRUE(ImageLoader::ConvertImageFormat(rgba.data(), IMAGE_FORMAT_RGBA8888, blocks.data(), fmt, w, h));
		const std::vector<float> dec = Decode(blocks.data(), fmt, w, h);
		// Limits the comparison to the channels that the format stores; alpha is not compared in
		// this loop.
		const int nChannels = fmt == IMAGE_FORMAT_R11_EAC ? 1 : (fmt == IMAGE_FORMAT_RG11_EAC ? 2 : 3);
		for (int i = 0; i < w * h; ++i)
			for (int c = 0; c < nChannels; ++c)
				ASSERT_NEAR(dec[4 * i + c] * 255.0f, rgba[4 * i + c], 20.0f) << i;
	}
	// Encoding to DXT1 is refused as soon as a source stride is given, even though 32 is exactly
	// the tight row size of 8 RGBA texels. argb serves as the target here and is read again below,
	// so the refused call must also leave it unchanged.
	EXPECT_FALSE(ImageLoader::ConvertImageFormat(rgba.data(), IMAGE_FORMAT_RGBA8888, argb.data(), IMAGE_FORMAT_DXT1, w, h, 32, 0));
	for (ImageFormat fmt : {IMAGE_FORMAT_ATI1N, IMAGE_FORMAT_ATI2N})
	{
		std::vector<uint8> blocks(std::size_t(ImageLoader::GetMemRequired64(w, h, 1, 1, fmt)));
		ASSERT_TRUE(ImageLoader::ConvertImageFormat(argb.data(), IMAGE_FORMAT_ARGB8888, blocks.data(), fmt, w, h));
		const std::vector<float> dec = Decode(blocks.data(), fmt, w, h);
		for (int i = 0; i < w * h; ++i)
		{
			ASSERT_NEAR(dec[4 * i] * 255.0f, rgba[4 * i], 6.0f);
			// ATI1N carries a single channel, so green is compared for ATI2N alone.
			if (fmt == IMAGE_FORMAT_ATI2N)
			{
				ASSERT_NEAR(dec[4 * i + 1] * 255.0f, rgba[4 * i + 1], 6.0f);
			}
		}
	}
}

// Sources without alpha (RGB888, BGRX8888) are opaque in every DXT format the wrapper writes: an alpha of 0 made
// their DXT3 and DXT5 blocks transparent and their one-bit-alpha DXT1 blocks transparent black.
TEST(BlockWrite, SourcesWithoutAlphaStayOpaqueThroughTheWrapper)
{
	const int w = 8, h = 4;
	std::vector<uint8> rgb(w * h * 3), bgrx(w * h * 4);
	// The colours stay within a byte: red climbs from 30 to 170 along a row and green falls from
	// 200 to 170 down the rows.
	for (int i = 0; i < w * h; ++i)
	{
		const uint8 px[3] = {uint8(30 + 20 * (i % w)), uint8(200 - 10 * (i / w)), 90};
		std::memcpy(&rgb[3 * i], px, 3);
		// The unused fourth byte is 0 on purpose. An encoder that took it for alpha would make
		// each texel transparent and fail the check for exact opacity below.
		bgrx[4 * i] = px[2], bgrx[4 * i + 1] = px[1], bgrx[4 * i + 2] = px[0], bgrx[4 * i + 3] = 0;
	}
	// Both sources hold the same colours, so the decoded result is compared with the rgb array
	// whichever source was used.
	for (ImageFormat src : {IMAGE_FORMAT_RGB888, IMAGE_FORMAT_BGRX8888})
		for (ImageFormat fmt : {IMAGE_FORMAT_DXT1, IMAGE_FORMAT_DXT1_ONEBITALPHA, IMAGE_FORMAT_DXT3, IMAGE_FORMAT_DXT5})
		{
			SCOPED_TRACE(std::string(ImageLoader::GetImageFormatName(src)) + " -> " + ImageLoader::GetImageFormatName(fmt));
			std::vector<uint8> blocks(std::size_t(ImageLoader::GetMemRequired64(w, h, 1, 1, fmt)));
			ASSERT_TRUE(ImageLoader::ConvertImageFormat(src == IMAGE_FORMAT_RGB888 ? rgb.data() : bgrx.data(), src,
				blocks.data(), fmt, w, h));
			const std::vector<float> dec = Decode(blocks.data(), fmt, w, h);
			for (int i = 0; i < w * h; ++i)
			{
				ASSERT_EQ(dec[4 * i + 3], 1.0f) << i;
				for (int c = 0; c < 3; ++c)
					ASSERT_NEAR(dec[4 * i + c] * 255.0f, rgb[3 * i + c], 16.0f) << i << " channel " << c;
			}
		}
}

TEST(BlockWrite, NormalMapThroughDXT5NMKeepsItsDirection)
{
	const int w = 16, h = 16;
	// A DXT5 block spends 16 bytes on 16 texels, so w * h bytes, here 256, are exactly enough.
	std::vector<uint8> bgra(w * h * 4), blocks(w * h);
	std::vector<float> n(w * h * 3);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
		{
			// The squares of nx and ny add up to at most 0.36 + 0.25 = 0.61, so the argument of
			// the root stays at 0.39 or more and each normal has length 1 and points outwards.
			const float nx = std::sin(x * 0.4f) * 0.6f, ny = std::cos(y * 0.3f) * 0.5f, nz = std::sqrt(1 - nx * nx - ny * ny);
			float* v = &n[(y * w + x) * 3];
			v[0] = nx, v[1] = ny, v[2] = nz;
			uint8* p = &bgra[(y * w + x) * 4];
			// Maps -1..1 to 0..255 with rounding, so that 0 becomes 128. The bytes go in as BGRA:
			// X at index 2, Y at 1 and Z at 0. The unrounded floats in n remain the reference.
			p[2] = uint8(std::lround((nx * 0.5f + 0.5f) * 255)), p[1] = uint8(std::lround((ny * 0.5f + 0.5f) * 255));
			p[0] = uint8(std::lround((nz * 0.5f + 0.5f) * 255)), p[3] = 255;
		}
	ASSERT_TRUE(ImageLoader::CompressNormalMapToDXT5NM(bgra.data(), blocks.data(), w, h));
	std::vector<uint8> dec(w * h * 4);
	ASSERT_TRUE(ImageLoader::ConvertImageFormat(blocks.data(), IMAGE_FORMAT_DXT5_NM, dec.data(), IMAGE_FORMAT_RGBA8888, w, h));
	double worst = 0;
	for (int i = 0; i < w * h; ++i)
	{
		// X is read from alpha and Y from green, the places where DXT5_NM keeps them, and both are
		// mapped from bytes back to -1..1.
		const float x = dec[4 * i + 3] / 255.0f * 2 - 1, y = dec[4 * i + 1] / 255.0f * 2 - 1;
		// Z is not stored, so it is rebuilt from the unit length. The lower limit of 0 keeps
		// compression error in X and Y from producing the root of a negative number.
		const float z = std::sqrt(std::max(0.0f, 1 - x * x - y * y));
		const float dot = x * n[3 * i] + y * n[3 * i + 1] + z * n[3 * i + 2];
		// n already has length 1, so dividing by the length of the decoded vector is enough for
		// the cosine. The cap at 1.0 is needed because rounding can push the quotient slightly
		// above it, where acos returns NaN.
		worst = std::max(worst, std::acos(std::min(1.0, double(dot) / std::sqrt(double(x * x + y * y + z * z)))) * 180.0 / M_PI);
	}
	EXPECT_LT(worst, 3.0); // degrees
}

// ---- loaders ----

TEST(EncoderLibraries, LoadedOnceOnFirstUse)
{
	// Each format is written twice, yet the library behind it has to report one load. The counts
	// belong to the process, so the result is the same when earlier tests have already used the
	// encoders.
	FloatBitMap_t bm(8, 8);
	FillGradient(bm);
	Write(bm, IMAGE_FORMAT_BC7);
	Write(bm, IMAGE_FORMAT_BC7);
	Write(bm, IMAGE_FORMAT_BC6H);
	Write(bm, IMAGE_FORMAT_BC6H);
	Write(bm, IMAGE_FORMAT_DXT3);
	Write(bm, IMAGE_FORMAT_DXT3);
	EXPECT_EQ(EncoderLibs::GetLoadCount(ENCODER_LIB_BC7E), 1);
	EXPECT_EQ(EncoderLibs::GetLoadCount(ENCODER_LIB_ISPC_TEXCOMP), 1);
	EXPECT_EQ(EncoderLibs::GetLoadCount(ENCODER_LIB_ATI_COMPRESS), 1);
}

namespace
{
// Death tests re-run the test program for each case, so every child starts with nothing loaded.
class EncoderLibrariesDeathTest : public ::testing::Test
{
protected:
	void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Exits with nExitWhenTrue when the encode succeeds, 2 when it fails, 3 when the log lacks pExpectLog.
void EncodeAndExit(ImageFormat fmt, uint32 flags, int nExitWhenTrue, const char* pExpectLog = "")
{
	// Capturing has to start before the write, since loading the library and any fallback message
	// both happen inside WriteToBuffer.
	CCapturedLog log;
	FloatBitmapEncodeSettings_t s;
	s.m_nFlags = flags;
	FloatBitMap_t bm(8, 8);
	FillGradient(bm);
	std::vector<uint8> buf(std::size_t(ImageLoader::GetMemRequired64(8, 8, 1, 1, fmt)));
	const bool bOk = bm.WriteToBuffer(buf.data(), buf.size(), fmt, s);
	// _Exit does not flush C streams, so pending output would be lost without this call.
	std::fflush(nullptr);
	// The log is examined first: an encode that succeeds without the expected message still ends
	// with 3, so a silent fallback cannot pass.
	std::_Exit(!log.Contains(pExpectLog) ? 3 : (bOk ? nExitWhenTrue : 2));
}

// Exits 0 when both the normal-map compressor and the format converter report the wrapper's failure.
void CompressNormalMapAndConvertAndExit()
{
	CCapturedLog log;
	// One 4 x 4 image of 64 bytes and room for a single 16-byte block. Both calls run before the
	// results are combined, so neither failure can hide the other.
	std::vector<uint8> src(64, 128);
	std::vector<uint8> dst(16);
	const bool a = ImageLoader::CompressNormalMapToDXT5NM(src.data(), dst.data(), 4, 4);
	const bool b = ImageLoader::ConvertImageFormat(src.data(), IMAGE_FORMAT_RGBA8888, dst.data(), IMAGE_FORMAT_DXT5, 4, 4);
	std::fflush(nullptr);
	std::_Exit(!a && !b && log.Contains("error 7 from the compression wrapper") ? 0 : 2);
}
} // namespace

TEST_F(EncoderLibrariesDeathTest, MissingLibraryOrEntryPointIsFatal)
{
	// The statement runs in a child process, and the file name has to be set there before the
	// first encode because loading happens on first use. The child would exit with 0 after a
	// successful encode, so code 1 can come only from the fatal path.
	EXPECT_EXIT(
		{
			EncoderLibs::SetLibraryFileName(ENCODER_LIB_BC7E, "missing_bc7e.dll");
			EncodeAndExit(IMAGE_FORMAT_BC7, 0, 0);
		},
		::testing::ExitedWithCode(1), "Unable to load missing_bc7e.dll, error [0-9]+");
	// The format asked for is BC6H, yet the load ends the process over entry points that are not
	// found, so they are resolved when the library is loaded and not at each call.
	EXPECT_EXIT(
		{
			EncoderLibs::SetLibraryFileName(ENCODER_LIB_ISPC_TEXCOMP, "testmodule_ispc_nobc7.dll");
			EncodeAndExit(IMAGE_FORMAT_BC6H, 0, 0);
		},
		::testing::ExitedWithCode(1), "Unable find required entry points in testmodule_ispc_nobc7.dll");
}

TEST_F(EncoderLibrariesDeathTest, BuiltInFlagSkipsTheWrapperForDXT1AndDXT5Only)
{
	// The wrapper's file name points to nothing, so exit code 0 proves that it was not even
	// loaded.
	for (ImageFormat fmt : {IMAGE_FORMAT_DXT1, IMAGE_FORMAT_DXT5})
		EXPECT_EXIT(
			{
				EncoderLibs::SetLibraryFileName(ENCODER_LIB_ATI_COMPRESS, "missing_wrapper.dll");
				EncodeAndExit(fmt, FBM_ENCODE_BUILTIN_DXT, 0);
			},
			::testing::ExitedWithCode(0), "");
	// The flag has no effect on DXT3: that format still needs the wrapper, and the missing file is
	// fatal.
	EXPECT_EXIT(
		{
			EncoderLibs::SetLibraryFileName(ENCODER_LIB_ATI_COMPRESS, "missing_wrapper.dll");
			EncodeAndExit(IMAGE_FORMAT_DXT3, FBM_ENCODE_BUILTIN_DXT, 0);
		},
		::testing::ExitedWithCode(1), "Unable to load missing_wrapper.dll");
}

TEST_F(EncoderLibrariesDeathTest, WrapperErrorFallsBackToTheBuiltInEncoder)
{
	// Code 0 needs two things: the write succeeded and the wrapper's error was logged, which
	// together show that the built-in encoder stepped in after the failure.
	EXPECT_EXIT(
		{
			EncoderLibs::SetLibraryFileName(ENCODER_LIB_ATI_COMPRESS, "testmodule_ati_failing.dll");
			EncodeAndExit(IMAGE_FORMAT_DXT5, 0, 0, "(1146): Error 7 returned from ATI_TC_ConvertTexture()!");
		},
		::testing::ExitedWithCode(0), "");
	// The built-in encoder has no one-bit-alpha mode, so the fallback fails and the write reports
	// it. Code 2 also confirms the message, since a missing one would give 3.
	EXPECT_EXIT(
		{
			EncoderLibs::SetLibraryFileName(ENCODER_LIB_ATI_COMPRESS, "testmodule_ati_failing.dll");
			EncodeAndExit(IMAGE_FORMAT_DXT1_ONEBITALPHA, 0, 0, "Only DXT1/DXT5 online texture compression supported.");
		},
		::testing::ExitedWithCode(2), "");
	// The normal-map compressor and the format converter report the failure instead of leaving blocks unwritten.
	EXPECT_EXIT(
		{
			EncoderLibs::SetLibraryFileName(ENCODER_LIB_ATI_COMPRESS, "testmodule_ati_failing.dll");
			CompressNormalMapAndConvertAndExit();
		},
		::testing::ExitedWithCode(0), "");
}

namespace
{
using RecorderLast_Fn = int (*)(ATICompressTexture_t*, ATICompressTexture_t*, ATICompressOptions_t*);

// Runs every wrapper caller against the recording double; exits 0 when every record holds what the caller must
// pass, else with the number of the first case that differed (plus 10).
void CheckRecordedOptionsAndExit()
{
	struct Case_t
	{
		ImageFormat m_Format;
		bool m_bPerceptual;
		// Format code expected in the wrapper's destination record.
		uint32 m_nCode;
		double m_flWeights[3];
		uint32 m_bOneBitAlpha;
	};
	// Weights for red, green and blue under the perceptual flag; they add up to 1.
	const double p[3] = {0.3086, 0.6094, 0.082};
	// The flag changes the weights for the DXT1, DXT3 and DXT5 entries. DXT5_NM and the ATI
	// formats keep 1, 1, 1 even with it, as their channels hold data such as normals rather than
	// colours.
	const Case_t cases[] = {
		{IMAGE_FORMAT_DXT1, true, 15, {p[0], p[1], p[2]}, 0},
		{IMAGE_FORMAT_DXT1_ONEBITALPHA, true, 15, {p[0], p[1], p[2]}, 1},
		{IMAGE_FORMAT_DXT3, true, 16, {p[0], p[1], p[2]}, 0},
		{IMAGE_FORMAT_DXT5, true, 17, {p[0], p[1], p[2]}, 0},
		{IMAGE_FORMAT_DXT5, false, 17, {1, 1, 1}, 0},
		{IMAGE_FORMAT_DXT5_NM, true, 27, {1, 1, 1}, 0},
		{IMAGE_FORMAT_ATI1N, true, 31, {1, 1, 1}, 0},
		{IMAGE_FORMAT_ATI2N, true, 32, {1, 1, 1}, 0},
	};
	FloatBitMap_t bm(8, 4);
	FillGradient(bm);
	PlatModule_t h = nullptr;
	RecorderLast_Fn last = nullptr;
	ATICompressTexture_t src, dst;
	ATICompressOptions_t opt;
	for (int i = 0; i < int(std::size(cases)); ++i)
	{
		const Case_t& c = cases[i];
		FloatBitmapEncodeSettings_t s;
		s.m_nFlags = c.m_bPerceptual ? uint32(FBM_ENCODE_PERCEPTUAL) : 0u;
		std::vector<uint8> buf(std::size_t(ImageLoader::GetMemRequired64(8, 4, 1, 1, c.m_Format)));
		const bool bOk = bm.WriteToBuffer(buf.data(), buf.size(), c.m_Format, s);
		// The lookup waits until the first encode has made the encoder load the double, and the
		// pointer is then kept for all later reads. Code 9 means that the lookup failed, apart
		// from the codes for wrong records.
		if (!last)
		{
			h = Plat_LoadModule("testmodule_ati_recorder.dll", nullptr, true);
			last = h ? reinterpret_cast<RecorderLast_Fn>(Plat_GetModuleProcAddress(h, "TestRecorder_Last")) : nullptr;
			if (!last)
				std::_Exit(9);
		}
		// Copies what the wrapper received last into the three local records, so it has to follow
		// each encode directly.
		last(&src, &dst, &opt);
		// The source pitch has to be 32, the 8 texels of a row at 4 bytes each, while the
		// destination pitch is left at 0.
		const bool bRight = bOk && dst.m_nFormat == c.m_nCode && dst.m_nPitch == 0 && src.m_nFormat == 1 &&
							src.m_nPitch == 32 && opt.m_nSize == 56 && opt.m_bUseChannelWeighting == 1 &&
							opt.m_flWeightRed == c.m_flWeights[0] && opt.m_flWeightGreen == c.m_flWeights[1] &&
							opt.m_flWeightBlue == c.m_flWeights[2] && opt.m_nAdaptive == 1 && opt.m_bOneBitAlpha == c.m_bOneBitAlpha;
		// Eight cases use codes 10 to 17, so a failed DXT5 case with the perceptual flag (index 3)
		// ends with 13. The later checks start at 30 and cannot collide.
		if (!bRight)
			std::_Exit(10 + i);
	}
	// The converter's two paths and the normal-map compressor.
	std::vector<uint8> pixels(8 * 4 * 4, 100), blocks(8 * 4);
	// In this part an even code means that the call itself failed and an odd one that its record
	// was wrong.
	if (!ImageLoader::ConvertImageFormat(pixels.data(), IMAGE_FORMAT_RGBA8888, blocks.data(), IMAGE_FORMAT_DXT1_ONEBITALPHA, 8, 4))
		std::_Exit(30);
	last(&src, &dst, &opt);
	// The converter passes the one-bit-alpha flag as the bitmap path does, but with even weights,
	// since it has no perceptual setting to follow.
	if (dst.m_nFormat != 15 || opt.m_bOneBitAlpha != 1 || opt.m_flWeightBlue != 1.0 || opt.m_nAdaptive != 1)
		std::_Exit(31);
	if (!ImageLoader::ConvertImageFormat(pixels.data(), IMAGE_FORMAT_ARGB8888, blocks.data(), IMAGE_FORMAT_ATI2N, 8, 4))
		std::_Exit(32);
	last(&src, &dst, &opt);
	// The converter uses code 25 for ATI2N where the bitmap path above uses 32, so the two paths
	// have to be checked separately.
	if (dst.m_nFormat != 25 || opt.m_nSize != 0) // no options record
		std::_Exit(33);
	if (!ImageLoader::CompressNormalMapToDXT5NM(pixels.data(), blocks.data(), 8, 4))
		std::_Exit(34);
	last(&src, &dst, &opt);
	// A normal map needs X and Y to be exact and Z can be rebuilt, so blue has weight 0; adaptive
	// weighting is off as well.
	if (dst.m_nFormat != 27 || opt.m_flWeightRed != 1.0 || opt.m_flWeightGreen != 1.0 || opt.m_flWeightBlue != 0.0 ||
		opt.m_nAdaptive != 0)
		std::_Exit(35);
	std::_Exit(0);
}
} // namespace

TEST_F(EncoderLibrariesDeathTest, WrapperReceivesTheCallersRecords)
{
	EXPECT_EXIT(
		{
			EncoderLibs::SetLibraryFileName(ENCODER_LIB_ATI_COMPRESS, "testmodule_ati_recorder.dll");
			CheckRecordedOptionsAndExit();
		},
		::testing::ExitedWithCode(0), "");
}
