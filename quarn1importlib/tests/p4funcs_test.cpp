/*
 * Runs the helpers that write, copy and compare imported files, and checks both the bytes on disk
 * and what the P4 client was told. The fixture mounts an old game folder as IMPORT_GAME and new
 * folders for export, then a test works without a client, with a local depot rooted in the test
 * folder, or with a CFakeP4 that records its calls. The client is reached through the global
 * g_pP4, so tests that point it at a fake on the stack set it back to null at their end. Import
 * results are global too and are cleared around each fixture test.
 */
#include "implib_test_env.h"

#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>

#include <p4lib/fakep4.h>
#include <plinth0/commandline.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <filesystem>

using namespace implibtest;

class P4FuncsTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		SetVerbose(false);
		// Only this folder counts as an old tree here; the tests that expect the importer to exit
		// aim their writes below it.
		AddPath("root/old/game/mod", "IMPORT_GAME");
		AddPath("root/new/game/mod/_imported", "EXPORT_GAME");
		AddPath("root/new/content/mod/_imported", "EXPORT_CONTENT");
		// A result left by an earlier test could satisfy the Contains check on a target path, so
		// the list starts empty.
		GetCurrentResults().Clear();
	}
	void TearDown() override
	{
		GetCurrentResults().Clear();
		ImportLibTest::TearDown();
	}
};

TEST_F(P4FuncsTest, WriteOpensNewFileForAddInLocalDepot)
{
	IP4* client = UseLocalDepot("root");
	ASSERT_NE(client, nullptr);
	// The callback has to be in place before the write, because the write is what opens the file
	// and so fills the results.
	client->SetFileOpenedCallback(OnP4FileOpened, nullptr);
	CUtlBuffer contents;
	contents.Put("hello", 5);
	ASSERT_TRUE(WriteFileAndEditAddToPerforceSimple("scripts/New File.txt", "EXPORT_GAME", contents, nullptr));
	// The name is normalised on the way to disk: "New File.txt" is lower-cased and its space
	// becomes an underscore, giving new_file.txt.
	const std::string target = P("root/new/game/mod/_imported/scripts/new_file.txt");
	EXPECT_EQ(ReadAllText(target), "hello");
	EXPECT_EQ(client->GetOpenedAction(target.c_str()), P4_ACTION_ADD);
	// The local depot keeps its list in a text file at its root and names files relative to that
	// root, hence no "root/" in the searched text.
	EXPECT_NE(ReadAllText(P("root/.depot_local.txt")).find("new/game/mod/_imported/scripts/new_file.txt"),
	          std::string::npos);
	EXPECT_TRUE(GetCurrentResults().Contains(target.c_str(), false)); // through the file-opened callback
	client->SetFileOpenedCallback(nullptr, nullptr);

	// Written again: already opened, nothing else happens to its state.
	ASSERT_TRUE(WriteFileAndEditAddToPerforceSimple("scripts/new file.txt", "EXPORT_GAME", contents, nullptr));
	// The second name differs from the first only in letter case, so both normalise to the same
	// target, which must still be opened for add rather than for edit.
	EXPECT_EQ(client->GetOpenedAction(target.c_str()), P4_ACTION_ADD);
}

TEST_F(P4FuncsTest, WriteRefusesClimbingNameAndReportsFailedWrite)
{
	CUtlBuffer contents;
	contents.Put("x", 1);
	WarningCapture capture;
	EXPECT_FALSE(WriteFileAndEditAddToPerforceSimple("../../../../escape.txt", "EXPORT_GAME", contents, nullptr));
	// The warning quotes the name as the caller passed it, with its climbing parts intact.
	EXPECT_NE(capture.m_Text.find("../../../../escape.txt"), std::string::npos);
	EXPECT_FALSE(PathExists(P("escape.txt")));
	// A target the file system cannot create (its folder is a file) is a failure, never a success.
	MakeFile("root/new/game/mod/_imported/blocked", "file in the way");
	EXPECT_FALSE(WriteFileAndEditAddToPerforceSimple("blocked/a.txt", "EXPORT_GAME", contents, nullptr));
}

