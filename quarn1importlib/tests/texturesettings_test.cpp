/*
 * Checks how old texture settings, given as key and value lines in a text beside the image or in a
 * PSD caption, become new settings files. The parser tests pass text straight to
 * ParseLegacyTextureSettings; the fixture tests write images and texts into an old content tree,
 * run the conversion and read the result from a new tree. Results are compared as name=value pairs
 * in tree order, so the order of keys counts. The code under test remembers the last settings text
 * and the unknown keys between calls, which is why the fixture resets it around each test.
 */
#include "implib_test_env.h"
#include "texturetestfiles.h"

#include <quarn1importlib/texturesettings.h>

#include <plinth0/keyvalues.h>
#include <plinth0/utlstring.h>

using namespace implibtest;

namespace
{
// name=value pairs of the parsed tree in order, "; " between them.
std::string ParsedPairs(const std::string& text)
{
	KeyValues* tree = new KeyValues("settings");
	// The length goes along explicitly, so a zero byte inside the text reaches the parser instead
	// of ending the input here.
	ParseLegacyTextureSettings(text.data(), static_cast<int>(text.size()), tree);
	std::string out;
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
		out += std::string(out.empty() ? "" : "; ") + key->GetName() + "=" + key->GetString();
	tree->deleteThis();
	return out;
}

// The written settings file as name=value pairs, or "<missing>".
std::string SettingsFilePairs(const std::string& path)
{
	const std::string text = ReadAllText(path);
	if (text == "<missing>")
		return text;
	KeyValues* tree = new KeyValues("settings");
	// An empty result means a readable file with root "settings" and no keys, which the tests keep
	// apart from "<missing>". Pairs that were found are still appended behind an error mark.
	std::string out = tree->LoadFromBuffer(path.c_str(), text.c_str()) ? "" : "<unreadable>";
	if (std::string(tree->GetName()) != "settings")
		out = "<root " + std::string(tree->GetName()) + ">";
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey())
		out += std::string(out.empty() ? "" : "; ") + key->GetName() + "=" + key->GetString();
	tree->deleteThis();
	return out;
}

std::size_t CountOf(const std::string& text, const std::string& part)
{
	std::size_t count = 0;
	for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		++count;
	return count;
}
} // namespace

struct ParseCase_t
{
	const char* m_pName;
	std::string m_Text;
	const char* m_pExpected;
};

// An empty or comment line is skipped, but a key without a value ends the whole text: after a lone
// "nocompress" the clamps line is not read. A blank wins over a tab as the delimiter, so
// "clamps\t1 " is one key with nothing behind it, and the text ends there too. A repeated key
// takes the later value but keeps its first spelling and place.
TEST(LegacyTextureSettingsParse, LinesKeysValuesAndComments)
{
	const ParseCase_t cases[] = {
	    {"blank separated", "clamps 1\nnomip 0\n", "clamps=1; nomip=0"},
	    {"tab separated", "clamps\t1\n", "clamps=1"},
	    {"quoted key and value", "\"max width\" \"64 px\"\n", "max width=64 px"},
	    {"hash comment", "# all of it\nnomip 1 # the rest\n", "nomip=1"},
	    {"slash comment", "nomip 1// the rest\n// a line\nnolod 1\n", "nomip=1; nolod=1"},
	    {"carriage returns", "clamps 1\r\nclampt 1\r\n", "clamps=1; clampt=1"},
	    {"leading blanks", " \t nomip 1\n", "nomip=1"},
	    {"last line without line end", "nomip 1\nreduce 4", "nomip=1; reduce=4"},
	    {"empty lines skipped", "\n\n# x\nnomip 1\n", "nomip=1"},
	    {"later value wins", "reduce 2\nreduce 8\n", "reduce=8"},
	    {"later value wins whatever its letter case", "Reduce 2\nclamps 1\nREDUCE 8\n", "Reduce=8; clamps=1"},
	    {"key without value ends the text", "nomip 1\nnocompress\nclamps 1\n", "nomip=1"},
	    {"blank after a tab: the blank delimits", "clamps\t1 \nnomip 1\n", ""},
	    {"unterminated quote runs to the line end", "\"clamps 1\nnomip 1\n", ""},
	    {"slash in a key stays one key", "a/b 1\n", "a/b=1"},
	    {"zero byte ends the line", std::string("nomip 1\0 junk\nnolod 1\n", 22), "nomip=1; nolod=1"},
	};
	for (const ParseCase_t& c : cases)
		EXPECT_EQ(ParsedPairs(c.m_Text), c.m_pExpected) << c.m_pName;
}

