// The compiled-map geometry pass and what it takes from the loaded compiled map.
#pragma once

#include <plinth0/platform.h>

class CZMFtoZMAP;

// The loaded compiled map's detail game lump: its bytes and size. False when no compiled map with one is loaded.
bool FindCompiledDetailLump(const void** data, int32* size);

// Displacement powers the conversion builds grids for.
constexpr int32 kCompiledMinDispPower = 2;
constexpr int32 kCompiledMaxDispPower = 4;

// Hands the loaded compiled map's faces (cleaned material names and brush lists) to the converter's water-brush
// collection; with no compiled faces the list ends empty.
void CollectCompiledWaterBrushes(CZMFtoZMAP& converter);
