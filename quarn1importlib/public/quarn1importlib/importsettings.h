// The importer-wide settings record: old and new folders, the old mod's name, the Quarn1Import block's flags and
// the run flags the command line sets. One process-wide record; every query is a plain read.
#pragma once

#include <plinth0/platform.h>

class KeyValues;

// Folders: the import folders use '/' and end in '/'; the base-mod export folders use '\'.
const char* GetImportGameDir();
const char* GetImportContentDir();
const char* GetBaseModExportGameDir();
const char* GetBaseModExportContentDir();
// Base name of the folder holding the old gameinfo.txt.
const char* GetImportModName();
// The old mod name contains "brix".
bool IsImportModBrix();
// The block's "importmod" value as last read (GetImportModFromGameInfo), "" before.
const char* GetImportMod();

// Read from the Quarn1Import block each time they are asked.
bool IsPeerMod();
bool OnlyImportLeafiestMod();

bool IsImportingIntoAddon();
const char* GetQuarn2AddonName();
bool IsVerbose();
bool ShouldReuseCache();
bool IsModelContentImport();
// True while the driver has not begun (or has ended) the leafiest-mod check.
bool IsLeafiestModCheckInactive();
// The block's "oldchangelist"; null while the sync flag is off or when absent.
const char* GetOldChangelist();
bool IsQuarn1SyncEnabled();
// The identical-file check of the depot steps (off when importing from a mod named like "orra").
bool IsIdenticalFileCheckEnabled();

// The scanned-pattern set: every file-name pattern scanned in this run.
void AddScannedPattern(const char* pattern);
// True when the set holds "*" or "*.*", or, for an extension, "*" + extension ("." put in front when missing).
bool IsFullImport(const char* extension = nullptr);

// Setters of the command line and the driver.
void SetQuarn2Addon(const char* addonName);
void SetVerbose(bool verbose);
void SetReuseCache(bool reuse);
void SetModelContentImport(bool modelContent);
void BeginLeafiestModCheck();
void EndLeafiestModCheck();
void SetQuarn1SyncEnabled(bool sync);
void SetIdenticalFileCheckEnabled(bool enabled);

// The new mod's name (the -game value). When never set, the application object's mod name is used.
void SetQuarn2ModName(const char* modName);
const char* GetQuarn2ModName();
// The new mod's gameinfo.gi tree. When never set, the application object's game info is used. Not owned.
void SetQuarn2GameInfo(KeyValues* gameInfo);
KeyValues* GetQuarn2GameInfo();
// The "Quarn1Import" block of that tree, or null.
KeyValues* GetQuarn1ImportBlock();

// Further run flags the command line records for the converters.
void SetNoPhonemes(bool on);
bool IsNoPhonemes();
// 0 none, 1 use the compiled map, 2 map text only, 3 compiled map only.
void SetMapMode(int mode);
int GetMapMode();
void SetMergeInstances(bool on);
bool ShouldMergeInstances();
void SetForceGrassTile(bool on);
bool ShouldForceGrassTile();
void SetRegenerateParticleCode(bool on);
bool ShouldRegenerateParticleCode();

// The search-path set-up has completed (internal to the set-up; exposed for the command line's checks).
bool IsImportSetupDone();

// Back to the start state (tests, and a second set-up in one process): folders and names cleared, verbose and
// identical-file check on, every other flag off, scanned patterns forgotten.
void ResetImportSettings();
