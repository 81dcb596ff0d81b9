// The settings record behind the queries of importsettings.h; written only by this library's units.
#pragma once

#include <plinth0/utlstring.h>

// A forward declaration is enough, since the record holds no more than a pointer.
class KeyValues;

// The member initialisers define the state both at start and after ResetImportSettings, so a new
// field needs one too.
struct ImportSettings_t
{
	char m_szImportGameDir[260] = {};
	char m_szImportContentDir[260] = {};
	char m_szBaseModExportGameDir[260] = {};
	char m_szBaseModExportContentDir[260] = {};
	char m_szImportModName[260] = {};
	CUtlString m_ImportMod;
	char m_szAddonName[260] = {};
	bool m_bAddon = false;
	bool m_bDone = false;
	// On unless switched off, like m_bVerbose and m_bMergeInstances; the other flags start off.
	bool m_bIdenticalFileCheck = true;
	bool m_bSync = false;
	char m_szChangelist[260] = {};
	char m_szOldChangelist[260] = {};
	bool m_bVerbose = true;
	bool m_bReuseCache = false;
	bool m_bModelContent = false;
	bool m_bLeafiestModCheck = false;
	// Empty means not set: GetQuarn2ModName then asks the application.
	char m_szQuarn2ModName[260] = {};
	// Borrowed, not owned; null means that the application's tree is used.
	KeyValues* m_pGameInfo = nullptr;
	bool m_bNoPhonemes = false;
	int m_nMapMode = 0;
	bool m_bMergeInstances = true;
	bool m_bForceGrassTile = false;
	bool m_bRegenerateParticleCode = false;
};

ImportSettings_t& ImportSettings();
