#include "implib_test_env.h"

#include <quarn1importlib/importsearchpaths.h>
#include <quarn1importlib/quarn1sync.h>

#include <plinth0/keyvalues.h>

#include <filesystem>
#include <string>

using namespace implibtest;

namespace quarn1synctest
{
// An old mod in a local depot rooted at root/, its import folders set up from its gameinfo.txt, syncing on at
// changelist 200 unless a test says otherwise.
class Quarn1SyncTest : public ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		MakeFile("root/old/game/mod/gameinfo.txt",
		         "GameInfo\n{\n\tFileSystem\n\t{\n\t\tSearchPaths\n\t\t{\n\t\t\tGame |gameinfo_path|.\n\t\t}\n\t}\n}\n");
		MakeFile("root/old/game/mod/scripts/a.txt", "a");
		MakeDir("root/old/content/mod");
		testsupport::CLogCapture quiet;
		ASSERT_TRUE(AddImportSearchPathsFromQuarn1GameInfo(P("root/old/game/mod").c_str(), ""));
		ASSERT_NE(UseLocalDepot("root", "file\told/game/mod/scripts/a.txt\t1\t150\tadd\t0\n"), nullptr);
		SetQuarn1SyncEnabled(true);
		SetSyncChangelist("200");
	}
	void TearDown() override
	{
		SetQuarn2ModName("");
		SetQuarn1SyncEnabled(false);
		ImportLibTest::TearDown();
	}

	// The Quarn1Import block of the new mod's gameinfo.gi.
	KeyValues* Block(const char* text)
	{
		m_pBlock = new KeyValues("Quarn1Import");
		EXPECT_TRUE(m_pBlock->LoadFromBuffer("gameinfo.gi", text));
		return m_pBlock;
	}
	~Quarn1SyncTest() override
	{
		if (m_pBlock)
			m_pBlock->deleteThis();
	}

	KeyValues* m_pBlock = nullptr;
};

// The fallback texture of the material conversion is the old content's own or the quarn 2 core's; the sync only
// checks that one of them is there and writes nothing into the old content tree.
TEST_F(Quarn1SyncTest, TheFallbackTextureIsLookedForButNeverCopiedIntoTheOldContent)
{
	const struct
	{
		const char* m_pName;
		bool m_bOldContent;
		bool m_bCore;
		bool m_bResult;
	} cases[] = {
	    {"old content has it", true, false, true},
	    {"only the core has it", false, true, true},
	    {"neither has it", false, false, false},
	};
	const std::string oldFallback = P("root/old/content/mod/materialsrc/lights/white.tga");
	AddPath("core/content/core", "QUARN2_CORE_CONTENT");
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		std::filesystem::remove_all(P("root/old/content/mod/materialsrc"));
		std::filesystem::remove_all(P("core/content/core/materials"));
		if (c.m_bOldContent)
			MakeFile("root/old/content/mod/materialsrc/lights/white.tga", "old white");
		if (c.m_bCore)
			MakeFile("core/content/core/materials/lights/white_color.tga", "core white");
		testsupport::CLogCapture log;
		EXPECT_EQ(SyncQuarn1GameForImport(P("root/old/game/mod").c_str(), Block("Quarn1Import { }")), c.m_bResult)
		    << log.All();
		m_pBlock->deleteThis();
		m_pBlock = nullptr;
		EXPECT_EQ(log.Has("Missing fallback texture materials/lights/white_color.tga! You need to sync to the quarn 2 "
		                  "core.\n"),
		          !c.m_bResult)
		    << log.All();
		// The old content tree is as it was: its own texture unchanged, no copy of the core's.
		EXPECT_EQ(PathExists(oldFallback), c.m_bOldContent);
		if (c.m_bOldContent)
		{
			EXPECT_EQ(ReadAllText(oldFallback), "old white");
		}
	}
}

// A mod of the orra family used to delete the old game's sound cache before the sync; the old game tree is left as
// it is.
TEST_F(Quarn1SyncTest, TheOldGamesSoundCacheIsLeftInPlace)
{
	MakeFile("root/old/content/mod/materialsrc/lights/white.tga", "old white");
	MakeFile("root/old/game/mod/sound/sound.cache", "cache");
	SetQuarn2ModName("orra_mod");
	testsupport::CLogCapture log;
	EXPECT_TRUE(SyncQuarn1GameForImport(P("root/old/game/mod").c_str(), Block("Quarn1Import { }"))) << log.All();
	EXPECT_EQ(ReadAllText(P("root/old/game/mod/sound/sound.cache")), "cache");
}

// Without a recorded changelist nothing is synced and the set-up goes on.
TEST_F(Quarn1SyncTest, WithoutAChangelistNothingIsSynced)
{
	SetSyncChangelist(nullptr);
	testsupport::CLogCapture log;
	EXPECT_TRUE(SyncQuarn1GameForImport(P("root/old/game/mod").c_str(), Block("Quarn1Import { }")));
	EXPECT_EQ(log.All(), "Failed to find the Quarn1Import changelist in the gameinfo.gi file, ignoring quarn 1 dir "
	                     "sync.\n");
	EXPECT_STREQ(GetChangelistDescription(), "Quarn 1 -> Quarn 2 Import Auto Checkout");
}

