// Texture processing: destination names, pixel steps, the single-colour test, source art copied, old textures
// rebuilt, subrects, the converted-destination record, and names that must not reach a path.
#include "materialtestenv.h"

#include <bitmap/bytebitmap.h>
#include <quarn1importlib/particlematerials.h>
#include <quarn1importlib/textureprocessing.h>

#include <cstring>

using materialtest::MaterialTest;
using materialtest::TreeHolder;

namespace
{
// Pins how a destination name is built: "materials/" in front, letters lowered, blanks turned to
// underscores, the suffix and ".tga" behind. A suffix the old name already carries is not doubled,
// so foo_color stays foo_color, and a number behind it moves in front: foo_color2 and foo_colors2
// both give foo_2_color. Two old names can therefore share one destination. foo_colorx keeps its
// ending because what follows "_color" is no number.
TEST(ImportedTextureName, SuffixEndingsAndNamingRules)
{
	struct Case_t
	{
		const char* m_pOld;
		const char* m_pSuffix;
		// This and m_pSecond are endings that give way to the suffix; empty means none. With
		// "_colorwarp", water_colorwarp ends in _colorwarp3d and not in both, and wall_normal_bump
		// loses _bump before it ends in _normal.
		const char* m_pFirst;
		const char* m_pSecond;
		const char* m_pExpected;
	} cases[] = {
	    {"models/props/Crate01", "_color", "", "", "materials/models/props/crate01_color.tga"},
	    {"models/props/Crate01.tga", "_color", "", "", "materials/models/props/crate01_color.tga"},
	    {"foo_color2", "_color", "", "", "materials/foo_2_color.tga"},
	    {"foo_colors2", "_color", "", "", "materials/foo_2_color.tga"},
	    {"foo_color", "_color", "", "", "materials/foo_color.tga"},
	    {"foo_colorx", "_color", "", "", "materials/foo_colorx_color.tga"},
	    {"water_colorwarp", "_colorwarp3D", "_colorwarp", "", "materials/water_colorwarp3d.tga"},
	    {"wall_normal_bump", "_normal", "_bump", "_normal", "materials/wall_normal.tga"},
	    {"a b/Dirt", "", "", "", "materials/a_b/dirt.tga"},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(GetImportedTextureName(c.m_pOld, c.m_pSuffix, c.m_pFirst, c.m_pSecond), c.m_pExpected) << c.m_pOld;
}

// Paints one pixel value over a fresh image. The list must hold exactly m_nPixelSize bytes in the
// format's channel order, as the copy takes its length from the list and its position from the
// pixel size. The ASSERT ends just this helper when Init fails; the calling test runs on.
void Fill(ByteBitmap_t& image, int width, int height, ImageFormat format, std::initializer_list<uint8> pixel)
{
	ASSERT_TRUE(image.Init(width, height, format));
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			std::memcpy(image.Row(y) + x * image.m_nPixelSize, pixel.begin(), pixel.size());
}

// The image is two equal pixels wide, so a step that stops after the first pixel or advances by
// the wrong number of bytes is caught by the check of bytes 4 to 7.
TEST(PixelSteps, ChannelOperationsOnOnePixel)
{
	struct Case_t
	{
		const char* m_pName;
		bool (*m_pStep)(ByteBitmap_t&);
		// Bytes in the order red, green, blue, alpha. Equal ssbump weights cancel sideways, so x
		// and y encode zero as 127 while z reaches 255; black has no direction and gives 127 three
		// times. Inverted alpha is 255 - 55 = 200. A grey copy clears alpha to 0, but the colour
		// conversions keep it: sRGB 128 is about 0.216 linear, and times 255 that is 55.
		uint8 m_In[4];
		uint8 m_Out[4];
	} cases[] = {
	    {"ssbump grey", ConvertSSBumpToNormal, {128, 128, 128, 77}, {127, 127, 255, 77}},
	    {"ssbump black", ConvertSSBumpToNormal, {0, 0, 0, 9}, {127, 127, 127, 9}},
	    {"invert alpha", InvertAlpha, {1, 2, 3, 55}, {1, 2, 3, 200}},
	    {"alpha to grey", [](ByteBitmap_t& i) { return CopyChannelToGrey(i, 3); }, {1, 2, 3, 55}, {55, 55, 55, 0}},
	    {"red to grey", [](ByteBitmap_t& i) { return CopyChannelToGrey(i, 0); }, {1, 2, 3, 55}, {1, 1, 1, 0}},
	    {"green to grey", [](ByteBitmap_t& i) { return CopyChannelToGrey(i, 1); }, {1, 2, 3, 55}, {2, 2, 2, 0}},
	    {"blue to grey", [](ByteBitmap_t& i) { return CopyChannelToGrey(i, 2); }, {1, 2, 3, 55}, {3, 3, 3, 0}},
	    {"srgb to linear",
	     [](ByteBitmap_t& i) { return ConvertColorSpace(i, PTC_SRGB_TO_LINEAR); },
	     {255, 128, 0, 7},
	     {255, 55, 0, 7}},
	    {"linear to srgb",
	     [](ByteBitmap_t& i) { return ConvertColorSpace(i, PTC_LINEAR_TO_SRGB); },
	     {255, 55, 0, 7},
	     {255, 128, 0, 7}},
	};
	for (const Case_t& c : cases)
	{
		ByteBitmap_t image;
		Fill(image, 2, 1, IMAGE_FORMAT_RGBA8888, {c.m_In[0], c.m_In[1], c.m_In[2], c.m_In[3]});
		ASSERT_TRUE(c.m_pStep(image)) << c.m_pName;
		for (int i = 0; i < 4; ++i)
		{
			EXPECT_EQ(image.m_pBuffer[i], c.m_Out[i]) << c.m_pName << " byte " << i;
			EXPECT_EQ(image.m_pBuffer[4 + i], c.m_Out[i]) << c.m_pName << " second pixel byte " << i;
		}
	}
}

// A step answers false for a format it does not take. RGB888 has no alpha byte, so inverting alpha
// and copying channel 3 are refused, while channel 1 exists and is accepted.
TEST(PixelSteps, FormatsEachStepTakes)
{
	ByteBitmap_t rgb;
	Fill(rgb, 1, 1, IMAGE_FORMAT_RGB888, {9, 8, 7});
	EXPECT_FALSE(InvertAlpha(rgb));
	EXPECT_FALSE(ConvertSSBumpToNormal(rgb));
	EXPECT_FALSE(CopyChannelToGrey(rgb, 3));
	EXPECT_TRUE(CopyChannelToGrey(rgb, 1));
	EXPECT_EQ(rgb.m_pBuffer[0], 8);
	EXPECT_EQ(rgb.m_pBuffer[2], 8);
	EXPECT_TRUE(ConvertColorSpace(rgb, PTC_LINEAR_TO_SRGB));
	ByteBitmap_t grey;
	Fill(grey, 1, 1, IMAGE_FORMAT_I8, {9});
	EXPECT_FALSE(CopyChannelToGrey(grey, 0));
	EXPECT_FALSE(ConvertColorSpace(grey, PTC_SRGB_TO_LINEAR));
}

TEST(SingleColour, PlainImagesAndTheNearlyWhiteRule)
{
	float color[4];
	ByteBitmap_t plain;
	Fill(plain, 4, 4, IMAGE_FORMAT_RGBA8888, {12, 34, 56, 255});
	ASSERT_TRUE(IsSingleColorImage(plain, false, color));
	EXPECT_FLOAT_EQ(color[0], 12 / 255.0f);
	EXPECT_FLOAT_EQ(color[3], 1.0f);
	// Byte 15 of row 3 is the alpha of the last pixel (3 * 4 + 3), so the comparison has to reach
	// the very end of the image to see it.
	plain.Row(3)[15] = 254; // alpha counts in RGBA8888
	EXPECT_FALSE(IsSingleColorImage(plain, false, color));

	ByteBitmap_t rgb;
	Fill(rgb, 3, 3, IMAGE_FORMAT_RGB888, {1, 2, 3});
	ASSERT_TRUE(IsSingleColorImage(rgb, false, color));
	EXPECT_FLOAT_EQ(color[3], 0.0f);

	// A 3 x 3 spot: small enough in 256 x 256, too large a box in 8 x 8.
	for (const auto& [size, white] : {std::pair{256, true}, std::pair{8, false}})
	{
		ByteBitmap_t mask;
		Fill(mask, size, size, IMAGE_FORMAT_RGBA8888, {255, 255, 255, 0});
		mask.m_pBuffer[0] = 200; // the first pixel lies on the border, which the rule does not look at
		for (int y = 3; y < 6; ++y)
			for (int x = 3; x < 6; ++x)
				mask.Row(y)[x * 4] = 0;
		// Nine changed pixels are 9 of 65536, about 0.014 percent, in the large mask but 9 of 64,
		// about 14 percent, in the small one. The same spot passes as white in the first and
		// counts as detail in the second.
		EXPECT_EQ(IsSingleColorImage(mask, true, color), white) << size;
		if (white)
		{
			// Pixel (0, 0) has red 200, so a result of 1.0 shows that the colour is not simply
			// taken from the first pixel.
			EXPECT_FLOAT_EQ(color[0], 1.0f);
			EXPECT_FLOAT_EQ(color[3], 0.0f);
		}
	}
}

// GoogleTest builds a new fixture for each test, so m_Material starts without keys. A test that
// needs a second material in the same run makes its own tree and calls ProcessTexture directly.
class TextureProcessingTest : public MaterialTest
{
protected:
	bool Process(const char* name, const char* suffix, const char* key, int32 options,
	             const MaterialSubrect_t& subrect = MaterialSubrect_t(), bool* single = nullptr, float* color = nullptr)
	{
		return ProcessTexture(name, m_Material.Get(), suffix, key, options, PTC_NONE, subrect, "", "", single, color);
	}
	std::string Key(const char* key) { return m_Material->GetString(key, "<absent>"); }

	TreeHolder m_Material{new KeyValues("Layer0")};
};

// Source art takes precedence over the old texture: both exist, and the result equals the 2 x 2
// art byte for byte instead of a rebuilt 4 x 4 image. The settings text beside the art leads to
// one beside the destination.
TEST_F(TextureProcessingTest, SourceArtIsCopiedWithItsSettings)
{
	const std::string art = TgaBytes(2, 2, Checker());
	OldContentFile("materialsrc/brick/Wall01.tga", art);
	OldContentFile("materialsrc/brick/Wall01.txt", "nomip 1\n");
	OldTexture("materials/brick/wall01.ztf", "size 4 4\nformat DXT1\n");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Process("brick/Wall01", "_color", "TextureColor", 0)) << log.All();
	EXPECT_EQ(Key("TextureColor"), "materials/brick/wall01_color.tga");
	EXPECT_EQ(ReadNewContent("materials/brick/wall01_color.tga"), art);
	EXPECT_TRUE(implibtest::PathExists(NewContent("materials/brick/wall01_color.txt")));
}

// With no source art the pixels come from the compressed old texture and are written uncompressed:
// an 18-byte header and 8 * 8 * 3 = 192 bytes of colour. Header byte 16 is the number of bits per
// pixel.
TEST_F(TextureProcessingTest, OldTextureIsRebuiltAndWrittenAsTGA)
{
	OldTexture("materials/props/crate.ztf", "size 8 8\nformat DXT1\npattern checker\ncell 2\n");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Process("props/crate", "_color", "TextureColor", 0)) << log.All();
	EXPECT_EQ(Key("TextureColor"), "materials/props/crate_color.tga");
	const std::string tga = ReadNewContent("materials/props/crate_color.tga");
	ASSERT_GE(tga.size(), 18u);
	EXPECT_EQ(uint8(tga[16]), 24); // no alpha kept without PTF_KEEP_ALPHA
	EXPECT_EQ(tga.size(), 18u + 8 * 8 * 3);
}

