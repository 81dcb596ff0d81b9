// Processing of old textures: format conversion and its alpha flags, alpha analysis, mip alpha and fades, the LOD
// clamp, cube-map reorientation and borders, reflectivity, the low-resolution image and the hemisphere view.
#include "ztftestfiles.h"

#include <texturelib/ztftexture.h>

#include <bitmap/encoderlibs.h>
#include <bitmap/imageconvert.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace ztftest;

namespace
{
// An RGBA8888 texture whose every texel of every image is the given colour.
void MakeSolid(CZTFTexture& t, int w, int h, uint32 flags, int frames, int mips, const uint8 (&rgba)[4])
{
	ASSERT_TRUE(t.Init(w, h, 1, IMAGE_FORMAT_RGBA8888, flags, frames, mips));
	for (int frame = 0; frame < t.FrameCount(); ++frame)
		for (int face = 0; face < t.FaceCount(); ++face)
			for (int level = 0; level < t.MipCount(); ++level)
			{
				uint8* p = t.ImageData(frame, face, level);
				for (int i = 0; i < t.ComputeMipSize(level); ++i)
					p[i] = rgba[i & 3];
			}
}

uint8 AlphaAt(const CZTFTexture& t, int frame, int face, int level, int texel)
{
	return t.ImageData(frame, face, level)[texel * 4 + 3];
}

std::vector<uint8> AllBytes(const CZTFTexture& t)
{
	return std::vector<uint8>(t.ImageDataBase(), t.ImageDataBase() + t.ComputeTotalSize());
}

ZTFPostProcessSettings_t Settings(uint32 flags)
{
	ZTFPostProcessSettings_t s;
	s.m_nFlags = flags;
	return s;
}

const uint32 kBothAlphaFlags = TEXTUREFLAGS_ONEBITALPHA | TEXTUREFLAGS_EIGHTBITALPHA;
} // namespace

// ---- format conversion ----

TEST(ZTFConvert, AlphaFlagsFollowTheTargetFormat)
{
	const struct
	{
		ImageFormat m_Target;
		uint32 m_nExpected;
	} cases[] = {
		{IMAGE_FORMAT_DXT1, 0},
		{IMAGE_FORMAT_DXT5, kBothAlphaFlags},
		{IMAGE_FORMAT_RGB888, 0},
		{IMAGE_FORMAT_BGRA4444, TEXTUREFLAGS_EIGHTBITALPHA},
		{IMAGE_FORMAT_BGRA8888, TEXTUREFLAGS_EIGHTBITALPHA},
	};
	const uint8 colour[4] = {200, 100, 50, 255};
	for (const auto& c : cases)
	{
		CZTFTexture t;
		MakeSolid(t, 16, 8, kBothAlphaFlags | TEXTUREFLAGS_CLAMPS, 2, -1, colour);
		t.ConvertImageFormat(c.m_Target, false);
		const char* name = ImageLoader::GetImageFormatName(c.m_Target);
		ASSERT_EQ(t.Format(), c.m_Target) << name;
		EXPECT_EQ(t.Flags(), c.m_nExpected | TEXTUREFLAGS_CLAMPS) << name;
		EXPECT_EQ(t.ComputeTotalSize(), int(t.ComputeTotalSizeForFormat(c.m_Target))) << name;
		// Every image of every level decodes back to the colour.
		for (int frame = 0; frame < 2; ++frame)
			for (int level = 0; level < t.MipCount(); ++level)
			{
				int w, h, d;
				t.ComputeMipLevelDimensions(level, &w, &h, &d);
				std::vector<uint8> rgba(size_t(w) * h * 4);
				ASSERT_TRUE(ImageLoader::ConvertImageFormat(t.ImageData(frame, 0, level), c.m_Target, rgba.data(),
					IMAGE_FORMAT_RGBA8888, w, h))
					<< name;
				for (int ch = 0; ch < 3; ++ch)
					EXPECT_NEAR(rgba[size_t(ch)], colour[ch], 17) << name << " level " << level << " channel " << ch;
			}
	}
}

TEST(ZTFConvert, SameFormatOrMissingDataDoesNothing)
{
	const uint8 colour[4] = {1, 2, 3, 4};
	CZTFTexture t;
	MakeSolid(t, 8, 8, kBothAlphaFlags, 1, 1, colour);
	const uint8* before = t.ImageDataBase();
	t.ConvertImageFormat(IMAGE_FORMAT_RGBA8888, false);
	t.ConvertImageFormat(ImageFormat(-2), false);
	EXPECT_EQ(t.ImageDataBase(), before);
	EXPECT_EQ(t.Flags(), kBothAlphaFlags);
	// The signed-normal flag accepts only the two signed targets.
	t.ConvertImageFormat(IMAGE_FORMAT_DXT5, true);
	EXPECT_EQ(t.Format(), IMAGE_FORMAT_RGBA8888);

	CZTFTexture empty;
	empty.ConvertImageFormat(IMAGE_FORMAT_DXT1, false);
	EXPECT_EQ(empty.Format(), IMAGE_FORMAT_UNKNOWN);
}

