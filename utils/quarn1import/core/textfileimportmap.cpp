#include "textfileimportmap.h"

#include "importerlogging.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <utility>

namespace
{
constexpr const char* IMPORT_MAP_FILE = "quarn1import_txtmap.txt";

bool IsAssetTypeKey(const KeyValues* key) { return Z_stristr_fast(key->GetName(), "assetType") != nullptr; }

bool ContainsNoCase(const char* text, const char* part) { return Z_stristr_fast(text, part) != nullptr; }

const char* FileExtension(const char* path)
{
	const char* ext = Z_GetFileExtension(path);
	return ext ? ext : "";
}

CUtlString Lowered(const char* text, int length = -1)
{
	CBufferString lowered;
	if (length < 0)
		lowered.Set(text);
	else
		lowered.Set(CUtlString(text, length).Get());
	lowered.ToLowerFast();
	return CUtlString(lowered.Get());
}
} // namespace

CTextFileImportMap::~CTextFileImportMap() { SetTree(nullptr); }

void CTextFileImportMap::SetTree(KeyValues* tree)
{
	if (m_pTree)
		m_pTree->deleteThis();
	m_pTree = tree;
	Compile();
}

void CTextFileImportMap::Compile()
{
	m_AssetTypes.Purge();
	m_Rules.Purge();
	if (!m_pTree)
		return;
	KeyValues* key = m_pTree->GetFirstSubKey();
	for (KeyValues* type = key; type; type = type->GetNextKey())
	{
		if (IsAssetTypeKey(type))
			m_AssetTypes.AddToTail(Lowered(type->GetString()));
	}
	// Candidates run from the first key that is not an asset type to the end of the map.
	while (key && IsAssetTypeKey(key))
		key = key->GetNextKey();
	for (; key; key = key->GetNextKey())
	{
		CompiledRule_t& rule = m_Rules[m_Rules.AddToTail()];
		rule.m_pKey = key;
		const char* pattern = key->GetName();
		const char* star = strchr(pattern, '*');
		rule.m_bSplit = star && star != pattern;
		if (rule.m_bSplit)
		{
			rule.m_Before = Lowered(pattern, static_cast<int>(star - pattern));
			rule.m_After = Lowered(star + 1);
		}
		else
		{
			rule.m_Before = Lowered(pattern);
		}
		KeyValues* recurse = key->FindKey("recurse");
		rule.m_bHasRecurse = recurse != nullptr;
		rule.m_nRecurse = recurse ? recurse->GetInt() : 0;
		rule.m_bHasImportFunc = key->FindKey("importfunc") != nullptr;
		rule.m_pMod = key->FindKey("mod");
	}
}

KeyValues* CTextFileImportMap::FindRuleLowered(const char* loweredPath, const DispatchContext_t& context) const
{
	const char* loweredName = Z_UnqualifiedFileName(loweredPath);
	for (int i = 0; i < m_Rules.Count(); ++i)
	{
		const CompiledRule_t& rule = m_Rules[i];
		if (!rule.m_bHasImportFunc)
			continue;
		if (rule.m_bSplit)
		{
			if (!strstr(loweredPath, rule.m_Before.Get()) || !strstr(loweredPath, rule.m_After.Get()))
				continue;
		}
		else
		{
			const char* found = strstr(loweredPath, rule.m_Before.Get());
			if (!found)
				continue;
			if (rule.m_bHasRecurse && (rule.m_nRecurse != 0 || strcmp(loweredName, found + rule.m_Before.Length()) != 0))
				continue;
		}
		if (rule.m_pMod &&
		    Z_stricmp_fast(rule.m_pMod->GetString(), context.m_pNewModName ? context.m_pNewModName : "") != 0)
			continue;
		return rule.m_pKey;
	}
	return nullptr;
}

bool CTextFileImportMap::LoadFromText(const char* resourceName, const char* text)
{
	KeyValues* tree = new KeyValues("textFileImportMap");
	if (!tree->LoadFromBuffer(resourceName, text))
	{
		tree->deleteThis();
		return false;
	}
	SetTree(tree);
	return true;
}

bool CTextFileImportMap::IsKnownAssetType(const char* extension) const
{
	if (!m_pTree || !extension)
		return false;
	for (int i = 0; i < m_AssetTypes.Count(); ++i)
	{
		if (Z_stricmp_fast(m_AssetTypes[i].Get(), extension) == 0)
			return true;
	}
	return false;
}

