#include <quarn1importlib/nameremaptable.h>

#include <quarn1importlib/displaypath.h>

#include "openforwriting.h"
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/keyvaluestextfiles.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace
{
KeyValues* s_pModTable = nullptr;
KeyValues* s_pBaseModTable = nullptr;
KeyValues* s_pEconItemsTable = nullptr;
bool s_bDirty = false;

const char* PathIDOrDefault(const char* pathID) { return pathID ? pathID : "EXPORT_CONTENT"; }

void CopyOut(const char* value, char* out, uint32 outSize)
{
	if (out && outSize)
		_Z_strncpy(out, value, int(outSize));
}

// Loads file, which exists in pathID, into table; a file that does not parse is named with where it lies and what
// follows from it (the reader's own message names it only as the tables name it, alike in every tree).
bool LoadExistingTableFile(KeyValues* table, const char* file, const char* pathID)
{
	if (LoadKeyValuesTextFile(table, file, pathID))
		return true;
	CBufferString full;
	if (!g_pFullFileSystem->RelativePathToFullPath(file, pathID, full))
		full.Set(file);
	Log_Warning(LOG_QUARN1IMPORT,
	            "Name remap table %s does not parse: its entries are not used in this run, and it is not written "
	            "over\n",
	            CDisplayPath(full.Get()).Get());
	return false;
}

// Loads file from pathID into table when it exists there; false only when it exists and does not parse.
bool LoadTableFile(KeyValues* table, const char* file, const char* pathID)
{
	if (!g_pFullFileSystem || !g_pFullFileSystem->FileExists(file, pathID))
		return true;
	return LoadExistingTableFile(table, file, pathID);
}

// The econ-items folder of a new path: without its file name, '\' separators, no trailing separator.
void EconFolderOf(const char* newPath, CBufferString& folder)
{
	std::string text(newPath);
	Z_StripFilename(text.data());
	Z_FixSlashes(text.data(), '\\');
	folder.Set(text.c_str());
	while (folder.Length() > 0 && folder.Get()[folder.Length() - 1] == '\\')
		folder.Truncate(folder.Length() - 1);
}

// A block of a table holds one key per old name, tens of thousands in a large mod (one per particle system), and
// every add first looks its name up: each block's names are indexed once, lowered as the key lookup compares them,
// and the index takes in the keys appended since its last look. The first of equal names wins, as in the lookup.
struct BlockIndex_t
{
	KeyValues* m_pFirst = nullptr;
	KeyValues* m_pLastSeen = nullptr;
	std::unordered_map<std::string, KeyValues*> m_Names;
};
std::unordered_map<const KeyValues*, BlockIndex_t> s_BlockIndexes;

std::string LoweredName(std::string_view name)
{
	std::string lowered(name);
	for (char& c : lowered)
	{
		if (c >= 'A' && c <= 'Z')
			c = char(c + 32);
	}
	return lowered;
}

// The first sub-key of block named component (ASCII case ignored), or null.
KeyValues* FindChildNamed(KeyValues* block, std::string_view component)
{
	BlockIndex_t& index = s_BlockIndexes[block];
	if (index.m_pFirst != block->GetFirstSubKey())
		index = BlockIndex_t{block->GetFirstSubKey(), nullptr, {}};
	KeyValues* next = index.m_pLastSeen ? index.m_pLastSeen->GetNextKey() : block->GetFirstSubKey();
	for (; next; next = next->GetNextKey())
	{
		index.m_Names.emplace(LoweredName(next->GetName()), next);
		index.m_pLastSeen = next;
	}
	const auto found = index.m_Names.find(LoweredName(component));
	return found == index.m_Names.end() ? nullptr : found->second;
}

// FindKey(name, create) of block through the indexes: a name with '/' is a path of keys (a renamed file's record is
// named by its path, and one folder may hold thousands), empty components are passed over, and a name without any
// component is the block itself.
KeyValues* WalkNamed(KeyValues* block, const char* name, bool create)
{
	KeyValues* current = block;
	for (const char* component = name;;)
	{
		const char* slash = std::strchr(component, '/');
		const std::size_t length = slash ? std::size_t(slash - component) : std::strlen(component);
		if (length)
		{
			const std::string_view text(component, length);
			KeyValues* found = FindChildNamed(current, text);
			if (!found)
			{
				if (!create)
					return nullptr;
				found = current->AddKey(std::string(text).c_str());
			}
			current = found;
		}
		if (!slash)
			return current;
		component = slash + 1;
	}
}

// The sub-key of block named name (ASCII case ignored), or null; FindKey(name) without creating.
KeyValues* FindNamed(KeyValues* block, const char* name) { return WalkNamed(block, name, false); }

// FindKey(name, true) through the index.
KeyValues* FindOrAddNamed(KeyValues* block, const char* name) { return WalkNamed(block, name, true); }

// block->SetString(name, value), the name found through the index.
void SetNamed(KeyValues* block, const char* name, const char* value)
{
	FindOrAddNamed(block, name)->SetString(nullptr, value);
}

// Names are paths of keys ('/' splits them), and a value and keys below it cannot share a key: a value set on a key
// that holds keys replaces them all, and a key added below a value turns it into a block when the table is written.
// A name without a component (empty, or only '/') is the block itself (every name of the type, or of the item's
// folder); a name may reach a block that longer names made, or pass through another name's value. Such an add would
// lose other entries (and could not be looked up as given), so it is refused with a warning.
bool NameWouldReplaceEntries(KeyValues* block, const char* oldName, const char* newPath)
{
	bool replaces = oldName[std::strspn(oldName, "/")] == '\0';
	if (!replaces && block)
	{
		KeyValues* existing = FindNamed(block, oldName);
		replaces = existing && existing->GetFirstSubKey();
		const std::string name(oldName);
		for (std::size_t slash = name.find('/'); !replaces && slash != std::string::npos;
		     slash = name.find('/', slash + 1))
		{
			KeyValues* above = FindNamed(block, name.substr(0, slash).c_str());
			replaces = above && above != block && !above->GetFirstSubKey() &&
			           above->GetDataType() != KeyValues::TYPE_NONE;
		}
	}
	if (!replaces)
		return false;
	Warning("*** WARNING: Remap entry for '%s' -> '%s' would replace other entries of the table (ignoring)\n",
	        CDisplayPath(oldName).Get(), CDisplayPath(newPath).Get());
	return true;
}

// The item effects' table holds one folder block per item, thousands in a large mod, and a name looked up without
// its folder is asked of every one. Per type block, the folders that hold each name (lowered, in the folders' file
// order) are kept, taking in folders appended since the last look; adds through this file note their names. Every
// folder found is still asked through FindNamed, so the index only narrows the walk.
struct ItemFolderIndex_t
{
	KeyValues* m_pFirst = nullptr;
	KeyValues* m_pLastSeen = nullptr;
	std::vector<KeyValues*> m_Folders; // by the order met
	std::unordered_map<const KeyValues*, int> m_OrderOf;
	std::unordered_map<std::string, std::vector<int>> m_FoldersHolding;
};
std::unordered_map<const KeyValues*, ItemFolderIndex_t> s_ItemFolderIndexes;

void NoteNameInFolder(ItemFolderIndex_t& index, int order, const char* name)
{
	std::vector<int>& folders = index.m_FoldersHolding[LoweredName(name)];
	const auto at = std::lower_bound(folders.begin(), folders.end(), order);
	if (at == folders.end() || *at != order)
		folders.insert(at, order);
}

ItemFolderIndex_t& ItemFolderIndexOf(KeyValues* typeBlock)
{
	ItemFolderIndex_t& index = s_ItemFolderIndexes[typeBlock];
	if (index.m_pFirst != typeBlock->GetFirstSubKey())
		index = ItemFolderIndex_t{typeBlock->GetFirstSubKey(), nullptr, {}, {}, {}};
	KeyValues* next = index.m_pLastSeen ? index.m_pLastSeen->GetNextKey() : typeBlock->GetFirstSubKey();
	for (; next; next = next->GetNextKey())
	{
		const int order = int(index.m_Folders.size());
		index.m_Folders.push_back(next);
		index.m_OrderOf[next] = order;
		for (KeyValues* entry = next->GetFirstSubKey(); entry; entry = entry->GetNextKey())
			NoteNameInFolder(index, order, entry->GetName());
		index.m_pLastSeen = next;
	}
	return index;
}

// After name was set in folder, a block of typeBlock: an index already made learns it.
void NoteItemFolderName(KeyValues* typeBlock, KeyValues* folder, const char* name)
{
	if (!s_ItemFolderIndexes.count(typeBlock))
		return;
	ItemFolderIndex_t& index = ItemFolderIndexOf(typeBlock);
	const auto order = index.m_OrderOf.find(folder);
	if (order != index.m_OrderOf.end())
		NoteNameInFolder(index, order->second, name);
}

// The value of type/name in a table, or null.
const char* FindEntry(KeyValues* table, const char* type, const char* name)
{
	if (!table)
		return nullptr;
	KeyValues* block = table->FindKey(type);
	if (!block)
		return nullptr;
	KeyValues* entry = FindNamed(block, name);
	if (!entry || entry->GetDataType() == KeyValues::TYPE_NONE)
		return nullptr;
	return entry->GetString();
}

void SaveTable(KeyValues* table, const char* folder, const char* file)
{
	CBufferString path(folder);
	path.Append(file);
	// The export folder may lie in an old tree, which is never changed: the table is not written there.
	if (IsPathInQuarn1Tree(path.Get()))
	{
		Log_Warning(LOG_QUARN1IMPORT, "Not writing %s: it lies in a quarn 1 tree\n", CDisplayPath(path.Get()).Get());
		return;
	}
	std::string directory(path.Get());
	Z_StripFilename(directory.data());
	g_pFullFileSystem->CreateDirHierarchy(directory.c_str(), nullptr);
	// Names come from old particle files and paths from old file names: one with a double quote is written escaped.
	WriteWithOpenForWritingPattern(path.Get(), 0, [&] { return WriteKeyValuesTextFile(table, path.Get()); });
}
} // namespace