TEST(ZTFConvert, SignedNormalsAndNormalCompression)
{
	const uint8 colour[4] = {128, 128, 255, 255};
	CZTFTexture uv;
	MakeSolid(uv, 8, 8, 0, 1, -1, colour);
	uv.ConvertImageFormat(IMAGE_FORMAT_UV88, true);
	EXPECT_EQ(uv.Format(), IMAGE_FORMAT_UV88);
	EXPECT_EQ(uv.ComputeMipSize(0), 8 * 8 * 2);

	CZTFTexture nm;
	MakeSolid(nm, 8, 8, 0, 1, -1, colour);
	nm.ConvertImageFormat(IMAGE_FORMAT_DXT5, false, true);
	EXPECT_EQ(nm.Format(), IMAGE_FORMAT_DXT5);
	EXPECT_EQ(nm.ComputeMipSize(0), 64);
}

// Mend: the signed and normal-map converters read 4-byte texels and the normal-map compressor writes 16-byte
// blocks; a source or a target that does not fit them is refused instead of being read or written past its end.
TEST(ZTFConvert, NormalConversionsRefuseBuffersThatDoNotFit)
{
	const uint8 colour[4] = {128, 128, 255, 255};
	CZTFTexture small;
	MakeSolid(small, 8, 8, 0, 1, -1, colour);
	CaptureAll capture;
	small.ConvertImageFormat(IMAGE_FORMAT_DXT1, false, true); // 8-byte blocks cannot hold DXT5_NM blocks
	EXPECT_EQ(small.Format(), IMAGE_FORMAT_RGBA8888);
	EXPECT_TRUE(capture.Has("cannot hold compressed normal-map blocks"));

	CZTFTexture rgb;
	ASSERT_TRUE(rgb.Init(8, 8, 1, IMAGE_FORMAT_RGB888, 0, 1));
	rgb.ConvertImageFormat(IMAGE_FORMAT_UVWQ8888, true); // 3-byte texels read as 4
	EXPECT_EQ(rgb.Format(), IMAGE_FORMAT_RGB888);
	rgb.ConvertImageFormat(IMAGE_FORMAT_DXT5, false, true);
	EXPECT_EQ(rgb.Format(), IMAGE_FORMAT_RGB888);
}

namespace
{
// In a fresh process: the compression wrapper fails every call; the conversion must keep the texture as it was.
void ConvertWithFailingEncoderAndExit()
{
	EncoderLibs::SetLibraryFileName(ENCODER_LIB_ATI_COMPRESS, "testmodule_ati_failing.dll");
	const uint8 colour[4] = {9, 8, 7, 6};
	CZTFTexture t;
	MakeSolid(t, 8, 8, 0, 1, -1, colour);
	const std::vector<uint8> before = AllBytes(t);
	CaptureAll capture;
	t.ConvertImageFormat(IMAGE_FORMAT_DXT5, false);
	const bool bKept = t.Format() == IMAGE_FORMAT_RGBA8888 && AllBytes(t) == before &&
		capture.Has("CZTFTexture::ConvertImageFormat: cannot convert RGBA8888 to DXT5");
	std::exit(bKept ? 0 : 1);
}
} // namespace

// Mend: a slice whose encoding fails fails the whole conversion; the texture keeps its format and pixels.
TEST(ZTFConvertDeathTest, FailedEncodeKeepsTheTexture)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(ConvertWithFailingEncoderAndExit(), ::testing::ExitedWithCode(0), "");
}

// ---- alpha ----

