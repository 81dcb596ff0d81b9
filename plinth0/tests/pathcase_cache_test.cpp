// Case resolution keeps folder listings between look-ups: every answer must still follow the folders as they are now,
// whoever changed them and however soon after the last look-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_files.h>
#include <plinth0/strtools_file.h>
#include <testsupport/scratchfolder.h>

namespace
{
struct Answer_t
{
	bool m_bExists;
	std::string m_Path;
};

class PathCaseCacheTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_FALSE(m_Root.empty());
		m_Scratch.Write("Game/Maps/Level01.Map", "map");
		m_Scratch.Write("Game/Sounds/b.wav", "b");
	}

	Answer_t Resolve(const std::string& relative) const
	{
		CBufferString out;
		const bool exists = Plat_ResolvePathCase((m_Root + "/" + relative).c_str(), out);
		return {exists, out.Get()};
	}
	// Asserts one answer; the message names the spelling asked for.
	void Expect(const std::string& relative, bool exists, const std::string& stored) const
	{
		const Answer_t answer = Resolve(relative);
		EXPECT_EQ(answer.m_bExists, exists) << relative;
		EXPECT_EQ(answer.m_Path, m_Root + "/" + stored) << relative;
	}
	// A plain OS call, as another program would make it: the cache hears nothing of it.
	void Create(const std::string& relative) const
	{
		const int fd = ::open((m_Root + "/" + relative).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
		ASSERT_GE(fd, 0) << relative;
		::close(fd);
	}
	void Rename(const std::string& from, const std::string& to) const
	{
		ASSERT_EQ(::rename((m_Root + "/" + from).c_str(), (m_Root + "/" + to).c_str()), 0) << from;
	}

	testsupport::CScratchFolder m_Scratch{"pathcase_cache"};
	const std::string m_Root = m_Scratch.Root();
};
} // namespace

TEST_F(PathCaseCacheTest, SameAnswersColdWarmAndAfterForgetting)
{
	struct Case
	{
		const char* m_pGiven;
		bool m_bExists;
		const char* m_pStored;
	};
	const Case cases[] = {
	    {"Game/Maps/Level01.Map", true, "Game/Maps/Level01.Map"},
	    {"game/maps/level01.map", true, "Game/Maps/Level01.Map"},
	    {"GAME//MAPS//LEVEL01.MAP", true, "Game/Maps/Level01.Map"},
	    {"game/./maps/level01.map", true, "Game/./Maps/Level01.Map"},
	    {"game/sounds/../maps/level01.map", true, "Game/Sounds/../Maps/Level01.Map"},
	    {"game/maps/", true, "Game/Maps/"},
	    {"game/maps/New.txt", false, "Game/Maps/New.txt"},
	    {"game/NoSuch/deeper/x.txt", false, "Game/NoSuch/deeper/x.txt"},
	    {"game/maps/level01.map/inside", false, "Game/Maps/Level01.Map/inside"},
	};
	for (int pass = 0; pass < 3; ++pass)
	{
		if (pass == 2)
			Plat_PathCaseForgetListings();
		for (const Case& c : cases)
			Expect(c.m_pGiven, c.m_bExists, c.m_pStored);
	}
}

TEST_F(PathCaseCacheTest, FileCreatedAfterAMissIsFoundInAnyCase)
{
	Expect("game/maps/newfile.txt", false, "Game/Maps/newfile.txt");
	Create("Game/Maps/NewFile.TXT");
	Expect("game/maps/newfile.txt", true, "Game/Maps/NewFile.TXT");
	Expect("Game/Maps/NewFile.TXT", true, "Game/Maps/NewFile.TXT");
}

TEST_F(PathCaseCacheTest, SmallerSpellingCreatedLaterWins)
{
	Expect("game/sounds/B.WAV", true, "Game/Sounds/b.wav");
	Create("Game/Sounds/B.wav"); // 'B' sorts before 'b'
	Expect("game/sounds/B.WAV", true, "Game/Sounds/B.wav");
	// Each spelling that exists as given is still itself.
	Expect("Game/Sounds/b.wav", true, "Game/Sounds/b.wav");
}

TEST_F(PathCaseCacheTest, RenamedAndRemovedFilesAreSeen)
{
	Expect("game/maps/LEVEL01.MAP", true, "Game/Maps/Level01.Map");
	Rename("Game/Maps/Level01.Map", "Game/Maps/Level02.Map");
	Expect("game/maps/LEVEL01.MAP", false, "Game/Maps/LEVEL01.MAP");
	Expect("game/maps/level02.map", true, "Game/Maps/Level02.Map");
	ASSERT_EQ(::unlink((m_Root + "/Game/Maps/Level02.Map").c_str()), 0);
	Expect("game/maps/level02.map", false, "Game/Maps/level02.map");
}

TEST_F(PathCaseCacheTest, RenamedAndRecreatedFoldersAreSeen)
{
	Expect("game/maps/level01.map", true, "Game/Maps/Level01.Map");
	Rename("Game/Maps", "Game/Levels");
	Expect("game/maps/level01.map", false, "Game/maps/level01.map");
	Expect("game/levels/level01.map", true, "Game/Levels/Level01.Map");

	// The same folder name back in another case, with the file in yet another.
	ASSERT_EQ(::mkdir((m_Root + "/Game/MAPS").c_str(), 0755), 0);
	Create("Game/MAPS/LEVEL01.map");
	Expect("game/maps/level01.map", true, "Game/MAPS/LEVEL01.map");

	// A folder spelled exactly as asked appears beside the case match: the exact spelling wins from now on.
	ASSERT_EQ(::mkdir((m_Root + "/game").c_str(), 0755), 0);
	Expect("game/maps/level01.map", false, "game/maps/level01.map");
}

