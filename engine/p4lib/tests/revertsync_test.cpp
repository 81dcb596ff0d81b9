// Reverting unchanged files of the selected changelist, and syncing have revisions to a changelist.
#include "p4lib_test_env.h"

using p4test::P4Test;

namespace
{
// Each depot file holds one byte, its own letter in upper case, so an edit can keep the size and
// still change the bytes.
class RevertUnchangedTest : public P4Test
{
protected:
	void SetUp() override
	{
		P4Test::SetUp();
		for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
			MakeFile(name, std::string(1, char(name[0] - 'a' + 'A')));
		MakeFile("n.txt", "N");
		// n.txt is on disk but left out of the depot, which is why the test can open it for add.
		OpenDepot("file\ta.txt\t1\t1\tadd\t0\n"
		          "file\tb.txt\t1\t1\tadd\t0\n"
		          "file\tc.txt\t1\t1\tadd\t0\n"
		          "file\td.txt\t1\t1\tadd\t0\n"
		          "file\te.txt\t1\t1\tadd\t0\n");
	}
	int State(const char* relative) { return m_pP4->GetFileState(P(relative).c_str(), 0, -1); }
};

TEST_F(RevertUnchangedTest, OnlyEditsAndCopiesWithTheirOpeningBytesAreReverted)
{
	// d.txt goes into a different changelist first; the revert under "Work" must leave it open
	// although its bytes never change.
	m_pP4->SetChangelistDescription("Other");
	ASSERT_TRUE(m_pP4->OpenForEdit(P("d.txt").c_str(), 0, -1)); // unchanged, other changelist
	m_pP4->SetChangelistDescription("Work");
	ASSERT_TRUE(m_pP4->OpenForEdit(P("a.txt").c_str(), 0, -1));                  // unchanged
	ASSERT_TRUE(m_pP4->OpenForEdit(P("b.txt").c_str(), 0, -1));                  // same size, other bytes
	ASSERT_TRUE(m_pP4->OpenForEdit(P("e.txt").c_str(), 0, -1));                  // changed, then changed back
	ASSERT_TRUE(m_pP4->OpenForAdd(P("n.txt").c_str(), 0, -1));                   // adds are never unchanged
	ASSERT_TRUE(m_pP4->OpenForCopy("//depot/a.txt", P("c.txt").c_str()));        // onto an existing file
	ASSERT_TRUE(m_pP4->OpenForCopy("//depot/a.txt", P("new/copy.txt").c_str())); // nothing on disk when opened
	// One byte replaces one byte ("B" becomes "Z"), so a check by size alone would wrongly count
	// b.txt as unchanged.
	MakeFile("b.txt", "Z");
	// Written twice so the file has been touched since opening but ends with its opening byte;
	// only a comparison of contents finds it unchanged.
	MakeFile("e.txt", "EE");
	MakeFile("e.txt", "E");
	// The copy now equals its source "A", yet it had no bytes on disk at opening to compare with,
	// so it stays open.
	MakeFile("new/copy.txt", "A");

	// The three are a.txt, c.txt and e.txt. c.txt still holds "C", the byte it had when the copy
	// was opened onto it.
	EXPECT_EQ(m_pP4->RevertUnchanged(), 3);
	EXPECT_EQ(State("a.txt"), P4_FILE_IN_DEPOT);
	EXPECT_EQ(State("c.txt"), P4_FILE_IN_DEPOT);
	EXPECT_EQ(State("e.txt"), P4_FILE_IN_DEPOT);
	EXPECT_EQ(State("b.txt"), P4_FILE_OPENED);
	EXPECT_EQ(State("n.txt"), P4_FILE_OPENED);
	EXPECT_EQ(State("new/copy.txt"), P4_FILE_OPENED);
	EXPECT_EQ(State("d.txt"), P4_FILE_OPENED);

	m_pP4->SetChangelistDescription("Other");
	EXPECT_EQ(m_pP4->RevertUnchanged(), 1);
	EXPECT_EQ(State("d.txt"), P4_FILE_IN_DEPOT);
}

TEST_F(RevertUnchangedTest, DefaultChangelistWithoutDescriptionAndUnknownDescription)
{
	ASSERT_TRUE(m_pP4->OpenForEdit(P("a.txt").c_str(), 0, -1));
	// A description that matches no changelist reverts nothing, and asking must not write that
	// description to the record file either.
	m_pP4->SetChangelistDescription("Nothing opened here");
	EXPECT_EQ(m_pP4->RevertUnchanged(), 0);
	EXPECT_EQ(p4test::ReadAllText(RecordPath()).find("Nothing opened here"), std::string::npos);
	// An empty description selects the default changelist, where a.txt was opened before any
	// description was set.
	m_pP4->SetChangelistDescription("");
	EXPECT_EQ(m_pP4->RevertUnchanged(), 1);
	EXPECT_EQ(State("a.txt"), P4_FILE_IN_DEPOT);
}

TEST_F(RevertUnchangedTest, AFileRemovedAfterOpeningIsNotUnchanged)
{
	ASSERT_TRUE(m_pP4->OpenForEdit(P("a.txt").c_str(), 0, -1));
	// With no file left to compare, the edit must stay open rather than be reverted, which would
	// hide the deletion.
	ASSERT_EQ(::unlink(P("a.txt").c_str()), 0);
	EXPECT_EQ(m_pP4->RevertUnchanged(), 0);
	EXPECT_EQ(State("a.txt"), P4_FILE_OPENED);
}

// game/a.txt: rev 1 @10, rev 2 @20 (have 2); game/b.txt: rev 1 @15, rev 2 @25 delete (have none);
// other/c.txt: rev 1 @10 (have 1).
class SyncTest : public P4Test
{
protected:
	void SetUp() override
	{
		P4Test::SetUp();
		OpenDepot("file\tgame/a.txt\t1\t10\tadd\t0\n"
		          "file\tgame/a.txt\t2\t20\tedit\t0\n"
		          "file\tgame/b.txt\t1\t15\tadd\t0\n"
		          "file\tgame/b.txt\t2\t25\tdelete\t0\n"
		          "file\tother/c.txt\t1\t10\tadd\t0\n");
	}
	// The have revision's changelist, or -1 for none.
	int HaveChange(const char* relative)
	{
		const P4RevisionChangelist_t have = m_pP4->GetRevisionChangelist(P(relative).c_str());
		return have.m_nStatus ? have.m_nChangelist : -1;
	}
};

TEST_F(SyncTest, FolderSpecsMoveHaveRevisionsToTheChangelist)
{
	struct Step
	{
		std::string m_Spec;
		const char* m_pChangelist;
		int m_nA, m_nB, m_nC;
	};
	// The steps run in order on one client, so each starts from the have revisions the last one
	// left. At 15, a.txt gets revision 1 (@10) and b.txt revision 1 (@15), while c.txt lies
	// outside the folder. At 12, b.txt does not exist yet, and at 5 nothing does. A null or empty
	// changelist means the newest revision, which for b.txt is a delete, hence -1.
	const Step steps[] = {
	    {"//depot/game/...", "15", 10, 15, 10},  {P("game") + "/...", nullptr, 20, -1, 10},
	    {P("game") + "/...", "@12", 10, -1, 10}, {"//depot/...", "5", -1, -1, -1},
	    {P("game/a.txt"), "20", 20, -1, -1},     {"//depot/...", "", 20, -1, 10},
	};
	for (const Step& step : steps)
	{
		EXPECT_TRUE(m_pP4->Sync(step.m_Spec.c_str(), step.m_pChangelist)) << step.m_Spec;
		// The message is set on success too, and repeats the spec as it was passed in, depot or
		// local.
		EXPECT_EQ(std::string(m_pP4->GetLastError()), step.m_Spec + " - file(s) up-to-date.");
		EXPECT_EQ(HaveChange("game/a.txt"), step.m_nA) << step.m_Spec;
		EXPECT_EQ(HaveChange("game/b.txt"), step.m_nB) << step.m_Spec;
		EXPECT_EQ(HaveChange("other/c.txt"), step.m_nC) << step.m_Spec;
	}
}

TEST_F(SyncTest, BackslashLocalSpecAndFailures)
{
	// The wrong case and the backslashes must both still lead to the game folder.
	std::string spec = P("GAME") + "/...";
	for (char& c : spec)
	{
		if (c == '/')
			c = '\\';
	}
	EXPECT_TRUE(m_pP4->Sync(spec.c_str(), "10"));
	EXPECT_EQ(HaveChange("game/a.txt"), 10);

	EXPECT_FALSE(m_pP4->Sync("//depot/nothing/...", nullptr));
	EXPECT_STREQ(m_pP4->GetLastError(), "//depot/nothing/... - no such file(s).");
	EXPECT_FALSE(m_pP4->Sync("//depot/gam...", nullptr)); // no partial folder names
	EXPECT_FALSE(m_pP4->Sync("//depot/game/...", "abc"));
	EXPECT_STREQ(m_pP4->GetLastError(), "Invalid changelist number 'abc'.");
	EXPECT_FALSE(m_pP4->Sync("/elsewhere/...", nullptr));
	EXPECT_STREQ(m_pP4->GetLastError(), "/elsewhere/... - file(s) not in client view.");
	// None of the failed calls may move a have revision; a sync to the newest would have left 20
	// here.
	EXPECT_EQ(HaveChange("game/a.txt"), 10);
}
} // namespace
