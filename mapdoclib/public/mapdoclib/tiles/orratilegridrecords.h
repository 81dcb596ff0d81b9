// The packed records of the layered tile grid: what one cell, vertex, object slot, blend texel and grid-nav cell hold
// in memory, both in the live arrays and in each layer. Their layouts are what the stored attribute arrays are
// translated from and to, so every size is fixed.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapTileSet;

#pragma pack(push, 1)
// 0 tile-set slot (0..3); 1 bit 0 hidden; 2 quarter turns; 3 material-set index; 4 custom path type; 5 variation id.
struct OrraCell_t
{
	uint8 m_nTileSet = 0;
	uint8 m_nHidden = 0;
	uint8 m_nOrientation = 0;
	uint8 m_nMaterialSet = 0;
	uint8 m_nCustomPathType = 0;
	uint8 m_nVariationId = 255;
};

// Height in whole levels of 128 units; water 0 or 1; the last byte is never stored.
struct OrraVertex_t
{
	int16 m_nHeight = 0;
	uint8 m_nWater = 0;
	uint8 m_nUnused = 0;
};

// Type bytes index the slot's type-name lists; 255 is "no variation id".
struct OrraObject_t
{
	uint8 m_nTileSet = 0;
	uint8 m_nPropType = 0;
	uint8 m_nPlantType = 0;
	uint8 m_nTreeType = 0;
	uint8 m_nTreeSize = 0;
	uint8 m_nRotation = 0;
	uint8 m_nPitch = 0;
	uint8 m_nVariationId = 255;
};

// One vertex of the blend lattice (eight per cell side). Defaults are those of a new grid except layers 1-3, which
// come from the editor's default blend colour.
struct OrraBlendVertex_t
{
	uint8 m_nOpacity[3] = {0, 0, 0};
	uint8 m_nTint[3] = {255, 255, 255};
	uint8 m_nFlow[3] = {10, 20, 0};
	uint8 m_nFogFlow[3] = {10, 20, 0};
	uint8 m_nFlags = 0;
	uint8 m_nOverride = 128;
	uint8 m_nTransition = 0;
	uint8 m_nPathLimit = 255;
	uint8 m_nGrassOpacity = 255;
	uint8 m_nFogOpacity = 255;
	uint8 m_nHeight = 128;
};
#pragma pack(pop)

static_assert(sizeof(OrraCell_t) == 6);
static_assert(sizeof(OrraVertex_t) == 4);
static_assert(sizeof(OrraObject_t) == 8);
static_assert(sizeof(OrraBlendVertex_t) == 19);

// Flag bits of one grid-nav cell; the grid gives them no meaning of its own.
using OrraGridNavCell_t = uint8;

// Edge bits.
constexpr uint8 kOrraEdgePath = 1;
constexpr uint8 kOrraEdgeDestruction = 2;

// The three type-name lists one layer keeps per tile-set slot.
struct OrraTileSetEntry_t
{
	CUtlVector<CUtlString> m_PropTypes;
	CUtlVector<CUtlString> m_TreeTypes;
	CUtlVector<CUtlString> m_PlantTypes;
};

// What the grid knows of one tile-set slot: the type lists (each starting as "none"), the custom path types and
// material sets named by the slot's map, and the slot's four tile sets (not owned).
struct OrraTileSetSlot_t
{
	CUtlVector<CUtlString> m_PropTypes;
	CUtlVector<CUtlString> m_TreeTypes;
	CUtlVector<CUtlString> m_PlantTypes;
	CUtlVector<CUtlString> m_CustomPathTypes;
	CUtlVector<CUtlString> m_MaterialSets;
	CMapTileSet* m_pGroundSet = nullptr;
	CMapTileSet* m_pPropsSet = nullptr;
	CMapTileSet* m_pTreesSet = nullptr;
	CMapTileSet* m_pPlantsSet = nullptr;
};
