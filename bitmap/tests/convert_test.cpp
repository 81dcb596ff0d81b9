/*
 * Runs small hand-made images through the format converter, the resampler and the image
 * transforms, and compares the results with values worked out beforehand. Conversions are checked
 * for channel order, rounding and the treatment of NaN, infinity and negatives, and requests that
 * must be refused are checked for leaving their target alone. The resampler tests build their
 * request with Params and then change flags, gamma or thresholds for the case at hand. Tests share
 * no data, so they can run in any order.
 */
#include <bitmap/imageconvert.h>
#include <bitmap/imagetransform.h>
#include <bitmap/resample.h>

#include "bitmaptest.h"

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace ImageLoader;

TEST(ConvertImageFormat, GeneralPathAndCopies)
{
	const uint8 rgba[8] = {10, 20, 30, 40, 50, 60, 70, 80};
	uint8 out[16];
	// The linear variant differs in name alone for this conversion: the bytes have to be copied
	// without a gamma curve.
	ASSERT_TRUE(ConvertImageFormat(rgba, IMAGE_FORMAT_RGBA8888_LINEAR, out, IMAGE_FORMAT_RGBA8888, 2, 1));
	EXPECT_EQ(0, std::memcmp(out, rgba, 8));
	// The fill value reveals which bytes are written. Going from RGBA to BGRX leaves the unused
	// fourth byte as it was, so 0xEE has to remain there.
	std::memset(out, 0xEE, sizeof(out));
	ASSERT_TRUE(ConvertImageFormat(rgba, IMAGE_FORMAT_RGBA8888, out, IMAGE_FORMAT_BGRX8888, 2, 1));
	EXPECT_EQ(std::vector<uint8>(out, out + 4), (std::vector<uint8>{30, 20, 10, 0xEE}));
	const uint8 bgra[4] = {1, 2, 3, 4};
	// Between BGRA and BGRX the four bytes are copied whole, so here the unused byte does receive
	// the source's alpha, 4.
	ASSERT_TRUE(ConvertImageFormat(bgra, IMAGE_FORMAT_BGRA8888, out, IMAGE_FORMAT_BGRX8888, 1, 1));
	EXPECT_EQ(out[3], 4);
	ASSERT_TRUE(ConvertImageFormat(rgba, IMAGE_FORMAT_RGBA8888, out, IMAGE_FORMAT_BGR565, 1, 1));
	// Red takes the top five bits, green the middle six and blue the low five: 1 << 11 | 5 << 5 |
	// 3 = 2211, stored with the low byte first.
	EXPECT_EQ(out[0] | (out[1] << 8), ((10 >> 3) << 11) | ((20 >> 2) << 5) | (30 >> 3));
	ASSERT_TRUE(ConvertImageFormat(rgba, IMAGE_FORMAT_RGBA8888, out, IMAGE_FORMAT_I8, 1, 1));
	EXPECT_EQ(out[0], 18); // 2.99 + 11.74 + 3.42
	// RGB565 is refused as a target and as a source, although BGR565 was accepted as a target
	// above.
	EXPECT_FALSE(ConvertImageFormat(rgba, IMAGE_FORMAT_RGBA8888, out, IMAGE_FORMAT_RGB565, 1, 1));
	EXPECT_FALSE(ConvertImageFormat(rgba, IMAGE_FORMAT_RGB565, out, IMAGE_FORMAT_RGBA8888, 1, 1));
	// out has just 16 bytes, far fewer than a decoded 4 x 4 image needs, so these two refusals
	// have to come before anything is written.
	EXPECT_FALSE(ConvertImageFormat(rgba, IMAGE_FORMAT_DXT1, out, IMAGE_FORMAT_RGBA16161616F, 4, 4));
	EXPECT_FALSE(ConvertImageFormat(rgba, IMAGE_FORMAT_DXT1_ONEBITALPHA, out, IMAGE_FORMAT_RGBA8888, 4, 4));
	// Strided copy: rows advance by the strides.
	const uint8 src[2 * 8] = {1, 2, 3, 4, 99, 99, 99, 99, 5, 6, 7, 8, 99, 99, 99, 99};
	uint8 dst[8];
	// The source stride of 8 skips four filler bytes after each one-texel row and the target
	// stride of 4 packs the rows; a 99 in dst would mean that the strides were ignored.
	ASSERT_TRUE(ConvertImageFormat(src, IMAGE_FORMAT_RGBA8888, dst, IMAGE_FORMAT_RGBA8888, 1, 2, 8, 4));
	EXPECT_EQ(std::vector<uint8>(dst, dst + 8), (std::vector<uint8>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ConvertImageFormat, FloatUnpackers)
{
	uint8 out[4];
	float half = 0.5f;
	// A single float channel is repeated in red, green and blue without a gamma curve: 0.5 * 255 =
	// 127.5 rounds to 128. Alpha is opaque.
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<uint8*>(&half), IMAGE_FORMAT_R32F, out, IMAGE_FORMAT_RGBA8888, 1, 1));
	EXPECT_EQ(std::vector<uint8>(out, out + 4), (std::vector<uint8>{128, 128, 128, 255}));
	float nan = std::numeric_limits<float>::quiet_NaN();
	// NaN has to become 0, as converting it to an integer directly is undefined in C++.
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<uint8*>(&nan), IMAGE_FORMAT_R32F, out, IMAGE_FORMAT_RGBA8888, 1, 1));
	EXPECT_EQ(std::vector<uint8>(out, out + 4), (std::vector<uint8>{0, 0, 0, 255}));
	// Half 0.5 in red goes through the sRGB curve (0.7354 -> 188); in alpha it does not (128).
	const uint16 h[4] = {0x3800, 0, 0, 0x3800};
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(h), IMAGE_FORMAT_RGBA16161616F, out, IMAGE_FORMAT_RGBA8888, 1, 1));
	EXPECT_EQ(out[0], 188);
	EXPECT_EQ(out[3], 128);
	// RGBM of (1, 0.5, 0.25): multiplier ceil(255 / 8) = 32.
	const float rgb[3] = {1.0f, 0.5f, 0.25f};
	// With multiplier 32 red is stored as 254, and decoding gives 254 / 255 * 32 / 255 * 8, almost
	// exactly 1. Blue comes to 63.5 and is rounded to 64.
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(rgb), IMAGE_FORMAT_RGB323232F, out, IMAGE_FORMAT_RGBA8888, 1, 1));
	EXPECT_EQ(std::vector<uint8>(out, out + 4), (std::vector<uint8>{254, 127, 64, 32}));
	// Black has a multiplier of 0, so the encoder must not divide by it; all four bytes have to be
	// 0, alpha included.
	const float black[3] = {0, 0, 0};
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(black), IMAGE_FORMAT_RGB323232F, out, IMAGE_FORMAT_BGRA8888, 1, 1));
	EXPECT_EQ(std::vector<uint8>(out, out + 4), (std::vector<uint8>{0, 0, 0, 0}));
	// RGBA16161616 -> RGB323232F divides by 4096.
	const uint16 w16[4] = {4096, 2048, 0, 7};
	float f[3];
	// The target has three channels, so the alpha word 7 is dropped.
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(w16), IMAGE_FORMAT_RGBA16161616, reinterpret_cast<uint8*>(f), IMAGE_FORMAT_RGB323232F, 1, 1));
	EXPECT_EQ(f[0], 1.0f);
	EXPECT_EQ(f[1], 0.5f);
	// Half infinity becomes 65504.
	const uint16 inf[4] = {0x7C00, 0xFC00, 0x7E00, 0x3C00};
	float f4[4];
	// The four halves are plus infinity, minus infinity, NaN and 1.0. Infinities become the
	// largest finite half with their sign kept, and NaN becomes 0.
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(inf), IMAGE_FORMAT_RGBA16161616F, reinterpret_cast<uint8*>(f4), IMAGE_FORMAT_RGBA32323232F, 1, 1));
	EXPECT_EQ(f4[0], 65504.0f);
	EXPECT_EQ(f4[1], -65504.0f);
	EXPECT_EQ(f4[2], 0.0f);
	EXPECT_EQ(f4[3], 1.0f);
}

