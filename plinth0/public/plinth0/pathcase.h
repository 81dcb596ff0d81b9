// Letter-case resolution of paths written on a case-blind file system.
#pragma once

#include <plinth0/platform.h>

class CBufferString;

// Turns '\' into '/' and, when the path does not exist as given, matches each missing component case-blind (ASCII
// A-Z) against its folder's entries; of several matches the smallest in byte order wins. True when the result
// exists. Otherwise out holds the existing leading folders in their stored case followed by the rest as given, which
// is the path to create.
PLINTH0_API bool Plat_ResolvePathCase(const char* path, CBufferString& out);
// The same into a character buffer; false also when the result does not fit (out then holds "").
PLINTH0_API bool Plat_ResolvePathCase(const char* path, char* out, int outSize);

// Folder listings read for case-blind matching are kept while the folder's stamps (mtime, ctime, links, size) are
// unchanged. Code that creates, renames or removes path calls this after the change (and before removing a folder),
// so a change within one timestamp tick is seen as well. mayBeFolder also forgets the listing of path itself.
PLINTH0_API void Plat_PathCaseEntryChanged(const char* path, bool mayBeFolder = true);
// Drops every kept listing.
PLINTH0_API void Plat_PathCaseForgetListings();
