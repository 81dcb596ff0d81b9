/*
 * Checks the float bitmap through small images whose results can be worked out by hand: channel
 * masks and constant channels, copying, gamma, row padding, sampling, cropping, halving and
 * turning. Texels are mostly set and read through Pixel, which also answers for channels that have
 * no storage. Inputs tend to give each texel its own value, so a result shows which source texels
 * went into it. Failure cases read the captured log and then check that the bitmap kept its state.
 */
#include <bitmap/floatbitmap.h>

#include "bitmaptest.h"

#include <plinth0/threadpool.h>

#include <cmath>
#include <cstring>
#include <vector>

TEST(FloatBitmap, ConstantChannelsReadTheirValue)
{
	// The mask leaves alpha without storage of its own. Such a channel still reads a constant: 1
	// for alpha, 0 for a colour.
	FloatBitMap_t rgb(3, 2, 1, FBM_ATTR_RGB_MASK);
	rgb.Pixel(2, 1, 0, FBM_ATTR_RED) = 0.25f;
	EXPECT_EQ(rgb.Pixel(2, 1, 0, FBM_ATTR_RED), 0.25f);
	EXPECT_EQ(rgb.Pixel(0, 0, 0, FBM_ATTR_ALPHA), 1.0f);
	EXPECT_EQ(rgb.Pixel(2, 1, 0, FBM_ATTR_ALPHA), 1.0f);
	FloatBitMap_t red(4, 4, 1, FBM_ATTR_RED_MASK);
	EXPECT_EQ(red.Pixel(3, 3, 0, FBM_ATTR_GREEN), 0.0f);
	EXPECT_EQ(red.Pixel(3, 3, 0, FBM_ATTR_BLUE), 0.0f);
	EXPECT_EQ(red.Pixel(3, 3, 0, FBM_ATTR_ALPHA), 1.0f);
	EXPECT_STREQ(red.GetAttributeName(FBM_ATTR_ALPHA), "Alpha");
	// Sizing again with mask 7 makes Alpha constant 1.
	FloatBitMap_t all(2, 2, 1, FBM_ATTR_RGBA_MASK);
	// Alpha is set to 0.5 first, so a value left over from the old channel set would show after
	// Init.
	all.Clear(0, 0, 0, 0.5f);
	all.Init(2, 2, 1, FBM_ATTR_RGB_MASK);
	EXPECT_EQ(all.Pixel(1, 1, 0, FBM_ATTR_ALPHA), 1.0f);
}

TEST(FloatBitmap, CopiesKeepOrWidenTheChannelSet)
{
	FloatBitMap_t src(2, 2, 1, FBM_ATTR_RED_MASK | FBM_ATTR_ALPHA_MASK);
	src.Clear(0.5f, 0, 0, 0.75f);
	FloatBitMap_t copy;
	copy.CopyFloatBitmap(&src);
	// 9 is the red bit 1 plus the alpha bit 8: CopyFloatBitmap keeps the source's mask, while the
	// constructor taking a pointer widens it to 15 and fills green and blue with 0.
	EXPECT_EQ(copy.GetChannelMask(), 9);
	EXPECT_EQ(copy.Pixel(1, 1, 0, FBM_ATTR_ALPHA), 0.75f);
	FloatBitMap_t wide(&src);
	EXPECT_EQ(wide.GetChannelMask(), 15);
	EXPECT_EQ(wide.Pixel(1, 0, 0, FBM_ATTR_RED), 0.5f);
	EXPECT_EQ(wide.Pixel(1, 0, 0, FBM_ATTR_GREEN), 0.0f);
	EXPECT_EQ(wide.Pixel(1, 0, 0, FBM_ATTR_BLUE), 0.0f);

	CCapturedLog log;
	copy.CopyFloatBitmap(nullptr);
	EXPECT_TRUE(log.Contains("FloatBitMap_t::CopyFloatBitmap: Received NULL pointer!\n"));
	EXPECT_EQ(copy.Width(), 2);
	FloatBitMap_t deeper(2, 2, 2, FBM_ATTR_RGBA_MASK);
	deeper.Clear(1, 1, 1, 1);
	// The depths differ (1 against 2), so nothing is loaded and the second slice keeps its 1.
	deeper.LoadFromFloatBitmap(&src);
	EXPECT_TRUE(log.Contains("FloatBitMap_t::LoadFromFloatBitmap: Received improper bitmap size, skipping!\n"));
	EXPECT_EQ(deeper.Pixel(0, 0, 1, FBM_ATTR_RED), 1.0f);
}

