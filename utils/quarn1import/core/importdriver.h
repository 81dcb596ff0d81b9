// The import driver: file arguments to a file list, culls, dispatch, the ordered import loop, follow-up steps,
// reports and the summary.
#pragma once

#include "importfunctable.h"
#include "importoptions.h"
#include "importsummary.h"

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// -1 when the blacklist cannot be loaded or when at least one file failed, else 0. outputs (may be null) receives
// the output path of every imported file.
int ImportFiles(const CUtlVector<CUtlString>& fileArgs, ImportOptions_t* options, CUtlVector<CUtlString>* outputs);

// How the driver finds a file's converter; null restores the import map (GetImportFunction).
using ImportFunctionLookup_t = ImportFunc_t (*)(const char* path);
void SetImportFunctionLookup(ImportFunctionLookup_t lookup);

// The counts of the last ImportFiles call that reached its summary.
const ImportCounts_t& GetLastImportCounts();
// The files the last call listed as unknown, skipped and failed.
const CUtlVector<CUtlString>& GetLastUnknownFiles();
const CUtlVector<CUtlString>& GetLastSkippedFiles();
const CUtlVector<CUtlString>& GetLastFailedFiles();
// How many times the last call wrote the caches and warning files from inside its loop.
int GetLastPeriodicFlushCount();
