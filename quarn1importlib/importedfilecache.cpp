#include <quarn1importlib/importedfilecache.h>

#include <quarn1importlib/conversionoutputs.h>
#include <quarn1importlib/texturebookkeeping.h>

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/keyvaluestextfiles.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>

#include <cstring>

namespace
{
constexpr int kCachePathSize = 260;

// Copies path with '/' separators (lower-cased when asked). A path that does not fit is never cut: two long paths
// sharing their first 259 characters would otherwise be taken for one file.
bool PrepareCachePath(const char* path, bool lowerCase, char (&out)[kCachePathSize])
{
	if (!path)
		return false;
	if (std::strlen(path) >= sizeof(out))
	{
		Warning("CImportedFileCache: path too long to record (%d characters max): %s\n", kCachePathSize - 1,
		        CDisplayPath(path).Get());
		return false;
	}
	std::strcpy(out, path);
	Z_FixSlashes(out, '/');
	if (lowerCase)
	{
		for (char* c = out; *c; ++c)
			if (*c >= 'A' && *c <= 'Z')
				*c = char(*c + ('a' - 'A'));
	}
	return true;
}

// The export folder may lie in an old tree, which is never changed; a cache or list there is not written (the run
// goes on: these files only spare later runs work).
bool LiesInOldTree(const char* path)
{
	if (!IsPathInQuarn1Tree(path))
		return false;
	Log_Warning(LOG_QUARN1IMPORT, "Not writing %s: it lies in a quarn 1 tree\n", CDisplayPath(path).Get());
	return true;
}

bool ExportContentFolder(CBufferString& folder)
{
	if (!g_pFullFileSystem || !g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &folder, 1))
		return false;
	return !folder.IsEmpty();
}
} // namespace

CImportedFileCache::CImportedFileCache(const char* fileName, bool ignoreCase) : m_bIgnoreCase(ignoreCase)
{
	_Z_strncpy(m_FileName, fileName ? fileName : "", sizeof(m_FileName));
}

void CImportedFileCache::AddFile(const char* path)
{
	char text[kCachePathSize];
	if (!PrepareCachePath(path, false, text))
		return;
	if (m_bIgnoreCase)
	{
		char lower[kCachePathSize];
		PrepareCachePath(text, true, lower);
		if (std::strcmp(lower, text) != 0)
		{
			if (Z_IsAbsolutePath(text))
				std::strcpy(text, lower);
			else
				AssertMsg(false, "P4IMPORT ERROR: bug: Trying to add file to p4 with caps!");
		}
	}
	if (m_Paths.Find(text).IsValid())
		return;
	CUtlSymbolLarge symbol = m_Paths.AddString(text);
	if (!symbol.IsValid())
		return;
	m_Order.AddToTail(symbol.String());
	m_bHoldsDoubleQuote = m_bHoldsDoubleQuote || std::strchr(text, '"');
	m_bDirty = true;
}

bool CImportedFileCache::Contains(const char* path, bool honourForceSwitch) const
{
	if (honourForceSwitch && CommandLine()->HasParm(CUtlStringToken(QUARN1IMPORT_FORCE_RECONVERT_SWITCH)))
		return false;
	char text[kCachePathSize];
	if (!PrepareCachePath(path, m_bIgnoreCase, text))
		return false;
	if (m_Paths.Find(text).IsValid())
		return true;
	// A drive letter is recorded in lower case by some converters and asked for in upper case by others.
	if (!m_bIgnoreCase && Z_IsAbsolutePath(text) && text[0] >= 'A' && text[0] <= 'Z')
	{
		text[0] = char(text[0] + ('a' - 'A'));
		return m_Paths.Find(text).IsValid();
	}
	return false;
}

void CImportedFileCache::Clear()
{
	m_Order.RemoveAll();
	m_Paths.Purge();
	m_bHoldsDoubleQuote = false;
	m_nSavedCount = 0;
	m_bLoaded = false;
}