// RGBM of a texel with a channel of no number: that channel counts as 0, the others encode as without it.
TEST(ConvertImageFormat, RgbmTakesNoNumberAsZero)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const struct
	{
		float m_RGB[3];
		uint8 m_Bytes[4];
	} cases[] = {
		{{1.0f, nan, 0.25f}, {254, 0, 64, 32}},
		{{1.0f, 0.5f, nan}, {254, 127, 0, 32}},
		{{nan, 1.0f, 0.5f}, {0, 254, 127, 32}},
		{{nan, nan, nan}, {0, 0, 0, 0}},
	};
	// In the first three rows the largest remaining channel is 1.0, so the multiplier stays 32 as
	// in the plain case. With three NaNs nothing remains and the texel takes the path for black.
	for (const auto& c : cases)
		for (ImageFormat fmt : {IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_BGRA8888})
		{
			// Starts at 1 in all bytes, a value that no case expects, so a byte left unwritten
			// fails the comparison.
			uint8 out[4] = {1, 1, 1, 1};
			ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(c.m_RGB), IMAGE_FORMAT_RGB323232F, out, fmt, 1, 1));
			const bool bgra = fmt == IMAGE_FORMAT_BGRA8888;
			// Red and blue trade places in BGRA, while green and the multiplier keep their
			// positions.
			EXPECT_EQ(out[bgra ? 2 : 0], c.m_Bytes[0]) << GetImageFormatName(fmt);
			EXPECT_EQ(out[1], c.m_Bytes[1]) << GetImageFormatName(fmt);
			EXPECT_EQ(out[bgra ? 0 : 2], c.m_Bytes[2]) << GetImageFormatName(fmt);
			EXPECT_EQ(out[3], c.m_Bytes[3]) << GetImageFormatName(fmt);
		}
}

