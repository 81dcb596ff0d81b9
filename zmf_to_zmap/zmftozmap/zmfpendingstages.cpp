// The stand-ins answer nothing: no node is made, no key changes, and nothing fails.
#include "zmfpendingstages.h"

namespace ZmfPending
{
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
