// Inert stand-in for the colour rule that the light conversions call but that is built with the reference and colour
// rewriting elsewhere: it changes nothing. When that rule is in the library, the light conversions call it instead
// and the stand-in goes.
#pragma once

class KeyValues;

namespace ZmfLightPending
{
// An old byte colour key rewritten for the new engine.
void ConvertColorKey(KeyValues* block, const char* key);
} // namespace ZmfLightPending