TEST(LegacyTextureSettingsParse, LongLinesAreReadInPiecesOf2047)
{
	// A 3,000-character key: its first 2,047 characters are one line with no value (the end), so nothing is set.
	EXPECT_EQ(ParsedPairs(std::string(3000, 'k') + " 1\nnomip 1\n"), "");
	// A long comment is cut at "#" in its first piece; the rest of it is a line of its own, a lone word that ends
	// the text.
	EXPECT_EQ(ParsedPairs("nomip 1 #" + std::string(2100, 'c') + "\nnolod 1\n"), "nomip=1");
}

class TextureSettingsTest : public ImportLibTest
{
protected:
	// The base class sets up first and tears down last, so the folders and search paths stand on a
	// prepared environment. The reset on both sides keeps remembered texts and keys from passing
	// between tests in one process.
	void SetUp() override
	{
		ImportLibTest::SetUp();
		ResetTextureSettingsState();
		AddPath("root/old/content/mod", "IMPORT_CONTENT");
		AddPath("root/new/content/mod", "EXPORT_CONTENT");
	}
	void TearDown() override
	{
		ResetTextureSettingsState();
		ImportLibTest::TearDown();
	}
	std::string Old(const std::string& relative) const { return P("root/old/content/mod/" + relative); }
	std::string New(const std::string& relative) const { return P("root/new/content/mod/" + relative); }

	// Takes paths relative to the two trees and hands full paths on. m_Warnings is replaced at
	// each call, so a test that looks at two calls has to add the texts up itself.
	bool Create(const std::string& oldRelative, const std::string& newRelative)
	{
		WarningCapture capture;
		const bool result = CreateTextureSettingsFromLegacySourceTexture(CUtlString(Old(oldRelative).c_str()),
		                                                                 CUtlString(New(newRelative).c_str()));
		m_Warnings = capture.m_Text;
		return result;
	}
	std::string m_Warnings;
};

// reduce divides the larger side: 1024 / 4 = 256 becomes maxres. "nomip 0" still gives nomip=1,
// because the presence of the key counts and not its value.
TEST_F(TextureSettingsTest, WallImageTranslatesClampNomipAndReduce)
{
	MakeFile("root/old/content/mod/materialsrc/wall.tga", texturetest::MakeTga(1024, 512));
	MakeFile("root/old/content/mod/materialsrc/wall.txt", "clamps 1\nnomip 0\nreduce 4\n");
	MakeDir("root/new/content/mod/materials");
	ASSERT_TRUE(Create("materialsrc/wall.tga", "materials/wall.tga")) << m_Warnings;
	EXPECT_EQ(SettingsFilePairs(New("materials/wall.txt")), "clampu=1; nomip=1; maxres=256");
	// Byte for byte as the texture compiler reads it: root, keys in translation order, integer values.
	EXPECT_EQ(ReadAllText(New("materials/wall.txt")),
	          "\"settings\"\n{\n\t\"clampu\"\t\t\"1\"\n\t\"nomip\"\t\t\"1\"\n\t\"maxres\"\t\t\"256\"\n}\n");
}

struct TranslationCase_t
{
	const char* m_pName;
	const char* m_pOldImage;
	const char* m_pNewImage;
	const char* m_pText;
	const char* m_pExpected;
};

