// Loading a mod's game data as its gameinfo names it: unit and item definitions, then the game-data files.
#include <gamedata/gamedata.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_files.h>
#include <plinth0/splitstring.h>
#include <plinth0/strtools_text.h>

#include <string>
#include <unordered_map>

namespace
{
bool Fail(CBufferString* errorText, const char* message)
{
	if (errorText)
		errorText->Set(message);
	else
		Warning("%s", message);
	return false;
}

// The sub-key of that whole name, ignoring case. KeyValues::FindKey reads a '/' as a step into a block, and the
// names of definitions and of their keys may hold one.
KeyValues* FindSubKeyNamed(const KeyValues* parent, const char* name)
{
	for (KeyValues* key = parent->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (Z_stricmp_fast(key->GetName(), name) == 0)
			return key;
	}
	return nullptr;
}

// Fills target with every key of source it lacks, descending into the blocks both have (an empty block of the
// target too: it is a key the target has, not one it lacks). A value is never replaced by a block.
void MergeMissingKeys(KeyValues* target, const KeyValues* source)
{
	for (const KeyValues* key = source->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		KeyValues* existing = FindSubKeyNamed(target, key->GetName());
		if (!existing)
			target->AddSubKey(key->MakeCopy());
		else if (existing->GetDataType() == KeyValues::TYPE_NONE && key->GetFirstSubKey())
			MergeMissingKeys(existing, key);
	}
}

// Our file system reads a null path ID as the current folder, not as every search path: the game's search paths
// are asked by name first.
bool ExistsOnASearchPath(const char* name)
{
	if (!g_pFullFileSystem)
		return Plat_FileExists(name);
	return g_pFullFileSystem->FileExists(name, "GAME") || g_pFullFileSystem->FileExists(name, "MOD") ||
		   g_pFullFileSystem->FileExists(name, nullptr);
}

void CollectDefinitionFiles(const char* path, CUtlVector<CUtlString>& files)
{
	if (!g_pFullFileSystem || !g_pFullFileSystem->IsDirectory(path, "GAME"))
	{
		files.AddToTail(CUtlString(path));
		return;
	}
	CBufferString wildcard(path);
	wildcard.FixSlashes('/');
	wildcard.Append("/*");
	FileFindHandle_t handle;
	for (const char* name = g_pFullFileSystem->FindFirstEx(wildcard.Get(), "GAME", &handle); name;
		 name = g_pFullFileSystem->FindNext(handle))
	{
		const char* dot = std::strrchr(name, '.');
		if (g_pFullFileSystem->FindIsDirectory(handle) || !dot || Z_stricmp_fast(dot + 1, "txt") != 0)
			continue;
		CUtlString file(path);
		file.Append("/");
		file.Append(name);
		files.AddToTail(file);
	}
	g_pFullFileSystem->FindClose(handle);
}
} // namespace

bool GameData::LoadUnits(const char* path)
{
	return LoadKeyDefinitions(path, true);
}

bool GameData::LoadItems(const char* path)
{
	return LoadKeyDefinitions(path, false);
}

