#include "blacklist.h"

#include "importerlogging.h"

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

namespace
{
constexpr const char* BLACKLIST_FILE = "quarn1import_blacklist.txt";

KeyValues* s_pBlackList = nullptr;

bool ContainsNoCase(const char* text, const char* part) { return Z_stristr_fast(text, part) != nullptr; }

bool ContainsAny(const char* path, const CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		if (ContainsNoCase(path, parts[i].Get()))
			return true;
	}
	return false;
}

bool AnyIsStar(const CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		if (Z_stricmp_fast(parts[i].Get(), "*") == 0)
			return true;
	}
	return false;
}
} // namespace

void SetCurrentBlackList(KeyValues* tree)
{
	if (s_pBlackList && s_pBlackList != tree)
		s_pBlackList->deleteThis();
	s_pBlackList = tree;
}

KeyValues* GetCurrentBlackList() { return s_pBlackList; }

void FreeBlackList() { SetCurrentBlackList(nullptr); }

void AddBlacklistedParticleSystem(const char* /*name*/)
{
	// Inert until the particle conversion lands: it owns the list of blacklisted particle systems.
}

int BlacklistFilesOfAssetType(const char* assetType, CUtlVector<CUtlString>& list)
{
	if (!s_pBlackList || !s_pBlackList->GetFirstSubKey())
		return 0;

	const bool isParticleSystem = Z_stricmp_fast(assetType, "particlesystem") == 0;
	CUtlVector<CUtlString> entries;
	CUtlVector<CUtlString> exceptions;
	const char* lastNonException = "";
	for (KeyValues* key = s_pBlackList->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		const char* name = key->GetName();
		if (Z_stricmp_fast(name, "exception") == 0)
		{
			if (Z_stricmp_fast(lastNonException, "*") == 0 || Z_stricmp_fast(lastNonException, assetType) == 0)
				exceptions.AddToTail(CUtlString(key->GetString()));
			continue;
		}
		lastNonException = name;
		if (Z_stricmp_fast(name, assetType) != 0)
			continue;
		if (isParticleSystem)
			AddBlacklistedParticleSystem(key->GetString());
		else
			entries.AddToTail(CUtlString(key->GetString()));
	}
	if (entries.Count() == 0)
		return 0;

	const bool anyType = Z_stricmp_fast(assetType, "*") == 0;
	const bool removeAll = AnyIsStar(entries);
	int removed = 0;
	for (int i = list.Count() - 1; i >= 0; --i)
	{
		const char* path = list[i].Get();
		if (!anyType && !ContainsNoCase(Z_GetFileExtensionSafe(path), assetType))
			continue;
		if (ContainsAny(path, exceptions))
			continue;
		if (removeAll || ContainsAny(path, entries))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing blacklisted file from import %s \n", path);
			list.Remove(i);
			++removed;
		}
	}
	return removed;
}

int AutoBlackListFiles(CUtlVector<CUtlString>& list)
{
	int total = 0;

	int sounds = 0;
	for (int i = list.Count() - 1; i >= 0; --i)
	{
		const char* path = list[i].Get();
		if (ContainsNoCase(path, "\\sound\\") && ContainsNoCase(path, "\\content\\"))
		{
			list.Remove(i);
			++sounds;
		}
	}
	if (sounds > 0)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "Removed %d autoblacklisted sound files from import (sounds are imported from GAME) \n", sounds);
	total += sounds;

	for (int i = list.Count() - 1; i >= 0; --i)
	{
		const char* path = list[i].Get();
		if (ContainsNoCase(path, "zmt") && (ContainsNoCase(path, "materialsrc\\") || ContainsNoCase(path, "\\content\\")))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "Removing autoblacklisted material %s because it is in CONTENT and would never have run.\n",
			                  path);
			list.Remove(i);
			++total;
		}
	}

	for (int i = list.Count() - 1; i >= 0; --i)
	{
		const char* path = list[i].Get();
		if (ContainsNoCase(path, "\\models\\") && ContainsNoCase(path, "\\content\\"))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "Removing autoblacklisted model file %s because it is in CONTENT.\n", path);
			list.Remove(i);
			++total;
		}
	}

	for (int i = list.Count() - 1; i >= 0; --i)
	{
		const char* path = list[i].Get();
		if (ContainsNoCase(path, "addons\\"))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "Removing autoblacklisted file %s because it is in addons.\n", path);
			list.Remove(i);
			++total;
		}
	}
	return total;
}

int AutoBlackListMaterials(CUtlVector<CUtlString>& /*list*/)
{
	// Inert until the material conversion lands: deciding needs its choice of a new shader for each material, and
	// without it no material may be dropped.
	return 0;
}

void ApplyBlackList(CUtlVector<CUtlString>& list)
{
	CUtlVector<CUtlString> assetTypes;
	if (s_pBlackList)
	{
		for (KeyValues* key = s_pBlackList->GetFirstSubKey(); key; key = key->GetNextKey())
		{
			if (Z_stristr_fast(key->GetName(), "assetType"))
				assetTypes.AddToTail(CUtlString(key->GetString()));
		}
	}
	for (int i = 0; i < assetTypes.Count(); ++i)
		BlacklistFilesOfAssetType(assetTypes[i].Get(), list);

	AutoBlackListFiles(list);
	AutoBlackListMaterials(list);

	for (int i = list.Count() - 1; i >= 0; --i)
	{
		if (!Z_GetFileExtension(list[i].Get()))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Blacklisting file with no extension! %s\n", list[i].Get());
			list.Remove(i);
		}
	}
}

bool LoadBlackList(CUtlVector<CUtlString>& list)
{
	KeyValues* tree = new KeyValues("blacklist");
	SetCurrentBlackList(tree);
	if (!g_pFullFileSystem || !tree->LoadFromFile(g_pFullFileSystem, BLACKLIST_FILE, "GAME"))
	{
		Log_Error(LOG_QUARN1IMPORT, "Failed to load quarn1import_blacklist.txt!!\n");
		FreeBlackList();
		return false;
	}
	ApplyBlackList(list);
	return true;
}

bool IsFileBlacklisted(const char* path)
{
	if (!s_pBlackList)
		return false;
	const char* extension = Z_GetFileExtensionSafe(path);
	CUtlVector<CUtlString> exceptions;
	CUtlVector<CUtlString> values;
	bool typeListed = false;
	for (KeyValues* key = s_pBlackList->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (Z_stricmp_fast(key->GetName(), "exception") == 0)
			exceptions.AddToTail(CUtlString(key->GetString()));
		else if (Z_stricmp_fast(key->GetName(), extension) == 0)
		{
			typeListed = true;
			values.AddToTail(CUtlString(key->GetString()));
		}
	}
	if (!typeListed || ContainsAny(path, exceptions))
		return false;
	return AnyIsStar(values) || ContainsAny(path, values);
}
