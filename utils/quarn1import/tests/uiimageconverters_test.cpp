// The user-interface image converters: level 0 of an old texture or a source image becomes an RGBA PNG at the same
// relative path under the converter's folder of the new content tree.
#include "textconvertertestenv.h"
#include "uiimageconverters.h"

#include <bitmap/imagelibs.h>
#include <bitmap/tga.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>

#include <cctype>

using namespace convtest;

namespace
{
// The importer's paths use the naming rules' letter case.
std::string UiComparable(std::string path)
{
	for (char& c : path)
		c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
	return path;
}

std::string Bytes(const CUtlBuffer& buffer)
{
	return std::string(static_cast<const char*>(buffer.Base()), std::size_t(buffer.TellMaxPut()));
}

// Four different texels, alpha included.
const std::vector<uint8> kChecker = {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 100, 110, 120, 64};

class UiImageConverterTest : public ConverterTest
{
protected:
	void WriteOldContent(const std::string& relative, const std::string& bytes) const
	{
		m_Tree.Write("old/content/oldmod/" + relative, bytes);
	}
	std::string OldContentPath(const std::string& relative) const
	{
		std::string path = m_Tree.Path("old/content/oldmod/" + relative);
		for (char& c : path)
			c = c == '/' ? '\\' : c;
		return path;
	}
	static std::string CheckerTga()
	{
		CUtlBuffer out;
		TGAWriter::WriteToBuffer(kChecker.data(), out, 2, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888);
		return Bytes(out);
	}
	static std::string SolidZtf()
	{
		CUtlBuffer out;
		CUtlString error;
		EXPECT_TRUE(
		    BuildZTFFromDescription("size 4 2\nformat RGBA8888\npattern solid\ncolor 200 100 50 180\n", out, error))
		    << error.Get();
		return Bytes(out);
	}
	// The PNG's texels, rows from the top.
	static bool DecodePng(const std::string& path, std::vector<uint8>& texels, int& width, int& height)
	{
		const std::string bytes = importtest::ReadText(path);
		CUtlBuffer decoded;
		if (!PNGDecodeToRGBA8888(bytes.data(), bytes.size(), decoded, width, height))
			return false;
		texels.assign(static_cast<const uint8*>(decoded.Base()),
		              static_cast<const uint8*>(decoded.Base()) + std::size_t(width) * std::size_t(height) * 4);
		return true;
	}
};

TEST_F(UiImageConverterTest, EachConverterWritesThePngUnderItsFolder)
{
	WriteOldContent("materialsrc/console/loading.tga", CheckerTga());
	WriteOld("materials/vgui/hud/icon.ztf", SolidZtf());
	const struct
	{
		const char* m_pName;
		ImportFunc_t m_pConverter;
		const char* m_pFolder;
		bool m_bOldTexture; // else the source image
	} rows[] = {
	    {"ImportLoadingScreen", ImportLoadingScreen, "lumira/images/loadingscreens/", false},
	    {"ImportLumiraImage", ImportLumiraImage, "lumira/images/", true},
	    {"ImportLumiraOverheadMap", ImportLumiraOverheadMap, "lumira/images/overheadmaps/", false},
	    {"ImportLumiraEconImage", ImportLumiraEconImage, "lumira/images/econ/", true},
	    {"ImportLumiraLegacyUiIcon", ImportLumiraLegacyUiIcon, "lumira/images/icons/legacy/", true},
	};
	for (const auto& row : rows)
	{
		const std::string relative = row.m_bOldTexture ? "materials/vgui/hud/icon" : "materialsrc/console/loading";
		const std::string oldPath = row.m_bOldTexture ? OldPath(relative + ".ztf") : OldContentPath(relative + ".tga");
		ASSERT_EQ(Convert(row.m_pConverter, oldPath), IMPORT_RESULT_IMPORTED) << row.m_pName << "\n" << m_Log;
		// The naming rules of the new tree turn the source folder "materialsrc" into "materials".
		const std::string expected = NewContent() + "/" + row.m_pFolder + "materials/" +
		                             (row.m_bOldTexture ? "vgui/hud/icon" : "console/loading") + ".png";
		EXPECT_EQ(UiComparable(m_Out), UiComparable(expected)) << row.m_pName;
		std::vector<uint8> texels;
		int width = 0;
		int height = 0;
		ASSERT_TRUE(DecodePng(m_Out, texels, width, height)) << row.m_pName;
		if (row.m_bOldTexture)
		{
			ASSERT_EQ(width, 4);
			ASSERT_EQ(height, 2);
			for (std::size_t i = 0; i < texels.size(); i += 4)
				EXPECT_EQ(std::vector<uint8>(texels.begin() + long(i), texels.begin() + long(i) + 4),
				          (std::vector<uint8>{200, 100, 50, 180}))
				    << row.m_pName << " texel " << i / 4;
		}
		else
		{
			ASSERT_EQ(width, 2);
			ASSERT_EQ(height, 2);
			EXPECT_EQ(texels, kChecker) << row.m_pName;
		}
	}
}

// The old game tree may span several folders (a mod and the game it builds on) that hold textures of the same
// relative name: each file converts from its own bytes, and a file that is gone is not replaced by its namesake.
TEST_F(UiImageConverterTest, AnOldTextureConvertsFromItsOwnFolderOfTheOldGameTree)
{
	const std::string baseGame = m_Tree.Path("old/game/basemod");
	g_pFullFileSystem->AddSearchPath(baseGame.c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
	WriteOld("materials/vgui/shared.ztf", SolidZtf()); // 4 x 2
	CUtlBuffer small;
	CUtlString error;
	ASSERT_TRUE(BuildZTFFromDescription("size 2 2\nformat RGBA8888\npattern solid\ncolor 1 2 3 4\n", small, error))
	    << error.Get();
	m_Tree.Write("old/game/basemod/materials/vgui/shared.ztf", Bytes(small));

	std::string basePath = baseGame + "/materials/vgui/shared.ztf";
	for (char& c : basePath)
		c = c == '/' ? '\\' : c;
	ASSERT_EQ(Convert(ImportLumiraImage, basePath), IMPORT_RESULT_IMPORTED) << m_Log;
	std::vector<uint8> texels;
	int width = 0;
	int height = 0;
	ASSERT_TRUE(DecodePng(m_Out, texels, width, height));
	EXPECT_EQ(width, 2);
	EXPECT_EQ(height, 2);
	EXPECT_EQ(std::vector<uint8>(texels.begin(), texels.begin() + 4), (std::vector<uint8>{1, 2, 3, 4}));

	// The mod's own copy is removed: its path no longer names an image, whatever the other folder holds.
	std::filesystem::remove(OldGame() + "/materials/vgui/shared.ztf");
	EXPECT_EQ(Convert(ImportLumiraImage, OldPath("materials/vgui/shared.ztf")), IMPORT_RESULT_FAILED);
	EXPECT_NE(m_Log.find("could not read the image of"), std::string::npos) << m_Log;
	EXPECT_EQ(m_Out, "");
}

// Source images with fewer than four channels: grey gives red, green and blue alike, a missing alpha is opaque.
TEST_F(UiImageConverterTest, SourceImagesWithoutColourOrAlphaChannelsAreFilledIn)
{
	const uint8 grey[] = {0, 90, 200, 255};
	const uint8 rgb[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
	CUtlBuffer greyTga, rgbTga;
	TGAWriter::WriteToBuffer(grey, greyTga, 2, 2, IMAGE_FORMAT_I8, IMAGE_FORMAT_I8);
	TGAWriter::WriteToBuffer(rgb, rgbTga, 2, 2, IMAGE_FORMAT_RGB888, IMAGE_FORMAT_RGB888);
	// Grey and alpha, two bytes a texel, rows from the top.
	const uint8 greyAlpha[] = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 16, 0x28, 0, 255, 90, 128, 200, 0, 255, 64};
	const std::string greyAlphaTga(reinterpret_cast<const char*>(greyAlpha), sizeof(greyAlpha));
	const struct
	{
		const char* m_pName;
		std::string m_Bytes;
		std::vector<uint8> m_Expected;
	} cases[] = {
	    {"grey", Bytes(greyTga), {0, 0, 0, 255, 90, 90, 90, 255, 200, 200, 200, 255, 255, 255, 255, 255}},
	    {"greyalpha", greyAlphaTga, {0, 0, 0, 255, 90, 90, 90, 128, 200, 200, 200, 0, 255, 255, 255, 64}},
	    {"rgb", Bytes(rgbTga), {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}},
	};
	for (const auto& c : cases)
	{
		const std::string relative = std::string("materialsrc/console/") + c.m_pName + ".tga";
		WriteOldContent(relative, c.m_Bytes);
		ASSERT_EQ(Convert(ImportLoadingScreen, OldContentPath(relative)), IMPORT_RESULT_IMPORTED) << c.m_pName << m_Log;
		std::vector<uint8> texels;
		int width = 0;
		int height = 0;
		ASSERT_TRUE(DecodePng(m_Out, texels, width, height)) << c.m_pName;
		EXPECT_EQ(width, 2);
		EXPECT_EQ(height, 2);
		EXPECT_EQ(texels, c.m_Expected) << c.m_pName;
	}
}

// A new image path too long for the output buffer fails the file before the image is written.
TEST_F(UiImageConverterTest, ANewPathLongerThanTheOutputBufferFailsBeforeWriting)
{
	const std::string folder(60, 'f');
	const std::string relative = "materials/vgui/" + folder + "/" + folder + "/" + folder + "/" + folder + "/a.ztf";
	WriteOld(relative, SolidZtf());
	EXPECT_EQ(Convert(ImportLumiraImage, OldPath(relative)), IMPORT_RESULT_FAILED);
	EXPECT_EQ(m_Out, "");
	EXPECT_NE(m_Log.find("is longer than 259 characters"), std::string::npos) << m_Log;
	EXPECT_NE(m_Log.find("ImportLumiraImage"), std::string::npos) << m_Log;
	EXPECT_FALSE(std::filesystem::exists(NewContent() + "/lumira"));
}

TEST_F(UiImageConverterTest, UnreadableOrForeignFilesFailWithoutWriting)
{
	WriteOld("materials/vgui/broken.ztf", "not a texture");
	WriteOld("materials/vgui/plain.txt", "text");
	m_Tree.Write("elsewhere/picture.tga", "x");
	const struct
	{
		std::string m_OldPath;
		const char* m_pMessage;
	} cases[] = {
	    {OldPath("materials/vgui/broken.ztf"), "could not read the image of"},
	    {OldPath("materials/vgui/plain.txt"), "is no old texture (.ztf)"},
	    {m_Tree.Path("elsewhere/picture.tga"), "is not in the old game or content tree"},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(Convert(ImportLumiraImage, c.m_OldPath), IMPORT_RESULT_FAILED) << c.m_OldPath;
		EXPECT_EQ(m_Out, "") << c.m_OldPath;
		EXPECT_NE(m_Log.find(c.m_pMessage), std::string::npos) << m_Log;
		EXPECT_NE(m_Log.find("ImportLumiraImage"), std::string::npos) << m_Log;
	}
	EXPECT_FALSE(std::filesystem::exists(NewContent() + "/lumira"));
}
} // namespace
