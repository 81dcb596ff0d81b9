// The built program on the sample mods and on bad command lines.
#include "importtestenv.h"
#include "usagetext.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace
{
// The usage text line by line as the program documents it; developer-only lines marked.
struct UsageLine_t
{
	bool m_bDev;
	const char* m_pText;
};
const UsageLine_t kUsage[] = {
	{false, "Usage: %s -qrn1gameinfodir <q1gameinfodir> -qrn1contentdir <optional q1contentdir> -game <q2 mod>\n"},
	{false, " [-r] <quarn 1 file>'\n"},
	{false, "\t-qrn1gameinfodir An absolute path to Q1 mod gameinfo.txt\n\n"},
	{false, "\t-qrn1contentdir An absolute path to Q1 content (optional, if content path not relative to qrn1gameinfodir).\n\n"},
	{false, "\t-game Specify the Q2 mod to import into (ie. brix).\n\n"},
	{false, "\t[-q2addon <addondirname>] Import to q2 addon only.\n"},
	{false, "\t\tNote you have to do a separate import for each addon.\n\n"},
	{false, "\t[-r] Search recursively.\n"},
	{false, "\t\tFile name list path is relative to the quarn 1 game dir.\n"},
	{false, "\t\tUsing an absolute path will try to import that exact file.\n\n"},
	{false, "\t[-usefilelist <filelist.txt>] Read import specs from the provided  \n"},
	{false, "\t\tfilelist keyvalues txt file located in the export mod's content dir\n"},
	{false, "\t\tExample Format is:\n"},
	{false, "\t\timportfilelist\n"},
	{false, "\t\t{\n"},
	{false, "\t\t\t\"file\" \"materials\\models\\props\\de_silt\\hr_silt\\silt_kasbah\\*.zmt\"\n"},
	{false, "\t\t}\n\n"},
	{false, "\t[-filelist_filter] Apply a substring filter to the import filelist\n"},
	{false, "\t[-quiet] Suppress lots of informative spew.\n\n"},
	{false, "\t[-verbose] Maximum Verbosity.\n\n"},
	{false, "\t[-logwarnings] Write warnings/errors to file\n"},
	{false, "\t\tquarn1importlibwarnings_lastrun.txt ( and append to _log.txt).\n\n"},
	{false, "\t[-showmatchesonly] List files that were found to convert.\n"},
	{false, "\t\tNo file importing occurs\n\n"},
	{false, "\t[-show_unknown_only] List files the importer doesn't know how to\n"},
	{false, "\t\timport. No file importing occurs.\n\n"},
	{false, "\t[-fullimport] Import everything.\n"},
	{false, "\t\tThis will enable many options including -quiet, -logwarnings,\n"},
	{false, "\t\t-reuse_cache, -rebuildparticleremaptable, -checkforuniquemeshneeds\n"},
	{true, "\t\tand open files not add/edited to p4 by the import for delete.\n"},
	{false, "\t\tDelete all .txt files directly under content for a clean import.\n\n"},
	{true, "\t[-src] Attempt to sync to quarn 1 mod's source files to the changelist\n"},
	{true, "\t\tNot guaranteed 'src' dir is assumed to be parallel to game/content.\n\n"},
	{true, "\t[-onlyifnew] Only import if quarn 2 version of file is not in p4.\n\n"},
	{true, "\t[-clean] Remove all files in export dirs that are not in p4.\n"},
	{true, "\t[-nop4] Import with no p4 commands.\n"},
	{true, "\t[-nop4sync] Ignore p4 syncing of quarn 1.\n"},
	{true, "\t[-usep4port] p4 copy doesn't work across p4 servers.\n"},
	{true, "\t\tCopies the file locally and adds it to p4.\n"},
	{true, "\t[-retry_on_error] Retry p4 commands if there is a p4 error\n"},
	{true, "\t[-removeoldscriptitemfiles] p4 remove scripts/items/*.txt or *.item\n"},
	{true, "\t\tfiles not imported\n\n"},
	{false, "\t[-regenerate_pcf_import_code] Make pcf code import tables for the\n"},
	{false, "\t\tpcf importer. Used by programmers.\n"},
	{false, "\t[-rebuildparticleremaptable] Create master particle name remap table\n"},
	{false, "\t[-use_particle_manifest] Import pcf file only if\n"},
	{false, "\t\tin particles_manifest.txt\n"},
	{false, "\t[-particleshaders] Show which quarn1 shaders are used\n"},
	{false, "\t\tin particle systems\n\n"},
	{false, "\t[-use_gamesounds_manifest] Import game_sounds*.txt file only if\n"},
	{false, "\t\tin game_sounds_manifest.txt\n\n"},
	{false, "\t[-use_soundscape_manifest] Import soundscape*.txt file only if\n"},
	{false, "\t\tin soundscapes_manifest.txt\n\n"},
	{false, "\t[-presskeytoexit] Force user to press a key after importing is done.\n"},
	{false, "\t\tUseful to keep cmd window up.\n\n"},
	{false, "\t[-particle_allow_depth_blend] Respect $DEPTHBLEND in particle materials.\n"},
	{false, "\t[-particle_disable_diffuse] Disable diffuse lighting on imported particle systems.\n"},
};

// The usage text names the program as it was started (the first line's %s).
std::string ExpectedUsage(bool customer, const std::string& program = std::string(QUARN_BIN_DIR) + "/quarn1import")
{
	std::string text;
	for (const UsageLine_t& line : kUsage)
	{
		if (!(line.m_bDev && customer))
			text += line.m_pText;
	}
	text.replace(text.find("%s"), 2, program);
	return text;
}

// A scratch copy of the sample mods.
class SampleRun : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::filesystem::copy(QUARN_SAMPLES_DIR, m_Tree.Root(), std::filesystem::copy_options::recursive);
	}
	std::vector<std::string> Base() const
	{
		return {"-game", "quarn2mod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/quarn1mod")};
	}
	// The engine's layout: the new mod is a folder of the game directory.
	importtest::ProgramRun_t Run(const std::vector<std::string>& extra) const
	{
		std::vector<std::string> args = Base();
		args.insert(args.end(), extra.begin(), extra.end());
		return importtest::RunImporter(args, "PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
	}
	importtest::ScratchTree m_Tree;
};

