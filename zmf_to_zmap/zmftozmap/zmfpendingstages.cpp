// The stand-ins answer nothing: no node is made, no key changes, and nothing fails.
#include "zmfpendingstages.h"

namespace ZmfPending
{
void ConvertDetailToGrassTerrain(CZMFtoZMAP&, const char*) {}
} // namespace ZmfPending
