#include "blacklist.h"
#include "culling.h"
#include "importdriver.h"
#include "importtestenv.h"
#include "textfileimportmap.h"

#include <plinth0/filesystem.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/warninglogging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Converters chosen by a word in the file name, each with a known result.
ImportResult_t Imports(const char* path, char* out, int size)
{
	snprintf(out, size, "%s.new", path);
	return IMPORT_RESULT_IMPORTED;
}
ImportResult_t ImportsToo(const char*, char*, int) { return IMPORT_RESULT_IMPORTED_ALT; }
ImportResult_t Skips(const char*, char*, int) { return IMPORT_RESULT_SKIPPED; }
ImportResult_t Fails(const char*, char*, int) { return IMPORT_RESULT_FAILED; }
ImportResult_t Odd(const char*, char*, int) { return 4; }
// A converter that records what it converted, as the sound converter does.
ImportResult_t ImportsAndCaches(const char* path, char* out, int size)
{
	GetSoundCache().AddFile(path);
	snprintf(out, size, "%s.new", path);
	return IMPORT_RESULT_IMPORTED;
}

// A file whose converter is gone by the time the loop reaches it, as with files appended after the dispatch check.
int s_nVanishLookups = 0;
bool s_bVanishConverterCalled = false;
ImportResult_t VanishConverter(const char*, char*, int)
{
	s_bVanishConverterCalled = true;
	return IMPORT_RESULT_IMPORTED;
}

ImportFunc_t LookupByName(const char* path)
{
	if (strstr(path, "vanish"))
		return s_nVanishLookups++ == 0 ? VanishConverter : nullptr;
	const char* name = strrchr(path, '\\');
	name = name ? name + 1 : path;
	if (strncmp(name, "ok", 2) == 0)
		return Imports;
	if (strncmp(name, "alt", 3) == 0)
		return ImportsToo;
	if (strncmp(name, "skip", 4) == 0)
		return Skips;
	if (strncmp(name, "fail", 4) == 0)
		return Fails;
	if (strncmp(name, "odd", 3) == 0)
		return Odd;
	if (strncmp(name, "cached", 6) == 0)
		return ImportsAndCaches;
	return nullptr;
}

class DriverTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		ResetImportSettings();
		m_Tree.Write("game/newmod/quarn1import_blacklist.txt", "blacklist { assetType txt txt \"banned\" }");
		m_Tree.Write("old/game/oldmod/gameinfo.txt", "GameInfo {}");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("game/newmod").c_str(), "GAME");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("old/game/oldmod").c_str(), "IMPORT_GAME");
		SetImportFunctionLookup(LookupByName);
	}
	void TearDown() override
	{
		SetImportFunctionLookup(nullptr);
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("game/newmod").c_str(), "GAME");
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("old/game/oldmod").c_str(), "IMPORT_GAME");
		FreeBlackList();
		ResetImportSettings();
	}

	void WriteOld(const std::string& relative) { m_Tree.Write("old/game/oldmod/" + relative, "text"); }

	int Run(const std::string& fileArg, ImportOptions_t options, CUtlVector<CUtlString>* outputs = nullptr)
	{
		CUtlVector<CUtlString> fileArgs;
		fileArgs.AddToTail(CUtlString(fileArg.c_str()));
		importtest::CapturedLog log;
		const int result = ImportFiles(fileArgs, &options, outputs);
		m_Log = log.All();
		m_LogLines = log.m_Lines;
		return result;
	}

	importtest::ScratchTree m_Tree;
	std::string m_Log;
	std::vector<importtest::LoggedLine_t> m_LogLines;
};
} // namespace

TEST_F(DriverTest, CountsEachConverterResult)
{
	for (const char* name : {"ok1.txt", "ok2.txt", "alt.txt", "skip.txt", "fail.txt", "odd.txt", "mystery.txt",
	                         "sub/banned/ok3.txt", "noext"})
		WriteOld(name);
	ImportOptions_t options;
	options.m_bRecurse = true;
	CUtlVector<CUtlString> outputs;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.txt"), options, &outputs), -1);

	const ImportCounts_t& counts = GetLastImportCounts();
	// Results 1 and 2 both count; 4 counts nowhere; the blacklisted file and the one without extension never
	// reach the loop; gameinfo.txt and mystery.txt have no converter.
	EXPECT_EQ(counts.m_nImported, 3);
	EXPECT_EQ(counts.m_nFailed, 1);
	EXPECT_EQ(counts.m_nSkipped, 1);
	EXPECT_EQ(counts.m_nUnknown, 2);
	ASSERT_EQ(outputs.Count(), 2); // result 2 wrote no output path
	EXPECT_NE(std::string(outputs[0].Get()).find("ok1.txt.new"), std::string::npos);
	EXPECT_NE(m_Log.find(" ERROR: "), std::string::npos);
	EXPECT_NE(m_Log.find("3 imported, "), std::string::npos);
	EXPECT_NE(m_Log.find("FAILED:\n"), std::string::npos);
	EXPECT_NE(m_Log.find("SKIPPED:\n"), std::string::npos);
	EXPECT_NE(m_Log.find("FILES UNKNOWN to the importer, may need support added (2 files):\n"), std::string::npos);
	EXPECT_NE(m_Log.find("\t*** Error Importing "), std::string::npos);
	EXPECT_NE(m_Log.find("\t*** Imported \""), std::string::npos);
}

