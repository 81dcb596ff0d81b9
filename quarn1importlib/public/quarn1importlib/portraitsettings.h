// Portrait settings of heroes and items rewritten in place into the new engine's form.
#pragma once

class KeyValues;

// True when the block or a block below it was converted.
bool UpdatePortraitKeyValues(KeyValues* block);
void ConvertPortraitLighting(KeyValues* block);