TEST_F(TextureProcessingTest, MissingArtIsListedWhereTheListExists)
{
	// Without the list nothing is created.
	OldTexture("materials/props/crate.ztf", "size 4 4\nformat DXT1\n");
	ASSERT_TRUE(Process("props/crate", "_color", "TextureColor", 0));
	EXPECT_FALSE(implibtest::PathExists(NewContent("quarn1import_materials_missingq1assets.txt")));

	// A line contained in the name, letter case aside, covers the name; comments, blank lines and leading blanks
	// cover nothing.
	MakeFile("new/content/quarn1import_materials_missingq1assets.txt",
	         "// PROPS/CRATE\n\n   \t\r\nProps/Barrel\n  // props/box\n");
	// The order of the rows matters, because a name appended by one row covers later ones.
	// props/crate is added since the comment line does not count, and from then on it covers
	// props/crate_normal and props/crate2. props/box is added the first time and found the second;
	// props/barrel01 contains Props/Barrel from the start.
	const struct
	{
		const char* m_pName;
		bool m_bListed;
	} cases[] = {
	    {"props/barrel01", false}, {"props/crate", true},    {"props/crate_normal", false},
	    {"props/box", true},       {"props/crate2", false},  {"props/box", false},
	};
	std::string expected = "// PROPS/CRATE\n\n   \t\r\nProps/Barrel\n  // props/box\n";
	for (const auto& c : cases)
	{
		OldTexture(std::string("materials/") + c.m_pName + ".ztf", "size 4 4\nformat DXT1\n");
		EXPECT_TRUE(Process(c.m_pName, "_color", "TextureColor", 0)) << c.m_pName;
		if (c.m_bListed)
			expected += std::string(c.m_pName) + "\n";
		EXPECT_EQ(ReadNewContent("quarn1import_materials_missingq1assets.txt"), expected) << c.m_pName;
	}
	// A texture that is only read as pixels (a channel step) does not look for its art: not listed.
	OldTexture("materials/props/lamp.ztf", "size 4 4\nformat DXT1\n");
	EXPECT_TRUE(Process("props/lamp", "_trans", "TextureTranslucency", PTF_RED_TO_GREY));
	EXPECT_EQ(ReadNewContent("quarn1import_materials_missingq1assets.txt"), expected);
}

