// The stand-in leaves the key as it is.
#include "lightpendingstages.h"

namespace ZmfLightPending
{
void ConvertColorKey(KeyValues*, const char*) {}
} // namespace ZmfLightPending
