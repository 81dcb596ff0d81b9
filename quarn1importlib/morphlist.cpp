#include <quarn1importlib/morphlist.h>

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/materialkeys.h>
#include <quarn1importlib/ztfconversion.h>

#include <p4lib/p4file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_lower.h>
#include <plinth0/strtools_text.h>

#include <cstring>
#include <string>
#include <unordered_set>

namespace
{
constexpr const char* kMorphListFile = "morph_zmat_list.txt";
KeyValues* s_pMorphList = nullptr;
bool s_bMorphListTried = false;
// Every material of a run asks whether it is in the list: the list's values are kept as a set as well, in the form
// a path is compared in (at most 259 characters, letter case folded), so a question does not walk the whole list.
std::unordered_set<std::string> s_MorphIndex;

void IndexEntry(KeyValues* key)
{
	if (!key->GetFirstSubKey())
		s_MorphIndex.insert(Z_LowerAsciiCopy(key->GetString(), 259));
}

void IndexList()
{
	s_MorphIndex.clear();
	for (KeyValues* key = s_pMorphList->GetFirstSubKey(); key; key = key->GetNextKey())
		IndexEntry(key);
}

bool FailLoad()
{
	if (s_pMorphList)
		s_pMorphList->deleteThis();
	s_pMorphList = nullptr;
	s_MorphIndex.clear();
	return false;
}

bool LoadFrom(const char* pathID)
{
	if (!g_pFullFileSystem->FileExists(kMorphListFile, pathID))
		return true;
	if (s_pMorphList->LoadFromFile(g_pFullFileSystem, kMorphListFile, pathID))
	{
		IndexList();
		return true;
	}
	Log_Warning(LOG_ZMTTOZMAT, "LoadMorphList: Failed to load morph zmat list file '%s'!\n", kMorphListFile);
	return FailLoad();
}
} // namespace

bool LoadMorphList()
{
	if (s_pMorphList)
		return true;
	if (s_bMorphListTried || !g_pFullFileSystem)
		return false;
	s_bMorphListTried = true;
	s_pMorphList = new KeyValues("morph_manifest");
	s_MorphIndex.clear();
	if (IsPeerMod() && IsFullImport())
	{
		// A full import of a peer mod starts from the list of the content it builds on.
		if (g_pFullFileSystem->FileExists(kMorphListFile, "EXPORT_LEAFIEST_CONTENT"))
		{
			g_pFullFileSystem->SetFileWritable(kMorphListFile, true, "EXPORT_LEAFIEST_CONTENT");
			if (!g_pFullFileSystem->RemoveFile(kMorphListFile, "EXPORT_LEAFIEST_CONTENT"))
			{
				Log_Warning(LOG_ZMTTOZMAT,
				            "LoadMorphList: Failed to delete morph zmat list file '%s' from leafiest mod!\n",
				            kMorphListFile);
				return FailLoad();
			}
		}
		return LoadFrom("CONTENT");
	}
	return LoadFrom("EXPORT_CONTENT");
}

void FreeMorphList()
{
	if (s_pMorphList)
		s_pMorphList->deleteThis();
	s_pMorphList = nullptr;
	s_MorphIndex.clear();
	s_bMorphListTried = false;
}

bool IsInMorphList(const char* newMaterialPath)
{
	if (!newMaterialPath || !LoadMorphList())
		return false;
	return s_MorphIndex.count(Z_LowerAsciiCopy(newMaterialPath)) != 0;
}

void AddToMorphList(const char* newMaterialPath, const char* /*shaderName*/, bool save)
{
	if (!newMaterialPath || !LoadMorphList() || IsInMorphList(newMaterialPath))
		return;
	// The root gains one "file" key at its end. Appended directly: a block elided into the root would be looked for
	// from the root's first key, and the append after it as well, for every material added.
	s_pMorphList->AddKey("file")->SetString(nullptr, newMaterialPath);
	s_MorphIndex.insert(Z_LowerAsciiCopy(newMaterialPath, 259));
	if (!save)
		return;
	CBufferString folder;
	if (!g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &folder, 1) || folder.IsEmpty())
		return;
	std::string path = folder.Get();
	if (!path.empty() && path.back() != '/' && path.back() != '\\')
		path += '/';
	path += kMorphListFile;
	CP4File file(path.c_str());
	const int status = file.GetStatus();
	if (status == 2)
		file.OpenForEdit();
	s_pMorphList->SaveToFile(g_pFullFileSystem, path.c_str(), nullptr);
	if (status != 1 && status != 2)
		file.OpenForAdd();
}

bool GetZTFDimensions(const char* keyName, KeyValues* material, int& width, int& height)
{
	const char* texture = FindMaterialKeyString(material, keyName);
	return texture && GetZTFDimensions(texture, width, height);
}

bool GetMappingDimensionsForZMT(const char* materialPath, int& width, int& height)
{
	width = height = 16;
	KeyValues* material = new KeyValues("material");
	if (!g_pFullFileSystem || !material->LoadFromFile(g_pFullFileSystem, materialPath, "IMPORT_GAME"))
	{
		material->deleteThis();
		Log_Warning(LOG_ZMTTOZMAT, "GetMappingDimensionsForZMT: can't open \"%s\"\n", CDisplayPath(materialPath).Get());
		return false;
	}
	width = height = 64;
	bool found = false;
	for (const char* key : {"$flowmap", "$basetexture", "$envmapmask", "$bumpmap", "$dudvmap", "$normalmap"})
	{
		int w = 0, h = 0;
		if (GetZTFDimensions(key, material, w, h))
		{
			width = w;
			height = h;
			found = true;
			break;
		}
	}
	material->deleteThis();
	if (!found)
		Log_Warning(LOG_ZMTTOZMAT, "GetMappingDimensionsForZMT: Couldn't get mapping dimensions for %s\n",
		            CDisplayPath(materialPath).Get());
	return found;
}