// RGB323232F -> RGBA16161616F converts each colour to a half and writes an opaque alpha (half 1.0), as the 16-bit
// integer form does, instead of leaving the destination's alpha as it was.
TEST(ConvertImageFormat, FloatToHalvesWriteAnOpaqueAlpha)
{
	const float rgb[2][3] = {{1.0f, 0.5f, -2.0f}, {65504.0f, 0.0f, 0.25f}};
	uint16 halves[2][4];
	// The pattern 0xABAB in the alpha slots would survive if the converter wrote just three
	// channels.
	std::memset(halves, 0xAB, sizeof(halves));
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(rgb), IMAGE_FORMAT_RGB323232F,
		reinterpret_cast<uint8*>(halves), IMAGE_FORMAT_RGBA16161616F, 2, 1));
	// Halves are signed, so -2.0 is kept as 0xC000, unlike in the integer form below. 65504 is the
	// largest finite half, 0x7BFF, and 0x3C00 is the opaque alpha of 1.0.
	const uint16 expected[2][4] = {{0x3C00, 0x3800, 0xC000, 0x3C00}, {0x7BFF, 0x0000, 0x3400, 0x3C00}};
	for (int i = 0; i < 2; ++i)
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(halves[i][c], expected[i][c]) << i << " channel " << c;
}

// RGB323232F -> RGBA16161616 counts 4096 as 1.0, truncates, caps at 65535 and writes an opaque alpha word. A value
// below 0 is 0: wrapped into 16 bits, a slightly negative texel of an HDR image became one of the brightest.
TEST(ConvertImageFormat, FloatToWordsKeepNegativesDark)
{
	struct Case_t
	{
		float m_flValue;
		uint16 m_nWord;
	};
	// Worked values: 15.5 * 4096 = 63488 still fits, while 20 * 4096 = 81920 is above the range
	// and is capped. NaN and both infinities need rows of their own because a plain cast of them
	// to an integer is undefined.
	const Case_t cases[] = {
		{0.0f, 0},
		{0.5f, 2048},
		{1.0f / 8192.0f, 0}, // half a step truncates to 0
		{15.5f, 63488},
		{20.0f, 65535},
		{std::numeric_limits<float>::infinity(), 65535},
		{-0.01f, 0},
		{-0.5f, 0},
		{-std::numeric_limits<float>::infinity(), 0},
		{std::numeric_limits<float>::quiet_NaN(), 0},
	};
	for (const Case_t& c : cases)
	{
		// The value under test sits on both sides of a fixed 0.25, which has to give 0.25 * 4096 =
		// 1024 each time, so an odd value must not affect its neighbours.
		const float rgb[3] = {c.m_flValue, 0.25f, c.m_flValue};
		uint16 words[4] = {1, 1, 1, 1};
		ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(rgb), IMAGE_FORMAT_RGB323232F,
			reinterpret_cast<uint8*>(words), IMAGE_FORMAT_RGBA16161616, 1, 1));
		EXPECT_EQ(words[0], c.m_nWord) << c.m_flValue;
		EXPECT_EQ(words[1], 1024) << c.m_flValue;
		EXPECT_EQ(words[2], c.m_nWord) << c.m_flValue;
		EXPECT_EQ(words[3], 0xFFFF) << c.m_flValue;
	}
}