size_t CountOf(const std::string& text, const std::string& what)
{
	size_t count = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		++count;
	return count;
}
} // namespace

TEST(UsageText, IsByteExactWithAndWithoutDeveloperLines)
{
	EXPECT_EQ(std::string(BuildUsageText("tools/q1i", false).Get()), ExpectedUsage(false, "tools/q1i"));
	EXPECT_EQ(std::string(BuildUsageText("tools/q1i", true).Get()), ExpectedUsage(true, "tools/q1i"));
	// Twelve developer lines, three of them ending in a blank line: fifteen line feeds fewer.
	EXPECT_EQ(CountOf(ExpectedUsage(false), "\n") - CountOf(ExpectedUsage(true), "\n"), 15u);
}

TEST(Program, WithNothingToDoPrintsTheUsageAndExitsWithMinusOne)
{
	const struct
	{
		std::vector<std::string> m_Args;
		const char* m_pWhat;
	} cases[] = {
		{{}, "no arguments"},
		{{"-game", "m", "-qrn1gameinfodir", "/old"}, "no file pattern"},
		{{"-qrn1gameinfodir", "/old", "a.txt"}, "no mod"},
		{{"-game"}, "value missing at the end"},
		{{"-game", "m", "-qrn1gameinfodir", "/old", "-usefilelist"}, "file list name missing at the end"},
	};
	for (const auto& test : cases)
	{
		const importtest::ProgramRun_t run = importtest::RunImporter(test.m_Args);
		EXPECT_EQ(run.m_nExitCode, 255) << test.m_pWhat;
		EXPECT_NE(run.m_Output.find(ExpectedUsage(false)), std::string::npos) << test.m_pWhat << "\n" << run.m_Output;
	}

	// -workshop on a customer machine does not count as work: the customer's shorter usage text.
	const importtest::ProgramRun_t customer =
	    importtest::RunImporter({"-workshop", "w.zip", "-game", "m", "-qrn1gameinfodir", "/old"}, "PLINTH0_CUSTOMER_MACHINE=1");
	EXPECT_EQ(customer.m_nExitCode, 255);
	EXPECT_NE(customer.m_Output.find(ExpectedUsage(true)), std::string::npos);
	EXPECT_EQ(customer.m_Output.find("[-clean]"), std::string::npos);
}

// A line the program cannot follow names what is wrong before the usage text and ends non-zero, before anything is
// read or written; asking for help is no error.
TEST_F(SampleRun, ABadCommandLineIsNamedBeforeTheUsageAndNothingRuns)
{
	const struct
	{
		std::vector<std::string> m_Extra;
		const char* m_pProblem;
	} cases[] = {
		{{"--dry-run", "-r", "*.*"}, "quarn1import: unknown switch '--dry-run'\n"},
		{{"-onlyifnew", "-r", "*.*"},
		 "quarn1import: -onlyifnew needs a value (the extension of the new files, for example zmat), but the switch -r "
		 "follows it\n"},
		{{"-r"}, "quarn1import: nothing to do: missing a file specification after the switches (for example -r \"*.*\")\n"},
	};
	for (const auto& test : cases)
	{
		const importtest::ProgramRun_t run = Run(test.m_Extra);
		SCOPED_TRACE(test.m_Extra[0]);
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		const size_t problem = run.m_Output.find(test.m_pProblem);
		const size_t usage = run.m_Output.find(ExpectedUsage(false));
		ASSERT_NE(problem, std::string::npos) << run.m_Output;
		ASSERT_NE(usage, std::string::npos) << run.m_Output;
		EXPECT_LT(problem, usage);
		EXPECT_EQ(run.m_Output.find("Building file list"), std::string::npos);
	}
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("game/quarn2mod_imported")));

	for (const char* help : {"-h", "-help", "--help"})
	{
		const importtest::ProgramRun_t run = importtest::RunImporter({help});
		EXPECT_EQ(run.m_nExitCode, 0) << help;
		EXPECT_EQ(run.m_Output, ExpectedUsage(false)) << help;
	}
}

// The particle-code job reaches the generator with the program's schema system; the step that wrote the tables is
// retired, so the job ends there through its fatal error, and writes nothing.
TEST_F(SampleRun, TheParticleCodeJobReachesTheRetiredStepWithTheSchemaSystem)
{
	const importtest::ProgramRun_t run = Run({"-regenerate_pcf_import_code"});
	EXPECT_EQ(run.m_nExitCode, 1) << run.m_Output;
	EXPECT_EQ(run.m_Output.find("Cannot generate import table without schemasystem loaded!"), std::string::npos)
	    << run.m_Output;
	EXPECT_NE(run.m_Output.find("Generate_OperatorNameConversion - Deprecated!"), std::string::npos) << run.m_Output;
	EXPECT_FALSE(std::filesystem::exists("_generated_import_lookup_tables_new.cpp"));
}

