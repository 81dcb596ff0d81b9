// The grid's side of the blend lattice: writing changed blend vertices, finding the cells they touch, and painting a
// tile mesh of a cell from the cell's records.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/tiles/orrablend.h>
#include <mapdoclib/tiles/orragroundupdate.h>
#include <mapdoclib/tiles/orratilepaths.h>
#include <mathlib/matrix3x4.h>

// BlendTileMeshVertices passes records on as raw bytes, stepped by ORRA_BLEND_BYTE_COUNT, so
// padding or a new field in the struct would shift every record after the first.
static_assert(sizeof(CMapOrraTileGrid::BlendVertex_t) == ORRA_BLEND_BYTE_COUNT);

namespace
{
constexpr uint8 kBlendGridCellFlagBlend = 4;
} // namespace

void CMapOrraTileGrid::SetBlendVertices(const CUtlVector<int>& indices, const CUtlVector<BlendVertex_t>& records,
	bool applyToLayers)
{
	// The two lists run in parallel, so lists of different lengths are refused before anything is
	// written.
	if (indices.Count() != records.Count())
		return;
	CUtlVector<BlendVertex_t>& live = m_BlendData.GetVertices();
	for (int k = 0; k < indices.Count(); ++k)
	{
		const int v = indices[k];
		if (v >= 0 && v < live.Count())
			live[v] = records[k];
		if (!applyToLayers)
			continue;
		for (int l = 0; l < m_Layers.Count(); ++l)
		{
			// Each layer's stored copy has its own length, so the index is checked against it
			// separately from the live records.
			CUtlVector<BlendVertex_t>& stored = m_Layers.GetLayer(l)->m_BlendVertices;
			if (v >= 0 && v < stored.Count())
				stored[v] = records[k];
		}
	}
	// Cells are collected after all records are written, so a cell touched by several vertices is
	// updated once, from the final records.
	CUtlVector<int> cells;
	CollectCellsOfBlendVertices(indices, &cells);
	for (int cell : cells)
	{
		// The blend flag is refreshed first so that it matches the new records when UpdateCell
		// runs.
		RefreshCellBlendFlag(cell);
		UpdateCell(cell, true);
	}
}

void CMapOrraTileGrid::CollectCellsOfBlendVertices(const CUtlVector<int>& indices, CUtlVector<int>* cells) const
{
	const CTileGridData& grid = GetGridData();
	CollectOrraCellsOfBlendVertices(grid.GetWidth(), grid.GetHeight(), indices, cells);
}

void CMapOrraTileGrid::BlendTileMeshVertices(int cell, const CUtlVector<BlendVertex_t>& cellRecords,
	const CUtlVector<uint8>& pathWeights, const TilePathParameters_t& path, bool transitionMaterial,
	const matrix3x4_t& meshToWorld, CUtlVector<Vector>& positions, CUtlVector<Vector4D>& blendParams,
	CUtlVector<Vector4D>& tint, CUtlVector<Vector4D>& blendParams1) const
{
	const CTileGridData& grid = GetGridData();
	// The mixing code may read any record of the cell, so a shorter list leaves the mesh
	// unchanged.
	if (!grid.IsValidCellIndex(cell) || cellRecords.Count() < kOrraBlendCellVertexCount)
		return;
	int corners[4];
	grid.GetCellVertices(cell, corners);
	Vector p[4];
	GetVertexWorldPositions(corners, 4, p);
	OrraBlendCellFrame_t frame;
	// The frame runs from corner 0 towards corners 1 and 3. Corner 2 is not used, so the cell is
	// measured as a parallelogram.
	frame.m_vOrigin = p[0];
	frame.m_vEdge1 = p[1] - p[0];
	frame.m_vEdge3 = p[3] - p[0];
	BlendOrraCellMeshVertices(reinterpret_cast<const uint8*>(cellRecords.Base()), pathWeights, path,
		transitionMaterial, IsOrraBlendLayer1ToX(), frame, meshToWorld, positions, blendParams, tint, blendParams1);
}

bool CMapOrraTileGrid::CellHasFlaggedBlendVertex(int cell) const
{
	const CTileGridData& grid = GetGridData();
	if (!grid.IsValidCellIndex(cell))
		return false;
	int x = 0;
	int y = 0;
	grid.GetCellCoord(cell, &x, &y);
	const CUtlVector<BlendVertex_t>& live = m_BlendData.GetVertices();
	// Includes the border vertices shared with neighbours, so one flagged border vertex counts for
	// the cells on both sides.
	for (int j = 0; j < kOrraBlendCellSide; ++j)
	{
		for (int i = 0; i < kOrraBlendCellSide; ++i)
		{
			const int v = GetOrraBlendVertexIndex(grid.GetWidth(), x, y, i, j);
			// An index past the end of the live records counts as unflagged, so an empty lattice
			// gives false.
			if (v < live.Count() && live[v].m_nFlags != 0)
				return true;
		}
	}
	return false;
}

// Changes only the blend bit and keeps the cell's other update flags. A cell outside the flag list
// is ignored.
void CMapOrraTileGrid::RefreshCellBlendFlag(int cell)
{
	if (cell < 0 || cell >= m_CellUpdateFlags.Count())
		return;
	if (CellHasFlaggedBlendVertex(cell))
		m_CellUpdateFlags[cell] |= kBlendGridCellFlagBlend;
	else
		m_CellUpdateFlags[cell] &= uint8(~kBlendGridCellFlagBlend);
}

uint8 CMapOrraTileGrid::GetCellUpdateFlags(int cell) const
{
	return cell >= 0 && cell < m_CellUpdateFlags.Count() ? m_CellUpdateFlags[cell] : 0;
}
