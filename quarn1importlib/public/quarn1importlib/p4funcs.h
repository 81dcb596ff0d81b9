// Revision-control steps for imported files: copies through the depot, writes opened for add or edit, reverts,
// and the removal of redundant copies higher in the search path.
#pragma once

#include <plinth0/platform.h>

class CBufferString;
class CUtlBuffer;

bool P4CopyFile(const char* targetFullPath, const char* oldFullPath, bool recordRemapping);
bool CopyAndAddToPerforce(const char* targetFullPath, const char* oldFullPath, bool typedOpen, bool recordRemapping);
// path: absolute, or relative to the first folder of pathID. oldSource: absolute old file or null.
bool WriteFileAndEditAddToPerforce(const char* path, const char* pathID, CUtlBuffer& contents, const char* oldSource,
                                   bool trustDepot, bool allowHaveRevision);
bool WriteFileAndEditAddToPerforceSimple(const char* path, const char* pathID, CUtlBuffer& contents,
                                         const char* oldSource);
bool GetDepotPathForFile(const char* localPath, CBufferString& depotPath);
void RevertUnchangedFiles(const char* changelistDescription);
bool CheckIfIdenticalFileIsHigherInPath(const char* fullPath);
// The client's file-opened callback: a single opened file joins the current results.
void OnP4FileOpened(const char* action, int count, const char* const* paths, void* userData);
// True when both files exist and hold the same bytes.
bool FilesHaveIdenticalContents(const char* pathA, const char* pathB);
