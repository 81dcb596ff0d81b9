// Paths as the importer shows them: '/' only, and the letter case stored on disk for what exists.
#include "implib_test_env.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/pathmapping.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace implibtest;

namespace
{
class DisplayPathTest : public ImportLibTest
{
protected:
	std::string Shown(const std::string& path) const { return CDisplayPath(path.c_str()).Get(); }
	static std::string Lower(std::string text)
	{
		for (char& c : text)
			c = char(std::tolower(static_cast<unsigned char>(c)));
		return text;
	}
	static std::string Back(std::string text)
	{
		for (char& c : text)
			c = c == '/' ? '\\' : c;
		return text;
	}
};
} // namespace

TEST_F(DisplayPathTest, ExistingFoldersAndFilesInTheirStoredCase)
{
	MakeFile("Mods/Build/Release/game/Quarn2Mod/Cloth/Banner.txt", "x");
	MakeFile("Mods/Build/Release/game/Quarn2Mod/cloth.txt", "x");
	const std::string root = P("");
	const struct
	{
		std::string m_Given;
		std::string m_Shown;
	} cases[] = {
	    // Lower-cased on the way to the new tree, with backslashes: every existing part in its stored case.
	    {Back(P("Mods/build/release/game/quarn2mod/cloth/banner.txt")),
	     P("Mods/Build/Release/game/Quarn2Mod/Cloth/Banner.txt")},
	    // What does not exist yet keeps the case given, below the folders that do.
	    {Back(P("Mods/build/release/game/quarn2mod/new/Thing.txt")),
	     P("Mods/Build/Release/game/Quarn2Mod/new/Thing.txt")},
	    {Back(P("mods/build/release/game/quarn2mod/cloth/")), P("Mods/Build/Release/game/Quarn2Mod/Cloth/")},
	    // Spelt as stored: as it is, separators aside; doubled separators count once.
	    {Back(P("Mods/Build/Release/game/Quarn2Mod/cloth.txt")), P("Mods/Build/Release/game/Quarn2Mod/cloth.txt")},
	    {P("Mods//Build/Release\\game/Quarn2Mod/cloth.txt"), P("Mods/Build/Release/game/Quarn2Mod/cloth.txt")},
	    // Relative and drive-letter paths only change their separators.
	    {"materials\\Brick\\wall01.zmt", "materials/Brick/wall01.zmt"},
	    {"C:\\Game\\mod\\a.txt", "C:/Game/mod/a.txt"},
	    {"", ""},
	};
	for (const auto& test : cases)
		EXPECT_EQ(Shown(test.m_Given), test.m_Shown) << test.m_Given;
	EXPECT_STREQ(CDisplayPath(nullptr).Get(), "");
	// Spelt as stored by the caller's word: separators only, the disk is not asked.
	EXPECT_STREQ(CDisplayPath("\\No\\\\Such/Dir\\File.txt", CDisplayPath::StoredSpelling_t()).Get(), "/No/Such/Dir/File.txt");
}

// A file made after its folder was first shown is found as it was made.
TEST_F(DisplayPathTest, FilesMadeLaterInAFolderShownBefore)
{
	MakeFile("Out/Scripts/a.txt", "x");
	EXPECT_EQ(Shown(Back(Lower(P("Out/Scripts/a.txt")))), P("Out/Scripts/a.txt"));
	MakeFile("Out/Scripts/B.txt", "x");
	EXPECT_EQ(Shown(Back(Lower(P("Out/Scripts/B.txt")))), P("Out/Scripts/B.txt"));
	EXPECT_EQ(Shown(Back(Lower(P("Out/Scripts/c.txt")))), P("Out/Scripts/c.txt"));
}

// A file name given from outside (an archive entry, an argument) is shown as the file is stored, also inside a
// folder spelt as stored; a name with no file keeps the case given, and of two names equal but for case the one
// spelt is the one meant.
TEST_F(DisplayPathTest, FileNamesInTheirStoredCase)
{
	MakeFile("Old/Item.zip", "x");
	MakeFile("Old/Twin.txt", "x");
	MakeFile("Old/twin.txt", "x");
	const struct
	{
		std::string m_Given;
		std::string m_Shown;
	} cases[] = {
	    {P("Old/item.zip"), P("Old/Item.zip")},
	    {Back(P("Old/ITEM.ZIP")), P("Old/Item.zip")},
	    {Back(Lower(P("Old/Item.zip"))), P("Old/Item.zip")},
	    {P("Old/Item.zip"), P("Old/Item.zip")},
	    {P("Old/twin.txt"), P("Old/twin.txt")},
	    {P("Old/Twin.txt"), P("Old/Twin.txt")},
	    {P("Old/TWIN.txt"), P("Old/Twin.txt")},
	    {P("Old/New.zip"), P("Old/New.zip")},
	};
	for (const auto& test : cases)
		EXPECT_EQ(Shown(test.m_Given), test.m_Shown) << test.m_Given;
	// Made after the folder was listed, in a case other than a listed twin's.
	MakeFile("Old/ITEM.ZIP", "x");
	EXPECT_EQ(Shown(P("Old/ITEM.ZIP")), P("Old/ITEM.ZIP"));
}