KeyValues* CreateEmptyNameRemapTable() { return new KeyValues("name_remap_table"); }
KeyValues* CreateEmptyEconItemsRemapTable() { return new KeyValues("econitems_name_remap_table"); }

KeyValues* GetModNameRemapTable() { return s_pModTable; }
KeyValues* GetBaseModNameRemapTable() { return s_pBaseModTable; }
KeyValues* GetEconItemsNameRemapTable() { return s_pEconItemsTable; }
bool AreNameRemapTablesDirty() { return s_bDirty; }

bool LoadNameRemapTables(const char* pathID)
{
	if (s_pModTable)
		return true;
	const char* id = PathIDOrDefault(pathID);
	s_pModTable = CreateEmptyNameRemapTable();
	if (!LoadTableFile(s_pModTable, QUARN1IMPORT_NAME_REMAP_TABLE_FILE, id))
	{
		s_pModTable->deleteThis();
		s_pModTable = nullptr;
	}
	if (!s_pEconItemsTable)
	{
		s_pEconItemsTable = CreateEmptyEconItemsRemapTable();
		if (!LoadTableFile(s_pEconItemsTable, QUARN1IMPORT_ECONITEMS_REMAP_TABLE_FILE, id))
		{
			s_pEconItemsTable->deleteThis();
			s_pEconItemsTable = nullptr;
		}
	}
	return s_pModTable != nullptr;
}

