// The import and export search paths: IMPORT_* from the old mod's gameinfo.txt, EXPORT_* and the rest from the
// new mod's gameinfo.gi Quarn1Import block.
#pragma once

#include <plinth0/platform.h>

class CBufferString;
class KeyValues;

// The whole set-up, once per run (a second call returns the first result). oldContentDir may be null or "".
bool SetupQuarn1ImportExportSearchPaths(const char* oldGameInfoDir, const char* oldContentDir, bool sync);
// Fills the import folders and the IMPORT_* ids from the old gameinfo.txt; true when at least one folder was added.
bool AddImportSearchPathsFromQuarn1GameInfo(const char* oldGameInfoDir, const char* oldContentDir);
// The content folder of a game folder ("/game/" -> "/content/"), or the explicit content folder fixed up. out holds
// 260 characters; false (out "") when the result does not fit.
bool MapGameDirToContentDir(const char* gameDir, const char* explicitContentDir, char* out, int outSize = 260);
// Loads the old gameinfo.txt into tree and returns its FileSystem/SearchPaths block, or null with a warning.
KeyValues* LoadQuarn1ModSearchPaths(const char* gameInfoPath, KeyValues* tree);
// The "importmod" value of the Quarn1Import block (stored in the settings), or null with the reason in reason.
const char* GetImportModFromGameInfo(KeyValues* gameInfo, CBufferString& reason);
void AddBaseModExportSearchPaths();
void RemoveBaseModExportSearchPaths();
// True without a connected client; else whether a client configuration governs the folder.
bool CheckP4ConfigForDirectory(const char* folder);
