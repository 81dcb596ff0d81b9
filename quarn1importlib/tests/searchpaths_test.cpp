/*
 * Checks how an old game's gameinfo.txt and the new mod's Quarn1Import block become the IMPORT and
 * EXPORT search paths, and how the queries built on that set-up answer afterwards. The fixture
 * lays out an old tree under q1 and a new one under q2, then hands over the game info, mod name
 * and game directory that a set-up reads. Settings, search paths and folder listings outlive a
 * single call, so a test that sets up more than once clears them first and hands its inputs over
 * again. Later tests cover refused folders, the game-to-content mapping, the guard on old files
 * and the caching of folder listings.
 */
#include "implib_test_env.h"

#include <quarn1importlib/importsearchpaths.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <plinth0/keyvalues.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_system.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace implibtest;

namespace
{
// The base-mod export getters answer with backslashes, so an expected path built with P is
// converted before the two are compared. The argument is taken by value and the caller's string
// stays as it was.
std::string BackSlashed(std::string path)
{
	for (char& c : path)
		if (c == '/')
			c = '\\';
	return path;
}

// Removes a whole run of trailing separators of either kind, so "a/b\\/" gives "a/b" and a path of
// separators alone gives an empty string. The empty check has to come first, because back() on an
// empty string is undefined.
std::string NoTrailingSeparator(std::string path)
{
	while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
		path.pop_back();
	return path;
}

// Of these four values two end up in IMPORT_GAME: the mod's own folder and basemod beside it. The
// platform value adds no import folder, and the last one climbs out of the tree to provoke the
// refusal message.
const char* kOldGameInfo = "\"GameInfo\"\n{\n\t\"FileSystem\"\n\t{\n\t\t\"SearchPaths\"\n\t\t{\n"
                           "\t\t\t\"game\" \"|gameinfo_path|.\"\n"
                           "\t\t\t\"game\" \"|all_quarn_engine_paths|basemod\"\n"
                           "\t\t\t\"platform\" \"|all_quarn_engine_paths|platform\"\n"
                           "\t\t\t\"game\" \"../../../../../etc\"\n"
                           "\t\t}\n\t}\n}\n";
}

class SearchPathSetupTest : public ImportLibTest
{
public:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		MakeFile("q1/game/brix/gameinfo.txt", kOldGameInfo);
		MakeDir("q1/game/basemod");
		MakeDir("q2/game/brix");
		MakeDir("q2/game/core");
		m_GameInfo.reset(new KeyValues("GameInfo"));
		// The second argument makes FindKey create the block when it is absent, as it is in this
		// new tree. Later lookups leave it out and rely on the block being there.
		KeyValues* block = m_GameInfo->FindKey("Quarn1Import", true);
		block->SetString("importdir", "_imported");
		block->SetString("importmod", "Brix");
		block->SetString("changelist", "1234");
		// Only the raw pointer is passed. The fixture goes on owning the tree and later tests edit
		// it in place.
		SetQuarn2GameInfo(m_GameInfo.get());
		SetQuarn2ModName("brix");
		const char* gameDirs[] = {nullptr};
		// Kept in a member so that the text behind the pointer in gameDirs lasts as long as the
		// fixture. The absolute importdir case also builds its value from it.
		m_GameDir = P("q2/game");
		gameDirs[0] = m_GameDir.c_str();
		Plat_SetGameDirectories(gameDirs, 1);
		// Mounted under GAME before any set-up runs. The first test expects this same folder back
		// as QUARN2_CORE_GAME.
		m_pFs->AddSearchPath(P("q2/game/core").c_str(), "GAME", PATH_ADD_TO_TAIL);
	}
	// A KeyValues tree is released through deleteThis, so the default deleter of unique_ptr, which
	// calls delete, would not do.
	struct KvDeleter
	{
		void operator()(KeyValues* kv) const { kv->deleteThis(); }
	};
	std::unique_ptr<KeyValues, KvDeleter> m_GameInfo;
	std::string m_GameDir;
};

