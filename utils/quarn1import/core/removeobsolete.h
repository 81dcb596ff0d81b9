// Removing files from the new mod's export trees: the clean job (files not in the depot deleted from disk), and
// opening for delete the imported files whose old source is gone.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

void CleanExportDirs(const char* fileArg);
int RemoveFilesNotInPerforce(const char* pathID, const char* pattern, bool skipRootFiles);
bool RemoveFileFromPerforce(const char* fullPath);
bool LoadImportedFileIgnoreList();
// list: paths relative to EXPORT_CONTENT.
void RemoveObsoleteImportedFiles(const CUtlVector<CUtlString>& list);
void RemoveOldModelFiles();
// Path parts and endings that are never removed (filled by LoadImportedFileIgnoreList).
const CUtlVector<CUtlString>& GetImportIgnoreList();
const CUtlVector<CUtlString>& GetImportFileEndingList();
void FreeImportIgnoreLists();
// Whether an export path (backslashes) is protected by the ignore lists.
bool IsProtectedFromRemoval(const char* path);
