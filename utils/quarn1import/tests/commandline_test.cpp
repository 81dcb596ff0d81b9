#include "importercommandline.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
CUtlVector<CUtlString> Args(const std::vector<std::string>& items)
{
	CUtlVector<CUtlString> args;
	args.AddToTail(CUtlString("quarn1import"));
	for (const std::string& item : items)
		args.AddToTail(CUtlString(item.c_str()));
	return args;
}

std::vector<std::string> Specs(const CUtlVector<CUtlString>& args, int first)
{
	CUtlVector<CUtlString> fileArgs;
	CollectFileArguments(args, first, fileArgs);
	std::vector<std::string> out;
	for (int i = 0; i < fileArgs.Count(); ++i)
		out.push_back(fileArgs[i].Get());
	return out;
}

struct OptionCase_t
{
	std::vector<std::string> m_Args;
	std::function<bool(const ImporterCommandLine_t&)> m_Check;
	const char* m_pWhat;
};
} // namespace

TEST(ImporterOptions, EveryOptionOfTheTableHasItsEffect)
{
	const OptionCase_t cases[] = {
		{{"-workshop", "item.zip"}, [](auto& c) { return c.m_bWorkshop && c.m_bLogWarnings && c.m_WorkshopZip == "item.zip"; }, "workshop"},
		{{"-qrn1gameinfodir", "/old/game/mod"}, [](auto& c) { return c.m_OldGameInfoDir == "/old/game/mod"; }, "gameinfodir"},
		{{"-qrn1contentdir", "/old/content"}, [](auto& c) { return c.m_OldContentDir == "/old/content"; }, "contentdir"},
		{{"-r"}, [](auto& c) { return c.m_Options.m_bRecurse; }, "recurse"},
		{{"-quiet"}, [](auto& c) { return !c.m_bVerbose; }, "quiet"},
		{{"-shaderlist"}, [](auto& c) { return !c.m_bVerbose; }, "shaderlist"},
		{{"-quiet", "-verbose"}, [](auto& c) { return c.m_bVerbose; }, "verbose after quiet"},
		{{"-game", "newmod"}, [](auto& c) { return c.m_NewModName == "newmod"; }, "game"},
		{{"-addon", "x", "-r"}, [](auto& c) { return c.m_Options.m_bRecurse && !c.m_bImportIntoAddon; }, "addon consumes its value"},
		{{"-q2addon", "extra"}, [](auto& c) { return c.m_bImportIntoAddon && c.m_AddonDir == "extra"; }, "q2addon"},
		{{"-logwarnings"}, [](auto& c) { return c.m_bLogWarnings; }, "logwarnings"},
		{{"-showmatchesonly"}, [](auto& c) { return c.m_Options.m_bShowMatchesOnly; }, "showmatchesonly"},
		{{"-show_unknown_only"}, [](auto& c) { return c.m_Options.m_bShowUnknownOnly; }, "show_unknown_only"},
		{{"-onlyifnew", ".zmat"}, [](auto& c) { return c.m_Options.m_bOnlyIfNew && std::string(c.m_Options.m_szOnlyIfNewSpec) == ".zmat"; }, "onlyifnew"},
		{{"-bOnlyIfAfterCurrentChangelist"}, [](auto& c) { return c.m_Options.m_bOnlyIfAfterCurrentChangelist; }, "after current"},
		{{"-BONLYIFAFTERPREVCHANGELIST"}, [](auto& c) { return c.m_Options.m_bOnlyIfAfterPrevChangelist; }, "after prev, any case"},
		{{"-ignoreQuarn2Overrides", "-r"}, [](auto& c) { return c.m_Options.m_bRecurse; }, "accepted without effect"},
		{{"-clean"}, [](auto& c) { return c.m_bClean; }, "clean"},
		{{"-mdlcontent"}, [](auto& c) { return c.m_bModelContent; }, "mdlcontent"},
		{{"-checkforuniquemeshneeds"}, [](auto& c) { return c.m_Options.m_bCheckForUniqueMeshNeeds; }, "unique mesh"},
		{{"-mdlcontent", "-onlybmdls"}, [](auto& c) { return c.m_Options.m_bOnlyBinaryModels; }, "onlybmdls after mdlcontent"},
		{{"-onlybmdls", "-mdlcontent"}, [](auto& c) { return !c.m_Options.m_bOnlyBinaryModels; }, "onlybmdls before mdlcontent"},
		{{"-regenerate_pcf_import_code"}, [](auto& c) { return c.m_bRegenerateParticleCode; }, "pcf code"},
		{{"-no_phonemes"}, [](auto& c) { return c.m_bNoPhonemes; }, "no phonemes"},
		{{"-reuse_cache"}, [](auto& c) { return c.m_bReuseCache; }, "reuse cache"},
		{{"-usedmxcache"}, [](auto& c) { return c.m_Options.m_bUseDmxCache; }, "dmx cache"},
		{{"-presskeytoexit"}, [](auto& c) { return c.m_bPressKeyToExit; }, "press key"},
		{{"-removeoldmodelfiles"}, [](auto& c) { return c.m_bReuseCache && c.m_Options.m_bRemoveOldModelFiles; }, "remove old models"},
		{{"-nop4sync"}, [](auto& c) { return !c.m_bPerforceSync; }, "nop4sync"},
		{{"-usebsp"}, [](auto& c) { return c.m_nMapMode == IMPORT_MAP_USE_COMPILED && c.m_bMergeInstances; }, "usebsp"},
		{{"-forcegrasstile"}, [](auto& c) { return c.m_bForceGrassTile; }, "grass"},
		{{"-usebsp_onlyzmf"}, [](auto& c) { return c.m_nMapMode == IMPORT_MAP_TEXT_ONLY; }, "only zmf"},
		{{"-usebsp_onlybsp"}, [](auto& c) { return c.m_nMapMode == IMPORT_MAP_COMPILED_ONLY; }, "only bsp"},
		{{"-usebsp_nomergeinstances"}, [](auto& c) { return c.m_nMapMode == IMPORT_MAP_USE_COMPILED && !c.m_bMergeInstances; }, "no merge"},
		{{"-rebuildparticleremaptable"}, [](auto& c) { return c.m_Options.m_bRebuildParticleRemapTable; }, "remap table"},
		{{"-usefilelist", "list.txt"}, [](auto& c) { return c.m_bUseFileList && c.m_FileListName == "list.txt"; }, "usefilelist"},
		{{"-filelist_filter", "props"}, [](auto& c) { return c.m_FileListFilter == "props"; }, "filter"},
	};
	for (const OptionCase_t& test : cases)
	{
		CUtlVector<CUtlString> args = Args(test.m_Args);
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(test.m_Check(cmd)) << test.m_pWhat;
		EXPECT_EQ(cmd.m_nFirstFileArg, args.Count()) << test.m_pWhat;
	}
}