bool LoadBaseModNameRemapTable(const char* pathID)
{
	if (s_pBaseModTable)
		return true;
	const char* id = PathIDOrDefault(pathID);
	s_pBaseModTable = CreateEmptyNameRemapTable();
	if (!g_pFullFileSystem || !g_pFullFileSystem->FileExists(QUARN1IMPORT_NAME_REMAP_TABLE_FILE, id))
		return false;
	if (!LoadExistingTableFile(s_pBaseModTable, QUARN1IMPORT_NAME_REMAP_TABLE_FILE, id))
	{
		s_pBaseModTable->deleteThis();
		s_pBaseModTable = nullptr;
		return false;
	}
	return true;
}

namespace
{
// The value at type/folder/oldName of the item effects' table; folder as the table keys it.
bool FindItemFolderEntry(const char* folder, const char* type, const char* oldName, char* out, uint32 outSize)
{
	KeyValues* typeBlock = s_pEconItemsTable ? s_pEconItemsTable->FindKey(type) : nullptr;
	KeyValues* folderBlock = typeBlock ? FindNamed(typeBlock, folder) : nullptr;
	if (!folderBlock)
		return false;
	KeyValues* entry = FindNamed(folderBlock, oldName);
	if (!entry || entry->GetDataType() == KeyValues::TYPE_NONE)
		return false;
	CopyOut(entry->GetString(), out, outSize);
	return true;
}
} // namespace