TEST_F(TextureProcessingTest, MissingArtListAsTheFileHoldsIt)
{
	const std::string list = "quarn1import_materials_missingq1assets.txt";
	// Converts a name that has an old texture but no source art and returns the list as it then
	// stands. Use a new name for each call, since a destination already converted is not converted
	// again.
	auto process = [&](const char* name)
	{
		OldTexture(std::string("materials/") + name + ".ztf", "size 4 4\nformat DXT1\n");
		EXPECT_TRUE(Process(name, "_color", "TextureColor", 0)) << name;
		return ReadNewContent(list);
	};
	// Without a final line feed the first name joins the last line.
	MakeFile("new/content/" + list, "Props/Bar");
	EXPECT_EQ(process("props/crate"), "Props/Barprops/crate\n");
	// props/bar_x is added although the list began with Props/Bar: joined to props/crate, that
	// line now reads Props/Barprops/crate and is no longer contained in the name. The next name
	// does contain the joined line, so the list stays as it is.
	EXPECT_EQ(process("props/bar_x"), "Props/Barprops/crate\nprops/bar_x\n");
	EXPECT_EQ(process("props/barprops/crate2"), "Props/Barprops/crate\nprops/bar_x\n");
	// The file changed by someone else between two textures is read again.
	MakeFile("new/content/" + list, "props/\n");
	EXPECT_EQ(process("props/zzz"), "props/\n");
	EXPECT_EQ(process("other/zzz"), "props/\nother/zzz\n");
	// A line whose text ends at once (a NUL) is found in every name.
	const std::string withNul("\0x\nfoo\n", 7);
	MakeFile("new/content/" + list, withNul);
	EXPECT_EQ(process("walls/any"), withNul);
}