TEST(ZTFAlpha, FlagsFromThePixels)
{
	struct Case_t
	{
		const char* m_pName;
		std::function<void(CZTFTexture&)> m_Change;
		uint32 m_nSettings;
		uint32 m_nExpected;
	};
	const Case_t cases[] = {
		{"all opaque", [](CZTFTexture&) {}, 0, 0},
		{"0 and 255 in one image",
			[](CZTFTexture& t) { t.ImageData(1, 0, 2)[3] = 0; }, 0, TEXTUREFLAGS_ONEBITALPHA},
		{"0 and 255 in different images",
			[](CZTFTexture& t) {
				uint8* p = t.ImageData(0, 0, 3);
				p[3] = 0; // level 3 is 1 x 1: its only texel
			},
			0, 0},
		{"a 128 anywhere",
			[](CZTFTexture& t) {
				t.ImageData(0, 0, 0)[3] = 0;
				t.ImageData(1, 0, 1)[7] = 128;
			},
			0, TEXTUREFLAGS_EIGHTBITALPHA},
		{"mip level written into alpha", [](CZTFTexture&) {}, ZTF_PP_MIP_LEVEL_INTO_ALPHA, TEXTUREFLAGS_EIGHTBITALPHA},
	};
	const uint8 opaque[4] = {10, 20, 30, 255};
	for (const Case_t& c : cases)
	{
		CZTFTexture t;
		MakeSolid(t, 8, 8, kBothAlphaFlags, 2, -1, opaque);
		c.m_Change(t);
		const ZTFPostProcessSettings_t s = Settings(c.m_nSettings);
		t.SetPostProcessSettings(&s);
		t.ComputeAlphaFlags();
		EXPECT_EQ(t.Flags(), c.m_nExpected) << c.m_pName;
	}

	// Another format clears both flags and the alpha-test setting.
	CZTFTexture dxt;
	ASSERT_TRUE(dxt.Init(8, 8, 1, IMAGE_FORMAT_DXT5, kBothAlphaFlags, 1));
	const ZTFPostProcessSettings_t s = Settings(ZTF_PP_ALPHA_TEST | ZTF_PP_LANCZOS);
	dxt.SetPostProcessSettings(&s);
	dxt.ComputeAlphaFlags();
	EXPECT_EQ(dxt.Flags(), 0u);
	EXPECT_EQ(dxt.PostProcessSettings().m_nFlags, uint32(ZTF_PP_LANCZOS));
}

TEST(ZTFAlpha, MipLevelWrittenIntoAlpha)
{
	const uint8 colour[4] = {1, 2, 3, 4};
	CZTFTexture t;
	MakeSolid(t, 8, 8, 0, 2, -1, colour);
	t.WriteMipLevelIntoAlpha();
	const uint8 expected[4] = {255, 127, 63, 31};
	for (int frame = 0; frame < 2; ++frame)
		for (int level = 0; level < 4; ++level)
		{
			EXPECT_EQ(AlphaAt(t, frame, 0, level, 0), expected[level]);
			EXPECT_EQ(t.ImageData(frame, 0, level)[0], 1); // colour untouched
		}
	EXPECT_EQ(AlphaAt(t, 1, 0, 0, 63), 255);
}

TEST(ZTFAlpha, FadeByMipLevel)
{
	const uint8 colour[4] = {1, 2, 3, 200};
	CZTFTexture t;
	MakeSolid(t, 16, 16, 0, 1, -1, colour);
	ZTFPostProcessSettings_t s;
	s.m_nAlphaFadeLevelCount = 4;
	s.m_nMinimumAlpha = 10;
	t.SetPostProcessSettings(&s);
	t.FadeAlphaByMipLevel();
	const uint8 expected[5] = {10, 50, 100, 150, 200};
	for (int level = 0; level < 5; ++level)
		EXPECT_EQ(AlphaAt(t, 0, 0, level, 0), expected[level]) << level;

	// A count of 0 counts as 1: every level from 1 on keeps its alpha.
	CZTFTexture u;
	MakeSolid(u, 16, 16, 0, 1, -1, colour);
	u.FadeAlphaByMipLevel();
	EXPECT_EQ(AlphaAt(u, 0, 0, 0, 0), 0);
	EXPECT_EQ(AlphaAt(u, 0, 0, 1, 0), 200);
}

// Mend: the byte-wise alpha steps read 4 bytes a texel; other formats are left alone instead of being written past
// the end of their smaller images.
TEST(ZTFAlpha, StepsLeaveOtherFormatsAlone)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(8, 8, 1, IMAGE_FORMAT_DXT1, 0, 1));
	FillPattern(t);
	const std::vector<uint8> before = AllBytes(t);
	ZTFPostProcessSettings_t s;
	s.m_nAlphaFadeLevelCount = 2;
	s.m_nMinimumAlpha = 10;
	t.SetPostProcessSettings(&s);
	t.WriteMipLevelIntoAlpha();
	t.FadeAlphaByMipLevel();
	CaptureAll capture;
	t.GenerateMipmaps();
	EXPECT_EQ(AllBytes(t), before);
	EXPECT_TRUE(capture.Has("CZTFTexture::GenerateMipmaps: cannot resample DXT1"));
}

// ---- mipmaps ----

