// The driver's steps that ask the depot: the check of each old file before it is converted, and the culls by
// changelist and by what the depot already holds. A local depot is rooted at the scratch tree.
#include "blacklist.h"
#include "culling.h"
#include "importdriver.h"
#include "importtestenv.h"
#include "postimportreports.h"
#include "removeobsolete.h"

#include <p4lib/ip4.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/quarn1sync.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace driverdepottest
{
ImportResult_t ImportsEveryFile(const char* path, char* out, int size)
{
	snprintf(out, size, "%s.new", path);
	return IMPORT_RESULT_IMPORTED;
}
ImportFunc_t EveryFileImports(const char*) { return ImportsEveryFile; }
ImportResult_t SkipsEveryFileAsUpToDate(const char*, char*, int) { return IMPORT_RESULT_SKIPPED; }
ImportFunc_t EveryFileIsUpToDate(const char*) { return SkipsEveryFileAsUpToDate; }

IP4* LocalDepotClient()
{
	static IP4* s_pP4 = []() -> IP4* {
		int error = 0;
		PlatModule_t module = Plat_LoadModule("p4lib", &error);
		CreateInterfaceFn factory = module ? Plat_GetModuleInterfaceFactory(module) : nullptr;
		return factory ? static_cast<IP4*>(factory(P4_INTERFACE_VERSION, nullptr)) : nullptr;
	}();
	return s_pP4;
}

class DriverDepotTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(importtest::FileSystem(), nullptr);
		ResetImportSettings();
		ResetQuarn1SyncState();
		m_Tree.Write("game/newmod/quarn1import_blacklist.txt", "blacklist { assetType txt txt \"banned\" }");
		m_Tree.Write("old/game/oldmod/gameinfo.txt", "GameInfo {}");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("game/newmod").c_str(), "GAME");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("old/game/oldmod").c_str(), "IMPORT_GAME");
		g_pFullFileSystem->AddSearchPath(m_Tree.Path("new/content/newmod_imported").c_str(), "EXPORT_CONTENT");
		SetImportFunctionLookup(EveryFileImports);
	}
	void TearDown() override
	{
		SetImportFunctionLookup(nullptr);
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("game/newmod").c_str(), "GAME");
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("old/game/oldmod").c_str(), "IMPORT_GAME");
		g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("new/content/newmod_imported").c_str(), "EXPORT_CONTENT");
		if (g_pP4)
			g_pP4->SetLocalDepotRoot(nullptr);
		g_pP4 = nullptr;
		FreeBlackList();
		ResetQuarn1SyncState();
		ResetImportSettings();
	}

	// The depot's records (one "file" line per revision), with the scratch tree as its root.
	void UseDepot(const std::string& records)
	{
		m_Tree.Write(".depot_local.txt", records);
		IP4* client = LocalDepotClient();
		ASSERT_NE(client, nullptr);
		ASSERT_TRUE(client->SetLocalDepotRoot(m_Tree.Root().c_str()));
		g_pP4 = client;
	}
	std::string Old(const std::string& relative) const { return m_Tree.Path("old/game/oldmod/" + relative); }
	void WriteOld(const std::string& relative) { m_Tree.Write("old/game/oldmod/" + relative, "text"); }

	int Run(const std::string& fileArg, ImportOptions_t options = {})
	{
		CUtlVector<CUtlString> fileArgs;
		fileArgs.AddToTail(CUtlString(fileArg.c_str()));
		importtest::CapturedLog log;
		const int result = ImportFiles(fileArgs, &options, nullptr);
		m_Log = log.All();
		return result;
	}

	importtest::ScratchTree m_Tree;
	std::string m_Log;
};

