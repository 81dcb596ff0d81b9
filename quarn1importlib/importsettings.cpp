/*
 * Holds the choices of one import run in a single process-wide record and answers questions about
 * them through free functions. The setters write fields of the record that ImportSettings returns
 * and the getters read the same record, so a change shows in the next query. Scanned patterns are
 * kept apart in a symbol table, which IsFullImport searches. Questions about the game's
 * configuration go through GetQuarn2GameInfo, which prefers a tree set here to the application's.
 * ResetImportSettings puts record and table back to their starting state, so it has to come before
 * the setters of a new run.
 */
#include <quarn1importlib/importsettings.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/keyvalues.h>
#include <plinth0/pathcase.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbollarge.h>

#include <cstring>

#include "importsettingsrecord.h"

// The record is built on the first call, so static initialisers of other units can use it whatever
// order they run in. The reference stays valid for the rest of the run.
ImportSettings_t& ImportSettings()
{
	static ImportSettings_t s_Settings;
	return s_Settings;
}

// Every scanned pattern of the run, interned once.
static CUtlSymbolTableLarge& ScannedPatterns()
{
	static CUtlSymbolTableLarge s_Patterns(16);
	return s_Patterns;
}
// Touch the table before main, as the start-up table does.
static const bool s_bScannedPatternsReady = (ScannedPatterns(), true);

// These getters return pointers into the record's own storage: the text changes under the caller
// when the setting is written or reset, so a caller that wants to keep it has to copy it.
const char* GetImportGameDir() { return ImportSettings().m_szImportGameDir; }
const char* GetImportContentDir() { return ImportSettings().m_szImportContentDir; }
const char* GetBaseModExportGameDir() { return ImportSettings().m_szBaseModExportGameDir; }
const char* GetBaseModExportContentDir() { return ImportSettings().m_szBaseModExportContentDir; }
const char* GetImportModName() { return ImportSettings().m_szImportModName; }
// A substring test: a mod called "brix_addon" counts as well.
bool IsImportModBrix() { return Z_stristr_fast(ImportSettings().m_szImportModName, "brix") != nullptr; }
const char* GetImportMod() { return ImportSettings().m_ImportMod.Get(); }

KeyValues* GetQuarn2GameInfo()
{
	ImportSettings_t& settings = ImportSettings();
	// A tree given to SetQuarn2GameInfo takes precedence over the application's. With neither, the
	// result is null, which callers have to expect.
	if (settings.m_pGameInfo)
		return settings.m_pGameInfo;
	return g_pApplication ? g_pApplication->GetGameInfo() : nullptr;
}

// Only the pointer is stored. Nothing here copies or frees the tree, so it has to outlive its use;
// null goes back to the application's tree.
void SetQuarn2GameInfo(KeyValues* gameInfo) { ImportSettings().m_pGameInfo = gameInfo; }

KeyValues* GetQuarn1ImportBlock()
{
	KeyValues* gameInfo = GetQuarn2GameInfo();
	// Null both without game info and without such a block. IsPeerMod and OnlyImportLeafiestMod
	// then answer false.
	return gameInfo ? gameInfo->FindKey("Quarn1Import") : nullptr;
}

bool IsPeerMod()
{
	KeyValues* block = GetQuarn1ImportBlock();
	return block && block->GetInt("ispeermod", 0) != 0;
}

bool OnlyImportLeafiestMod()
{
	KeyValues* block = GetQuarn1ImportBlock();
	return block && block->GetInt("onlyimportleafiestmod", 0) != 0;
}

bool IsImportingIntoAddon() { return ImportSettings().m_bAddon; }
const char* GetQuarn2AddonName() { return ImportSettings().m_szAddonName; }
bool IsVerbose() { return ImportSettings().m_bVerbose; }
bool ShouldReuseCache() { return ImportSettings().m_bReuseCache; }
bool IsModelContentImport() { return ImportSettings().m_bModelContent; }
// The answer is inverted: true outside a BeginLeafiestModCheck and EndLeafiestModCheck pair. The
// flag is not a counter, so one End closes nested Begins too.
bool IsLeafiestModCheckInactive() { return !ImportSettings().m_bLeafiestModCheck; }
bool IsQuarn1SyncEnabled() { return ImportSettings().m_bSync; }
bool IsIdenticalFileCheckEnabled() { return ImportSettings().m_bIdenticalFileCheck; }

