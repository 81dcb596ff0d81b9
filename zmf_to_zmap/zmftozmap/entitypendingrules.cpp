// The stand-ins change nothing and list nothing.
#include "entitypendingrules.h"

namespace ZmfEntityPending
{
void ConvertMoveRope(CZMFtoZMAP&, KeyValues*) {}
} // namespace ZmfEntityPending
