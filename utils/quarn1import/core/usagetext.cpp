/*
 * Builds the command-line help from a fixed table of text pieces and writes it to the importer's
 * log channel. PrintUsage gathers the program name and the kind of machine, BuildUsageText turns
 * those two into one string, and WaitForKeyToFinish can then hold the console open. The table is
 * constant and the builder reads nothing but its arguments and that table, so the same inputs give
 * the same text.
 */
#include "usagetext.h"

#include "importerlogging.h"

#include <plinth0/commandline.h>
#include <plinth0/plat_system.h>

#include <cstdio>

namespace
{
// One piece of the help text. An option's description may span several entries, and each entry is
// kept or dropped on its own flag, so a developer-only option needs the flag on its continuation
// entries too.
struct UsageLine_t
{
	// True leaves the entry out on a customer machine; false shows it everywhere.
	bool m_bDeveloperOnly;
	// Appended exactly as it stands, so tabs, blank lines and the closing newline must be part of
	// the string.
	const char* m_pText;
};

// Array order is output order. The flag can also cut a single line out of a shared option: under
// -fullimport, the line about opening files for delete is developer-only, so customers read
// straight on from the -checkforuniquemeshneeds line to "Delete all .txt files".
constexpr UsageLine_t s_UsageLines[] = {
	// The program's name, as it was started, comes first.
	{false, " -qrn1gameinfodir <q1gameinfodir> -qrn1contentdir <optional q1contentdir> -game <q2 mod>\n"},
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
} // namespace

CUtlString BuildUsageText(const char* programName, bool customerMachine)
{
	CUtlString text("Usage: ");
	// A null or empty name falls back to "quarn1import". The first table entry starts with a
	// space, so the result begins "Usage: quarn1import -qrn1gameinfodir".
	text.Append(programName && programName[0] ? programName : "quarn1import");
	for (const UsageLine_t& line : s_UsageLines)
	{
		// Both conditions must hold to skip: a developer machine gets the whole table.
		if (line.m_bDeveloperOnly && customerMachine)
			continue;
		text.Append(line.m_pText);
	}
	return text;
}

void WaitForKeyToFinish()
{
	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, "Press Any key to finish.\n");
	// Blocks until standard input yields a character or ends; the value read is discarded.
	std::getchar();
}

void PrintUsage(bool waitForKey)
{
	// Parameter 0 is the name the program was started with. The local string owns the text that
	// the log call below reads through Get().
	const CUtlString text = BuildUsageText(CommandLine()->GetParm(0), Plat_IsRunningOnCustomerMachine());
	LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, text.Get());
	// Waiting comes last, so the help is already logged when the prompt appears.
	if (waitForKey)
		WaitForKeyToFinish();
}