TEST(ZTFMipmaps, LevelsAreResampledAndTheFadeReachesItsColour)
{
	const uint8 red[4] = {255, 0, 0, 255};
	CZTFTexture t;
	MakeSolid(t, 256, 16, 0x40, 1, -1, red);
	ASSERT_EQ(t.MipCount(), 9);
	for (int level = 1; level < 9; ++level)
		memset(t.ImageData(0, 0, level), 0, size_t(t.ComputeMipSize(level)));
	ZTFPostProcessSettings_t s;
	s.m_nFlags = ZTF_PP_FADE_RED;
	s.m_FadeStart[0] = 2;
	s.m_FadeColor[0] = 0;
	t.SetPostProcessSettings(&s);
	CaptureAll capture;
	t.GenerateMipmaps();
	EXPECT_EQ(capture.m_Text, "   R=0 ~17%\n   R=0 ~33%\n   R=0 ~50%\n   R=0 ~67%\n   R=0 ~83%\n   R=0 ~100%\n");
	EXPECT_EQ(t.Flags() & 0x40, 0u);
	// Levels before the fade are the colour; the last level is the fade colour.
	for (int level = 1; level <= 2; ++level)
	{
		EXPECT_NEAR(t.ImageData(0, 0, level)[0], 255, 1) << level;
		EXPECT_EQ(t.ImageData(0, 0, level)[3], 255) << level;
	}
	EXPECT_NEAR(t.ImageData(0, 0, 8)[0], 0, 1);
	EXPECT_EQ(t.ImageData(0, 0, 8)[3], 255);
	EXPECT_LT(t.ImageData(0, 0, 5)[0], t.ImageData(0, 0, 3)[0]);
}

TEST(ZTFMipmaps, LodClampDelaysTheFade)
{
	const struct
	{
		const char* m_pName;
		bool m_bClamp;
		const char* m_pExpected;
	} cases[] = {
		// K = 3 (2^5 doubled three times reaches 256): the fade starts after level 3, over 5 levels.
		{"clamp 5 and 6", true, "   R=9 ~20%\n   R=9 ~40%\n   R=9 ~60%\n   R=9 ~80%\n   R=9 ~100%\n"},
		{"no clamp", false,
			"   R=9 ~13%\n   R=9 ~25%\n   R=9 ~38%\n   R=9 ~50%\n   R=9 ~63%\n   R=9 ~75%\n   R=9 ~88%\n   R=9 ~100%\n"},
	};
	for (const auto& c : cases)
	{
		const uint8 colour[4] = {255, 255, 255, 255};
		CZTFTexture t;
		MakeSolid(t, 256, 128, 0, 1, -1, colour);
		if (c.m_bClamp)
		{
			const uint8 clamp[4] = {5, 0, 6, 0};
			t.SetResourceData(ZTF_RESOURCE_LOD_CLAMP, clamp, 4);
		}
		ZTFPostProcessSettings_t s;
		s.m_nFlags = ZTF_PP_FADE_RED;
		s.m_FadeColor[0] = 9;
		t.SetPostProcessSettings(&s);
		CaptureAll capture;
		t.GenerateMipmaps();
		EXPECT_EQ(capture.m_Text, c.m_pExpected) << c.m_pName;
	}
}

TEST(ZTFMipmaps, ExponentialFadeAndAlphaLine)
{
	const uint8 colour[4] = {255, 255, 255, 255};
	CZTFTexture t;
	MakeSolid(t, 8, 8, 0, 1, -1, colour);
	ZTFPostProcessSettings_t s;
	s.m_nFlags = ZTF_PP_FADE_GREEN | ZTF_PP_FADE_GREEN_EXP | ZTF_PP_FADE_ALPHA;
	s.m_FadeColor[1] = 4;
	s.m_FadeColor[3] = 7;
	s.m_flFadeExponent[1] = 0.5f;
	s.m_FadeStart[3] = 2;
	t.SetPostProcessSettings(&s);
	CaptureAll capture;
	t.GenerateMipmaps();
	// Green: 0.5^1, 0.5^2, then 0 at the last level; alpha joins at level 3 (the last).
	EXPECT_EQ(capture.m_Text, "   G=4 ~50%\n   G=4 ~75%\n   G=4 ~100%   A=7 ~100%\n");
}

// Mend: a level the resampler refuses (12 x 12 passes Init, 6 x 6 is not a power of two) is not left unmade: the
// chain ends above it with a warning, and the images of every frame stay where the shorter chain puts them.
TEST(ZTFMipmaps, RefusedLevelEndsTheChain)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(12, 12, 1, IMAGE_FORMAT_RGBA8888, 0, 2));
	ASSERT_EQ(t.MipCount(), 4);
	FillPattern(t);
	CaptureAll capture;
	t.GenerateMipmaps();
	EXPECT_EQ(t.MipCount(), 1);
	EXPECT_TRUE(capture.Has("cannot resample 12x12x1 to 6x6x1; the texture keeps 1 mip levels"));
	EXPECT_TRUE(ImageMatchesPattern(t, 0, 0, 0));
	EXPECT_TRUE(ImageMatchesPattern(t, 1, 0, 0));
	CUtlBuffer buf;
	ASSERT_TRUE(t.Serialize(buf));
	CZTFTexture u;
	ASSERT_TRUE(u.Unserialize(buf));
	EXPECT_EQ(u.MipCount(), 1);
	EXPECT_TRUE(ImageMatchesPattern(u, 1, 0, 0));
}

// ---- reflectivity, low-res image, settings ----