// Encoding to ETC goes through a float bitmap: a source it cannot read is refused, and channels a source does not
// carry encode as opaque black.
TEST(ConvertImageFormat, ETCEncodingReadsOnlyWhatTheFloatBitmapCan)
{
	const ImageFormat unreadable[] = {IMAGE_FORMAT_BGR565, IMAGE_FORMAT_A8, IMAGE_FORMAT_BGRA4444,
		IMAGE_FORMAT_RGBA1010102, IMAGE_FORMAT_RG1616F, IMAGE_FORMAT_DXT5_NM, IMAGE_FORMAT_R11_EAC};
	for (ImageFormat src : unreadable)
		for (ImageFormat dst : {IMAGE_FORMAT_R8G8B8_ETC2, IMAGE_FORMAT_RG11_EAC})
		{
			// Buffers have the right size for each format, so the refusal can be due to the source
			// format alone.
			std::vector<uint8> in(std::size_t(GetMemRequired(4, 4, 1, 1, src)), 0x5A);
			std::vector<uint8> out(std::size_t(GetMemRequired(4, 4, 1, 1, dst)), 0xEE);
			CCapturedLog log;
			EXPECT_FALSE(ConvertImageFormat(in.data(), src, out.data(), dst, 4, 4))
				<< GetImageFormatName(src) << " -> " << GetImageFormatName(dst);
			// The target has to be untouched and the log empty: the caller learns of the refusal
			// from the return value and nothing is half written.
			EXPECT_EQ(out, std::vector<uint8>(out.size(), 0xEE)) << GetImageFormatName(src);
			EXPECT_EQ(log.m_Text, "") << GetImageFormatName(src);
		}

	// R32F carries red only: green and blue encode as 0, alpha as opaque.
	std::vector<float> red(16, 0.5f);
	uint8 etc[16], back[64];
	// Note the contrast with the direct conversion to RGBA8888, which repeats the red of R32F in
	// green and blue; on the way through the float bitmap they stay 0.
	ASSERT_TRUE(ConvertImageFormat(reinterpret_cast<const uint8*>(red.data()), IMAGE_FORMAT_R32F, etc,
		IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, 4, 4));
	ASSERT_TRUE(ConvertImageFormat(etc, IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, back, IMAGE_FORMAT_RGBA8888, 4, 4));
	for (int i = 0; i < 16; ++i)
	{
		// Colours get a margin of 8 for the loss in the block encoder, while alpha has to be
		// exactly opaque.
		EXPECT_NEAR(back[i * 4], 128, 8) << i;
		EXPECT_LE(back[i * 4 + 1], 8) << i;
		EXPECT_LE(back[i * 4 + 2], 8) << i;
		EXPECT_EQ(back[i * 4 + 3], 255) << i;
	}
	// A readable source still encodes.
	std::vector<uint8> rgba(64, 200);
	// Alpha is 200 here like the colours, so this also shows that an alpha present in the source
	// is encoded and not replaced by opaque.
	ASSERT_TRUE(ConvertImageFormat(rgba.data(), IMAGE_FORMAT_RGBA8888, etc, IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, 4, 4));
	ASSERT_TRUE(ConvertImageFormat(etc, IMAGE_FORMAT_R8G8B8A8_ETC2_EAC, back, IMAGE_FORMAT_RGBA8888, 4, 4));
	EXPECT_NEAR(back[0], 200, 8);
	EXPECT_NEAR(back[3], 200, 8);
}