// Clamp keys look at their value, so "clamps 0" writes nothing, while flags such as nolod count
// with any value. The output follows the translation's order: NoMip before CLAMPS still gives
// clampu first. The inverted-normal flag depends on the target name, so a _normal source written
// to a_normal_rough goes without it, and invertgreen in the text suppresses it.
TEST_F(TextureSettingsTest, TranslationTable)
{
	const TranslationCase_t cases[] = {
	    {"three clamp axes", "a.tga", "a.tga", "clamps 1\nclampt 1\nclampu 1\n", "clampu=1; clampv=1; clampw=1"},
	    {"clamp 0 is off", "a.tga", "a.tga", "clamps 0\nclampt 0\n", ""},
	    {"flags present with any value", "a.tga", "a.tga", "nomip 0\nnolod x\nnocompress 1\n",
	     "nomip=1; nolod=1; nocompress=1"},
	    {"keys compare without case", "a.tga", "a.tga", "NoMip 1\nCLAMPS 1\n", "clampu=1; nomip=1"},
	    {"normal map", "a_normal.tga", "a_normal.tga", "nomip 1\n", "nomip=1; legacy_quarn1_inverted_normal=1"},
	    {"normal map that says invertgreen", "a_Normal.tga", "a_normal.tga", "invertgreen 1\n", ""},
	    {"roughness target of a normal map", "a_normal.tga", "a_normal_rough.tga", "nomip 1\n", "nomip=1"},
	    {"reduce 1 and 0 are ignored", "a.tga", "a.tga", "reduce 1\n", ""},
	    {"known keys without translation", "a.tga", "a.tga", "srgb 1\ndxt5 1\nnomip; 1\n", ""},
	};
	int index = 0;
	for (const TranslationCase_t& c : cases)
	{
		// Needed inside the loop as well, since the settings text of the last image is kept
		// between calls. The folder per case keeps an earlier target file from changing the
		// outcome.
		ResetTextureSettingsState();
		const std::string folder = "case" + std::to_string(index++) + "/";
		MakeFile("root/old/content/mod/" + folder + c.m_pOldImage, texturetest::MakeTga(4, 4));
		std::string settings = folder + c.m_pOldImage;
		settings.replace(settings.size() - 3, 3, "txt");
		MakeFile("root/old/content/mod/" + settings, c.m_pText);
		MakeDir("root/new/content/mod/" + folder);
		ASSERT_TRUE(Create(folder + c.m_pOldImage, folder + c.m_pNewImage)) << c.m_pName << m_Warnings;
		std::string target = folder + c.m_pNewImage;
		target.replace(target.size() - 3, 3, "txt");
		// When nothing translates and no target exists yet, no file is written at all, so an empty
		// expectation stands for a missing file.
		const std::string expected = c.m_pExpected[0] ? c.m_pExpected : "<missing>";
		EXPECT_EQ(SettingsFilePairs(New(target)), expected) << c.m_pName;
		EXPECT_EQ(m_Warnings, "") << c.m_pName;
	}
}

// A reduce of 3 fails the whole conversion: the valid nomip line before it is not written either,
// and both the inner and the outer step warn.
TEST_F(TextureSettingsTest, ReduceMustBeAPowerOfTwo)
{
	MakeFile("root/old/content/mod/materialsrc/wall.tga", texturetest::MakeTga(64, 64));
	MakeFile("root/old/content/mod/materialsrc/wall.txt", "nomip 1\nreduce 3\n");
	MakeDir("root/new/content/mod/materials");
	EXPECT_FALSE(Create("materialsrc/wall.tga", "materials/wall.tga"));
	EXPECT_NE(m_Warnings.find("Error! Found \"reduce 3\" in settings for " + Old("materialsrc/wall.tga") + "!\n"),
	          std::string::npos)
	    << m_Warnings;
	EXPECT_NE(m_Warnings.find("Error calling ConvertQuarn1SettingsToQuarn2Settings() for " +
	                          Old("materialsrc/wall.tga") + " (src), " + New("materials/wall.tga") + " (dest)!\n"),
	          std::string::npos);
	EXPECT_FALSE(PathExists(New("materials/wall.txt")));
}