// Exceptions older than the sync changelist are discarded; the others are applied in ascending order with the head
// revision last, and the first recorded one that covers a depot path gives its revision.
TEST_F(Quarn1SyncTest, ExceptionsAreAppliedInOrderAndTheFirstRecordedCoversAPath)
{
	KeyValues* block = Block(R"(Quarn1Import
{
	depotRootPaths { game "//depot/old/game/mod/" content "//depot/old/content/mod/" }
	syncException { changelist "-1" p4path "//depot/old/game/mod/sound/..." }
	syncException { changelist "300" p4path "//depot/old/game/mod/maps/..." }
	syncException { changelist "100" p4path "//depot/old/game/mod/scripts/..." }
	syncException { changelist "250" p4path "//depot/old/game/mod/maps/..." }
})");
	testsupport::CLogCapture log;
	ASSERT_TRUE(SyncQuarn1ChangelistExceptions(block)) << log.All();
	const std::string game = P("root/old/game/mod/");
	const std::string expected = "Discarding exception changelist 100. Current change list is after this.\n"
	                             "Syncing quarn 1 mod files " + game + "maps/...@250\n"
	                             "Syncing quarn 1 mod files " + game + "maps/...@300\n"
	                             "Syncing quarn 1 mod files " + game + "sound/... to head revision.\n";
	std::string syncing;
	for (const auto& line : log.m_Lines)
		if (line.m_Severity == LS_MESSAGE)
			syncing += line.m_Text;
	EXPECT_EQ(syncing, expected);

	const struct
	{
		const char* m_pDepotPath;
		const char* m_pChangelist; // null: the head revision
	} cases[] = {
	    {"//depot/old/game/mod/maps/a.zmf", "250"},
	    {"//depot/old/game/mod/MAPS/sub/b.zmf", "250"},
	    {"//depot/old/game/mod/sound/c.wav", nullptr},
	    {"//depot/old/game/mod/scripts/a.txt", "200"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pDepotPath);
		const char* changelist = GetSyncChangelistForDepotPath(c.m_pDepotPath);
		if (c.m_pChangelist)
		{
			EXPECT_STREQ(changelist, c.m_pChangelist);
		}
		else
		{
			EXPECT_EQ(changelist, nullptr);
		}
	}
	EXPECT_STREQ(GetSyncChangelistForDepotPath(nullptr), "200");
	SetQuarn1SyncEnabled(false);
	EXPECT_EQ(GetSyncChangelistForDepotPath("//depot/old/game/mod/maps/a.zmf"), nullptr);
	EXPECT_EQ(GetSyncChangelistForDepotPath(nullptr), nullptr);
}

// A sync exception names a depot path below one of the depot roots; one whose part after the root climbs out of the
// old tree's folder would sync another folder of the workspace, so it is refused with a warning and not recorded.
TEST_F(Quarn1SyncTest, AnExceptionPathThatClimbsOutOfItsTreeIsNotSynced)
{
	KeyValues* block = Block(R"(Quarn1Import
{
	depotRootPaths { game "//depot/old/game/mod/" content "//depot/old/content/mod/" }
	syncException { changelist "300" p4path "//depot/old/game/mod/../../../elsewhere/..." }
	syncException { changelist "300" p4path "//depot/old/game/mod/maps/../../mod2/..." }
	syncException { changelist "300" p4path "//depot/old/game/mod/maps/..." }
})");
	testsupport::CLogCapture log;
	ASSERT_TRUE(SyncQuarn1ChangelistExceptions(block)) << log.All();
	std::string syncing;
	std::string warnings;
	for (const auto& line : log.m_Lines)
		(line.m_Severity == LS_MESSAGE ? syncing : warnings) += line.m_Text;
	// The path that stays below its root is synced as before.
	EXPECT_EQ(syncing, "Syncing quarn 1 mod files " + P("root/old/game/mod/") + "maps/...@300\n") << log.All();
	EXPECT_NE(warnings.find("//depot/old/game/mod/../../../elsewhere/..."), std::string::npos) << log.All();
	EXPECT_NE(warnings.find("//depot/old/game/mod/maps/../../mod2/..."), std::string::npos) << log.All();
	EXPECT_STREQ(GetSyncChangelistForDepotPath("//depot/old/game/mod/../../../elsewhere/a.txt"), "200");
}

// The old gameinfo.txt names the folders beside the old mod with the engine-paths macro in front, as the search-path
// set-up reads them; the sync takes the same folders (the macro is no part of a folder name), and skips the platform.
TEST_F(Quarn1SyncTest, SearchPathValuesAreSyncedWithoutTheEnginePathsMacro)
{
	MakeDir("root/old/game/basemod");
	MakeDir("root/old/content/basemod");
	KeyValues* paths = new KeyValues("SearchPaths");
	ASSERT_TRUE(paths->LoadFromBuffer("gameinfo.txt", "SearchPaths\n{\n\tGame |gameinfo_path|.\n"
	                                                  "\tGame |all_quarn_engine_paths|basemod\n"
	                                                  "\tPlatform |all_quarn_engine_paths|platform\n}\n"));
	testsupport::CLogCapture log;
	const bool synced = SyncQuarn1ModSearchPaths(GetImportGameDir(), paths, "200") &&
	                    SyncQuarn1ModSearchPaths(GetImportContentDir(), paths, "200");
	paths->deleteThis();
	ASSERT_TRUE(synced) << log.All();
	std::string syncing;
	for (const auto& line : log.m_Lines)
		if (line.m_Severity == LS_MESSAGE)
			syncing += line.m_Text;
	EXPECT_EQ(syncing, "Syncing quarn 1 mod files " + P("root/old/game/mod/") + "...@200\n"
	                   "Syncing quarn 1 mod files " + P("root/old/game/basemod/") + "...@200\n"
	                   "Syncing quarn 1 mod files " + P("root/old/content/mod/") + "...@200\n"
	                   "Syncing quarn 1 mod files " + P("root/old/content/basemod/") + "...@200\n");
}
} // namespace quarn1synctest
