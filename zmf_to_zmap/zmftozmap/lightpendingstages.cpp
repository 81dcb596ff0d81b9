// The stand-ins change no key and find no entity.
#include "lightpendingstages.h"

namespace ZmfLightPending
{
void ConvertColorKey(KeyValues*, const char*) {}
void RenameEntityKey(KeyValues*, const char*, const char*) {}
void FindConnectionTargets(const CZMFtoZMAP&, const char*, CUtlVector<ZmfConnectionTarget_t>&) {}
} // namespace ZmfLightPending
