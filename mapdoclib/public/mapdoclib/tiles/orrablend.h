// The blend lattice of the layered tile grid: eight blend vertices per cell side, each a 19-byte record of layer
// opacities, tint, flow vectors, flags, override and transition values, path limit, grass and fog opacities and a
// height offset. These are the lattice's index rules and the per-face-vertex blending that paints one cell's tile
// meshes from its 9 x 9 records; the grid node gathers the inputs and writes the results back.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

struct matrix3x4_t;
struct TilePathParameters_t;

// Bytes of a blend record, in stored order.
enum OrraBlendByte_t : int
{
	ORRA_BLEND_LAYER1 = 0,
	ORRA_BLEND_LAYER2 = 1,
	ORRA_BLEND_LAYER3 = 2,
	ORRA_BLEND_TINT_R = 3,
	ORRA_BLEND_TINT_G = 4,
	ORRA_BLEND_TINT_B = 5,
	ORRA_BLEND_FLOW_X = 6,
	ORRA_BLEND_FLOW_Y = 7,
	ORRA_BLEND_FLOW_Z = 8,
	ORRA_BLEND_FOG_FLOW_X = 9,
	ORRA_BLEND_FOG_FLOW_Y = 10,
	ORRA_BLEND_FOG_FLOW_Z = 11,
	ORRA_BLEND_FLAGS = 12,
	ORRA_BLEND_OVERRIDE = 13,
	ORRA_BLEND_TRANSITION = 14,
	ORRA_BLEND_PATH_LIMIT = 15,
	ORRA_BLEND_GRASS_OPACITY = 16,
	ORRA_BLEND_FOG_OPACITY = 17,
	ORRA_BLEND_HEIGHT = 18,
	ORRA_BLEND_BYTE_COUNT = 19,
};

// Bits of a blend record's flags byte.
enum : uint8
{
	ORRA_BLEND_FLAG_LAYER1 = 0x01,
	ORRA_BLEND_FLAG_LAYER2 = 0x02,
	ORRA_BLEND_FLAG_LAYER3 = 0x04,
	ORRA_BLEND_FLAG_OVERRIDE = 0x08,
	ORRA_BLEND_FLAG_TINT = 0x10,
	ORRA_BLEND_FLAG_TRANSITION = 0x20,
};

// A height byte of 128 moves nothing.
constexpr uint8 kOrraBlendHeightZero = 128;
constexpr int kOrraBlendCellSide = 9;
constexpr int kOrraBlendCellVertexCount = kOrraBlendCellSide * kOrraBlendCellSide;

// The record of a new grid: layers 1-3 from the default colour (red, green, blue), the other bytes their constants.
void MakeDefaultOrraBlendRecord(uint8 red, uint8 green, uint8 blue, uint8 out[ORRA_BLEND_BYTE_COUNT]);

// Blend vertices of a width x height grid, (8W+1) x (8H+1); 0 for an empty grid.
int64 GetOrraBlendVertexCount(int width, int height);
// The index of cell-local blend vertex (i, j) of cell (x, y) in the grid's lattice.
int GetOrraBlendVertexIndex(int width, int x, int y, int i, int j);

// The cells of a width x height grid whose 81 vertices include any listed vertex, ascending and without repetition.
// Vertices outside the lattice add nothing.
void CollectOrraCellsOfBlendVertices(int width, int height, const CUtlVector<int>& indices, CUtlVector<int>* cells);

// Where the cell stands in world space: P0 its first corner, e1 and e3 the sides to its second and fourth corners.
struct OrraBlendCellFrame_t
{
	Vector m_vOrigin{0.0f, 0.0f, 0.0f};
	Vector m_vEdge1{0.0f, 0.0f, 0.0f};
	Vector m_vEdge3{0.0f, 0.0f, 0.0f};
};

// Paints the face vertices of one tile mesh of a cell. cellRecords holds the cell's 81 records (19 bytes each) in
// cell-local order; pathWeights is empty or one byte per record. Entry n of each stream list goes with positions[n];
// entries past the positions are kept, and a list shorter than the positions is painted over its own entries only.
// layer1ToX picks the channel order (layer 1 to component x and layer 3 to z, or the other way round).
void BlendOrraCellMeshVertices(const uint8* cellRecords, const CUtlVector<uint8>& pathWeights,
	const TilePathParameters_t& path, bool transitionMaterial, bool layer1ToX, const OrraBlendCellFrame_t& frame,
	const matrix3x4_t& meshToWorld, CUtlVector<Vector>& positions, CUtlVector<Vector4D>& blendParams,
	CUtlVector<Vector4D>& tint, CUtlVector<Vector4D>& blendParams1);
