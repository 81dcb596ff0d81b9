// Inert stand-ins for the stages of the map conversion that the walks call but that are built elsewhere: each answers
// "nothing" (no node, no change, success where a failure would stop the map). When a stage's own operation exists,
// its call replaces the stand-in here and the stand-in goes.
#pragma once

#include <plinth0/platform.h>

class CMapMesh;
class CMapNode;
class CZMFtoZMAP;
class KeyValues;
struct ZmfEntityWalkState_t;

namespace ZmfPending
{
// Entities, keys, references and connections.
void ConvertEntityTree(CZMFtoZMAP& conv, KeyValues* block, KeyValues* parentEntity, ZmfEntityWalkState_t& state,
	bool hidden);
void ApplyEntityBasics(CZMFtoZMAP& conv, CMapNode* node, KeyValues* block);
void ApplyEditorBlock(CZMFtoZMAP& conv, CMapNode* node, KeyValues* block);
void RemoveObsoleteEntityKeys(CZMFtoZMAP& conv, CMapNode* node);
void ConvertEntityConnections(CZMFtoZMAP& conv, CMapNode* node, KeyValues* block);
void AddInstanceInputRelays(CZMFtoZMAP& conv);
void RegisterEntityName(CZMFtoZMAP& conv, KeyValues* block, const char* instanceName, int32 fixupStyle);
void ResetEntityRecords(CZMFtoZMAP& conv);
// True when the resource key lists could be built from the game data.
bool BuildResourceKeyLists(CZMFtoZMAP& conv);

// Solids and displacements.
CMapMesh* ConstructSolid(CZMFtoZMAP& conv, KeyValues* block, bool inEntity);
void PostProcessGeometry(CZMFtoZMAP& conv);

// Compiled map: the geometry pass over the world, and the detail game lump of the loaded compiled map.
void RunCompiledGeometryPass(CZMFtoZMAP& conv, CMapNode* world);
bool FindCompiledDetailLump(const void** data, int32* size);

// Ropes, lights, fog and tonemap, overlays, post-processing, detail grass.
void BuildRopePaths(CZMFtoZMAP& conv, KeyValues* tree);
void ConvertFogAndTonemapInputs(CZMFtoZMAP& conv, KeyValues* tree);
KeyValues* ConvertEnvironmentLight(CZMFtoZMAP& conv, KeyValues* block, ZmfEntityWalkState_t& state, bool hidden);
void ConvertLightNodes(CZMFtoZMAP& conv);
CMapNode* ConstructStaticOverlay(CZMFtoZMAP& conv, KeyValues* block, CMapNode* parent);
CMapNode* ConstructPathParticleRope(CZMFtoZMAP& conv, KeyValues* block, CMapNode* parent);
void WritePostProcessingOutput(CZMFtoZMAP& conv);
void ResetPostProcessing(CZMFtoZMAP& conv);
void ConvertDetailToGrassTerrain(CZMFtoZMAP& conv, const char* oldPath);
} // namespace ZmfPending
