// The resampler and the mip chain on a pool with workers give the bytes of the same calls run on one thread.
#include <bitmap/imageformat.h>
#include <bitmap/resample.h>

#include <plinth0/threadpool.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ImageLoader;

namespace
{
// Gradients with noise, and alpha in patches of opaque and varied values, so the alpha test keeps some pixels and
// repairs others.
std::vector<uint8> TestImage(int w, int h, int d)
{
	std::vector<uint8> rgba(std::size_t(w) * h * d * 4);
	uint32 s = 5;
	for (std::size_t i = 0; i < rgba.size(); ++i)
	{
		s = s * 1664525u + 1013904223u;
		const std::size_t p = i / 4;
		const int x = int(p % w), y = int((p / w) % h), z = int(p / (std::size_t(w) * h));
		if (i % 4 == 3)
			rgba[i] = uint8(((x / 3 + y / 5 + z / 2) & 1) ? 230 : (s >> 24) & 127);
		else
			rgba[i] = uint8(x * 7 + y * 3 + z * 11 + ((s >> 24) & 31));
	}
	return rgba;
}

class ResamplerPools : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		s_pInline = CreateThreadPool(0);
		s_pWorkers = CreateThreadPool(4);
	}
	static void TearDownTestSuite()
	{
		DestroyThreadPool(s_pWorkers);
		DestroyThreadPool(s_pInline);
	}
	static IThreadPool* s_pInline;
	static IThreadPool* s_pWorkers;
};
IThreadPool* ResamplerPools::s_pInline = nullptr;
IThreadPool* ResamplerPools::s_pWorkers = nullptr;
} // namespace

TEST_F(ResamplerPools, ReductionsMatchOneThread)
{
	struct Case
	{
		int sw, sh, sd, tw, th, td;
		int flags;
	};
	const int kLanczos = DOWNSAMPLE_LANCZOS, kAlpha = DOWNSAMPLE_ALPHA_TEST;
	const Case cases[] = {
		{256, 128, 1, 128, 64, 1, 0},
		{256, 128, 1, 128, 64, 1, kLanczos},
		{256, 128, 1, 64, 32, 1, DOWNSAMPLE_CUBIC},
		{256, 128, 1, 128, 64, 1, DOWNSAMPLE_NORMAL_MAP},
		{256, 128, 1, 128, 64, 1, kLanczos | DOWNSAMPLE_NORMAL_MAP},
		{256, 128, 1, 128, 64, 1, kAlpha},
		// Overlapping Lanczos windows spread coverage into shared texels from many target rows.
		{256, 128, 1, 128, 64, 1, kLanczos | kAlpha},
		{256, 128, 1, 128, 32, 1, kLanczos | kAlpha | DOWNSAMPLE_CLAMP_Y},
		{256, 128, 1, 32, 16, 1, kLanczos | DOWNSAMPLE_CLAMP_X | DOWNSAMPLE_CLAMP_Y},
		{256, 128, 1, 64, 64, 1, kLanczos},			// unequal ratios: a kernel of its own
		{256, 128, 1, 2, 1, 1, kAlpha},				// fewer target pixels than threads
		{64, 64, 1, 1, 1, 1, kLanczos},
		{4, 4, 1, 2, 2, 1, kLanczos | kAlpha},		// windows wider than the image wrap onto the same texels
		{16, 16, 8, 8, 8, 4, 0},
		{16, 16, 8, 8, 8, 4, kLanczos | DOWNSAMPLE_CLAMP_Z},
		{16, 16, 8, 8, 8, 4, kAlpha},
		{16, 16, 8, 8, 8, 8, kLanczos | kAlpha},	// depth kept
		{96, 40, 1, 96, 40, 1, 0},					// equal size: gamma only, any size
	};
	for (const Case& c : cases)
	{
		const std::vector<uint8> src = TestImage(c.sw, c.sh, c.sd);
		const std::size_t nOut = std::size_t(c.tw) * c.th * c.td * 4;
		// Different fills, so a byte that only one run writes shows.
		std::vector<uint8> one(nOut, 0x11), many(nOut, 0xEE);
		DownsampleParams_t p;
		p.m_pSource = src.data();
		p.m_nSourceWidth = c.sw, p.m_nSourceHeight = c.sh, p.m_nSourceDepth = c.sd;
		p.m_nTargetWidth = c.tw, p.m_nTargetHeight = c.th, p.m_nTargetDepth = c.td;
		p.m_nFlags = c.flags;
		p.m_flChannelScale[1] = 0.8f, p.m_flChannelPivot[1] = 40.0f;
		if (c.sw == c.tw)
			p.m_flTargetGamma = 1.0f;
		p.m_pTarget = one.data();
		ASSERT_TRUE(DownsampleRGBA8888(p, s_pInline));
		p.m_pTarget = many.data();
		ASSERT_TRUE(DownsampleRGBA8888(p, s_pWorkers));
		SCOPED_TRACE(::testing::Message() << c.sw << "x" << c.sh << "x" << c.sd << " -> " << c.tw << "x" << c.th << "x"
										  << c.td << " flags " << c.flags);
		EXPECT_EQ(0, std::memcmp(one.data(), many.data(), nOut));
		if (c.flags & kAlpha)
		{
			// Both outcomes of the test occur, so the spreading and the repair are exercised.
			int nOpaque = 0, nClear = 0;
			for (std::size_t i = 3; i < nOut; i += 4)
				(one[i] == 255 ? nOpaque : nClear) += 1;
			if (nOut >= 64)
			{
				EXPECT_GT(nOpaque, 0);
				EXPECT_GT(nClear, 0);
			}
		}
	}
}

