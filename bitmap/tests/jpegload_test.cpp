// JPEG files read straight into float bitmaps: the same texels as decoding to RGBA8888 and reading that buffer.
#include <bitmap/floatbitmap.h>
#include <bitmap/imagelibs.h>

#include "bitmaptest.h"
#include "jpegtestfile.h"

#include <plinth0/memalloc.h>
#include <plinth0/memallockeptblock.h>
#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Encodes w x h pixels of nComponents bytes (1: grey, 3: RGB) from a pattern with edges and gradients.
std::vector<uint8> PatternJPEG(int w, int h, int nComponents)
{
	std::vector<uint8> px(std::size_t(w) * h * nComponents);
	for (int y = 0; y < h; ++y)
		for (int x = 0; x < w; ++x)
			for (int c = 0; c < nComponents; ++c)
				px[(std::size_t(y) * w + x) * nComponents + c] = uint8((x * 37 + y * 11 + c * 90 + ((x / 3 + y / 2) % 2) * 120) & 255);
	return EncodeJPEG(px, w, h, nComponents, 85);
}

void ExpectSameTexels(const FloatBitMap_t& a, const FloatBitMap_t& b)
{
	ASSERT_EQ(a.Width(), b.Width());
	ASSERT_EQ(a.Height(), b.Height());
	ASSERT_EQ(a.GetChannelMask(), b.GetChannelMask());
	for (int c = 0; c < FBM_ATTR_COUNT; ++c)
		for (int y = 0; y < a.Height(); ++y)
			for (int x = 0; x < a.Width(); ++x)
			{
				// Bit patterns, so that a last-bit difference of the scaling counts.
				const float va = a.Pixel(x, y, 0, c), vb = b.Pixel(x, y, 0, c);
				ASSERT_EQ(std::memcmp(&va, &vb, 4), 0) << "channel " << c << " at " << x << "," << y << ": " << va << " vs " << vb;
			}
}
} // namespace

TEST(JPEGIntoFloatBitmap, MatchesTheRGBA8888DecodeReadByLoadFromBuffer)
{
	struct Case_t
	{
		int w, h, nComponents, nGamma;
	};
	// Widths of whole groups of four (the reciprocal scaling of the RGBA8888 reader) and others (division), grey and
	// colour sources, every supported gamma mode.
	const Case_t cases[] = {
		{16, 9, 3, FBM_GAMMA_LINEAR}, {13, 7, 3, FBM_GAMMA_LINEAR}, {1, 5, 3, FBM_GAMMA_LINEAR}, {3, 2, 3, FBM_GAMMA_NONE},
		{8, 8, 3, FBM_GAMMA_SRGB}, {9, 4, 3, FBM_GAMMA_SRGB}, {20, 6, 1, FBM_GAMMA_LINEAR}, {21, 6, 1, FBM_GAMMA_SRGB},
		{12, 5, 3, FBM_GAMMA_1_8}, {12, 5, 3, FBM_GAMMA_2_0}, {11, 5, 3, FBM_GAMMA_2_2}, {4, 4, 3, FBM_GAMMA_1_0},
		{64, 48, 3, FBM_GAMMA_2_2},
		// The table modes go four texels at a time with the rest one by one: widths with three, two and no texels
		// left over, colour and grey.
		{7, 3, 3, FBM_GAMMA_SRGB}, {250, 9, 3, FBM_GAMMA_1_8}, {516, 10, 1, FBM_GAMMA_SRGB}, {96, 17, 3, FBM_GAMMA_SRGB},
		// Rows are asked for in bands sized to the row length (up to 16), and the library hands over fewer than
		// asked (two at a time for 4:2:0 colour, one for grey, other counts at the image's edges), so the next band
		// starts part way through the row buffers.
		{700, 37, 3, FBM_GAMMA_LINEAR}, {333, 21, 1, FBM_GAMMA_SRGB}, {1200, 35, 3, FBM_GAMMA_2_2},
		{1024, 1024, 3, FBM_GAMMA_LINEAR}, {1025, 1024, 3, FBM_GAMMA_LINEAR},
		// Targets too large for the caches are streamed in whole lines: quotients, with channel rows 5808 bytes
		// apart, so each row starts at another offset within a line.
		{1449, 1456, 3, FBM_GAMMA_LINEAR},
	};
	// Also loaded into one bitmap again and again: it holds the previous case's image (another size, or the same).
	FloatBitMap_t reused;
	for (const Case_t& k : cases)
	{
		SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " components " << k.nComponents << " gamma " << k.nGamma);
		const std::vector<uint8> file = PatternJPEG(k.w, k.h, k.nComponents);
		CUtlBuffer rgba;
		int w = 0, h = 0;
		ASSERT_TRUE(JPEGDecodeToRGBA8888(file.data(), file.size(), rgba, w, h));
		FloatBitMap_t expected(w, h, 1, FBM_ATTR_RGBA_MASK);
		expected.LoadFromBuffer(rgba.Base(), uint64(rgba.TellPut()), IMAGE_FORMAT_RGBA8888, k.nGamma);

		FloatBitMap_t direct;
		ASSERT_TRUE(direct.LoadFromInMemoryJPG(file.data(), file.size(), k.nGamma));
		ExpectSameTexels(direct, expected);
		for (int nTimes = 0; nTimes < 2; ++nTimes)
		{
			ASSERT_TRUE(reused.LoadFromInMemoryJPG(file.data(), file.size(), k.nGamma));
			ExpectSameTexels(reused, expected);
		}
	}
}