TEST_F(TextureProcessingTest, AnUnwrittenImageFailsTheTexture)
{
	// Source art read as pixels (a channel step is asked for), written as a grey image where a folder stands.
	OldContentFile("materialsrc/props/crate.tga", TgaBytes(2, 2, Checker()));
	OldTexture("materials/props/crate.ztf", "size 8 8\nformat DXT1\npattern checker\ncell 2\n");
	MakeDir("new/content/materials/props/crate_trans.tga");
	testsupport::CLogCapture log;
	EXPECT_FALSE(Process("props/crate", "_trans", "TextureTranslucency", PTF_RED_TO_GREY));
	EXPECT_TRUE(log.Has("\tProcessTexture: could not write materials/props/crate_trans.tga for props/crate\n"))
	    << log.All();
	// Neither named by the material nor remembered as done: the next material naming the texture fails as well
	// instead of taking a file that was never written.
	EXPECT_EQ(Key("TextureTranslucency"), "<absent>");
	bool solid = false;
	float color[4];
	// The record of converted destinations lets later materials skip the work, so an entry made
	// without a successful write would turn this failure into a success on the next use.
	EXPECT_FALSE(LookupConvertedDestTexture("materials/props/crate_trans.tga", solid, color));
	TreeHolder next(new KeyValues("Layer0"));
	EXPECT_FALSE(ProcessTexture("props/crate", next.Get(), "_trans", "TextureTranslucency", PTF_RED_TO_GREY,
	                            PTC_NONE, MaterialSubrect_t(), "", ""));
	EXPECT_EQ(next->FindKey("TextureTranslucency"), nullptr);
}

