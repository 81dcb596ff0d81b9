// The record is a journal: every change is appended before it takes effect, the state survives unloading the
// module, an overgrown journal is rewritten on load, and a record that cannot be written fails the change.
#include "p4lib_test_env.h"

#include <dlfcn.h>

using p4test::P4Test;

namespace
{
// The highest changelist is 4, so the first one created by a test is 5. There are no "have"
// statements, so both files count as synced to their heads, at changelists 3 and 4.
const char kPersistedRecord[] = "file\tgame/old.txt\t1\t3\tadd\t0\n"
                       "file\tgame/older.txt\t1\t2\tadd\t0\n"
                       "file\tgame/older.txt\t2\t4\tedit\t0\n";

// RTLD_NOLOAD gives a handle just when the library is already in memory, and that handle adds a
// reference that must be closed again. If the program folder cannot be found the answer is true,
// which makes the caller's check fail instead of passing without proof.
bool ModuleIsLoaded()
{
	char folder[4096];
	if (!Plat_GetExecutableDirectory(folder, sizeof(folder)))
		return true;
	const std::string path = std::string(folder) + "/libp4lib.so";
	void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (handle)
		::dlclose(handle);
	return handle != nullptr;
}

TEST_F(P4Test, ChangesAreAppendedAsStatements)
{
	MakeFile("game/new.txt", "new");
	MakeFile("game/old.txt", "old");
	OpenDepot(kPersistedRecord);
	// The text holds a tab, a backslash and a newline, the characters that would break a
	// tab-separated line if they were written as they are.
	m_pP4->SetChangelistDescription("Tab\there \\ and\nnewline");
	ASSERT_TRUE(m_pP4->OpenForAdd(P("game/new.txt").c_str(), 0, -1));
	ASSERT_TRUE(m_pP4->SetCopyOrigin("//depot/game/old.txt", P("game/new.txt").c_str()));
	// Syncing to changelist 2 moves older.txt back to revision 1, because revision 2 came in
	// changelist 4. The journal records the resulting revision, not the changelist asked for.
	ASSERT_TRUE(m_pP4->Sync("//depot/game/older.txt", "2"));
	ASSERT_TRUE(m_pP4->Revert(P("game/new.txt").c_str()));
	ASSERT_TRUE(m_pP4->OpenForEdit(P("game/old.txt").c_str(), 0, -1));

	const std::vector<std::string> lines = p4test::Lines(p4test::ReadAllText(RecordPath()));
	// Three lines were there before and seven are added: the add writes "change" and "open", the
	// copy origin writes "origin" and a fresh "open", and sync, revert and edit write one each.
	// The edit reuses pending changelist 5, so no second "change" appears.
	ASSERT_EQ(lines.size(), 10u);
	EXPECT_EQ(lines[3], "change\t5\tTab\\there \\\\ and\\nnewline");
	EXPECT_EQ(lines[4], "open\tgame/new.txt\tadd\t5\t0\t-\t-\t");
	EXPECT_EQ(lines[5], "origin\tgame/new.txt\t//depot/game/old.txt");
	EXPECT_EQ(lines[6], "open\tgame/new.txt\tadd\t5\t0\t-\t-\t//depot/game/old.txt");
	EXPECT_EQ(lines[7], "have\tgame/older.txt\t1");
	EXPECT_EQ(lines[8], "revert\tgame/new.txt");
	// The bytes of an edited file: their size, then a 16-digit hash.
	const std::string prefix = "open\tgame/old.txt\tedit\t5\t0\t3\t";
	// The 3 that ends the prefix is the size of "old", the content on disk when the file was
	// opened for edit.
	ASSERT_EQ(lines[9].compare(0, prefix.size(), prefix), 0) << lines[9];
	// After the hash comes one more tab, since the last field, the copy origin, is empty but still
	// present.
	EXPECT_EQ(lines[9].size(), prefix.size() + 16 + 1);
	EXPECT_EQ(lines[9].back(), '\t');
}

TEST_F(P4Test, StateSurvivesUnloadingTheModule)
{
	MakeFile("game/new.txt", "new");
	MakeFile("game/old.txt", "old");
	OpenDepot(kPersistedRecord);
	m_pP4->SetChangelistDescription("Tab\there \\ and\nnewline");
	ASSERT_TRUE(m_pP4->OpenForAdd(P("game/new.txt").c_str(), P4_FILETYPE_MAP, -1));
	ASSERT_TRUE(m_pP4->OpenForEdit(P("game/old.txt").c_str(), 0, -1));
	// This origin is not a depot path, and it must come back after the reload exactly as given.
	ASSERT_TRUE(m_pP4->SetCopyOrigin("/old/mod/new.txt", P("game/new.txt").c_str()));
	ASSERT_TRUE(m_pP4->Sync("//depot/game/older.txt", "2"));

	UnloadModule();
	// Without this check, state kept in the memory of a library that was not unloaded could pass
	// for state read from the record.
	ASSERT_FALSE(ModuleIsLoaded()) << "the module stayed in memory, so a reload would prove nothing";
	LoadModule();
	// The reloaded client knows no root yet, so the answers below come from reading the record
	// again.
	ASSERT_FALSE(m_pP4->IsActive());
	ASSERT_TRUE(m_pP4->SetLocalDepotRoot(m_Root.c_str()));

	EXPECT_EQ(m_pP4->GetOpenedAction(P("game/new.txt").c_str()), P4_ACTION_ADD);
	EXPECT_EQ(m_pP4->GetOpenedAction(P("game/old.txt").c_str()), P4_ACTION_EDIT);
	P4FileInfo_t info;
	ASSERT_TRUE(m_pP4->GetFileInfo(P("game/new.txt").c_str(), &info));
	EXPECT_EQ(info.m_nOpenedChangelist, 5);
	EXPECT_EQ(info.m_nFileType, P4_FILETYPE_MAP);
	EXPECT_STREQ(info.m_pCopyOrigin, "/old/mod/new.txt");
	EXPECT_EQ(m_pP4->GetRevisionChangelist(P("game/older.txt").c_str()).m_nChangelist, 2);

	// The description came back through its escapes: the same text selects the same changelist.
	m_pP4->SetChangelistDescription("Tab\there \\ and\nnewline");
	MakeFile("game/third.txt", "3");
	ASSERT_TRUE(m_pP4->OpenForAdd(P("game/third.txt").c_str(), 0, -1));
	ASSERT_TRUE(m_pP4->GetFileInfo(P("game/third.txt").c_str(), &info));
	EXPECT_EQ(info.m_nOpenedChangelist, 5);
	// And the edit's opening bytes too: unchanged, so it is reverted.
	EXPECT_EQ(m_pP4->RevertUnchanged(), 1);
	// The count of 1 is this edit, whose file still holds "old". The added files are not counted
	// as unchanged.
	EXPECT_EQ(m_pP4->GetOpenedAction(P("game/old.txt").c_str()), P4_ACTION_NONE);
}

TEST_F(P4Test, OvergrownJournalIsRewrittenOnLoad)
{
	std::string record = kPersistedRecord;
	record += "change\t9\tWork\n";
	// The 100 pairs cancel out, so 200 of the 205 lines say nothing about the final state. That is
	// what makes the journal overgrown.
	for (int i = 0; i < 100; ++i)
		record += "open\tgame/x.txt\tadd\t9\t0\t-\t-\t\nrevert\tgame/x.txt\n";
	record += "open\tgame/y.txt\tadd\t9\t1\t-\t-\t\n";
	OpenDepot(record);

	const std::vector<std::string> lines = p4test::Lines(p4test::ReadAllText(RecordPath()));
	// The rewritten order matters: "change" comes before the "open" that names it, because loading
	// rejects an open in a changelist that is not pending, and "have" follows the revisions it
	// refers to. The implied have revisions are now written out, and x.txt leaves no trace.
	const std::vector<std::string> expected = {"# local depot record",
	                                           "change\t9\tWork",
	                                           "file\tgame/old.txt\t1\t3\tadd\t0",
	                                           "have\tgame/old.txt\t1",
	                                           "file\tgame/older.txt\t1\t2\tadd\t0",
	                                           "file\tgame/older.txt\t2\t4\tedit\t0",
	                                           "have\tgame/older.txt\t2",
	                                           "open\tgame/y.txt\tadd\t9\t1\t-\t-\t"};
	EXPECT_EQ(lines, expected);
	EXPECT_EQ(m_pP4->GetOpenedAction(P("game/x.txt").c_str()), P4_ACTION_NONE);
	EXPECT_EQ(m_pP4->GetOpenedAction(P("game/y.txt").c_str()), P4_ACTION_ADD);

	// Loading the compact record again must leave it line for line the same, so rewriting settles
	// after one pass.
	ASSERT_TRUE(m_pP4->SetLocalDepotRoot(m_Root.c_str()));
	EXPECT_EQ(p4test::Lines(p4test::ReadAllText(RecordPath())), expected);
	EXPECT_EQ(m_pP4->GetOpenedAction(P("game/y.txt").c_str()), P4_ACTION_ADD);
}

TEST_F(P4Test, UnwritableRecordFailsTheChangeAndKeepsTheState)
{
	MakeFile("game/new.txt", "new");
	OpenDepot(kPersistedRecord);
	p4test::OpenedLog log;
	m_pP4->SetFileOpenedCallback(&p4test::OpenedLog::Callback, &log);
	// A folder in the record's place cannot be appended to, whoever runs the test.
	ASSERT_EQ(::unlink(RecordPath().c_str()), 0);
	// The folder takes the record's place after the depot was loaded, so the client stays active
	// and fails at the moment it tries to append.
	ASSERT_EQ(::mkdir(RecordPath().c_str(), 0777), 0);

	EXPECT_FALSE(m_pP4->OpenForAdd(P("game/new.txt").c_str(), 0, -1));
	EXPECT_EQ(std::string(m_pP4->GetLastError()), "p4lib: cannot write depot record \"" + RecordPath() + "\"");
	// The append comes before the change in memory, so a failed write must leave the file
	// unopened.
	EXPECT_EQ(m_pP4->GetFileState(P("game/new.txt").c_str(), 0, -1), P4_FILE_NOT_IN_DEPOT);
	// If this sync took effect, old.txt would lose its have revision, as its first one is at
	// changelist 3. The check that follows still finds 3.
	EXPECT_FALSE(m_pP4->Sync("//depot/...", "1"));
	EXPECT_EQ(m_pP4->GetRevisionChangelist(P("game/old.txt").c_str()).m_nChangelist, 3);
	EXPECT_TRUE(log.m_Events.empty());
}
} // namespace