TEST(ZTFAnalysis, Reflectivity)
{
	CZTFTexture dxt;
	ASSERT_TRUE(dxt.Init(8, 8, 1, IMAGE_FORMAT_DXT1, 0, 1));
	dxt.ComputeReflectivity();
	EXPECT_FLOAT_EQ(dxt.Reflectivity()[0], 0.2f);
	EXPECT_FLOAT_EQ(dxt.Reflectivity()[2], 0.2f);

	const uint8 white[4] = {255, 255, 255, 255};
	CZTFTexture w;
	MakeSolid(w, 8, 8, 0, 1, -1, white);
	w.ComputeReflectivity();
	EXPECT_FLOAT_EQ(w.Reflectivity()[0], 1.0f);
	EXPECT_FLOAT_EQ(w.Reflectivity()[1], 1.0f);

	// The mean of the per-image means: frame 0 black, frame 1 half red and half 128 grey.
	const uint8 black[4] = {0, 0, 0, 255};
	CZTFTexture m;
	MakeSolid(m, 8, 8, 0, 2, 1, black);
	uint8* p = m.ImageData(1, 0, 0);
	for (int i = 0; i < 64; ++i)
	{
		p[i * 4] = i < 32 ? 255 : 128;
		p[i * 4 + 1] = 128;
	}
	m.ComputeReflectivity();
	const float g = std::pow(128.0f / 255.0f, 2.2f);
	EXPECT_NEAR(m.Reflectivity()[0], (0.5f + 0.5f * g) / 2.0f, 1e-5f);
	EXPECT_NEAR(m.Reflectivity()[1], g / 2.0f, 1e-5f);
	EXPECT_NEAR(m.Reflectivity()[2], 0.0f, 1e-6f);
}

TEST(ZTFAnalysis, LowResImage)
{
	const uint8 colour[4] = {100, 150, 200, 255};
	CZTFTexture t;
	MakeSolid(t, 64, 64, 0, 1, 1, colour);
	t.InitLowResImage(16, 16, IMAGE_FORMAT_RGB888);
	ASSERT_TRUE(t.BuildLowResImage());
	const uint8* p = t.LowResImageData();
	for (int i = 0; i < 16 * 16; i += 37)
	{
		EXPECT_NEAR(p[i * 3], 100, 1);
		EXPECT_NEAR(p[i * 3 + 1], 150, 1);
		EXPECT_NEAR(p[i * 3 + 2], 200, 1);
	}
	CZTFTexture dxt;
	ASSERT_TRUE(dxt.Init(8, 8, 1, IMAGE_FORMAT_DXT1, 0, 1));
	dxt.InitLowResImage(4, 4, IMAGE_FORMAT_RGB888);
	memset(dxt.LowResImageData(), 0x33, 48);
	EXPECT_TRUE(dxt.BuildLowResImage());
	EXPECT_EQ(dxt.LowResImageData()[47], 0x33);
}

TEST(ZTFAnalysis, PostProcessSettingsCopyTheirOwnSize)
{
	ZTFPostProcessSettings_t given;
	given.m_nFlags = 0x1234;
	given.m_FadeColor[0] = 77;
	given.m_nMinimumAlpha = 5;
	const struct
	{
		int32 m_nSize;
		uint8 m_nFadeRed;
		uint8 m_nMinimumAlpha;
	} cases[] = {{8, 0, 0}, {12, 77, 0}, {36, 77, 5}, {1000, 77, 5}, {-4, 77, 5}};
	for (const auto& c : cases)
	{
		given.m_nSize = c.m_nSize;
		CZTFTexture t;
		t.SetPostProcessSettings(&given);
		EXPECT_EQ(t.PostProcessSettings().m_nSize, 36) << c.m_nSize;
		EXPECT_EQ(t.PostProcessSettings().m_nFlags, 0x1234u) << c.m_nSize;
		EXPECT_EQ(t.PostProcessSettings().m_FadeColor[0], c.m_nFadeRed) << c.m_nSize;
		EXPECT_EQ(t.PostProcessSettings().m_nMinimumAlpha, c.m_nMinimumAlpha) << c.m_nSize;
	}
}