// Before each file is converted the depot must hold it: at the sync changelist while the old game is synced to one,
// else at any revision. A file the depot does not hold is skipped, whether or not the new mod records a changelist.
TEST_F(DriverDepotTest, EachOldFileMustBeInTheDepotBeforeItIsConverted)
{
	WriteOld("ok_early.txt");
	WriteOld("ok_late.txt");
	WriteOld("ok_nodepot.txt");
	WriteOld("ok_deleted.txt");
	UseDepot("file\told/game/oldmod/ok_early.txt\t1\t150\tadd\t0\n"
	         "file\told/game/oldmod/ok_late.txt\t1\t300\tadd\t0\n"
	         "file\told/game/oldmod/ok_deleted.txt\t1\t100\tadd\t0\n"
	         "file\told/game/oldmod/ok_deleted.txt\t2\t180\tdelete\t0\n");
	const char* const lateWarning = "Warning: unable to find quarn 1 file in perforce at changlist! Attempting to use an "
	                                "integ from head revision. (";
	const char* const skipWarning =
	    "Warning: unable to find quarn 1 file in perforce! Could be a bad sync? Skipping import of file (";
	const struct
	{
		const char* m_pName;
		bool m_bSync;
		const char* m_pChangelist;
		bool m_bLateWarning;
	} cases[] = {
	    {"synced at changelist 200", true, "200", true},
	    {"changelist 200 recorded, sync off", false, "200", false},
	    {"no changelist", true, nullptr, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		SetQuarn1SyncEnabled(c.m_bSync);
		SetSyncChangelist(c.m_pChangelist);
		EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/ok_*.txt")), 0);
		EXPECT_EQ(GetLastImportCounts().m_nImported, 2) << m_Log;
		// The files the depot does not hold at its head (never added, or deleted since) are skipped, each named.
		std::vector<std::string> skipped;
		for (int i = 0; i < GetLastSkippedFiles().Count(); ++i)
			skipped.push_back(importtest::Slashed(GetLastSkippedFiles()[i].Get()));
		std::sort(skipped.begin(), skipped.end());
		EXPECT_EQ(skipped, (std::vector<std::string>{Old("ok_deleted.txt"), Old("ok_nodepot.txt")})) << m_Log;
		for (const char* name : {"ok_deleted.txt", "ok_nodepot.txt"})
			EXPECT_NE(m_Log.find(skipWarning + Old(name) + ")\n"), std::string::npos) << m_Log;
		EXPECT_EQ(m_Log.find(lateWarning) != std::string::npos, c.m_bLateWarning) << m_Log;
	}
}

// The changelist cull keeps particle files and files changed after the changelist, drops the others and the files the
// depot knows nothing of, and keeps a file whose letter case cannot be settled; progress is shown for the first file
// examined.
TEST_F(DriverDepotTest, TheChangelistCullKeepsOnlyFilesChangedAfterIt)
{
	for (const char* name : {"a.pcf", "old.txt", "new.txt", "unknown.txt"})
		WriteOld(name);
	UseDepot("file\told/game/oldmod/old.txt\t1\t100\tadd\t0\n"
	         "file\told/game/oldmod/new.txt\t1\t120\tadd\t0\n"
	         "file\told/game/oldmod/new.txt\t2\t200\tedit\t0\n");
	CUtlVector<CUtlString> list;
	for (const char* name : {"missing.txt", "a.pcf", "old.txt", "new.txt", "unknown.txt"})
		list.AddToTail(CUtlString(Old(name).c_str()));
	importtest::CapturedLog log;
	CullFilesBeforeChangelist(150, list);
	std::vector<std::string> kept;
	for (int i = 0; i < list.Count(); ++i)
		kept.push_back(list[i].Get());
	EXPECT_EQ(kept, (std::vector<std::string>{Old("missing.txt"), Old("a.pcf"), Old("new.txt")})) << log.All();
	const std::string expected =
	    "Culling import list to only files after changelist 150.\n"
	    "Unknown p4 file status for \"" + Old("unknown.txt") + "\" Removing from import list.\n"
	    "\tChecking changlists: 0/4\n"
	    "\tERROR calling Z_DetermineCorrectFileCase() to fixup file case on \"" + Old("missing.txt") + "\"!"
	    "Finished culling! 2 files removed from import list.\n";
	EXPECT_EQ(log.All(), expected);
}

// The only-if-new cull drops the old files whose new file (with the given extension, in the export content tree) the
// depot holds already.
TEST_F(DriverDepotTest, TheOnlyIfNewCullDropsFilesWhoseNewFileIsInTheDepot)
{
	WriteOld("materials/a.zmt");
	WriteOld("materials/b.zmt");
	m_Tree.Write("new/content/newmod_imported/materials/a.zmat", "new");
	UseDepot("file\tnew/content/newmod_imported/materials/a.zmat\t1\t10\tadd\t0\n");
	CUtlVector<CUtlString> list;
	for (const char* name : {"materials/a.zmt", "materials/b.zmt"})
		list.AddToTail(CUtlString(Old(name).c_str()));
	importtest::CapturedLog log;
	CullFilesAlreadyInDepot("zmat", list);
	ASSERT_EQ(list.Count(), 1) << log.All();
	EXPECT_EQ(std::string(list[0].Get()), Old("materials/b.zmt"));
	EXPECT_EQ(log.All(), "Checking file " + Old("materials/b.zmt") + " \nChecking file " + Old("materials/a.zmt") +
	                         " \nRemoving file already in perforce from import " + Old("materials/a.zmt") + " \n");

	// Without a depot client nothing is culled.
	g_pP4->SetLocalDepotRoot(nullptr);
	list.AddToTail(CUtlString(Old("materials/a.zmt").c_str()));
	CullFilesAlreadyInDepot("zmat", list);
	EXPECT_EQ(list.Count(), 2);
}

// A catch-all import that removes old model files, run without the master results read from their file (they are
// only read with -reuse_cache): they hold what this run converted and nothing else, so the full removal would open
// for delete the new models that earlier runs made and this run found up to date. It removes nothing and says why.
// With the master results read, the models they list stay and the others go.
TEST_F(DriverDepotTest, ACatchAllRemovalOfOldModelsNeedsTheMasterResultsReadFromTheirFile)
{
	m_Tree.Write("game/newmod/quarn1import_ignorelist.txt", "ignorelist { }");
	WriteOld("models/props/crate.mdl");
	const std::string newModels = m_Tree.Path("new/content/newmod_imported/models/");
	for (const char* name : {"props/crate.zmdl", "props/gone.zmdl"})
		m_Tree.Write("new/content/newmod_imported/models/" + std::string(name), "new");
	UseDepot("file\told/game/oldmod/models/props/crate.mdl\t1\t10\tadd\t0\n"
	         "file\tnew/content/newmod_imported/models/props/crate.zmdl\t1\t10\tadd\t0\n"
	         "file\tnew/content/newmod_imported/models/props/gone.zmdl\t1\t10\tadd\t0\n");
	SetImportFunctionLookup(EveryFileIsUpToDate);
	ImportOptions_t options;
	options.m_bRecurse = true;
	options.m_bRemoveOldModelFiles = true;
	const std::string crate = newModels + "props/crate.zmdl";
	const std::string gone = newModels + "props/gone.zmdl";

	ASSERT_FALSE(IsImportedResultsMasterLoaded());
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.*"), options), 0) << m_Log;
	ASSERT_TRUE(IsFullImport()) << m_Log;
	EXPECT_EQ(GetLastImportCounts().m_nImported, 0) << m_Log;
	EXPECT_EQ(GetImportedResultsMaster().Count(), 0) << m_Log;
	EXPECT_EQ(g_pP4->GetOpenedAction(crate.c_str()), P4_ACTION_NONE) << m_Log;
	EXPECT_EQ(g_pP4->GetOpenedAction(gone.c_str()), P4_ACTION_NONE) << m_Log;
	EXPECT_EQ(m_Log.find("For Delete"), std::string::npos) << m_Log;
	EXPECT_NE(m_Log.find("RemoveOldModelFiles: no model files removed: the imported results master list was not "
	                     "loaded (it is loaded with -reuse_cache), so files imported by earlier runs cannot be told "
	                     "from files no longer in quarn1.\n"),
	          std::string::npos)
	    << m_Log;

	// An earlier run saved the crate among its results.
	std::string crateLowered = importtest::Slashed(crate);
	std::transform(crateLowered.begin(), crateLowered.end(), crateLowered.begin(),
	               [](unsigned char c) { return char(std::tolower(c)); });
	m_Tree.Write("new/content/newmod_imported/importedresultsmaster.txt",
	             "convertedfiles\n{\n\t\"file\" \"" + crateLowered + "\"\n}\n");
	LoadImportedResultsMaster();
	ASSERT_TRUE(IsImportedResultsMasterLoaded());
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.*"), options), 0) << m_Log;
	EXPECT_EQ(g_pP4->GetOpenedAction(crate.c_str()), P4_ACTION_NONE) << m_Log;
	EXPECT_EQ(g_pP4->GetOpenedAction(gone.c_str()), P4_ACTION_DELETE) << m_Log;
	EXPECT_EQ(m_Log.find("RemoveOldModelFiles: no model files removed"), std::string::npos) << m_Log;
	g_pP4->Revert(gone.c_str());

	// A master file that is there but cannot be read tells nothing either: nothing is removed.
	m_Tree.Write("new/content/newmod_imported/importedresultsmaster.txt", "convertedfiles\n{\n\t\"file\" \"");
	LoadImportedResultsMaster();
	EXPECT_FALSE(IsImportedResultsMasterLoaded());
	EXPECT_EQ(Run(m_Tree.Path("old/game/oldmod/*.*"), options), 0) << m_Log;
	EXPECT_EQ(g_pP4->GetOpenedAction(crate.c_str()), P4_ACTION_NONE) << m_Log;
	EXPECT_EQ(g_pP4->GetOpenedAction(gone.c_str()), P4_ACTION_NONE) << m_Log;
	EXPECT_NE(m_Log.find("RemoveOldModelFiles: no model files removed"), std::string::npos) << m_Log;
	GetImportedResultsMaster().Clear();
	FreeImportIgnoreLists();
}

// After an import that was not a full one, the new model files whose old model is gone are opened for delete; the
// others stay. After a full one every new model file the master results do not list goes, the protected ones aside.
TEST_F(DriverDepotTest, NewModelFilesWithoutAnOldModelAreOpenedForDelete)
{
	m_Tree.Write("game/newmod/quarn1import_ignorelist.txt", "ignorelist { }");
	WriteOld("models/Props/My Crate.mdl");
	const std::string newModels = m_Tree.Path("new/content/newmod_imported/models/");
	for (const char* name : {"props/my_crate.zmdl", "props/gone.zmdl", "props/gone.zmdl_c"})
		m_Tree.Write("new/content/newmod_imported/models/" + std::string(name), "new");
	UseDepot("file\tnew/content/newmod_imported/models/props/my_crate.zmdl\t1\t10\tadd\t0\n"
	         "file\tnew/content/newmod_imported/models/props/gone.zmdl\t1\t10\tadd\t0\n"
	         "file\tnew/content/newmod_imported/models/props/gone.zmdl_c\t1\t10\tadd\t0\n");
	{
		importtest::CapturedLog log;
		RemoveOldModelFiles();
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "props/gone.zmdl").c_str()), P4_ACTION_DELETE) << log.All();
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "props/my_crate.zmdl").c_str()), P4_ACTION_NONE) << log.All();
		// A compiled file has no old model of its own either.
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "props/gone.zmdl_c").c_str()), P4_ACTION_NONE) << log.All();
		EXPECT_TRUE(log.Has(("RemoveOldModelFiles: Found previously imported file " + newModels +
		                     "props/gone.zmdl for asset that is no longer in quarn1.\n")
		                        .c_str()))
		    << log.All();
	}
	g_pP4->Revert((newModels + "props/gone.zmdl").c_str());

	// A full import: what the master results list stays, and so do the files of protected endings.
	AddScannedPattern("*.*");
	LoadImportedResultsMaster();
	GetImportedResultsMaster().AddFile(importtest::Slashed(newModels + "props/my_crate.zmdl").c_str());
	{
		importtest::CapturedLog log;
		RemoveOldModelFiles();
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "props/gone.zmdl").c_str()), P4_ACTION_DELETE) << log.All();
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "props/my_crate.zmdl").c_str()), P4_ACTION_NONE) << log.All();
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "props/gone.zmdl_c").c_str()), P4_ACTION_NONE) << log.All();
		EXPECT_TRUE(log.Has("RemoveObsoleteImportedFiles: Found possible previously imported file ")) << log.All();
	}
	GetImportedResultsMaster().Clear();
	FreeImportIgnoreLists();
}