// A run that finds nothing to import fails and says where it looked: a one-character typo in the old gameinfo.txt's
// search path, a file list that is not there, a specification that matches nothing.
TEST_F(SampleRun, ARunThatFindsNoFileFailsAndSaysWhereItLooked)
{
	const std::string gameInfo = m_Tree.Path("quarn1/game/quarn1mod/gameinfo.txt");
	const std::string good = importtest::ReadText(gameInfo);
	std::string typo = good;
	typo.replace(typo.find("|gameinfo_path|."), std::strlen("|gameinfo_path|."), "|gameinfo_path|,");
	m_Tree.Write("quarn1/game/quarn1mod/gameinfo.txt", typo);
	{
		const importtest::ProgramRun_t run = Run({"-r", "*.*"});
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		EXPECT_NE(run.m_Output.find("\t\t" + m_Tree.Path("quarn1/game/|gameinfo_path|,/") + " (IMPORT_GAME, no such folder)\n"),
		          std::string::npos)
		    << run.m_Output;
		EXPECT_NE(run.m_Output.find("\tthe folders looked in are the search paths of " + gameInfo +
		                            ": check them and the file specifications\n"),
		          std::string::npos)
		    << run.m_Output;
		EXPECT_NE(run.m_Output.find(" ERROR: 0 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos);
	}
	m_Tree.Write("quarn1/game/quarn1mod/gameinfo.txt", good);

	{
		const importtest::ProgramRun_t run = Run({"-usefilelist", "nolist.txt"});
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		EXPECT_NE(run.m_Output.find("Unable to find file list nolist.txt in export content dir!\n\tlooked in " +
		                            m_Tree.Path("content/quarn2mod_imported/")),
		          std::string::npos)
		    << run.m_Output;
		EXPECT_NE(run.m_Output.find("\tthere was no file specification to look for\n"), std::string::npos);
	}
	{
		const importtest::ProgramRun_t run = Run({m_Tree.Path("quarn1/game/quarn1mod/cfg/*.nothing")});
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		EXPECT_NE(run.m_Output.find("\t\t" + m_Tree.Path("quarn1/game/quarn1mod/cfg/") + " (absolute)\n"), std::string::npos)
		    << run.m_Output;
	}
}

// A specification that climbs out of the old mod is refused by name: nothing above the old tree is scanned or
// converted.
TEST_F(SampleRun, ASpecificationAboveTheOldTreeIsRefused)
{
	m_Tree.Write("outside.cfg", "secret");
	for (const std::string& spec : {std::string("../../../../*.*"), m_Tree.Path("*.cfg")})
	{
		const importtest::ProgramRun_t run = Run({"-r", spec});
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		EXPECT_NE(run.m_Output.find("*** Refusing file specification \"" + spec + "\": it leaves the folders of the quarn 1 mod\n"),
		          std::string::npos)
		    << run.m_Output;
		EXPECT_EQ(run.m_Output.find("outside.cfg"), std::string::npos) << run.m_Output;
		EXPECT_EQ(run.m_Output.find("Importing "), std::string::npos);
	}
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("game/quarn2mod_imported/outside.cfg")));
}

TEST_F(SampleRun, ShowMatchesOnlyListsTheFilesInImportOrder)
{
	const importtest::ProgramRun_t run = Run({"-showmatchesonly", "-r", "*.*"});
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	const std::string& out = run.m_Output;
	EXPECT_NE(out.find("File spec: *.*\n"), std::string::npos);
	EXPECT_NE(out.find("Removing blacklisted file from import "), std::string::npos);
	const size_t order = out.find("Final import list order:\n");
	ASSERT_NE(order, std::string::npos) << out;
	// Materials first, then the text scripts, the map and the particle file, as the sample map orders them; the
	// blacklisted material never appears, its kept neighbour does.
	const std::string listed = out.substr(order);
	const size_t material = listed.find("materials/brick/wall01.zmt");
	const size_t keep = listed.find("materials/dev/keep/dev_measure.zmt");
	const size_t script = listed.find("scripts/weapon_hammer.txt");
	const size_t map = listed.find("maps/town.zmf");
	const size_t particle = listed.find("particles/sparks.pcf");
	ASSERT_NE(material, std::string::npos);
	ASSERT_NE(keep, std::string::npos);
	ASSERT_NE(script, std::string::npos);
	ASSERT_NE(map, std::string::npos);
	ASSERT_NE(particle, std::string::npos);
	EXPECT_LT(material, script);
	EXPECT_LT(script, map);
	EXPECT_LT(map, particle);
	EXPECT_EQ(listed.find("dev_grid.zmt"), std::string::npos);
	EXPECT_EQ(out.find("Importing "), std::string::npos);
}

TEST_F(SampleRun, ShowUnknownOnlyNamesTheFilesNoConverterTakes)
{
	const importtest::ProgramRun_t run = Run({"-show_unknown_only", "-r", "*.*"});
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_NE(run.m_Output.find("\tDon't know how to import file "), std::string::npos);
	EXPECT_NE(run.m_Output.find("resource/sample_notes.qnote\n"), std::string::npos) << run.m_Output;
	EXPECT_EQ(CountOf(run.m_Output, "\tDon't know how to import file "), 5u) << run.m_Output;
	EXPECT_EQ(run.m_Output.find("Final import list order:"), std::string::npos);
}