TEST_F(TextureProcessingTest, SolidOldTextureBecomesAColour)
{
	// RGBA8888 keeps 12, 34 and 56 exact, where DXT1 would round them to 5 or 6 bits. The value in
	// the material is each byte / 255 with six decimals: 12 / 255 = 0.047059.
	OldTexture("materials/flat.ztf", "size 4 4\nformat RGBA8888\npattern solid\ncolor 12 34 56 255\nmips 1\n");
	bool single = false;
	float color[4] = {};
	ASSERT_TRUE(Process("flat", "_color", "TextureColor", 0, MaterialSubrect_t(), &single, color));
	EXPECT_TRUE(single);
	EXPECT_EQ(Key("TextureColor"), "[0.047059 0.133333 0.219608 1.000000]");
	EXPECT_FLOAT_EQ(color[2], 56 / 255.0f);

	// Kept alpha: the single-colour test does not run, the texture is written with alpha.
	TreeHolder other(new KeyValues("Layer0"));
	// single is still true from the first call, so the check for false shows that ProcessTexture
	// clears it. The suffix _keep gives another destination, which keeps the earlier use of
	// flat_color out of the result.
	ASSERT_TRUE(ProcessTexture("flat", other.Get(), "_keep", "TextureColor", PTF_KEEP_ALPHA, PTC_NONE,
	                           MaterialSubrect_t(), "", "", &single, color));
	EXPECT_FALSE(single);
	EXPECT_STREQ(other->GetString("TextureColor"), "materials/flat_keep.tga");
	const std::string tga = ReadNewContent("materials/flat_keep.tga");
	ASSERT_GE(tga.size(), 18u);
	EXPECT_EQ(uint8(tga[16]), 32);
}

// The written file is deleted between the two uses. If the second call converted again, the file
// would come back; instead the material gets the recorded name although the file is gone.
TEST_F(TextureProcessingTest, SecondUseOfADestinationIsNotConvertedAgain)
{
	OldTexture("materials/shared.ztf", "size 8 8\nformat DXT1\ncell 1\n");
	ASSERT_TRUE(Process("shared", "_color", "TextureColor", 0));
	const std::string written = NewContent("materials/shared_color.tga");
	ASSERT_TRUE(implibtest::PathExists(written));
	std::remove(written.c_str());
	TreeHolder second(new KeyValues("Layer0"));
	ASSERT_TRUE(
	    ProcessTexture("shared", second.Get(), "_color", "TextureColor", 0, PTC_NONE, MaterialSubrect_t(), "", ""));
	EXPECT_STREQ(second->GetString("TextureColor"), "materials/shared_color.tga");
	EXPECT_FALSE(implibtest::PathExists(written));
}

TEST_F(TextureProcessingTest, SubrectWritesItsOwnFileAndIsNotRecorded)
{
	OldTexture("materials/atlas.ztf", "size 128 128\nformat DXT1\npattern checker\ncell 16\n");
	MaterialSubrect_t subrect;
	subrect.width = subrect.height = 64;
	ASSERT_TRUE(Process("atlas", "_color", "TextureColor", 0, subrect));
	EXPECT_EQ(Key("TextureColor"), "materials/atlas_color_subrect_0_0_64_64.tga");
	const std::string tga = ReadNewContent("materials/atlas_color_subrect_0_0_64_64.tga");
	ASSERT_GE(tga.size(), 18u);
	EXPECT_EQ(uint8(tga[12]) | uint8(tga[13]) << 8, 64);
	bool solid = false;
	float color[4];
	EXPECT_FALSE(LookupConvertedDestTexture("materials/atlas_color_subrect_0_0_64_64.tga", solid, color));

	// The whole texture converted first does not stand in for a subrect of it.
	ASSERT_TRUE(Process("atlas", "_color", "TextureWhole", 0));
	EXPECT_EQ(Key("TextureWhole"), "materials/atlas_color.tga");
	subrect.x = 32;
	ASSERT_TRUE(Process("atlas", "_color", "TextureColor", 0, subrect));
	EXPECT_EQ(Key("TextureColor"), "materials/atlas_color_subrect_32_0_64_64.tga");

	// A subrect reaching past the image is ignored: the whole image under the plain name.
	TreeHolder other(new KeyValues("Layer0"));
	// 100 + 64 = 164 passes the right edge at 128, while 32 + 64 = 96 above still fitted. The new
	// suffix _whole also avoids the destination recorded before, so this call has to do its own
	// conversion.
	subrect.x = 100;
	ASSERT_TRUE(ProcessTexture("atlas", other.Get(), "_whole", "TextureColor", 0, PTC_NONE, subrect, "", ""));
	EXPECT_STREQ(other->GetString("TextureColor"), "materials/atlas_whole.tga");

	// Negative width and height (a damaged "$size") multiply to an area but make no rectangle: the whole image
	// under the plain name, written, and no name of a file that was never written.
	TreeHolder negative(new KeyValues("Layer0"));
	// -8 * -8 = 64 is positive, so a test of the area alone would accept this; each side has to be
	// positive by itself.
	const MaterialSubrect_t backwards{16, 16, -8, -8};
	ASSERT_TRUE(ProcessTexture("atlas", negative.Get(), "_back", "TextureColor", 0, PTC_NONE, backwards, "", ""));
	EXPECT_STREQ(negative->GetString("TextureColor"), "materials/atlas_back.tga");
	const std::string whole = ReadNewContent("materials/atlas_back.tga");
	ASSERT_GE(whole.size(), 18u);
	EXPECT_EQ(uint8(whole[12]) | uint8(whole[13]) << 8, 128);
}

