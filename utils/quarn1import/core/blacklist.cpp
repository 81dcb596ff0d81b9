#include "blacklist.h"

#include "importerlogging.h"
#include "listfilter.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstring>

namespace
{
constexpr const char* BLACKLIST_FILE = "quarn1import_blacklist.txt";

KeyValues* s_pBlackList = nullptr;

bool ContainsNoCase(const char* text, const char* part) { return Z_stristr_fast(text, part) != nullptr; }

// Paths and parts are compared case-blind; lowering both once turns every test into a plain substring search.
void Lower(const char* text, CBufferString& out)
{
	out.Set(text);
	out.ToLowerFast();
}

void LowerAll(CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		CBufferString lowered;
		Lower(parts[i].Get(), lowered);
		parts[i].Set(lowered.Get());
	}
}

// parts lower-cased already.
bool ContainsAny(const char* loweredPath, const CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		if (strstr(loweredPath, parts[i].Get()))
			return true;
	}
	return false;
}

bool ContainsLowered(const CBufferString& loweredPath, const char* loweredPart)
{
	return strstr(loweredPath.Get(), loweredPart) != nullptr;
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
	LowerAll(entries);
	LowerAll(exceptions);
	return RemoveFromFileList(list, [&](int, const char* path) {
		if (!anyType && !ContainsNoCase(Z_GetFileExtensionSafe(path), assetType))
			return false;
		CBufferString lowered;
		Lower(path, lowered);
		if (ContainsAny(lowered.Get(), exceptions))
			return false;
		if (!removeAll && !ContainsAny(lowered.Get(), entries))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing blacklisted file from import %s \n", path);
		return true;
	});
}

int AutoBlackListFiles(CUtlVector<CUtlString>& list)
{
	const int sounds = RemoveFromFileList(list, [](int, const char* path) {
		CBufferString lowered;
		Lower(path, lowered);
		return ContainsLowered(lowered, "\\sound\\") && ContainsLowered(lowered, "\\content\\");
	});
	if (sounds > 0)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "Removed %d autoblacklisted sound files from import (sounds are imported from GAME) \n", sounds);

	const int materials = RemoveFromFileList(list, [](int, const char* path) {
		CBufferString lowered;
		Lower(path, lowered);
		if (!ContainsLowered(lowered, "zmt") ||
		    !(ContainsLowered(lowered, "materialsrc\\") || ContainsLowered(lowered, "\\content\\")))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "Removing autoblacklisted material %s because it is in CONTENT and would never have run.\n", path);
		return true;
	});

	const int models = RemoveFromFileList(list, [](int, const char* path) {
		CBufferString lowered;
		Lower(path, lowered);
		if (!ContainsLowered(lowered, "\\models\\") || !ContainsLowered(lowered, "\\content\\"))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing autoblacklisted model file %s because it is in CONTENT.\n",
		                  path);
		return true;
	});

	const int addons = RemoveFromFileList(list, [](int, const char* path) {
		CBufferString lowered;
		Lower(path, lowered);
		if (!ContainsLowered(lowered, "addons\\"))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing autoblacklisted file %s because it is in addons.\n", path);
		return true;
	});
	return sounds + materials + models + addons;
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

	RemoveFromFileList(list, [](int, const char* path) {
		if (Z_GetFileExtension(path))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Blacklisting file with no extension! %s\n", path);
		return true;
	});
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
	if (!typeListed)
		return false;
	LowerAll(exceptions);
	LowerAll(values);
	CBufferString lowered;
	Lower(path, lowered);
	if (ContainsAny(lowered.Get(), exceptions))
		return false;
	return AnyIsStar(values) || ContainsAny(lowered.Get(), values);
}
