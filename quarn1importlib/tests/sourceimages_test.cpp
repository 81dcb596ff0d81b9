/*
 * Checks how a texture name leads to a source image in the old content tree, which images a
 * blacklist or the depot rules out, and how the image is decoded. The fixture mounts the old game,
 * old content and new game trees as search paths; each test then writes its own small files and
 * asks the library about them. The blacklist is read at the first query and kept, failed or not,
 * so a test writes it before asking anything and the fixture frees it on both sides. Loading
 * follows the lookup's order but goes on to the next image when one cannot be decoded.
 */
#include "implib_test_env.h"
#include "texturetestfiles.h"

#include <quarn1importlib/sourceimages.h>

#include <bitmap/bytebitmap.h>
#include <plinth0/utlstring.h>

#include <cstring>

using namespace implibtest;

// A run of separators of either kind becomes one backslash: the three in a/\/b leave a\b. Leading
// and trailing runs shrink to one but are not removed, and an empty string stays empty.
TEST(FixTexturePathSeparators, TurnsAndCollapsesSeparators)
{
	const struct
	{
		const char* m_pIn;
		const char* m_pOut;
	} cases[] = {
	    {"models/props/crate", "models\\props\\crate"},
	    {"models//props\\\\crate", "models\\props\\crate"},
	    {"a/\\/b", "a\\b"},
	    {"/lead//", "\\lead\\"},
	    {"plain", "plain"},
	    {"", ""},
	};
	for (const auto& c : cases)
	{
		// The function edits its argument in place, so each literal is copied to writable memory
		// first. strcpy checks no length: the longest input has 20 characters, and a longer one
		// must still fit 64 bytes with its terminator.
		char text[64];
		std::strcpy(text, c.m_pIn);
		FixTexturePathSeparators(text);
		EXPECT_STREQ(text, c.m_pOut) << c.m_pIn;
	}
}

class SourceImageTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		// The loaded blacklist outlives a single test, and so does a failed load. Without this a
		// test would be answered from the file of the one before it.
		FreeContentBlacklist();
		AddPath("root/old/game/mod", "IMPORT_GAME");
		AddPath("root/old/content/mod", "IMPORT_CONTENT");
		// The blacklist file is looked for in the new game tree, while the images it names belong
		// to the old trees.
		AddPath("root/new/game/mod", "GAME");
	}
	void TearDown() override
	{
		FreeContentBlacklist();
		ImportLibTest::TearDown();
	}
	// Takes ready-made KeyValues lines, each with its own tabs and newline. The values are what
	// gets compared; the key of an entry may be anything. Call it before the first query, since a
	// later file is not read.
	void WriteBlacklist(const std::string& entries)
	{
		MakeFile("root/new/game/mod/quarn1import_blacklist.txt",
		         "\"blacklist\"\n{\n\t\"assetType\"\t\"zmt\"\n\t\"contentblacklist\"\n\t{\n" + entries + "\t}\n}\n");
	}
	std::string Old(const std::string& relative) const { return P("root/old/content/mod/" + relative); }

	std::string Find(const char* texture)
	{
		CUtlString path;
		WarningCapture capture;
		const bool found = FindSourceImageForTexture(texture, path);
		m_Warnings = capture.m_Text;
		return found ? std::string(path.Get()) : "<none: " + std::string(path.Get()) + ">";
	}
	std::string m_Warnings;
};

TEST_F(SourceImageTest, CandidatesInOrderTgaPsdPng)
{
	// The files appear from the weakest candidate to the strongest, so every step shows the new
	// one overtaking those already there.
	MakeFile("root/old/content/mod/materialsrc/models/a.png", "png");
	EXPECT_EQ(Find("models/a"), Old("materialsrc/models/a.png"));
	MakeFile("root/old/content/mod/materialsrc/models/a.psd", "psd");
	EXPECT_EQ(Find("models\\a"), Old("materialsrc/models/a.psd"));
	MakeFile("root/old/content/mod/materialsrc/models/a.tga", "tga");
	// An extension on the texture name is replaced; doubled separators do not matter.
	EXPECT_EQ(Find("models//a.vtf"), Old("materialsrc/models/a.tga"));
	EXPECT_EQ(Find("models/none"), "<none: >");
}

TEST_F(SourceImageTest, FoundPathHasTheStoredLetterCase)
{
	MakeFile("root/old/content/mod/materialsrc/Models/Crate.TGA", "tga");
	// The name is asked for in lower case, yet the path has the capitals of the folder, the file
	// and the extension on disk.
	EXPECT_EQ(Find("models/crate"), Old("materialsrc/Models/Crate.TGA"));
}