TEST_F(TextureProcessingTest, MissingOldTextureFailsAndIsRecorded)
{
	testsupport::CLogCapture log;
	EXPECT_FALSE(Process("nowhere/gone", "_color", "TextureColor", 0));
	EXPECT_TRUE(log.Has("\tProcessTexture: missing ztf materials/nowhere/gone.ztf\n")) << log.All();
	EXPECT_EQ(Key("TextureColor"), "<absent>");
}

// A texture that exists but cannot be read is handled differently from a missing one: the material
// itself is switched to the error shader with a magenta tint, and a key names the broken file.
TEST_F(TextureProcessingTest, UnreadableOldTextureGivesTheErrorShaderUnlessAllowed)
{
	OldGameFile("materials/broken.ztf", "not a texture");
	testsupport::CLogCapture log;
	EXPECT_FALSE(Process("broken", "_color", "TextureColor", 0));
	EXPECT_EQ(Key("Shader"), "error.zfx");
	EXPECT_EQ(Key("g_vErrorColorTint"), "[1.000000 0.000000 1.000000 1.000000]");
	EXPECT_EQ(Key("*** Error2 ***"), "materials\\broken.ztf");
}

// Four ways out of the tree: climbing with slashes, with backslashes, from inside a folder
// (brick/../../ ends one level up) and an absolute path.
TEST_F(TextureProcessingTest, NamesLeavingTheTreeAreRefused)
{
	// An old texture and source art exist where the names point: still nothing may be read or written for them.
	OldTexture("escape.ztf", "size 4 4\nformat DXT1\n");
	MakeFile("old/escape.tga", TgaBytes(2, 2, Checker()));
	for (const char* name : {"../escape", "..\\escape", "brick/../../escape", "/tmp/escape"})
	{
		testsupport::CLogCapture log;
		TreeHolder material(new KeyValues("Layer0"));
		EXPECT_FALSE(
		    ProcessTexture(name, material.Get(), "_color", "TextureColor", 0, PTC_NONE, MaterialSubrect_t(), "", ""))
		    << name;
		EXPECT_TRUE(log.Has("ProcessTexture(395): ProcessTexture: Relative path name found for base texture")) << name;
		EXPECT_TRUE(log.Has("ProcessTexture(396): If you do not, you will have to manually edit")) << name;
		EXPECT_EQ(material->FindKey("TextureColor"), nullptr) << name;
	}
	EXPECT_FALSE(implibtest::PathExists(P("new/escape_color.tga")));
	EXPECT_FALSE(implibtest::PathExists(P("escape_color.tga")));
}