// A folder above the old tree whose name holds the letters of the material extension takes no file away.
TEST(Program, TheNamesOfFoldersAboveTheOldTreeDoNotBlacklistItsFiles)
{
	importtest::ScratchTree tree;
	const std::string root = tree.Path("azmtz");
	std::filesystem::create_directories(root);
	std::filesystem::copy(QUARN_SAMPLES_DIR, root, std::filesystem::copy_options::recursive);
	const importtest::ProgramRun_t run =
	    importtest::RunImporter({"-game", "quarn2mod", "-qrn1gameinfodir", root + "/quarn1/game/quarn1mod",
	                             "-show_unknown_only", "-r", "*.*"},
	                            "PLINTH0_GAME_DIR='" + root + "/game'");
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_EQ(run.m_Output.find("Removing autoblacklisted material "), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("materialsrc/brick/wall01.txt\n"), std::string::npos) << run.m_Output;
	EXPECT_EQ(CountOf(run.m_Output, "\tDon't know how to import file "), 5u) << run.m_Output;
}

TEST_F(SampleRun, AFullRunFailsTheFilesWhoseConvertersAreMissingAndWritesItsWarningFiles)
{
	const importtest::ProgramRun_t run = Run({"-logwarnings", "-reuse_cache", "-r", "*.*"});
	EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
	EXPECT_NE(run.m_Output.find(" ERROR: 33 imported, 1 failed, 2 skipped, 5 unknown, "), std::string::npos) << run.m_Output;
	// The map converts; the sky's old material is there for the map only and never dispatched.
	EXPECT_EQ(run.m_Output.find("converter ImportZMFtoZMAP converts nothing in this program"), std::string::npos);
	EXPECT_NE(run.m_Output.find("maps/town.zmf\" -> \""), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("Removing blacklisted file from import " +
	                            m_Tree.Path("quarn1/game/quarn1mod/materials/skybox/sky_day01rt.zmt")),
	          std::string::npos);
	EXPECT_NE(run.m_Output.find(" RESULTS: 33 imported, 1 failed, 2 skipped, 5 unknown, "), std::string::npos);
	EXPECT_TRUE(std::filesystem::exists(m_Tree.Path("game/quarn2mod_imported/quarn1importwarnings_lastrun.txt")));
	// Written before any converter made the export folder beside the mod.
	const std::string blacklisted = m_Tree.Path("game/quarn2mod_imported/quarn1import_blacklistedfiles_lastrun.txt");
	EXPECT_TRUE(std::filesystem::exists(blacklisted));
	EXPECT_NE(importtest::ReadText(blacklisted).find("dev_grid.zmt"), std::string::npos);
	// Nothing was converted, so nothing may appear in the old trees either.
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("quarn1/game/quarn1mod/materials/brick/wall01.zmat")));
}

TEST_F(SampleRun, ASecondRunReusingTheCachesCullsWhatTheFirstConverted)
{
	const importtest::ProgramRun_t first = Run({"-reuse_cache", "-r", "*.*"});
	ASSERT_NE(first.m_Output.find(" ERROR: 33 imported, 1 failed, 2 skipped, 5 unknown, "), std::string::npos)
	    << first.m_Output;
	// The sample particle system, as KeyValues3 text of format "zpcf63".
	const std::string particle = m_Tree.Path("content/quarn2mod_imported/particles/sparks/sparks_small.zpcf");
	ASSERT_TRUE(std::filesystem::exists(particle)) << first.m_Output;
	EXPECT_NE(importtest::ReadText(particle).find("format:zpcf63:version{a6e6a69e-52d3-4527-8b9c-ff3bb91aca3e}"),
	          std::string::npos)
	    << importtest::ReadText(particle);
	const importtest::ProgramRun_t second = Run({"-reuse_cache", "-r", "*.*"});
	EXPECT_EQ(second.m_nExitCode, 255) << second.m_Output;
	EXPECT_NE(second.m_Output.find(" ERROR: 0 imported, 1 failed, 2 skipped, 5 unknown, "), std::string::npos)
	    << second.m_Output;
	// Only the file that failed (the soundscape) and the two sprite materials that the material converter skips (a
	// skipped file is not cached) are dispatched again: the map is culled.
	EXPECT_EQ(CountOf(second.m_Output, "\n- ("), 3u) << second.m_Output;
	EXPECT_EQ(second.m_Output.find("town.zmf\n"), std::string::npos) << second.m_Output;
	EXPECT_EQ(second.m_Output.find(".pcf\n"), std::string::npos) << second.m_Output;
	EXPECT_EQ(second.m_Output.find("weapon_hammer.txt\n"), std::string::npos);
	// Without -reuse_cache the caches are not loaded: everything is converted again.
	const importtest::ProgramRun_t fresh = Run({"-r", "*.*"});
	EXPECT_NE(fresh.m_Output.find(" ERROR: 33 imported, 1 failed, 2 skipped, 5 unknown, "), std::string::npos)
	    << fresh.m_Output;
}