TEST_F(SourceImageTest, BlacklistedCandidateGivesWayToTheNext)
{
	WriteBlacklist("\t\"file\"\t\"materialsrc/models/crate.tga\"\n");
	// Both images exist, and the TGA would win if it were not listed.
	MakeFile("root/old/content/mod/materialsrc/models/crate.tga", "tga");
	MakeFile("root/old/content/mod/materialsrc/models/crate.psd", "psd");
	EXPECT_EQ(Find("models/crate"), Old("materialsrc/models/crate.psd"));
}

TEST_F(SourceImageTest, BlacklistComparesTheRelativeFormWithoutCase)
{
	// One entry has backslashes and capitals, the other slashes, so the queries below match only
	// if both sides are normalised.
	WriteBlacklist("\t\"a\"\t\"materialsrc\\Models\\Crate.tga\"\n\t\"b\"\t\"materials/old.ztf\"\n");
	EXPECT_TRUE(IsContentBlacklisted("materialsrc/models/crate.TGA"));
	EXPECT_TRUE(IsContentBlacklisted(Old("MaterialSrc/models/crate.tga").c_str()));
	// An absolute path outside the content tree is taken relative to the old game tree.
	EXPECT_TRUE(IsContentBlacklisted(P("root/old/game/mod/materials/old.ztf").c_str()));
	EXPECT_FALSE(IsContentBlacklisted("materialsrc/models/crate2.tga"));
	// The tail of this path equals an entry, but the path lies under neither old tree. A
	// comparison of path endings would wrongly block it.
	EXPECT_FALSE(IsContentBlacklisted(P("elsewhere/materialsrc/models/crate.tga").c_str()));
}

TEST_F(SourceImageTest, MissingBlacklistWarnsOnceAndBlocksNothing)
{
	// One capture spans both queries, so the exact comparison at the end also proves that the
	// second query stayed silent.
	WarningCapture capture;
	EXPECT_FALSE(IsContentBlacklisted("materialsrc/a.tga"));
	WriteBlacklist("\t\"a\"\t\"materialsrc/a.tga\"\n"); // too late: a failed load is not retried this run
	EXPECT_FALSE(IsContentBlacklisted("materialsrc/a.tga"));
	EXPECT_EQ(capture.m_Text, "Unable to load quarn1import_blacklist.txt!\n");
}

TEST_F(SourceImageTest, BlacklistFileWithoutTheBlockWarns)
{
	// The file itself loads here; only the block is missing, which has its own message and
	// likewise blocks nothing.
	MakeFile("root/new/game/mod/quarn1import_blacklist.txt", "\"blacklist\"\n{\n\t\"a\"\t\"b\"\n}\n");
	WarningCapture capture;
	EXPECT_FALSE(IsContentBlacklisted("materialsrc/a.tga"));
	EXPECT_EQ(capture.m_Text, "Unable to find key \"contentblacklist\" in quarn1import_blacklist.txt!\n");
}

// The depot of the old content tree says how each image is stored: text (0) damaged the image's bytes.
TEST_F(SourceImageTest, ImageStoredAsTextInTheDepotIsBlacklisted)
{
	// An entry that matches none of the images keeps the missing-file and missing-block warnings
	// out of the capture, which is compared exactly below.
	WriteBlacklist("\t\"a\"\t\"materialsrc/unrelated.tga\"\n");
	MakeFile("root/old/content/mod/materialsrc/text.psd", "psd");
	MakeFile("root/old/content/mod/materialsrc/binary.psd", "psd");
	MakeFile("root/old/content/mod/materialsrc/text.png", "png");
	MakeFile("root/old/content/mod/materialsrc/Mixed.TGA", "tga");
	// Each row names a file relative to the depot root, and its last field is the storage type
	// that decides the outcome.
	ASSERT_NE(UseLocalDepot("root/old", "file\tcontent/mod/materialsrc/text.psd\t1\t1\tadd\t0\n"
	                                    "file\tcontent/mod/materialsrc/binary.psd\t1\t1\tadd\t3\n"
	                                    "file\tcontent/mod/materialsrc/text.png\t1\t1\tadd\t0\n"
	                                    "file\tcontent/mod/materialsrc/Mixed.TGA\t1\t1\tadd\t0\n"),
	          nullptr);
	WarningCapture capture;
	EXPECT_TRUE(IsContentBlacklisted("materialsrc/text.psd"));
	EXPECT_EQ(capture.m_Text, "BAD P4 DATA! Found file that should be binary checked in as text in p4! Not using this "
	                          "file. " +
	                              Old("materialsrc/text.psd") + "\n");
	EXPECT_FALSE(IsContentBlacklisted("materialsrc/binary.psd"));
	// Its depot row says text, as for the damaged PSD, but a PNG is let through.
	EXPECT_FALSE(IsContentBlacklisted("materialsrc/text.png")); // never asked about
	// The query is in lower case and absolute, while both the disk and the depot row have
	// Mixed.TGA; the row must still be found.
	EXPECT_TRUE(IsContentBlacklisted(Old("materialsrc/mixed.tga").c_str()));
	EXPECT_NE(capture.m_Text.find(Old("materialsrc/Mixed.TGA")), std::string::npos); // named as stored
	// Not in the depot: the query fails, so the image is usable.
	MakeFile("root/old/content/mod/materialsrc/new.tga", "tga");
	EXPECT_FALSE(IsContentBlacklisted("materialsrc/new.tga"));
	// The lookup skips the damaged PSD.
	EXPECT_EQ(Find("text"), Old("materialsrc/text.png"));
}