TEST(ConvertImageFormat, YUVRoundTrip)
{
	// A flat grey 4x2 image survives RGBA -> IMC2 / NV12 -> RGBA within the limits of 8-bit YUV.
	std::vector<uint8> rgba(4 * 2 * 4);
	// Neutral grey carries no chroma, so the result depends on luma and on the offset of the
	// chroma planes. A swap of the two chroma planes would not show here.
	for (std::size_t i = 0; i < rgba.size(); i += 4)
		rgba[i] = 128, rgba[i + 1] = 128, rgba[i + 2] = 128, rgba[i + 3] = 255;
	for (ImageFormat yuv : {IMAGE_FORMAT_IMC2, IMAGE_FORMAT_NV12})
	{
		std::vector<uint8> planes(std::size_t(GetMemRequired(4, 2, 1, 1, yuv)));
		// The height of 2 is rounded up to 4, and 4 x 4 texels at 12 bits each make 24 bytes.
		ASSERT_EQ(planes.size(), 24u); // one 4x4 block of 24 bytes
		ASSERT_TRUE(ConvertImageFormat(rgba.data(), IMAGE_FORMAT_RGBA8888, planes.data(), yuv, 4, 2));
		std::vector<uint8> back(rgba.size());
		ASSERT_TRUE(ConvertImageFormat(planes.data(), yuv, back.data(), IMAGE_FORMAT_RGBA8888, 4, 2));
		for (std::size_t i = 0; i < back.size(); i += 4)
			EXPECT_NEAR(back[i], 128, 3) << ImageLoader::GetImageFormatName(yuv);
	}
	uint8 dummy[64] = {};
	// Three refusals: a width of 3, a target order that the YUV decoder does not offer, and a
	// conversion from one YUV layout to another.
	EXPECT_FALSE(ConvertImageFormat(dummy, IMAGE_FORMAT_NV12, dummy, IMAGE_FORMAT_RGBA8888, 3, 4));
	EXPECT_FALSE(ConvertImageFormat(dummy, IMAGE_FORMAT_NV12, dummy, IMAGE_FORMAT_ABGR8888, 4, 4));
	EXPECT_FALSE(ConvertImageFormat(dummy, IMAGE_FORMAT_NV12, dummy, IMAGE_FORMAT_IMC2, 4, 4));
}

namespace
{
// Fills in the pointers and sizes and leaves flags, gammas and thresholds at their defaults. The
// struct holds plain pointers, so the images have to outlive the call that uses it.
DownsampleParams_t Params(const void* src, void* dst, int sw, int sh, int tw, int th)
{
	DownsampleParams_t p;
	p.m_pSource = src;
	p.m_pTarget = dst;
	p.m_nSourceWidth = sw, p.m_nSourceHeight = sh;
	p.m_nTargetWidth = tw, p.m_nTargetHeight = th;
	return p;
}
} // namespace

TEST(Resampler, BoxDefaultIsGammaCorrect)
{
	const uint8 src[16] = {0, 0, 0, 0, 255, 255, 255, 100, 0, 0, 0, 50, 255, 255, 255, 255};
	uint8 dst[4];
	ASSERT_TRUE(DownsampleRGBA8888(Params(src, dst, 2, 2, 1, 1)));
	// Half the texels are white, so the mean in linear light is 0.5, which the curve raises to
	// 186; averaging the bytes directly would give 128. Alpha is averaged without a curve.
	EXPECT_EQ(dst[0], 186); // (0.5)^(1/2.2) x 255
	EXPECT_EQ(dst[3], 101); // (0 + 100 + 50 + 255) / 4 = 101.25
	DownsampleParams_t nm = Params(src, dst, 2, 2, 1, 1);
	// With the normal-map flag the channels are data, not light, so the plain mean of 127.5 is
	// taken and rounded up.
	nm.m_nFlags = DOWNSAMPLE_NORMAL_MAP | DOWNSAMPLE_ALPHA_TEST;
	ASSERT_TRUE(DownsampleRGBA8888(nm));
	EXPECT_EQ(dst[0], 128); // 127.5 + 0.5
}

