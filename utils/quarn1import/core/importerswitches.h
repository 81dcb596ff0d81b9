// Every switch the importer accepts, in one table: the option walk works from it, and everything that lists the
// program's switches (messages, documentation checks) reads it.
#pragma once

// What the option walk does with a switch. Switches read by token elsewhere (the application frame, the driver, the
// converters) are accepted by the walk and have no effect there.
enum ImporterSwitchId_t
{
	SWITCH_READ_ELSEWHERE,
	SWITCH_HELP,
	SWITCH_WORKSHOP,
	SWITCH_GAMEINFODIR,
	SWITCH_CONTENTDIR,
	SWITCH_RECURSE,
	SWITCH_QUIET,
	SWITCH_SHADERLIST,
	SWITCH_VERBOSE,
	SWITCH_GAME,
	SWITCH_Q2ADDON,
	SWITCH_LOGWARNINGS,
	SWITCH_SHOWMATCHESONLY,
	SWITCH_SHOWUNKNOWNONLY,
	SWITCH_ONLYIFNEW,
	SWITCH_AFTERCURRENTCL,
	SWITCH_AFTERPREVCL,
	SWITCH_CLEAN,
	SWITCH_MDLCONTENT,
	SWITCH_UNIQUEMESH,
	SWITCH_ONLYBMDLS,
	SWITCH_PCFCODE,
	SWITCH_NOPHONEMES,
	SWITCH_REUSECACHE,
	SWITCH_USEDMXCACHE,
	SWITCH_PRESSKEY,
	SWITCH_REMOVEOLDMODELS,
	SWITCH_NOP4SYNC,
	SWITCH_USEBSP,
	SWITCH_FORCEGRASSTILE,
	SWITCH_USEBSP_ONLYZMF,
	SWITCH_USEBSP_ONLYBSP,
	SWITCH_USEBSP_NOMERGE,
	SWITCH_REBUILDPARTICLEREMAP,
	SWITCH_USEFILELIST,
	SWITCH_FILELISTFILTER,
	SWITCH_FULLIMPORT,
};

enum ImporterSwitchValue_t
{
	SWITCH_VALUE_NONE,
	// The next argument is the value; a switch at the end of the line, or one followed by another switch, is an error.
	SWITCH_VALUE_REQUIRED,
	// Read by the application frame: the next argument is the value unless it begins with '-' or '+' followed by a
	// non-digit (the frame's own rule).
	SWITCH_VALUE_OPTIONAL,
};

struct ImporterSwitch_t
{
	const char* m_pName; // compared case-blind
	ImporterSwitchValue_t m_Value;
	const char* m_pValueName; // what the value is, for messages; null without a value
	ImporterSwitchId_t m_Id;
};

// The whole table, in the order of the usage text where the usage documents a switch.
const ImporterSwitch_t* GetImporterSwitches(int& count);
// The row of arg (case-blind), or null.
const ImporterSwitch_t* FindImporterSwitch(const char* arg);
