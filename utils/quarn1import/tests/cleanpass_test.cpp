#include "importtestenv.h"
#include "removeobsolete.h"

#include <p4lib/ip4.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/searchpathutils.h>
#include <quarn1importlib/importsettings.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{
// A local depot rooted at depot/ of a scratch tree, with the export content folder inside it and a second
// export content folder outside it.
class CleanPassTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		int error = 0;
		m_Module = Plat_LoadModule("p4lib", &error);
		ASSERT_NE(m_Module, nullptr);
		CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(m_Module);
		ASSERT_NE(factory, nullptr);
		m_pP4 = static_cast<IP4*>(factory(P4_INTERFACE_VERSION, nullptr));
		ASSERT_NE(m_pP4, nullptr);

		m_Tree.Write("depot/.depot_local.txt", "file\texport/sub/kept.txt\t1\t10\tadd\t0\n"
		                                       "file\texport/sub/edited.txt\t1\t10\tadd\t0\n");
		m_Tree.Write("depot/export/sub/kept.txt", "kept");
		m_Tree.Write("depot/export/sub/edited.txt", "edited");
		m_Tree.Write("depot/export/sub/stray.txt", "stray");
		m_Tree.Write("depot/export/rootstray.txt", "root");
		m_Tree.Write("outside/sub/unknown.txt", "outside");
		ASSERT_TRUE(m_pP4->SetLocalDepotRoot(m_Tree.Path("depot").c_str()));
		g_pP4 = m_pP4;
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("depot/export").c_str(), "EXPORT_CONTENT");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("outside").c_str(), "EXPORT_CONTENT");
	}
	void TearDown() override
	{
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("depot/export").c_str(), "EXPORT_CONTENT");
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("outside").c_str(), "EXPORT_CONTENT");
		g_pP4 = nullptr;
		if (m_pP4)
			m_pP4->SetLocalDepotRoot(nullptr);
		if (m_Module)
			Plat_UnloadModule(m_Module);
	}
	bool Exists(const std::string& relative) const { return std::filesystem::exists(m_Tree.Path(relative)); }
	// Takes down the search paths the clean pass mounted for the trees it cleaned, and gives back those of the content.
	static CUtlVector<CUtlString> DropCleanSearchPaths()
	{
		CUtlVector<CUtlString> cleaned, cleanedGame;
		GetSearchPathList(cleaned, false, "CLEAN_CONTENT");
		for (int i = 0; i < cleaned.Count(); ++i)
			g_pFullFileSystem->RemoveSearchPath(cleaned[i].Get(), "CLEAN_CONTENT");
		GetSearchPathList(cleanedGame, false, "CLEAN_GAME");
		for (int i = 0; i < cleanedGame.Count(); ++i)
			g_pFullFileSystem->RemoveSearchPath(cleanedGame[i].Get(), "CLEAN_GAME");
		return cleaned;
	}

	importtest::ScratchTree m_Tree;
	PlatModule_t m_Module = nullptr;
	IP4* m_pP4 = nullptr;
};
} // namespace

TEST_F(CleanPassTest, DeletesOnlyFilesTheDepotAnsweredForAndNeverRootFiles)
{
	importtest::CapturedLog log;
	EXPECT_EQ(RemoveFilesNotInPerforce("EXPORT_CONTENT", "*.txt", true), 1);
	EXPECT_FALSE(Exists("depot/export/sub/stray.txt"));
	EXPECT_TRUE(Exists("depot/export/sub/kept.txt"));
	EXPECT_TRUE(Exists("depot/export/rootstray.txt"));
	// Outside the depot's view "not in the depot" is no answer: the file stays and is reported.
	EXPECT_TRUE(Exists("outside/sub/unknown.txt"));
	EXPECT_TRUE(log.Contains("Failed to remove the following files:\n"));
	EXPECT_TRUE(log.Contains("unknown.txt"));
}