// After a full import, an obsolete new file whose name on disk is not lower case is opened for delete as it is
// spelt on disk: the master results are looked up by the lowered path, but the depot and the disk know the file by
// its own spelling.
TEST_F(DriverDepotTest, ObsoleteNewFilesSpeltInMixedCaseAreOpenedForDelete)
{
	m_Tree.Write("game/newmod/quarn1import_ignorelist.txt", "ignorelist { }");
	const std::string newModels = m_Tree.Path("new/content/newmod_imported/models/");
	for (const char* name : {"Props/Gone.zmdl", "Props/Kept.zmdl"})
		m_Tree.Write("new/content/newmod_imported/models/" + std::string(name), "new");
	UseDepot("file\tnew/content/newmod_imported/models/Props/Gone.zmdl\t1\t10\tadd\t0\n"
	         "file\tnew/content/newmod_imported/models/Props/Kept.zmdl\t1\t10\tadd\t0\n");
	AddScannedPattern("*.*");
	std::string keptLowered = importtest::Slashed(newModels + "props/kept.zmdl");
	std::transform(keptLowered.begin(), keptLowered.end(), keptLowered.begin(),
	               [](unsigned char c) { return char(std::tolower(c)); });
	LoadImportedResultsMaster();
	GetImportedResultsMaster().AddFile(keptLowered.c_str());
	{
		importtest::CapturedLog log;
		RemoveOldModelFiles();
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "Props/Gone.zmdl").c_str()), P4_ACTION_DELETE) << log.All();
		EXPECT_EQ(g_pP4->GetOpenedAction((newModels + "Props/Kept.zmdl").c_str()), P4_ACTION_NONE) << log.All();
		EXPECT_TRUE(log.Has("RemoveObsoleteImportedFiles: Found possible previously imported file ")) << log.All();
	}
	g_pP4->Revert((newModels + "Props/Gone.zmdl").c_str());
	GetImportedResultsMaster().Clear();
	FreeImportIgnoreLists();
}

