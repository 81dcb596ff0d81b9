// The map import lists of the new mod (plain text under "import_scripts/" on GAME) and the map-name rules of the
// conversion: which old maps are left out, which are 3D skybox maps, and where a referenced old map lands.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CZMFtoZMAP;
class KeyValues;

// Maps left out of the conversion, and maps that may be 3D skybox maps.
constexpr const char* kZmfExclusionList = "import_scripts/quarn1import_map_zmfexclusionlist.txt";
constexpr const char* kZmfSkyboxList = "import_scripts/quarn1import_map_zmfskyboxlist.txt";
constexpr const char* kZmfEntityExclusionList = "import_scripts/quarn1import_map_entityexclusionlist.txt";

// True when the old mod is brix and some line of the list occurs in text, letters compared without regard to case.
// Before each line white space and one "//" comment are skipped; lines are cut at 1,023 characters.
bool IsListedInMapImportList(const char* text, const char* listFile);
// The entries of a list as IsListedInMapImportList reads them (none unless the old mod is brix).
void ReadMapImportList(const char* listFile, CUtlVector<CUtlString>& entries);
// Some entry occurs in text, letters compared without regard to case.
bool IsListedInEntries(const char* text, const CUtlVector<CUtlString>& entries);
// The map exclusion list matches; logs "Skipping disallowed ZMF: %s\n". Reads the list on each call (the launcher asks
// once per map); the walk of a map asks CZMFtoZMAP::IsExcludedMap, which keeps it.
bool IsExcludedMapFile(const char* mapPath);
// The map's top level holds an entity of class sky_camera. tree is a walk's tree, whose sub-keys are the map's
// top-level blocks; without one the map is read from IMPORT_CONTENT.
bool MapHasSkyCamera(CZMFtoZMAP* converter, const char* mapPath, KeyValues* tree);

// The file name of a path without its folders and extension.
void GetMapFileBaseName(const char* path, CUtlString* out);

// Some part of the path, between separators of either kind, is "..".
bool PathHasParentPart(const char* path);

// The old map path ("maps/..." with "/" separators) and the new map path (".zmap", lower case, brix instances under
// "/prefabs/") of a map file named by map data. False, with both outputs empty, for a name that would leave the maps
// folder: a ".." part, a drive, or a path still absolute after its one leading "/" is dropped.
bool GetConvertedMapPath(const char* oldFile, CUtlString* oldPath, CUtlString* newPath);
// The same check, with a warning naming the entity block the file came from.
bool GetConvertedMapPathForEntity(KeyValues* entity, const char* oldFile, CUtlString* oldPath, CUtlString* newPath);
