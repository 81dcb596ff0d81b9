// The map launcher: an old map file becomes a new map document, together with every map its instances reference,
// its gameplay and prefab maps and the list of the files the maps referenced.
#pragma once

#include "importfunctable.h"

#include <plinth0/utlstring.h>

#include <string>

// Converts the old map and the maps it references; the new top map's path goes into outPath.
ImportResult_t ImportZMFtoZMAP(const char* oldPath, char* outPath, int outSize);

// The old map compiler that the compiled-map modes run: the override when one is set, else the program named by
// the environment variable QUARN1IMPORT_MAP_COMPILER, else "zmfcompile" beside this program.
CUtlString GetOldMapCompilerPath();
// Null or "" drops the override.
void SetOldMapCompilerPath(const char* path);

// The reference list written beside a new top map: "<folder>/<name>_refs.txt" for "<folder>/<name>.zmap"; empty for
// a path that does not end in ".zmap".
std::string MakeMapReferenceListPath(const char* newTopMapPath);

// The compiled map of one old map in the compiled-map modes: the old map compiler writes it into a scratch folder of
// its own and the compiled-map reader loads it for the length of the map's conversion. Without a compiled-map mode
// it does nothing.
class CImportCompiledMap
{
public:
	CImportCompiledMap() = default;
	~CImportCompiledMap();
	CImportCompiledMap(const CImportCompiledMap&) = delete;
	CImportCompiledMap& operator=(const CImportCompiledMap&) = delete;

	// Runs the compiler on the old map (full path) and loads what it wrote. False, with the reason logged, when the
	// map must fail: the compiler is missing, cannot be started or ends with an error. A compiled map that does not
	// load or has no faces is reported and the map converts without it.
	bool Prepare(const char* oldMapPath);
	bool IsLoaded() const { return m_bLoaded; }

private:
	void Release();

	std::string m_Folder;
	bool m_bLoaded = false;
};
