// The map launcher: one converter serves the map the user named and then every map it references through
// instances, each once; after the last map the top map is split into its gameplay and prefab maps and the files the
// maps referenced are listed beside it.
#include "mapconverters.h"

#include "importerlogging.h"

#include <p4lib/p4file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <quarn1importlib/conversionoutputs.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>
#include <quarn1importlib/pathmapping.h>
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/prefabmaps.h>
#include <zmftozmap/zmftozmap.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The old trees a map may lie in, in the order they are asked.
const char* const kOldMapTrees[] = {"IMPORT_GAME", "IMPORT_CONTENT"};

std::string WithSlashes(const char* path)
{
	std::string text(path ? path : "");
	Z_FixSlashes(text.data(), '/');
	return text;
}

// The map's name relative to the old tree it lies in; empty when it lies in none.
std::string OldRelativeMapName(const char* fullPath)
{
	for (const char* tree : kOldMapTrees)
	{
		CBufferString relative;
		if (g_pFullFileSystem->FullPathToRelativePathEx(fullPath, tree, relative))
			return WithSlashes(relative.Get());
	}
	return std::string();
}

// A referenced map's file: instance maps lie in the old content tree, a few in the game tree.
std::string FindReferencedMapFile(const char* relative)
{
	for (int i = int(sizeof(kOldMapTrees) / sizeof(kOldMapTrees[0])) - 1; i >= 0; --i)
	{
		CBufferString full;
		if (g_pFullFileSystem->RelativePathToFullPath(relative, kOldMapTrees[i], full, 0, 0))
			return WithSlashes(full.Get());
	}
	return std::string();
}

// The new map under the first export content folder, its folder made.
bool MakeNewMapPath(const char* newRelative, std::string& out)
{
	CBufferString root;
	if (!g_pFullFileSystem->GetSearchPath("EXPORT_CONTENT", false, &root, 1) || root.IsEmpty())
		return false;
	CBufferString joined;
	if (!JoinPathBelowRoot(root.Get(), newRelative, '/', joined))
		return false;
	out = WithSlashes(joined.Get());
	char folder[MAX_PATH];
	if (!_Z_ExtractFilePath(out.c_str(), folder, sizeof(folder)))
		return false;
	g_pFullFileSystem->CreateDirHierarchy(folder, nullptr);
	return true;
}

// Converts one map with the new file opened for edit or add in revision control around the write.
bool ConvertOneMap(CZMFtoZMAP& converter, const char* oldPath, const char* newPath, bool referenced,
                   CUtlVector<CUtlString>& referencedMaps)
{
	CImportCompiledMap compiled;
	if (!compiled.Prepare(oldPath))
		return false;
	// A map that fails later, or whose referenced maps fail, is undone by the import loop.
	NoteConversionOutput(newPath);
	CP4File depotFile(newPath, 1, -1);
	const int status = depotFile.GetStatus();
	if (status == 2)
		depotFile.OpenForEdit();
	// The converter hands over the maps this one references; the import gathers them behind those of earlier maps.
	CUtlVector<CUtlString> found;
	const bool converted = converter.ConvertZMFtoZMAP(oldPath, newPath, referenced, &found);
	if (converted)
		referencedMaps.AddVectorToTail(found);
	if (converted && status != 1 && status != 2)
		depotFile.OpenForAdd();
	return converted;
}

// Every gathered entry on a line of its own.
bool WriteMapReferenceList(const char* newTopMapPath, const CUtlVector<CUtlString>& references, const char* oldPath)
{
	const std::string path = MakeMapReferenceListPath(newTopMapPath);
	if (path.empty())
		return false;
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	// The converter records some names with a backslash before the file name (the post-processing files); the list
	// is read on any platform, so every line takes '/'.
	for (const CUtlString& reference : references)
	{
		text.PutString(WithSlashes(reference.Get()).c_str());
		text.PutChar('\n');
	}
	return WriteFileAndEditAddToPerforceSimple(path.c_str(), "EXPORT_CONTENT", text, oldPath);
}

bool SameMapName(const std::string& a, const char* b)
{
	return Z_stricmp_fast(a.c_str(), b) == 0;
}
} // namespace

std::string MakeMapReferenceListPath(const char* newTopMapPath)
{
	std::string path(newTopMapPath ? newTopMapPath : "");
	constexpr const char* kExtension = ".zmap";
	const size_t length = std::strlen(kExtension);
	if (path.size() <= length || Z_stricmp_fast(path.c_str() + path.size() - length, kExtension) != 0)
		return std::string();
	path.resize(path.size() - length);
	return path + "_refs.txt";
}