// A watched old file whose depot revision is not the one last imported is named with its message and contact; one
// at that revision, one the depot does not hold, and one without a revision in the depot say nothing, nothing and
// that the revision is missing.
TEST_F(DriverDepotTest, WatchedOldFilesWhoseRevisionMovedAreNamed)
{
	for (const char* name : {"scripts/moved.txt", "scripts/same.txt", "scripts/nodepot.txt", "scripts/norevision.txt"})
		WriteOld(name);
	m_Tree.Write("game/newmod/quarn1import_settings.txt", R"(importSettings
{
	FileChangeNotifications
	{
		"scripts/moved.txt" { quarn1RevisionNumber 1 spewMsg "Tell the sound team." email "sound@example.org" }
		"scripts/same.txt" { quarn1RevisionNumber 2 }
		"scripts/nodepot.txt" { }
		"scripts/norevision.txt" { }
		"scripts/missing.txt" { quarn1RevisionNumber 1 }
	}
})");
	UseDepot("file\told/game/oldmod/scripts/moved.txt\t1\t10\tadd\t0\n"
	         "file\told/game/oldmod/scripts/moved.txt\t2\t20\tedit\t0\n"
	         "file\told/game/oldmod/scripts/same.txt\t1\t10\tadd\t0\n"
	         "file\told/game/oldmod/scripts/same.txt\t2\t20\tedit\t0\n"
	         "file\told/game/oldmod/scripts/norevision.txt\t1\t10\tadd\t0\n");
	importtest::CapturedLog log;
	SpewFileChangeNotifications();
	EXPECT_EQ(log.All(), "Quarn 1 File change notification:\n\tFile " + Old("scripts/moved.txt") +
	                         " is now imported revision at number 2.\n\tTell the sound team. sound@example.org\n"
	                         "SpewFileChangeNotifications: no revision number specified for quarn 1 file '" +
	                         Old("scripts/norevision.txt") +
	                         "'\nSpewFileChangeNotifications: no such file in quarn 1 'scripts/missing.txt'\n");
}

