// Inert stand-ins for the stages of the map conversion that the walks call but that are built later: each answers
// "nothing" (no node, no change, success where a failure would stop the map). When a stage's own operation exists,
// its call replaces the stand-in here and the stand-in goes.
#pragma once

#include <plinth0/platform.h>

class CMapNode;
class CZMFtoZMAP;
class KeyValues;

namespace ZmfPending
{
// Ropes, overlays, post-processing, detail grass.
void BuildRopePaths(CZMFtoZMAP& conv, KeyValues* tree);
CMapNode* ConstructStaticOverlay(CZMFtoZMAP& conv, KeyValues* block, CMapNode* parent);
CMapNode* ConstructPathParticleRope(CZMFtoZMAP& conv, KeyValues* block, CMapNode* parent);
void WritePostProcessingOutput(CZMFtoZMAP& conv);
void ResetPostProcessing(CZMFtoZMAP& conv);
} // namespace ZmfPending