const char* GetOldChangelist()
{
	const ImportSettings_t& settings = ImportSettings();
	// A stored changelist is withheld while sync is off, so callers need to test for null only and
	// not ask IsQuarn1SyncEnabled as well.
	if (!settings.m_bSync || !settings.m_szOldChangelist[0])
		return nullptr;
	return settings.m_szOldChangelist;
}

void AddScannedPattern(const char* pattern)
{
	if (pattern && pattern[0])
		ScannedPatterns().AddString(pattern);
}

bool IsFullImport(const char* extension)
{
	const CUtlSymbolTableLarge& patterns = ScannedPatterns();
	if (patterns.Find("*").IsValid() || patterns.Find("*.*").IsValid())
		return true;
	if (!extension || !extension[0])
		return false;
	CUtlString pattern("*");
	if (extension[0] != '.')
		pattern.Append(".");
	pattern.Append(extension);
	return patterns.Find(pattern.Get()).IsValid();
}

void SetQuarn2Addon(const char* addonName)
{
	ImportSettings_t& settings = ImportSettings();
	_Z_strncpy(settings.m_szAddonName, addonName ? addonName : "", sizeof(settings.m_szAddonName));
	// Addon import is turned on even for a null or empty name, and no setter here turns it off
	// again; ResetImportSettings does.
	settings.m_bAddon = true;
}

void SetVerbose(bool verbose) { ImportSettings().m_bVerbose = verbose; }
void SetReuseCache(bool reuse) { ImportSettings().m_bReuseCache = reuse; }
void SetModelContentImport(bool modelContent) { ImportSettings().m_bModelContent = modelContent; }
void BeginLeafiestModCheck() { ImportSettings().m_bLeafiestModCheck = true; }
void EndLeafiestModCheck() { ImportSettings().m_bLeafiestModCheck = false; }
void SetQuarn1SyncEnabled(bool sync) { ImportSettings().m_bSync = sync; }
void SetIdenticalFileCheckEnabled(bool enabled) { ImportSettings().m_bIdenticalFileCheck = enabled; }

void SetQuarn2ModName(const char* modName)
{
	ImportSettings_t& settings = ImportSettings();
	_Z_strncpy(settings.m_szQuarn2ModName, modName ? modName : "", sizeof(settings.m_szQuarn2ModName));
}

// A name set by SetQuarn2ModName wins over the application's. The result is never null, so callers
// can search it without a test.
const char* GetQuarn2ModName()
{
	const ImportSettings_t& settings = ImportSettings();
	if (settings.m_szQuarn2ModName[0])
		return settings.m_szQuarn2ModName;
	const char* name = g_pApplication ? g_pApplication->GetModName() : nullptr;
	return name ? name : "";
}

void SetNoPhonemes(bool on) { ImportSettings().m_bNoPhonemes = on; }
bool IsNoPhonemes() { return ImportSettings().m_bNoPhonemes; }
void SetMapMode(int mode) { ImportSettings().m_nMapMode = mode; }
int GetMapMode() { return ImportSettings().m_nMapMode; }
void SetMergeInstances(bool on) { ImportSettings().m_bMergeInstances = on; }
bool ShouldMergeInstances() { return ImportSettings().m_bMergeInstances; }
void SetForceGrassTile(bool on) { ImportSettings().m_bForceGrassTile = on; }
bool ShouldForceGrassTile() { return ImportSettings().m_bForceGrassTile; }
void SetRegenerateParticleCode(bool on) { ImportSettings().m_bRegenerateParticleCode = on; }
bool ShouldRegenerateParticleCode() { return ImportSettings().m_bRegenerateParticleCode; }

bool IsImportSetupDone() { return ImportSettings().m_bDone; }

void ResetImportSettings()
{
	// Assigning a fresh record restores the defaults written in its declaration, so a field added
	// there is reset without a change here. The game info pointer is dropped, not freed.
	ImportSettings() = ImportSettings_t();
	ScannedPatterns().Purge();
	// The set-up trusts the old trees it found; the next set-up decides afresh.
	Plat_PathCaseTrustNoTrees();
}