TEST_F(SourceImageTest, LoadPrefersTheTgaAndFallsBackToThePsd)
{
	MakeFile("root/old/content/mod/materialsrc/good.tga", texturetest::MakeTga(3, 2));
	MakeFile("root/old/content/mod/materialsrc/good.psd", texturetest::MakePsd(5, 5, ""));
	// The broken TGA has a sound PSD beside it, so the load below has something to fall back to.
	MakeFile("root/old/content/mod/materialsrc/broken.tga", "not a TGA, too short");
	MakeFile("root/old/content/mod/materialsrc/broken.psd", texturetest::MakePsd(4, 2, "", 0x40));
	MakeFile("root/old/content/mod/materialsrc/pngonly.png", "png");

	ByteBitmap_t image;
	CUtlString path;
	ASSERT_TRUE(LoadSourceImageForTexture(image, "good", path));
	EXPECT_EQ(std::string(path.Get()), Old("materialsrc/good.tga"));
	// The size is asserted, not just expected, because the loop below reads 3 * 2 * 4 = 24 bytes
	// from the buffer.
	ASSERT_EQ(image.m_nWidth, 3);
	ASSERT_EQ(image.m_nHeight, 2);
	EXPECT_EQ(image.m_ImageFormat, IMAGE_FORMAT_RGBA8888);
	// The writer stored RGBA pixels counting up; gamma 2.2 to 2.2 keeps every byte.
	for (int i = 0; i < 3 * 2 * 4; ++i)
		EXPECT_EQ(image.m_pBuffer[i], uint8(i * 7 + 1)) << i;

	// The bitmap still holds the 3 x 2 picture of the load before, so this also shows that a used
	// bitmap can be loaded again.
	ASSERT_TRUE(LoadSourceImageForTexture(image, "broken", path));
	EXPECT_EQ(std::string(path.Get()), Old("materialsrc/broken.psd"));
	ASSERT_EQ(image.m_nWidth, 4);
	EXPECT_EQ(image.m_pBuffer[0], 0x40);
	EXPECT_EQ(image.m_pBuffer[3], 0xff);

	// The lookup accepts a PNG but the loader does not. The path still held broken.psd, so the
	// empty string shows that a failure clears it.
	EXPECT_FALSE(LoadSourceImageForTexture(image, "pngonly", path));
	EXPECT_STREQ(path.Get(), "");
}

