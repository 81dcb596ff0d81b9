// Inert stand-ins for what the light, fog and tonemap conversions call but what is built with the entity conversion
// elsewhere: the colour rule, the key rename and the target-name registry. Each answers "nothing" (no key changes, no
// registered entity). When the real operation is in the library, the conversions call it instead and the stand-in
// goes.
#pragma once

#include <zmftozmap/zmftozmap.h>

class KeyValues;

namespace ZmfLightPending
{
// An old byte colour key rewritten for the new engine.
void ConvertColorKey(KeyValues* block, const char* key);
// Renames a key of the block and of its sub-blocks, keeping value and place.
void RenameEntityKey(KeyValues* block, const char* oldKey, const char* newKey);
// The registered entities of a target name, from the converter's target-name registry.
void FindConnectionTargets(const CZMFtoZMAP& conv, const char* name, CUtlVector<ZmfConnectionTarget_t>& out);
} // namespace ZmfLightPending