// A catch-all run that removes old model files reads the master results only with -reuse_cache. Without it the
// removal of the models the results do not list is left out, with a warning that says why; with it that removal
// runs.
TEST_F(SampleRun, RemovingOldModelsAfterACatchAllRunNeedsTheMasterResults)
{
	m_Tree.Write("content/quarn2mod_imported/models/earlier/crate.zmdl", "made by an earlier run");
	const std::string skipped = "RemoveOldModelFiles: no model files removed: the imported results master list was "
	                            "not loaded (it is loaded with -reuse_cache), so files imported by earlier runs cannot "
	                            "be told from files no longer in quarn1.\n";
	const std::string considered = "RemoveObsoleteImportedFiles: Found possible previously imported file ";
	const importtest::ProgramRun_t plain = Run({"-removeoldmodelfiles", "-r", "*.*"});
	EXPECT_NE(plain.m_Output.find(skipped), std::string::npos) << plain.m_Output;
	EXPECT_EQ(plain.m_Output.find(considered), std::string::npos) << plain.m_Output;
	const importtest::ProgramRun_t reusing = Run({"-reuse_cache", "-removeoldmodelfiles", "-r", "*.*"});
	EXPECT_EQ(reusing.m_Output.find(skipped), std::string::npos) << reusing.m_Output;
	EXPECT_NE(reusing.m_Output.find(considered), std::string::npos) << reusing.m_Output;
	EXPECT_NE(reusing.m_Output.find("crate.zmdl for asset that is no longer in quarn1.\n"), std::string::npos)
	    << reusing.m_Output;
}

TEST_F(SampleRun, AMissingBlacklistEndsTheRunWithMinusOneAndNoCrash)
{
	std::filesystem::remove(m_Tree.Path("game/quarn2mod/quarn1import_blacklist.txt"));
	const importtest::ProgramRun_t run = Run({"-logwarnings", "-r", "*.*"});
	EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
	EXPECT_NE(run.m_Output.find("Failed to load quarn1import_blacklist.txt!!\n\tlooked for quarn1import_blacklist.txt in "
	                            "the GAME search path of the new mod's gameinfo.gi: " +
	                            m_Tree.Path("game/quarn2mod/")),
	          std::string::npos)
	    << run.m_Output;
	EXPECT_NE(run.m_Output.find("\tput it in the new mod's folder, or point the program at another one with -game (and "
	                            "PLINTH0_GAME_DIR, the folder that holds the mods)\n"),
	          std::string::npos);
	EXPECT_EQ(run.m_Output.find("Importing "), std::string::npos);
}

// Messages that stop a run, or leave it without converters, say where the program looked and how to point it
// elsewhere, after the message itself.
TEST_F(SampleRun, MessagesThatStopARunSayWhereTheProgramLooked)
{
	{
		const importtest::ProgramRun_t run = importtest::RunImporter(
		    {"-game", "nosuchmod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/quarn1mod"), "cfg\\*.*"},
		    "PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
		EXPECT_EQ(run.m_nExitCode, 1) << run.m_Output;
		EXPECT_NE(run.m_Output.find("Application unable to load gameinfo.gi file from directory \"nosuchmod\"\n"
		                            "Can't find 'nosuchmod/gameinfo.gi'\n\tlooked for " +
		                            m_Tree.Path("game/nosuchmod/gameinfo.gi") + "\n\tset PLINTH0_GAME_DIR"),
		          std::string::npos)
		    << run.m_Output;
	}
	const std::string gameInfo = importtest::ReadText(m_Tree.Path("game/quarn2mod/gameinfo.gi"));
	{
		std::string noBlock = gameInfo;
		noBlock.replace(noBlock.find("Quarn1Import"), std::strlen("Quarn1Import"), "SomethingElse");
		m_Tree.Write("game/quarn2mod/gameinfo.gi", noBlock);
		const importtest::ProgramRun_t run = Run({"cfg\\*.*"});
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		EXPECT_NE(run.m_Output.find("Failed to find the Quarn1Import block in the gameinfo.gi file!\n\tthe gameinfo.gi "
		                            "read is " +
		                            m_Tree.Path("game/quarn2mod/gameinfo.gi")),
		          std::string::npos)
		    << run.m_Output;
		m_Tree.Write("game/quarn2mod/gameinfo.gi", gameInfo);
	}
	const std::string importMap = importtest::ReadText(m_Tree.Path("game/quarn2mod/quarn1import_txtmap.txt"));
	{
		std::filesystem::remove(m_Tree.Path("game/quarn2mod/quarn1import_txtmap.txt"));
		const importtest::ProgramRun_t run = Run({"cfg\\*.*"});
		EXPECT_NE(run.m_Output.find("Unable to load quarn1import_txtmap.txt: no file can be given a converter, so every "
		                            "file is unknown to the importer\n\tlooked for quarn1import_txtmap.txt in the GAME "
		                            "search path"),
		          std::string::npos)
		    << run.m_Output;
		EXPECT_NE(run.m_Output.find(" WARNING: 0 imported, 0 failed, 0 skipped, 2 unknown, "), std::string::npos);
	}
	{
		// A converter name misspelt in the map fails each file it would have converted: the run is no success.
		std::string misspelt = importMap;
		const size_t rule = misspelt.find("\"cfg\\\"");
		ASSERT_NE(rule, std::string::npos);
		misspelt.replace(misspelt.find("\"integ\"", rule), std::strlen("\"integ\""), "\"ImportCfgFiles\"");
		m_Tree.Write("game/quarn2mod/quarn1import_txtmap.txt", misspelt);
		const importtest::ProgramRun_t run = Run({"cfg\\*.*"});
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		EXPECT_NE(run.m_Output.find("quarn1import: Unable for find import func for importer \"ImportCfgFiles\"\n\tERROR: "
		                            "the rule \"cfg\\\" of " +
		                            m_Tree.Path("game/quarn2mod/quarn1import_txtmap.txt") +
		                            " names no converter of this program: " +
		                            m_Tree.Path("quarn1/game/quarn1mod/cfg/server.cfg") + " fails\n"),
		          std::string::npos)
		    << run.m_Output;
		EXPECT_NE(run.m_Output.find(" ERROR: 0 imported, 2 failed, 0 skipped, 0 unknown, "), std::string::npos)
		    << run.m_Output;
		EXPECT_NE(run.m_Output.find("FAILED:\n"), std::string::npos);
	}
}