TEST(ZTFAnalysis, PostProcessRunsItsStepsInOrder)
{
	const uint8 colour[4] = {60, 120, 180, 255};
	CZTFTexture t;
	MakeSolid(t, 8, 8, 0, 1, -1, colour);
	for (int level = 1; level < 4; ++level)
		memset(t.ImageData(0, 0, level), 0, size_t(t.ComputeMipSize(level)));
	const ZTFPostProcessSettings_t s = Settings(ZTF_PP_MIP_LEVEL_INTO_ALPHA | ZTF_PP_FADE_ALPHA_BY_MIP);
	t.SetPostProcessSettings(&s);
	t.PostProcess(false, 0, false, false);
	// Mipmaps made, the level written into alpha, then faded over one level (count 0 counts as 1).
	EXPECT_NEAR(t.ImageData(0, 0, 2)[2], 180, 1);
	EXPECT_EQ(AlphaAt(t, 0, 0, 0, 0), 0);
	EXPECT_EQ(AlphaAt(t, 0, 0, 1, 0), 127);
	EXPECT_EQ(AlphaAt(t, 0, 0, 3, 0), 31);
	EXPECT_EQ(t.Flags(), uint32(TEXTUREFLAGS_EIGHTBITALPHA));
	EXPECT_NEAR(t.Reflectivity()[2], std::pow(180.0f / 255.0f, 2.2f), 1e-5f);

	// Skipping the mipmaps leaves the lower levels as they were.
	CZTFTexture u;
	MakeSolid(u, 8, 8, 0, 1, -1, colour);
	memset(u.ImageData(0, 0, 1), 0, size_t(u.ComputeMipSize(1)));
	u.PostProcess(false, 0, false, true);
	EXPECT_EQ(u.ImageData(0, 0, 1)[2], 0);
}

// ---- cube maps ----

TEST(ZTFCube, EdgeAndCornerTables)
{
	for (bool bSky : {false, true})
	{
		CubeMapEdge_t edges[12];
		CubeMapCorner_t corners[8];
		BuildCubeMapEdgeTables(bSky, edges, corners);
		int edgesOfFace[6] = {};
		for (const CubeMapEdge_t& e : edges)
		{
			EXPECT_LT(e.m_nFaceB, e.m_nFaceA);
			++edgesOfFace[e.m_nFaceA];
			++edgesOfFace[e.m_nFaceB];
		}
		for (int face = 0; face < 6; ++face)
			EXPECT_EQ(edgesOfFace[face], 4) << bSky << " face " << face;
		for (int v = 0; v < 8; ++v)
		{
			EXPECT_LT(corners[v].m_nFace[0], corners[v].m_nFace[1]);
			EXPECT_LT(corners[v].m_nFace[1], corners[v].m_nFace[2]);
		}
	}
}

namespace
{
// Texel of corner i on a face of side n (x the far column for corners 2 and 3, y the far row for 0 and 3).
void Corner(int i, int n, int& x, int& y)
{
	x = (i == 2 || i == 3) ? n - 1 : 0;
	y = (i == 0 || i == 3) ? n - 1 : 0;
}

// The texels along edge e of a face of side n, from its corner e to its corner e + 1.
std::vector<std::pair<int, int>> EdgeTexels(int e, int n)
{
	int x0, y0, x1, y1;
	Corner(e, n, x0, y0);
	Corner((e + 1) % 4, n, x1, y1);
	std::vector<std::pair<int, int>> out;
	for (int k = 0; k < n; ++k)
		out.emplace_back(x0 + (x1 - x0) * k / (n - 1), y0 + (y1 - y0) * k / (n - 1));
	return out;
}

const uint8* Texel(const CZTFTexture& t, int face, int x, int y)
{
	return t.ImageData(0, face, 0) + (y * t.Width() + x) * 4;
}

// True when every shared edge holds equal texel pairs and every cube vertex equal corner texels.
bool BordersAreSeamless(const CZTFTexture& t, bool bSky)
{
	CubeMapEdge_t edges[12];
	CubeMapCorner_t corners[8];
	BuildCubeMapEdgeTables(bSky, edges, corners);
	const int n = t.Width();
	for (const CubeMapEdge_t& e : edges)
	{
		auto a = EdgeTexels(e.m_nEdgeA, n);
		auto b = EdgeTexels(e.m_nEdgeB, n);
		if (e.m_bReversed)
			std::reverse(b.begin(), b.end());
		for (int k = 0; k < n; ++k)
			if (memcmp(Texel(t, e.m_nFaceA, a[k].first, a[k].second), Texel(t, e.m_nFaceB, b[k].first, b[k].second), 4))
				return false;
	}
	for (const CubeMapCorner_t& c : corners)
	{
		int x[3], y[3];
		for (int i = 0; i < 3; ++i)
			Corner(c.m_nCorner[i], n, x[i], y[i]);
		if (memcmp(Texel(t, c.m_nFace[0], x[0], y[0]), Texel(t, c.m_nFace[1], x[1], y[1]), 4) ||
			memcmp(Texel(t, c.m_nFace[0], x[0], y[0]), Texel(t, c.m_nFace[2], x[2], y[2]), 4))
			return false;
	}
	return true;
}
} // namespace