TEST_F(TextureSettingsTest, ReduceOfAnImageThatCannotBeMeasuredFails)
{
	MakeFile("root/old/content/mod/materialsrc/bad.tga", "not an image at all, only text");
	MakeFile("root/old/content/mod/materialsrc/bad.txt", "reduce 2\n");
	EXPECT_FALSE(Create("materialsrc/bad.tga", "materials/bad.tga"));
	EXPECT_NE(m_Warnings.find("Error calling TGALoader::GetInfo( " + Old("materialsrc/bad.tga") + " )\n"),
	          std::string::npos)
	    << m_Warnings;
	EXPECT_NE(m_Warnings.find("Error! Cannot get max dimensions for texture " + Old("materialsrc/bad.tga")),
	          std::string::npos);
}

// An unknown key is a warning and not a failure, so both calls return true. Each image warns once,
// which makes two warnings, but the list holds the key a single time.
TEST_F(TextureSettingsTest, UnknownKeysWarnAtEveryUseAndAreListedOnce)
{
	for (const char* name : {"a", "b"})
	{
		MakeFile(std::string("root/old/content/mod/") + name + ".tga", texturetest::MakeTga(4, 4));
		MakeFile(std::string("root/old/content/mod/") + name + ".txt", "bumpscale 2\nBumpScale 3\nnomip 1\n");
	}
	ASSERT_TRUE(Create("a.tga", "a.tga"));
	std::string all = m_Warnings;
	ASSERT_TRUE(Create("b.tga", "b.tga"));
	all += m_Warnings;
	EXPECT_EQ(CountOf(all, "Unknown Quarn1 Texture Config Key 'bumpscale' found via processing source textures '"),
	          2u);
	// The list compares exactly: the other spelling is its own entry; the parsed tree kept one key for both.
	ASSERT_EQ(GetUnknownTextureSettingsKeyCount(), 1);
	EXPECT_STREQ(GetUnknownTextureSettingsKey(0), "bumpscale");

	WarningCapture capture;
	ReportUnknownTextureSettingsKeys();
	EXPECT_EQ(capture.m_Text, "-----------------------------------------------------------------\n"
	                          "Unknown Texture Settings Keys:\n"
	                          " bumpscale\n"
	                          "-----------------------------------------------------------------\n\n");
}

TEST_F(TextureSettingsTest, NothingToReportPrintsNothing)
{
	WarningCapture capture;
	ReportUnknownTextureSettingsKeys();
	EXPECT_EQ(capture.m_Text, "");
}

TEST_F(TextureSettingsTest, ImageWithoutSettingsText)
{
	MakeFile("root/old/content/mod/plain.tga", texturetest::MakeTga(4, 4));
	MakeFile("root/old/content/mod/wall_normal.tga", texturetest::MakeTga(4, 4));
	EXPECT_TRUE(Create("plain.tga", "plain.tga"));
	EXPECT_FALSE(PathExists(New("plain.txt")));
	// A normal map is still flagged for its old green channel without a text.
	EXPECT_TRUE(Create("wall_normal.tga", "wall_normal.tga"));
	EXPECT_EQ(SettingsFilePairs(New("wall_normal.txt")), "legacy_quarn1_inverted_normal=1");
}

// An existing file is replaced by an empty "settings" root. Leaving it alone would keep the old
// nomip=1 in force although the source no longer asks for it.
TEST_F(TextureSettingsTest, ExistingTargetIsRewrittenEvenWhenNothingTranslates)
{
	MakeFile("root/old/content/mod/a.tga", texturetest::MakeTga(4, 4));
	MakeFile("root/old/content/mod/a.txt", "srgb 1\n");
	MakeFile("root/new/content/mod/a.txt", "\"settings\"\n{\n\t\"nomip\"\t\"1\"\n}\n");
	ASSERT_TRUE(Create("a.tga", "a.tga"));
	EXPECT_EQ(SettingsFilePairs(New("a.txt")), "");
	EXPECT_NE(ReadAllText(New("a.txt")).find("settings"), std::string::npos);
}

