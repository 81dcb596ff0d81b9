// The configuration of one cell of the layered tile grid: corner levels relative to the lowest corner, water, and
// the path and destruction marks of its edges and corners, read from the grid's live packed arrays; and how that
// configuration becomes the property values tiles are matched against.
#pragma once

#include <mapdoclib/tiles/orratilegridrecords.h>
#include <plinth0/utlvector.h>

class CMapTile;
class CMapTileSet;
class CTileGridData;
struct TileFaceConfiguration_t;
struct TilePropertyPair_t;

// Bit 0 of a cell record's hidden byte.
constexpr uint8 kOrraCellHiddenBit = 1;
// One height level in world units.
constexpr int kOrraLevelUnits = 128;
// "rampRuleSet" of the Ground sets: 0 per tile, 1 per edge.
constexpr int32 kOrraRampRulePerTile = 0;
constexpr int32 kOrraRampRulePerEdge = 1;

// Component bits of the path and destruction marks: corner k is bit 1+k, edge k bit 5+k.
constexpr uint32 kOrraCornerBit0 = 2;
constexpr uint32 kOrraEdgeBit0 = 32;
constexpr uint32 kOrraAllEdgeBits = 32 | 64 | 128 | 256;

// Read-only view of the live arrays a cell configuration reads; the arrays follow the grid's counts.
struct OrraGroundView_t
{
	const CTileGridData* m_pGrid = nullptr;
	const OrraCell_t* m_pCells = nullptr;
	const OrraVertex_t* m_pVertices = nullptr;
	const uint8* m_pEdges = nullptr;
	int32 m_nRampRule = kOrraRampRulePerTile;

	uint8 GetWater(int vertex) const { return m_pVertices[vertex].m_nWater; }
	// Height level minus water.
	int GetEffectiveLevel(int vertex) const { return m_pVertices[vertex].m_nHeight - m_pVertices[vertex].m_nWater; }
};

struct TileCellConfiguration_t
{
	CMapTile* m_pPlacedTile = nullptr;
	OrraCell_t m_CellRecord;
	uint32 m_nPathBits = 0;
	uint32 m_nDestructionBits = 0;
	bool m_bWater = false;
	float m_flBaseHeight = 0.0f;
	int32 m_nRelativeLevel[4] = {};
};

// The cell must be a valid cell of the view's grid.
void ComputeOrraCellConfiguration(const OrraGroundView_t& view, int cell, CMapTile* placedTile,
	TileCellConfiguration_t* out);
// flagBit 0 reads the path marks, 1 the destruction marks.
uint32 ComputeOrraCellEdgeBits(const OrraGroundView_t& view, int cell, int flagBit);
// Per edge when every Ground set present asks for it; per tile otherwise and without sets.
int32 ComputeOrraRampRule(CMapTileSet* const* groundSets, int count);

// Component value lists of a configuration (entries not tested stay null).
// "height", corners only: relative levels 0..6 as multiples of 128, anything else "0".
void GetOrraCellHeightValues(const TileCellConfiguration_t& configuration, const char* out[9]);
// "path" and the destruction property, corners and edges: "yes" where the bit is set, else "no"; the tile "no".
void GetOrraCellMarkValues(uint32 bits, const char* out[9]);
// "destruction" when the set has it, else "customPath" when it has that, else null (no destruction test).
const char* GetOrraDestructionProperty(const CMapTileSet* groundSet);
// Whether every value of the components of the mask's kinds is the same (case-insensitive).
bool AreOrraComponentValuesUniform(const char* const values[9], int32 kindMask);

// Whether the set has a "water" property that applies to tiles as a whole (target and component bit 0).
bool HasOrraTileWaterProperty(const CMapTileSet* groundSet);
// The pairs the whole tile must match: water, and the custom path type of a cell with destruction marks.
void BuildCellPropertyPairs(CMapTileSet* groundSet, const TileCellConfiguration_t& configuration,
	CUtlVector<TilePropertyPair_t>* pairs);
// The placement query of a cell: its orientation (0 above 3) and the water of its four corners.
void BuildOrraCellPlacementConfiguration(const OrraGroundView_t& view, int cell, TileFaceConfiguration_t* out);