void AddRemapEntry(const char* type, const char* oldName, const char* newPath, bool writeNow)
{
	if (!s_pModTable || !type || !oldName || !newPath)
		return;
	KeyValues* block = nullptr;
	KeyValues* itemTypeBlock = nullptr;
	if (Z_stristr_fast(newPath, "particles/econ/"))
	{
		// An unreadable econ-items file leaves no table to add to; lookups treat it as empty.
		if (!s_pEconItemsTable)
			return;
		CBufferString folder;
		EconFolderOf(newPath, folder);
		char existing[260];
		// The folder is asked as it is keyed: handed to the path lookup, a dot in its last name would be taken for
		// a file extension and the folder above it asked instead.
		if (FindItemFolderEntry(folder.Get(), type, oldName, existing, sizeof(existing)))
		{
			if (std::strcmp(existing, newPath) != 0)
				Warning("*** WARNING: Remap entry for '%s' -> '%s' conflicts with existing value of '%s' (ignoring)\n",
				        CDisplayPath(oldName).Get(), CDisplayPath(newPath).Get(), CDisplayPath(existing).Get());
			return;
		}
		itemTypeBlock = s_pEconItemsTable->FindKey(type);
		KeyValues* folderBlock = itemTypeBlock ? FindNamed(itemTypeBlock, folder.Get()) : nullptr;
		if (NameWouldReplaceEntries(folderBlock, oldName, newPath))
			return;
		itemTypeBlock = s_pEconItemsTable->FindKey(type, true);
		block = FindOrAddNamed(itemTypeBlock, folder.Get());
	}
	else
	{
		if (NameWouldReplaceEntries(s_pModTable->FindKey(type), oldName, newPath))
			return;
		if (const char* existingValue = FindEntry(s_pModTable, type, oldName))
		{
			CBufferString existing(existingValue);
			if (std::strcmp(existing.Get(), newPath) == 0)
				return;
			if (Z_stristr_fast(newPath, "addons/"))
			{
				Warning(
				    "*** WARNING: addons directory is not allowed in lookup, blacklist the addons/ dir immediately. "
				    "%s )\n",
				    CDisplayPath(oldName).Get());
				return;
			}
			if (!Z_stristr_fast(existing.Get(), "particles/econ/"))
			{
				Warning("*** WARNING: Remap entry for '%s' -> '%s' conflicts with existing value of '%s' (ignoring)\n",
				        CDisplayPath(oldName).Get(), CDisplayPath(newPath).Get(), CDisplayPath(existing.Get()).Get());
				return;
			}
			Warning("*** WARNING: Remap entry for '%s' -> '%s' conflicts with existing value of '%s' (replacing)\n",
			        CDisplayPath(oldName).Get(), CDisplayPath(newPath).Get(), CDisplayPath(existing.Get()).Get());
		}
		block = s_pModTable->FindKey(type, true);
	}
	SetNamed(block, oldName, newPath);
	if (itemTypeBlock)
		NoteItemFolderName(itemTypeBlock, block, oldName);
	s_bDirty = true;
	if (writeNow)
		WriteNameRemapTables();
}

