// Maps made from converted maps: the split of a converted top map into its gameplay and five prefab maps, and maps
// that hold nothing but one prefab per map file.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapDoc;
class CMapNode;
class CMapPrefab;
class CUtlString;
class CZMFtoZMAP;

// The categories of the split, in the order in which they are tested and written.
enum ZmfPrefabCategory_t
{
	ZMF_PREFAB_ENVIRONMENT,
	ZMF_PREFAB_LIGHTING,
	ZMF_PREFAB_CUBEMAPS,
	ZMF_PREFAB_AUDIO,
	ZMF_PREFAB_NAV,
	ZMF_PREFAB_GAMEPLAY,
	ZMF_PREFAB_CATEGORY_COUNT,
};

// The map-name suffix of a category ("_environment_prefab.zmap" ... "_gameplay.zmap").
const char* GetPrefabCategorySuffix(ZmfPrefabCategory_t category);
// The first category a world child belongs to; groups belong by the share of their children that do.
ZmfPrefabCategory_t ClassifyPrefabNode(CMapNode* node);

// "<folder of the top map>/prefabs/<name>/<name>_gameplay.zmap" for "<folder>/<name>.zmap"; false for a path
// without a file name.
bool MakeGameplayMapPath(const char* topMapPath, CUtlString* out);
// The gameplay path with "_gameplay.zmap" replaced by the suffix; false when the result would not be a prefab map
// of that gameplay path.
bool MakePrefabMapPath(const char* gameplayPath, const char* suffix, CUtlString* out);

// Loads the converted top map, keeps only its selection set "infodecal overlays", splits its world into the six maps
// and saves it holding one prefab per category. Nothing for a null path (true). False when the top map does not load
// or a map of the split is not written: the map's conversion has then failed.
bool WriteGameplayAndPrefabMaps(CZMFtoZMAP* converter, const char* newTopMapPath);
// True when every category's prefab map was made and written.
bool SplitWorldIntoPrefabMaps(CZMFtoZMAP* converter, CMapDoc* doc, const char* gameplayPath);
// Moves the nodes into a new prefab whose map is written beside the gameplay map; an empty list writes an empty map.
// Null when the prefab cannot be made or its map is not written.
CMapPrefab* WritePrefabMap(CMapDoc* doc, const CUtlVector<CMapNode*>& nodes, const char* gameplayPath,
	const char* suffix);

// Option bits of WriteMapOfPrefabs.
enum ZmfMapOfPrefabsOptions_t
{
	ZMF_PREFABS_ORRA_SKY_AND_FOG = 1,
	ZMF_PREFABS_ORRA_HEIGHT_FIELD = 2,
};
// A map at newMapPath holding one prefab per map file of the list; true when it was saved.
bool WriteMapOfPrefabs(const char* oldFilePath, const char* newMapPath, const CUtlVector<CUtlString>& mapFiles,
	bool makeSelectionSets, int32 options);
// The texture descriptor of a converted fog texture; true when it was written.
bool WriteTextureDescriptor(const char* textureName);
