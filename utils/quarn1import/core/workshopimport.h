// The workshop item import (-workshop): one community item, packed as a zip archive in the old layout, is unpacked
// into the old trees, imported, compiled by the resource compiler and packed again beside the new trees.
#pragma once

#include "importoptions.h"

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// 0 or -1. Clears the periodic flush of options, and its recursion: the import list names files.
int ImportWorkshopItem(const char* zipPath, ImportOptions_t& options);
// Adds the folder of fullPath, relative to pathId and ending in "\\", to folders (once, case-blind).
void AddCleanupPath(const char* fullPath, const char* pathId, CUtlVector<CUtlString>& folders);
// The -cleanup pass: removes, below the item's folders in all four trees and among the pass-through files, exactly
// the files and folders this run created; older files stay with their folders. Always 0.
int CleanupWorkshopImport(const CUtlVector<CUtlString>& folders, const CUtlVector<CUtlString>& passThroughFiles);

// The resource compiler program the workshop import runs: "resourcecompiler" beside the executable, unless a test
// named another one (null restores the default).
CUtlString GetWorkshopResourceCompilerPath();
void SetWorkshopResourceCompilerPath(const char* path);
