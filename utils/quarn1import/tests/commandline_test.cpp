/*
 * Drives the command line parsing of the importer in memory and checks the parsed result, the
 * exact problem texts and the decision whether there is work to do. Most tests build an argument
 * list with Args, let WalkImporterOptions fill an ImporterCommandLine_t, and read the remaining
 * file arguments back through Specs, starting at the index where the walk stopped. The walk may
 * append to the argument list, so Specs and Count() have to be read after it. The switch table is
 * checked separately, against itself and against the usage text. No test here touches files or a
 * depot.
 */
#include "importercommandline.h"
#include "importerswitches.h"
#include "usagetext.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace
{
// Puts a program name at index 0, as in a real argv, so the given items start at index 1. An index
// such as m_nFirstFileArg therefore counts the program name too.
CUtlVector<CUtlString> Args(const std::vector<std::string>& items)
{
	CUtlVector<CUtlString> args;
	args.AddToTail(CUtlString("quarn1import"));
	for (const std::string& item : items)
		args.AddToTail(CUtlString(item.c_str()));
	return args;
}

// Collects from index first onwards and copies the result into standard strings, so that a gtest
// comparison can check content and order at once and print both lists on a mismatch.
std::vector<std::string> Specs(const CUtlVector<CUtlString>& args, int first)
{
	CUtlVector<CUtlString> fileArgs;
	CollectFileArguments(args, first, fileArgs);
	std::vector<std::string> out;
	for (int i = 0; i < fileArgs.Count(); ++i)
		out.push_back(fileArgs[i].Get());
	return out;
}

// One row of the option table: the arguments without the program name, a predicate run on the
// parsed result, and the label printed when the row fails.
struct OptionCase_t
{
	std::vector<std::string> m_Args;
	std::function<bool(const ImporterCommandLine_t&)> m_Check;
	const char* m_pWhat;
};
} // namespace

TEST(ImporterOptions, EveryOptionOfTheTableHasItsEffect)
{
	// Rows with two switches pin an order or a side effect. -verbose wins when it comes after
	// -quiet, and -onlybmdls counts after -mdlcontent but not before it. In "-addon x -r",
	// recursion is set only if x was taken as a value; otherwise x would end the walk before -r.
	// Some single switches set two fields, such as -removeoldmodelfiles, which also turns on cache
	// reuse.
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
		// A fresh result for each row, so that no option set by an earlier row can satisfy a later
		// predicate.
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(test.m_Check(cmd)) << test.m_pWhat;
		// The rows hold nothing but switches and their values, so the walk must reach the end. A
		// value that was not consumed would be taken for the first file argument and leave a
		// smaller index.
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
	// With no options the index points just past the program name, which here equals the argument
	// count.
	EXPECT_EQ(cmd.m_nFirstFileArg, 1);
}