TEST(Resampler, AlphaTestCoverage)
{
	struct Case
	{
		// Alpha of the four source texels that are merged into one.
		uint8 a[4];
		float threshold;
		float coverage;
		int expected;
	};
	// Threshold 0.6: coverage 127.5 < 153 gives 0, then the repair sees a mean error of 127.5 > 102 and sets 255;
	// with a coverage threshold of 0.6 as well it stays 0.
	const Case cases[] = {{{255, 255, 0, 0}, 0.4f, 0.4f, 255}, {{255, 0, 0, 0}, 0.4f, 0.4f, 0},
		{{255, 255, 0, 0}, -1.0f, 0.4f, 255}, {{255, 255, 0, 0}, 0.6f, 0.4f, 255}, {{255, 255, 0, 0}, 0.6f, 0.6f, 0}};
	// Trace of the first two rows, where the limit is 0.4 * 255 = 102: alphas 255, 255, 0, 0 have
	// a mean of 127.5, which passes and gives 255, while 255, 0, 0, 0 have a mean of 63.75, which
	// fails and gives 0.
	for (const Case& c : cases)
	{
		uint8 src[16] = {};
		for (int i = 0; i < 4; ++i)
			src[i * 4 + 3] = c.a[i];
		uint8 dst[4];
		DownsampleParams_t p = Params(src, dst, 2, 2, 1, 1);
		p.m_nFlags = DOWNSAMPLE_ALPHA_TEST;
		p.m_flAlphaThreshold = c.threshold;
		p.m_flCoverageThreshold = c.coverage;
		ASSERT_TRUE(DownsampleRGBA8888(p));
		EXPECT_EQ(dst[3], c.expected) << c.threshold;
	}
}

TEST(Resampler, SizesAndEqualSizeGamma)
{
	std::vector<uint8> src(6 * 4 * 4, 100), dst(64, 0);
	// A width of 6 is refused even though it halves exactly to 3, and the next call is refused
	// because the target is larger than the source. Neither may write to dst.
	EXPECT_FALSE(DownsampleRGBA8888(Params(src.data(), dst.data(), 6, 4, 3, 2)));
	EXPECT_FALSE(DownsampleRGBA8888(Params(src.data(), dst.data(), 4, 4, 8, 8)));
	EXPECT_EQ(dst[0], 0);
	// Same pointer, same gamma: nothing changes.
	EXPECT_TRUE(DownsampleRGBA8888(Params(src.data(), src.data(), 6, 4, 6, 4)));
	EXPECT_EQ(src[0], 100);
	// With equal sizes there is nothing to filter, but the gammas differ, so the colours are
	// converted all the same, even under the normal-map flag. Alpha keeps its value of 100.
	DownsampleParams_t g = Params(src.data(), dst.data(), 2, 2, 2, 2);
	g.m_flTargetGamma = 1.0f;
	g.m_nFlags = DOWNSAMPLE_NORMAL_MAP;
	ASSERT_TRUE(DownsampleRGBA8888(g));
	EXPECT_EQ(dst[0], 33); // (100/255)^2.2 x 255 + 0.5
	EXPECT_EQ(dst[3], 100);
}

TEST(Resampler, LanczosWrapsUnlessClamped)
{
	// 4 x 4, left column white, the rest black.
	std::vector<uint8> src(4 * 4 * 4, 0);
	// The first texel of each 16-byte row becomes white and opaque.
	for (int y = 0; y < 4; ++y)
		for (int c = 0; c < 4; ++c)
			src[std::size_t(y) * 16 + c] = 255;
	uint8 wrap[16], clamp[16], box[16], boxClamp[16];
	DownsampleParams_t p = Params(src.data(), wrap, 4, 4, 2, 2);
	p.m_nFlags = DOWNSAMPLE_LANCZOS;
	ASSERT_TRUE(DownsampleRGBA8888(p));
	// When wrapped, the wide kernel at the left edge reaches into the black columns on the right;
	// when clamped, it repeats the white column. The first texel therefore has to differ.
	p.m_pTarget = clamp;
	p.m_nFlags = DOWNSAMPLE_LANCZOS | DOWNSAMPLE_CLAMP_X;
	ASSERT_TRUE(DownsampleRGBA8888(p));
	EXPECT_NE(wrap[0], clamp[0]);
	// At half size the box covers just the 2 x 2 texels of its own output texel and does not cross
	// the edge, so clamping must change nothing.
	p.m_pTarget = box, p.m_nFlags = 0;
	ASSERT_TRUE(DownsampleRGBA8888(p));
	p.m_pTarget = boxClamp, p.m_nFlags = DOWNSAMPLE_CLAMP_X;
	ASSERT_TRUE(DownsampleRGBA8888(p));
	EXPECT_EQ(0, std::memcmp(box, boxClamp, 16));
	// A constant image stays constant under the normalised kernels.
	std::vector<uint8> flat(16 * 16 * 4, 90), out(8 * 8 * 4);
	for (int flags : {int(DOWNSAMPLE_LANCZOS), int(DOWNSAMPLE_CUBIC), DOWNSAMPLE_LANCZOS | DOWNSAMPLE_NORMAL_MAP})
	{
		// The two axes shrink by different factors, 2 and 4, so the weights have to add up to 1
		// for kernels of unequal width as well. Texel 5 is checked with a margin of 1 for
		// rounding.
		DownsampleParams_t q = Params(flat.data(), out.data(), 16, 16, 8, 4);
		q.m_nFlags = flags;
		ASSERT_TRUE(DownsampleRGBA8888(q));
		EXPECT_NEAR(out[5 * 4], 90, 1) << flags;
	}
}

