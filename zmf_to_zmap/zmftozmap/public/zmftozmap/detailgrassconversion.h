// Where the detail grass conversion of a map finds its compiled map, its bitmaps and its grass folder. Paths are
// taken with either separator and given back with '/'.
#pragma once

#include <plinth0/utlstring.h>

// The world square the grass bitmaps cover, the terrain cell, and the smallest detail lump worth converting.
constexpr float kDetailGrassWorldSize = 20480.0f;
constexpr float kDetailGrassCellSize = 256.0f;
constexpr int kDetailGrassMinLumpBytes = 92;

// The compiled map beside a map file in the game tree: the first "content" folder becomes "game" and the extension
// ".bsp".
CUtlString MakeDetailCompiledMapPath(const char* mapPath);
// "materials/grass" and the part of the map path after its first "maps" folder, without extension; the plain
// "materials/grass" when "maps" is not a folder of its own there.
CUtlString MakeDetailGrassFolder(const char* mapPath);
// The type and tint bitmaps named by the old detail material's "$worldspacetype" and "$worldspacetint" (".psd"
// below the old content's "materialsrc/"); false, both empty, when the material or either name is missing or a
// name would leave its folder.
bool FindDetailBitmapPaths(const char* mapPath, const char* detailMaterial, CUtlString& typePath,
	CUtlString& tintPath);
