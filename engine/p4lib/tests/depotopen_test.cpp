// Opening files for add, edit, delete and copy; type changes, copy origins, reverts, the file-opened callback and
// the pending changelist chosen by the description.
#include "p4lib_test_env.h"

#include <functional>

using p4test::P4Test;

namespace
{
// src/edit_me.txt in the depot (text), src/binary.dat (type 3), src/gone.txt deleted at head; highest changelist 6.
const char kOpenRecord[] = "file\tsrc/edit_me.txt\t1\t5\tadd\t0\n"
                       "file\tsrc/binary.dat\t1\t5\tadd\t3\n"
                       "file\tsrc/gone.txt\t1\t5\tadd\t0\n"
                       "file\tsrc/gone.txt\t2\t6\tdelete\t0\n";

// Checks the open operations against a small journalled depot, through the client's answers to
// queries, the text of GetLastError and the events its callback writes to m_Log. SetUp puts the
// workspace files on disk, loads kOpenRecord and then registers the callback, so each test begins
// with the same depot and no opened file. Tests open files through m_pP4 and read the result back
// with State, Action and Info. Nothing is submitted, so the head revisions stay as kOpenRecord
// gives them.
class DepotOpenTest : public P4Test
{
protected:
	void SetUp() override
	{
		P4Test::SetUp();
		MakeFile("src/edit_me.txt", "v1\n");
		// The explicit length keeps the zero byte; built from the literal alone, the string would
		// end after its first byte.
		MakeFile("src/binary.dat", std::string("\x01\x00\x02", 3));
		MakeFile("src/gone.txt", "back\n");
		MakeFile("new/text.txt", "hello\n");
		// The zero byte at index 2 is what makes an add with type 0 choose the binary type.
		MakeFile("new/blob.bin", std::string("ab\0cd", 5));
		OpenDepot(kOpenRecord);
		m_pP4->SetFileOpenedCallback(&p4test::OpenedLog::Callback, &m_Log);
	}

	int State(const std::string& relative) { return m_pP4->GetFileState(P(relative).c_str(), 0, -1); }
	int Action(const std::string& relative) { return m_pP4->GetOpenedAction(P(relative).c_str()); }
	// EXPECT_TRUE is used because the ASSERT macros return without a value and cannot stand in a
	// function that returns one. After a failed query the test goes on with whatever the record
	// holds.
	P4FileInfo_t Info(const std::string& relative)
	{
		P4FileInfo_t info;
		EXPECT_TRUE(m_pP4->GetFileInfo(P(relative).c_str(), &info)) << relative;
		return info;
	}

