// The importer's own command-line options: the walk over the arguments and everything it decides.
#pragma once

#include "importoptions.h"

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

enum ImportMapMode_t
{
	IMPORT_MAP_NONE = 0,
	IMPORT_MAP_USE_COMPILED = 1,
	IMPORT_MAP_TEXT_ONLY = 2,
	IMPORT_MAP_COMPILED_ONLY = 3,
};

// Everything the option walk sets: the run's import options, the settings the importer library reads for the
// whole process, and the values that steer ImporterMain.
struct ImporterCommandLine_t
{
	ImportOptions_t m_Options;

	// Process-wide settings.
	CUtlString m_OldGameInfoDir;
	CUtlString m_OldContentDir;
	CUtlString m_NewModName;
	CUtlString m_AddonDir;
	bool m_bImportIntoAddon = false;
	bool m_bVerbose = true;
	bool m_bLogWarnings = false;
	bool m_bModelContent = false;
	bool m_bReuseCache = false;
	bool m_bNoPhonemes = false;
	int m_nMapMode = IMPORT_MAP_NONE;
	bool m_bMergeInstances = true;
	bool m_bForceGrassTile = false;
	bool m_bRegenerateParticleCode = false;

	// Steering of ImporterMain.
	CUtlString m_WorkshopZip;
	bool m_bWorkshop = false;
	bool m_bClean = false;
	bool m_bPressKeyToExit = false;
	bool m_bUseFileList = false;
	CUtlString m_FileListName;
	CUtlString m_FileListFilter;
	bool m_bPerforceSync = true;

	// Index of the first file argument in the (possibly extended) argument list.
	int m_nFirstFileArg = 0;

	// -h, -help or --help: the usage text and nothing else.
	bool m_bHelp = false;
	// What was wrong with the line (an unknown switch, a missing or misplaced value), for the user; empty when
	// nothing was. The walk stops at the first problem.
	CUtlString m_Problem;
};

// Walks args (args[0] is the program) over the switch table (importerswitches.h). A switch the table does not hold,
// a value missing at the end of the line, or a value that is itself a switch stops the walk with m_Problem set.
// -fullimport appends "*.*" to args (the caller mirrors that on the process command line), so it becomes a file
// argument. The walk also applies the customer-machine restrictions when customerMachine is set.
void WalkImporterOptions(CUtlVector<CUtlString>& args, ImporterCommandLine_t& out, bool customerMachine);

// The file arguments: args from the stop index on, an argument equal (case-blind) to the one before it
// skipped; the first is compared with "", so an empty argument is skipped.
void CollectFileArguments(const CUtlVector<CUtlString>& args, int first, CUtlVector<CUtlString>& fileArgs);

// Whether the options describe something to do; otherwise the usage text is printed.
bool HasWorkToDo(const ImporterCommandLine_t& cmd, int specCount, bool customerMachine);
// When there is nothing to do: what is missing, in the user's words (one line, no line end).
CUtlString DescribeMissingWork(const ImporterCommandLine_t& cmd, int specCount, bool customerMachine);
