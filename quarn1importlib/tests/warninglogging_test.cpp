#include "implib_test_env.h"

#include <quarn1importlib/warninglogging.h>

using namespace implibtest;

class WarningLoggingTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		AddPath("new/game/mod", "EXPORT_GAME");
		m_Listener.Reset();
	}
	void TearDown() override
	{
		m_Listener.Reset();
		ImportLibTest::TearDown();
	}
	std::string LastRun() { return ReadAllText(P("new/game/mod/" QUARN1IMPORT_WARNINGS_LASTRUN_FILE)); }
	CWarningLoggingListener m_Listener;
};

TEST_F(WarningLoggingTest, DisabledWritesNothing)
{
	m_Listener.BeginWarningCollection();
	Warning("something\n");
	m_Listener.EndWarningCollection();
	m_Listener.WriteBlacklistedFiles();
	EXPECT_FALSE(PathExists(P("new/game/mod/" QUARN1IMPORT_WARNINGS_LASTRUN_FILE)));
	EXPECT_FALSE(PathExists(P("new/game/mod/" QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE)));
}

TEST_F(WarningLoggingTest, ProgressLineOncePerFileThenItsWarnings)
{
	MakeFile("new/game/mod/" QUARN1IMPORT_WARNINGS_LASTRUN_FILE, "previous run\n");
	m_Listener.SetEnabled(true);
	m_Listener.BeginWarningCollection();
	Msg("[1/3] - a.txt\n");
	Warning("first\n");
	Warning("second\n");
	m_Listener.ClearWarningContext();
	Msg("[2/3] - b.txt\n");
	Msg("\t+- Wrote file x\n");
	m_Listener.ClearWarningContext();
	Msg("[3/3] - c.txt\n");
	Msg("\t+- Wrote file y\n");
	Warning("third\n");
	m_Listener.FlushWarnings();
	EXPECT_EQ(LastRun(), "[1/3] - a.txt\nfirst\nsecond\n[3/3] - c.txt\nthird\n");
	Warning("fourth\n");
	m_Listener.EndWarningCollection();
	EXPECT_EQ(LastRun(), "[1/3] - a.txt\nfirst\nsecond\n[3/3] - c.txt\nthird\nfourth\n");
	EXPECT_EQ(ReadAllText(P("new/game/mod/" QUARN1IMPORT_WARNINGS_LOG_FILE)), LastRun());
	Warning("after the end\n");
	EXPECT_EQ(m_Listener.GetWarningCount(), 0);
}

TEST_F(WarningLoggingTest, BlacklistWarningsGoToTheirFileUntilWritten)
{
	m_Listener.SetEnabled(true);
	m_Listener.BeginWarningCollection();
	Warning("File a.txt is on the Blacklist\n");
	m_Listener.WriteBlacklistedFiles();
	Warning("File b.txt is on the Blacklist\n");
	m_Listener.EndWarningCollection();
	EXPECT_EQ(ReadAllText(P("new/game/mod/" QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE)), "File a.txt is on the Blacklist\n");
	EXPECT_EQ(LastRun(), "File b.txt is on the Blacklist\n");
}

// An export folder beside the mod is made by the first file written there; the lists written before any converter
// ran must not be lost.
TEST_F(WarningLoggingTest, ListsWrittenBeforeTheExportFolderExistsCreateIt)
{
	m_pFs->RemoveSearchPath(P("new/game/mod").c_str(), "EXPORT_GAME");
	m_pFs->AddSearchPath(P("new/game/mod_imported").c_str(), "EXPORT_GAME", PATH_ADD_TO_TAIL);
	ASSERT_FALSE(PathExists(P("new/game/mod_imported")));
	m_Listener.SetEnabled(true);
	m_Listener.BeginWarningCollection();
	Warning("File a.txt is on the Blacklist\n");
	m_Listener.WriteBlacklistedFiles();
	m_Listener.EndWarningCollection();
	EXPECT_EQ(ReadAllText(P("new/game/mod_imported/" QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE)),
	          "File a.txt is on the Blacklist\n");
}