// A record that is a link (kept elsewhere, say) is rewritten through the link: the link stays.
TEST_F(P4Test, ARecordBehindALinkIsRewrittenThroughIt)
{
	// Four starting lines and 200 that cancel out give a journal long enough to be rewritten on
	// load.
	std::string record = kPersistedRecord;
	record += "change\t9\tWork\n";
	for (int i = 0; i < 100; ++i)
		record += "open\tgame/x.txt\tadd\t9\t0\t-\t-\t\nrevert\tgame/x.txt\n";
	MakeFile("elsewhere/record.txt", record);
	// The root is set directly after this, not through OpenDepot, which would write a record of
	// its own at this path.
	ASSERT_EQ(::symlink(P("elsewhere/record.txt").c_str(), RecordPath().c_str()), 0);
	ASSERT_TRUE(m_pP4->SetLocalDepotRoot(m_Root.c_str()));

	struct stat st;
	// lstat describes the link itself, whereas stat would follow it and report the target as a
	// regular file.
	ASSERT_EQ(::lstat(RecordPath().c_str(), &st), 0);
	EXPECT_TRUE(S_ISLNK(st.st_mode));
	const std::vector<std::string> lines = p4test::Lines(p4test::ReadAllText(P("elsewhere/record.txt")));
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0], "# local depot record");
	// The state left over needs at most seven lines: the header, the changelist, three revisions
	// and two have entries. A limit of 10 is therefore enough to tell it from the 204 lines
	// written above.
	EXPECT_LT(lines.size(), 10u) << "the journal was rewritten";
}
