// Converted-file caches and result lists: sets of paths kept in insertion order, saved as KeyValues text files in
// the export content folder.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

class KeyValues;

// Read by string token: makes every honouring cache test fail, so every file is converted again.
#define QUARN1IMPORT_FORCE_RECONVERT_SWITCH "-forcereconvert"

class CImportedFileCache
{
public:
	CImportedFileCache(const char* fileName, bool ignoreCase);

	void AddFile(const char* path);
	bool Contains(const char* path, bool honourForceSwitch) const;
	void LoadCacheFile();
	// Writes the file when dirty and not empty; root null means "convertedfiles".
	void SaveCacheFile(const char* rootName = nullptr);
	void AddFilesFrom(const CImportedFileCache& other);
	void Clear();
	// Copies up to count paths from first on, in insertion order; returns the number copied.
	int GetFiles(int first, int count, const char** out) const;
	int Count() const { return m_Order.Count(); }
	void P4RevertAllQuarn2AssetFilesInCache();

	const char* GetFileName() const { return m_FileName; }
	bool IsDirty() const { return m_bDirty; }
	bool IgnoresCase() const { return m_bIgnoreCase; }
	// True once LoadCacheFile has run, until Clear: the cache then holds what earlier runs saved as well.
	bool WasLoaded() const { return m_bLoaded; }

private:
	// True when the save was settled by appending to the file this cache last wrote (or by failing to).
	bool AppendToSavedFile(const char* path, const char* root);

	CUtlSymbolTableLarge m_Paths{16};
	CUtlVector<const char*> m_Order;
	char m_FileName[260];
	bool m_bIgnoreCase;
	bool m_bDirty = false;
	bool m_bLoaded = false;
	// A path holding a double quote makes the file escaped text, which is always written whole.
	bool m_bHoldsDoubleQuote = false;
	// What this cache last wrote, so that a later save only appends the paths recorded since: the number of paths,
	// the file's size, its root name and where it went. No paths: nothing known, the next save writes the whole file.
	int m_nSavedCount = 0;
	int64 m_nSavedBytes = 0;
	char m_SavedRoot[64] = {};
	char m_SavedPath[520] = {};
};

// The process-wide caches.
CImportedFileCache& GetMaterialCache();               // "convertedzmtstemp.txt"
CImportedFileCache& GetSpriteSheetCache();            // "convertedsheetstemp.txt"
CImportedFileCache& GetCloseCaptionCache();           // "convertedclosecaptionfilestemp.txt"
CImportedFileCache& GetCustomFontCache();             // "convertedcustomfontfilestemp.txt"
CImportedFileCache& GetGameSoundCache();              // "convertedgamesoundfilestemp.txt"
CImportedFileCache& GetIntegCache();                  // "convertedintegfilestemp.txt"
CImportedFileCache& GetPcfCache();                    // "convertedpcffilestemp.txt"
CImportedFileCache& GetScriptCache();                 // "convertedscriptfilestemp.txt"
CImportedFileCache& GetSoundCache();                  // "convertedsoundfilestemp.txt"
CImportedFileCache& GetZcdCache();                    // "convertedzcdfilestemp.txt"
CImportedFileCache& GetZcdResultsCache();             // "zcdresultstemp.txt"
CImportedFileCache& GetMapCache();                    // "convertedmapfilestemp.txt"
CImportedFileCache& GetCurrentResults();              // "importedresultscurrent.txt" (never saved)
CImportedFileCache& GetImportedResultsMaster();       // "importedresultsmaster.txt"

// The root name each importer cache is saved under ("convertedfiles" or "quarn1fullpath").
const char* GetCacheRootName(const CImportedFileCache& cache);
// The ten importer caches in load order: sound, integ, script, scene, scene results, particle, game sound, custom
// font, close caption, map.
int GetImporterCaches(CImportedFileCache** out, int capacity);
void LoadImporterCaches();
void SaveImporterCaches();

void LoadListFile(KeyValues* tree, const char* fileName);
// False when the file could not be written.
bool SaveListFile(KeyValues* tree, const char* fileName);
// What the last save of a list file by SaveListFileAppending wrote. Start from a fresh one whenever the tree is
// loaded again, replaced or freed: it points at the last key saved.
struct ListFileSaveState_t
{
	int m_nKeys = 0; // root keys written; 0: nothing known, the next save writes the whole file
	KeyValues* m_pLastKey = nullptr; // the last of them
	int64 m_nBytes = 0;
	char m_Path[520] = {};
};
// SaveListFile for a tree whose root only gains keys at its end and whose keys never change once saved: while the
// file is still what its last save wrote, only the root keys added since are appended to it.
bool SaveListFileAppending(KeyValues* tree, const char* fileName, ListFileSaveState_t& state);
void LoadLibraryCaches();
void SaveLibraryCaches();

void ClearCurrentResults();
void MergeCurrentResultsIntoMaster();
void RevertCurrentResults();
void LoadImportedResultsMaster();
void SaveImportedResultsMaster();
bool IsInImportedResultsMaster(const char* path);
// Whether the master results were read from their file this run (only with -reuse_cache): without that they hold only
// what this run converted.
bool IsImportedResultsMasterLoaded();