TEST(JPEGIntoFloatBitmap, ALoadIntoARecycledLargeBlockWritesEveryTexel)
{
	// 1536 x 1536 float texels take 36 MiB, a block the process allocator keeps once freed and hands to the next
	// bitmap of that size with the values it held.
	const std::vector<uint8> file = PatternJPEG(1536, 1536, 3);
	CUtlBuffer rgba;
	int w = 0, h = 0;
	ASSERT_TRUE(JPEGDecodeToRGBA8888(file.data(), file.size(), rgba, w, h));
	FloatBitMap_t expected(w, h, 1, FBM_ATTR_RGBA_MASK);
	expected.LoadFromBuffer(rgba.Base(), uint64(rgba.TellPut()), IMAGE_FORMAT_RGBA8888, FBM_GAMMA_LINEAR);

	MemAlloc_ReleaseKeptBlock();
	{
		FloatBitMap_t stale(w, h, 1, FBM_ATTR_RGBA_MASK);
		const float nan = std::numeric_limits<float>::quiet_NaN();
		stale.Clear(nan, nan, nan, nan);
	}
	FloatBitMap_t direct;
	ASSERT_TRUE(direct.LoadFromInMemoryJPG(file.data(), file.size(), FBM_GAMMA_LINEAR));
	EXPECT_EQ(MemAlloc_ReleaseKeptBlock(), 0u) << "the load took the freed block";
	ExpectSameTexels(direct, expected);
}

TEST(JPEGIntoFloatBitmap, FlatGreyGivesTheByteValue)
{
	// An 8 x 8 block of one grey level has only a DC term: it decodes to the level exactly.
	const std::vector<uint8> file = EncodeJPEG(std::vector<uint8>(8 * 8, 128), 8, 8, 1, 100);

	FloatBitMap_t linear, srgb;
	ASSERT_TRUE(linear.LoadFromInMemoryJPG(file.data(), file.size(), FBM_GAMMA_LINEAR));
	ASSERT_TRUE(srgb.LoadFromInMemoryJPG(file.data(), file.size(), FBM_GAMMA_SRGB));
	ASSERT_EQ(linear.Width(), 8);
	// 128 / 255 = 0.5019608; sRGB decoded: ((0.5019608 + 0.055) / 1.055) ^ 2.4 = 0.2158605.
	for (int c = 0; c < 3; ++c)
	{
		EXPECT_NEAR(linear.Pixel(5, 3, 0, c), 0.5019608f, 1e-6f);
		EXPECT_NEAR(srgb.Pixel(5, 3, 0, c), 0.2158605f, 1e-5f);
	}
	EXPECT_EQ(linear.Pixel(0, 7, 0, FBM_ATTR_ALPHA), 1.0f);
	EXPECT_EQ(srgb.Pixel(7, 0, 0, FBM_ATTR_ALPHA), 1.0f);
}