TEST_F(ResamplerPools, MipChainsMatchOneThread)
{
	struct Case
	{
		int w, h, d;
		ImageFormat fmt;
		float flTargetGamma;
		int nLevels;
	};
	const Case cases[] = {
		{256, 64, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 0},
		{256, 64, 1, IMAGE_FORMAT_RGBA8888, 1.0f, 0},
		{256, 64, 1, IMAGE_FORMAT_RGB888, 2.2f, 0},
		{64, 32, 8, IMAGE_FORMAT_BGRA8888, 2.2f, 0},
		{128, 128, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 3},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.d << " levels " << c.nLevels);
		const std::vector<uint8> src = TestImage(c.w, c.h, c.d);
		const std::size_t nOut = std::size_t(GetMemRequired(c.w, c.h, c.d, c.nLevels == 0 ? 0 : c.nLevels, c.fmt));
		std::vector<uint8> one(nOut + 16, 0x11), many(nOut + 16, 0xEE);
		ASSERT_TRUE(BuildMipChain(src.data(), one.data(), c.w, c.h, c.d, c.fmt, 2.2f, c.flTargetGamma, c.nLevels, s_pInline));
		ASSERT_TRUE(BuildMipChain(src.data(), many.data(), c.w, c.h, c.d, c.fmt, 2.2f, c.flTargetGamma, c.nLevels, s_pWorkers));
		EXPECT_EQ(0, std::memcmp(one.data(), many.data(), nOut));
		// Nothing past the chain is written.
		EXPECT_EQ(one[nOut], 0x11);
		EXPECT_EQ(many[nOut], 0xEE);
	}
}

TEST_F(ResamplerPools, MipChainFormatsAgree)
{
	// RGBA8888 levels are written in place, other formats through a conversion: the same pixels either way.
	const std::vector<uint8> src = TestImage(64, 32, 1);
	const std::size_t nOut = std::size_t(GetMemRequired(64, 32, 1, 0, IMAGE_FORMAT_RGBA8888));
	std::vector<uint8> rgba(nOut), bgra(nOut);
	ASSERT_TRUE(BuildMipChain(src.data(), rgba.data(), 64, 32, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 2.2f, 0, s_pWorkers));
	ASSERT_TRUE(BuildMipChain(src.data(), bgra.data(), 64, 32, 1, IMAGE_FORMAT_BGRA8888, 2.2f, 2.2f, 0, s_pWorkers));
	for (std::size_t i = 0; i < nOut; i += 4)
	{
		ASSERT_EQ(rgba[i], bgra[i + 2]) << i;
		ASSERT_EQ(rgba[i + 1], bgra[i + 1]) << i;
		ASSERT_EQ(rgba[i + 2], bgra[i]) << i;
		ASSERT_EQ(rgba[i + 3], bgra[i + 3]) << i;
	}
	// The last level is the mean of the whole image, not a copy of a corner.
	EXPECT_NE(0, std::memcmp(&rgba[nOut - 4], src.data(), 4));
}

TEST_F(ResamplerPools, MipChainOfOddSizeWritesTheFirstLevel)
{
	const std::vector<uint8> src = TestImage(6, 4, 1);
	std::vector<uint8> out(6 * 4 * 4 * 2, 0);
	EXPECT_FALSE(BuildMipChain(src.data(), out.data(), 6, 4, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 2.2f, 0, s_pWorkers));
	EXPECT_EQ(0, std::memcmp(out.data(), src.data(), src.size()));
	EXPECT_EQ(out[src.size()], 0); // the smaller levels are not made
	EXPECT_TRUE(BuildMipChain(src.data(), out.data(), 6, 4, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 2.2f, 1, s_pWorkers));
}
