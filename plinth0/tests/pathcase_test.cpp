/*
 * Builds a small folder tree for each path test and checks how a path asked for in any letter case
 * maps to the names stored on disk. The fixture makes the folders before the files inside them;
 * the tests then resolve spellings through Plat_ResolvePathCase or open them through Z_fopenUTF8,
 * and compare with the stored names or with plain stat and lstat. Two further tests need no tree:
 * one checks temporary file creation, the other the column count kept for stdout. The tree relies
 * on a case-sensitive file system, since three of its folders differ only in case.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>
#include <plinth0/strtools_file.h>
#include <testsupport/scratchfolder.h>

namespace
{
class PathCaseTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A fatal failure here ends the set-up and gtest skips the test body, so nothing is made
		// under an empty root.
		ASSERT_FALSE(m_Root.empty());
		Mkdir("Game");
		Mkdir("Game/Maps");
		// Several case variants of one name: the smallest in byte order ("MODELS" < "Models" < "models") wins.
		Mkdir("Game/models");
		// This variant stays empty, while the other two each hold a Crate.mdl of a different
		// length, so a wrong choice of folder shows.
		Mkdir("Game/Models");
		Mkdir("Game/MODELS");
		Write("Game/Maps/Level01.Map", "map");
		Write("Game/MODELS/Crate.mdl", "upper");
		Write("Game/models/Crate.mdl", "lower");
	}
	// Makes one level only, so a parent has to be made before its children. A failed assertion
	// leaves just this helper: SetUp goes on with the failure recorded.
	void Mkdir(const char* rel) { ASSERT_EQ(::mkdir((m_Root + "/" + rel).c_str(), 0700), 0); }
	void Write(const char* rel, const char* text) { m_Scratch.Write(rel, text); }

	testsupport::CScratchFolder m_Scratch{"pathcase"};
	// Must stay declared after m_Scratch: members are initialised in declaration order, and this
	// one reads the scratch folder's root.
	const std::string m_Root = m_Scratch.Root();
};
} // namespace

TEST_F(PathCaseTest, ExactPathIsKept)
{
	CBufferString out;
	EXPECT_TRUE(Plat_ResolvePathCase((m_Root + "/Game/Maps/Level01.Map").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), m_Root + "/Game/Maps/Level01.Map");
}

TEST_F(PathCaseTest, MissingComponentsAreMatchedCaseBlind)
{
	CBufferString out;
	// Backslashes separate folders too, and the answer comes back with forward slashes.
	EXPECT_TRUE(Plat_ResolvePathCase((m_Root + "\\GAME\\maps\\level01.map").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), m_Root + "/Game/Maps/Level01.Map");
}

TEST_F(PathCaseTest, SmallestByteOrderWinsAmongVariants)
{
	CBufferString out;
	EXPECT_TRUE(Plat_ResolvePathCase((m_Root + "/game/mOdElS/crate.MDL").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), m_Root + "/Game/MODELS/Crate.mdl");
}

TEST_F(PathCaseTest, NewFileKeepsItsCaseUnderExistingFolders)
{
	CBufferString out;
	// False means that the whole path does not exist, yet the answer is still filled in: GAME and
	// maps take their stored case, and the unmatched name stays as typed.
	EXPECT_FALSE(Plat_ResolvePathCase((m_Root + "/GAME/maps/NewFile.TXT").c_str(), out));
	EXPECT_EQ(std::string(out.Get()), m_Root + "/Game/Maps/NewFile.TXT");
	EXPECT_FALSE(Plat_ResolvePathCase((m_Root + "/game/NoDir/sub/x").c_str(), out));
	// After the first part without a match, the rest is kept as spelt.
	EXPECT_EQ(std::string(out.Get()), m_Root + "/Game/NoDir/sub/x");
}

TEST_F(PathCaseTest, CharBufferFormIsBounded)
{
	char small[8];
	// The folder exists, but its path does not fit in 8 bytes with the terminator. The call then
	// fails and leaves an empty string, not a cut-off path.
	EXPECT_FALSE(Plat_ResolvePathCase((m_Root + "/Game").c_str(), small, sizeof(small)));
	EXPECT_STREQ(small, "");
	char big[MAX_PATH];
	EXPECT_TRUE(Plat_ResolvePathCase((m_Root + "/game").c_str(), big, sizeof(big)));
	EXPECT_EQ(std::string(big), m_Root + "/Game");
}

TEST_F(PathCaseTest, DriveLettersNeverExist)
{
	CBufferString out;
	EXPECT_FALSE(Plat_ResolvePathCase("c:\\game\\x.txt", out));
}

TEST_F(PathCaseTest, FopenReadsInAnyCaseAndWritesNewFiles)
{
	FILE* f = Z_fopenUTF8((m_Root + "\\game\\MAPS\\level01.map").c_str(), "rt");
	ASSERT_NE(f, nullptr);
	char text[8] = {};
	// Reads at most 7 bytes into the zeroed array of 8, so the text stays terminated for the
	// comparison below.
	EXPECT_EQ(std::fread(text, 1, sizeof(text) - 1, f), 3u);
	EXPECT_STREQ(text, "map");
	Z_fclose(f);

	f = Z_fopenUTF8((m_Root + "/GAME/maps/Out.txt").c_str(), "wt");
	ASSERT_NE(f, nullptr);
	Z_fwrite("x", 1, 1, f);
	Z_fclose(f);
	struct stat st;
	// Plain stat matches case exactly, so this proves that the new file went into the stored
	// Game/Maps and not into a new GAME/maps.
	EXPECT_EQ(::stat((m_Root + "/Game/Maps/Out.txt").c_str(), &st), 0);
	EXPECT_EQ(Z_fopenUTF8((m_Root + "/missing.txt").c_str(), "rb"), nullptr);
}

TEST(StringsFile, TmpnamCreatesAPrivateFile)
{
	char a[MAX_PATH], b[MAX_PATH];
	// The file exists once the call returns, which is why the test has to unlink both names.
	ASSERT_NE(Z_tmpnam(a, sizeof(a)), nullptr);
	ASSERT_NE(Z_tmpnam(b, sizeof(b)), nullptr);
	EXPECT_STRNE(a, b);
	struct stat st;
	ASSERT_EQ(::stat(a, &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_EQ(st.st_size, 0);
	::unlink(a);
	::unlink(b);
	char tiny[4];
	// A buffer too short for the name gives null.
	EXPECT_EQ(Z_tmpnam(tiny, sizeof(tiny)), nullptr);
}

TEST(StringsFile, StdoutColumnCounting)
{
	// Starts with a line end because earlier output in this process may have left the column
	// anywhere.
	Z_fwrite("\n", 1, 1, Z_Get_stdout());
	EXPECT_EQ(Z_GetStdoutColumn(), 0);
	Z_fwrite("abc", 1, 3, Z_Get_stdout());
	EXPECT_EQ(Z_GetStdoutColumn(), 3);
	Z_fwrite("de\nf", 1, 4, Z_Get_stdout());
	// The column was 3; "de" moves it to 5, the line end resets it to 0 and "f" makes it 1.
	EXPECT_EQ(Z_GetStdoutColumn(), 1);
	Z_fwrite("gh", 1, 2, Z_Get_stdout());
	EXPECT_EQ(Z_GetStdoutColumn(), 3);
	// Several lines in one write: only the text after the last line end counts.
	Z_fwrite("i\njk\n\nlmnop", 1, 11, Z_Get_stdout());
	EXPECT_EQ(Z_GetStdoutColumn(), 5);
	Z_fwrite("q\n", 1, 2, Z_Get_stdout());
	EXPECT_EQ(Z_GetStdoutColumn(), 0);
	Z_fwrite("", 1, 0, Z_Get_stdout());
	// An empty write leaves the column as it was.
	EXPECT_EQ(Z_GetStdoutColumn(), 0);
	Z_fwrite("\n", 1, 1, Z_Get_stdout());
	Z_fflush(Z_Get_stdout());
	EXPECT_EQ(Z_GetStdoutColumn(), 0);
	EXPECT_EQ(Z_fileno(Z_Get_stderr()), 2);
}

// Where a folder is missing, the walk may start at any leading folder that exists as given: the answer is the one a
// walk from the root gives, through files, links and dot segments alike. Each path is asked twice, the second time
// from the kept resolution.
TEST_F(PathCaseTest, MissingFoldersResolveAsAWalkFromTheRootDoes)
{
	// The link's target is relative, so it is taken from the link's own folder, Game. The second
	// link points at nothing but still counts as an entry that can be matched.
	ASSERT_EQ(::symlink("Maps", (m_Root + "/Game/ToMaps").c_str()), 0);
	ASSERT_EQ(::symlink("nowhere", (m_Root + "/Game/dangling").c_str()), 0);
	struct Case_t
	{
		const char* m_pGiven;
		bool m_bExists;
		const char* m_pResolved;
	};
	// Repeated slashes shrink to one, while dot-dot parts and a trailing slash stay in the answer.
	// A file in the middle of a path is matched like a folder, but nothing is found below it.
	const Case_t cases[] = {
	    {"/Game/Maps/new/deeper/x.txt", false, "/Game/Maps/new/deeper/x.txt"},
	    {"/game/maps/new/deeper/x.txt", false, "/Game/Maps/new/deeper/x.txt"},
	    {"/Game/Maps/NEW/deeper/", false, "/Game/Maps/NEW/deeper/"},
	    {"/Game/maps/Level01.Map/sub/x", false, "/Game/Maps/Level01.Map/sub/x"},
	    {"/Game/dangling/sub/x", false, "/Game/dangling/sub/x"},
	    {"/game/DANGLING/sub/x", false, "/Game/dangling/sub/x"},
	    {"/Game/ToMaps/New/x", false, "/Game/ToMaps/New/x"},
	    {"/game/tomaps/level01.map", true, "/Game/ToMaps/Level01.Map"},
	    {"/Game/Maps/../maps/level01.map", true, "/Game/Maps/../Maps/Level01.Map"},
	    {"/Game/Maps/../NoDir/sub/x", false, "/Game/Maps/../NoDir/sub/x"},
	    {"/Game/Maps//new//x", false, "/Game/Maps/new/x"},
	};
	for (int round = 0; round < 2; ++round)
	{
		for (const Case_t& c : cases)
		{
			CBufferString out;
			EXPECT_EQ(Plat_ResolvePathCase((m_Root + c.m_pGiven).c_str(), out), c.m_bExists) << c.m_pGiven;
			EXPECT_EQ(std::string(out.Get()), m_Root + c.m_pResolved) << c.m_pGiven << " round " << round;
		}
	}
}

// The resolution hands over its own lstat of what it found, however it found it; a miss leaves the record as it was.
TEST_F(PathCaseTest, ResolutionHandsOverTheLstatOfWhatItFound)
{
	ASSERT_EQ(::symlink("Maps", (m_Root + "/Game/ToMaps").c_str()), 0);
	struct Case_t
	{
		const char* m_pGiven;
		const char* m_pStatOf; // null: not found
	};
	// An exact spelling beats the smallest variant: "models" exists as given, so its own Crate.mdl
	// is expected, whereas "mOdElS" falls to MODELS. For toMaps the record is that of the link
	// itself, not of the folder it points to.
	const Case_t cases[] = {
	    {"/Game/Maps/Level01.Map", "/Game/Maps/Level01.Map"},
	    {"/GAME/maps/LEVEL01.map", "/Game/Maps/Level01.Map"},
	    {"/game/mOdElS/crate.MDL", "/Game/MODELS/Crate.mdl"},
	    {"/game/models/crate.mdl", "/Game/models/Crate.mdl"},
	    {"/Game/toMaps", "/Game/ToMaps"},
	    {"/game/maps/", "/Game/Maps"},
	    {"/Game/Maps/missing.txt", nullptr},
	    {"/game/nodir/x", nullptr},
	};
	for (int round = 0; round < 2; ++round)
	{
		for (const Case_t& c : cases)
		{
			struct stat entry = {};
			entry.st_mode = 0;
			// A marker value: a miss must leave both it and the zero mode untouched.
			entry.st_ino = 12345;
			CBufferString out;
			const bool found = Plat_ResolvePathCase((m_Root + c.m_pGiven).c_str(), out, &entry);
			// Has to be fatal, since a wrong "found" would go on to join a null m_pStatOf to the
			// root.
			ASSERT_EQ(found, c.m_pStatOf != nullptr) << c.m_pGiven;
			if (!found)
			{
				EXPECT_EQ(entry.st_mode, 0u) << c.m_pGiven;
				EXPECT_EQ(entry.st_ino, 12345u) << c.m_pGiven;
				continue;
			}
			struct stat expected;
			// lstat, unlike stat, does not follow the final link, which the ToMaps case depends
			// on.
			ASSERT_EQ(::lstat((m_Root + c.m_pStatOf).c_str(), &expected), 0) << c.m_pStatOf;
			EXPECT_EQ(entry.st_ino, expected.st_ino) << c.m_pGiven << " round " << round;
			EXPECT_EQ(entry.st_mode, expected.st_mode) << c.m_pGiven;
			EXPECT_EQ(entry.st_size, expected.st_size) << c.m_pGiven;
		}
	}
}