// Inside a scan's scope the paths it listed are shown as listed, and every other path as without the scope.
TEST_F(DisplayPathTest, PathsOfAScanInItsScope)
{
	MakeFile("Scan/Dir/Alpha.txt", "x");
	MakeFile("Scan/Dir/beta.txt", "x");
	MakeFile("Other/Gamma.txt", "x");
	CFileCaseCache cache;
	cache.BeginScannedFolder(Back(P("Scan/Dir/")).c_str());
	for (const char* name : {".", "..", "Alpha.txt", "beta.txt"})
		cache.AddScannedName(name);
	cache.EndScannedFolder();
	const struct
	{
		std::string m_Given;
		std::string m_Shown;
	} cases[] = {
	    {Back(P("Scan/Dir/Alpha.txt")), P("Scan/Dir/Alpha.txt")},
	    {Back(P("Scan/Dir/beta.txt")), P("Scan/Dir/beta.txt")},
	    {Back(P("Scan/Dir/alpha.txt")), P("Scan/Dir/Alpha.txt")},
	    {Back(P("scan/dir/BETA.txt")), P("Scan/Dir/beta.txt")},
	    {Back(P("other/gamma.txt")), P("Other/Gamma.txt")},
	    {"materials\\a.zmt", "materials/a.zmt"},
	};
	{
		const CDisplayPathScanScope scope(cache);
		for (const auto& test : cases)
			EXPECT_EQ(Shown(test.m_Given), test.m_Shown) << test.m_Given;
	}
	for (const auto& test : cases)
		EXPECT_EQ(Shown(test.m_Given), test.m_Shown) << "after the scope: " << test.m_Given;
}

// A name from outside may hold control characters: a message shows them escaped, so that they can neither drive the
// terminal nor split a log line, and shows everything else as it is.
TEST(DisplayText, ControlCharactersAreShownEscaped)
{
	const struct
	{
		const char* m_pGiven;
		const char* m_pShown;
	} cases[] = {
	    {"plain name.zmt", "plain name.zmt"},
	    {"materials\\brick\\wall01", "materials\\brick\\wall01"},
	    {"tab\there", "tab\\there"},
	    {"line\nbreak\r", "line\\nbreak\\r"},
	    {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
	    {"\x1b[2Jclear", "\\x1b[2Jclear"},
	    {"del\x7f", "del\\x7f"},
	    // UTF-8 text stays; the C1 controls in their UTF-8 form (here the one-byte CSI) are escaped byte by byte.
	    {"caf\xc3\xa9", "caf\xc3\xa9"},
	    {"csi\xc2\x9b" "2J", "csi\\xc2\\x9b2J"},
	    {"nbsp\xc2\xa0", "nbsp\xc2\xa0"},
	    {"", ""},
	};
	for (const auto& test : cases)
		EXPECT_STREQ(CDisplayText(test.m_pGiven).Get(), test.m_pShown) << test.m_pShown;
	EXPECT_STREQ(CDisplayText(nullptr).Get(), "");
	// Longer than any inline buffer.
	const std::string longName = std::string(300, 'a') + "\n" + std::string(300, 'b');
	EXPECT_EQ(std::string(CDisplayText(longName.c_str()).Get()), std::string(300, 'a') + "\\n" + std::string(300, 'b'));
}

TEST_F(DisplayPathTest, ControlCharactersOfAPathAreShownEscaped)
{
	MakeFile("Old/Mat\x1b[2J/a\nb.zmt", "x");
	EXPECT_EQ(Shown(Back(P("old/mat\x1b[2J/a\nb.zmt"))), P("Old/Mat\\x1b[2J/a\\nb.zmt"));
	EXPECT_EQ(Shown("materials\\bad\x1b]0;x\x07.zmt"), "materials/bad\\x1b]0;x\\x07.zmt");
	EXPECT_STREQ(CDisplayPath(P("Old/a\tb").c_str(), CDisplayPath::StoredSpelling_t()).Get(), P("Old/a\\tb").c_str());
}

// Names of a few folders shown while files are made in them, in spellings that differ only in case, against what
// the disk holds at each moment: the name as spelt where it is there, else the smallest stored spelling, else the
// name as given. Folders see a name or two and then many, so both a folder still unlisted and a listed one answer.
TEST_F(DisplayPathTest, NamesShownWhileFilesAreMadeMatchTheDisk)
{
	for (uint32_t seed = 1; seed <= 16; ++seed)
	{
		SCOPED_TRACE(testing::Message() << "seed " << seed);
		std::mt19937 random(seed);
		const std::string base = "Rand" + std::to_string(seed) + "/";
		const char* const folders[] = {"One", "Two", "Three"};
		for (const char* folder : folders)
			MakeDir(base + folder);
		const auto spelling = [&random] {
			std::string name;
			for (const char c : std::string("abc"))
				name += (random() & 1) ? char(c - 'a' + 'A') : c;
			return name + (random() % 3 == 0 ? ".TXT" : ".txt");
		};
		for (int step = 0; step < 60; ++step)
		{
			const std::string folder = base + folders[random() % 3];
			const std::string name = spelling();
			if (random() % 3 == 0)
			{
				MakeFile(folder + "/" + name, "x");
				continue;
			}
			std::string expected = name;
			if (!PathExists(P(folder + "/" + name)))
			{
				std::vector<std::string> stored;
				for (const auto& entry : std::filesystem::directory_iterator(P(folder)))
				{
					const std::string found = entry.path().filename().string();
					if (Lower(found) == Lower(name))
						stored.push_back(found);
				}
				if (!stored.empty())
					expected = *std::min_element(stored.begin(), stored.end());
			}
			EXPECT_EQ(Shown(Back(P(folder + "/" + name))), P(folder + "/" + expected)) << "step " << step;
		}
	}
}
