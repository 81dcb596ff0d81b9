// Even-size halving of every channel in one parallel run, and sizing a bitmap again into the storage it has.
#include <bitmap/floatbitmap.h>

#include "bitmaptest.h"

namespace
{
// Small integers: every sum is exact, so the box mean does not depend on the order of the additions.
float Value(int c, int x, int y, int z)
{
	return float((x * 3 + y * 5 + z * 7 + c * 11) % 23);
}
} // namespace

TEST(FloatBitmapHalving, EvenSizesHalveEveryChannelOnThePool)
{
	struct Case_t
	{
		int w, h, d, mask;
	};
	// Threaded wide 2D path; a constant channel; a volume on the threaded wide path; a volume below the threshold;
	// a width whose target is not a multiple of 8 (element-wise).
	const Case_t cases[] = {
		{64, 40, 1, FBM_ATTR_RGBA_MASK}, {48, 36, 1, FBM_ATTR_RGB_MASK}, {48, 32, 4, FBM_ATTR_RGBA_MASK},
		{16, 8, 4, FBM_ATTR_RGBA_MASK}, {44, 40, 1, FBM_ATTR_RGBA_MASK},
	};
	for (const Case_t& k : cases)
	{
		SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << "x" << k.d << " mask " << k.mask);
		FloatBitMap_t src(k.w, k.h, k.d, k.mask);
		for (int c = 0; c < 4; ++c)
			if (src.HasChannel(c))
				for (int z = 0; z < k.d; ++z)
					for (int y = 0; y < k.h; ++y)
						for (int x = 0; x < k.w; ++x)
							src.Pixel(x, y, z, c) = Value(c, x, y, z);
		FloatBitMap_t dst;
		src.QuarterSize(&dst);
		ASSERT_EQ(dst.Width(), k.w / 2);
		ASSERT_EQ(dst.Height(), k.h / 2);
		ASSERT_EQ(dst.Depth(), k.d == 1 ? 1 : k.d / 2);
		ASSERT_EQ(dst.GetChannelMask(), k.mask);
		const bool b3D = k.d > 1;
		for (int c = 0; c < 4; ++c)
			for (int z = 0; z < dst.Depth(); ++z)
				for (int y = 0; y < dst.Height(); ++y)
					for (int x = 0; x < dst.Width(); ++x)
					{
						float e = 1.0f; // the constant alpha of an RGB bitmap
						if (src.HasChannel(c))
						{
							float sum = 0.0f;
							for (int dz = 0; dz < (b3D ? 2 : 1); ++dz)
								for (int dy = 0; dy < 2; ++dy)
									for (int dx = 0; dx < 2; ++dx)
										sum += Value(c, 2 * x + dx, 2 * y + dy, 2 * z + dz);
							e = sum / (b3D ? 8.0f : 4.0f);
						}
						ASSERT_EQ(dst.Pixel(x, y, z, c), e) << "channel " << c << " at " << x << "," << y << "," << z;
					}
	}
}

TEST(FloatBitmapInit, SameSizeKeepsTheStorageAndResetsConstants)
{
	FloatBitMap_t fbm(32, 16, 1, FBM_ATTR_RGBA_MASK & ~FBM_ATTR_RED_MASK);
	const void* pGreen = fbm.AttrBase(FBM_ATTR_GREEN);
	fbm.FillAttr(FBM_ATTR_RED, 0.7f);
	fbm.Pixel(3, 4, 0, FBM_ATTR_GREEN) = 5.0f;
	fbm.Init(32, 16, 1, FBM_ATTR_RGBA_MASK & ~FBM_ATTR_RED_MASK);
	EXPECT_EQ(fbm.AttrBase(FBM_ATTR_GREEN), pGreen);
	// A constant channel reads 0 as after a fresh allocation, not the value set before.
	EXPECT_EQ(fbm.Pixel(9, 9, 0, FBM_ATTR_RED), 0.0f);
	EXPECT_STREQ(fbm.GetAttributeName(FBM_ATTR_BLUE), "Blue");

	// Without alpha, alpha is 1 again even if it was changed.
	FloatBitMap_t rgb(8, 8, 1, FBM_ATTR_RGB_MASK);
	rgb.FillAttr(FBM_ATTR_ALPHA, 0.2f);
	rgb.Init(8, 8, 1, FBM_ATTR_RGB_MASK);
	EXPECT_EQ(rgb.Pixel(1, 1, 0, FBM_ATTR_ALPHA), 1.0f);

	// InitLike into the same size takes the model's constants.
	FloatBitMap_t model(16, 8, 1, FBM_ATTR_RGBA_MASK & ~FBM_ATTR_GREEN_MASK);
	model.FillAttr(FBM_ATTR_GREEN, 0.25f);
	FloatBitMap_t like(8, 4, 1, FBM_ATTR_RGBA_MASK & ~FBM_ATTR_GREEN_MASK);
	like.FillAttr(FBM_ATTR_GREEN, 0.9f);
	like.InitLike(8, 4, 1, &model);
	EXPECT_EQ(like.Pixel(7, 3, 0, FBM_ATTR_GREEN), 0.25f);
}

TEST(FloatBitmapInit, OtherSizeOrChannelsAllocateAgain)
{
	FloatBitMap_t fbm(8, 8, 1, FBM_ATTR_RGBA_MASK);
	fbm.Init(8, 8, 1, FBM_ATTR_RGB_MASK);
	EXPECT_EQ(fbm.GetChannelMask(), FBM_ATTR_RGB_MASK);
	EXPECT_EQ(fbm.Pixel(7, 7, 0, FBM_ATTR_ALPHA), 1.0f);
	fbm.Init(12, 5, 2, FBM_ATTR_RGB_MASK);
	ASSERT_EQ(fbm.Width(), 12);
	ASSERT_EQ(fbm.Depth(), 2);
	// Every texel of the new size is addressable and distinct.
	for (int z = 0; z < 2; ++z)
		for (int y = 0; y < 5; ++y)
			for (int x = 0; x < 12; ++x)
				fbm.Pixel(x, y, z, FBM_ATTR_RED) = float(x + 12 * y + 60 * z);
	EXPECT_EQ(fbm.Pixel(11, 4, 1, FBM_ATTR_RED), 11.0f + 48 + 60);
	EXPECT_EQ(fbm.Pixel(0, 0, 0, FBM_ATTR_RED), 0.0f);
	fbm.Init(0, 0, 0, FBM_ATTR_RGBA_MASK);
	EXPECT_TRUE(fbm.IsEmpty());
}
