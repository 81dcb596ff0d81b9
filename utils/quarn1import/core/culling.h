// Cutting the file list before the import loop: files already in the depot in their new form, files unchanged
// since a changelist, files a converted-file cache lists; and writing those caches back.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// Drops files whose new-format name (with newExtension) is already in the depot; only with an active client.
void CullFilesAlreadyInDepot(const char* newExtension, CUtlVector<CUtlString>& list);
void CullFilesBeforeChangelist(int changelist, CUtlVector<CUtlString>& list);
// Says how many files it culled (none included), so that a run reusing its caches tells why it converts little.
void CullCachedFiles(CUtlVector<CUtlString>& list);
// Only with "-reuse_cache" on the command line.
void SaveConvertedFileCaches(bool withResults);
