#include "particlesteps.h"

#include "filelist.h"
#include "importerlogging.h"

#include <pcf_to_quarn2/pcf_to_quarn2.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/particlematerials.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
const char* const kParticleManifest = "particles/particles_manifest.txt";

CUtlVector<CUtlString> s_ParticleNameLists[2];

std::string FirstFolder(const char* pathID)
{
	CBufferString folder;
	if (!g_pFullFileSystem || !g_pFullFileSystem->GetSearchPath(pathID, false, &folder, 1))
		return std::string();
	std::string text = folder.Get();
	while (!text.empty() && (text.back() == '/' || text.back() == '\\'))
		text.pop_back();
	return text;
}

// Every folder of pathID, without trailing separators.
std::vector<std::string> ParticleFolders(const char* pathID)
{
	CUtlVector<CUtlString> list;
	GetSearchPathList(list, false, pathID);
	std::vector<std::string> folders;
	for (int i = 0; i < list.Count(); ++i)
	{
		std::string folder = list[i].Get();
		while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
			folder.pop_back();
		if (!folder.empty())
			folders.push_back(folder);
	}
	return folders;
}

std::string Normalised(std::string path)
{
	std::replace(path.begin(), path.end(), '\\', '/');
	if (!path.empty() && path[0] == '!')
		path.erase(0, 1);
	return path;
}

std::string Lowered(std::string text)
{
	for (char& c : text)
		c = Z_ToLowerAscii(c);
	return text;
}

// The old game's particle manifest lists every particle file of a mod, and every particle file of the import asks it:
// it is read once and its entries kept in a set (normalised, ASCII case lowered, as the question compares them). The
// old trees do not change while the importer runs; the set is kept for the manifest's full path, so another old
// tree's manifest is read afresh, and a manifest that does not load is tried again by the next file.
struct ParticleManifest_t
{
	std::string m_FullPath;
	bool m_bLoaded = false;
	std::unordered_set<std::string> m_Listed;
};

// Also emptied by the exit handlers (FreeParticleNameLists), which may run after this file's statics are gone: it is
// never destroyed.
ParticleManifest_t& Manifest()
{
	static ParticleManifest_t* const s_pManifest = new ParticleManifest_t();
	return *s_pManifest;
}

const ParticleManifest_t* LoadedParticleManifest()
{
	if (!g_pFullFileSystem)
		return nullptr;
	CBufferString full;
	if (!g_pFullFileSystem->RelativePathToFullPath(kParticleManifest, "IMPORT_GAME", full))
		full.Set("");
	ParticleManifest_t& cached = Manifest();
	if (cached.m_bLoaded && !cached.m_FullPath.empty() && cached.m_FullPath == full.Get())
		return &cached;
	cached = ParticleManifest_t();
	KeyValues* manifest = new KeyValues("particles_manifest");
	if (!manifest->LoadFromFile(g_pFullFileSystem, kParticleManifest, "IMPORT_GAME"))
	{
		manifest->deleteThis();
		return nullptr;
	}
	for (KeyValues* key = manifest->GetFirstSubKey(); key; key = key->GetNextKey())
		cached.m_Listed.insert(Lowered(Normalised(key->GetString())));
	manifest->deleteThis();
	cached.m_FullPath = full.Get();
	cached.m_bLoaded = true;
	return &cached;
}

// 1 convert, 3 skip (the reason logged). The manifest of the old game must load; it limits the files only when
// -use_particle_manifest is given and the gameinfo does not ignore it.
ImportResult_t CheckParticleManifest(const char* oldPath)
{
	const ParticleManifest_t* manifest = LoadedParticleManifest();
	if (!manifest)
	{
		Warning("WARNING: Failed to load particle manifest file '%s' while importing '%s'!\n", kParticleManifest,
		        CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_SKIPPED;
	}
	KeyValues* block = GetQuarn1ImportBlock();
	const bool useManifest = CommandLine()->HasParm(CUtlStringToken("-use_particle_manifest")) &&
	                         !(block && block->GetInt("ignoreParticleManifest", 0) != 0);
	bool listed = !useManifest;
	if (useManifest)
	{
		CBufferString relative;
		const std::string path = g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_GAME", relative)
		                             ? Normalised(relative.Get())
		                             : Normalised(oldPath);
		listed = manifest->m_Listed.count(Lowered(path)) != 0;
	}
	if (!listed)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, "Skipping file not in particle manifest: '%s' \n",
		                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_SKIPPED;
	}
	return IMPORT_RESULT_IMPORTED;
}
} // namespace

ImportResult_t ImportPCFtoZPCF(const char* oldPath, char* outPath, int outSize)
{
	if (outPath && outSize > 0)
		outPath[0] = '\0';
	if (GetPcfCache().Contains(oldPath, true))
		return IMPORT_RESULT_SKIPPED;
	if (CheckParticleManifest(oldPath) == IMPORT_RESULT_SKIPPED)
		return IMPORT_RESULT_SKIPPED;
	if (!ImportPCFFile(oldPath, FirstFolder("EXPORT_CONTENT").c_str(), nullptr, nullptr, 0, AddParticleRemapEntry))
		return IMPORT_RESULT_FAILED;
	GetPcfCache().AddFile(oldPath);
	// The table is written by the driver every 200 files and at the end, with the converted-file caches it must
	// agree with: a write here rewrote the whole table, every system of the mod so far, for each particle file.
	return IMPORT_RESULT_IMPORTED;
}