TEST_F(P4FuncsTest, CopyWithoutClientCopiesOnDisk)
{
	MakeFile("root/old/game/mod/scripts/a.txt", "old bytes");
	const std::string target = P("root/new/game/mod/_imported/scripts/a.txt");
	// Nothing in this test makes the target's scripts folder, so the copy has to create it before
	// it can write.
	ASSERT_TRUE(P4CopyFile(target.c_str(), P("root/old/game/mod/scripts/a.txt").c_str(), false));
	EXPECT_EQ(ReadAllText(target), "old bytes");
	// A missing source is an ordinary failure with a false result, unlike a target in the old
	// tree, which ends the process.
	EXPECT_FALSE(P4CopyFile(P("root/new/game/mod/_imported/b.txt").c_str(), P("root/old/game/mod/none.txt").c_str(),
	                        false));
	// EXPECT_EXIT runs the call in a child process, so the exit with code 1 is observed without
	// ending the test run.
	EXPECT_EXIT(P4CopyFile(P("root/old/game/mod/scripts/b.txt").c_str(), target.c_str(), false),
	            ::testing::ExitedWithCode(1), "Importer cannot modify quarn 1 files!");
}

TEST_F(P4FuncsTest, WritingIntoAnOldTreeStopsBeforeAnyFolderIsMade)
{
	CUtlBuffer contents;
	contents.PutString("text");
	const std::string aimed = P("root/old/game/mod/newfolder/a.txt");
	EXPECT_EXIT(WriteFileAndEditAddToPerforceSimple(aimed.c_str(), "IMPORT_GAME", contents, nullptr),
	            ::testing::ExitedWithCode(1), "Importer cannot modify quarn 1 files!");
	// The child process works on the same disk, so a folder it had made before exiting would still
	// be found here.
	EXPECT_FALSE(PathExists(P("root/old/game/mod/newfolder")));
}

TEST_F(P4FuncsTest, CopyOpensFromDepotPathAtSyncChangelist)
{
	MakeFile("root/old/game/mod/scripts/a.txt", "old");
	const std::string old = P("root/old/game/mod/scripts/a.txt");
	const std::string target = P("root/new/game/mod/_imported/scripts/a.txt");
	CFakeP4 fake;
	fake.SetDepotFile(old, 3, 1000);
	fake.m_Files[old].m_bInDepot = true;
	g_pP4 = &fake;
	SetQuarn1SyncEnabled(true);
	// The changelist is kept as text and appended to the depot path after "@", which is how "1234"
	// ends up as "@1234" in the expected call.
	SetSyncChangelist("1234");
	ASSERT_TRUE(P4CopyFile(target.c_str(), old.c_str(), false));
	// The fake forms a depot path by putting "//depot/" before the local path, so the source is
	// opened by depot path while the target stays a local path.
	const std::string expected = "OpenForCopy(//depot/" + old + "@1234," + target + ")";
	EXPECT_NE(std::find(fake.m_Calls.begin(), fake.m_Calls.end(), expected), fake.m_Calls.end());
	EXPECT_EQ(ReadAllText(target), "old"); // missing target copied on disk

	// "file(s) up-to-date" is not an error.
	fake.m_Calls.clear();
	// Both copies below see the same failed open; only the error text differs, so that text alone
	// decides between success and failure.
	fake.m_bOpenResult = false;
	fake.m_LastError = "x - file(s) up-to-date.";
	EXPECT_TRUE(P4CopyFile(target.c_str(), old.c_str(), false));
	fake.m_LastError = "x - no permission";
	WarningCapture capture;
	EXPECT_FALSE(P4CopyFile(target.c_str(), old.c_str(), false));
	EXPECT_NE(capture.m_Text.find("\tP4ERROR: x - no permission"), std::string::npos);
	g_pP4 = nullptr;
}