	p4test::OpenedLog m_Log;
};

TEST_F(DepotOpenTest, AddPicksTextOrBinaryAndReportsTheFile)
{
	EXPECT_TRUE(m_pP4->OpenForAdd(P("new/text.txt").c_str(), 0, -1));
	EXPECT_STREQ(m_pP4->GetLastError(), "");
	EXPECT_TRUE(m_pP4->OpenForAdd(P("new/blob.bin").c_str(), 0, -1));
	ASSERT_EQ(m_Log.m_Events.size(), 2u);
	EXPECT_EQ(m_Log.m_Events[0], "add 1 " + P("new/text.txt"));
	EXPECT_EQ(m_Log.m_Events[1], "add 1 " + P("new/blob.bin"));

	EXPECT_EQ(State("new/text.txt"), P4_FILE_OPENED);
	EXPECT_EQ(Action("new/text.txt"), P4_ACTION_ADD);
	const P4FileInfo_t text = Info("new/text.txt");
	EXPECT_EQ(text.m_nFileType, P4_FILETYPE_TEXT);
	// Nothing has been submitted, so there is no have revision, and without a description the file
	// lands in the default changelist 0.
	EXPECT_EQ(text.m_nRevision, 0);
	EXPECT_STREQ(text.m_pDepotPath, "//depot/new/text.txt");
	EXPECT_EQ(text.m_nOpenedChangelist, 0);
	EXPECT_EQ(Info("new/blob.bin").m_nFileType, P4_FILETYPE_BINARY);
	EXPECT_FALSE(m_pP4->IsInDepot(P("new/text.txt").c_str())); // opened, not submitted
}

// gone.txt ends in revision 2, a delete at changelist 6, so its head does not count as an existing
// file. SetUp also put it on disk, which an add demands.
TEST_F(DepotOpenTest, ExplicitTypeIsKeptAndDeletedHeadMayBeAddedAgain)
{
	EXPECT_TRUE(m_pP4->OpenForAdd(P("new/text.txt").c_str(), P4_FILETYPE_MAP, -1));
	EXPECT_EQ(Info("new/text.txt").m_nFileType, P4_FILETYPE_MAP);
	EXPECT_TRUE(m_pP4->OpenForAdd(P("src/gone.txt").c_str(), 0, -1));
	EXPECT_EQ(Action("src/gone.txt"), P4_ACTION_ADD);
}

TEST_F(DepotOpenTest, EditDeleteAndCopy)
{
	EXPECT_TRUE(m_pP4->OpenForEdit(P("src/edit_me.txt").c_str(), 0, -1));
	EXPECT_TRUE(m_pP4->OpenForDelete(P("src/binary.dat").c_str()));
	EXPECT_TRUE(m_pP4->OpenForCopy("//depot/src/edit_me.txt#1", P("copies/edit_me.txt").c_str()));
	// At changelist 5 the newest revision of gone.txt is 1, an add, so the copy is allowed; the
	// delete came at 6. Without "@5" the head would be used and the copy refused.
	EXPECT_TRUE(m_pP4->OpenForCopy(P("src/gone.txt@5").c_str(), P("copies/gone.txt").c_str()));
	const std::vector<std::string> expected = {"edit 1 " + P("src/edit_me.txt"), "delete 1 " + P("src/binary.dat"),
	                                           "integrate 1 " + P("copies/edit_me.txt"),
	                                           "integrate 1 " + P("copies/gone.txt")};
	EXPECT_EQ(m_Log.m_Events, expected);

	EXPECT_EQ(Action("src/edit_me.txt"), P4_ACTION_EDIT);
	EXPECT_EQ(Info("src/edit_me.txt").m_nFileType, P4_FILETYPE_TEXT);
	EXPECT_EQ(Action("src/binary.dat"), P4_ACTION_DELETE);
	EXPECT_EQ(p4test::ReadAllText(P("src/binary.dat")), std::string("\x01\x00\x02", 3)); // stays on disk
	EXPECT_EQ(Action("copies/edit_me.txt"), P4_ACTION_INTEGRATE);
	EXPECT_STREQ(Info("copies/edit_me.txt").m_pCopyOrigin, "//depot/src/edit_me.txt#1");
	// The source was given as a local path but is recorded as a depot path, with its revision
	// suffix kept.
	EXPECT_STREQ(Info("copies/gone.txt").m_pCopyOrigin, "//depot/src/gone.txt@5");
	EXPECT_EQ(p4test::ReadAllText(P("copies/edit_me.txt")), "<missing>"); // bytes are the caller's business
}

TEST_F(DepotOpenTest, OpeningAnOpenedFileSucceedsOnlyForTheSameAction)
{
	ASSERT_TRUE(m_pP4->OpenForAdd(P("new/text.txt").c_str(), 0, -1));
	// Paths compare case-blind, so this names the file opened just above. The repeated add
	// succeeds but still leaves an explanatory text in GetLastError, and it sends no second event.
	EXPECT_TRUE(m_pP4->OpenForAdd(P("NEW/Text.txt").c_str(), 0, -1));
	EXPECT_STREQ(m_pP4->GetLastError(), "//depot/new/text.txt - currently opened for add");
	EXPECT_EQ(m_Log.m_Events.size(), 1u);

	ASSERT_TRUE(m_pP4->OpenForEdit(P("src/edit_me.txt").c_str(), 0, -1));
	EXPECT_FALSE(m_pP4->OpenForDelete(P("src/edit_me.txt").c_str()));
	EXPECT_STREQ(m_pP4->GetLastError(), "//depot/src/edit_me.txt - currently opened for edit");
	EXPECT_FALSE(m_pP4->OpenForCopy("//depot/src/binary.dat", P("src/edit_me.txt").c_str()));
	EXPECT_EQ(Action("src/edit_me.txt"), P4_ACTION_EDIT);
}

// Both functions take the root since the depot folder is known only when the test runs; m_Error
// builds the full text expected after m_Open fails.
struct RefusalCase
{
	const char* m_pName;
	std::function<bool(IP4*, const std::string& root)> m_Open;
	std::function<std::string(const std::string& root)> m_Error;
};

// The expected texts also fix which form of the path is reported: an add of a file already in the
// depot names the depot path, while the other local paths come back as they were given.
TEST_F(DepotOpenTest, RefusalsNameThePath)
{
	const RefusalCase cases[] = {
	    {"add existing",
	     [](IP4* p4, const std::string& r) { return p4->OpenForAdd((r + "/src/edit_me.txt").c_str(), 0, -1); },
	     [](const std::string&) { return std::string("//depot/src/edit_me.txt - can't add existing file"); }},
	    {"add missing",
	     [](IP4* p4, const std::string& r) { return p4->OpenForAdd((r + "/new/none.txt").c_str(), 0, -1); },
	     [](const std::string& r) { return r + "/new/none.txt - no such file(s)."; }},
	    {"add folder", [](IP4* p4, const std::string& r) { return p4->OpenForAdd((r + "/new").c_str(), 0, -1); },
	     [](const std::string& r) { return r + "/new - no such file(s)."; }},
	    {"add outside", [](IP4* p4, const std::string&) { return p4->OpenForAdd("/elsewhere/x.txt", 0, -1); },
	     [](const std::string&) { return std::string("/elsewhere/x.txt - file(s) not in client view."); }},
	    {"edit new",
	     [](IP4* p4, const std::string& r) { return p4->OpenForEdit((r + "/new/text.txt").c_str(), 0, -1); },
	     [](const std::string& r) { return r + "/new/text.txt - file(s) not on client."; }},
	    {"edit deleted",
	     [](IP4* p4, const std::string& r) { return p4->OpenForEdit((r + "/src/gone.txt").c_str(), 0, -1); },
	     [](const std::string& r) { return r + "/src/gone.txt - file(s) not on client."; }},
	    {"delete new", [](IP4* p4, const std::string& r) { return p4->OpenForDelete((r + "/new/text.txt").c_str()); },
	     [](const std::string& r) { return r + "/new/text.txt - file(s) not on client."; }},
	    {"copy deleted",
	     [](IP4* p4, const std::string& r) { return p4->OpenForCopy("//depot/src/gone.txt", (r + "/c.txt").c_str()); },
	     [](const std::string&) { return std::string("//depot/src/gone.txt - no such file(s)."); }},
	    {"copy unknown",
	     [](IP4* p4, const std::string& r) { return p4->OpenForCopy("//depot/src/none.txt", (r + "/c.txt").c_str()); },
	     [](const std::string&) { return std::string("//depot/src/none.txt - no such file(s)."); }},
	    {"copy outside",
	     [](IP4* p4, const std::string&) { return p4->OpenForCopy("//depot/src/edit_me.txt", "/elsewhere/c.txt"); },
	     [](const std::string&) { return std::string("/elsewhere/c.txt - file(s) not in client view."); }},
	    {"type new",
	     [](IP4* p4, const std::string& r) { return p4->SetFileType((r + "/new/text.txt").c_str(), 0, 1, -1); },
	     [](const std::string& r) { return r + "/new/text.txt - file(s) not on client."; }},
	    {"unknown change",
	     [](IP4* p4, const std::string& r) { return p4->OpenForAdd((r + "/new/text.txt").c_str(), 0, 99); },
	     [](const std::string&) { return std::string("Change 99 unknown."); }},
	    {"revert unopened", [](IP4* p4, const std::string& r) { return p4->Revert((r + "/src/edit_me.txt").c_str()); },
	     [](const std::string& r) { return r + "/src/edit_me.txt - file(s) not opened on this client."; }},
	};
	const std::string before = p4test::ReadAllText(RecordPath());
	for (const RefusalCase& c : cases)
	{
		EXPECT_FALSE(c.m_Open(m_pP4, m_Root)) << c.m_pName;
		// Read straight after the refusal, since GetLastError describes the last operation and the
		// next case replaces the text.
		EXPECT_EQ(std::string(m_pP4->GetLastError()), c.m_Error(m_Root)) << c.m_pName;
	}
	EXPECT_TRUE(m_Log.m_Events.empty());
	EXPECT_EQ(p4test::ReadAllText(RecordPath()), before); // nothing was journalled
	EXPECT_EQ(State("new/text.txt"), P4_FILE_NOT_IN_DEPOT);
}

TEST_F(DepotOpenTest, DescriptionSelectsAPendingChangelistCreatedOnFirstUse)
{
	ASSERT_TRUE(m_pP4->OpenForAdd(P("new/text.txt").c_str(), 0, -1));
	EXPECT_EQ(Info("new/text.txt").m_nOpenedChangelist, 0);

	m_pP4->SetChangelistDescription("Import run");
	EXPECT_EQ(p4test::ReadAllText(RecordPath()).find("change\t"), std::string::npos); // not before it is needed
	ASSERT_TRUE(m_pP4->OpenForAdd(P("new/blob.bin").c_str(), 0, -1));
	ASSERT_TRUE(m_pP4->OpenForEdit(P("src/edit_me.txt").c_str(), 0, -1));
	// The highest known changelist is 6, so the first open under the description creates 7, and
	// the second open reuses it.
	EXPECT_EQ(Info("new/blob.bin").m_nOpenedChangelist, 7);
	EXPECT_EQ(Info("src/edit_me.txt").m_nOpenedChangelist, 7);

	m_pP4->SetChangelistDescription("Second");
	ASSERT_TRUE(m_pP4->OpenForDelete(P("src/binary.dat").c_str()));
	// 7 is now the highest number, so the new description gets 8. OpenForDelete takes no
	// changelist argument, so the description alone decides.
	EXPECT_EQ(Info("src/binary.dat").m_nOpenedChangelist, 8);

	// An explicit pending changelist, and a type change that moves an opened file there.
	ASSERT_TRUE(m_pP4->SetFileType(P("new/text.txt").c_str(), 0, P4_FILETYPE_SPRITESHEET, 7));
	// The explicit 7 wins over the selected description "Second" (8), and the file leaves the
	// default changelist with its add action intact.
	const P4FileInfo_t moved = Info("new/text.txt");
	EXPECT_EQ(moved.m_nOpenedChangelist, 7);
	EXPECT_EQ(moved.m_nFileType, P4_FILETYPE_SPRITESHEET);
	EXPECT_EQ(moved.m_nOpenedAction, P4_ACTION_ADD);
	EXPECT_EQ(m_Log.m_Events.size(), 4u); // retyping an opened file reports nothing
}

// The first call finds no opened entry and so begins an edit, with the event an ordinary edit
// sends; the second finds one and only updates it.
TEST_F(DepotOpenTest, TypeChangeOpensADepotFileForEdit)
{
	ASSERT_TRUE(m_pP4->SetFileType(P("src/edit_me.txt").c_str(), 0, P4_FILETYPE_MAP, -1));
	EXPECT_EQ(Action("src/edit_me.txt"), P4_ACTION_EDIT);
	EXPECT_EQ(Info("src/edit_me.txt").m_nFileType, P4_FILETYPE_MAP);
	ASSERT_EQ(m_Log.m_Events.size(), 1u);
	EXPECT_EQ(m_Log.m_Events[0], "edit 1 " + P("src/edit_me.txt"));
	// Type 0 keeps the type of an opened file.
	ASSERT_TRUE(m_pP4->SetFileType(P("src/edit_me.txt").c_str(), 0, 0, -1));
	EXPECT_EQ(Info("src/edit_me.txt").m_nFileType, P4_FILETYPE_MAP);
}

TEST_F(DepotOpenTest, CopyOriginIsRecordedAndAttachedToLaterOpens)
{
	ASSERT_TRUE(m_pP4->SetCopyOrigin("C:\\old\\mod\\text.txt", P("new/text.txt").c_str()));
	// EXPECT_STREQ treats null as equal only to null, so an empty string would fail here.
	EXPECT_STREQ(Info("src/edit_me.txt").m_pCopyOrigin, nullptr);
	ASSERT_TRUE(m_pP4->OpenForAdd(P("new/text.txt").c_str(), 0, -1));
	// This source lies outside the view, so it is kept as a path of its own, with '\' turned into
	// '/'.
	EXPECT_STREQ(Info("new/text.txt").m_pCopyOrigin, "C:/old/mod/text.txt");
	// A source inside the view is named by its depot path; an opened file takes the new origin at once.
	ASSERT_TRUE(m_pP4->SetCopyOrigin((P("src/edit_me.txt") + "#1").c_str(), P("new/text.txt").c_str()));
	EXPECT_STREQ(Info("new/text.txt").m_pCopyOrigin, "//depot/src/edit_me.txt#1");
	EXPECT_FALSE(m_pP4->SetCopyOrigin("//depot/src/edit_me.txt", "/elsewhere/x.txt"));
}

TEST_F(DepotOpenTest, RevertDropsTheEntryAndLeavesTheDisk)
{
	ASSERT_TRUE(m_pP4->OpenForAdd(P("new/text.txt").c_str(), 0, -1));
	ASSERT_TRUE(m_pP4->OpenForEdit(P("src/edit_me.txt").c_str(), 0, -1));
	// The bytes change after the open, so the read further down can tell whether Revert put "v1"
	// back.
	MakeFile("src/edit_me.txt", "v2\n");
	EXPECT_TRUE(m_pP4->Revert(P("NEW\\TEXT.TXT").c_str()));
	EXPECT_TRUE(m_pP4->Revert(P("src/edit_me.txt").c_str()));
	EXPECT_EQ(State("new/text.txt"), P4_FILE_NOT_IN_DEPOT);
	EXPECT_EQ(State("src/edit_me.txt"), P4_FILE_IN_DEPOT);
	EXPECT_EQ(p4test::ReadAllText(P("new/text.txt")), "hello\n");
	EXPECT_EQ(p4test::ReadAllText(P("src/edit_me.txt")), "v2\n");
	EXPECT_FALSE(m_pP4->Revert(P("new/text.txt").c_str()));
}

// The client must record the entry and release its lock before it calls back; a query made while a
// non-recursive lock is held would not return.
TEST_F(DepotOpenTest, CallbackMayCallBackIntoTheClient)
{
	struct Reentrant
	{
		IP4* m_pP4;
		// -1 is no P4FileState_t value, so it would show that the callback did not run.
		int m_nStateSeen = -1;
		static void Callback(const char*, int, const char* const* paths, void* data)
		{
			auto* self = static_cast<Reentrant*>(data);
			self->m_nStateSeen = self->m_pP4->GetFileState(paths[0], 0, -1);
		}
	} reentrant{m_pP4};
	m_pP4->SetFileOpenedCallback(&Reentrant::Callback, &reentrant);
	ASSERT_TRUE(m_pP4->OpenForAdd(P("new/text.txt").c_str(), 0, -1));
	EXPECT_EQ(reentrant.m_nStateSeen, P4_FILE_OPENED);
}
} // namespace