TEST(Resampler, AKernelTooLargeToHoldIsRefusedBeforeAnythingIsRead)
{
	// Lanczos-3 from 8192 x 8192 to 1 x 1: 49,152 taps on each axis, 2.4 billion weights in all (more than a 32-bit
	// count holds, and 19 GB with their spreads). Refused with a warning; neither image is touched, so the source's
	// pages are never even faulted in.
	const int n = 8192;
	// new without an initialiser leaves the 256 MB unwritten. A vector or make_unique would clear
	// them and so touch every page, which this test sets out to avoid.
	std::unique_ptr<uint8[]> src(new uint8[std::size_t(n) * n * 4]);
	uint8 dst[4] = {1, 2, 3, 4};
	for (int flags : {int(DOWNSAMPLE_LANCZOS), DOWNSAMPLE_LANCZOS | DOWNSAMPLE_ALPHA_TEST})
	{
		CCapturedLog log;
		DownsampleParams_t p = Params(src.get(), dst, n, n, 1, 1);
		p.m_nFlags = flags;
		EXPECT_FALSE(DownsampleRGBA8888(p)) << flags;
		// 49,152 * 49,152 = 2,415,919,104 is above 2,147,483,647, the largest signed 32-bit value.
		// The exact number in the text shows that the product was formed in a wider type.
		EXPECT_TRUE(log.Contains("ImageLoader::DownsampleRGBA8888: the Lanczos kernel of 8192x8192x1 to 1x1x1 has "
								 "2415919104 taps")) << log.m_Text;
		const uint8 untouched[4] = {1, 2, 3, 4};
		EXPECT_EQ(0, std::memcmp(dst, untouched, 4));
	}
}

TEST(Resampler, MipChainAndFloatBox)
{
	std::vector<uint8> src(8 * 2 * 4, 200);
	// A level count of 0 asks for the full chain: 8x2, 4x1, 2x1 and 1x1. A side that has reached 1
	// stays there while the other goes on halving.
	std::vector<uint8> chain(std::size_t(GetMemRequired(8, 2, 1, 0, IMAGE_FORMAT_RGB888)), 0);
	ASSERT_EQ(chain.size(), std::size_t((16 + 4 + 2 + 1) * 3));
	ASSERT_TRUE(BuildMipChain(src.data(), chain.data(), 8, 2, 1, IMAGE_FORMAT_RGB888, 2.2f, 2.2f, 0));
	EXPECT_EQ(chain.back(), 200); // the 1x1 level was written
	std::vector<uint8> odd(6 * 4 * 4, 1), out(1024);
	// The source width of 6 is refused, just as in the direct call to the resampler.
	EXPECT_FALSE(BuildMipChain(odd.data(), out.data(), 6, 4, 1, IMAGE_FORMAT_RGBA8888, 2.2f, 2.2f, 0));
	const float f[2 * 2 * 3] = {1, 2, 3, 3, 4, 5, 5, 6, 7, 7, 8, 9};
	float r[3];
	DownsampleParams_t p = Params(f, r, 2, 2, 1, 1);
	// The float version takes a plain mean with no gamma: red is (1 + 3 + 5 + 7) / 4 = 4 and blue
	// is (3 + 5 + 7 + 9) / 4 = 6.
	DownsampleRGB323232F(p);
	EXPECT_EQ(r[0], 4.0f);
	EXPECT_EQ(r[2], 6.0f);
}