TEST(ZTFCube, BordersBlendAtTheRightStage)
{
	const struct
	{
		int m_nStage;
		ImageFormat m_Target;
		bool m_bBlends;
	} cases[] = {
		{1, IMAGE_FORMAT_RGBA8888, true},
		{0, IMAGE_FORMAT_RGBA8888, false},
		{1, IMAGE_FORMAT_DXT1, false},
		{0, IMAGE_FORMAT_DXT5, true},
		{2, IMAGE_FORMAT_DXT5_NM, true},
	};
	for (bool bSky : {false, true})
		for (const auto& c : cases)
		{
			CZTFTexture t;
			ASSERT_TRUE(t.Init(8, 8, 1, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_ENVMAP, 1, 1));
			FillPattern(t);
			ASSERT_FALSE(BordersAreSeamless(t, bSky));
			const std::vector<uint8> before = AllBytes(t);
			t.BlendCubeMapBorders(c.m_nStage, c.m_Target, bSky);
			EXPECT_EQ(BordersAreSeamless(t, bSky), c.m_bBlends) << bSky << " " << c.m_nStage;
			if (!c.m_bBlends)
				EXPECT_EQ(AllBytes(t), before);
			else
				EXPECT_EQ(Texel(t, 0, 3, 3)[0], before[(3 * 8 + 3) * 4]); // inner texels stay
		}

	CZTFTexture dxt;
	ASSERT_TRUE(dxt.Init(8, 8, 1, IMAGE_FORMAT_DXT5, TEXTUREFLAGS_ENVMAP, 1));
	FillPattern(dxt);
	const std::vector<uint8> before = AllBytes(dxt);
	dxt.BlendCubeMapBorders(1, IMAGE_FORMAT_RGBA8888, false);
	EXPECT_EQ(AllBytes(dxt), before);
}

TEST(ZTFCube, BlendAveragesTheTwoSides)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(4, 4, 1, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_ENVMAP, 1, 1));
	for (int face = 0; face < 6; ++face)
		memset(t.ImageData(0, face, 0), face * 40, 64);
	CubeMapEdge_t edges[12];
	CubeMapCorner_t corners[8];
	BuildCubeMapEdgeTables(false, edges, corners);
	t.BlendCubeMapBorders(1, IMAGE_FORMAT_RGBA8888, false);
	// A middle texel of the first shared edge: the integer mean of its two faces.
	const CubeMapEdge_t& e = edges[0];
	const auto a = EdgeTexels(e.m_nEdgeA, 4);
	EXPECT_EQ(Texel(t, e.m_nFaceA, a[1].first, a[1].second)[0], (e.m_nFaceA * 40 + e.m_nFaceB * 40) / 2);
	// A corner: the integer mean of its three faces.
	const CubeMapCorner_t& c = corners[0];
	int x, y;
	Corner(c.m_nCorner[0], 4, x, y);
	EXPECT_EQ(Texel(t, c.m_nFace[0], x, y)[1], (40 * (c.m_nFace[0] + c.m_nFace[1] + c.m_nFace[2])) / 3);
}

TEST(ZTFCube, ReorientTurnsAndMirrorsEachFace)
{
	const int n = 4;
	CZTFTexture t;
	ASSERT_TRUE(t.Init(n, n, 1, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_ENVMAP, 1, 1));
	for (int face = 0; face < 6; ++face)
		for (int i = 0; i < n * n; ++i)
			memset(t.ImageData(0, face, 0) + i * 4, face * 16 + i, 4);
	t.ReorientCubeMapFaces();
	// Texel (row r, column c) after the steps comes from source (row, column) = f(r, c).
	using Map_t = std::pair<int, int> (*)(int, int);
	const Map_t maps[6] = {
		[](int r, int c) { return std::make_pair(c, r); },                 // quarter turn, vertical mirror
		[](int r, int c) { return std::make_pair(3 - c, 3 - r); },         // quarter turn, horizontal mirror
		[](int r, int c) { return std::make_pair(3 - r, c); },             // half turn, horizontal mirror
		[](int r, int c) { return std::make_pair(r, 3 - c); },             // horizontal mirror
		[](int r, int c) { return std::make_pair(c, r); },                 // quarter turn, vertical mirror
		[](int r, int c) { return std::make_pair(c, r); },                 // horizontal mirror, quarter turn
	};
	for (int face = 0; face < 6; ++face)
		for (int r = 0; r < n; ++r)
			for (int c = 0; c < n; ++c)
			{
				const auto [sr, sc] = maps[face](r, c);
				EXPECT_EQ(t.ImageData(0, face, 0)[(r * n + c) * 4], face * 16 + sr * n + sc)
					<< "face " << face << " at " << r << "," << c;
			}

	CZTFTexture flat;
	ASSERT_TRUE(flat.Init(4, 4, 1, IMAGE_FORMAT_RGBA8888, 0, 1, 1));
	FillPattern(flat);
	flat.ReorientCubeMapFaces();
	EXPECT_TRUE(ImageMatchesPattern(flat, 0, 0, 0));
}

