// Baking a tile mesh: real copies of the tiles placed on its faces under a group, and a plain mesh with its polygons.
#pragma once

#include <plinth0/color.h>
#include <plinth0/platform.h>

class CMapNode;
class CMapTileMesh;
class CTileInstanceSet;
class CTileMeshFace;

// Bake flags.
enum : int32
{
	// The baked mesh loses the faces whose tiles cover them (face flag 4).
	TILEMESH_BAKE_REMOVE_COVERED_FACES = 0x1,
	// Realised tile content keeps only its tile-base faces, with a neutral material.
	TILEMESH_BAKE_TILE_BASE_ONLY = 0x2,
};
// The face flag the tile update sets on faces a tile covers.
constexpr int32 kTileMeshCoveredFaceFlag = 0x4;
// The material the tile-base faces take when content is reduced to them.
constexpr const char* kTileMeshBakeBaseMaterial = "materials/dev/reflectivity_30.zmat";

// Realises every face's tiles under group, then adds the baked plain mesh under parent (null: the document's world).
// Nothing happens when group belongs to no document.
void BakeTileMesh(CMapTileMesh* tileMesh, CMapNode* group, CMapNode* parent, int32 flags);
// Realises one face's tiles; the face's root of real content, or null.
CMapNode* BakeTileMeshFace(CMapTileMesh* tileMesh, CTileInstanceSet* tiles, CMapNode* group, int32 flags,
	CTileMeshFace* face);
// Keeps only the tile-base faces of the plain meshes below root, re-parented directly under it.
void StripToTileBaseFaces(CMapNode* root);
// Multiplies the render colour of every node below root by color, channel by channel (white changes nothing).
void TintNodeTree(CMapNode* root, const Color& color);