// The dots belong to the folder name "props..", so the path stays inside the tree. The log carries
// the same two messages as for a refused name; the return value and the key tell the cases apart.
TEST_F(TextureProcessingTest, DotsBeforeABackslashInsideTheTreeAreReportedAndConverted)
{
	// "..\" inside a folder name climbs nowhere: the name is reported as the old tools reported it, and converted.
	OldTexture("materials/props../crate.ztf", "size 8 8\nformat DXT1\npattern checker\ncell 2\n");
	testsupport::CLogCapture log;
	ASSERT_TRUE(Process("props..\\crate", "_color", "TextureColor", 0)) << log.All();
	EXPECT_TRUE(log.Has("ProcessTexture(395): ProcessTexture: Relative path name found for base texture props../crate! "
	                    "Recommend fixing source asset so it can import normally. \n"))
	    << log.All();
	EXPECT_TRUE(log.Has("ProcessTexture(396): If you do not, you will have to manually edit the imported zmat and "
	                    "integ any created textures!! Then blacklist this zmat!\n"))
	    << log.All();
	EXPECT_EQ(Key("TextureColor"), "materials/props../crate_color.tga");
	EXPECT_TRUE(implibtest::PathExists(NewContent("materials/props../crate_color.tga")));
}

// A .mks beside the source art selects the sheet conversion: the key names the .mks itself,
// without the _color suffix. Frame image and .mks arrive unchanged, and a .ztex naming the .mks is
// written next to them.
TEST_F(TextureProcessingTest, SheetTexturesGoThroughTheSheetConversion)
{
	OldContentFile("materialsrc/effects/spark.mks", "sequence 0\nframe spark01.tga 1\n");
	OldContentFile("materialsrc/effects/spark01.tga", TgaBytes(2, 2, Checker()));
	EXPECT_TRUE(HasSheetSource("effects/spark"));
	EXPECT_FALSE(HasSheetSource("effects/other"));
	ASSERT_TRUE(Process("effects/spark", "_color", "TextureColor", 0));
	EXPECT_EQ(Key("TextureColor"), "materials/effects/spark.mks");
	EXPECT_EQ(ReadNewContent("materials/effects/spark01.tga"), TgaBytes(2, 2, Checker()));
	EXPECT_EQ(ReadNewContent("materials/effects/spark.mks"), "sequence 0\nframe spark01.tga 1\n");
	EXPECT_NE(ReadNewContent("materials/effects/spark.ztex").find("\"m_fileName\" \"string\" \"materials/effects/spark.mks\""),
	          std::string::npos);
}

TEST_F(TextureProcessingTest, SheetTextureWithoutFramesFails)
{
	OldContentFile("materialsrc/effects/spark.mks", "sequence 0\nframe gone.tga 1\n");
	testsupport::CLogCapture log;
	EXPECT_FALSE(Process("effects/spark", "_color", "TextureColor", 0));
	EXPECT_TRUE(log.Has("ERROR! ImportSheetTexture( effects/spark ) failed!\n")) << log.All();
	EXPECT_EQ(Key("TextureColor"), "<absent>");
}

// The 4 x 4 square is laid out on a canvas four faces wide and three high: 16 x 12 pixels of 4
// bytes after the 18-byte header, 786 bytes.
TEST_F(TextureProcessingTest, CubeMapFromOneSquareImage)
{
	std::vector<uint8> pixels = Solid(4, 4, 200, 100, 50, 255);
	OldContentFile("materialsrc/env/sky.tga", TgaBytes(4, 4, pixels));
	testsupport::CLogCapture log;
	ASSERT_TRUE(Process("env/sky", "_cube", "TextureCube", PTF_CUBE_MAP)) << log.All();
	EXPECT_EQ(Key("TextureCube"), "materials/env/sky_cube.tga");
	const std::string tga = ReadNewContent("materials/env/sky_cube.tga");
	ASSERT_EQ(tga.size(), 18u + 16 * 12 * 4);
	EXPECT_EQ(uint8(tga[12]), 16);
	EXPECT_EQ(uint8(tga[14]), 12);
	// Row 0: only the square at (4, 0) is filled (BGRA in the file, first row at the top).
	auto texel = [&](int x, int y) { return tga.substr(18 + (y * 16 + x) * 4, 4); };
	EXPECT_EQ(texel(5, 1), std::string("\x32\x64\xc8\xff", 4));
	EXPECT_EQ(texel(1, 1), std::string("\0\0\0\0", 4));
	// (13, 6) lies in the fourth square of the middle row, so the one image is repeated there,
	// while (1, 1) lies outside the faces and stays zero, alpha included.
	EXPECT_EQ(texel(13, 6), std::string("\x32\x64\xc8\xff", 4));
}
} // namespace