void CImportedFileCache::LoadCacheFile()
{
	Clear();
	// A file that is not there holds nothing yet; one that is there but cannot be read leaves the list unknown, and
	// nothing may be judged absent from it.
	bool bRead = true;
	if (g_pFullFileSystem && g_pFullFileSystem->FileExists(m_FileName, "EXPORT_CONTENT"))
	{
		KeyValues* tree = new KeyValues("convertedfiles");
		if (!LoadKeyValuesTextFile(tree, m_FileName, "EXPORT_CONTENT"))
		{
			bRead = false;
			Warning("LoadCacheFile: Failed to load  list file '%s'!\n", m_FileName);
		}
		else
		{
			// Recorded as AddFile records a path ('/' separators, lower case for a case-blind cache), so that a
			// file written by hand or by another tool is found by Contains, which looks up paths in that form.
			char text[kCachePathSize];
			for (KeyValues* value = tree->GetFirstValue(); value; value = value->GetNextValue())
			{
				const char* stored = value->GetString();
				if (!stored[0] || std::strlen(stored) >= kCachePathSize || !PrepareCachePath(stored, m_bIgnoreCase, text) ||
				    m_Paths.Find(text).IsValid())
					continue;
				CUtlSymbolLarge symbol = m_Paths.AddString(text);
				if (!symbol.IsValid())
					continue;
				m_Order.AddToTail(symbol.String());
				m_bHoldsDoubleQuote = m_bHoldsDoubleQuote || std::strchr(text, '"');
			}
		}
		tree->deleteThis();
	}
	m_bDirty = false;
	m_bLoaded = bRead;
}

namespace
{
enum class AppendResult_t
{
	NotPossible,
	Failed,
	Appended
};

// The import saves its caches and lists every 200 files: a save that wrote the whole file each time would cost more
// with every file converted. When the file at path is still what the last save wrote (savedBytes long, ending in its
// block's closing line), the keys of additions (a tree of their own, as the writer would put them into the block)
// take the place of that closing line, followed by it again: the file holds the same bytes as if written whole.
AppendResult_t AppendKeysToSavedBlock(const char* path, int64& savedBytes, KeyValues* additions)
{
	constexpr char kClosing[] = "}\n";
	constexpr int kClosingLength = int(sizeof(kClosing) - 1);
	FileHandle_t file = g_pFullFileSystem->Open(path, "r+b", 0, nullptr);
	if (!file)
		return AppendResult_t::NotPossible;
	char tail[kClosingLength] = {};
	const bool intact = savedBytes > kClosingLength && g_pFullFileSystem->Size(file) == savedBytes &&
	                    g_pFullFileSystem->Seek(file, savedBytes - kClosingLength, FILESYSTEM_SEEK_HEAD) &&
	                    g_pFullFileSystem->Read(tail, kClosingLength, file) == kClosingLength &&
	                    std::memcmp(tail, kClosing, size_t(kClosingLength)) == 0;
	if (!intact)
	{
		g_pFullFileSystem->Close(file);
		return AppendResult_t::NotPossible;
	}
	CUtlBuffer text;
	additions->RecursiveSaveToFile(text, 0, false, false);
	const char* bytes = static_cast<const char*>(text.Base());
	const int length = int(text.TellPut());
	const char* open = bytes ? static_cast<const char*>(std::memchr(bytes, '{', size_t(length))) : nullptr;
	const int linesBegin = open ? int(open - bytes) + 2 : length;
	bool written = linesBegin + kClosingLength <= length && bytes[linesBegin - 1] == '\n' &&
	               std::memcmp(bytes + length - kClosingLength, kClosing, size_t(kClosingLength)) == 0 &&
	               g_pFullFileSystem->Seek(file, savedBytes - kClosingLength, FILESYSTEM_SEEK_HEAD);
	const int appended = length - linesBegin;
	written = written && g_pFullFileSystem->Write(bytes + linesBegin, appended, file) == appended;
	g_pFullFileSystem->Close(file);
	if (!written)
		return AppendResult_t::Failed;
	savedBytes += appended - kClosingLength;
	return AppendResult_t::Appended;
}

// The size of the file at path, or -1.
int64 SizeOfWrittenFile(const char* path)
{
	FileHandle_t file = g_pFullFileSystem->Open(path, "rb", 0, nullptr);
	if (!file)
		return -1;
	const int64 size = g_pFullFileSystem->Size(file);
	g_pFullFileSystem->Close(file);
	return size;
}
} // namespace