TEST(ImporterOptions, DefaultsBeforeAnyOption)
{
	CUtlVector<CUtlString> args = Args({});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, false);
	EXPECT_TRUE(cmd.m_bVerbose);
	EXPECT_TRUE(cmd.m_bPerforceSync);
	EXPECT_TRUE(cmd.m_bMergeInstances);
	EXPECT_TRUE(cmd.m_Options.m_bFlushPeriodically);
	EXPECT_FALSE(cmd.m_Options.m_bRecurse);
	EXPECT_EQ(cmd.m_nMapMode, IMPORT_MAP_NONE);
	EXPECT_EQ(cmd.m_nFirstFileArg, 1);
}

TEST(ImporterOptions, FullImportSetsItsOptionsAndAppendsTheCatchAll)
{
	CUtlVector<CUtlString> args = Args({"-game", "m", "-qrn1gameinfodir", "/g", "-fullimport"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, false);
	EXPECT_FALSE(cmd.m_bVerbose);
	EXPECT_TRUE(cmd.m_bLogWarnings);
	EXPECT_TRUE(cmd.m_Options.m_bFullImport);
	EXPECT_TRUE(cmd.m_Options.m_bRecurse);
	EXPECT_TRUE(cmd.m_Options.m_bCheckForUniqueMeshNeeds);
	EXPECT_TRUE(cmd.m_Options.m_bRebuildParticleRemapTable);
	EXPECT_EQ(Specs(args, cmd.m_nFirstFileArg), std::vector<std::string>({"*.*"}));
	EXPECT_TRUE(HasWorkToDo(cmd, 1, false));
}

TEST(ImporterOptions, AValueOptionAtTheEndEndsTheWalk)
{
	{
		CUtlVector<CUtlString> args = Args({"-r", "-game"});
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(cmd.m_Options.m_bRecurse);
		EXPECT_TRUE(cmd.m_NewModName.IsEmpty());
		EXPECT_TRUE(Specs(args, cmd.m_nFirstFileArg).empty());
	}
	{
		CUtlVector<CUtlString> args = Args({"-onlyifnew"});
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(cmd.m_Options.m_bOnlyIfNew);
		EXPECT_STREQ(cmd.m_Options.m_szOnlyIfNewSpec, "");
	}
	{
		CUtlVector<CUtlString> args = Args({"-usefilelist"});
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(cmd.m_bUseFileList);
		EXPECT_TRUE(cmd.m_FileListName.IsEmpty());
		EXPECT_TRUE(HasWorkToDo(cmd, 0, false));
	}
	{
		// -fullimport's catch-all is still a file argument after a value option left without its value.
		CUtlVector<CUtlString> args = Args({"-fullimport", "-game"});
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(cmd.m_NewModName.IsEmpty());
		EXPECT_EQ(Specs(args, cmd.m_nFirstFileArg), std::vector<std::string>({"*.*"}));
	}
}

TEST(ImporterOptions, UnknownOptionsAreSkippedAndTheNextArgumentIsExamined)
{
	CUtlVector<CUtlString> args = Args({"-nop4", "-r", "-whatever", "-game", "m", "a.txt"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, false);
	EXPECT_TRUE(cmd.m_Options.m_bRecurse);
	EXPECT_EQ(cmd.m_NewModName, "m");
	EXPECT_EQ(Specs(args, cmd.m_nFirstFileArg), std::vector<std::string>({"a.txt"}));
}

TEST(ImporterOptions, TheFirstNonOptionEndsTheWalkAndLaterOptionsAreSpecifications)
{
	CUtlVector<CUtlString> args = Args({"-game", "m", "scripts\\a.txt", "-r", "b.txt"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, false);
	EXPECT_FALSE(cmd.m_Options.m_bRecurse);
	EXPECT_EQ(Specs(args, cmd.m_nFirstFileArg), std::vector<std::string>({"scripts\\a.txt", "-r", "b.txt"}));
}

TEST(ImporterOptions, ConsecutiveEqualSpecificationsAreScannedOnce)
{
	CUtlVector<CUtlString> args = Args({"", "a.txt", "A.TXT", "b.txt", "a.txt"});
	EXPECT_EQ(Specs(args, 1), std::vector<std::string>({"a.txt", "b.txt", "a.txt"}));
}

TEST(ImporterOptions, CustomerMachineDropsOnlyIfNewSyncAndWorkshop)
{
	CUtlVector<CUtlString> args = Args({"-onlyifnew", ".zmat", "-game", "m", "-qrn1gameinfodir", "/g", "-workshop", "w.zip"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, true);
	EXPECT_FALSE(cmd.m_Options.m_bOnlyIfNew);
	EXPECT_FALSE(cmd.m_bPerforceSync);
	// No file argument and a workshop that does not run: nothing to do.
	EXPECT_FALSE(HasWorkToDo(cmd, 0, true));
	EXPECT_TRUE(HasWorkToDo(cmd, 0, false));
}

TEST(ImporterOptions, RunConditionNeedsModGameInfoAndWork)
{
	ImporterCommandLine_t cmd;
	EXPECT_FALSE(HasWorkToDo(cmd, 3, false));
	cmd.m_NewModName.Set("m");
	EXPECT_FALSE(HasWorkToDo(cmd, 3, false));
	cmd.m_OldGameInfoDir.Set("/g");
	EXPECT_FALSE(HasWorkToDo(cmd, 0, false));
	EXPECT_TRUE(HasWorkToDo(cmd, 1, false));

	ImporterCommandLine_t clean;
	clean.m_bClean = true;
	EXPECT_TRUE(HasWorkToDo(clean, 0, false));
	ImporterCommandLine_t pcf;
	pcf.m_bRegenerateParticleCode = true;
	EXPECT_TRUE(HasWorkToDo(pcf, 0, false));
}
