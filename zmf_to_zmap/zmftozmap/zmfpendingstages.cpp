// The stand-ins answer nothing: no node is made, no key changes, and nothing fails.
#include "zmfpendingstages.h"

namespace ZmfPending
{
void ConvertEntityTree(CZMFtoZMAP&, KeyValues*, KeyValues*, ZmfEntityWalkState_t&, bool) {}
void ApplyEntityBasics(CZMFtoZMAP&, CMapNode*, KeyValues*) {}
void ApplyEditorBlock(CZMFtoZMAP&, CMapNode*, KeyValues*) {}
void RemoveObsoleteEntityKeys(CZMFtoZMAP&, CMapNode*) {}
void ConvertEntityConnections(CZMFtoZMAP&, CMapNode*, KeyValues*) {}
void AddInstanceInputRelays(CZMFtoZMAP&) {}
void RegisterEntityName(CZMFtoZMAP&, KeyValues*, const char*, int32) {}
void ResetEntityRecords(CZMFtoZMAP&) {}
bool BuildResourceKeyLists(CZMFtoZMAP&)
{
	return true;
}

CMapMesh* ConstructSolid(CZMFtoZMAP&, KeyValues*, bool)
{
	return nullptr;
}
void PostProcessGeometry(CZMFtoZMAP&) {}

void RunCompiledGeometryPass(CZMFtoZMAP&, CMapNode*) {}
bool FindCompiledDetailLump(const void** data, int32* size)
{
	*data = nullptr;
	*size = 0;
	return false;
}

void BuildRopePaths(CZMFtoZMAP&, KeyValues*) {}
void ConvertFogAndTonemapInputs(CZMFtoZMAP&, KeyValues*) {}
KeyValues* ConvertEnvironmentLight(CZMFtoZMAP&, KeyValues*, ZmfEntityWalkState_t&, bool)
{
	return nullptr;
}
void ConvertLightNodes(CZMFtoZMAP&) {}
CMapNode* ConstructStaticOverlay(CZMFtoZMAP&, KeyValues*, CMapNode*)
{
	return nullptr;
}
CMapNode* ConstructPathParticleRope(CZMFtoZMAP&, KeyValues*, CMapNode*)
{
	return nullptr;
}
void WritePostProcessingOutput(CZMFtoZMAP&) {}
void ResetPostProcessing(CZMFtoZMAP&) {}
void ConvertDetailToGrassTerrain(CZMFtoZMAP&, const char*) {}
} // namespace ZmfPending