// While the file is still the one this cache last wrote (same place, root and size), a save appends the paths
// recorded since.
bool CImportedFileCache::AppendToSavedFile(const char* path, const char* root)
{
	if (m_bHoldsDoubleQuote || m_nSavedCount <= 0 || m_nSavedCount > m_Order.Count() ||
	    std::strcmp(m_SavedRoot, root) != 0 || std::strcmp(m_SavedPath, path) != 0)
		return false;
	KeyValues* additions = new KeyValues(root);
	for (int i = m_nSavedCount; i < m_Order.Count(); ++i)
		additions->AddKey("file")->SetString(nullptr, m_Order[i]);
	const AppendResult_t result = AppendKeysToSavedBlock(path, m_nSavedBytes, additions);
	additions->deleteThis();
	if (result == AppendResult_t::NotPossible)
		return false;
	// A failed write leaves the file as it may be: the next save writes it whole.
	m_nSavedCount = result == AppendResult_t::Appended ? m_Order.Count() : 0;
	m_bDirty = result != AppendResult_t::Appended;
	return true;
}

void CImportedFileCache::SaveCacheFile(const char* rootName)
{
	if (!m_bDirty || m_Order.Count() == 0)
		return;
	CBufferString folder;
	if (!ExportContentFolder(folder))
		return;
	CBufferString path(folder.Get());
	path.Append(m_FileName);
	if (LiesInOldTree(path.Get()))
		return;
	const char* root = rootName ? rootName : "convertedfiles";
	if (AppendToSavedFile(path.Get(), root))
		return;
	m_nSavedCount = 0;
	KeyValues* tree = new KeyValues(root);
	for (int i = 0; i < m_Order.Count(); ++i)
		tree->AddKey("file")->SetString(nullptr, m_Order[i]);
	bool saved = false;
	if (!m_bHoldsDoubleQuote)
		saved = tree->SaveToFile(g_pFullFileSystem, path.Get(), nullptr);
	else
		WriteKeyValuesTextFile(tree, path.Get()); // escaped: always written whole, never appended to
	tree->deleteThis();
	m_bDirty = false;
	if (!saved || std::strlen(root) >= sizeof(m_SavedRoot) || path.Length() >= int(sizeof(m_SavedPath)))
		return;
	m_nSavedBytes = SizeOfWrittenFile(path.Get());
	if (m_nSavedBytes < 0)
		return;
	std::strcpy(m_SavedRoot, root);
	std::strcpy(m_SavedPath, path.Get());
	m_nSavedCount = m_Order.Count();
}

void CImportedFileCache::AddFilesFrom(const CImportedFileCache& other)
{
	for (int i = 0; i < other.m_Order.Count(); ++i)
		AddFile(other.m_Order[i]);
	m_bDirty = true;
}

int CImportedFileCache::GetFiles(int first, int count, const char** out) const
{
	if (first < 0 || count <= 0 || !out)
		return 0;
	int copied = 0;
	for (int i = first; i < m_Order.Count() && copied < count; ++i)
		out[copied++] = m_Order[i];
	return copied;
}

void CImportedFileCache::P4RevertAllQuarn2AssetFilesInCache()
{
	for (int i = 0; i < m_Order.Count(); ++i)
	{
		const char* extension = Z_GetFileExtension(m_Order[i]);
		if (!extension || (extension[0] != 'z' && extension[0] != 'Z'))
			continue;
		Warning("\tP4RevertAllQuarn2AssetFilesInCache: reverting %s\n", CDisplayPath(m_Order[i]).Get());
		if (g_pP4)
			g_pP4->Revert(m_Order[i]);
	}
}

