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