TEST(ImporterOptions, FullImportSetsItsOptionsAndAppendsTheCatchAll)
{
	// Args yields six entries, indexes 0 to 5. The full import appends "*.*" behind them, and
	// since no file argument was given, it is the sole specification read back below.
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

// What is wrong with a line is named, and the walk stops there: the program prints it before the usage text.
TEST(ImporterOptions, AnUnknownSwitchOrAMissingOrMisplacedValueIsNamed)
{
	// The row "-fullimport -game" guards the order of work: the appended catch-all must not be
	// there to serve as the missing value of -game, or the import would target a mod called "*.*".
	// The -onlyifnew rows show that its value must look like an extension, so a path with a
	// wildcard or a bare dot is refused.
	const struct
	{
		std::vector<std::string> m_Args;
		const char* m_pProblem;
	} cases[] = {
		{{"-game", "m", "--dry-run", "a.txt"}, "unknown switch '--dry-run'"},
		{{"-r", "-Whatever"}, "unknown switch '-Whatever'"},
		{{"-r", "-game"}, "-game needs a value (the Quarn 2 mod to import into) and is the last argument"},
		{{"-onlyifnew"}, "-onlyifnew needs a value (the extension of the new files, for example zmat) and is the last argument"},
		{{"-usefilelist"}, "-usefilelist needs a value (the name of a file list in the export content folder) and is the last argument"},
		{{"-fullimport", "-game"}, "-game needs a value (the Quarn 2 mod to import into) and is the last argument"},
		{{"-game", "-r", "a.txt"}, "-game needs a value (the Quarn 2 mod to import into), but the switch -r follows it"},
		{{"-onlyifnew", "-r", "materials\\*.zmt"}, "-onlyifnew needs a value (the extension of the new files, for example zmat), but the switch -r follows it"},
		{{"-onlyifnew", "materials\\*.zmt"}, "-onlyifnew needs a value (the extension of the new files, for example zmat), not 'materials\\*.zmt'"},
		{{"-onlyifnew", "."}, "-onlyifnew needs a value (the extension of the new files, for example zmat), not '.'"},
		// A control character of an argument is shown escaped.
		{{"-bad\x1b]0;title\x07"}, "unknown switch '-bad\\x1b]0;title\\x07'"},
	};
	for (const auto& test : cases)
	{
		CUtlVector<CUtlString> args = Args(test.m_Args);
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		// The whole text is compared, so a change to the wording or to a value description in the
		// switch table has to be repeated in these rows.
		EXPECT_STREQ(cmd.m_Problem.Get(), test.m_pProblem) << test.m_Args[0];
	}
}

// A value longer than its 260-character field is refused by name instead of being cut to another folder, file or
// filter; one that just fits is kept whole.
TEST(ImporterOptions, AValueTooLongForItsFieldIsNamedNotCut)
{
	// MAX_PATH is 260 and the field also holds the terminating zero, so 259 characters are the
	// longest value that fits and 260 the shortest that does not.
	const std::string fits(MAX_PATH - 1, 'a');
	const std::string tooLong(MAX_PATH, 'a');
	const char* switches[] = {"-workshop", "-qrn1gameinfodir", "-qrn1contentdir", "-game",
	                          "-q2addon",  "-onlyifnew",       "-usefilelist",    "-filelist_filter"};
	for (const char* name : switches)
	{
		CUtlVector<CUtlString> longArgs = Args({name, tooLong, "a.txt"});
		ImporterCommandLine_t cmd;
		WalkImporterOptions(longArgs, cmd, false);
		EXPECT_EQ(std::string(cmd.m_Problem.Get()),
		          std::string(name) + " value is too long (over 259 characters): '" + tooLong + "'");

		CUtlVector<CUtlString> fitArgs = Args({name, fits, "a.txt"});
		// cmd still carries the problem of the too long value, so the check for an empty problem
		// also requires each walk to start by clearing the last one.
		WalkImporterOptions(fitArgs, cmd, false);
		EXPECT_TRUE(cmd.m_Problem.IsEmpty()) << name << ": " << cmd.m_Problem.Get();
		EXPECT_EQ(Specs(fitArgs, cmd.m_nFirstFileArg), std::vector<std::string>({"a.txt"})) << name;
	}
	// A value the application frame reads is not held to the field.
	CUtlVector<CUtlString> frameArgs = Args({"-addon", tooLong, "a.txt"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(frameArgs, cmd, false);
	EXPECT_TRUE(cmd.m_Problem.IsEmpty()) << cmd.m_Problem.Get();
}

TEST(ImporterOptions, ValuesThatAreNotSwitchesAreTaken)
{
	// "-odd-mod-name" starts with a dash but is no known switch, so -game takes it as its value. A
	// known switch in that place, such as -r, is reported as a missing value instead.
	CUtlVector<CUtlString> args = Args({"-onlyifnew", "zmat", "-game", "-odd-mod-name", "-qrn1gameinfodir", "/g", "a.txt"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, false);
	EXPECT_TRUE(cmd.m_Problem.IsEmpty()) << cmd.m_Problem.Get();
	EXPECT_STREQ(cmd.m_Options.m_szOnlyIfNewSpec, "zmat");
	EXPECT_EQ(cmd.m_NewModName, "-odd-mod-name");
	EXPECT_EQ(Specs(args, cmd.m_nFirstFileArg), std::vector<std::string>({"a.txt"}));
}

// Switches other parts of the program read by token pass the walk; those of the application frame whose value may be
// left out take the next argument by the frame's own rule.
TEST(ImporterOptions, SwitchesReadElsewhereAreAcceptedWithTheirValues)
{
	// The expected specifications show whether a value was consumed. After -consolelog, "run.log"
	// is taken, but -r is left to be walked as a switch of its own. After -threads, "-1" is taken
	// despite its dash; left alone it would be an unknown switch. A closing -threads without a
	// value is no problem.
	const struct
	{
		std::vector<std::string> m_Args;
		std::vector<std::string> m_Specs;
	} cases[] = {
		{{"-nop4", "-r", "-src", "-particleshaders", "a.txt"}, {"a.txt"}},
		{{"-addon", "pack", "a.txt"}, {"a.txt"}},
		{{"-consolelog", "run.log", "a.txt"}, {"a.txt"}},
		{{"-consolelog", "-r", "a.txt"}, {"a.txt"}},
		{{"-threads", "-1", "a.txt"}, {"a.txt"}},
		{{"-threads"}, {}},
	};
	for (const auto& test : cases)
	{
		CUtlVector<CUtlString> args = Args(test.m_Args);
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(cmd.m_Problem.IsEmpty()) << test.m_Args[0] << ": " << cmd.m_Problem.Get();
		EXPECT_EQ(Specs(args, cmd.m_nFirstFileArg), test.m_Specs) << test.m_Args[0];
	}
}

TEST(ImporterOptions, HelpSwitchesAskForTheUsage)
{
	for (const char* help : {"-h", "-help", "--help", "-HELP"})
	{
		CUtlVector<CUtlString> args = Args({"-r", help});
		ImporterCommandLine_t cmd;
		WalkImporterOptions(args, cmd, false);
		EXPECT_TRUE(cmd.m_bHelp) << help;
		// Help spellings must not fall through to the unknown switch report, whatever their dashes
		// or letter case.
		EXPECT_TRUE(cmd.m_Problem.IsEmpty()) << help;
	}
}

TEST(ImporterOptions, WhatIsMissingForARunIsNamed)
{
	// One object is filled step by step, so each expected text lists just what is still missing at
	// that point. The second argument is the number of file specifications.
	ImporterCommandLine_t cmd;
	EXPECT_STREQ(DescribeMissingWork(cmd, 0, false).Get(),
	             "nothing to do: missing -game <q2 mod>, -qrn1gameinfodir <q1gameinfodir>, a file specification after "
	             "the switches (for example -r \"*.*\")");
	cmd.m_NewModName.Set("m");
	EXPECT_STREQ(DescribeMissingWork(cmd, 1, false).Get(), "nothing to do: missing -qrn1gameinfodir <q1gameinfodir>");
	cmd.m_OldGameInfoDir.Set("/g");
	cmd.m_bWorkshop = true;
	// The last argument marks a machine on which the workshop import does not run. The workshop
	// flag then no longer makes up for the missing file specification, and the text says why.
	EXPECT_STREQ(DescribeMissingWork(cmd, 0, true).Get(),
	             "nothing to do: missing a file specification (-workshop does not run on this machine)");
}

// The table is the one list of switches: no name twice, a value name for every switch with a value, and every switch
// the usage text documents is in it.
TEST(ImporterSwitches, TheTableHoldsEverySwitchOnceAndEveryDocumentedOne)
{
	int count = 0;
	const ImporterSwitch_t* switches = GetImporterSwitches(count);
	ASSERT_GT(count, 0);
	std::set<std::string> names;
	for (int i = 0; i < count; ++i)
	{
		// Switches are matched without regard to case, so two names that differ only in case would
		// be duplicates. Lowering them first makes the set catch that.
		std::string lowered(switches[i].m_pName);
		for (char& c : lowered)
			c = char(tolower(static_cast<unsigned char>(c)));
		EXPECT_TRUE(names.insert(lowered).second) << switches[i].m_pName;
		// Compares two truth values, so it fails both for a switch that takes a value without
		// naming it and for a value name on a switch that takes none.
		EXPECT_EQ(switches[i].m_Value != SWITCH_VALUE_NONE, switches[i].m_pValueName != nullptr) << switches[i].m_pName;
		// Compares addresses, not names: the lookup must return this very row, which a same-named
		// earlier row would prevent.
		EXPECT_EQ(FindImporterSwitch(switches[i].m_pName), &switches[i]);
	}
	const std::string usage = BuildUsageText("quarn1import", false).Get();
	int documented = 0;
	for (size_t at = usage.find('-'); at != std::string::npos; at = usage.find('-', at + 1))
	{
		// A dash starts a switch at the beginning of the text or after a bracket, blank, tab or
		// comma. A hyphen inside a word, as in "built-in", follows a letter and is skipped.
		if (at > 0 && usage[at - 1] != '[' && usage[at - 1] != ' ' && usage[at - 1] != '\t' && usage[at - 1] != ',')
			continue;
		// The name runs over letters, digits and underscores. In "[-game <mod>]" it ends at the
		// blank, which gives "-game" with its dash, the form the table uses.
		size_t end = at + 1;
		while (end < usage.size() && (isalnum(static_cast<unsigned char>(usage[end])) || usage[end] == '_'))
			++end;
		// A dash with no name behind it is punctuation, not a switch.
		if (end == at + 1)
			continue;
		const std::string name = usage.substr(at, end - at);
		EXPECT_NE(FindImporterSwitch(name.c_str()), nullptr) << name;
		++documented;
	}
	// Keeps the scan from passing without having checked anything, for instance if the usage text
	// came back empty or in another layout. Repeated mentions of a switch count each time.
	EXPECT_GT(documented, 30);
}

TEST(ImporterOptions, TheFirstNonOptionEndsTheWalkAndLaterOptionsAreSpecifications)
{
	// The walk stops at index 3, the script path. The -r behind it is handed on as plain text and
	// leaves recursion off.
	CUtlVector<CUtlString> args = Args({"-game", "m", "scripts\\a.txt", "-r", "b.txt"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, false);
	EXPECT_FALSE(cmd.m_Options.m_bRecurse);
	EXPECT_EQ(Specs(args, cmd.m_nFirstFileArg), std::vector<std::string>({"scripts\\a.txt", "-r", "b.txt"}));
}

TEST(ImporterOptions, ConsecutiveEqualSpecificationsAreScannedOnce)
{
	// The empty argument is dropped, and "A.TXT" equals its predecessor when case is ignored. The
	// last "a.txt" stays because "b.txt" stands between it and the first. Index 1 skips the
	// program name; no walk is needed here.
	CUtlVector<CUtlString> args = Args({"", "a.txt", "A.TXT", "b.txt", "a.txt"});
	EXPECT_EQ(Specs(args, 1), std::vector<std::string>({"a.txt", "b.txt", "a.txt"}));
}

TEST(ImporterOptions, CustomerMachineDropsOnlyIfNewSyncAndWorkshop)
{
	// The value of -onlyifnew must still be consumed although the option is dropped. Otherwise
	// ".zmat" would end the walk, and the mod and game info folder needed by the last check would
	// never be read.
	CUtlVector<CUtlString> args = Args({"-onlyifnew", ".zmat", "-game", "m", "-qrn1gameinfodir", "/g", "-workshop", "w.zip"});
	ImporterCommandLine_t cmd;
	WalkImporterOptions(args, cmd, true);
	EXPECT_FALSE(cmd.m_Options.m_bOnlyIfNew);
	EXPECT_FALSE(cmd.m_bPerforceSync);
	// No file argument and a workshop that does not run: nothing to do.
	EXPECT_FALSE(HasWorkToDo(cmd, 0, true));
	// The same parsed line has work once the workshop import may run, so the refusal above comes
	// from the machine flag alone.
	EXPECT_TRUE(HasWorkToDo(cmd, 0, false));
}

TEST(ImporterOptions, RunConditionNeedsModGameInfoAndWork)
{
	// Conditions are added one at a time: three file specifications do not help without the mod
	// and the old game info folder, and those two do not help without a specification.
	ImporterCommandLine_t cmd;
	EXPECT_FALSE(HasWorkToDo(cmd, 3, false));
	cmd.m_NewModName.Set("m");
	EXPECT_FALSE(HasWorkToDo(cmd, 3, false));
	cmd.m_OldGameInfoDir.Set("/g");
	EXPECT_FALSE(HasWorkToDo(cmd, 0, false));
	EXPECT_TRUE(HasWorkToDo(cmd, 1, false));

	// Cleaning and regenerating the particle code each count as work on their own, with no mod,
	// game info folder or file. Separate objects keep one flag from covering for the other.
	ImporterCommandLine_t clean;
	clean.m_bClean = true;
	EXPECT_TRUE(HasWorkToDo(clean, 0, false));
	ImporterCommandLine_t pcf;
	pcf.m_bRegenerateParticleCode = true;
	EXPECT_TRUE(HasWorkToDo(pcf, 0, false));
}