TEST_F(SearchPathSetupTest, FoldersFromBothGameInfoFiles)
{
	WarningCapture capture;
	ASSERT_TRUE(SetupQuarn1ImportExportSearchPaths(P("q1/game/brix").c_str(), nullptr, false));
	EXPECT_EQ(SearchPath("IMPORT_GAME"), P("q1/game/brix/") + ";" + P("q1/game/basemod/"));
	// Each content folder is its game folder with the game component exchanged: q1/game/basemod/
	// gives q1/content/basemod/. SetUp creates neither content folder, so the mapping works on the
	// path text without needing them on disk.
	EXPECT_EQ(SearchPath("IMPORT_CONTENT"), P("q1/content/brix/") + ";" + P("q1/content/basemod/"));
	EXPECT_EQ(SearchPath("IMPORT_LEAFIEST_GAME"), P("q1/game/brix/"));
	EXPECT_EQ(SearchPath("EXPORT_GAME"), P("q2/game/brix/_imported/"));
	EXPECT_EQ(SearchPath("EXPORT_CONTENT"), P("q2/content/brix/_imported/"));
	EXPECT_EQ(SearchPath("EXPORT_LEAFIEST_CONTENT"), P("q2/content/brix/_imported/"));
	EXPECT_EQ(SearchPath("QUARN2_CORE_GAME"), P("q2/game/core/"));
	EXPECT_EQ(std::string(GetImportGameDir()), P("q1/game/brix/"));
	EXPECT_STREQ(GetImportModName(), "brix");
	EXPECT_TRUE(IsImportModBrix());
	EXPECT_STREQ(GetImportMod(), "Brix"); // same name, case ignored: no confirmation asked
	// The value that climbs out of the old game folder is refused with a message naming it.
	EXPECT_NE(capture.m_Text.find("../../../../../etc"), std::string::npos);
	// On a first call a relative folder fails, as the failure table below shows. Success here
	// therefore proves that the finished set-up answers without looking at its arguments.
	EXPECT_TRUE(SetupQuarn1ImportExportSearchPaths("relative", nullptr, false)); // done: answered at once
}

TEST_F(SearchPathSetupTest, AddonExportFoldersAndFrameIds)
{
	// The addon has to be named before the set-up, which derives the export folders from it.
	SetQuarn2Addon("pack");
	ASSERT_TRUE(SetupQuarn1ImportExportSearchPaths(P("q1/game/brix").c_str(), nullptr, false));
	EXPECT_EQ(SearchPath("EXPORT_GAME"), P("q2/game/brix_addons/pack/"));
	EXPECT_EQ(SearchPath("EXPORT_CONTENT"), P("q2/content/brix_addons/pack/"));
	// Compares only the front of the GAME path: the addon's export folder must be searched before
	// core, which SetUp mounted earlier.
	EXPECT_EQ(SearchPath("GAME").substr(0, P("q2/game/brix_addons/pack/").size()), P("q2/game/brix_addons/pack/"));
	EXPECT_NE(std::string(GetBaseModExportGameDir()).find("brix\\_imported"), std::string::npos);
}