// A full import of a mod that imports only from its leafiest old mod names the old images with no new counterpart:
// a psd only when no tga of its name is beside it, never a mask.
TEST_F(DriverDepotTest, LeafiestModImagesWithoutANewCounterpartAreNamed)
{
	g_pFullFileSystem->AddSearchPath(m_Tree.Path("old/content/oldmod").c_str(), "IMPORT_LEAFIEST_CONTENT");
	for (const char* name : {"materialsrc/a.tga", "materialsrc/a.psd", "materialsrc/b.psd", "materialsrc/done.tga",
	                         "materialsrc/rock_mask.tga", "materialsrc/masks/c.tga"})
		m_Tree.Write("old/content/oldmod/" + std::string(name), "image");
	m_Tree.Write("new/content/newmod_imported/materials/done.tga", "image");
	KeyValues* gameInfo = new KeyValues("GameInfo");
	gameInfo->LoadFromBuffer("gameinfo.gi", "GameInfo { Quarn1Import { onlyimportleafiestmod 1 } }");
	SetQuarn2GameInfo(gameInfo);
	AddScannedPattern("*.*");
	std::string reported;
	{
		importtest::CapturedLog log;
		ShouldImportAssetsOnlyFromLeafiestMod();
		reported = log.All();
	}
	SetQuarn2GameInfo(nullptr);
	gameInfo->deleteThis();
	g_pFullFileSystem->RemoveSearchPath(m_Tree.Path("old/content/oldmod").c_str(), "IMPORT_LEAFIEST_CONTENT");
	const char* const prefix = "ShouldImportAssetsOnlyFromLeafiestMod: Found quarn 1 content file not imported to quarn 2. ";
	EXPECT_EQ(reported, prefix + m_Tree.Path("old/content/oldmod/materialsrc/a.tga") + "\n" + prefix +
	                        m_Tree.Path("old/content/oldmod/materialsrc/b.psd") + "\n");
}
} // namespace driverdepottest