TEST(ZTFCube, HemisphereViewLooksAtTheFaceOfEachDirection)
{
	CZTFTexture t;
	ASSERT_TRUE(t.Init(8, 8, 1, IMAGE_FORMAT_RGBA8888, TEXTUREFLAGS_ENVMAP, 2, 1));
	for (int frame = 0; frame < 2; ++frame)
		for (int face = 0; face < 6; ++face)
			for (int i = 0; i < 64; ++i)
			{
				uint8* p = t.ImageData(frame, face, 0) + i * 4;
				p[0] = uint8(face * 40);
				p[1] = uint8(frame * 100);
				p[2] = 7;
				p[3] = 255;
			}
	for (int direction = 0; direction < 6; ++direction)
	{
		std::vector<uint8> view(8 * 8 * 4, 0);
		t.RenderHemisphereView(view.data(), 0, 0, direction, 1);
		const uint8* centre = view.data() + (4 * 8 + 4) * 4;
		EXPECT_EQ(centre[0], direction * 40) << direction;
		EXPECT_EQ(centre[1], 100) << direction;
		EXPECT_EQ(centre[3], 255) << direction;
	}
	// Not a cube map: nothing is rendered.
	CZTFTexture flat;
	ASSERT_TRUE(flat.Init(8, 8, 1, IMAGE_FORMAT_RGBA8888, 0, 1, 1));
	std::vector<uint8> view(8 * 8 * 4, 0x11);
	flat.RenderHemisphereView(view.data(), 0, 0, 4, 0);
	EXPECT_EQ(view[0], 0x11);
}

// ---- a texture whose last read was refused ----

// A read refused part way keeps the sizes of the refused file beside the buffers of the texture read before it.
// Every pixel step then finds no image data, as the writer does, instead of reading and writing past those buffers.
TEST(ZTFRefusedRead, PixelStepsTouchNeitherBufferOfTheEarlierTexture)
{
	Header_t small;
	small.m_nWidth = small.m_nHeight = 8;
	small.m_nFlags = TEXTUREFLAGS_ENVMAP;
	small.m_nMips = 2;
	small.m_nLowResFormat = 0; // RGBA8888
	small.m_nLowResWidth = small.m_nLowResHeight = 4;
	const std::string smallFile = CBytes()
	                                  .Header(small)
	                                  .Fill(4 * 4 * 4, 0x5A)
	                                  .Append(LevelBytes(1, 6, 1, 4 * 4 * 4))
	                                  .Append(LevelBytes(1, 6, 0, 8 * 8 * 4))
	                                  .Str();
	Header_t big = small;
	big.m_nWidth = big.m_nHeight = 64;
	big.m_nLowResWidth = big.m_nLowResHeight = 16;

	CZTFTexture t;
	CUtlBuffer first = ToBuffer(smallFile);
	ASSERT_TRUE(t.Unserialize(first, false, 0));
	const std::vector<uint8> images = AllBytes(t);
	const std::vector<uint8> lowRes(t.LowResImageData(), t.LowResImageData() + 4 * 4 * 4);
	const uint8* imageBuffer = t.ImageDataBase();
	{
		CaptureAll quiet;
		CUtlBuffer second = ToBuffer(CBytes().Header(big).Fill(64, 0).Str());
		ASSERT_FALSE(t.Unserialize(second, false, 0));
	}
	ASSERT_EQ(t.Width(), 64);
	ASSERT_EQ(t.ImageDataBase(), imageBuffer);

	const ZTFPostProcessSettings_t s = Settings(ZTF_PP_MIP_LEVEL_INTO_ALPHA | ZTF_PP_FADE_ALPHA_BY_MIP);
	t.SetPostProcessSettings(&s);
	CaptureAll quiet;
	t.ConvertImageFormat(IMAGE_FORMAT_BGRA8888, false);
	EXPECT_EQ(t.Format(), IMAGE_FORMAT_RGBA8888);
	t.GenerateMipmaps();
	t.WriteMipLevelIntoAlpha();
	t.FadeAlphaByMipLevel();
	t.ReorientCubeMapFaces();
	t.BlendCubeMapBorders(2, IMAGE_FORMAT_RGBA8888, false);
	t.PostProcess(false, 0, true, false);
	t.ComputeReflectivity();
	for (int c = 0; c < 3; ++c)
		EXPECT_FLOAT_EQ(t.Reflectivity()[c], 0.2f) << c;
	EXPECT_FALSE(t.BuildLowResImage());
	std::vector<uint8> view(64 * 64 * 4, 0x11);
	t.RenderHemisphereView(view.data(), 0, 0, 4, 0);
	EXPECT_EQ(std::count(view.begin(), view.end(), uint8(0x11)), std::ptrdiff_t(view.size()));

	ASSERT_EQ(t.ImageDataBase(), imageBuffer);
	EXPECT_TRUE(std::equal(images.begin(), images.end(), t.ImageDataBase()));
	EXPECT_TRUE(std::equal(lowRes.begin(), lowRes.end(), t.LowResImageData()));
}