// Lines sent together while a line batch is held are collected as the same lines sent one by one would be: each
// blacklist line counts alone and the others go to the warnings after their file's progress line. Without the batch
// a message of several lines is one entry, as it always was.
TEST_F(WarningLoggingTest, ALineBatchIsCollectedLineByLine)
{
	const char* const block = "Removing blacklisted file a.txt\nRemoving blacklisted file b.txt\nplain warning\n"
	                          "Blacklisting file with no extension! c";
	m_Listener.SetEnabled(true);
	m_Listener.BeginWarningCollection();
	Msg("[1/1] - a.txt\n");
	{
		CWarningLoggingListener::CLinesAsMessages batch;
		LoggingSystem_LogDirect(LOG_GENERAL, LS_WARNING, block);
	}
	EXPECT_EQ(m_Listener.GetBlacklistedCount(), 3);
	EXPECT_EQ(m_Listener.GetWarningCount(), 2); // the progress line and the plain warning
	LoggingSystem_LogDirect(LOG_GENERAL, LS_WARNING, block);
	EXPECT_EQ(m_Listener.GetBlacklistedCount(), 4);
	EXPECT_EQ(m_Listener.GetWarningCount(), 2);
	m_Listener.WriteBlacklistedFiles();
	m_Listener.EndWarningCollection();
	EXPECT_EQ(ReadAllText(P("new/game/mod/" QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE)),
	          "Removing blacklisted file a.txt\nRemoving blacklisted file b.txt\nBlacklisting file with no extension! c" +
	              std::string(block));
	EXPECT_EQ(LastRun(), "[1/1] - a.txt\nplain warning\n");
}

// The export game folder may lie in an old tree (the old mod copied into the new game folder under the import
// folder's name): the lists are not written there, since nothing of an old tree is ever changed; a warning names
// the file that was left out.
TEST_F(WarningLoggingTest, NoListIsWrittenIntoAQuarn1Tree)
{
	m_pFs->RemoveSearchPath(P("new/game/mod").c_str(), "EXPORT_GAME");
	MakeFile("old/game/mod/" QUARN1IMPORT_WARNINGS_LOG_FILE, "the old mod's own file\n");
	AddPath("old/game/mod", "IMPORT_GAME");
	for (const char* exportFolder : {"old/game/mod", "old/game/mod/imported"})
	{
		SCOPED_TRACE(exportFolder);
		AddPath(exportFolder, "EXPORT_GAME");
		WarningCapture capture;
		m_Listener.Reset();
		m_Listener.SetEnabled(true);
		m_Listener.BeginWarningCollection();
		Warning("File a.txt is on the Blacklist\n");
		m_Listener.WriteBlacklistedFiles();
		Warning("plain warning\n");
		m_Listener.EndWarningCollection();
		const std::string folder = P(exportFolder) + "/";
		EXPECT_FALSE(PathExists(folder + QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE));
		EXPECT_FALSE(PathExists(folder + QUARN1IMPORT_WARNINGS_LASTRUN_FILE));
		EXPECT_EQ(ReadAllText(P("old/game/mod/" QUARN1IMPORT_WARNINGS_LOG_FILE)), "the old mod's own file\n");
		EXPECT_FALSE(PathExists(P("old/game/mod/imported/" QUARN1IMPORT_WARNINGS_LOG_FILE)));
		EXPECT_TRUE(capture.Contains("Not writing " + folder + QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE +
		                             ": it lies in a quarn 1 tree")) << capture.All();
		EXPECT_TRUE(capture.Contains("Not writing " + folder + QUARN1IMPORT_WARNINGS_LASTRUN_FILE +
		                             ": it lies in a quarn 1 tree")) << capture.All();
		m_pFs->RemoveSearchPath(P(exportFolder).c_str(), "EXPORT_GAME");
	}
}