TEST(FloatBitmap, GammaToLinear)
{
	FloatBitMap_t fbm(1, 1, 1, FBM_ATTR_RGBA_MASK);
	// Blue at 0.02 lies below the sRGB threshold of 0.04045 and takes the linear branch, while 0.5
	// takes the power branch. Alpha must pass through unchanged.
	fbm.Clear(0.5f, 0.5f, 0.02f, 0.5f);
	FloatBitMap_t linear;
	linear.CopyFloatBitmap(&fbm);
	linear.ConvertGammaToLinear(FBM_GAMMA_LINEAR);
	EXPECT_EQ(linear.Pixel(0, 0, 0, 0), 0.5f);
	fbm.ConvertGammaToLinear(FBM_GAMMA_SRGB);
	EXPECT_NEAR(fbm.Pixel(0, 0, 0, FBM_ATTR_RED), 0.21404f, 1e-4); // ((0.5 + 0.055) / 1.055) ^ 2.4
	EXPECT_NEAR(fbm.Pixel(0, 0, 0, FBM_ATTR_BLUE), 0.02f / 12.92f, 1e-7);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, FBM_ATTR_ALPHA), 0.5f);
	FloatBitMap_t p22(1, 1, 1, FBM_ATTR_RGB_MASK);
	p22.Clear(0.5f, 0.5f, 0.5f, 1);
	p22.ConvertGammaToLinear(FBM_GAMMA_2_2);
	EXPECT_NEAR(p22.Pixel(0, 0, 0, 0), 0.217638f, 1e-5);
	// This style runs the test binary afresh for the child process instead of carrying on from a
	// bare fork, which matters once other threads exist.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(p22.ConvertGammaToLinear(7), ::testing::ExitedWithCode(1), "Conversion not supported yet");
}

TEST(FloatBitmap, PaddingIsFilledByClear)
{
	FloatBitMap_t fbm(5, 1, 1, FBM_ATTR_RGBA_MASK);
	EXPECT_EQ(fbm.PaddedCols(), 8);
	fbm.Clear(0.25f, 0, 0, 1);
	// A width of 5 is padded to 8, so the loop deliberately reads three floats past the last
	// visible column.
	const float* row = fbm.RowPtr<float>(FBM_ATTR_RED, 0);
	for (int x = 0; x < 8; ++x)
		EXPECT_EQ(row[x], 0.25f) << x;
}

TEST(SOAContainer, ThreadedFillAndBoxFilterMatchTheDefinition)
{
	// 40 x 20 > 256 elements: fill and the box filter split into jobs.
	FloatBitMap_t src(80, 40, 1, FBM_ATTR_RED_MASK);
	EXPECT_TRUE(src.IsThreaded());
	src.FillAttr(FBM_ATTR_RED, 3.0f);
	for (int y = 0; y < 40; ++y)
		for (int x = 0; x < 80; ++x)
			ASSERT_EQ(src.Pixel(x, y, 0, 0), 3.0f);
	// Values are whole numbers from 0 to 16, so sums and the quarter are exact in float and the
	// results can be compared for equality.
	for (int y = 0; y < 40; ++y)
		for (int x = 0; x < 80; ++x)
			src.Pixel(x, y, 0, 0) = float((x * 7 + y * 13) % 17);
	FloatBitMap_t half(40, 20, 1, FBM_ATTR_RED_MASK);
	half.QuarterSizeAttrWithBoxFilter(&src, 0, 0, nullptr);
	for (int y = 0; y < 20; ++y)
		for (int x = 0; x < 40; ++x)
		{
			const float e = ((src.Pixel(2 * x, 2 * y, 0, 0) + src.Pixel(2 * x, 2 * y + 1, 0, 0)) +
								(src.Pixel(2 * x + 1, 2 * y, 0, 0) + src.Pixel(2 * x + 1, 2 * y + 1, 0, 0))) *
							0.25f;
			ASSERT_EQ(half.Pixel(x, y, 0, 0), e) << x << "," << y;
		}
}

