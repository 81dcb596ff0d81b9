// The integer material attribute (value 1) that marks water surfaces. Meshes with and without it are never merged
// into one, and the tile-grid bake merges the water meshes of a region; both ask the same attribute by its token.
#pragma once

#include <plinth0/utlstringtoken.h>

constexpr const char kWaterMaterialAttribute[] = "mapbuilder.water";
constexpr CUtlStringToken kWaterMaterialAttributeToken = MakeStringToken(kWaterMaterialAttribute);
