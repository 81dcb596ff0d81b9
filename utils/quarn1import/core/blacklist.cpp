#include "blacklist.h"

#include "importerlogging.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr const char* BLACKLIST_FILE = "quarn1import_blacklist.txt";
constexpr uint32 NO_EXTENSION = ~0u;

KeyValues* s_pBlackList = nullptr;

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

bool AnyIsStar(const CUtlVector<CUtlString>& parts)
{
	for (int i = 0; i < parts.Count(); ++i)
	{
		if (Z_stricmp_fast(parts[i].Get(), "*") == 0)
			return true;
	}
	return false;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// The list under filtering: every path lower-cased once for all passes, its extension found once. A pass walks the
// files still in from the last to the first (the order of its warnings) and marks removals; the survivors close
// ranks when the filter compacts (at the latest when it ends), so no pass moves the tail per removal.
class CBlacklistFilter
{
public:
	explicit CBlacklistFilter(CUtlVector<CUtlString>& list) : m_List(list) { Build(); }
	~CBlacklistFilter() { Compact(); }
	CBlacklistFilter(const CBlacklistFilter&) = delete;
	CBlacklistFilter& operator=(const CBlacklistFilter&) = delete;

	// shouldRemove (path, lowered path, lowered extension or null) -> bool.
	template <typename ShouldRemove_t> int Remove(ShouldRemove_t&& shouldRemove)
	{
		int removed = 0;
		for (int i = int(m_Offsets.size()) - 1; i >= 0; --i)
		{
			if (m_Removed[size_t(i)])
				continue;
			const char* lowered = m_Lowered.data() + m_Offsets[size_t(i)];
			const char* extension = m_Extensions[size_t(i)] == NO_EXTENSION ? nullptr : lowered + m_Extensions[size_t(i)];
			if (shouldRemove(m_List[i].Get(), lowered, extension))
			{
				m_Removed[size_t(i)] = true;
				++removed;
			}
		}
		m_nPending += removed;
		return removed;
	}

	// Drops the marked files from the list; the filter stays in step with it.
	void Compact()
	{
		if (m_nPending == 0)
			return;
		size_t write = 0;
		for (size_t read = 0; read < m_Offsets.size(); ++read)
		{
			if (m_Removed[read])
				continue;
			if (write != read)
			{
				m_List[int(write)] = std::move(m_List[int(read)]);
				m_Offsets[write] = m_Offsets[read];
				m_Extensions[write] = m_Extensions[read];
			}
			++write;
		}
		m_List.RemoveMultipleFromTail(int(m_Offsets.size() - write));
		m_Offsets.resize(write);
		m_Extensions.resize(write);
		m_Removed.assign(write, false);
		m_nPending = 0;
	}

	// After the list was changed by someone else.
	void Rebuild()
	{
		m_nPending = 0;
		Build();
	}

private:
	void Build()
	{
		const size_t count = size_t(m_List.Count());
		m_Offsets.resize(count);
		m_Extensions.resize(count);
		m_Removed.assign(count, false);
		std::vector<uint32> lengths(count);
		size_t total = 0;
		for (size_t i = 0; i < count; ++i)
		{
			lengths[i] = uint32(strlen(m_List[int(i)].Get()));
			m_Offsets[i] = uint32(total);
			total += lengths[i] + 1;
		}
		m_Lowered.resize(total);
		for (size_t i = 0; i < count; ++i)
		{
			const char* path = m_List[int(i)].Get();
			const char* extension = Z_GetFileExtension(path);
			m_Extensions[i] = extension ? uint32(extension - path) : NO_EXTENSION;
			char* lowered = m_Lowered.data() + m_Offsets[i];
			for (uint32 c = 0; c <= lengths[i]; ++c)
				lowered[c] = LowerAscii(path[c]);
		}
	}

	CUtlVector<CUtlString>& m_List;
	std::string m_Lowered;
	std::vector<uint32> m_Offsets;
	std::vector<uint32> m_Extensions;
	std::vector<bool> m_Removed;
	int m_nPending = 0;
};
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

namespace
{
int BlacklistFilesOfAssetType(const char* assetType, CBlacklistFilter& filter)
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
	CBufferString loweredType;
	Lower(assetType, loweredType);
	LowerAll(entries);
	LowerAll(exceptions);
	return filter.Remove([&](const char* path, const char* lowered, const char* extension) {
		if (!anyType && !strstr(extension ? extension : "", loweredType.Get()))
			return false;
		if (ContainsAny(lowered, exceptions))
			return false;
		if (!removeAll && !ContainsAny(lowered, entries))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing blacklisted file from import %s \n", path);
		return true;
	});
}

int AutoBlackListFiles(CBlacklistFilter& filter)
{
	const int sounds = filter.Remove([](const char*, const char* lowered, const char*) {
		return strstr(lowered, "\\sound\\") && strstr(lowered, "\\content\\");
	});
	if (sounds > 0)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "Removed %d autoblacklisted sound files from import (sounds are imported from GAME) \n", sounds);

	const int materials = filter.Remove([](const char* path, const char* lowered, const char*) {
		if (!strstr(lowered, "zmt") || !(strstr(lowered, "materialsrc\\") || strstr(lowered, "\\content\\")))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "Removing autoblacklisted material %s because it is in CONTENT and would never have run.\n", path);
		return true;
	});

	const int models = filter.Remove([](const char* path, const char* lowered, const char*) {
		if (!strstr(lowered, "\\models\\") || !strstr(lowered, "\\content\\"))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing autoblacklisted model file %s because it is in CONTENT.\n",
		                  path);
		return true;
	});

	const int addons = filter.Remove([](const char* path, const char* lowered, const char*) {
		if (!strstr(lowered, "addons\\"))
			return false;
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, "Removing autoblacklisted file %s because it is in addons.\n", path);
		return true;
	});
	return sounds + materials + models + addons;
}
} // namespace

int BlacklistFilesOfAssetType(const char* assetType, CUtlVector<CUtlString>& list)
{
	CBlacklistFilter filter(list);
	return BlacklistFilesOfAssetType(assetType, filter);
}

int AutoBlackListFiles(CUtlVector<CUtlString>& list)
{
	CBlacklistFilter filter(list);
	return AutoBlackListFiles(filter);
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
	CBlacklistFilter filter(list);
	for (int i = 0; i < assetTypes.Count(); ++i)
		BlacklistFilesOfAssetType(assetTypes[i].Get(), filter);
	AutoBlackListFiles(filter);

	filter.Compact();
	const int before = list.Count();
	AutoBlackListMaterials(list);
	if (list.Count() != before)
		filter.Rebuild();

	filter.Remove([](const char* path, const char*, const char* extension) {
		if (extension)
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