TEST(ImageTransforms, MirrorRotateSigned)
{
	const uint8 img[4] = {'a', 'b', 'c', 'd'};
	uint8 out[4];
	// The image has rows ab and cd. After a quarter turn counter-clockwise the right column, b and
	// d, becomes the top row.
	ASSERT_TRUE(RotateSquareImage90CCW(img, out, 2, IMAGE_FORMAT_I8));
	EXPECT_EQ(std::string(out, out + 4), "bdac");
	ASSERT_TRUE(RotateSquareImage180(img, out, 2, IMAGE_FORMAT_I8));
	EXPECT_EQ(std::string(out, out + 4), "dcba");
	uint8 row[3] = {'x', 'y', 'z'};
	// Source and target are the same buffer, so texels have to be swapped in pairs; a plain copy
	// from one end would overwrite values still needed. The odd length leaves the middle one in
	// place.
	ASSERT_TRUE(MirrorImageHorizontally(row, row, 3, 1, IMAGE_FORMAT_I8));
	EXPECT_EQ(std::string(row, row + 3), "zyx");
	uint8 col[3] = {'x', 'y', 'z'};
	ASSERT_TRUE(MirrorImageVertically(col, col, 1, 3, IMAGE_FORMAT_I8));
	EXPECT_EQ(std::string(col, col + 3), "zyx");
	uint8 untouched[4] = {7, 7, 7, 7};
	// Block formats cannot be mirrored texel by texel and are refused.
	EXPECT_FALSE(MirrorImageVertically(img, untouched, 4, 4, IMAGE_FORMAT_DXT1));
	// A single texel has nothing to rotate, so the call succeeds without writing and the 7 stays.
	EXPECT_TRUE(RotateSquareImage90CCW(img, untouched, 1, IMAGE_FORMAT_I8));
	EXPECT_EQ(untouched[0], 7);
	uint8 n[12] = {128, 128, 128, 1, 255, 128, 128, 2, 200, 200, 128, 3};
	// The third normal has two equal components and is too short. Scaled to length 1 they become
	// about 0.707, which is stored as 217. The other two are already close to unit length, and the
	// fourth byte is left alone in all three.
	RenormalizeNormalMap(n, 3);
	EXPECT_EQ(std::vector<uint8>(n, n + 12), (std::vector<uint8>{128, 128, 128, 1, 255, 128, 128, 2, 217, 217, 128, 3}));
	const uint8 s[4] = {127, 255, 0, 127};
	uint8 uv[2], uvwq[4];
	ConvertRGBA8888ToSignedUV88(s, 1, 1, uv);
	EXPECT_EQ(uv[0], 0);
	EXPECT_EQ(uv[1], 127);
	ConvertRGBA8888ToSignedUVWQ8888(s, 1, 1, uvwq);
	// Byte 0 becomes -127, which reads as 129 when the same bits are taken as unsigned.
	EXPECT_EQ(uvwq[2], 129);
}

// The signed forms store byte - 127 as a signed byte. 255 (a component of +1, the Z of every flat normal) saturates
// at +127 like 254: wrapped, it came out as -128, the opposite direction.
TEST(ImageTransforms, SignedFormsSaturateAtTheTop)
{
	// The inputs cover both ends of the range and the step around zero: 127 becomes 0, 128 becomes
	// 1, and both 254 and 255 give 127. No input can yield -128.
	const uint8 in[4][4] = {{0, 1, 127, 128}, {200, 254, 255, 255}, {128, 128, 255, 255}, {255, 0, 255, 64}};
	const int8 expected[4][4] = {{-127, -126, 0, 1}, {73, 127, 127, 127}, {1, 1, 127, 127}, {127, -127, 127, -63}};
	uint8 uv[4][2], uvwq[4][4];
	ConvertRGBA8888ToSignedUV88(&in[0][0], 2, 2, &uv[0][0]);
	ConvertRGBA8888ToSignedUVWQ8888(&in[0][0], 2, 2, &uvwq[0][0]);
	for (int i = 0; i < 4; ++i)
	{
		// The two-channel form takes the first two channels, so it shares its expected values with
		// the four-channel form. The casts to int8 read the stored bytes as signed.
		for (int c = 0; c < 2; ++c)
			EXPECT_EQ(int8(uv[i][c]), expected[i][c]) << "UV88 texel " << i << " channel " << c;
		for (int c = 0; c < 4; ++c)
			EXPECT_EQ(int8(uvwq[i][c]), expected[i][c]) << "UVWQ8888 texel " << i << " channel " << c;
	}
}