// An old file the depot holds but reports deleted at its revision and at head is not copied. With -retry_on_error
// the copy is tried once more: a depot that still reports it deleted fails the copy then, instead of the copy
// retrying itself until the stack runs out.
TEST_F(P4FuncsTest, ACopyOfADeletedOldFileIsRetriedOnceAtMost)
{
	MakeFile("root/old/game/mod/scripts/gone.txt", "old");
	const std::string old = P("root/old/game/mod/scripts/gone.txt");
	const std::string target = P("root/new/game/mod/_imported/scripts/gone.txt");
	CFakeP4 fake;
	fake.SetDepotFile(old, 3, 1000);
	// The depot knows the file by its depot path, where it is deleted.
	fake.SetDepotFile("//depot/" + old, 3, 1000, true);
	g_pP4 = &fake;
	const struct
	{
		const char* m_pName;
		bool m_bRetry;
		size_t m_nAttempts;
	} cases[] = {{"without the switch", false, 1}, {"with -retry_on_error", true, 2}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		const char* argv[] = {"test", "-retry_on_error"};
		// The array always holds the switch, but a count of 1 hides it from the command line, so
		// one array serves both cases.
		CommandLine()->CreateCmdLine(c.m_bRetry ? 2 : 1, const_cast<char**>(argv));
		WarningCapture capture;
		EXPECT_FALSE(P4CopyFile(target.c_str(), old.c_str(), false));
		size_t attempts = 0;
		// Each attempt prints the message once, so counting its occurrences counts the attempts.
		// Searching again from at + 1 moves past the match just found.
		for (size_t at = capture.m_Text.find("This quarn 1 file is DELETED in p4!"); at != std::string::npos;
		     at = capture.m_Text.find("This quarn 1 file is DELETED in p4!", at + 1))
			++attempts;
		EXPECT_EQ(attempts, c.m_nAttempts) << capture.m_Text;
		// The old file does exist on disk, so this shows that a deleted depot state also rules out
		// the plain disk copy.
		EXPECT_FALSE(PathExists(target));
	}
	// The command line is global to the process; without this reset later tests would run with
	// -retry_on_error.
	const char* plain[] = {"test"};
	CommandLine()->CreateCmdLine(1, const_cast<char**>(plain));
	g_pP4 = nullptr;
}

TEST_F(P4FuncsTest, CopyAndAddSetsTypesForMapAndSpriteSheetTargets)
{
	const struct
	{
		const char* old;
		const char* target;
		// %T stands for the full target path, known only at run time. The target's extension alone
		// does not decide: a .mks made from a .txt gets a type, a .mks copied from a .mks does
		// not.
		const char* expectedCall; // null: no type change
	} cases[] = {{"maps/a.zmf", "maps/a.zmap", "SetFileType(%T,0,1,-1)"},
	             {"materials/s.txt", "materials/s.mks", "SetFileType(%T,0,2,-1)"},
	             {"materials/t.mks", "materials/t.mks", nullptr}};
	for (const auto& c : cases)
	{
		MakeFile(std::string("root/old/game/mod/") + c.old, "data");
		CFakeP4 fake;
		g_pP4 = &fake;
		const std::string target = P(std::string("root/new/game/mod/_imported/") + c.target);
		ASSERT_TRUE(CopyAndAddToPerforce(target.c_str(), P(std::string("root/old/game/mod/") + c.old).c_str(), false,
		                                 false))
		    << c.old;
		bool sawType = false;
		for (const std::string& call : fake.m_Calls)
			if (call.rfind("SetFileType(", 0) == 0)
			{
				sawType = true;
				if (c.expectedCall)
				{
					std::string expected = c.expectedCall;
					expected.replace(expected.find("%T"), 2, target);
					EXPECT_EQ(call, expected);
				}
			}
		// Comparing the flag with the expectation catches a missing type change as well as one
		// made for a file that needs none.
		EXPECT_EQ(sawType, c.expectedCall != nullptr) << c.old;
		g_pP4 = nullptr;
	}
}

