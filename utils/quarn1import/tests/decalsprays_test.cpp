/*
 * Drives ImportDecalSprays over small sprays written into a test tree and checks what it leaves
 * behind: the copied image, its .ztex descriptor, the converted settings text, the integ cache
 * entries and the log. Each test writes its old files first, passes the backslashed old path to
 * Convert, then reads the new content tree. The texture settings state and the integ cache outlive
 * a single conversion, so the fixture resets both around each test. The failure tests also check
 * what must not have been written.
 */
#include "decalsprays.h"
#include "textconvertertestenv.h"

#include <bitmap/tga.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/texturesettings.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace convtest;

namespace
{
// A 2 x 2 spray written by our own TGA writer.
std::string SprayImage()
{
	// Four RGBA pixels of four bytes each: red, green, blue, and a white one with alpha 0. The
	// content is fixed, so a test can call SprayImage() again to get the bytes a faithful copy
	// must have.
	const uint8 pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0};
	CUtlBuffer out;
	TGAWriter::WriteToBuffer(pixels, out, 2, 2, IMAGE_FORMAT_RGBA8888, IMAGE_FORMAT_RGBA8888);
	// The length is passed explicitly because image data holds zero bytes, at which a string built
	// from the pointer alone would end.
	return std::string(static_cast<const char*>(out.Base()), std::size_t(out.TellMaxPut()));
}
} // namespace

// Adds to the common converter fixture the path helpers for both content trees and the reset of
// the state that conversions share.
class DecalSprayTest : public ConverterTest
{
protected:
	void SetUp() override
	{
		// The base sets up first and, in TearDown, goes last, so the resets run while its
		// environment exists.
		ConverterTest::SetUp();
		ResetTextureSettingsState();
		// Several tests convert the same relative path and then look into the cache; an entry left
		// by an earlier test could satisfy a Contains check or spoil the count of zero.
		GetIntegCache().Clear();
	}
	void TearDown() override
	{
		GetIntegCache().Clear();
		ResetTextureSettingsState();
		ConverterTest::TearDown();
	}
	// Gives the full path with '/' separators, the form expected in log messages; tests wrap it in
	// Backslashed for the call itself.
	std::string OldContent(const std::string& relative) const { return m_Tree.Path("old/content/oldmod/" + relative); }
	std::string NewContentPath(const std::string& relative) const { return NewContent() + "/" + relative; }
	void WriteSpray(const std::string& relative) const
	{
		m_Tree.Write("old/content/oldmod/" + relative, SprayImage());
	}
	// The old path as the driver hands it over: backslashes throughout.
	static std::string Backslashed(std::string path)
	{
		for (char& c : path)
			c = c == '/' ? '\\' : c;
		return path;
	}
	// The importer's paths use backslashes and the naming rules' letter case.
	static std::string Comparable(std::string path)
	{
		// The cast keeps bytes above 127 from reaching tolower as negative values, which is
		// undefined.
		for (char& c : path)
			c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
		return path;
	}
	// Every file below the new content tree, relative, '/' separators.
	std::vector<std::string> NewContentFiles() const
	{
		std::vector<std::string> files;
		// Folders are left out, so an empty result does not prove that no folder was made. The
		// iterator throws when the new content root does not exist.
		for (const auto& entry : std::filesystem::recursive_directory_iterator(NewContent()))
			if (entry.is_regular_file())
				files.push_back(std::filesystem::relative(entry.path(), NewContent()).string());
		// Directory iteration has no defined order; sorting lets tests compare against a fixed
		// list.
		std::sort(files.begin(), files.end());
		return files;
	}
};

TEST_F(DecalSprayTest, SprayBecomesImageAndDescriptor)
{
	WriteSpray("materialsrc/decals/sprays/spray_star.tga");
	const std::string oldPath = Backslashed(OldContent("materialsrc/decals/sprays/spray_star.tga"));
	ASSERT_EQ(Convert(ImportDecalSprays, oldPath), IMPORT_RESULT_IMPORTED) << m_Log;
	// The buffer holds the copied image, which the driver names in its line about the file.
	EXPECT_EQ(Comparable(m_Out), Comparable(NewContentPath("materials/decals/sprays/spray_star.tga")));
	// The image must arrive byte for byte, not decoded and written anew.
	EXPECT_EQ(importtest::ReadText(NewContentPath("materials/decals/sprays/spray_star.tga")), SprayImage());
	EXPECT_EQ(importtest::ReadText(NewContentPath("materials/decals/sprays/spray_star.ztex")),
	          importtest::ReadText(FixturePath("ImportDecalSprays/spray_star.ztex")));
	// The exact list also shows that no settings text appears when the old image had none.
	EXPECT_EQ(NewContentFiles(), (std::vector<std::string>{"materials/decals/sprays/spray_star.tga",
	                                                       "materials/decals/sprays/spray_star.ztex"}));
	// The cache is asked with the backslashed path, just as it was handed to the converter.
	EXPECT_TRUE(GetIntegCache().Contains(oldPath.c_str(), false));
}

