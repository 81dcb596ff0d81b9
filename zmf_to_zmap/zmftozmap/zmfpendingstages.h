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
// Detail grass.
void ConvertDetailToGrassTerrain(CZMFtoZMAP& conv, const char* oldPath);
} // namespace ZmfPending
