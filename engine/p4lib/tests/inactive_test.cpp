// Without a configured depot the client is inactive; a root is taken from SetLocalDepotRoot or the environment, and a
// record that cannot be read leaves the client inactive with a warning naming the file and line.
#include "p4lib_test_env.h"

#include <dlfcn.h>
#include <plinth0/bufferstring.h>

using p4test::P4Test;

namespace
{
// Nothing here calls SetLocalDepotRoot, so the client is in the state a fresh load leaves it in.
// Changes must be refused, queries must give their empty answer, and the error text must stay the
// same throughout.
TEST_F(P4Test, InactiveByDefaultAnswersNothing)
{
	// The file exists on disk, so a refused add or edit cannot be put down to a missing file.
	MakeFile("a.txt", "x");
	p4test::OpenedLog log;
	m_pP4->SetFileOpenedCallback(&p4test::OpenedLog::Callback, &log);
	const std::string path = P("a.txt");

	EXPECT_FALSE(m_pP4->IsActive());
	EXPECT_STREQ(m_pP4->GetLastError(), "no depot configured");
	EXPECT_FALSE(m_pP4->OpenForAdd(path.c_str(), 0, -1));
	EXPECT_FALSE(m_pP4->OpenForEdit(path.c_str(), 0, -1));
	EXPECT_FALSE(m_pP4->OpenForDelete(path.c_str()));
	EXPECT_FALSE(m_pP4->OpenForCopy("//depot/a.txt", path.c_str()));
	EXPECT_FALSE(m_pP4->SetFileType(path.c_str(), 0, 1, -1));
	EXPECT_FALSE(m_pP4->SetCopyOrigin("//depot/b.txt", path.c_str()));
	EXPECT_FALSE(m_pP4->Revert(path.c_str()));
	EXPECT_EQ(m_pP4->RevertUnchanged(), 0);
	EXPECT_EQ(m_pP4->GetFileState(path.c_str(), 0, -1), 0);
	EXPECT_EQ(m_pP4->GetOpenedAction(path.c_str()), 0);
	EXPECT_FALSE(m_pP4->IsInDepot(path.c_str()));
	EXPECT_FALSE(m_pP4->IsDeleted(path.c_str()));
	P4FileInfo_t info;
	EXPECT_FALSE(m_pP4->GetFileInfo(path.c_str(), &info));
	// The record keeps its unset type and null depot path when the lookup fails.
	EXPECT_EQ(info.m_nFileType, P4_FILETYPE_UNSET);
	EXPECT_EQ(info.m_pDepotPath, nullptr);
	const P4RevisionChangelist_t change = m_pP4->GetRevisionChangelist(path.c_str());
	EXPECT_EQ(change.m_nChangelist, 0);
	EXPECT_EQ(change.m_nStatus, 0);
	CBufferString name, root;
	EXPECT_FALSE(m_pP4->GetClientConfigForPath(path.c_str(), &name, &root));
	EXPECT_FALSE(m_pP4->Sync("//depot/...", nullptr));
	EXPECT_EQ(m_pP4->GetFileRecords(path.c_str(), 0, 50, true).m_nCount, 0);
	EXPECT_STREQ(m_pP4->GetLastError(), "no depot configured");
	// Refused operations must not reach the file-opened callback.
	EXPECT_TRUE(log.m_Events.empty());
}

TEST_F(P4Test, RootWithoutRecordFileStaysInactiveAndNamesTheFile)
{
	// The capture has to be registered before the root is set, because the warning is issued
	// during that call.
	p4test::WarningCapture warnings;
	EXPECT_FALSE(m_pP4->SetLocalDepotRoot(m_Root.c_str()));
	EXPECT_FALSE(m_pP4->IsActive());
	EXPECT_STREQ(m_pP4->GetLastError(), "no depot configured");
	EXPECT_NE(warnings.m_Text.find(m_Root + "/.depot_local.txt"), std::string::npos) << warnings.m_Text;

	// A folder that does not exist is refused like one without a record.
	EXPECT_FALSE(m_pP4->SetLocalDepotRoot(P("no_such_folder").c_str()));
	EXPECT_FALSE(m_pP4->IsActive());
}

TEST_F(P4Test, EmptyRecordMakesAnActiveEmptyDepotAndNullRootDeactivates)
{
	// A record file of zero bytes is valid and gives an active depot without files, unlike the
	// missing record file in the test above.
	OpenDepot("");
	EXPECT_STREQ(m_pP4->GetLastError(), "");
	EXPECT_EQ(m_pP4->GetFileState(P("a.txt").c_str(), 0, -1), 0);
	// Passing null is a successful request to deactivate, so it returns true even though the
	// client is inactive afterwards.
	EXPECT_TRUE(m_pP4->SetLocalDepotRoot(nullptr));
	EXPECT_FALSE(m_pP4->IsActive());
	EXPECT_STREQ(m_pP4->GetLastError(), "no depot configured");
}

TEST_F(P4Test, RootComesFromTheEnvironmentWhenTheModuleLoads)
{
	MakeFile(".depot_local.txt", "file\tgame/a.txt\t1\t3\tadd\t0\n");
	// SetUp has already loaded the module, and the variable is read on load. It therefore has to
	// be set between an unload and a new load.
	UnloadModule();
	ASSERT_EQ(::setenv("P4LIB_LOCAL_DEPOT", m_Root.c_str(), 1), 0);
	LoadModule();
	::unsetenv("P4LIB_LOCAL_DEPOT");
	// A failed assertion inside LoadModule leaves that function but not this test, so the pointer
	// is checked again. The variable is already removed by then and cannot activate the client in
	// a later test.
	ASSERT_NE(m_pP4, nullptr);
	EXPECT_TRUE(m_pP4->IsActive());
	EXPECT_EQ(m_pP4->GetFileState(P("game/a.txt").c_str(), 0, -1), P4_FILE_IN_DEPOT);
}

// One malformed record with the one-based line and the reason that the warning must give.
struct BadRecordCase
{
	const char* m_pRecord;
	int m_nLine;
	const char* m_pReason;
};

// Combines the module and scratch root of P4Test with a parameter, so each bad record is tried on
// a freshly set up client.
class BadRecordTest : public P4Test, public ::testing::WithParamInterface<BadRecordCase>
{
};

TEST_P(BadRecordTest, LoadFailsNamingFileLineAndReason)
{
	const BadRecordCase& bad = GetParam();
	MakeFile(".depot_local.txt", bad.m_pRecord);
	p4test::WarningCapture warnings;
	EXPECT_FALSE(m_pP4->SetLocalDepotRoot(m_Root.c_str()));
	EXPECT_FALSE(m_pP4->IsActive());
	// Builds the expected start of the message, such as root/.depot_local.txt(2): followed by the
	// reason.
	const std::string where = RecordPath() + "(" + std::to_string(bad.m_nLine) + "): ";
	EXPECT_NE(warnings.m_Text.find(where + bad.m_pReason), std::string::npos) << warnings.m_Text;
}

// Most records open with a comment line, which proves that comments count towards the line number;
// the "\r\n" case does the same for a blank line. Fields are counted from the statement word, so
// in "change", "1", "bad\q" the bad escape is in field 3. Paths are unescaped before they are
// checked: two backslashes in the file are reported as one. "A.TXT" at revision 1 fails after
// "a.txt" at revision 2 because both names mean the same file.
INSTANTIATE_TEST_SUITE_P(
    Records, BadRecordTest,
    ::testing::Values(
        BadRecordCase{"# header\nbogus\tx\n", 2, "unknown statement \"bogus\""},
        BadRecordCase{"# header\nfile\ta.txt\t1\t10\tadd\n", 2, "\"file\" takes 5 fields"},
        BadRecordCase{"# header\nfile\ta.txt\t0\t10\tadd\t0\n", 2, "bad revision, changelist, action or type"},
        BadRecordCase{"# header\nfile\ta.txt\t1\t10\tcopy\t0\n", 2, "bad revision, changelist, action or type"},
        BadRecordCase{"# header\nfile\ta.txt\t1\tten\tadd\t0\n", 2, "bad revision, changelist, action or type"},
        BadRecordCase{"# header\nfile\t../a.txt\t1\t10\tadd\t0\n", 2, "bad path \"../a.txt\""},
        BadRecordCase{"# header\nfile\t/a.txt\t1\t10\tadd\t0\n", 2, "bad path \"/a.txt\""},
        BadRecordCase{"# header\nfile\ta\\\\b.txt\t1\t10\tadd\t0\n", 2, "bad path \"a\\b.txt\""},
        BadRecordCase{"# header\nhave\tmissing.txt\t1\n", 2, "no revision 1 of \"missing.txt\""},
        BadRecordCase{"file\ta.txt\t1\t10\tadd\t0\nhave\ta.txt\t2\n", 2, "no revision 2 of \"a.txt\""},
        BadRecordCase{"# header\nopen\ta.txt\tedit\t99\t0\t-\t-\t\n", 2, "changelist 99 is not pending"},
        BadRecordCase{"# header\nopen\ta.txt\tedit\t0\t0\t12\tzz\t\n", 2, "bad size or hash"},
        BadRecordCase{"# header\nopen\ta.txt\tmove\t0\t0\t-\t-\t\n", 2, "bad action, changelist or type"},
        BadRecordCase{"change\t5\tx\r\n\r\nchange\t5\ty\r\n", 3, "changelist 5 listed twice"},
        BadRecordCase{"file\ta.txt\t2\t10\tadd\t0\nfile\tA.TXT\t1\t11\tedit\t0\n", 2,
                      "revisions of \"A.TXT\" must increase"},
        BadRecordCase{"# header\nchange\t1\tbad\\q\n", 2, "bad escape in field 3"}));
} // namespace
