/*
 * Looks up the old textures a material names and lets them decide whether the material joins the
 * import list or counts as changed. Both questions walk the material's KeyValues through
 * ForEachOldTexture and differ only in the search path and in the visitor that ends the walk. Each
 * material is loaded into a KeyValues of its own, which is released with deleteThis whether or not
 * the load succeeded. The shader tallies read tables filled elsewhere, so they show only what has
 * been counted by the time they are printed.
 */
#include "materialsteps.h"

#include "blacklist.h"
#include "filelist.h"
#include "importerlogging.h"

#include <p4lib/ip4.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialconversion.h>
#include <quarn1importlib/ztfconversion.h>

#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
std::vector<std::string> Folders(const char* pathID)
{
	CUtlVector<CUtlString> list;
	GetSearchPathList(list, false, pathID);
	std::vector<std::string> folders;
	// An empty entry is dropped because callers append to the folder: "" would turn into
	// "/materials".
	for (int i = 0; i < list.Count(); ++i)
		if (!list[i].IsEmpty())
			folders.push_back(list[i].Get());
	return folders;
}

// Calls visit with the old texture file path of every string value of the material (at any depth) that names an
// old texture present on pathID; stops when visit returns true.
bool ForEachOldTexture(KeyValues* block, const char* pathID, const std::function<bool(const char*)>& visit)
{
	for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
	{
		// A key with subkeys counts as a block, and a true from inside it is passed straight up so
		// that the outer levels stop too.
		if (key->GetFirstSubKey())
		{
			if (ForEachOldTexture(key, pathID, visit))
				return true;
			continue;
		}
		if (key->GetDataType() != KeyValues::TYPE_STRING || !key->GetString()[0])
			continue;
		// Key names are not checked: any non-empty string is tried as a texture, and one that is
		// something else drops out when no such file exists on pathID.
		const CUtlString ztf = GetZTFPathForTexture(key->GetString());
		if (g_pFullFileSystem->FileExists(ztf.Get(), pathID) && visit(ztf.Get()))
			return true;
	}
	return false;
}

std::string LowerAsciiString(const char* text)
{
	std::string lower(text);
	for (char& c : lower)
		c = Z_ToLowerAscii(c);
	return lower;
}

// The import list's paths in one letter case, to ask of each material found whether it is listed already.
std::unordered_set<std::string> ListedPaths(const CUtlVector<CUtlString>& list)
{
	std::unordered_set<std::string> listed;
	listed.reserve(std::size_t(list.Count()));
	for (int i = 0; i < list.Count(); ++i)
		listed.insert(LowerAsciiString(list[i].Get()));
	return listed;
}

void PrintTally(const std::map<std::string, int>& table)
{
	// The map is ordered, so the lines come out by shader name and not by count.
	for (const auto& [shader, count] : table)
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::Cyan, "%7s %s\n", Z_PrettifyNum(count),
		                  CDisplayText(shader.c_str()).Get());
}
} // namespace

void AddDependentMaterialFiles(CUtlVector<CUtlString>& list, bool blacklist)
{
	if (!g_pFullFileSystem || !IsPeerMod() || !IsFullImport())
		return;
	const std::vector<std::string> leafiest = Folders("IMPORT_LEAFIEST_GAME");
	const std::unordered_set<std::string> listed = ListedPaths(list);
	CUtlVector<CUtlString> dependent;
	for (const std::string& folder : Folders("IMPORT_GAME"))
	{
		bool isLeafiest = false;
		// IMPORT_GAME can hold the leafiest folders as well; their materials are passed over, and
		// folder names are compared without regard to case.
		for (const std::string& leaf : leafiest)
			isLeafiest = isLeafiest || Z_stricmp_fast(leaf.c_str(), folder.c_str()) == 0;
		if (isLeafiest)
			continue;
		CUtlVector<CUtlString> materials;
		BuildFileList((folder + "/materials").c_str(), "*.zmt", nullptr, true, materials);
		for (int i = 0; i < materials.Count(); ++i)
		{
			KeyValues* material = new KeyValues("material");
			// The visitor returns true at once, so the first overriding texture settles the
			// answer. A material that fails to load counts as not overridden.
			const bool overridden =
			    material->LoadFromFile(g_pFullFileSystem, materials[i].Get(), nullptr) &&
			    ForEachOldTexture(material, "IMPORT_LEAFIEST_GAME", [](const char*) { return true; });
			material->deleteThis();
			if (overridden && !listed.count(LowerAsciiString(materials[i].Get())))
				dependent.AddToTail(materials[i]);
		}
	}
	// Only the collected files are passed on here, so entries that were in list before the call
	// are not filtered again.
	if (blacklist && dependent.Count() > 0)
		LoadBlackList(dependent);
	for (int i = 0; i < dependent.Count(); ++i)
		list.AddToTail(dependent[i]);
}

bool GetDependentAssetsZmt(const char* materialPath, int changelist)
{
	if (!g_pFullFileSystem || !g_pP4 || !materialPath)
		return false;
	KeyValues* material = new KeyValues("material");
	bool changed = false;
	if (material->LoadFromFile(g_pFullFileSystem, materialPath, nullptr))
		changed = ForEachOldTexture(material, "IMPORT_GAME",
		                            [changelist](const char* ztf)
		                            {
			                            CBufferString full;
			                            if (!g_pFullFileSystem->RelativePathToFullPath(ztf, "IMPORT_GAME", full))
				                            return false;
			                            const P4RevisionChangelist_t info = g_pP4->GetRevisionChangelist(full.Get());
			                            // The comparison is strict: with changelist 100, a texture
			                            // last changed in 100 does not count, while one changed in
			                            // 101 ends the walk with true. A status of 0 makes the
			                            // walk go on to the next texture.
			                            return info.m_nStatus != 0 && info.m_nChangelist > changelist;
		                            });
	material->deleteThis();
	return changed;
}

void PrintShaderTallies(bool shaderList)
{
	const std::map<std::string, int>& unknown = UnknownShaderTable();
	if (!unknown.empty())
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::White, "Found %d unknown quarn1 shaders:\n",
		                  static_cast<int>(unknown.size()));
		PrintTally(unknown);
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::White, "\n");
	}
	// Unlike the unknown tally, this one prints its heading and total even when the table is
	// empty.
	if (shaderList)
	{
		const std::map<std::string, int>& used = ShaderUseTable();
		LoggingSystem_LogDirect(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::White, "Unique Quarn 1 Shaders:\n");
		PrintTally(used);
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, ImportColors::White, "Found %d unique shaders\n\n",
		                  static_cast<int>(used.size()));
	}
}