TEST_F(DecalSprayTest, LegacySettingsAreCarriedOver)
{
	WriteSpray("materialsrc/decals/sprays/spray_star.tga");
	// Legacy settings are found by name: the image's path with .txt in place of .tga.
	m_Tree.Write("old/content/oldmod/materialsrc/decals/sprays/spray_star.txt", "nomip 1\nclamps 1\n");
	const std::string oldPath = Backslashed(OldContent("materialsrc/decals/sprays/spray_star.tga"));
	ASSERT_EQ(Convert(ImportDecalSprays, oldPath), IMPORT_RESULT_IMPORTED) << m_Log;
	// The same expected descriptor as for the spray without settings: these settings change the
	// text beside the image, not the .ztex.
	EXPECT_EQ(importtest::ReadText(NewContentPath("materials/decals/sprays/spray_star.ztex")),
	          importtest::ReadText(FixturePath("ImportDecalSprays/spray_star.ztex")));
	// The copied text is replaced by the new settings of the copied image.
	KeyValues* settings = new KeyValues("settings");
	// The old "clamps 1" must come out as "clampu" 1 with the old key gone, while "nomip 1" keeps
	// its name.
	const std::string text = importtest::ReadText(NewContentPath("materials/decals/sprays/spray_star.txt"));
	ASSERT_TRUE(settings->LoadFromBuffer("spray_star.txt", text.c_str())) << text;
	EXPECT_EQ(settings->GetInt("clampu"), 1);
	EXPECT_EQ(settings->GetInt("nomip"), 1);
	EXPECT_EQ(settings->FindKey("clamps"), nullptr);
	settings->deleteThis();
	// The settings file gets a cache entry of its own, beside that of the image.
	EXPECT_TRUE(GetIntegCache().Contains(Backslashed(OldContent("materialsrc/decals/sprays/spray_star.txt")).c_str(),
	                                     false));
}

// The legacy settings are the ones beside the image: settings of the same name in another old content folder are not
// the image's, and the spray is converted without any.
TEST_F(DecalSprayTest, SettingsOfTheSameNameInAnotherContentFolderAreNotTheImages)
{
	WriteSpray("materialsrc/decals/sprays/spray_star.tga");
	m_Tree.Write("old/content/othermod/materialsrc/decals/sprays/spray_star.txt", "nomip 1\nclamps 1\n");
	// With this folder on the search path, a lookup by relative name would find the other mod's
	// settings; only a look beside the image itself misses them.
	g_pFullFileSystem->AddSearchPath(m_Tree.Path("old/content/othermod").c_str(), "IMPORT_CONTENT");
	const std::string oldPath = Backslashed(OldContent("materialsrc/decals/sprays/spray_star.tga"));
	ASSERT_EQ(Convert(ImportDecalSprays, oldPath), IMPORT_RESULT_IMPORTED) << m_Log;
	EXPECT_EQ(NewContentFiles(), (std::vector<std::string>{"materials/decals/sprays/spray_star.tga",
	                                                       "materials/decals/sprays/spray_star.ztex"}));
	EXPECT_FALSE(GetIntegCache().Contains(
	    Backslashed(m_Tree.Path("old/content/othermod/materialsrc/decals/sprays/spray_star.txt")).c_str(), false));
}

TEST_F(DecalSprayTest, FailingLegacySettingsFailTheSpray)
{
	WriteSpray("materialsrc/decals/sprays/odd.tga");
	m_Tree.Write("old/content/oldmod/materialsrc/decals/sprays/odd.txt", "reduce 3\n");
	EXPECT_EQ(Convert(ImportDecalSprays, Backslashed(OldContent("materialsrc/decals/sprays/odd.tga"))),
	          IMPORT_RESULT_FAILED);
	EXPECT_NE(m_Log.find("Error! Found \"reduce 3\""), std::string::npos) << m_Log;
	// Only the descriptor is checked here; whether the image was already copied when the settings
	// failed is left open.
	EXPECT_FALSE(std::filesystem::exists(NewContentPath("materials/decals/sprays/odd.ztex")));
}

TEST_F(DecalSprayTest, MissingImageFails)
{
	EXPECT_EQ(Convert(ImportDecalSprays, Backslashed(OldContent("materialsrc/decals/sprays/none.tga"))),
	          IMPORT_RESULT_FAILED);
	EXPECT_FALSE(std::filesystem::exists(NewContentPath("materials/decals/sprays/none.ztex")));
}