// A peer mod needs every system of the base game's file, and every one must be written. One conversion without a
// filter takes them all in one read of the file: a conversion per system read and walked the whole file once for
// each of its systems, and wrote systems whose names differ only in case once for each of them.
ImportResult_t ImportPCFForPeerMod(const char* oldPath, char* outPath, int outSize)
{
	if (outPath && outSize > 0)
		outPath[0] = '\0';
	if (CheckParticleManifest(oldPath) == IMPORT_RESULT_SKIPPED)
		return IMPORT_RESULT_SKIPPED;
	char written[PARTICLE_PATH_SIZE] = {};
	PcfImportResult_t result;
	const bool allWritten = ImportPCFFile(oldPath, FirstFolder("EXPORT_CONTENT").c_str(), nullptr, written,
	                                      sizeof(written), AddParticleRemapEntry, &result);
	for (const std::string& path : result.m_OutputPaths)
		s_ParticleNameLists[1].AddToTail(CUtlString(path.c_str()));
	if (outPath && outSize > 0 && written[0])
		std::snprintf(outPath, size_t(outSize), "%s", written);
	// Written by the driver, as for the whole-file converter.
	return allWritten ? IMPORT_RESULT_IMPORTED : IMPORT_RESULT_FAILED;
}

void RebuildParticleNameRemapTable(const CUtlVector<CUtlString>& particleFiles)
{
	const std::string exportRoot = FirstFolder("EXPORT_CONTENT");
	std::vector<ParticleReplacementRecord_t> records;
	for (int i = 0; i < particleFiles.Count(); ++i)
		ImportPCFFileToRemapTable(particleFiles[i].Get(), exportRoot.c_str(), records, AddParticleRemapEntry);
	for (const ParticleReplacementRecord_t& record : records)
	{
		char found[PARTICLE_PATH_SIZE] = {};
		if (NameRemapTable_LookupParticleSystem(nullptr, "zpcf", record.m_ReplacementName.c_str(), found,
		                                        sizeof(found)))
			ReplaceRemapEntry("zpcf", record.m_OldName.c_str(), record.m_NewResourceName.c_str(), found, false);
		else
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING,
			                  "RebuildParticleNameRemapTable: Failed to find particle system '%s' to replace!\n",
			                  CDisplayText(record.m_ReplacementName.c_str()).Get());
	}
	WriteNameRemapTables();
}

// A base particle file whose system draws with a material the leafiest mod overrides must be converted again. The
// leafiest folders are usually first in IMPORT_GAME, so every other IMPORT_GAME folder is walked.
void AddDependentParticleFiles(CUtlVector<CUtlString>& list)
{
	if (!g_pFullFileSystem)
		return;
	const std::vector<std::string> leafiest = ParticleFolders("IMPORT_LEAFIEST_GAME");
	if (leafiest.empty())
		return;
	for (const std::string& folder : ParticleFolders("IMPORT_GAME"))
	{
		const bool isLeafiest = std::any_of(leafiest.begin(), leafiest.end(), [&](const std::string& leaf) {
			return Z_stricmp_fast(Normalised(leaf).c_str(), Normalised(folder).c_str()) == 0;
		});
		if (isLeafiest)
			continue;
		CUtlVector<CUtlString> particleFiles;
		BuildFileList((folder + "/particles").c_str(), "*.pcf", nullptr, true, particleFiles);
		for (int i = 0; i < particleFiles.Count(); ++i)
		{
			const char* path = particleFiles[i].Get();
			bool present = false;
			for (int k = 0; k < list.Count() && !present; ++k)
				present = Z_stricmp_fast(Normalised(list[k].Get()).c_str(), Normalised(path).c_str()) == 0;
			std::vector<ParticleSystemSummary_t> systems;
			if (present || !ListParticleSystems(path, systems))
				continue;
			const bool overridden =
			    std::any_of(systems.begin(), systems.end(), [](const ParticleSystemSummary_t& s) {
				    if (s.m_Material.empty())
					    return false;
				    std::string material = Normalised("materials/" + s.m_Material);
				    const size_t dot = material.find_last_of('.');
				    if (dot == std::string::npos || dot < material.find_last_of('/'))
					    material += ".zmt";
				    return g_pFullFileSystem->FileExists(material.c_str(), "IMPORT_LEAFIEST_GAME");
			    });
			if (overridden)
			{
				list.AddToTail(particleFiles[i]);
				s_ParticleNameLists[0].AddToTail(particleFiles[i]);
			}
		}
	}
}

CUtlVector<CUtlString>& GetParticleNameList(int which)
{
	return s_ParticleNameLists[which ? 1 : 0];
}

void FreeParticleNameLists()
{
	s_ParticleNameLists[0].Purge();
	s_ParticleNameLists[1].Purge();
	Manifest() = ParticleManifest_t();
}

void PrintParticleShaderReport()
{
	PrintParticleShaders();
}
