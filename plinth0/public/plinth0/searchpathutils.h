// Helpers over the file system's search paths: listing an ID's folders, finding files below a folder, making a path
// absolute, telling which search-path root a full path lies under, and checking that a pack file exists.
// Every call goes through g_pFullFileSystem and fails (false, nothing appended) while it is null.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CBufferString;

// What FindMatchingPaths collects.
enum FindMatchKind_t
{
	FIND_MATCH_FILES = 0,
	FIND_MATCH_DIRECTORIES = 1,
};

// Appends the folders of pathID in search order (the ';' pieces of its search path; a trailing empty piece is
// dropped, inner ones are kept). The list is not cleared.
PLINTH0_API void GetSearchPathList(CUtlVector<CUtlString>& out, bool includePackFiles, const char* pathID);
// Appends directory\name for every entry of directory matching pattern whose kind is wanted (kind 1: folders, else
// files), fixed up with '\' separators; with recurse, the subfolders follow, depth first, after the folder's own
// matches. "." and ".." are not skipped when folders are collected, so they fix up to the folder and its parent.
PLINTH0_API void FindMatchingPaths(const char* directory, const char* pattern, const char* pathID, bool recurse,
                                   int32 kind, CUtlVector<CUtlString>& out);
// spec = folder + wildcard: the files of FindMatchingPaths.
PLINTH0_API void FindFilesBySpec(const char* spec, const char* pathID, bool recurse, CUtlVector<CUtlString>& out);
// An absolute path as given ('\' separators, dot segments removed); else the first folder of pathID holding it;
// else the current folder + path. False when none of these gives an absolute path.
PLINTH0_API bool ResolveAbsolutePath(const char* path, const char* pathID, CBufferString& out);
// The first folder of pathID (without packs) under which SplitPathUnderRoot succeeds: rootOut gets it with '/'
// separators, modOut and relativeOut as SplitPathUnderRoot gives them. Outputs may be null.
PLINTH0_API bool FindSearchPathContaining(const char* fullPath, const char* pathID, CBufferString* rootOut,
                                          CBufferString* modOut, CBufferString* relativeOut);
// ".zpk" files only (case-blind); a single-file name "x.zpk" is asked for as its directory file "x_dir.zpk".
PLINTH0_API bool PackFileExists(const char* path);