TEST_F(SampleRun, AFileListReadsItsSpecificationsOnceEachThroughTheFilter)
{
	m_Tree.Write("content/quarn2mod_imported/importlist.txt", R"(importfilelist
{
	"file" "scripts\weapon_*.txt"
	"file" "maps\*.zmf"
	"file" "SCRIPTS\WEAPON_*.TXT"
	"other" "materials\brick\*.zmt"
})");
	const importtest::ProgramRun_t run =
	    Run({"-usefilelist", "importlist.txt", "-filelist_filter", "P", "-showmatchesonly"});
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_EQ(CountOf(run.m_Output, "File spec: "), 2u) << run.m_Output;
	EXPECT_NE(run.m_Output.find("File spec: scripts/weapon_*.txt\n"), std::string::npos);
	EXPECT_NE(run.m_Output.find("File spec: maps/*.zmf\n"), std::string::npos);
	EXPECT_EQ(run.m_Output.find("wall01.zmt"), std::string::npos);
}

// The samples import into folders beside the new mod, as mods are usually laid out: game/quarn2mod_imported and
// content/quarn2mod_imported; an addon gets its own folder beside them.
TEST_F(SampleRun, ImportsIntoTheFolderBesideTheMod)
{
	const struct
	{
		std::vector<std::string> m_Extra;
		const char* m_pExportGame;
	} cases[] = {
	    {{"cfg\\*.*"}, "game/quarn2mod_imported/"},
	    {{"-q2addon", "pack", "cfg\\*.*"}, "game/quarn2mod_addons/pack/"},
	};
	for (const auto& test : cases)
	{
		SCOPED_TRACE(test.m_pExportGame);
		const importtest::ProgramRun_t run = Run(test.m_Extra);
		EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
		EXPECT_NE(run.m_Output.find(" OK: 2 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos) << run.m_Output;
		const std::string exportGame = m_Tree.Path(test.m_pExportGame);
		EXPECT_EQ(importtest::ReadText(exportGame + "cfg/server.cfg"),
		          importtest::ReadText(m_Tree.Path("quarn1/game/quarn1mod/cfg/server.cfg")));
		EXPECT_TRUE(std::filesystem::exists(exportGame + "cfg/quarn2mod_autoexec.txt"));
		EXPECT_NE(run.m_Output.find("\" -> \"" + exportGame + "cfg/server.cfg\""), std::string::npos) << run.m_Output;
	}
	// Nothing lands in the mod folder itself.
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("game/quarn2mod/cfg")));
}

TEST_F(SampleRun, AnImportDirOutsideTheGameDirectoryIsRefusedByName)
{
	for (const std::string& importDir : {std::string("../../outside"), m_Tree.Path("game/quarn2mod_imported")})
	{
		std::string gameInfo = importtest::ReadText(m_Tree.Path("game/quarn2mod/gameinfo.gi"));
		const size_t at = gameInfo.find("\"../quarn2mod_imported\"");
		ASSERT_NE(at, std::string::npos);
		const std::string before = gameInfo;
		gameInfo.replace(at, std::strlen("\"../quarn2mod_imported\""), "\"" + importDir + "\"");
		m_Tree.Write("game/quarn2mod/gameinfo.gi", gameInfo);
		const importtest::ProgramRun_t run = Run({"cfg\\*.*"});
		EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
		EXPECT_NE(run.m_Output.find("Refusing importdir '" + importDir + "'"), std::string::npos) << run.m_Output;
		EXPECT_EQ(run.m_Output.find("Importing "), std::string::npos);
		m_Tree.Write("game/quarn2mod/gameinfo.gi", before);
	}
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("outside")));
}