// A TGA whose header reads but whose pixels cannot be decoded has already sized the bitmap; the PSD still replaces
// it whole.
TEST_F(SourceImageTest, LoadGoesOnToThePsdAfterATgaThatFailsPastItsHeader)
{
	// An 18-byte header and 4 * 4 * 4 = 64 pixel bytes. The cases below each damage a copy of it:
	// one byte short, packets cut after 6 bytes, width zero, or a depth that does not fit the
	// pixels.
	const std::string good = texturetest::MakeTga(4, 4);
	std::string runLength = good;
	runLength[2] = 10; // run-length true colour: the plain pixels read as packets that run past the end
	std::string noWidth = good;
	// Bytes 12 and 13 are the width, low byte first.
	noWidth[12] = noWidth[13] = 0;
	std::string depth16 = good;
	// Byte 16 is the number of bits per pixel.
	depth16[16] = 16;
	const struct
	{
		const char* m_pName;
		std::string m_Tga;
	} cases[] = {
	    {"short_pixels", good.substr(0, 18 + 4 * 4 * 4 - 1)},
	    {"short_packets", runLength.substr(0, 24)},
	    {"no_width", noWidth},
	    {"depth16", depth16},
	};
	for (const auto& c : cases)
	{
		const std::string name = std::string("damaged/") + c.m_pName;
		MakeFile("root/old/content/mod/materialsrc/" + name + ".tga", c.m_Tga);
		MakeFile("root/old/content/mod/materialsrc/" + name + ".psd", texturetest::MakePsd(3, 2, "", 0x40));
		ByteBitmap_t image;
		CUtlString path;
		ASSERT_TRUE(LoadSourceImageForTexture(image, name.c_str(), path)) << c.m_pName;
		EXPECT_EQ(std::string(path.Get()), Old("materialsrc/" + name + ".psd")) << c.m_pName;
		// The PSD is 3 x 2 and the TGA 4 x 4, so a size left over from the failed TGA would show
		// here.
		ASSERT_EQ(image.m_nWidth, 3) << c.m_pName;
		ASSERT_EQ(image.m_nHeight, 2) << c.m_pName;
		EXPECT_EQ(image.m_ImageFormat, IMAGE_FORMAT_RGBA8888) << c.m_pName;
		for (int i = 0; i < 3 * 2; ++i)
			EXPECT_EQ(image.m_pBuffer[i * 4], 0x40) << c.m_pName << " pixel " << i;
	}
	// Without a PSD beside it the damaged TGA gives nothing.
	MakeFile("root/old/content/mod/materialsrc/alone.tga", good.substr(0, 40));
	// The file was cut to 40 bytes, which leaves 22 of the 64 pixel bytes.
	ByteBitmap_t image;
	CUtlString path;
	EXPECT_FALSE(LoadSourceImageForTexture(image, "alone", path));
	EXPECT_STREQ(path.Get(), "");
}

TEST_F(SourceImageTest, LoadTgaIntoBitmapNeedsEveryStep)
{
	MakeFile("root/old/content/mod/a.tga", texturetest::MakeTga(2, 2));
	ByteBitmap_t image;
	EXPECT_TRUE(LoadTGAIntoBitmap("a.tga", "IMPORT_CONTENT", image, IMAGE_FORMAT_BGRA8888, 2.2f));
	EXPECT_EQ(image.m_ImageFormat, IMAGE_FORMAT_BGRA8888);
	// The first pixel is stored as R 1, G 8, B 15, A 22, so in BGRA order the buffer starts with
	// 15.
	EXPECT_EQ(image.m_pBuffer[0], uint8(2 * 7 + 1)); // blue first
	EXPECT_FALSE(LoadTGAIntoBitmap("missing.tga", "IMPORT_CONTENT", image, IMAGE_FORMAT_RGBA8888, 2.2f));
	// A whole 2 x 2 file has 18 + 16 = 34 bytes; 30 bytes hold only three of the four pixels.
	MakeFile("root/old/content/mod/b.tga", texturetest::MakeTga(2, 2).substr(0, 30));
	EXPECT_FALSE(LoadTGAIntoBitmap("b.tga", "IMPORT_CONTENT", image, IMAGE_FORMAT_RGBA8888, 2.2f));
}

// A damaged header may promise a picture its file cannot hold: the image is not sized (hundreds of megabytes here)
// for pixels that are never there, and a failed load leaves no uninitialised picture behind.
TEST_F(SourceImageTest, LoadTgaIntoBitmapRefusesAHeaderLargerThanItsFile)
{
	std::string tga = texturetest::MakeTga(2, 2);
	// The loop below writes to bytes 12 to 15, which must exist.
	ASSERT_GE(tga.size(), 18u);
	for (const int offset : {12, 14}) // width and height, little-endian
	{
		tga[std::size_t(offset)] = char(0x00);
		// 0x2000 is 8192, and 8192 * 8192 pixels of 4 bytes come to 256 MiB, promised by a file of
		// a few dozen bytes.
		tga[std::size_t(offset) + 1] = char(0x20); // 8192
	}
	MakeFile("root/old/content/mod/huge.tga", tga);
	ByteBitmap_t image;
	EXPECT_FALSE(LoadTGAIntoBitmap("huge.tga", "IMPORT_CONTENT", image, IMAGE_FORMAT_RGBA8888, 2.2f));
	// The bitmap must be as empty as when it was created: no buffer and no size.
	EXPECT_EQ(image.m_pBuffer, nullptr);
	EXPECT_EQ(image.m_nWidth, 0);
	EXPECT_EQ(image.m_nHeight, 0);
}