TEST(JPEGIntoFloatBitmap, FailureLeavesTheBitmapAsItWas)
{
	const std::vector<uint8> file = PatternJPEG(16, 16, 3);
	const std::vector<uint8> cut(file.begin(), file.begin() + long(file.size() / 2));
	std::vector<uint8> garbage(file.size(), 0x5A);
	garbage[0] = 0xFF, garbage[1] = 0xD8;
	const std::vector<uint8>* inputs[] = {&cut, &garbage};
	for (const std::vector<uint8>* in : inputs)
	{
		FloatBitMap_t fbm(3, 2, 1, FBM_ATTR_RGB_MASK);
		fbm.Clear(0.25f, 0.5f, 0.75f, 1.0f);
		EXPECT_FALSE(fbm.LoadFromInMemoryJPG(in->data(), in->size(), FBM_GAMMA_LINEAR));
		ASSERT_EQ(fbm.Width(), 3);
		ASSERT_EQ(fbm.Height(), 2);
		EXPECT_EQ(fbm.GetChannelMask(), FBM_ATTR_RGB_MASK);
		EXPECT_EQ(fbm.Pixel(2, 1, 0, FBM_ATTR_BLUE), 0.75f);
	}
	FloatBitMap_t empty;
	EXPECT_FALSE(empty.LoadFromInMemoryJPG(nullptr, 0, FBM_GAMMA_LINEAR));
	EXPECT_TRUE(empty.IsEmpty());
}

TEST(JPEGIntoFloatBitmap, CodedDataEndingBeforeTheImageIsAnError)
{
	// The header and the first part of the coded data, then the end-of-image marker: the library alone would fill
	// the missing rows with grey and report success.
	const std::vector<uint8> file = PatternJPEG(64, 64, 3);
	std::size_t sos = 0;
	for (std::size_t i = 0; i + 1 < file.size(); ++i)
		if (file[i] == 0xFF && file[i + 1] == 0xDA)
		{
			sos = i;
			break;
		}
	ASSERT_GT(sos, 0u);
	std::vector<uint8> shortFile(file.begin(), file.begin() + long(sos + (file.size() - sos) / 4));
	shortFile.push_back(0xFF);
	shortFile.push_back(0xD9);

	FloatBitMap_t fbm;
	EXPECT_FALSE(fbm.LoadFromInMemoryJPG(shortFile.data(), shortFile.size(), FBM_GAMMA_LINEAR));
	EXPECT_TRUE(fbm.IsEmpty());
	CUtlBuffer out;
	int w = 0, h = 0;
	EXPECT_FALSE(JPEGDecodeToRGBA8888(shortFile.data(), shortFile.size(), out, w, h));
	// The whole file still decodes.
	EXPECT_TRUE(JPEGDecodeToRGBA8888(file.data(), file.size(), out, w, h));
	EXPECT_EQ(w, 64);
}

TEST(JPEGIntoFloatBitmap, LoadFromJPGReadsTheFileAndReportsFailures)
{
	CScratchDir dir;
	const std::vector<uint8> file = PatternJPEG(10, 6, 3);
	const std::string good = dir.Write("a.jpg", file);
	const std::string bad = dir.Write("b.jpg", std::vector<unsigned char>(file.begin(), file.begin() + long(file.size() / 3)));

	FloatBitMap_t fbm;
	ASSERT_TRUE(fbm.LoadFromJPG(good.c_str(), FBM_GAMMA_SRGB));
	FloatBitMap_t expected;
	ASSERT_TRUE(expected.LoadFromInMemoryJPG(file.data(), file.size(), FBM_GAMMA_SRGB));
	ExpectSameTexels(fbm, expected);

	CCapturedLog log;
	EXPECT_FALSE(fbm.LoadFromJPG(bad.c_str(), FBM_GAMMA_SRGB));
	EXPECT_TRUE(log.Contains("ERROR! LoadFromJPG( " + bad + " ) failed!\n"));
	EXPECT_EQ(fbm.Width(), 10); // the earlier image is kept
}