TEST_F(DriverTest, AllSkippedIsOkAndReturnsZero)
{
	WriteOld("skip1.txt");
	WriteOld("skip2.txt");
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/skip*.txt"), ImportOptions_t()), 0);
	EXPECT_EQ(GetLastImportCounts().m_nSkipped, 2);
	EXPECT_NE(m_Log.find(" OK: "), std::string::npos);
}

TEST_F(DriverTest, TheCachesAndWarningsAreFlushedAfterEveryTwoHundredthFile)
{
	for (int i = 0; i < 401; ++i)
		WriteOld("many/ok" + std::to_string(i) + ".txt");
	ImportOptions_t options;
	options.m_bRecurse = true;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/many/*.txt"), options), 0);
	EXPECT_EQ(GetLastImportCounts().m_nImported, 401);
	EXPECT_EQ(GetLastPeriodicFlushCount(), 2); // after indices 200 and 400

	options.m_bFlushPeriodically = false;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/many/*.txt"), options), 0);
	EXPECT_EQ(GetLastPeriodicFlushCount(), 0);
}

TEST_F(DriverTest, EarlyEndings)
{
	WriteOld("banned/ok.txt");
	WriteOld("fail.txt");
	ImportOptions_t options;
	options.m_bRecurse = true;
	// Everything blacklisted: the no-files message and result 0, without any import.
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/banned/*.txt"), options), 0);
	EXPECT_NE(m_Log.find("*** Found no files matching specifications\n"), std::string::npos);
	EXPECT_EQ(m_Log.find("Importing "), std::string::npos);

	// A file argument matching nothing is reported by name, with where it was looked for, and fails the run.
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.nothing"), options), -1);
	EXPECT_NE(m_Log.find("*** Found no files matching specification \"" + m_Tree.Path("old/game/oldmod/*.nothing") +
	                     "\" exists for this mod!\n"),
	          std::string::npos);
	EXPECT_NE(m_Log.find(" ERROR: 0 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos) << m_Log;

	// Show-matches-only and show-unknown-only list and stop before converting anything.
	options.m_bShowMatchesOnly = true;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/fail.txt"), options), 0);
	EXPECT_NE(m_Log.find("Final import list order:\n"), std::string::npos);
	EXPECT_EQ(m_Log.find("Error Importing"), std::string::npos);
	options.m_bShowMatchesOnly = false;
	options.m_bShowUnknownOnly = true;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.txt"), options), 0);
	EXPECT_NE(m_Log.find("\tDon't know how to import file "), std::string::npos);
	EXPECT_EQ(m_Log.find("Error Importing"), std::string::npos);
}

// The blacklist's warnings reach the warning collector one line each, however many go out together: with every file
// blacklisted the run ends before the list is written, so what the collector holds is what it was sent.
TEST_F(DriverTest, EachBlacklistWarningIsCollectedAsOne)
{
	constexpr int kFiles = 300;
	for (int i = 0; i < kFiles; ++i)
		WriteOld("banned/ok" + std::to_string(i) + ".txt");
	CWarningLoggingListener& warnings = GetWarningLoggingListener();
	warnings.Reset();
	warnings.SetEnabled(true);
	ImportOptions_t options;
	options.m_bRecurse = true;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/banned/*.txt"), options), 0);
	const int collected = warnings.GetBlacklistedCount();
	warnings.Reset();
	EXPECT_EQ(collected, kFiles);
	size_t lines = 0;
	for (size_t at = m_Log.find("Removing blacklisted file from import "); at != std::string::npos;
	     at = m_Log.find("Removing blacklisted file from import ", at + 1))
		++lines;
	EXPECT_EQ(lines, size_t(kFiles));
}

// Each line of the failed-files report is a warning of its own to the collector. When the run ends before the
// blacklisted-files list is written (every file found was blacklisted, but some paths were too long to convert), a
// failed path naming the blacklist takes only its own line to that list: the report and the other paths still reach
// the last-run file.
TEST_F(DriverTest, AFailedPathNamingTheBlacklistLeavesTheRestOfTheFailedReportInTheWarnings)
{
	WriteOld("sets/banned/ok.txt");
	const size_t base = m_Tree.Path("old/game/oldmod/sets/").size();
	ASSERT_LT(base, 150u);
	// Folders that fit, holding files whose paths do not.
	const std::string padding(200 - base, 'p');
	const std::string named = "blacklisted_" + padding + "/ok_" + std::string(70, 'n') + ".txt";
	const std::string plain = "other_" + padding + "/ok_" + std::string(70, 'n') + ".txt";
	WriteOld("sets/" + named);
	WriteOld("sets/" + plain);
	const std::string namedPath = m_Tree.Path("old/game/oldmod/sets/" + named);
	const std::string plainPath = m_Tree.Path("old/game/oldmod/sets/" + plain);
	ASSERT_GT(namedPath.size(), 259u);
	ASSERT_GT(plainPath.size(), 259u);
	const std::string exportGame = m_Tree.Path("game/newmod_imported");
	g_pFullFileSystem->AddSearchPath(exportGame.c_str(), "EXPORT_GAME");
	CWarningLoggingListener& warnings = GetWarningLoggingListener();
	warnings.Reset();
	warnings.SetEnabled(true);
	ImportOptions_t options;
	options.m_bRecurse = true;
	const int result = Run(m_Tree.Path("old/game/oldmod/sets/*.txt"), options);
	warnings.Reset();
	g_pFullFileSystem->RemoveSearchPath(exportGame.c_str(), "EXPORT_GAME");

	EXPECT_EQ(result, -1) << m_Log;
	ASSERT_NE(m_Log.find("*** Found no files matching specifications\n"), std::string::npos) << m_Log;
	ASSERT_NE(m_Log.find("FAILED:\n"), std::string::npos) << m_Log;
	const std::string written = importtest::ReadText(exportGame + "/quarn1importwarnings_lastrun.txt");
	EXPECT_NE(written.find("FAILED:\n"), std::string::npos) << written;
	EXPECT_NE(written.find(" " + plainPath + "\n"), std::string::npos) << written;
	EXPECT_EQ(written.find(" " + namedPath + "\n"), std::string::npos) << written;
}

// Specifications that match no file at all fail the run, and each says where it was looked for; a specification that
// matches nothing beside one that matches does not.
TEST_F(DriverTest, SpecificationsThatMatchNoFileSayWhereTheyLookedAndFailTheRun)
{
	WriteOld("scripts/ok.txt");
	ImportOptions_t options;
	options.m_bRecurse = true;
	EXPECT_EQ(Run("materials\\*.zmt", options), -1);
	EXPECT_NE(m_Log.find("*** Found no files matching specification \"materials/*.zmt\" exists for this mod!\n"
	                     "\tlooked for \"*.zmt\" in these folders and every folder below them:\n\t\t" +
	                     m_Tree.Path("old/game/oldmod/materials/") + " (IMPORT_GAME, no such folder)\n"),
	          std::string::npos)
	    << m_Log;
	EXPECT_NE(m_Log.find("*** Found no files matching specifications\n"), std::string::npos);
	EXPECT_NE(m_Log.find("\tthe folders looked in are the search paths of "), std::string::npos) << m_Log;
	EXPECT_NE(m_Log.find(" ERROR: 0 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos);
	EXPECT_TRUE(GetLastImportCounts().m_bNothingMatched);

	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/scripts/*.nothing"), ImportOptions_t()), -1);
	EXPECT_NE(m_Log.find("\tlooked for \"*.nothing\" in these folders:\n\t\t" + m_Tree.Path("old/game/oldmod/scripts/") +
	                     " (absolute)\n"),
	          std::string::npos)
	    << m_Log;

	// No specification at all (an empty file list) finds nothing either.
	CUtlVector<CUtlString> none;
	importtest::CapturedLog log;
	ImportOptions_t defaults;
	EXPECT_EQ(ImportFiles(none, &defaults, nullptr), -1);
	EXPECT_TRUE(log.Contains("\tthere was no file specification to look for\n")) << log.All();

	CUtlVector<CUtlString> both;
	both.AddToTail(CUtlString("materials\\*.zmt"));
	both.AddToTail(CUtlString("scripts\\*.txt"));
	importtest::CapturedLog bothLog;
	EXPECT_EQ(ImportFiles(both, &defaults, nullptr), 0);
	EXPECT_TRUE(bothLog.Contains("*** Found no files matching specification \"materials/*.zmt\" exists for this mod!\n"));
	EXPECT_TRUE(bothLog.Contains(" OK: 1 imported, 0 failed, 0 skipped, 0 unknown, ")) << bothLog.All();
}

// The import reads the old mod and nothing else: a specification that climbs out of its folders, or an absolute one
// outside them, is refused by name and nothing is scanned or converted.
TEST_F(DriverTest, SpecificationsOutsideTheOldModAreRefusedByName)
{
	WriteOld("scripts/ok.txt");
	m_Tree.Write("old/game/other/ok_outside.txt", "text");
	const struct
	{
		std::string m_Spec;
		bool m_bRefused;
	} cases[] = {
	    {"..\\..\\..\\..\\*.*", true},
	    {"scripts\\..\\..\\other\\*.txt", true},
	    {"../other/*.txt", true},
	    {m_Tree.Path("old/game/other/*.txt"), true},
	    {m_Tree.Path("old/game/oldmod/../other/*.txt"), true},
	    {m_Tree.Path("old/game/oldmodx/*.txt"), true},
	    {"scripts\\..\\scripts\\ok.txt", false},
	    {m_Tree.Path("old/game/oldmod/scripts/./ok.txt"), false},
	};
	ImportOptions_t options;
	options.m_bRecurse = true;
	for (const auto& test : cases)
	{
		SCOPED_TRACE(test.m_Spec);
		const int result = Run(test.m_Spec, options);
		if (!test.m_bRefused)
		{
			EXPECT_EQ(result, 0) << m_Log;
			EXPECT_EQ(GetLastImportCounts().m_nImported, 1);
			continue;
		}
		EXPECT_EQ(result, -1);
		EXPECT_NE(m_Log.find("*** Refusing file specification \"" + importtest::Slashed(test.m_Spec) +
		                     "\": it leaves the folders of the quarn 1 mod\n"),
		          std::string::npos)
		    << m_Log;
		EXPECT_NE(m_Log.find("\t\t" + m_Tree.Path("old/game/oldmod/") + " (IMPORT_GAME)\n"), std::string::npos) << m_Log;
		EXPECT_EQ(m_Log.find("Building file list"), std::string::npos);
		EXPECT_EQ(m_Log.find("ok_outside"), std::string::npos);
		EXPECT_EQ(m_Log.find("Imported"), std::string::npos);
	}
}

// A path too long for the converters' 260-character buffers is not dropped: the file is listed and counted among
// the failed ones, also when it is the only file the specifications found.
TEST_F(DriverTest, FilesWithPathsTooLongAreFailedFiles)
{
	WriteOld("ok.txt");
	// A folder that fits with room to list it, holding a file that does not fit.
	const size_t base = m_Tree.Path("old/game/oldmod/").size();
	ASSERT_LT(base, 180u);
	const size_t folderLength = 230 - base;
	const std::string deep = "deep/" + std::string(folderLength / 2, 'd') + "/" +
	                         std::string(folderLength - folderLength / 2 - 7, 'e') + "/";
	const std::string longName = "ok_" + std::string(40, 'n') + ".txt";
	WriteOld(deep + longName);
	ASSERT_LT((m_Tree.Path("old/game/oldmod/") + deep).size(), 240u);
	ASSERT_GT(m_Tree.Path("old/game/oldmod/" + deep + longName).size(), 259u);
	ImportOptions_t options;
	options.m_bRecurse = true;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.txt"), options), -1);
	const std::string shown = m_Tree.Path("old/game/oldmod/" + deep + longName);
	EXPECT_NE(m_Log.find("BuildFileList: path too long (over 259 characters): " + shown + "\n"), std::string::npos)
	    << m_Log;
	EXPECT_NE(m_Log.find("FAILED:\n " + shown + "\n"), std::string::npos) << m_Log;
	EXPECT_EQ(GetLastImportCounts().m_nFailed, 1);
	EXPECT_EQ(GetLastImportCounts().m_nImported, 1);
	EXPECT_NE(m_Log.find(" ERROR: 1 imported, 1 failed, "), std::string::npos);

	// Alone in the list: the run still ends with the failure.
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/" + deep + "*.txt"), options), -1);
	EXPECT_EQ(GetLastImportCounts().m_nFailed, 1);
	EXPECT_NE(m_Log.find("FAILED:\n " + shown + "\n"), std::string::npos) << m_Log;
	EXPECT_NE(m_Log.find(" ERROR: 0 imported, 1 failed, "), std::string::npos) << m_Log;
}

TEST_F(DriverTest, WithoutTheBlacklistFileNothingIsImported)
{
	WriteOld("ok.txt");
	remove(m_Tree.Path("game/newmod/quarn1import_blacklist.txt").c_str());
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/ok.txt"), ImportOptions_t()), -1);
	EXPECT_NE(m_Log.find("Failed to load quarn1import_blacklist.txt!!\n"), std::string::npos);
	EXPECT_EQ(m_Log.find("Imported"), std::string::npos);
}

TEST_F(DriverTest, RelativeSpecificationsAreScannedInTheImportPathAndMadeFull)
{
	WriteOld("scripts/ok_a.txt");
	ImportOptions_t options;
	options.m_bShowMatchesOnly = true;
	EXPECT_EQ(Run("scripts\\*.txt", options), 0);
	EXPECT_NE(m_Log.find("oldmod/scripts/ok_a.txt"), std::string::npos) << m_Log;
}

TEST_F(DriverTest, CachedFilesAreCulledByFullOrRelativePath)
{
	WriteOld("sound/a.wav");
	WriteOld("sound/b.wav");
	WriteOld("scripts/c.txt");
	CUtlVector<CUtlString> list;
	for (const char* name : {"sound\\a.wav", "sound\\b.wav", "scripts\\c.txt"})
	{
		std::string full = m_Tree.Path("old/game/oldmod/") + name;
		list.AddToTail(CUtlString(full.c_str()));
	}
	// One cache holds a path written on another machine (relative), another the full path of this one.
	GetSoundCache().AddFile("sound\\a.wav");
	GetScriptCache().AddFile(list[2].Get());
	CullCachedFiles(list);
	ASSERT_EQ(list.Count(), 1);
	EXPECT_NE(std::string(list[0].Get()).find("b.wav"), std::string::npos);
	GetSoundCache().Clear();
	GetScriptCache().Clear();

	// Without a depot client the changelist cull removes nothing.
	CullFilesBeforeChangelist(100, list);
	EXPECT_EQ(list.Count(), 1);
}

TEST_F(DriverTest, ASecondRunReusingTheCachesCullsWhatTheFirstConverted)
{
	WriteOld("cached_a.txt");
	WriteOld("cached_b.txt");
	SetReuseCache(true);
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/cached_a.txt"), ImportOptions_t()), 0);
	EXPECT_EQ(GetLastImportCounts().m_nImported, 1);

	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/cached_*.txt"), ImportOptions_t()), 0);
	EXPECT_EQ(GetLastImportCounts().m_nImported, 1);
	EXPECT_NE(m_Log.find("cached_b.txt"), std::string::npos);
	// Only the file the first run did not convert is left to import, and the run says how many the caches culled.
	EXPECT_NE(m_Log.find("\nImporting 1 resources...\n"), std::string::npos);
	EXPECT_NE(m_Log.find("Culled 1 file that the converted-file caches list as converted (-reuse_cache)\n"),
	          std::string::npos)
	    << m_Log;

	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/cached_a.txt"), ImportOptions_t()), 0);
	EXPECT_NE(m_Log.find("Culled 1 file that the converted-file caches list as converted (-reuse_cache)\n"
	                     "*** Found no files matching specifications\n"),
	          std::string::npos)
	    << m_Log;
	GetSoundCache().Clear();
}

TEST_F(DriverTest, AFileWithoutAConverterInTheLoopIsListedUnknownAndNeverCalled)
{
	WriteOld("vanish.txt");
	WriteOld("ok.txt");
	s_nVanishLookups = 0;
	s_bVanishConverterCalled = false;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.txt"), ImportOptions_t()), 0);
	EXPECT_FALSE(s_bVanishConverterCalled);
	EXPECT_EQ(GetLastImportCounts().m_nImported, 1);
	ASSERT_EQ(GetLastImportCounts().m_nUnknown, 2); // gameinfo.txt and vanish.txt
	bool listed = false;
	for (int i = 0; i < GetLastUnknownFiles().Count(); ++i)
		listed = listed || strstr(GetLastUnknownFiles()[i].Get(), "vanish.txt");
	EXPECT_TRUE(listed);
}

// -showmatchesonly prints its listings as whole blocks; the text is the same line for line.
TEST_F(DriverTest, ShowMatchesOnlyListsEveryFileFoundAndTheFinalOrder)
{
	WriteOld("list/ok_b.txt");
	WriteOld("list/ok_a.txt");
	WriteOld("list/deep/ok_c.txt");
	ImportOptions_t options;
	options.m_bRecurse = true;
	options.m_bShowMatchesOnly = true;
	const std::string spec = m_Tree.Path("old/game/oldmod/list/*.txt");
	EXPECT_EQ(Run(spec, options), 0);

	// Shown as the shell names them: '/' throughout.
	const std::string folder = m_Tree.Path("old/game/oldmod/list/");
	const std::string found = "File spec: " + spec + "\n" + "Found file to import " + folder + "ok_a.txt \n" +
	                          "Found file to import " + folder + "ok_b.txt \n" + "Found file to import " + folder +
	                          "deep/ok_c.txt \n";
	EXPECT_NE(m_Log.find(found), std::string::npos) << m_Log;
	const std::string order = "Final import list order:\n\t" + folder + "ok_a.txt \n\t" + folder + "ok_b.txt \n\t" +
	                          folder + "deep/ok_c.txt \n";
	EXPECT_NE(m_Log.find(order), std::string::npos) << m_Log;
	EXPECT_EQ(m_Log.find("Importing "), std::string::npos);
}

// The listings name each file by its own folder where two folders are spelt alike but for case: a list the scan did
// not lower (non-recursive specs) has runs of one lowered folder only, which do not tell how its files are spelt.
TEST_F(DriverTest, ShowMatchesOnlyNamesFoldersSpeltAlikeButForCaseEachAsTheyAre)
{
	WriteOld("Pair/ok_a.txt");
	WriteOld("pAIR/ok_b.txt");
	for (const bool recurse : {false, true})
	{
		ImportOptions_t options;
		options.m_bRecurse = recurse;
		options.m_bShowMatchesOnly = true;
		CUtlVector<CUtlString> fileArgs;
		fileArgs.AddToTail(CUtlString(m_Tree.Path("old/game/oldmod/Pair/*.txt").c_str()));
		fileArgs.AddToTail(CUtlString(m_Tree.Path("old/game/oldmod/pAIR/*.txt").c_str()));
		importtest::CapturedLog log;
		EXPECT_EQ(ImportFiles(fileArgs, &options, nullptr), 0);
		const std::string order = "Final import list order:\n\t" + m_Tree.Path("old/game/oldmod/Pair/ok_a.txt") +
		                          " \n\t" + m_Tree.Path("old/game/oldmod/pAIR/ok_b.txt") + " \n";
		EXPECT_NE(log.All().find(order), std::string::npos) << "recurse " << recurse << "\n" << log.All();
	}
}

// The dispatch check names unknown files in their stored letter case, also when the file pattern spelt the folders
// otherwise and the case was taken from the scan's own listings.
TEST_F(DriverTest, UnknownFilesAreNamedInTheirStoredCase)
{
	WriteOld("Mixed/Inner/mystery.txt");
	WriteOld("Mixed/Inner/ok.txt");
	ImportOptions_t options;
	options.m_bRecurse = true;
	options.m_bShowUnknownOnly = true;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/mixed/*.txt"), options), 0);
	ASSERT_EQ(GetLastUnknownFiles().Count(), 1) << m_Log;
	std::string expected = m_Tree.Path("old/game/oldmod/Mixed/Inner/mystery.txt");
	for (char& c : expected)
		c = (c == '/') ? '\\' : c;
	EXPECT_STREQ(GetLastUnknownFiles()[0].Get(), expected.c_str());
}

// A relative file pattern names each file by the first folder of the search path that holds it, in stored case.
TEST_F(DriverTest, RelativeMatchesAreNamedByTheFirstFolderHoldingThem)
{
	WriteOld("Scripts/ok_a.txt");
	m_Tree.Write("old/game/basemod/scripts/ok_a.txt", "base");
	m_Tree.Write("old/game/basemod/scripts/ok_b.txt", "base");
	g_pFullFileSystem->AddSearchPath(m_Tree.Path("old/game/basemod").c_str(), "IMPORT_GAME");
	ImportOptions_t options;
	options.m_bShowMatchesOnly = true;
	const int result = Run("SCRIPTS\\*.txt", options);
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("old/game/basemod").c_str(), "IMPORT_GAME");
	EXPECT_EQ(result, 0);

	const std::string found = "Found file to import " + m_Tree.Path("old/game/oldmod/Scripts/ok_a.txt") +
	                          " \nFound file to import " + m_Tree.Path("old/game/basemod/scripts/ok_b.txt") + " \n";
	EXPECT_NE(m_Log.find(found), std::string::npos) << m_Log;
}

// With the game's own import map: the rules are found for the whole list at once and each choice is finished in
// order; files found under folders spelt as stored keep their paths, and a file pattern that spells a folder
// otherwise still names every file in its stored case.
TEST_F(DriverTest, TheImportMapChoosesForTheWholeListInItsOrder)
{
	m_Tree.Write("game/newmod/quarn1import_txtmap.txt", R"(textFileImportMap
{
	"assetTypeOrder" "zmt"
	"assetTypeOrder" "txt"
	"materials\*.zmt" { "importfunc" "ImportZMTToZMat" }
	"scripts\" { "importfunc" "ImportWeaponScript" }
})");
	SetImportFunctionLookup(nullptr);
	FreeImportMap();
	// The process-wide map must not outlive this test, whatever it ends with.
	struct MapRelease_t
	{
		~MapRelease_t() { FreeImportMap(); }
	} release;
	WriteOld("Scripts/Weapons/a.txt");
	WriteOld("Scripts/b.txt");
	WriteOld("Scripts/d.dat");
	WriteOld("Materials/Wood/c.zmt");
	WriteOld("Materials/readme.txt");
	auto full = [&](const char* relative) {
		std::string path = m_Tree.Path(std::string("old/game/oldmod/") + relative);
		for (char& c : path)
			c = (c == '/') ? '\\' : c;
		return path;
	};
	ImportOptions_t options;
	options.m_bRecurse = true;
	options.m_bShowMatchesOnly = true;
	EXPECT_EQ(Run("*.*", options), 0);
	auto shown = [&](const char* relative) { return m_Tree.Path(std::string("old/game/oldmod/") + relative); };
	const std::string order = "Final import list order:\n\t" + shown("Materials/Wood/c.zmt") + " \n\t" +
	                          shown("Scripts/b.txt") + " \n\t" + shown("Scripts/Weapons/a.txt") + " \n";
	EXPECT_NE(m_Log.find(order), std::string::npos) << m_Log;
	// The unknown files in the order the check meets them, from the last to the first.
	std::vector<std::string> unknown;
	for (int i = 0; i < GetLastUnknownFiles().Count(); ++i)
		unknown.push_back(GetLastUnknownFiles()[i].Get());
	EXPECT_EQ(unknown, std::vector<std::string>({full("Scripts/d.dat"), full("Materials/readme.txt"), full("gameinfo.txt")}));
	const size_t d = m_Log.find("\tDon't know how to import file " + shown("Scripts/d.dat") + "\n");
	const size_t readme = m_Log.find("\tDon't know how to import file " + shown("Materials/readme.txt") + "\n");
	EXPECT_NE(d, std::string::npos);
	EXPECT_LT(d, readme);
	for (const importtest::LoggedLine_t& line : m_LogLines)
	{
		if (line.m_Text.find("Don't know how") == std::string::npos)
			continue;
		EXPECT_EQ(line.m_Severity, LS_WARNING);
		EXPECT_EQ(line.m_Color.r(), 255);
		EXPECT_EQ(line.m_Color.g(), 0);
	}

	EXPECT_EQ(Run("materials\\*.zmt", options), 0);
	EXPECT_NE(m_Log.find("Final import list order:\n\t" + shown("Materials/Wood/c.zmt") + " \n"), std::string::npos)
	    << m_Log;
	EXPECT_EQ(GetLastUnknownFiles().Count(), 0);
}

// The dispatch check's lines go out in blocks, but in the order of the walk: a rule naming no converter is reported
// between the unknown files around it, and its file fails.
TEST_F(DriverTest, TheCheckReportsInTheOrderOfItsWalk)
{
	m_Tree.Write("game/newmod/quarn1import_txtmap.txt", R"(textFileImportMap
{
	"assetType" "txt"
	"assetType" "dat"
	"scripts\*.dat" { "importfunc" "ImportNoSuchConverter" }
})");
	SetImportFunctionLookup(nullptr);
	FreeImportMap();
	struct MapRelease_t
	{
		~MapRelease_t() { FreeImportMap(); }
	} release;
	WriteOld("scripts/a.txt");
	WriteOld("scripts/b.dat");
	WriteOld("scripts/c.txt");
	ImportOptions_t options;
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/scripts/*.*"), options), -1);
	const std::string shown = m_Tree.Path("old/game/oldmod/scripts/");
	// From the last file to the first.
	const size_t c = m_Log.find("\tDon't know how to import file " + shown + "c.txt\n");
	const size_t b = m_Log.find("quarn1import: Unable for find import func for importer \"ImportNoSuchConverter\"\n");
	const size_t bFails = m_Log.find("names no converter of this program: " + shown + "b.dat fails\n");
	const size_t a = m_Log.find("\tDon't know how to import file " + shown + "a.txt\n");
	ASSERT_NE(c, std::string::npos) << m_Log;
	ASSERT_NE(a, std::string::npos) << m_Log;
	EXPECT_LT(c, b);
	EXPECT_LT(b, bFails);
	EXPECT_LT(bFails, a);
	EXPECT_EQ(GetLastImportCounts().m_nFailed, 1);
	EXPECT_EQ(GetLastImportCounts().m_nUnknown, 2);
	ASSERT_EQ(GetLastFailedFiles().Count(), 1);
	EXPECT_NE(std::string(GetLastFailedFiles()[0].Get()).find("b.dat"), std::string::npos);
}

// A listing longer than one message goes out in several, each ending at a line end, which together are the listing.
TEST_F(DriverTest, ALongListingIsSplitOnlyAtLineEnds)
{
	std::vector<std::string> names;
	const std::string padding(120, 'x');
	for (int i = 0; i < 700; ++i)
	{
		names.push_back("ok_" + std::to_string(1000 + i) + "_" + padding + ".txt");
		WriteOld("long/" + names.back());
	}
	ImportOptions_t options;
	options.m_bShowMatchesOnly = true;
	const std::string spec = m_Tree.Path("old/game/oldmod/long/*.txt");
	EXPECT_EQ(Run(spec, options), 0);
	const std::string folder = m_Tree.Path("old/game/oldmod/long/");
	std::string found = "File spec: " + spec + "\n";
	std::string order = "Final import list order:\n";
	for (const std::string& name : names)
	{
		found += "Found file to import " + folder + name + " \n";
		order += "\t" + folder + name + " \n";
	}
	EXPECT_NE(m_Log.find(found), std::string::npos);
	EXPECT_NE(m_Log.find(order), std::string::npos);
	int listingMessages = 0;
	for (const importtest::LoggedLine_t& line : m_LogLines)
	{
		if (line.m_Text.find(padding) == std::string::npos)
			continue;
		++listingMessages;
		EXPECT_EQ(line.m_Text.back(), '\n');
		EXPECT_TRUE(line.m_Text.rfind("Found file to import ", 0) == 0 || line.m_Text.rfind("\t", 0) == 0 ||
		            line.m_Text.rfind("File spec: ", 0) == 0 || line.m_Text.rfind("Final import list order:", 0) == 0)
		    << line.m_Text.substr(0, 40);
	}
	// About 150 KB of each listing: more than one message each, far fewer than one per file.
	EXPECT_GT(listingMessages, 2);
	EXPECT_LT(listingMessages, 20);
}

// What the relative scan already found in its stored case is not asked again by the dispatch check; the marks follow
// the list through the blacklist, so a file named otherwise (an absolute pattern spelling a folder in another case,
// after files the blacklist removed) is still fixed up to its stored case, and the relative ones keep their paths.
TEST_F(DriverTest, TheScansStoredCaseMarksFollowTheListToTheCheck)
{
	WriteOld("scripts/banned_a.txt");
	WriteOld("scripts/ok_b.txt");
	WriteOld("scripts/banned_c.txt");
	WriteOld("scripts/mystery_d.txt");
	WriteOld("Mixed/Inner/mystery.txt");
	WriteOld("Mixed/Inner/puzzle.txt");
	CUtlVector<CUtlString> fileArgs;
	fileArgs.AddToTail(CUtlString("scripts\\*.txt"));
	fileArgs.AddToTail(CUtlString(m_Tree.Path("old/game/oldmod/MIXED/*.txt").c_str()));
	ImportOptions_t options;
	options.m_bRecurse = true;
	options.m_bShowMatchesOnly = true;
	{
		importtest::CapturedLog log;
		EXPECT_EQ(ImportFiles(fileArgs, &options, nullptr), 0);
		m_Log = log.All();
	}
	auto stored = [&](const std::string& relative) {
		std::string path = m_Tree.Path("old/game/oldmod/" + relative);
		for (char& c : path)
			c = (c == '/') ? '\\' : c;
		return path;
	};
	std::vector<std::string> unknown;
	for (int i = 0; i < GetLastUnknownFiles().Count(); ++i)
		unknown.push_back(GetLastUnknownFiles()[i].Get());
	std::sort(unknown.begin(), unknown.end());
	const std::vector<std::string> expected = {stored("Mixed/Inner/mystery.txt"), stored("Mixed/Inner/puzzle.txt"),
	                                           stored("scripts/mystery_d.txt")};
	EXPECT_EQ(unknown, expected) << m_Log;
	for (const char* name : {"Mixed/Inner/mystery.txt", "Mixed/Inner/puzzle.txt", "scripts/mystery_d.txt"})
		EXPECT_NE(m_Log.find("\tDon't know how to import file " + m_Tree.Path("old/game/oldmod/") + name + "\n"),
		          std::string::npos)
		    << name << "\n"
		    << m_Log;
	EXPECT_NE(m_Log.find("Final import list order:\n\t" + m_Tree.Path("old/game/oldmod/scripts/ok_b.txt") + " \n"),
	          std::string::npos)
	    << m_Log;
	int removed = 0;
	for (size_t at = m_Log.find("Removing blacklisted file from import "); at != std::string::npos;
	     at = m_Log.find("Removing blacklisted file from import ", at + 1))
		++removed;
	EXPECT_EQ(removed, 2) << m_Log;
}

// A run removes the last-import warnings file of the export game folder, except where that folder lies in the old
// tree, which is never changed.
TEST_F(DriverTest, TheOldWarningsFileIsRemovedOnlyOutsideTheOldTree)
{
	WriteOld("ok1.txt");
	const struct
	{
		const char* m_pName;
		const char* m_pExportGame;
		bool m_bRemoved;
	} cases[] = {
	    {"export folder of its own", "game/newmod_imported", true},
	    {"export folder in the old tree", "old/game/oldmod/imported", false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		const std::string oldWarnings = std::string(c.m_pExportGame) + "/quarn1importliblastimportwarnings.txt";
		m_Tree.Write(oldWarnings, "last run");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path(c.m_pExportGame).c_str(), "EXPORT_GAME");
		EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/ok1.txt"), ImportOptions_t()), 0) << m_Log;
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path(c.m_pExportGame).c_str(), "EXPORT_GAME");
		EXPECT_EQ(testsupport::PathExists(m_Tree.Path(oldWarnings)), !c.m_bRemoved);
	}
}

// The warnings file gives each warning the progress line before it: a message holding "- ". A listing of the files
// found is sent in blocks of many lines, and the collector takes each of its lines as one message: a file named with
// "- " in it is the one listing line ahead of its warning, not the whole listing around it.
TEST_F(DriverTest, AListingLineWithADashIsTheOnlyContextOfTheWarningAfterIt)
{
	WriteOld("dash/ok1.txt");
	WriteOld("dash/ok2.txt");
	WriteOld("dash/track - 01.txt");
	const std::string exportGame = m_Tree.Path("game/newmod_imported");
	g_pFullFileSystem->AddSearchPath(exportGame.c_str(), "EXPORT_GAME");
	CWarningLoggingListener& warnings = GetWarningLoggingListener();
	warnings.Reset();
	warnings.SetEnabled(true);
	ImportOptions_t options;
	options.m_bRecurse = true;
	// The track has no converter: its "Don't know how to import" warning is the first the collector keeps.
	Run(m_Tree.Path("old/game/oldmod/dash/*.txt"), options);
	warnings.Reset();
	g_pFullFileSystem->RemoveSearchPath(exportGame.c_str(), "EXPORT_GAME");

	const std::string folder = m_Tree.Path("old/game/oldmod/dash/");
	ASSERT_NE(m_Log.find("Found file to import " + folder + "ok1.txt \n"), std::string::npos) << m_Log;
	const std::string written = importtest::ReadText(exportGame + "/quarn1importwarnings_lastrun.txt");
	const std::string expectedStart = "Found file to import " + folder + "track - 01.txt \n" +
	                                  "\tDon't know how to import file " + folder + "track - 01.txt\n";
	EXPECT_EQ(written.substr(0, expectedStart.size()), expectedStart) << written;
	EXPECT_EQ(written.find("File spec: "), std::string::npos) << written;
	EXPECT_EQ(written.find("ok1.txt"), std::string::npos) << written;
	EXPECT_EQ(written.find("ok2.txt"), std::string::npos) << written;
}
