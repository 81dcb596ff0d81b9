/*
 * Holds the fixed table of accepted switches and two ways to read it: GetImporterSwitches hands
 * out the whole array for listing, and FindImporterSwitch looks up one argument by name. Each row
 * pairs a spelling with the kind of value it takes, a text describing that value and the id the
 * option walk acts on. The table is constant and has no set-up step, so both functions can be
 * called at any time and in any order.
 */
#include "importerswitches.h"

#include <plinth0/strtools_text.h>

namespace
{
// To add a switch, add a row here; one with an effect of its own also needs an id in
// ImporterSwitchId_t. Several spellings may share an id, as -h, -help and --help do. Rows with
// SWITCH_READ_ELSEWHERE keep the walk from rejecting a switch that other code tests by token:
// -voreport and -attachdebugger, for example, are tested in importermain.cpp, so their spelling
// must agree there. The value kind matters even for those rows, since it tells whether the next
// argument belongs to the switch. A row with a value also has a value text, and a row without one
// has null.
constexpr ImporterSwitch_t s_Switches[] = {
	// The importer's own options.
	{"-qrn1gameinfodir", SWITCH_VALUE_REQUIRED, "the absolute folder of the Quarn 1 mod's gameinfo.txt", SWITCH_GAMEINFODIR},
	{"-qrn1contentdir", SWITCH_VALUE_REQUIRED, "the absolute folder of the Quarn 1 mod's content", SWITCH_CONTENTDIR},
	{"-game", SWITCH_VALUE_REQUIRED, "the Quarn 2 mod to import into", SWITCH_GAME},
	{"-q2addon", SWITCH_VALUE_REQUIRED, "the name of the Quarn 2 addon to import into", SWITCH_Q2ADDON},
	{"-r", SWITCH_VALUE_NONE, nullptr, SWITCH_RECURSE},
	{"-usefilelist", SWITCH_VALUE_REQUIRED, "the name of a file list in the export content folder", SWITCH_USEFILELIST},
	{"-filelist_filter", SWITCH_VALUE_REQUIRED, "a substring the file list's entries must contain", SWITCH_FILELISTFILTER},
	{"-quiet", SWITCH_VALUE_NONE, nullptr, SWITCH_QUIET},
	{"-verbose", SWITCH_VALUE_NONE, nullptr, SWITCH_VERBOSE},
	{"-logwarnings", SWITCH_VALUE_NONE, nullptr, SWITCH_LOGWARNINGS},
	{"-showmatchesonly", SWITCH_VALUE_NONE, nullptr, SWITCH_SHOWMATCHESONLY},
	{"-show_unknown_only", SWITCH_VALUE_NONE, nullptr, SWITCH_SHOWUNKNOWNONLY},
	{"-fullimport", SWITCH_VALUE_NONE, nullptr, SWITCH_FULLIMPORT},
	{"-src", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-onlyifnew", SWITCH_VALUE_REQUIRED, "the extension of the new files, for example zmat", SWITCH_ONLYIFNEW},
	{"-clean", SWITCH_VALUE_NONE, nullptr, SWITCH_CLEAN},
	{"-nop4", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-nop4sync", SWITCH_VALUE_NONE, nullptr, SWITCH_NOP4SYNC},
	{"-usep4port", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-retry_on_error", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-removeoldscriptitemfiles", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-regenerate_pcf_import_code", SWITCH_VALUE_NONE, nullptr, SWITCH_PCFCODE},
	{"-rebuildparticleremaptable", SWITCH_VALUE_NONE, nullptr, SWITCH_REBUILDPARTICLEREMAP},
	{"-use_particle_manifest", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-particleshaders", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-use_gamesounds_manifest", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-use_soundscape_manifest", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-presskeytoexit", SWITCH_VALUE_NONE, nullptr, SWITCH_PRESSKEY},
	{"-particle_allow_depth_blend", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-particle_disable_diffuse", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-h", SWITCH_VALUE_NONE, nullptr, SWITCH_HELP},
	{"-help", SWITCH_VALUE_NONE, nullptr, SWITCH_HELP},
	{"--help", SWITCH_VALUE_NONE, nullptr, SWITCH_HELP},
	// Options the usage text does not list.
	{"-workshop", SWITCH_VALUE_REQUIRED, "the workshop item's zip file", SWITCH_WORKSHOP},
	{"-shaderlist", SWITCH_VALUE_NONE, nullptr, SWITCH_SHADERLIST},
	{"-bOnlyIfAfterCurrentChangelist", SWITCH_VALUE_NONE, nullptr, SWITCH_AFTERCURRENTCL},
	{"-bOnlyIfAfterPrevChangelist", SWITCH_VALUE_NONE, nullptr, SWITCH_AFTERPREVCL},
	{"-ignoreQuarn2Overrides", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-mdlcontent", SWITCH_VALUE_NONE, nullptr, SWITCH_MDLCONTENT},
	{"-checkforuniquemeshneeds", SWITCH_VALUE_NONE, nullptr, SWITCH_UNIQUEMESH},
	{"-onlybmdls", SWITCH_VALUE_NONE, nullptr, SWITCH_ONLYBMDLS},
	{"-no_phonemes", SWITCH_VALUE_NONE, nullptr, SWITCH_NOPHONEMES},
	{"-reuse_cache", SWITCH_VALUE_NONE, nullptr, SWITCH_REUSECACHE},
	{"-usedmxcache", SWITCH_VALUE_NONE, nullptr, SWITCH_USEDMXCACHE},
	{"-removeoldmodelfiles", SWITCH_VALUE_NONE, nullptr, SWITCH_REMOVEOLDMODELS},
	{"-usebsp", SWITCH_VALUE_NONE, nullptr, SWITCH_USEBSP},
	{"-forcegrasstile", SWITCH_VALUE_NONE, nullptr, SWITCH_FORCEGRASSTILE},
	{"-usebsp_onlyzmf", SWITCH_VALUE_NONE, nullptr, SWITCH_USEBSP_ONLYZMF},
	{"-usebsp_onlybsp", SWITCH_VALUE_NONE, nullptr, SWITCH_USEBSP_ONLYBSP},
	{"-usebsp_nomergeinstances", SWITCH_VALUE_NONE, nullptr, SWITCH_USEBSP_NOMERGE},
	// Read by the driver, the importer library and the converters.
	{"-allowmissingtextures", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-forcereconvert", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-skiperrormaterials", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-cleanup", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-voreport", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-attachdebugger", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-attachdebuggerwait", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-parallel_renderable_updates", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-dravik_parallel_procedural", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-smartprop_experimental", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	// Read by the application frame and the platform layer.
	{"-addon", SWITCH_VALUE_REQUIRED, "the name of an addon of the new mod", SWITCH_READ_ELSEWHERE},
	{"-addonpath", SWITCH_VALUE_OPTIONAL, "a folder of addons", SWITCH_READ_ELSEWHERE},
	{"-contentroot", SWITCH_VALUE_OPTIONAL, "the content root folder", SWITCH_READ_ELSEWHERE},
	{"-publiccontent", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-nontools", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-fs_nostartupoption", SWITCH_VALUE_OPTIONAL, "0 or 1", SWITCH_READ_ELSEWHERE},
	{"-consolelog", SWITCH_VALUE_OPTIONAL, "the console log's file name", SWITCH_READ_ELSEWHERE},
	{"-con_logfile", SWITCH_VALUE_OPTIONAL, "the console log's file name", SWITCH_READ_ELSEWHERE},
	{"-condebug", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-consolelog_count", SWITCH_VALUE_OPTIONAL, "how many console logs to keep", SWITCH_READ_ELSEWHERE},
	{"-con_logcount", SWITCH_VALUE_OPTIONAL, "how many console logs to keep", SWITCH_READ_ELSEWHERE},
	{"-consolelog_notimestamps", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-consolelog_append", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-consolelog_noredirect", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-consolelog_redirect", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-tools", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-toolsmode", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-consoleapp", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-allow_build_dir", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-zconcomm", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-zconcomm_listen", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-nozconcomm", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-nozconcomm_listen", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-dev", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-dev_strict", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-store_launch", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-assert_mode", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-fpexceptions", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-noiobuffering", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-windowsize", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-rendersystem", SWITCH_VALUE_OPTIONAL, "the render system's name", SWITCH_READ_ELSEWHERE},
	{"-empty", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-vulkan", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-vulkan_sm6", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-dx11", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-softwarerasterizer", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-adapter", SWITCH_VALUE_OPTIONAL, "the display adapter's number", SWITCH_READ_ELSEWHERE},
	{"-shadermodel", SWITCH_VALUE_OPTIONAL, "the shader model", SWITCH_READ_ELSEWHERE},
	{"-sm6", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-sse2", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-sse3", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-sse4", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-avx", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
	{"-threads", SWITCH_VALUE_OPTIONAL, "the number of worker threads", SWITCH_READ_ELSEWHERE},
	{"-testmode", SWITCH_VALUE_NONE, nullptr, SWITCH_READ_ELSEWHERE},
};
} // namespace

// Returns a pointer to the static table itself, not a copy: it stays valid for the whole run and
// must not be freed. The array has no end marker, so a caller has to stop at count. Whatever count
// held before is overwritten.
const ImporterSwitch_t* GetImporterSwitches(int& count)
{
	// Derived from the array, so the number follows when rows are added or removed. This works
	// only where s_Switches is visible as an array; through the returned pointer, sizeof would
	// give the size of a pointer.
	count = int(sizeof(s_Switches) / sizeof(s_Switches[0]));
	return s_Switches;
}

// Compares whole names, not prefixes: "-usebsp_onlyzmf" finds its own row and never the one of
// "-usebsp", and "-HELP" finds "-help" because case is ignored. The argument must be the switch
// alone, so text such as "-threads=4" matches nothing. The returned row lives in the static table,
// which lets a caller keep the pointer.
const ImporterSwitch_t* FindImporterSwitch(const char* arg)
{
	// A null argument is answered like an unknown one, so a caller need not test for it before
	// asking.
	if (!arg)
		return nullptr;
	// A linear scan from the top is enough for a table of this size, which is searched once per
	// argument. Row order therefore has no effect on the answer as long as no name appears twice;
	// of two equal names, the first row would win and the second would never be reached.
	for (const ImporterSwitch_t& row : s_Switches)
	{
		if (Z_stricmp_fast(row.m_pName, arg) == 0)
			return &row;
	}
	// Null covers everything that is not a listed switch: a file argument such as "maps\*.zmf", an
	// empty string and a misspelt switch alike. It is left to the caller to tell these apart, for
	// example by the leading dash.
	return nullptr;
}