namespace
{
// The tree tools/demo runs the importer on: the sample mods, the binary files the build makes from their text
// descriptions (old textures, source art, the sheet, the model, the binary particle file), and the four binary
// sources the demo writes byte by byte.
void MakeDemoTree(const std::string& root)
{
	std::filesystem::create_directories(root);
	std::filesystem::copy(QUARN_SAMPLES_DIR, root, std::filesystem::copy_options::recursive);
	std::filesystem::copy(QUARN_SAMPLES_GENERATED_DIR, root,
	                      std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
	const std::string oldGame = root + "/quarn1/game/quarn1mod/";
	const std::string oldContent = root + "/quarn1/content/quarn1mod/";
	auto write = [](const std::string& path, const std::string& bytes) {
		std::filesystem::create_directories(std::filesystem::path(path).parent_path());
		std::ofstream(path, std::ios::binary) << bytes;
	};
	using namespace std::string_literals;
	write(oldGame + "sound/ambient/wind.wav",
	      "RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08\x00"
	      "data\x04\x00\x00\x00\x80\xff\x80\x00"s);
	write(oldGame + "sound/ui/click.mp3", "ID3\x03\x00\x00\x00\x00\x00\x00\xff\xfb\x90\x64\x00\x00\x00\x00"s);
	write(oldGame + "resource/fonts/townsign.ttf", "\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s);
	write(oldContent + "materialsrc/decals/sprays/spray_star.tga",
	      "\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x18\x00\xff\x00\x00\x00\xff\x00\x00\x00\xff"
	      "\xff\xff\xff"s);
}
} // namespace

// On the demo's whole tree, under a game root whose folders have upper-case letters, every path the program prints
// is one a shell can open: '/' only, and the letter case of what exists on disk (the new tree is lower-cased on the
// way in).
TEST(Program, PrintedPathsExistOnDiskAsPrinted)
{
	importtest::ScratchTree tree;
	const std::string root = tree.Path("Mods/Build/Release");
	MakeDemoTree(root);
	const importtest::ProgramRun_t run = importtest::RunImporter(
	    {"-game", "quarn2mod", "-qrn1gameinfodir", root + "/quarn1/game/quarn1mod", "-logwarnings", "-reuse_cache", "-r",
	     "*.*"},
	    "PLINTH0_GAME_DIR='" + root + "/game'");
	ASSERT_NE(run.m_Output.find(" RESULTS: 38 imported, 1 failed, 2 skipped, 17 unknown, "), std::string::npos)
	    << run.m_Output;
	std::istringstream lines(run.m_Output);
	std::string line;
	int checked = 0;
	while (std::getline(lines, line))
	{
		EXPECT_EQ(line.find('\\'), std::string::npos) << line;
		// Every path below the root on every line but the search-path set-up (which may name folders that are
		// optional).
		if (line.rfind("Adding Search Path ", 0) == 0 || line.rfind("Command Line: ", 0) == 0)
			continue;
		for (size_t at = line.find(tree.Root()); at != std::string::npos; at = line.find(tree.Root(), at + 1))
		{
			size_t end = at;
			while (end < line.size() && line[end] != ' ' && line[end] != '"' && line[end] != ')' && line[end] != ']' &&
			       !(line[end] == ':' && (end + 1 == line.size() || line[end + 1] == ' ')))
				++end;
			const std::string path = line.substr(at, end - at);
			EXPECT_TRUE(std::filesystem::exists(path)) << path << "\n in: " << line;
			++checked;
			at = end;
		}
	}
	// The listing, the progress lines and the written files: well over a hundred paths.
	EXPECT_GT(checked, 100);
	EXPECT_NE(run.m_Output.find("\" -> \"" + root + "/game/quarn2mod_imported/cloth/banner.txt\""), std::string::npos);
	// The old textures are there, and their messages name them.
	EXPECT_NE(run.m_Output.find("\tConvertZTFtoSources: found frames materials/effects/flicker.ztf\n"), std::string::npos)
	    << run.m_Output;
	EXPECT_NE(run.m_Output.find("\tConvertZTFtoSources: cubemap found materials/environment/reflect.ztf\n"),
	          std::string::npos);
}

namespace
{
// Runs the built importer on a pseudo-terminal, as a user at a prompt would, and returns what the terminal showed.
importtest::ProgramRun_t RunImporterInTerminal(const std::vector<std::string>& args,
                                               const std::vector<std::pair<std::string, std::string>>& environment)
{
	importtest::ProgramRun_t run;
	const std::string program = std::string(QUARN_BIN_DIR) + "/quarn1import";
	std::vector<char*> argv;
	argv.push_back(const_cast<char*>(program.c_str()));
	for (const std::string& arg : args)
		argv.push_back(const_cast<char*>(arg.c_str()));
	argv.push_back(nullptr);

	int terminal = -1;
	const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
	if (pid < 0)
		return run;
	if (pid == 0)
	{
		unsetenv("NO_COLOR");
		setenv("TERM", "xterm", 1);
		for (const auto& [name, value] : environment)
			setenv(name.c_str(), value.c_str(), 1);
		execv(program.c_str(), argv.data());
		_exit(127);
	}
	char chunk[4096];
	for (;;)
	{
		const ssize_t n = read(terminal, chunk, sizeof(chunk));
		if (n > 0)
			run.m_Output.append(chunk, size_t(n));
		else if (n < 0 && errno == EINTR)
			continue;
		else
			break; // EIO once the program has closed the terminal
	}
	close(terminal);
	int status = 0;
	waitpid(pid, &status, 0);
	run.m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
	return run;
}
} // namespace

// A file name may hold control characters: the program shows them escaped, so that no name can drive the terminal
// or split a line of the log, and the file itself is imported as any other.
TEST_F(SampleRun, ControlCharactersOfFileNamesAreShownEscaped)
{
	const std::string oldCfg = m_Tree.Path("quarn1/game/quarn1mod/cfg/");
	std::filesystem::copy_file(oldCfg + "server.cfg", oldCfg + "title\x1b]0;pwned\x07.cfg");
	std::filesystem::copy_file(oldCfg + "server.cfg", oldCfg + "two\nlines.cfg");
	const importtest::ProgramRun_t run = Run({"-showmatchesonly", "-verbose", "cfg\\*.*"});
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_EQ(run.m_Output.find('\x1b'), std::string::npos) << run.m_Output;
	EXPECT_EQ(run.m_Output.find('\x07'), std::string::npos) << run.m_Output;
	EXPECT_EQ(run.m_Output.find("\nlines.cfg"), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("cfg/title\\x1b]0;pwned\\x07.cfg \n"), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("cfg/two\\nlines.cfg \n"), std::string::npos) << run.m_Output;

	const importtest::ProgramRun_t imported = Run({"-logwarnings", "cfg\\*.*"});
	EXPECT_EQ(imported.m_Output.find('\x1b'), std::string::npos) << imported.m_Output;
	EXPECT_EQ(imported.m_Output.find("\nlines.cfg"), std::string::npos) << imported.m_Output;
	EXPECT_NE(imported.m_Output.find(" OK: 4 imported, 0 failed, "), std::string::npos) << imported.m_Output;
}

// A second import of the same user waits for the first to let go of the asset system's lock: it says so once, with
// the lock's file, and goes on when the lock is free.
TEST_F(SampleRun, AnImportWaitingForAnotherSaysSoOnce)
{
	const std::string runtime = m_Tree.Path("runtime");
	std::filesystem::create_directories(runtime);
	const std::string lockPath = runtime + "/plinth0-AssetSystemSuspendFileChanges.lock";
	const int lock = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
	ASSERT_GE(lock, 0);
	ASSERT_EQ(flock(lock, LOCK_EX), 0);

	const std::string command = "XDG_RUNTIME_DIR='" + runtime + "' PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "' " +
	                            QUARN_BIN_DIR + "/quarn1import -game quarn2mod -qrn1gameinfodir '" +
	                            m_Tree.Path("quarn1/game/quarn1mod") + "' 'cfg\\*.*' </dev/null 2>&1";
	FILE* pipe = popen(command.c_str(), "r");
	ASSERT_NE(pipe, nullptr);
	const int out = fileno(pipe);
	std::string output;
	const std::string waiting = "Waiting for the asset system file change suspension lock";
	// Read until the importer says it waits; the poll's limit only keeps a broken build from hanging the test.
	while (output.find(waiting) == std::string::npos)
	{
		pollfd ready = {out, POLLIN, 0};
		if (poll(&ready, 1, 120000) <= 0)
			break;
		char chunk[4096];
		const ssize_t n = read(out, chunk, sizeof(chunk));
		if (n <= 0)
			break;
		output.append(chunk, size_t(n));
	}
	EXPECT_NE(output.find(waiting), std::string::npos) << output;
	EXPECT_EQ(output.find("Imported"), std::string::npos) << output;
	flock(lock, LOCK_UN);
	close(lock);
	char chunk[4096];
	for (ssize_t n; (n = read(out, chunk, sizeof(chunk))) > 0;)
		output.append(chunk, size_t(n));
	const int status = pclose(pipe);
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
	EXPECT_NE(output.find(waiting + ", which another process holds (another import of this user?): " + lockPath + "\n"),
	          std::string::npos)
	    << output;
	EXPECT_EQ(CountOf(output, waiting), 1u);
	EXPECT_NE(output.find(" OK: 2 imported, 0 failed, "), std::string::npos) << output;
}

// Colours are for a person at a terminal: a log written to a file or read by a test stays plain, and NO_COLOR turns
// them off.
TEST_F(SampleRun, ColoursOnATerminalOnlyAndNotWithNoColor)
{
	const std::vector<std::string> args = {"-game", "quarn2mod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/quarn1mod"),
	                                       "cfg\\*.*"};
	const std::pair<std::string, std::string> gameDir{"PLINTH0_GAME_DIR", m_Tree.Path("game")};

	const importtest::ProgramRun_t terminal = RunImporterInTerminal(args, {gameDir});
	EXPECT_EQ(terminal.m_nExitCode, 0) << terminal.m_Output;
	// The imported line in green, then back to the terminal's own colour.
	EXPECT_NE(terminal.m_Output.find("\x1b[1m\x1b[38;2;0;255;0m\t*** Imported \""), std::string::npos)
	    << terminal.m_Output;
	EXPECT_NE(terminal.m_Output.find("\x1b[0m"), std::string::npos);

	const importtest::ProgramRun_t noColor = RunImporterInTerminal(args, {gameDir, {"NO_COLOR", "1"}});
	EXPECT_EQ(noColor.m_nExitCode, 0) << noColor.m_Output;
	EXPECT_NE(noColor.m_Output.find("\t*** Imported \""), std::string::npos);
	EXPECT_EQ(noColor.m_Output.find('\x1b'), std::string::npos) << noColor.m_Output;

	const importtest::ProgramRun_t redirected = Run({"cfg\\*.*"});
	EXPECT_EQ(redirected.m_nExitCode, 0) << redirected.m_Output;
	EXPECT_NE(redirected.m_Output.find("\t*** Imported \""), std::string::npos);
	EXPECT_EQ(redirected.m_Output.find('\x1b'), std::string::npos) << redirected.m_Output;
}

// The usage text comes before any application object exists: it too goes through the console listener.
TEST(Program, TheUsageTextOnATerminalNamesTheProgramAsStarted)
{
	const importtest::ProgramRun_t run = RunImporterInTerminal({}, {});
	EXPECT_EQ(run.m_nExitCode, 255);
	// A terminal turns each line feed into a carriage return and a line feed.
	EXPECT_NE(run.m_Output.find("Usage: " + std::string(QUARN_BIN_DIR) + "/quarn1import -qrn1gameinfodir "),
	          std::string::npos)
	    << run.m_Output;
}
