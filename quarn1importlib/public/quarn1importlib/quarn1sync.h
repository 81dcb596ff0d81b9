// Old-game sync at the recorded changelist, the changelist description of the importer's pending changelist, and
// the revision at which an old file is taken.
#pragma once

class KeyValues;

bool SyncQuarn1GameForImport(const char* oldGameInfoDir, KeyValues* importBlock);
bool SyncQuarn1ModSearchPaths(const char* root, KeyValues* searchPaths, const char* changelist);
bool SyncQuarn1ChangelistExceptions(KeyValues* importBlock);
bool SyncQuarn1SrcTree(const char* gameInfoPath, const char* changelist);
bool SyncQuarn1Files(const char* spec, const char* changelist);
// Null for the head revision or when nothing is known.
const char* GetSyncChangelistForDepotPath(const char* depotPath);
const char* GetChangelistDescription();
void UpdateChangelistDescription();
void SetSyncChangelist(const char* changelist);
void SetOldChangelist(const char* changelist);
// Null when none was recorded (whatever the sync flag).
const char* GetSyncChangelistText();
// Clears the changelists, the description and the exception table (tests).
void ResetQuarn1SyncState();
