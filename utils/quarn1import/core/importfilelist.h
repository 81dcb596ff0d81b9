// The file list of "-usefilelist": a key-value file in the export content folder whose values are file arguments.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// Appends the list's values to fileArgs, in file order, skipping those without filter (case-insensitive; an empty
// filter keeps all) and those already in fileArgs (case-insensitive). A list that does not exist in EXPORT_CONTENT
// is warned about with the folders looked in and adds nothing (0); -1 when it exists but cannot be loaded.
int CollectFileListArguments(const char* name, const char* filter, CUtlVector<CUtlString>& fileArgs);
