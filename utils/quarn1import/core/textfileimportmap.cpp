#include "textfileimportmap.h"

#include "importerlogging.h"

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
} // namespace

CTextFileImportMap::~CTextFileImportMap() { SetTree(nullptr); }

void CTextFileImportMap::SetTree(KeyValues* tree)
{
	if (m_pTree)
		m_pTree->deleteThis();
	m_pTree = tree;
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
	for (KeyValues* key = m_pTree->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		if (IsAssetTypeKey(key) && Z_stricmp_fast(key->GetString(), extension) == 0)
			return true;
	}
	return false;
}

bool DoesImportRuleMatchPath(KeyValues* rule, const char* path)
{
	const char* pattern = rule->GetName();
	const char* star = strchr(pattern, '*');
	if (star && star != pattern)
	{
		// "before*after": both parts anywhere in the path, in either order.
		const CUtlString before(pattern, static_cast<int>(star - pattern));
		return ContainsNoCase(path, before.Get()) && ContainsNoCase(path, star + 1);
	}

	const char* found = Z_stristr_fast(path, pattern);
	if (!found)
		return false;
	KeyValues* recurse = rule->FindKey("recurse");
	if (!recurse)
		return true;
	if (recurse->GetInt() != 0)
		return false;
	// Directly under the pattern: what follows its first occurrence is the file name itself.
	const char* rest = found + strlen(pattern);
	return Z_stricmp_fast(Z_UnqualifiedFileName(path), rest) == 0;
}

KeyValues* CTextFileImportMap::FindRule(const char* path, const DispatchContext_t& context) const
{
	if (!m_pTree)
		return nullptr;
	KeyValues* key = m_pTree->GetFirstSubKey();
	while (key && IsAssetTypeKey(key))
		key = key->GetNextKey();
	for (; key; key = key->GetNextKey())
	{
		if (!DoesImportRuleMatchPath(key, path))
			continue;
		if (!key->FindKey("importfunc"))
			continue;
		KeyValues* mod = key->FindKey("mod");
		if (mod && Z_stricmp_fast(mod->GetString(), context.m_pNewModName ? context.m_pNewModName : "") != 0)
			continue;
		return key;
	}
	return nullptr;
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