bool GameData::LoadKeyDefinitions(const char* path, bool units)
{
	KeyValues*& tree = units ? m_pUnits : m_pItems;
	if (!tree)
		tree = new KeyValues(units ? "Units" : "Items");
	CUtlVector<CUtlString> files;
	CollectDefinitionFiles(path ? path : "", files);

	// Every file must load for the call to succeed, not just the last.
	bool allLoaded = true;
	for (const CUtlString& file : files)
	{
		KeyValues* loaded = new KeyValues(units ? "UnitFile" : "ItemFile");
		if (loaded->LoadFromFile(g_pFullFileSystem, file.Get(), "GAME"))
		{
			loaded->FindAndDeleteSubKey("Version");
			tree->MergeFrom(loaded, KeyValues::MERGE_KV_UPDATE);
		}
		else
		{
			Warning("Unable to load %s definition file %s!\n", units ? "unit" : "item", file.Get());
			allLoaded = false;
		}
		loaded->deleteThis();
	}

	// The entries by name, ignoring case, the first of a name winning: a base is found in one step however many
	// entries there are. Resolving bases adds keys inside entries, never entries, so the index stays true.
	std::unordered_map<std::string, const KeyValues*> entries;
	std::string lowered;
	const auto lower = [&lowered](const char* name) -> const std::string&
	{
		lowered.assign(name);
		for (char& c : lowered)
			c = Z_ToLowerAscii(c);
		return lowered;
	};
	for (const KeyValues* entry = tree->GetFirstSubKey(); entry; entry = entry->GetNextKey())
		entries.emplace(lower(entry->GetName()), entry);

	const char* baseKey = units ? "BaseUnit" : "BaseItem";
	for (KeyValues* entry = tree->GetFirstSubKey(); entry; entry = entry->GetNextKey())
	{
		const KeyValues* current = entry;
		for (int step = 0; step < 100; ++step)
		{
			const KeyValues* baseName = FindSubKeyNamed(current, baseKey);
			if (!baseName || baseName->GetFirstSubKey())
				break;
			const char* name = const_cast<KeyValues*>(baseName)->GetString();
			if (!name || !*name)
				break;
			const auto found = entries.find(lower(name));
			const KeyValues* base = found == entries.end() ? nullptr : found->second;
			if (!base)
			{
				if (units)
					Warning("BaseUnit \"%s\" in unit \"%s\" not found.\n", name, entry->GetName());
				else
					Warning("BaseItem \"%s\" in item \"%s\" not found.\n", name, entry->GetName());
				break;
			}
			MergeMissingKeys(entry, base);
			current = base;
		}
	}
	return allLoaded;
}

bool GameData::LoadFromGameInfo(CBufferString* errorText, bool collectErrors)
{
	Clear();
	if (!g_pApplication)
		return Fail(errorText, "g_pApplication is not yet initialized!\n");
	KeyValues* gameInfo = g_pApplication->GetGameInfo();
	if (!gameInfo)
		return Fail(errorText, "The gameinfo.gi file is missing or incomplete!\n");
	KeyValues* block = gameInfo->FindKey("Dravik");
	if (!block)
		return Fail(errorText, "Failed to find the Dravik block in the gameinfo.gi file!\n");

	const KeyValues* unitsKey = block->FindKey("UnitsFiles");
	if (unitsKey && !unitsKey->GetFirstSubKey())
	{
		CSplitString pieces(block->GetString("UnitsFiles"), "; ");
		for (int i = 0; i < pieces.Count(); ++i)
			LoadUnits(pieces[i]);
	}
	const KeyValues* itemsKey = block->FindKey("ItemsFiles");
	if (itemsKey && !itemsKey->GetFirstSubKey())
	{
		CSplitString pieces(block->GetString("ItemsFiles"), "; ");
		for (int i = 0; i < pieces.Count(); ++i)
			LoadItems(pieces[i]);
	}

	CUtlVector<CUtlString> files;
	const char* fgd = block->GetString("fgd", "");
	if (fgd && *fgd)
		files.AddToTail(CUtlString(fgd));
	if (KeyValues* fgdFiles = block->FindKey("fgd_files"))
	{
		for (const KeyValues* key = fgdFiles->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			if (ExistsOnASearchPath(key->GetName()))
				files.AddToTail(CUtlString(key->GetName()));
		}
	}
	if (files.Count() == 0)
		return Fail(errorText, "Failed to find mod fgd file from the gameinfo.gi file!\n");

	// Every record is kept: the caller gets them on failure when it asked, and they are logged on success.
	CUtlVector<CUtlString> errors;
	for (const CUtlString& file : files)
	{
		m_pErrors = &errors;
		const bool loaded = LoadFGDFile(file.Get(), nullptr, nullptr);
		if (loaded)
			for (CGameDataClass* gameDataClass : m_Classes)
				gameDataClass->ResolveInheritance();
		m_pErrors = nullptr;
		if (loaded)
			continue;
		CUtlString message;
		message.Format("Failed to load FGD file '%s'.", file.Get());
		if (errorText)
		{
			errorText->Set(message.Get());
			if (collectErrors)
			{
				errorText->Append(" Encountered errors:\n\n");
				for (const CUtlString& error : errors)
				{
					errorText->Append(error.Get());
					errorText->Append("\n");
				}
			}
		}
		else
			Warning("%s", message.Get());
		return false;
	}
	for (const CUtlString& error : errors)
		Warning("%s", error.Get());
	return true;
}