TEST(SOAContainer, BilinearSampleCropAndTypeChange)
{
	FloatBitMap_t fbm(2, 2, 1, FBM_ATTR_RED_MASK);
	fbm.Pixel(0, 0, 0, 0) = 0, fbm.Pixel(1, 0, 0, 0) = 1, fbm.Pixel(0, 1, 0, 0) = 2, fbm.Pixel(1, 1, 0, 0) = 3;
	// Texel centres sit at half coordinates: (1, 1) is the corner shared by all four texels, (0 +
	// 1 + 2 + 3) / 4 = 1.5, and (0.5, 0.5) hits texel (0, 0) exactly.
	EXPECT_FLOAT_EQ(fbm.SampleAttrBilinear(0, 1.0f, 1.0f, true), 1.5f);
	EXPECT_FLOAT_EQ(fbm.SampleAttrBilinear(0, 0.5f, 0.5f, true), 0.0f);
	// Wrapping: x = 0 lies halfway between the last and the first column.
	EXPECT_FLOAT_EQ(fbm.SampleAttrBilinear(0, 0.0f, 0.5f, false), 0.5f);
	// Keeps column 1 in both rows, so the old values 1 and 3 move to x = 0.
	fbm.Crop(1, 0, 0, 1, 2, 1);
	EXPECT_EQ(fbm.Width(), 1);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 0), 1.0f);
	EXPECT_EQ(fbm.Pixel(0, 1, 0, 0), 3.0f);
	EXPECT_EQ(fbm.Pixel(0, 1, 0, FBM_ATTR_ALPHA), 1.0f);
	fbm.Crop(0, 0, 0, 2, 2, 1); // outside: ignored
	EXPECT_EQ(fbm.Width(), 1);
	CCapturedLog log;
	fbm.SetAttributeType(0, ATTRDATATYPE_INT, true);
	EXPECT_TRUE(log.Contains("trying to change type of previously-defined attribute 0"));
	EXPECT_EQ(fbm.GetAttributeType(0), ATTRDATATYPE_FLOAT);
}

TEST(FloatBitmapHalving, OddSizesUseWeightedTaps)
{
	// 5 x 4: target (0, 0) weighs columns 0, 1, 2 by 2/5, 2/5, 1/5 and rows 0, 1 by 1/2.
	FloatBitMap_t src(5, 4, 1, FBM_ATTR_RED_MASK);
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 5; ++x)
			src.Pixel(x, y, 0, 0) = float(x * 10 + y);
	FloatBitMap_t dst;
	src.QuarterSize(&dst);
	ASSERT_EQ(dst.Width(), 2);
	ASSERT_EQ(dst.Height(), 2);
	// Columns: 0.4*0 + 0.4*10 + 0.2*20 = 8; rows: 0.5*0 + 0.5*1 = 0.5.
	EXPECT_NEAR(dst.Pixel(0, 0, 0, 0), 8.5f, 1e-5);
	// Target x = 1: weights 1/5, 2/5, 2/5 on columns 2, 3, 4 = 4 + 12 + 16 = 32.
	EXPECT_NEAR(dst.Pixel(1, 1, 0, 0), 32.0f + 2.5f, 1e-5);
	EXPECT_EQ(dst.Pixel(0, 0, 0, FBM_ATTR_ALPHA), 1.0f);

	FloatBitMap_t tall(1, 7, 1, FBM_ATTR_RED_MASK);
	for (int y = 0; y < 7; ++y)
		tall.Pixel(0, y, 0, 0) = float(y);
	// The target is reused and resized from 2 x 2 to 1 x 3. With a width of 1 the rows are
	// averaged in plain pairs, so row 6 adds nothing.
	tall.QuarterSize(&dst);
	ASSERT_EQ(dst.Width(), 1);
	ASSERT_EQ(dst.Height(), 3);
	EXPECT_FLOAT_EQ(dst.Pixel(0, 2, 0, 0), 4.5f); // rows 4, 5 with the column clamped

	FloatBitMap_t one(1, 1, 1, FBM_ATTR_RGBA_MASK);
	one.Clear(0.3f, 0.2f, 0.1f, 0.9f);
	// A side of 1 stays 1 instead of halving to 0.
	one.QuarterSize(&dst);
	EXPECT_EQ(dst.Width(), 1);
	EXPECT_FLOAT_EQ(dst.Pixel(0, 0, 0, 3), 0.9f);
}

