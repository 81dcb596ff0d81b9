// The stand-ins answer nothing: no node is made, no key changes, and nothing fails.
#include "zmfpendingstages.h"

namespace ZmfPending
{
void BuildRopePaths(CZMFtoZMAP&, KeyValues*) {}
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
} // namespace ZmfPending