namespace
{
struct CacheInstance_t
{
	CImportedFileCache m_Cache;
	const char* m_pRootName;
};

// Created on first use; the start-up table below creates them all before main.
CacheInstance_t& Instance(int index)
{
	static CacheInstance_t s_Caches[] = {
	    {{"convertedzmtstemp.txt", false}, "convertedfiles"},
	    {{"convertedsheetstemp.txt", false}, "convertedfiles"},
	    {{"convertedclosecaptionfilestemp.txt", false}, "quarn1fullpath"},
	    {{"convertedcustomfontfilestemp.txt", false}, "quarn1fullpath"},
	    {{"convertedgamesoundfilestemp.txt", false}, "quarn1fullpath"},
	    {{"convertedintegfilestemp.txt", false}, "quarn1fullpath"},
	    {{"convertedpcffilestemp.txt", false}, "quarn1fullpath"},
	    {{"convertedscriptfilestemp.txt", false}, "quarn1fullpath"},
	    {{"convertedsoundfilestemp.txt", false}, "convertedfiles"},
	    {{"convertedzcdfilestemp.txt", false}, "convertedfiles"},
	    {{"zcdresultstemp.txt", true}, "quarn1fullpath"},
	    {{"convertedmapfilestemp.txt", false}, "quarn1fullpath"},
	    {{"importedresultscurrent.txt", true}, nullptr},
	    {{"importedresultsmaster.txt", true}, "convertedfiles"},
	};
	return s_Caches[index];
}

enum CacheIndex_t
{
	CACHE_MATERIAL,
	CACHE_SPRITESHEET,
	CACHE_CLOSECAPTION,
	CACHE_CUSTOMFONT,
	CACHE_GAMESOUND,
	CACHE_INTEG,
	CACHE_PCF,
	CACHE_SCRIPT,
	CACHE_SOUND,
	CACHE_ZCD,
	CACHE_ZCDRESULTS,
	CACHE_MAP,
	CACHE_CURRENT,
	CACHE_MASTER,
	CACHE_COUNT
};

const bool s_bCachesCreated = (Instance(0), true);
} // namespace

CImportedFileCache& GetMaterialCache() { return Instance(CACHE_MATERIAL).m_Cache; }
CImportedFileCache& GetSpriteSheetCache() { return Instance(CACHE_SPRITESHEET).m_Cache; }
CImportedFileCache& GetCloseCaptionCache() { return Instance(CACHE_CLOSECAPTION).m_Cache; }
CImportedFileCache& GetCustomFontCache() { return Instance(CACHE_CUSTOMFONT).m_Cache; }
CImportedFileCache& GetGameSoundCache() { return Instance(CACHE_GAMESOUND).m_Cache; }
CImportedFileCache& GetIntegCache() { return Instance(CACHE_INTEG).m_Cache; }
CImportedFileCache& GetPcfCache() { return Instance(CACHE_PCF).m_Cache; }
CImportedFileCache& GetScriptCache() { return Instance(CACHE_SCRIPT).m_Cache; }
CImportedFileCache& GetSoundCache() { return Instance(CACHE_SOUND).m_Cache; }
CImportedFileCache& GetZcdCache() { return Instance(CACHE_ZCD).m_Cache; }
CImportedFileCache& GetZcdResultsCache() { return Instance(CACHE_ZCDRESULTS).m_Cache; }
CImportedFileCache& GetMapCache() { return Instance(CACHE_MAP).m_Cache; }
CImportedFileCache& GetCurrentResults() { return Instance(CACHE_CURRENT).m_Cache; }
CImportedFileCache& GetImportedResultsMaster() { return Instance(CACHE_MASTER).m_Cache; }

const char* GetCacheRootName(const CImportedFileCache& cache)
{
	for (int i = 0; i < CACHE_COUNT; ++i)
		if (&Instance(i).m_Cache == &cache)
			return Instance(i).m_pRootName;
	return nullptr;
}

int GetImporterCaches(CImportedFileCache** out, int capacity)
{
	static const CacheIndex_t s_Order[] = {CACHE_SOUND,       CACHE_INTEG, CACHE_SCRIPT,    CACHE_ZCD,
	                                       CACHE_ZCDRESULTS,  CACHE_PCF,   CACHE_GAMESOUND, CACHE_CUSTOMFONT,
	                                       CACHE_CLOSECAPTION, CACHE_MAP};
	int count = 0;
	for (CacheIndex_t index : s_Order)
	{
		if (count >= capacity)
			break;
		out[count++] = &Instance(index).m_Cache;
	}
	return count;
}

void LoadImporterCaches()
{
	CImportedFileCache* caches[10];
	const int count = GetImporterCaches(caches, 10);
	for (int i = 0; i < count; ++i)
		caches[i]->LoadCacheFile();
}

void SaveImporterCaches()
{
	CImportedFileCache* caches[10];
	const int count = GetImporterCaches(caches, 10);
	for (int i = 0; i < count; ++i)
		caches[i]->SaveCacheFile(GetCacheRootName(*caches[i]));
}