TEST(FloatBitmapHalving, VolumesAndEvenSizes)
{
	FloatBitMap_t vol(5, 4, 3, FBM_ATTR_RED_MASK);
	for (int z = 0; z < 3; ++z)
		for (int y = 0; y < 4; ++y)
			for (int x = 0; x < 5; ++x)
				vol.Pixel(x, y, z, 0) = float(z * 100 + y * 10 + x);
	FloatBitMap_t dst;
	// Volumes use plain 2 x 2 x 2 boxes even when the width is odd, and a depth of 3 gives one
	// slice from slices 0 and 1.
	vol.QuarterSize(&dst);
	ASSERT_EQ(dst.Depth(), 1);
	// Mean of x 0..1, y 0..1, z 0..1: 50 + 5 + 0.5.
	EXPECT_FLOAT_EQ(dst.Pixel(0, 0, 0, 0), 55.5f);
	FloatBitMap_t even(4, 4, 3, FBM_ATTR_RED_MASK);
	for (int z = 0; z < 3; ++z)
		for (int y = 0; y < 4; ++y)
			for (int x = 0; x < 4; ++x)
				even.Pixel(x, y, z, 0) = float(z * 100 + y * 10 + x);
	even.QuarterSize(&dst);
	ASSERT_EQ(dst.Width(), 2);
	EXPECT_FLOAT_EQ(dst.Pixel(1, 1, 0, 0), 50 + 25 + 2.5f);
	// A constant image stays constant through the odd-size weights.
	FloatBitMap_t flat(7, 9, 1, FBM_ATTR_RGBA_MASK);
	flat.Clear(0.5f, 0.5f, 0.5f, 0.5f);
	flat.QuarterSize(&dst);
	for (int y = 0; y < dst.Height(); ++y)
		for (int x = 0; x < dst.Width(); ++x)
			EXPECT_NEAR(dst.Pixel(x, y, 0, 2), 0.5f, 1e-6);
}

TEST(FloatBitmapHalving, FlipRotateScale)
{
	FloatBitMap_t fbm(2, 3, 1, FBM_ATTR_RED_MASK);
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 2; ++x)
			fbm.Pixel(x, y, 0, 0) = float(y * 2 + x);
	// The rows hold 0 1, 2 3 and 4 5. Flipping swaps the outer rows and leaves the middle one in
	// place; the second flip restores the order before the rotation.
	fbm.FlipVertical();
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 0), 4.0f);
	EXPECT_EQ(fbm.Pixel(1, 1, 0, 0), 3.0f);
	fbm.FlipVertical();
	fbm.Rotate90CCW();
	ASSERT_EQ(fbm.Width(), 3);
	ASSERT_EQ(fbm.Height(), 2);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 0), 1.0f); // old (1, 0)
	EXPECT_EQ(fbm.Pixel(2, 1, 0, 0), 4.0f); // old (0, 2)
	// Scaling doubles the stored red but leaves the constant alpha at 1.
	fbm.Scale(2.0f);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, 0), 2.0f);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, FBM_ATTR_ALPHA), 1.0f);
}