KeyValues* CTextFileImportMap::FindRule(const char* path, const DispatchContext_t& context) const
{
	if (!m_pTree)
		return nullptr;
	return FindRuleLowered(Lowered(path).Get(), context);
}

ImportFunc_t CTextFileImportMap::GetImportFunction(const char* path, const DispatchContext_t& context) const
{
	const char* extension = Z_GetFileExtension(path);
	if (!extension || !IsKnownAssetType(extension))
		return nullptr;

	KeyValues* rule = FindRule(path, context);
	if (!rule)
		return nullptr;

	const char* converter = rule->GetString("importfunc");
	if (Z_stricmp_fast(converter, "integ") == 0)
	{
		const char* oldMod = context.m_pOldModName ? context.m_pOldModName : "";
		const char* fileName = Z_UnqualifiedFileName(path);
		if (!ContainsNoCase(path, "\\content\\") && oldMod[0] != '\0' &&
		    Z_strnicmp_fast(fileName, oldMod, static_cast<int>(strlen(oldMod))) == 0 &&
		    Z_stricmp_fast(extension, "txt") == 0)
		{
			return g_ImportFuncs[FindImportFuncRow("ImportRemapFileModName")].m_pFunction;
		}
		const char* source = rule->GetString("src");
		if (context.m_pfnFileInSearchPath && context.m_pfnFileInSearchPath(path, source, context.m_pUser))
			return ImportInteg;
		return nullptr;
	}

	const int row = FindImportFuncRow(converter);
	if (row < 0)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
		                  "quarn1import: Unable for find import func for importer \"%s\"\n", converter);
		return nullptr;
	}
	if (context.m_bPeerModParticles && Z_stricmp_fast(g_ImportFuncs[row].m_pName, "ImportPCFtoZPCF") == 0)
		return ImportPCFForPeerMod;
	return g_ImportFuncs[row].m_pFunction;
}

void CTextFileImportMap::SortByAssetTypeOrder(CUtlVector<CUtlString>& list, bool fullImport) const
{
	if (!m_pTree)
		return;
	int insertAt = 0;
	for (KeyValues* key = m_pTree->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		const bool counts = fullImport ? IsAssetTypeKey(key) : Z_stricmp_fast(key->GetName(), "assetTypeOrder") == 0;
		if (!counts)
			break;
		const char* extension = key->GetString();
		for (int i = insertAt; i < list.Count(); ++i)
		{
			if (Z_stricmp_fast(FileExtension(list[i].Get()), extension) != 0)
				continue;
			if (i != insertAt)
				std::swap(list[insertAt], list[i]);
			++insertAt;
			// Position i now holds the entry that was at the insertion point: look at it again.
			--i;
			if (i < insertAt - 1)
				i = insertAt - 1;
		}
	}
}

namespace
{
CTextFileImportMap s_ProcessImportMap;
DispatchContext_t s_ProcessDispatchContext;

bool EnsureProcessImportMapLoaded()
{
	if (s_ProcessImportMap.IsLoaded())
		return true;
	if (!g_pFullFileSystem)
		return false;
	KeyValues* tree = new KeyValues("textFileImportMap");
	if (!tree->LoadFromFile(g_pFullFileSystem, IMPORT_MAP_FILE, "GAME"))
	{
		tree->deleteThis();
		return false;
	}
	s_ProcessImportMap.SetTree(tree);
	return true;
}
} // namespace

CTextFileImportMap& GetProcessImportMap() { return s_ProcessImportMap; }

void SetProcessDispatchContext(const DispatchContext_t& context) { s_ProcessDispatchContext = context; }

const DispatchContext_t& GetProcessDispatchContext() { return s_ProcessDispatchContext; }

ImportFunc_t GetImportFunction(const char* path)
{
	const char* extension = Z_GetFileExtension(path);
	if (!extension)
		return nullptr;
	if (!EnsureProcessImportMapLoaded())
		return nullptr;
	return s_ProcessImportMap.GetImportFunction(path, s_ProcessDispatchContext);
}

void SortByAssetTypeOrder(CUtlVector<CUtlString>& list, bool fullImport)
{
	s_ProcessImportMap.SortByAssetTypeOrder(list, fullImport);
}

void FreeImportMap() { s_ProcessImportMap.Free(); }