TEST(IdenticalFiles, ComparesBytesInProcess)
{
	ASSERT_NE(FileSystem(), nullptr);
	char a[] = "/tmp/implib_same_XXXXXX";
	char b[] = "/tmp/implib_diff_XXXXXX";
	// mkstemp overwrites the X characters with a unique suffix, so the names must be writable
	// arrays and not string literals.
	const int fa = ::mkstemp(a), fb = ::mkstemp(b);
	ASSERT_GE(fa, 0);
	ASSERT_GE(fb, 0);
	ASSERT_EQ(::write(fa, "abc", 3), 3);
	// Both files are three bytes long and differ in the last one, so comparing sizes would not be
	// enough.
	ASSERT_EQ(::write(fb, "abd", 3), 3);
	::close(fa);
	::close(fb);
	EXPECT_TRUE(FilesHaveIdenticalContents(a, a));
	EXPECT_FALSE(FilesHaveIdenticalContents(a, b));
	// A file that cannot be opened counts as different, not as an error.
	EXPECT_FALSE(FilesHaveIdenticalContents(a, "/tmp/implib_missing_file"));
	::unlink(a);
	::unlink(b);
}

// A file just written to the export game folder that a folder searched before it in GAME holds byte for byte is
// redundant there: that copy is opened for delete. A copy that differs, or one the depot does not hold, stays.
TEST_F(P4FuncsTest, AnIdenticalCopyHigherInTheGamePathIsOpenedForDelete)
{
	AddPath("root/new/game/mod", "GAME");
	AddPath("root/new/game/mod/_imported", "GAME");
	const std::string written = P("root/new/game/mod/_imported/scripts/a.txt");
	const std::string higher = P("root/new/game/mod/scripts/a.txt");
	const struct
	{
		const char* m_pName;
		const char* m_pHigherBytes; // null: no copy higher up
		bool m_bInDepot;
		// True means that the higher copy was opened for delete, not merely that an identical one
		// was found: the last case warns and still returns false.
		bool m_bResult;
		const char* m_pWarning; // null: none
	} cases[] = {
	    {"no copy higher up", nullptr, false, false, nullptr},
	    {"identical copy in the depot", "same", true, true, "Opening for delete.\n"},
	    {"different copy", "other", true, false, nullptr},
	    {"identical copy not in the depot", "same", false, false,
	     "But it is not in perforce! You should remove this file.\n"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		// The previous case may have left a higher copy, which would spoil a case that expects
		// none.
		std::filesystem::remove_all(P("root/new/game/mod/scripts"));
		MakeFile("root/new/game/mod/_imported/scripts/a.txt", "same");
		if (c.m_pHigherBytes)
			MakeFile("root/new/game/mod/scripts/a.txt", c.m_pHigherBytes);
		// The depot is set up anew for each case and lists the higher copy only when m_bInDepot is
		// set, so an opened state cannot carry over.
		IP4* client = UseLocalDepot("root", c.m_bInDepot ? "file\tnew/game/mod/scripts/a.txt\t1\t10\tadd\t0\n" : "");
		ASSERT_NE(client, nullptr);
		WarningCapture capture;
		EXPECT_EQ(CheckIfIdenticalFileIsHigherInPath(written.c_str()), c.m_bResult) << capture.m_Text;
		EXPECT_EQ(client->GetOpenedAction(higher.c_str()), c.m_bResult ? P4_ACTION_DELETE : P4_ACTION_NONE);
		if (c.m_pWarning)
		{
			EXPECT_NE(capture.m_Text.find("Warning found identical imported file \"" + written +
			                              "\" at different location " + higher + ". " + c.m_pWarning),
			          std::string::npos)
			    << capture.m_Text;
		}
		else
		{
			EXPECT_EQ(capture.m_Text, "");
		}
		// The client is detached from this case's depot before the next case sets up its own.
		client->SetLocalDepotRoot(nullptr);
		g_pP4 = nullptr;
	}
}
