// CP4File: fixed answers without an active client, stored letter case of existing paths, exact forwarding to the
// client, and the callers' write pattern against the real module.
#include "p4lib_test_env.h"

#include <functional>
#include <p4lib/fakep4.h>
#include <p4lib/p4file.h>
#include <plinth0/pathcase.h>

#include <cstdio>

using p4test::P4Test;

namespace
{
// Puts a client in g_pP4 for one test and takes it out again.
struct ScopedClient
{
	explicit ScopedClient(IP4* client) { g_pP4 = client; }
	~ScopedClient() { g_pP4 = nullptr; }
};

void ExpectFixedAnswers(CP4File& file)
{
	EXPECT_EQ(file.GetStatus(), -1);
	EXPECT_TRUE(file.IsInDepot());
	EXPECT_TRUE(file.OpenForEdit());
	EXPECT_TRUE(file.OpenForAdd());
	EXPECT_TRUE(file.SetCopyOrigin("/old/a.txt"));
	EXPECT_TRUE(file.OpenForDelete());
	EXPECT_TRUE(file.Reopen());
	EXPECT_TRUE(file.Revert());
	EXPECT_EQ(file.GetOpenedAction(), 0);
	EXPECT_FALSE(file.IsDeleted());
}

TEST(P4File, WithoutClientEveryOperationAnswersAFixedValue)
{
	g_pP4 = nullptr;
	CP4File file("/no/such/file.txt", 0, -1);
	ExpectFixedAnswers(file);
}

TEST(P4File, InactiveClientIsNeverCalled)
{
	CFakeP4 fake;
	fake.m_bActive = false;
	fake.SetDepotFile("/mod/a.txt");
	ScopedClient scoped(&fake);
	CP4File file("/mod/a.txt", 1, 4);
	ExpectFixedAnswers(file);
	EXPECT_TRUE(fake.m_Calls.empty());
}

TEST(P4File, ForwardsPathTypeAndChangelistUnchanged)
{
	CFakeP4 fake;
	ScopedClient scoped(&fake);
	CP4File file("/mod/x.txt", 2, 7);
	struct Case
	{
		std::function<void()> m_Call;
		const char* m_pExpected;
	};
	const Case cases[] = {
	    {[&] { file.OpenForEdit(); }, "OpenForEdit(/mod/x.txt,2,7)"},
	    {[&] { file.GetStatus(); }, "GetFileState(/mod/x.txt,2,7)"},
	    {[&] { file.OpenForAdd(); }, "OpenForAdd(/mod/x.txt,2,7)"},
	    {[&] { file.SetCopyOrigin("/old/x.txt"); }, "SetCopyOrigin(/old/x.txt,/mod/x.txt)"},
	    {[&] { file.OpenForDelete(); }, "OpenForDelete(/mod/x.txt)"},
	    {[&] { file.Reopen(); }, "SetFileType(/mod/x.txt,0,2,7)"},
	    {[&] { file.IsInDepot(); }, "IsInDepot(/mod/x.txt)"},
	    {[&] { file.Revert(); }, "Revert(/mod/x.txt)"},
	    {[&] { file.GetOpenedAction(); }, "GetOpenedAction(/mod/x.txt)"},
	    {[&] { file.IsDeleted(); }, "IsDeleted(/mod/x.txt)"},
	};
	for (const Case& c : cases)
	{
		fake.m_Calls.clear();
		c.m_Call();
		ASSERT_EQ(fake.m_Calls.size(), 1u) << c.m_pExpected;
		EXPECT_EQ(fake.m_Calls[0], c.m_pExpected);
	}
}

TEST(P4File, ReportsTheClientsAnswersUnchanged)
{
	CFakeP4 fake;
	ScopedClient scoped(&fake);
	fake.SetDepotFile("/mod/in.txt").m_nOpenedAction = P4_ACTION_INTEGRATE;
	fake.SetDepotFile("/mod/gone.txt", 2, 9, true);
	fake.m_bOpenResult = false;

	CP4File opened("/mod/in.txt");
	EXPECT_EQ(opened.GetStatus(), P4_FILE_OPENED);
	EXPECT_EQ(opened.GetOpenedAction(), P4_ACTION_INTEGRATE);
	EXPECT_FALSE(opened.OpenForAdd());
	EXPECT_FALSE(opened.OpenForEdit());
	EXPECT_FALSE(opened.Reopen());
	CP4File gone("/mod/gone.txt");
	EXPECT_EQ(gone.GetStatus(), P4_FILE_NOT_IN_DEPOT);
	EXPECT_FALSE(gone.IsInDepot());
	EXPECT_TRUE(gone.IsDeleted());
	EXPECT_FALSE(CP4File("/mod/other.txt").Revert());
}

TEST_F(P4Test, P4FileStoresExistingPathsInTheirStoredCase)
{
	MakeFile("Dir/Sub/File.TXT", "x");
	CP4File existing((m_Root + "/dir/SUB/file.txt").c_str());
	EXPECT_EQ(std::string(existing.GetPath()), P("Dir/Sub/File.TXT"));
	CP4File backslashed((m_Root + "\\DIR\\sub\\FILE.txt").c_str());
	EXPECT_EQ(std::string(backslashed.GetPath()), P("Dir/Sub/File.TXT"));

	const std::string absent = m_Root + "\\dir\\New File.TXT";
	CP4File created(absent.c_str(), 1, 3);
	EXPECT_EQ(std::string(created.GetPath()), absent);
	EXPECT_EQ(created.GetFileType(), 1);
	EXPECT_EQ(created.GetChangelist(), 3);

	const std::string tooLong = P(std::string(300, 'a') + ".txt");
	EXPECT_EQ(std::string(CP4File(tooLong.c_str()).GetPath()), tooLong);
}

// Without revision control a file object is made and dropped for every file written: it must not look at the disk
// for a path nobody is told. With a client the path is taken as the disk holds it when the object is made.
TEST_F(P4Test, P4FileLooksUpItsPathOnlyWhenAClientOrTheCallerNeedsIt)
{
	MakeFile("Lazy/Sub/File.TXT", "x");
	g_pP4 = nullptr;
	const uint64 listingsBefore = Plat_PathCaseListingsRead();
	CP4File quiet((m_Root + "/lazy/SUB/file.txt").c_str());
	EXPECT_TRUE(quiet.OpenForEdit());
	EXPECT_EQ(quiet.GetStatus(), -1);
	EXPECT_EQ(Plat_PathCaseListingsRead(), listingsBefore);
	EXPECT_EQ(std::string(quiet.GetPath()), P("Lazy/Sub/File.TXT"));

	MakeFile("Early/File.TXT", "x");
	CFakeP4 fake;
	ScopedClient scoped(&fake);
	CP4File early((m_Root + "/early/file.txt").c_str());
	// Renamed after the object was made: the client hears the path as it was then.
	ASSERT_EQ(::rename(P("Early/File.TXT").c_str(), P("Early/Other.TXT").c_str()), 0);
	Plat_PathCaseEntryChanged(P("Early/File.TXT").c_str(), false);
	early.OpenForEdit();
	ASSERT_EQ(fake.m_Calls.size(), 1u);
	EXPECT_EQ(fake.m_Calls[0], "OpenForEdit(" + P("Early/File.TXT") + ",0,-1)");
}

TEST_F(P4Test, P4FileWritePatternAgainstTheLocalDepot)
{
	MakeFile("game/existing.txt", "old");
	OpenDepot("file\tgame/existing.txt\t1\t2\tadd\t0\n");
	ScopedClient scoped(m_pP4);

	// A new file: not in the depot, written, then opened for add.
	CP4File fresh(P("game/fresh.txt").c_str());
	EXPECT_EQ(fresh.GetStatus(), P4_FILE_NOT_IN_DEPOT);
	EXPECT_FALSE(fresh.OpenForAdd()); // adding needs the file on disk
	MakeFile("game/fresh.txt", "new");
	EXPECT_TRUE(fresh.OpenForAdd());
	EXPECT_EQ(fresh.GetStatus(), P4_FILE_OPENED);
	EXPECT_FALSE(fresh.IsInDepot());

	// A depot file: reopened for edit before the write.
	CP4File existing(P("GAME/Existing.txt").c_str(), P4_FILETYPE_SPRITESHEET, -1);
	EXPECT_EQ(existing.GetStatus(), P4_FILE_IN_DEPOT);
	EXPECT_TRUE(existing.IsInDepot());
	EXPECT_TRUE(existing.Reopen());
	EXPECT_EQ(existing.GetStatus(), P4_FILE_OPENED);
	EXPECT_EQ(existing.GetOpenedAction(), P4_ACTION_EDIT);
	P4FileInfo_t info;
	ASSERT_TRUE(m_pP4->GetFileInfo(P("game/existing.txt").c_str(), &info));
	EXPECT_EQ(info.m_nFileType, P4_FILETYPE_SPRITESHEET);

	// A copy without the client's copy support: origin, edit (refused: not in the depot), copy, add.
	CP4File copy(P("game/copy.txt").c_str());
	EXPECT_TRUE(copy.SetCopyOrigin(P("game/existing.txt").c_str()));
	EXPECT_FALSE(copy.OpenForEdit());
	MakeFile("game/copy.txt", "old");
	EXPECT_FALSE(copy.IsInDepot());
	EXPECT_TRUE(copy.OpenForAdd());
	ASSERT_TRUE(m_pP4->GetFileInfo(P("game/copy.txt").c_str(), &info));
	EXPECT_STREQ(info.m_pCopyOrigin, "//depot/game/existing.txt");
}
} // namespace
