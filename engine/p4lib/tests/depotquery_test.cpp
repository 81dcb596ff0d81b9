// Questions answered from a hand-written record: file state, opened action, revisions named by "@", "#have",
// "#head" and "#N", the file-info record layout, revision changelists, file records and path forms.
#include "p4lib_test_env.h"

#include <cstring>
#include <plinth0/bufferstring.h>

using p4test::P4Test;

namespace
{
// materials/Wall.txt: rev 1 @10 add, rev 2 @20 edit, rev 3 @30 delete (have: none).
// models/crate.mdl:   rev 1 @15 add, rev 2 @25 edit, type 3, synced to rev 1.
// sounds/a.wav:       rev 1 @12 add, opened for edit in pending changelist 40.
const char kQueryRecords[] = "# fixture\n"
                       "file\tmaterials/Wall.txt\t1\t10\tadd\t0\n"
                       "file\tmaterials/Wall.txt\t2\t20\tedit\t0\n"
                       "file\tmaterials/Wall.txt\t3\t30\tdelete\t0\n"
                       "file\tmodels/crate.mdl\t1\t15\tadd\t3\n"
                       "file\tmodels/crate.mdl\t2\t25\tedit\t3\n"
                       "have\tmodels/crate.mdl\t1\n"
                       "file\tsounds/a.wav\t1\t12\tadd\t3\n"
                       "change\t40\tImport run\n"
                       "open\tsounds/a.wav\tedit\t40\t3\t-\t-\t\n";

// Each test gets its own scratch root holding a copy of kQueryRecords, so the numbers expected
// below can be traced to that table. Changing a row there changes the answers of several tests at
// once.
class DepotQueryTest : public P4Test
{
protected:
	// The base SetUp has to run first: it loads the module and creates the scratch root that
	// MakeFile and OpenDepot write to.
	void SetUp() override
	{
		P4Test::SetUp();
		// Of the three recorded files, this one alone is put on disk. The sound and the wall
		// texture are absent, so what is reported about them comes from the record.
		MakeFile("models/crate.mdl", "crate");
		OpenDepot(kQueryRecords);
	}
};

TEST_F(DepotQueryTest, FileStateAndOpenedAction)
{
	EXPECT_EQ(m_pP4->GetFileState(P("models/crate.mdl").c_str(), 0, -1), P4_FILE_IN_DEPOT);
	EXPECT_EQ(m_pP4->GetFileState(P("sounds/a.wav").c_str(), 0, -1), P4_FILE_OPENED);
	EXPECT_EQ(m_pP4->GetFileState(P("materials/Wall.txt").c_str(), 0, -1), P4_FILE_NOT_IN_DEPOT); // deleted head
	EXPECT_EQ(m_pP4->GetFileState(P("nowhere.txt").c_str(), 0, -1), P4_FILE_NOT_IN_DEPOT);
	EXPECT_EQ(m_pP4->GetOpenedAction(P("sounds/a.wav").c_str()), P4_ACTION_EDIT);
	EXPECT_EQ(m_pP4->GetOpenedAction(P("models/crate.mdl").c_str()), P4_ACTION_NONE);
}

// The two flags are not opposites: a deleted revision is {false, true}, while a spec that matches
// no revision is {false, false}.
struct RevisionCase
{
	const char* m_pSpec; // after "materials/Wall.txt" or "models/crate.mdl"
	bool m_bWall;
	bool m_bInDepot;
	bool m_bDeleted;
};

TEST_F(DepotQueryTest, RevisionsNamedByChangelistHaveHeadAndNumber)
{
	// "@N" names the newest revision whose changelist is at most N. For the wall texture, "@29"
	// skips revision 3 at 30 and lands on revision 2 at 20, an edit, so the file is in the depot.
	// "@30" lands on the delete, and "@9" lies before revision 1 at 10 and matches nothing. For
	// the crate, "@14" misses revision 1 at 15 in the same way.
	const RevisionCase cases[] = {
	    {"", true, false, true},                                                               // head is the delete
	    {"#head", true, false, true},  {"@30", true, false, true}, {"@29", true, true, false}, // rev 2 (edit)
	    {"@20", true, true, false},    {"@10", true, true, false},                             // rev 1 (add)
	    {"@9", true, false, false}, // before the first revision
	    {"#1", true, true, false},     {"#3", true, false, true},  {"#4", true, false, false},
	    {"#have", true, false, false}, // not synced
	    {"#have", false, true, false}, // crate: rev 1
	    {"@14", false, false, false},  {"", false, true, false},
	};
	for (const RevisionCase& c : cases)
	{
		// The spec is appended to an absolute local path, so the suffix has to be split off before
		// the path is matched against the record.
		const std::string spec = P(c.m_bWall ? "materials/Wall.txt" : "models/crate.mdl") + c.m_pSpec;
		EXPECT_EQ(m_pP4->IsInDepot(spec.c_str()), c.m_bInDepot) << spec;
		EXPECT_EQ(m_pP4->IsDeleted(spec.c_str()), c.m_bDeleted) << spec;
	}
}

TEST_F(DepotQueryTest, PathFormsAreSeparatorAndCaseBlind)
{
	std::string backslashed = P("MODELS/Crate.MDL");
	for (char& ch : backslashed)
	{
		if (ch == '/')
			ch = '\\';
	}
	// No folder models/sub is created, so ".." has to be collapsed in the text of the path, not by
	// asking the file system. Local and depot forms are held to the same rules.
	const std::string inside[] = {P("models/crate.mdl"),        P("MODELS/Crate.MDL"),       backslashed,
	                              P("models/sub/../crate.mdl"), P("models//crate.mdl"),      "//depot/models/crate.mdl",
	                              "//DEPOT/Models/CRATE.mdl",   "//depot/models/./crate.mdl"};
	for (const std::string& path : inside)
		EXPECT_EQ(m_pP4->GetFileState(path.c_str(), 0, -1), P4_FILE_IN_DEPOT) << path;

	// Collapsing ".." must not climb out of the root or of "//depot", and "//depotx" shows that
	// the depot name has to match as a whole component, not as a prefix. The root itself lies in
	// the view but is a folder, so it has no file state.
	const std::string outside[] = {P("../models/crate.mdl"),
	                               "//depot/../models/crate.mdl",
	                               "//other/models/crate.mdl",
	                               "//depotx/models/crate.mdl",
	                               "",
	                               "C:\\game\\models\\crate.mdl",
	                               m_Root};
	for (const std::string& path : outside)
		EXPECT_EQ(m_pP4->GetFileState(path.c_str(), 0, -1), P4_FILE_NOT_IN_DEPOT) << path;
	EXPECT_EQ(m_pP4->GetFileState(nullptr, 0, -1), P4_FILE_NOT_IN_DEPOT);

	// The working directory belongs to the whole process, so the answer is stored, the old
	// directory restored, and the answer checked after that.
	char previous[4096];
	ASSERT_NE(::getcwd(previous, sizeof(previous)), nullptr);
	ASSERT_EQ(::chdir(P("models").c_str()), 0);
	const int relativeState = m_pP4->GetFileState("crate.mdl", 0, -1);
	ASSERT_EQ(::chdir(previous), 0);
	EXPECT_EQ(relativeState, P4_FILE_IN_DEPOT);
}

TEST_F(DepotQueryTest, FileInfoRecordLayout)
{
	// A default-constructed record is compared byte by byte, padding included. The single 7 at
	// byte 48 is the low byte of the 64-bit type field on a little-endian machine; the other 119
	// bytes must be zero.
	P4FileInfo_t preset;
	unsigned char bytes[120];
	std::memcpy(bytes, &preset, sizeof(bytes));
	for (int i = 0; i < 120; ++i)
		EXPECT_EQ(bytes[i], i == 48 ? 7 : 0) << "byte " << i;

	P4FileInfo_t info;
	// The path is asked for in another letter case, yet the depot and local paths come back in the
	// case of the record.
	ASSERT_TRUE(m_pP4->GetFileInfo(P("Models/CRATE.mdl").c_str(), &info));
	std::memcpy(bytes, &info, sizeof(bytes));
	const char* depotPath = nullptr;
	int32 revision = 0;
	int64 type = 0;
	// Reading through raw offsets pins the binary layout: a pointer at 16, a 32-bit revision at
	// 44, a 64-bit type at 48. Moving a member would still compile but would fail here.
	std::memcpy(&depotPath, bytes + 16, sizeof(depotPath));
	std::memcpy(&revision, bytes + 44, sizeof(revision));
	std::memcpy(&type, bytes + 48, sizeof(type));
	EXPECT_STREQ(depotPath, "//depot/models/crate.mdl");
	EXPECT_EQ(revision, 1); // the have revision
	EXPECT_EQ(type, 3);
	// Head and have differ on purpose: the head is revision 2 from changelist 25, while the "have"
	// statement holds the file at revision 1 from changelist 15.
	EXPECT_EQ(info.m_nHeadRevision, 2);
	EXPECT_EQ(info.m_nHeadChangelist, 25);
	EXPECT_EQ(info.m_nHaveChangelist, 15);
	EXPECT_STREQ(info.m_pHeadAction, "edit");
	EXPECT_EQ(std::string(info.m_pLocalPath), P("models/crate.mdl"));
	EXPECT_EQ(info.m_nOpenedAction, P4_ACTION_NONE);
	EXPECT_EQ(info.m_nOpenedChangelist, -1);

	P4FileInfo_t opened;
	ASSERT_TRUE(m_pP4->GetFileInfo(P("sounds/a.wav").c_str(), &opened));
	EXPECT_EQ(opened.m_nOpenedAction, P4_ACTION_EDIT);
	EXPECT_EQ(opened.m_nOpenedChangelist, 40);
	// No "have" statement names this file, so its have revision is taken to be the head, which is
	// 1.
	EXPECT_EQ(opened.m_nRevision, 1);

	P4FileInfo_t deleted;
	ASSERT_TRUE(m_pP4->GetFileInfo(P("materials/wall.txt").c_str(), &deleted));
	EXPECT_STREQ(deleted.m_pHeadAction, "delete");
	// A deleted head leaves nothing to have, so the revision is 0, although the call succeeds and
	// still reports head revision 3.
	EXPECT_EQ(deleted.m_nRevision, 0);
	EXPECT_EQ(deleted.m_nHeadRevision, 3);

	P4FileInfo_t missing;
	EXPECT_FALSE(m_pP4->GetFileInfo(P("nowhere.txt").c_str(), &missing));
	// A failed lookup must leave the type at its unset value, so a caller can tell it from a real
	// type.
	EXPECT_EQ(missing.m_nFileType, P4_FILETYPE_UNSET);
	EXPECT_FALSE(m_pP4->GetFileInfo(P("models/crate.mdl").c_str(), nullptr));
}

TEST_F(DepotQueryTest, RevisionChangelistIsThatOfTheHaveRevision)
{
	// The crate is synced to revision 1, so the answer is 15 and not the head's 25.
	const P4RevisionChangelist_t crate = m_pP4->GetRevisionChangelist(P("models/crate.mdl").c_str());
	EXPECT_EQ(crate.m_nChangelist, 15);
	EXPECT_EQ(crate.m_nStatus, 1);
	// A known file without a have revision gives the same zero status as a file the record does
	// not mention.
	const P4RevisionChangelist_t wall = m_pP4->GetRevisionChangelist(P("materials/Wall.txt").c_str());
	EXPECT_EQ(wall.m_nChangelist, 0);
	EXPECT_EQ(wall.m_nStatus, 0);
	const P4RevisionChangelist_t none = m_pP4->GetRevisionChangelist(P("nowhere.txt").c_str());
	EXPECT_EQ(none.m_nStatus, 0);
}

TEST_F(DepotQueryTest, FileRecordsOrderLimitAndStart)
{
	const std::string path = P("materials/Wall.txt");
	P4FileRecordList_t list = m_pP4->GetFileRecords(path.c_str(), 0, 50, true);
	// The count has to occupy the first four bytes of the returned list, which is checked apart
	// from the member name.
	int32 firstWord = 0;
	std::memcpy(&firstWord, &list, sizeof(firstWord));
	EXPECT_EQ(firstWord, 3);
	ASSERT_EQ(list.m_nCount, 3);
	EXPECT_EQ(list.m_pRecords[0].m_nRevision, 3);
	EXPECT_STREQ(list.m_pRecords[0].m_pAction, "delete");
	EXPECT_EQ(list.m_pRecords[2].m_nRevision, 1);
	EXPECT_EQ(list.m_pRecords[2].m_nChangelist, 10);
	EXPECT_STREQ(list.m_pRecords[2].m_pDepotPath, "//depot/materials/Wall.txt");

	list = m_pP4->GetFileRecords(path.c_str(), 0, 50, false);
	ASSERT_EQ(list.m_nCount, 3);
	EXPECT_EQ(list.m_pRecords[0].m_nRevision, 1);

	// The limit applies after ordering: newest first with a limit of 2 keeps revisions 3 and 2 and
	// drops revision 1.
	list = m_pP4->GetFileRecords(path.c_str(), 0, 2, true);
	ASSERT_EQ(list.m_nCount, 2);
	EXPECT_EQ(list.m_pRecords[1].m_nRevision, 2);

	// The start changelist is inclusive. Starting at 20 keeps revisions 2 and 3, and newest first
	// puts changelist 20 at index 1.
	list = m_pP4->GetFileRecords(path.c_str(), 20, 50, true);
	ASSERT_EQ(list.m_nCount, 2);
	EXPECT_EQ(list.m_pRecords[1].m_nChangelist, 20);

	EXPECT_EQ(m_pP4->GetFileRecords(P("nowhere.txt").c_str(), 0, 50, true).m_nCount, 0);
	EXPECT_EQ(m_pP4->GetFileRecords(P("nowhere.txt").c_str(), 0, 50, true).m_pRecords, nullptr);
}

TEST_F(DepotQueryTest, ClientConfigCoversTheView)
{
	CBufferString name, root;
	// The answer depends on where the path lies, not on what exists: neither the file nor its
	// folders have been created.
	EXPECT_TRUE(m_pP4->GetClientConfigForPath(P("not/yet/there.txt").c_str(), &name, &root));
	EXPECT_STREQ(name.Get(), "local");
	EXPECT_EQ(std::string(root.Get()), m_Root);
	// Both output buffers are optional, and the root folder counts as part of its own view.
	EXPECT_TRUE(m_pP4->GetClientConfigForPath(m_Root.c_str(), nullptr, nullptr));
	EXPECT_FALSE(m_pP4->GetClientConfigForPath("/elsewhere/faketestp4specfile.txt", &name, &root));
	EXPECT_NE(std::string(m_pP4->GetLastError()).find("not in client view"), std::string::npos);
}
} // namespace