ImportResult_t ImportZMFtoZMAP(const char* oldPath, char* outPath, int outSize)
{
	if (outPath && outSize > 0)
		outPath[0] = '\0';
	if (!oldPath || !g_pFullFileSystem)
		return IMPORT_RESULT_FAILED;
	if (GetMapCache().Contains(oldPath, true))
		return IMPORT_RESULT_SKIPPED;
	// The driver's paths may carry either separator; the exclusion list, the compiler and the map converter get '/'
	// only, as the instance maps' names have it.
	const std::string oldMap = WithSlashes(oldPath);
	if (IsExcludedMapFile(oldMap.c_str()))
		return IMPORT_RESULT_SKIPPED;

	// The new name is made from the map's name in its old tree and composed below the export folder, so that only
	// that part takes the new tree's naming rules (the folders above keep their letter case).
	const std::string oldRelative = OldRelativeMapName(oldMap.c_str());
	CBufferString newRelative;
	std::string newTopMap;
	if (oldRelative.empty() || !GenerateQuarn2Filename(oldRelative.c_str(), "zmap", newRelative) ||
	    !MakeNewMapPath(newRelative.Get(), newTopMap))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "\tCannot import %s: the map lies in neither old tree.\n", CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}

	CZMFtoZMAP converter;
	CUtlVector<CUtlString> referencedMaps;
	CUtlVector<CUtlString> gathered;
	if (!ConvertOneMap(converter, oldMap.c_str(), newTopMap.c_str(), false, referencedMaps))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red, "\tFailed to convert map %s\n",
		                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	converter.AppendReferencedMaterials(gathered);
	converter.AppendReferencedModels(gathered);
	converter.AppendWrittenPostProcessFiles(gathered);

	// The maps handled so far by their old relative names: a map named twice, or an instance map that leads back to
	// one already converted, is dropped, which also ends cycles.
	std::vector<std::string> handled = {oldRelative};
	// Cached only with the top map: the outputs of a failed one are removed.
	std::vector<std::string> convertedReferences;
	bool allConverted = true;
	for (int i = 0; i < referencedMaps.Count(); ++i)
	{
		// A copy: converting the map below appends to the list.
		const std::string referenced(referencedMaps[i].Get());
		const char* relative = referenced.c_str();
		bool seen = false;
		for (const std::string& name : handled)
			seen = seen || SameMapName(name, relative);
		if (seen)
			continue;
		handled.push_back(relative);
		if (IsExcludedMapFile(relative))
			continue;
		CUtlString referencedOld, referencedNew;
		std::string oldFull, newFull;
		if (!GetConvertedMapPath(relative, &referencedOld, &referencedNew) ||
		    (oldFull = FindReferencedMapFile(referencedOld.Get())).empty() ||
		    !MakeNewMapPath(referencedNew.Get(), newFull))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
			                  "\tCannot find referenced map %s of %s\n", relative, CDisplayPath(oldPath).Get());
			allConverted = false;
			continue;
		}
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_MESSAGE, "\tConverting referenced map %s -> %s\n",
		                  CDisplayPath(oldFull.c_str()).Get(), CDisplayPath(newFull.c_str()).Get());
		if (!ConvertOneMap(converter, oldFull.c_str(), newFull.c_str(), true, referencedMaps))
		{
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
			                  "\tFailed to convert referenced map %s\n", CDisplayPath(oldFull.c_str()).Get());
			allConverted = false;
			continue;
		}
		converter.AppendReferencedMaterials(gathered);
		converter.AppendReferencedModels(gathered);
		converter.AppendWrittenPostProcessFiles(gathered);
		convertedReferences.push_back(oldFull);
	}

	// A map whose referenced maps did not all convert has failed: it is not split and gets no reference list, and
	// the import loop removes what was written for it.
	if (!allConverted)
		return IMPORT_RESULT_FAILED;
	// The split's save writes the top map a second time, now holding one prefab per category.
	if (!WriteGameplayAndPrefabMaps(&converter, newTopMap.c_str()))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "\tFailed to split %s into its gameplay and prefab maps\n", CDisplayPath(newTopMap.c_str()).Get());
		return IMPORT_RESULT_FAILED;
	}
	if (!WriteMapReferenceList(newTopMap.c_str(), gathered, oldPath))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "\tFailed to write the reference list of %s\n", CDisplayPath(newTopMap.c_str()).Get());
		return IMPORT_RESULT_FAILED;
	}
	if (outPath && outSize > 0)
		std::snprintf(outPath, size_t(outSize), "%s", newTopMap.c_str());
	for (const std::string& referenced : convertedReferences)
		GetMapCache().AddFile(referenced.c_str());
	GetMapCache().AddFile(oldPath);
	return IMPORT_RESULT_IMPORTED;
}