TEST_F(PathCaseCacheTest, FolderMissingAtFirstLookupIsFoundOnceMade)
{
	Expect("game/textures/wall.ztf", false, "Game/textures/wall.ztf");
	ASSERT_EQ(::mkdir((m_Root + "/Game/Textures").c_str(), 0755), 0);
	Expect("game/textures/wall.ztf", false, "Game/Textures/wall.ztf");
	Create("Game/Textures/Wall.ztf");
	Expect("game/textures/wall.ztf", true, "Game/Textures/Wall.ztf");
	ASSERT_EQ(::unlink((m_Root + "/Game/Textures/Wall.ztf").c_str()), 0);
	ASSERT_EQ(::rmdir((m_Root + "/Game/Textures").c_str()), 0);
	Expect("game/textures/wall.ztf", false, "Game/textures/wall.ztf");
}

// Writes right after a miss, through our own calls, many times over: each new file is seen at once.
TEST_F(PathCaseCacheTest, OwnWritesRightAfterAMissAreSeen)
{
	for (int i = 0; i < 50; ++i)
	{
		const std::string lower = "game/maps/out" + std::to_string(i) + ".txt";
		const std::string stored = "Game/Maps/OUT" + std::to_string(i) + ".txt";
		ASSERT_FALSE(Resolve(lower).m_bExists) << lower;
		FILE* f = Z_fopenUTF8((m_Root + "/" + stored).c_str(), "wb");
		ASSERT_NE(f, nullptr);
		Z_fclose(f);
		Expect(lower, true, stored);
		ASSERT_TRUE(Plat_RemoveFile((m_Root + "/" + lower).c_str()));
		Expect(lower, false, "Game/Maps/out" + std::to_string(i) + ".txt");
	}
}

// Relative paths follow the current folder: the same text names another tree after a change of folder.
TEST_F(PathCaseCacheTest, RelativePathsFollowTheCurrentFolder)
{
	m_Scratch.Write("other/GAME/maps/LEVEL01.map", "other");
	char cwd[4096];
	ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
	const char* given = "game/maps/level01.map";
	std::vector<std::string> answers;
	for (const std::string& folder : {m_Root, m_Root + "/other", m_Root})
	{
		ASSERT_EQ(::chdir(folder.c_str()), 0);
		CBufferString out;
		EXPECT_TRUE(Plat_ResolvePathCase(given, out)) << folder;
		answers.push_back(out.Get());
	}
	ASSERT_EQ(::chdir(cwd), 0);
	EXPECT_EQ(answers, (std::vector<std::string>{"Game/Maps/Level01.Map", "GAME/maps/LEVEL01.map",
	                                             "Game/Maps/Level01.Map"}));
}

// Our own writes into a folder update its kept listing: case-blind look-ups between them never read it again, and
// each answer follows the folder as it is now.
TEST_F(PathCaseCacheTest, OwnWritesUpdateTheListingInsteadOfReadingItAgain)
{
	ASSERT_FALSE(Resolve("game/maps/out_first.txt").m_bExists); // reads the listing of Game/Maps
	const uint64 read = Plat_PathCaseListingsRead();
	for (int i = 0; i < 60; ++i)
	{
		const std::string stored = "Game/Maps/Out_" + std::to_string(i) + ".TXT";
		const std::string asked = "game/maps/out_" + std::to_string(i) + ".txt";
		ASSERT_FALSE(Resolve(asked).m_bExists) << asked;
		FILE* f = Z_fopenUTF8((m_Root + "/" + stored).c_str(), "wb");
		ASSERT_NE(f, nullptr) << stored;
		Z_fclose(f);
		Expect(asked, true, stored);
		if (i % 3 == 0)
		{
			ASSERT_TRUE(Plat_RemoveFile((m_Root + "/" + asked).c_str()));
			Expect(asked, false, "Game/Maps/out_" + std::to_string(i) + ".txt");
		}
	}
	Expect("game/maps/level01.map", true, "Game/Maps/Level01.Map");
	EXPECT_EQ(Plat_PathCaseListingsRead(), read);
}

// A change another program made before one of ours is not hidden by ours: the listing it outdated is read again.
// (A new subfolder moves the folder's link count, so this holds whatever the time stamps' grain.)
TEST_F(PathCaseCacheTest, AnOutsideChangeBeforeAnOwnWriteIsStillSeen)
{
	Expect("game/maps/textures", false, "Game/Maps/textures");
	ASSERT_EQ(::mkdir((m_Root + "/Game/Maps/Textures").c_str(), 0755), 0);
	// Named exactly, so no look-up in the folder comes between the two changes.
	ASSERT_TRUE(Plat_RemoveFile((m_Root + "/Game/Maps/Level01.Map").c_str()));
	Expect("game/maps/textures", true, "Game/Maps/Textures");
	Expect("game/maps/level01.map", false, "Game/Maps/level01.map");
}

// Of two spellings of one name the smallest answers; removing it through our own call brings the other forward.
TEST_F(PathCaseCacheTest, RemovingTheSmallestSpellingBringsTheNextForward)
{
	Create("Game/Sounds/B.wav");
	Expect("game/sounds/b.WAV", true, "Game/Sounds/B.wav");
	const uint64 read = Plat_PathCaseListingsRead();
	ASSERT_TRUE(Plat_RemoveFile((m_Root + "/Game/Sounds/B.wav").c_str()));
	Expect("game/sounds/b.WAV", true, "Game/Sounds/b.wav");
	ASSERT_TRUE(Plat_RemoveFile((m_Root + "/Game/Sounds/b.wav").c_str()));
	Expect("game/sounds/b.WAV", false, "Game/Sounds/b.WAV");
	EXPECT_EQ(Plat_PathCaseListingsRead(), read);
}