TEST_F(CleanPassTest, CleanWithoutAFolderPartRunsOnBothExportRoots)
{
	importtest::CapturedLog log;
	CleanExportDirs("*.txt");
	EXPECT_TRUE(log.Contains("Removed 1 files from EXPORT_CONTENT\n"));
	EXPECT_TRUE(log.Contains("Removed 0 files from EXPORT_GAME\n"));
	EXPECT_TRUE(Exists("depot/export/rootstray.txt"));
}

// A "-clean" file pattern with a folder part names an old folder: the clean pass works in the folder the name mapping
// gives it in the new trees (sound becomes sounds), and only there.
TEST_F(CleanPassTest, CleanWithAFolderPartWorksInTheNewFolderOfThatName)
{
	m_Tree.Write("depot/export/sounds/sub/stray.wav", "stray");
	m_Tree.Write("depot/export/sound/sub/old.wav", "old");
	m_Tree.Write("depot/export/sub/stray.wav", "stray");
	// An export folder whose own name is not in lower case is found as it is stored.
	m_Tree.Write("depot/GameExport/sounds/Stray.wav", "stray");
	g_pFullFileSystem->AddSearchPath(m_Tree.Path("depot/GameExport").c_str(), "EXPORT_GAME");
	importtest::CapturedLog log;
	CleanExportDirs("sound\\*.*");
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("depot/GameExport").c_str(), "EXPORT_GAME");
	const CUtlVector<CUtlString> cleaned = DropCleanSearchPaths();
	EXPECT_FALSE(Exists("depot/export/sounds/sub/stray.wav")) << log.All();
	EXPECT_FALSE(Exists("depot/GameExport/sounds/Stray.wav")) << log.All();
	EXPECT_TRUE(Exists("depot/export/sound/sub/old.wav"));
	EXPECT_TRUE(Exists("depot/export/sub/stray.wav"));
	EXPECT_TRUE(log.Contains("Removed 1 files from EXPORT_CONTENT\n")) << log.All();
	EXPECT_TRUE(log.Contains("Removed 1 files from EXPORT_GAME\n")) << log.All();
	EXPECT_FALSE(log.Contains("GenerateQuarn2Filename")) << log.All();
	ASSERT_EQ(cleaned.Count(), 1);
	EXPECT_EQ(importtest::Slashed(cleaned[0].Get()), importtest::Slashed(m_Tree.Path("depot/export/sounds/")));
}

// Only the folder part is named by the rules: the export folder keeps its own path, whatever it holds (a space, an
// apostrophe, a folder the rules rename), so the pass cleans that folder and never the like-named one beside it.
TEST_F(CleanPassTest, CleanWithAFolderPartStaysInTheExportFolderWhateverItsOwnPath)
{
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("depot/export").c_str(), "EXPORT_CONTENT");
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("outside").c_str(), "EXPORT_CONTENT");
	const struct
	{
		const char* exportFolder;
		const char* besideIt; // what the rules would make of the export folder's own path
	} cases[] = {
	    {"depot/sound/export", "depot/sounds/export"},
	    {"depot/my export", "depot/my_export"},
	    {"depot/o'brien", "depot/o_brien"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.exportFolder);
		m_Tree.Write(std::string(c.exportFolder) + "/materials/stray.txt", "stray");
		m_Tree.Write(std::string(c.besideIt) + "/materials/theirs.txt", "another tree's file");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path(c.exportFolder).c_str(), "EXPORT_CONTENT");
		importtest::CapturedLog log;
		CleanExportDirs("materials\\*.*");
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path(c.exportFolder).c_str(), "EXPORT_CONTENT");
		DropCleanSearchPaths();
		EXPECT_FALSE(Exists(std::string(c.exportFolder) + "/materials/stray.txt")) << log.All();
		EXPECT_TRUE(Exists(std::string(c.besideIt) + "/materials/theirs.txt")) << log.All();
		EXPECT_TRUE(log.Contains("Removed 1 files from EXPORT_CONTENT\n")) << log.All();
	}
}