// The usual home of imported files is a sibling of the mod folder, in both trees.
TEST_F(SearchPathSetupTest, ImportDirBesideTheModFolder)
{
	// All three spellings lead to the same folder. From q2/game/brix the last goes up to q2/game,
	// into x, back to q2/game, and then to q2/game/brix_imported.
	for (const char* importDir : {"../brix_imported", "..\\brix_imported\\", "./../x/../brix_imported"})
	{
		// Without this clearing the second pass would be answered by the first one's finished
		// set-up, and its importdir would go unread.
		ClearAllPaths();
		ResetImportSettings();
		SetQuarn2GameInfo(m_GameInfo.get());
		SetQuarn2ModName("brix");
		// Changed after the tree was handed over, so the expectations hold only if the set-up
		// reads the value from this tree when it runs.
		m_GameInfo->FindKey("Quarn1Import")->SetString("importdir", importDir);
		WarningCapture capture;
		ASSERT_TRUE(SetupQuarn1ImportExportSearchPaths(P("q1/game/brix").c_str(), nullptr, false))
		    << importDir << ": " << capture.m_Text;
		EXPECT_EQ(SearchPath("EXPORT_GAME"), P("q2/game/brix_imported/")) << importDir;
		EXPECT_EQ(SearchPath("EXPORT_CONTENT"), P("q2/content/brix_imported/")) << importDir;
		// The settings keep the joined text, with its trailing separator when the value had one.
		EXPECT_EQ(NoTrailingSeparator(GetBaseModExportGameDir()), BackSlashed(P("q2/game/brix_imported"))) << importDir;
		EXPECT_EQ(NoTrailingSeparator(GetBaseModExportContentDir()), BackSlashed(P("q2/content/brix_imported")))
		    << importDir;
	}
	// An addon beside it keeps its own folder; the base-mod folders stay the sibling.
	ClearAllPaths();
	ResetImportSettings();
	SetQuarn2GameInfo(m_GameInfo.get());
	SetQuarn2ModName("brix");
	SetQuarn2Addon("pack");
	m_GameInfo->FindKey("Quarn1Import")->SetString("importdir", "../brix_imported");
	ASSERT_TRUE(SetupQuarn1ImportExportSearchPaths(P("q1/game/brix").c_str(), nullptr, false));
	EXPECT_EQ(SearchPath("EXPORT_GAME"), P("q2/game/brix_addons/pack/"));
	EXPECT_EQ(std::string(GetBaseModExportGameDir()), BackSlashed(P("q2/game/brix_imported")));
}

TEST_F(SearchPathSetupTest, FailuresBeforeAndAfterReading)
{
	// Each row spoils one thing in an otherwise valid set-up and names a part of the warning it
	// must cause. Folders are resolved from q2/game/brix: "../../x" lands on q2/x, outside the
	// game directory, and "..\\" lands on q2/game itself. The warnings quote values with forward
	// slashes, so "..\\" is looked for as '../'.
	const struct
	{
		const char* name;
		// Receives the fixture as an argument because the lambdas capture nothing. Rows that
		// change only the settings, or nothing, ignore it.
		std::function<void(SearchPathSetupTest&)> prepare;
		std::string dir;
		std::string message;
	} cases[] = {
	    {"relative", [](SearchPathSetupTest&) {}, "q1/game/brix", "must be an absolute path"},
	    {"no block", [](SearchPathSetupTest& t) { t.m_GameInfo->FindAndDeleteSubKey("Quarn1Import"); },
	     P("q1/game/brix"), "Failed to find the Quarn1Import block"},
	    {"no importdir",
	     [](SearchPathSetupTest& t) { t.m_GameInfo->FindKey("Quarn1Import")->SetString("importdir", ""); },
	     P("q1/game/brix"), "Failed to find the Quarn1Import importdir"},
	    {"importdir above the game directory",
	     [](SearchPathSetupTest& t) { t.m_GameInfo->FindKey("Quarn1Import")->SetString("importdir", "../../x"); },
	     P("q1/game/brix"), "Refusing importdir '../../x'"},
	    {"importdir that is the game directory",
	     [](SearchPathSetupTest& t) { t.m_GameInfo->FindKey("Quarn1Import")->SetString("importdir", "..\\"); },
	     P("q1/game/brix"), "Refusing importdir '../'"},
	    {"importdir that climbs out and back in elsewhere",
	     [](SearchPathSetupTest& t)
	     { t.m_GameInfo->FindKey("Quarn1Import")->SetString("importdir", "../../../q1/game/brix_imported"); },
	     P("q1/game/brix"), "Refusing importdir '../../../q1/game/brix_imported'"},
	    {"absolute importdir",
	     [](SearchPathSetupTest& t)
	     { t.m_GameInfo->FindKey("Quarn1Import")->SetString("importdir", (t.m_GameDir + "/brix_imported").c_str()); },
	     P("q1/game/brix"), "Refusing importdir '" + P("q2/game/brix_imported") + "'"},
	    {"addon name that climbs out", [](SearchPathSetupTest&) { SetQuarn2Addon("../../../elsewhere"); },
	     P("q1/game/brix"), "Refusing export folder '../brix_addons/../../../elsewhere'"},
	    // An addon is a folder of the mod's addons folder: a name that leads elsewhere in the game directory (here
	    // the base mod's own folder), or names the addons folder itself, would send the import outside every addon.
	    {"addon name that leads to the base mod", [](SearchPathSetupTest&) { SetQuarn2Addon("../brix"); },
	     P("q1/game/brix"), "Refusing export folder '../brix_addons/../brix'"},
	    {"addon name that leads to a sibling mod", [](SearchPathSetupTest&) { SetQuarn2Addon("..\\other"); },
	     P("q1/game/brix"), "Refusing export folder '../brix_addons/../other'"},
	    {"empty addon name", [](SearchPathSetupTest&) { SetQuarn2Addon(""); }, P("q1/game/brix"),
	     "Refusing export folder '../brix_addons/'"},
	    {"missing gameinfo", [](SearchPathSetupTest&) {}, P("q1/game/none"),
	     "Unable to load quarn 1 mod gameinfo.txt!"},
	};
	for (const auto& c : cases)
	{
		ClearAllPaths();
		ResetImportSettings();
		// A fresh tree for each row, since an earlier row may have deleted the block or
		// overwritten its importdir.
		m_GameInfo.reset(new KeyValues("GameInfo"));
		KeyValues* block = m_GameInfo->FindKey("Quarn1Import", true);
		block->SetString("importdir", "_imported");
		block->SetString("importmod", "brix");
		SetQuarn2GameInfo(m_GameInfo.get());
		SetQuarn2ModName("brix");
		// Runs after the defaults are in place. Any earlier, the reset and the default values
		// would undo the row's change.
		c.prepare(*this);
		WarningCapture capture;
		EXPECT_FALSE(SetupQuarn1ImportExportSearchPaths(c.dir.c_str(), nullptr, false)) << c.name;
		EXPECT_NE(capture.m_Text.find(c.message), std::string::npos) << c.name << ": " << capture.m_Text;
	}
}