void LoadListFile(KeyValues* tree, const char* fileName)
{
	if (!tree || !g_pFullFileSystem || !g_pFullFileSystem->FileExists(fileName, "EXPORT_CONTENT"))
		return;
	if (!LoadKeyValuesTextFile(tree, fileName, "EXPORT_CONTENT"))
		Warning("LoadCacheFile: Failed to load  list file '%s'!\n", fileName);
}

bool SaveListFile(KeyValues* tree, const char* fileName)
{
	CBufferString folder;
	if (!tree || !ExportContentFolder(folder))
		return false;
	folder.Append(fileName);
	if (LiesInOldTree(folder.Get()))
		return false;
	// Written like the caches: plain text unless a name or value holds a double quote.
	return WriteKeyValuesTextFile(tree, folder.Get());
}

bool SaveListFileAppending(KeyValues* tree, const char* fileName, ListFileSaveState_t& state)
{
	CBufferString path;
	if (!tree || !ExportContentFolder(path))
		return false;
	path.Append(fileName);
	if (LiesInOldTree(path.Get()))
		return false;
	// The keys added since the last save follow the last key it wrote, which the tree still holds.
	KeyValues* firstNew = state.m_pLastKey ? state.m_pLastKey->GetNextKey() : nullptr;
	if (state.m_nKeys > 0 && state.m_pLastKey && std::strcmp(state.m_Path, path.Get()) == 0 &&
	    !(firstNew && KeyValuesTextHoldsDoubleQuote(firstNew)))
	{
		KeyValues* additions = new KeyValues(tree->GetName());
		KeyValues* last = state.m_pLastKey;
		int added = 0;
		for (KeyValues* key = firstNew; key; key = key->GetNextKey(), ++added)
		{
			additions->AddSubKey(key->MakeCopy());
			last = key;
		}
		const AppendResult_t result = AppendKeysToSavedBlock(path.Get(), state.m_nBytes, additions);
		additions->deleteThis();
		if (result == AppendResult_t::Appended)
		{
			state.m_nKeys += added;
			state.m_pLastKey = last;
			return true;
		}
		if (result == AppendResult_t::Failed)
		{
			state.m_nKeys = 0;
			return false;
		}
	}
	state.m_nKeys = 0;
	state.m_pLastKey = nullptr;
	if (!SaveListFile(tree, fileName))
		return false;
	int keys = 0;
	KeyValues* last = nullptr;
	for (KeyValues* key = tree->GetFirstSubKey(); key; key = key->GetNextKey(), ++keys)
		last = key;
	// Only a plain file is appended to: an escaped one is written whole every time.
	if (keys == 0 || path.Length() >= int(sizeof(state.m_Path)) || KeyValuesTextHoldsDoubleQuote(tree->GetFirstSubKey()))
		return true;
	state.m_nBytes = SizeOfWrittenFile(path.Get());
	if (state.m_nBytes < 0)
		return true;
	std::strcpy(state.m_Path, path.Get());
	state.m_nKeys = keys;
	state.m_pLastKey = last;
	return true;
}

// The material cache, the converted-destination-texture record and the sprite-sheet cache, in this order.
void LoadLibraryCaches()
{
	GetMaterialCache().LoadCacheFile();
	LoadConvertedDestTextures();
	GetSpriteSheetCache().LoadCacheFile();
}

void SaveLibraryCaches()
{
	GetMaterialCache().SaveCacheFile("convertedfiles");
	SaveConvertedDestTextures();
	GetSpriteSheetCache().SaveCacheFile("convertedfiles");
}

void ClearCurrentResults()
{
	GetCurrentResults().Clear();
	BeginConversionOutputs();
}
void MergeCurrentResultsIntoMaster()
{
	GetImportedResultsMaster().AddFilesFrom(GetCurrentResults());
	ForgetConversionOutputs();
}
void RevertCurrentResults()
{
	GetCurrentResults().P4RevertAllQuarn2AssetFilesInCache();
	RevertConversionOutputs();
}
void LoadImportedResultsMaster() { GetImportedResultsMaster().LoadCacheFile(); }
void SaveImportedResultsMaster() { GetImportedResultsMaster().SaveCacheFile("convertedfiles"); }
bool IsInImportedResultsMaster(const char* path) { return GetImportedResultsMaster().Contains(path, false); }
bool IsImportedResultsMasterLoaded() { return GetImportedResultsMaster().WasLoaded(); }