void ReplaceRemapEntry(const char* type, const char* oldName, const char* newPathOfEntry, const char* replacement,
                       bool writeNow)
{
	if (!s_pModTable || !type || !oldName || !newPathOfEntry || !replacement)
		return;
	KeyValues* block = nullptr;
	KeyValues* itemTypeBlock = nullptr;
	if (Z_stristr_fast(newPathOfEntry, "particles/econ/"))
	{
		CBufferString folder;
		EconFolderOf(newPathOfEntry, folder);
		char existing[260];
		if (!FindItemFolderEntry(folder.Get(), type, oldName, existing, sizeof(existing)))
		{
			Warning("*** WARNING: Remap entry to replace '%s' does not exist (skipping)\n",
			        CDisplayPath(oldName).Get());
			return;
		}
		Msg("Replacing entry: %s with %s\n", CDisplayPath(existing).Get(), CDisplayPath(replacement).Get());
		itemTypeBlock = s_pEconItemsTable->FindKey(type, true);
		block = FindOrAddNamed(itemTypeBlock, folder.Get());
	}
	else
	{
		const char* existing = FindEntry(s_pModTable, type, oldName);
		if (!existing)
		{
			Warning("*** WARNING: Remap entry to replace '%s' does not exist. (skipping)\n",
			        CDisplayPath(oldName).Get());
			return;
		}
		Msg("Replacing entry: %s with %s\n", CDisplayPath(existing).Get(), CDisplayPath(replacement).Get());
		block = s_pModTable->FindKey(type);
	}
	SetNamed(block, oldName, replacement);
	if (itemTypeBlock)
		NoteItemFolderName(itemTypeBlock, block, oldName);
	s_bDirty = true;
	if (writeNow)
		WriteNameRemapTables();
}


bool LookupEconItemsRemap(const char* pathOrFolder, const char* type, const char* oldName, char* out, uint32 outSize)
{
	if (!s_pEconItemsTable || !pathOrFolder || !type || !oldName)
		return false;
	CBufferString folder;
	if (Z_IsAbsolutePath(pathOrFolder))
	{
		if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePathEx(pathOrFolder, "EXPORT_GAME", folder))
			return false;
	}
	else
		folder.Set(pathOrFolder);
	if (Z_GetFileExtension(folder.Get()))
		folder.ShortenPath();
	folder.FixSlashes('\\');
	while (folder.Length() > 0 && folder.Get()[folder.Length() - 1] == '\\')
		folder.Truncate(folder.Length() - 1);
	return FindItemFolderEntry(folder.Get(), type, oldName, out, outSize);
}