// The folder part of a "-clean" file pattern is a folder of the export trees: one that climbs out of them names files
// the clean pass has no business with (a mod's own work not yet in the depot), so nothing is removed there.
TEST_F(CleanPassTest, CleanRefusesAFolderPartThatLeavesTheExportFolders)
{
	m_Tree.Write("depot/mine/notes.txt", "my own notes");
	m_Tree.Write("depot/mine/sub/draft.txt", "a draft");
	for (const char* fileArg : {"..\\mine\\*.*", "../mine/*.*", "sub\\..\\..\\mine\\*.*"})
	{
		SCOPED_TRACE(fileArg);
		importtest::CapturedLog log;
		CleanExportDirs(fileArg);
		const CUtlVector<CUtlString> cleaned = DropCleanSearchPaths();
		EXPECT_TRUE(Exists("depot/mine/notes.txt")) << log.All();
		EXPECT_TRUE(Exists("depot/mine/sub/draft.txt")) << log.All();
		EXPECT_EQ(cleaned.Count(), 0) << log.All();
		EXPECT_TRUE(log.Contains("Removed 0 files from EXPORT_CONTENT\n")) << log.All();
		EXPECT_TRUE(log.Contains("leaves the folder")) << log.All();
	}
	// The export tree's own stray file is still cleaned by a pattern that stays inside it.
	importtest::CapturedLog log;
	CleanExportDirs("sub\\x\\..\\*.txt");
	DropCleanSearchPaths();
	EXPECT_FALSE(Exists("depot/export/sub/stray.txt")) << log.All();
	EXPECT_TRUE(Exists("depot/export/sub/kept.txt"));
}

TEST_F(CleanPassTest, OpeningForDeleteRespectsTheOpenState)
{
	const std::string edited = m_Tree.Path("depot/export/sub/edited.txt");
	const std::string kept = m_Tree.Path("depot/export/sub/kept.txt");
	ASSERT_TRUE(m_pP4->OpenForEdit(edited.c_str()));
	importtest::CapturedLog log;
	EXPECT_FALSE(RemoveFileFromPerforce(edited.c_str()));
	EXPECT_TRUE(log.Contains("RemoveFileFromPerforce: Unable to delete file " + edited + " from p4. It is opened for edit\n"));
	EXPECT_TRUE(RemoveFileFromPerforce(kept.c_str()));
	EXPECT_EQ(m_pP4->GetOpenedAction(kept.c_str()), P4_ACTION_DELETE);
	// Already opened for delete: refused silently.
	const size_t before = log.m_Lines.size();
	EXPECT_FALSE(RemoveFileFromPerforce(kept.c_str()));
	EXPECT_EQ(log.m_Lines.size(), before);
	EXPECT_FALSE(RemoveFileFromPerforce("relative/path.txt"));
	EXPECT_TRUE(log.Contains("Cannot remove relative/path.txt from perforce, path must be absolute.\n"));
}

TEST(IgnoreLists, ProtectCachesRemapTablesAndEndings)
{
	importtest::ScratchTree tree;
	ASSERT_NE(importtest::FileSystem(), nullptr);
	tree.Write("game/quarn1import_ignorelist.txt", "ignorelist { file \"notes\\\\keep\" fileending \".bak\" }");
	g_pFullFileSystem->AddSearchPath(tree.Path("game").c_str(), "GAME");
	FreeImportIgnoreLists();
	ASSERT_TRUE(LoadImportedFileIgnoreList());
	g_pFullFileSystem->RemoveSearchPath(tree.Path("game").c_str(), "GAME");

	EXPECT_TRUE(IsProtectedFromRemoval("materials\\convertedsoundfilestemp.txt"));
	EXPECT_TRUE(IsProtectedFromRemoval("QUARN1IMPORT_NAME_REMAP_TABLE.TXT"));
	EXPECT_TRUE(IsProtectedFromRemoval("models\\a.zmdl_c"));
	EXPECT_TRUE(IsProtectedFromRemoval("x\\y.BAK"));
	EXPECT_TRUE(IsProtectedFromRemoval("notes\\\\keep\\a.txt"));
	EXPECT_FALSE(IsProtectedFromRemoval("models\\a.zmdl"));
	// An ending longer than the path does not match.
	EXPECT_FALSE(IsProtectedFromRemoval("c"));
	FreeImportIgnoreLists();
}