TEST_F(SearchPathSetupTest, OnlyPlatformValuesFail)
{
	MakeFile("q1/game/brix/gameinfo.txt",
	         "\"GameInfo\" { \"FileSystem\" { \"SearchPaths\" { \"platform\" \"platform\" } } }");
	EXPECT_FALSE(AddImportSearchPathsFromQuarn1GameInfo(P("q1/game/brix").c_str(), nullptr));
	// The mod name is taken from the folder even though the call itself fails.
	EXPECT_STREQ(GetImportModName(), "brix");
}

// An old gameinfo.txt read without fault whose search paths name no folder ends the set-up: the user is told which
// file gave nothing to import from, whatever its block holds.
TEST_F(SearchPathSetupTest, ASearchPathBlockThatAddsNoFolderIsNamed)
{
	const struct
	{
		const char* m_pName;
		const char* m_pText;
	} cases[] = {
	    {"only platform values", "\"GameInfo\" { \"FileSystem\" { \"SearchPaths\" { \"platform\" \"platform\" } } }"},
	    {"an empty block", "\"GameInfo\" { \"FileSystem\" { \"SearchPaths\" { } } }"},
	    {"a value in place of the block", "\"GameInfo\" { \"FileSystem\" { \"SearchPaths\" \"game\" } }"},
	    {"blocks in place of values", "\"GameInfo\" { \"FileSystem\" { \"SearchPaths\" { \"game\" { \"a\" \"b\" } } } }"},
	    {"only values that leave the folder", "\"GameInfo\" { \"FileSystem\" { \"SearchPaths\" { \"game\" \"../../x\" } } }"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		ClearAllPaths();
		ResetImportSettings();
		MakeFile("q1/game/brix/gameinfo.txt", c.m_pText);
		WarningCapture capture;
		EXPECT_FALSE(AddImportSearchPathsFromQuarn1GameInfo(P("q1/game/brix").c_str(), nullptr));
		// The paths were cleared at the top of the loop, so an empty answer shows that this call
		// left no partly added folder behind.
		EXPECT_EQ(SearchPath("IMPORT_GAME"), "");
		EXPECT_NE(capture.m_Text.find("No search path of quarn 1 mod gameinfo.txt " + P("q1/game/brix/gameinfo.txt") +
		                              " names a folder to import from"),
		          std::string::npos)
		    << capture.m_Text;
	}
}

TEST(MapGameDirToContentDir, Rules)
{
	char out[260];
	// Only the last game component is exchanged; the earlier one in /r/game stays.
	ASSERT_TRUE(MapGameDirToContentDir("/r/game/mod/game/x/", nullptr, out));
	EXPECT_STREQ(out, "/r/game/mod/content/x/");
	// A content folder given by the caller replaces the mapping. Its separators become forward
	// slashes and the doubled one at the end shrinks to one.
	ASSERT_TRUE(MapGameDirToContentDir("/r/game/mod", "\\c\\dir\\\\", out));
	EXPECT_STREQ(out, "/c/dir/");
	// Without a component that is exactly "game" the path comes back unchanged and still counts as
	// success. Callers that need a separate content folder must notice this themselves.
	ASSERT_TRUE(MapGameDirToContentDir("/r/mods/mod/", nullptr, out));
	EXPECT_STREQ(out, "/r/mods/mod/");
	// The mapped path /r/content/modname/ has 19 characters and needs 20 bytes with its
	// terminator. It does not fit in 10, so the call fails and leaves an empty string rather than
	// a cut path.
	char small[10];
	EXPECT_FALSE(MapGameDirToContentDir("/r/game/modname/", nullptr, small, sizeof(small)));
	EXPECT_STREQ(small, "");
}

TEST_F(SearchPathSetupTest, FolderWithoutGameSegmentGetsFakeContentFolder)
{
	MakeFile("q1/mods/brix/gameinfo.txt", kOldGameInfo);
	ASSERT_TRUE(AddImportSearchPathsFromQuarn1GameInfo(P("q1/mods/brix").c_str(), nullptr));
	// The plain mapping would return the game folder itself here, so a subfolder with an unlikely
	// name keeps content lookups from finding game files.
	EXPECT_EQ(std::string(GetImportContentDir()), P("q1/mods/brix/absolutely_nothing_is_in_content_fake_dir/"));
}

// The old mod folder may itself be the game folder of its tree: its content folder is the content folder beside it.
TEST_F(SearchPathSetupTest, ModFolderNamedGameMapsToTheContentFolderBesideIt)
{
	MakeFile("q1/brix/game/gameinfo.txt", kOldGameInfo);
	// Given both ways because in the first spelling no separator follows the final game component,
	// yet it must still be recognised.
	for (const std::string& given : {P("q1/brix/game"), P("q1/brix/game/")})
	{
		ResetImportSettings();
		ASSERT_TRUE(AddImportSearchPathsFromQuarn1GameInfo(given.c_str(), nullptr)) << given;
		EXPECT_EQ(std::string(GetImportGameDir()), P("q1/brix/game/")) << given;
		EXPECT_EQ(std::string(GetImportContentDir()), P("q1/brix/content/")) << given;
	}
}

TEST_F(SearchPathSetupTest, ScannedPatternsAnswerFullImport)
{
	EXPECT_FALSE(IsFullImport("txt"));
	AddScannedPattern("*.txt");
	EXPECT_TRUE(IsFullImport("txt"));
	// The extension may come with or without its dot.
	EXPECT_TRUE(IsFullImport(".txt"));
	EXPECT_FALSE(IsFullImport("zmt"));
	AddScannedPattern("*.*");
	// Once *.* has been scanned, even a null extension is answered with true.
	EXPECT_TRUE(IsFullImport(nullptr));
}

TEST_F(SearchPathSetupTest, ChangingQuarn1FilesIsFatal)
{
	// The guard takes its folders from the set-up, so this must succeed before any of the
	// questions below mean anything.
	ASSERT_TRUE(SetupQuarn1ImportExportSearchPaths(P("q1/game/brix").c_str(), nullptr, false));
	EXPECT_FALSE(IsPathInQuarn1Tree(P("q2/game/brix/_imported/a.txt").c_str()));
	EXPECT_FALSE(IsPathInQuarn1Tree(P("q1/game/brixother/a.txt").c_str())); // whole components only
	// Letter case is ignored, and basemod counts as well as the mod folder because both are import
	// folders.
	EXPECT_TRUE(IsPathInQuarn1Tree(P("Q1/GAME/BASEMOD/a.txt").c_str()));
	// However the path is written, it is the file it opens that counts.
	EXPECT_TRUE(IsPathInQuarn1Tree(P("q2/game/../../q1/game/brix/a.txt").c_str()));
	EXPECT_TRUE(IsPathInQuarn1Tree(P("q1//game/./brix/a.txt").c_str()));
	// A relative path is resolved against the current working directory before it is compared.
	EXPECT_TRUE(IsPathInQuarn1Tree(std::filesystem::relative(P("q1/game/brix/a.txt")).string().c_str()));
	// The reverse case: the text begins inside the old mod folder, but three steps up lead out of
	// q1 and into q2.
	EXPECT_FALSE(IsPathInQuarn1Tree(P("q1/game/brix/../../../q2/game/brix/a.txt").c_str()));
	RefuseQuarn1Modification(P("q2/game/brix/_imported/a.txt").c_str()); // returns
	// EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
	// run. The text is matched against what the child wrote to stderr.
	EXPECT_EXIT(RefuseQuarn1Modification(P("q1/game/brix/scripts/a.txt").c_str()), ::testing::ExitedWithCode(1),
	            "Importer cannot modify quarn 1 files!");
}

// The old trees are trusted once the paths are set: their listings serve as they were read, so a file another
// program adds to a folder already listed is not seen until announced; the export trees keep every look at their
// stamps.
TEST_F(SearchPathSetupTest, OldTreesAreTrustedAndExportTreesAreNot)
{
	// Trust and listings belong to the process, so whatever an earlier test left is dropped before
	// the folders are made and listed.
	Plat_PathCaseTrustNoTrees();
	Plat_PathCaseForgetListings();
	MakeDir("q1/game/brix/materials");
	MakeDir("q2/game/brix/_imported/materials");
	ASSERT_TRUE(SetupQuarn1ImportExportSearchPaths(P("q1/game/brix").c_str(), nullptr, false));
	const std::string old = P("q1/game/brix/materials/added.zmt");
	const std::string exported = P("q2/game/brix/_imported/materials/added.zmat");
	// These failed lookups also do the groundwork: they read both materials folders into the
	// listings, which the files made next then contradict.
	for (const std::string& path : {old, exported})
		EXPECT_FALSE(m_pFs->FileExists(path.c_str(), nullptr)) << path;
	MakeFile("q1/game/brix/materials/added.zmt", "x");
	MakeFile("q2/game/brix/_imported/materials/added.zmat", "x");
	EXPECT_FALSE(m_pFs->FileExists(old.c_str(), nullptr)) << "trusted: the listing as read";
	EXPECT_TRUE(m_pFs->FileExists(exported.c_str(), nullptr)) << "not trusted: the stamps moved";
	// Announcing the one path is enough to make the new file visible, with the trust still in
	// force.
	Plat_PathCaseEntryChanged(old.c_str());
	EXPECT_TRUE(m_pFs->FileExists(old.c_str(), nullptr));
	// Ends the trust here so that later tests in this process do not get old listings.
	Plat_PathCaseTrustNoTrees();
	Plat_PathCaseForgetListings();
}

// Resetting the settings ends the trust the last set-up gave: the next run in the same process sees the old trees as
// they are.
TEST_F(SearchPathSetupTest, ResettingTheSettingsEndsTheOldTreesTrust)
{
	Plat_PathCaseForgetListings();
	MakeDir("q1/game/brix/materials");
	ASSERT_TRUE(SetupQuarn1ImportExportSearchPaths(P("q1/game/brix").c_str(), nullptr, false));
	const std::string old = P("q1/game/brix/materials/later.zmt");
	// Lists the folder while it is still empty. Without this lookup there would be no earlier
	// listing to go stale, and the last check would prove nothing.
	EXPECT_FALSE(m_pFs->FileExists(old.c_str(), nullptr));
	ResetImportSettings();
	MakeFile("q1/game/brix/materials/later.zmt", "x");
	// Nothing was announced or forgotten after the file was made, so finding it can only come from
	// the reset.
	EXPECT_TRUE(m_pFs->FileExists(old.c_str(), nullptr));
	Plat_PathCaseForgetListings();
}
