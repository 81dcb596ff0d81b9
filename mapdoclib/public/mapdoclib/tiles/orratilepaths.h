// Painted paths of the layered tile grid: cell edges flagged as path give every blend vertex of the cell a path
// weight (0-255) that washes out the ground layers. The weight is rasterised in world X/Y from lines between the
// midpoints of the path edges, discs around them and diamonds or triangles where paths meet, and never reaches a
// vertex whose ground is steeper than about 45 degrees.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CDravikPolyMesh;
class CTileSetMaterialSet;

// The path look of one cell: console-variable defaults, overridden by the first tile material that sets them.
struct TilePathParameters_t
{
	float m_flFalloff = 0.0f;
	float m_flOpacity = 0.0f;
	float m_flWidth = 0.0f;
	float m_flLayerSharpness[3] = {};
	float m_flLayerOpacity[3] = {};
};
static_assert(sizeof(TilePathParameters_t) == 36);

// One rasterised stroke in world X/Y; a stroke whose start equals its end is a disc.
struct PathShape_t
{
	float m_flStartX = 0.0f;
	float m_flStartY = 0.0f;
	float m_flEndX = 0.0f;
	float m_flEndY = 0.0f;
	float m_flRadius = 0.0f;
};
static_assert(sizeof(PathShape_t) == 20);

// Blend vertices whose ground normal has a smaller z than this are never painted.
constexpr float kPathMaxSlopeNormalZ = 0.707f;

// The console variables, read at every call so a change applies to the next cell update.
bool IsTilePathFixupEnabled();
bool UseTilePathMaterialSettings();
// Falloff, opacity and width from their variables, all three sharpness values from the sharpness variable, the
// three layer opacities 1.
void GetDefaultTilePathParameters(TilePathParameters_t* out);

// Reads the path parameters of the first material of the mesh that sets a falloff, opacity or width. With both sets
// given, a material found at index i of defaultSet is replaced by cellSet's material i (unless that is empty).
// Values of the materials tried on the way are kept in inOut; false when no material set one of the three.
bool ReadTilePathMaterialParameters(CDravikPolyMesh* mesh, CTileSetMaterialSet* defaultSet,
	CTileSetMaterialSet* cellSet, TilePathParameters_t* inOut);

// The rasterisers: each combines into weights[0..n) by keeping the larger byte and skips vertices too steep.
void RasterizePathShapes(const PathShape_t* shapes, int shapeCount, const TilePathParameters_t& params, int n,
	const Vector* positions, const Vector* normals, uint8* weights);
void RasterizePathDiamond(float centerX, float centerY, float radius, const TilePathParameters_t& params, int n,
	const Vector* positions, const Vector* normals, uint8* weights);
void RasterizePathTriangle(const Vector2D& a, const Vector2D& b, const Vector2D& c, const TilePathParameters_t& params,
	int n, const Vector* positions, const Vector* normals, uint8* weights);

// What the path rasteriser needs of one cell, gathered from the grid, all in world space on the grid plane.
struct OrraCellPathGeometry_t
{
	// The cell's edge midpoints in cell-edge order (-Y, +X, +Y, -X).
	Vector m_vEdgeMidpoints[4];
	// The cell's corners in cell-vertex order.
	Vector m_vCorners[4];
	// Per corner: false when the corner is left out (water), the number of path edges among its four edges and
	// their midpoints in vertex-edge order.
	bool m_bCornerUsed[4] = {};
	int m_nCornerPathEdges[4] = {};
	Vector m_vCornerPathMidpoints[4][4];
	float m_flCellSizeX = 0.0f;
};

// The cell's path weights, one byte per position: lines between every pair of path-edge midpoints, a disc at each,
// diamonds at corners where four paths meet, triangles and discs where three do, and the centre shape.
void ComputeCellPathWeights(const OrraCellPathGeometry_t& cell, const TilePathParameters_t& params,
	int pathEdgeCount, const bool pathEdges[4], const Vector* positions, const Vector* normals, int count,
	CUtlVector<uint8>* weights);

// The cells (up to four, -1 outside the grid) that share blend vertex (column, row) of a width x height grid, the
// cell (column / 8, row / 8) first; the result is how many entries were written.
int GetBlendVertexCellsOfGrid(int width, int height, int column, int row, int cells[4]);