int NameRemapTable_LookupGeneral(const char* type, const char* oldName, char* out, uint32 outSize, bool verbose)
{
	int count = 0;
	if (s_pEconItemsTable)
	{
		if (KeyValues* typeBlock = s_pEconItemsTable->FindKey(type))
		{
			// A name with '/' is a path of keys, and an empty one the folder itself: those ask every folder.
			const bool indexed = *oldName && !std::strchr(oldName, '/');
			std::vector<KeyValues*> candidates;
			if (indexed)
			{
				ItemFolderIndex_t& index = ItemFolderIndexOf(typeBlock);
				const auto holding = index.m_FoldersHolding.find(LoweredName(oldName));
				if (holding != index.m_FoldersHolding.end())
				{
					for (const int order : holding->second)
						candidates.push_back(index.m_Folders[size_t(order)]);
				}
			}
			else
			{
				for (KeyValues* folder = typeBlock->GetFirstTrueSubKey(); folder; folder = folder->GetNextTrueSubKey())
					candidates.push_back(folder);
			}
			for (KeyValues* folder : candidates)
			{
				if (folder->GetDataType() != KeyValues::TYPE_NONE)
					continue;
				KeyValues* entry = FindNamed(folder, oldName);
				if (!entry || entry->GetDataType() == KeyValues::TYPE_NONE)
					continue;
				CopyOut(entry->GetString(), out, outSize);
				++count;
				if (verbose)
					Log_Msg(LOG_QUARN1IMPORT, "NameRemapTable_LookupGeneral: Found econ remap key %s->%s\n",
					        CDisplayPath(oldName).Get(), CDisplayPath(entry->GetString()).Get());
			}
		}
	}
	if (const char* value = FindEntry(s_pModTable, type, oldName))
	{
		CopyOut(value, out, outSize);
		if (verbose)
			Log_Msg(LOG_QUARN1IMPORT, "NameRemapTable_LookupGeneral: Found mod remap key %s->%s\n",
			        CDisplayPath(oldName).Get(), CDisplayPath(value).Get());
		return count + 1;
	}
	if (const char* value = FindEntry(s_pBaseModTable, type, oldName))
	{
		CopyOut(value, out, outSize);
		if (verbose)
			Log_Msg(LOG_QUARN1IMPORT, "NameRemapTable_LookupGeneral: Found basemod remap key %s->%s\n",
			        CDisplayPath(oldName).Get(), CDisplayPath(value).Get());
		return count + 1;
	}
	return count;
}

bool NameRemapTable_LookupParticleSystem(const char* pathOrFolder, const char* /*type*/, const char* oldName, char* out,
                                         uint32 outSize)
{
	KeyValues* table = nullptr;
	if (pathOrFolder)
	{
		if (LookupEconItemsRemap(pathOrFolder, "zpcf", oldName, out, outSize))
			return true;
		table = s_pModTable;
	}
	else
	{
		if (const char* value = FindEntry(s_pModTable, "zpcf", oldName))
		{
			CopyOut(value, out, outSize);
			return true;
		}
		table = s_pBaseModTable;
	}
	if (const char* value = FindEntry(table, "zpcf", oldName))
	{
		CopyOut(value, out, outSize);
		return true;
	}
	if (NameRemapTable_LookupGeneral("zpcf", oldName, out, outSize, false) == 1)
		return true;
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, Color(255, 0, 0),
	                  "WARNING: Failed to find quarn 2 file for particle system %s\n", CDisplayPath(oldName).Get());
	return false;
}

void WriteNameRemapTables()
{
	if (CommandLine()->HasParm(CUtlStringToken("-workshop")) || !s_bDirty || !s_pModTable || !g_pFullFileSystem)
		return;
	CBufferString folder;
	if (!g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &folder, 1))
		return;
	SaveTable(s_pModTable, folder.Get(), QUARN1IMPORT_NAME_REMAP_TABLE_FILE);
	if (s_pEconItemsTable)
		SaveTable(s_pEconItemsTable, folder.Get(), QUARN1IMPORT_ECONITEMS_REMAP_TABLE_FILE);
	s_bDirty = false;
}

void FreeNameRemapTables()
{
	for (KeyValues** table : {&s_pModTable, &s_pBaseModTable, &s_pEconItemsTable})
	{
		if (*table)
			(*table)->deleteThis();
		*table = nullptr;
	}
	s_BlockIndexes.clear();
	s_ItemFolderIndexes.clear();
	s_bDirty = false;
}