// No text lies beside the image, so the keys can come only from the caption: clampt gives clampv,
// and 256 / 2 = 128 gives maxres. An empty caption writes no file.
TEST_F(TextureSettingsTest, PsdCaptionIsTheSettingsText)
{
	MakeFile("root/old/content/mod/cap.psd", texturetest::MakePsd(256, 64, "clampt 1\nreduce 2\n"));
	MakeFile("root/old/content/mod/none.psd", texturetest::MakePsd(8, 8, ""));
	ASSERT_TRUE(Create("cap.psd", "cap.psd")) << m_Warnings;
	EXPECT_EQ(SettingsFilePairs(New("cap.txt")), "clampv=1; maxres=128");
	ASSERT_TRUE(Create("none.psd", "none.psd")) << m_Warnings;
	EXPECT_FALSE(PathExists(New("none.txt")));
}

// The name ending alone is not enough: content that is no PSD fails the call instead of passing as
// an image without settings.
TEST_F(TextureSettingsTest, PsdNameOnSomethingElseFails)
{
	MakeFile("root/old/content/mod/fake.psd", "GIF89a, not a layered image");
	EXPECT_FALSE(Create("fake.psd", "fake.psd"));
	EXPECT_NE(m_Warnings.find("CreateTextureSettingsFromLegacySourceTexture(396): Error! File has .psd file ending "
	                          "but fails the IsPSDFile() check: " +
	                          Old("fake.psd") + "!\n"),
	          std::string::npos)
	    << m_Warnings;
}

// Calls the function directly, because Create would turn an empty name into the path of the old
// tree.
TEST_F(TextureSettingsTest, EmptySourceNameFails)
{
	WarningCapture capture;
	EXPECT_FALSE(CreateTextureSettingsFromLegacySourceTexture(CUtlString(""), CUtlString(New("a.tga").c_str())));
	EXPECT_NE(capture.m_Text.find("CreateTextureSettingsFromLegacySourceTexture(356): Error! "
	                              "srcTextureFilename.IsEmpty() is empty!\n"),
	          std::string::npos);
}

// The two targets differ, so two.txt is a fresh file and its nomip=1 can come only from the
// remembered text, not from the nolod now on disk.
TEST_F(TextureSettingsTest, SettingsTextOfTheLastImageIsReadOnce)
{
	MakeFile("root/old/content/mod/a.tga", texturetest::MakeTga(4, 4));
	MakeFile("root/old/content/mod/a.txt", "nomip 1\n");
	ASSERT_TRUE(Create("a.tga", "one.tga"));
	// Changed on disk after the first read: the cached text still serves the same image.
	MakeFile("root/old/content/mod/a.txt", "nolod 1\n");
	ASSERT_TRUE(Create("a.tga", "two.tga"));
	EXPECT_EQ(SettingsFilePairs(New("two.txt")), "nomip=1");
}

// The larger side is returned whichever it is: the height 40 for the TGA, the width 70 for the
// PSD. 0 stands for an image that cannot be opened.
TEST_F(TextureSettingsTest, MaxDimensionOfEachImageKind)
{
	MakeFile("root/old/content/mod/a.tga", texturetest::MakeTga(16, 40));
	MakeFile("root/old/content/mod/b.psd", texturetest::MakePsd(70, 3, ""));
	EXPECT_EQ(GetMaxTextureDimension(CUtlString(Old("a.tga").c_str())), 40);
	EXPECT_EQ(GetMaxTextureDimension(CUtlString(Old("b.psd").c_str())), 70);
	WarningCapture capture;
	EXPECT_EQ(GetMaxTextureDimension(CUtlString(Old("missing.png").c_str())), 0);
	EXPECT_NE(capture.m_Text.find("Error opening texture " + Old("missing.png") + " to convert reduce to maxres!\n"),
	          std::string::npos);
}

// Mend: a settings file that cannot be written is a failure, never reported as done.
TEST_F(TextureSettingsTest, UnwritableSettingsFileFails)
{
	MakeFile("root/old/content/mod/a.tga", texturetest::MakeTga(4, 4));
	// The nomip line matters here: without a key to translate there would be nothing to write, and
	// the blocked folder would not be put to the test.
	MakeFile("root/old/content/mod/a.txt", "nomip 1\n");
	MakeFile("root/new/content/mod/blocked", "a file where the folder should be");
	EXPECT_FALSE(Create("a.tga", "blocked/a.tga"));
}
