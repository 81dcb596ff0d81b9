// The stand-ins change nothing and list nothing.
#include "entitypendingrules.h"

namespace ZmfEntityPending
{
void ConvertLightEntity(CZMFtoZMAP&, KeyValues*, ZmfEntityWalkState_t&, bool) {}
void ConvertFogController(CZMFtoZMAP&, KeyValues*) {}
void ConvertMoveRope(CZMFtoZMAP&, KeyValues*) {}
} // namespace ZmfEntityPending