// An image file of no bytes fails by name before any folder or file is made for it.
TEST_F(DecalSprayTest, AnEmptyImageFailsBeforeAnythingIsMade)
{
	m_Tree.Write("old/content/oldmod/materialsrc/decals/sprays/empty.tga", "");
	// Settings that would convert are put beside the empty image, so the checks below also show
	// that they were not touched.
	m_Tree.Write("old/content/oldmod/materialsrc/decals/sprays/empty.txt", "nomip 1\n");
	const std::string old = OldContent("materialsrc/decals/sprays/empty.tga");
	EXPECT_EQ(Convert(ImportDecalSprays, Backslashed(old)), IMPORT_RESULT_FAILED);
	EXPECT_EQ(m_Out, "");
	EXPECT_NE(m_Log.find("\tImportDecalSprays: \"" + old + "\" is empty: it holds no image\n"), std::string::npos)
	    << m_Log;
	// Asks for the folder itself, since NewContentFiles would not report an empty one.
	EXPECT_FALSE(std::filesystem::exists(NewContentPath("materials"))) << "a folder was made for it";
	EXPECT_EQ(GetIntegCache().Count(), 0);
}

// Mend: the descriptor quotes the image path, so a path holding a double quote or a control character is refused
// before anything is copied or written.
TEST_F(DecalSprayTest, PathsThatWouldBreakTheDescriptorAreRefused)
{
	// The hex escape in the last name ends at the dot, which is no hex digit, so the name holds
	// the single byte 7.
	for (const char* name : {"say \"hi\".tga", "tab\there.tga", "bell\x07.tga"})
	{
		const std::string relative = std::string("materialsrc/decals/sprays/") + name;
		WriteSpray(relative);
		EXPECT_EQ(Convert(ImportDecalSprays, Backslashed(OldContent(relative))), IMPORT_RESULT_FAILED) << name;
		EXPECT_NE(m_Log.find("holds a double quote or a control character"), std::string::npos) << m_Log;
	}
	// One check after the loop covers all three names, as nothing clears the tree between them.
	EXPECT_EQ(NewContentFiles(), std::vector<std::string>());
}

// Failures name paths as a shell user can open them: '/' only, existing folders in their stored case, whatever the
// driver handed over.
TEST_F(DecalSprayTest, FailuresNamePathsWithSlashesAndStoredCase)
{
	m_Tree.Write("Elsewhere/Spray.tga", SprayImage());
	WriteSpray("materialsrc/Decals/Sprays/Odd.tga");
	m_Tree.Write("old/content/oldmod/materialsrc/Decals/Sprays/Odd.txt", "reduce 3\n");
	WriteSpray("materialsrc/Decals/Sprays/Blocked.tga");
	// A folder standing where the descriptor belongs makes writing that file fail. Its name is
	// lower case because that is how Blocked.tga is named in the new tree.
	std::filesystem::create_directories(NewContentPath("materials/decals/sprays/blocked.ztex"));
	const std::string quoted = "materialsrc/Decals/Sprays/say \"hi\".tga";
	WriteSpray(quoted);
	// The first and third cases hand over lower-case folders and expect "Decals/Sprays", as stored
	// on disk. Paths in the new tree are expected in lower case, so Odd.tga becomes odd.tga.
	const struct
	{
		const char* m_pName;
		std::string m_OldPath;
		// The message after the converter's name. Where it ends in a newline the end of the logged
		// line is checked too; the first case stops earlier and leaves the rest of its sentence
		// unchecked.
		std::string m_Expected;
	} cases[] = {
	    {"path the descriptor cannot name", Backslashed(OldContent(Comparable(quoted))),
	     "the path \"" + OldContent("materialsrc/Decals/Sprays/say \"hi\".tga") + "\" holds a double quote"},
	    {"image outside the old content tree", Backslashed(m_Tree.Path("Elsewhere/Spray.tga")),
	     "\"" + m_Tree.Path("Elsewhere/Spray.tga") + "\" has no place in the new content tree\n"},
	    {"image that is not there", Backslashed(OldContent("materialsrc/decals/sprays/none.tga")),
	     "could not copy \"" + OldContent("materialsrc/Decals/Sprays/none.tga") + "\" to \"" +
	         NewContentPath("materials/decals/sprays/none.tga") + "\"\n"},
	    {"settings that do not convert", Backslashed(OldContent("materialsrc/Decals/Sprays/Odd.tga")),
	     "could not carry the settings \"" + OldContent("materialsrc/Decals/Sprays/Odd.txt") + "\" over to \"" +
	         NewContentPath("materials/decals/sprays/odd.tga") + "\"\n"},
	    {"descriptor that cannot be written", Backslashed(OldContent("materialsrc/Decals/Sprays/Blocked.tga")),
	     "could not write \"" + NewContentPath("materials/decals/sprays/blocked.ztex") + "\"\n"},
	};
	for (const auto& test : cases)
	{
		// Expectations rather than assertions, so one failing case does not hide the others.
		EXPECT_EQ(Convert(ImportDecalSprays, test.m_OldPath), IMPORT_RESULT_FAILED) << test.m_pName;
		EXPECT_NE(m_Log.find("\tImportDecalSprays: " + test.m_Expected), std::string::npos)
		    << test.m_pName << "\nexpected: " << test.m_Expected << "\nlogged:   " << m_Log;
	}
}
