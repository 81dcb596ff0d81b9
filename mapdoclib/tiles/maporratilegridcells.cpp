// The layered tile grid's cell configuration: its live arrays seen through the ground view.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/tilematching.h>

// Lends the grid's live arrays, uncopied, to the free Orra functions: each method that computes or
// builds fills a view on its own stack and passes it on with the cell index. The view holds raw
// pointers, so it must not be kept across a change that can reallocate the arrays.
void CMapOrraTileGrid::GetGroundView(OrraGroundView_t* out) const
{
	out->m_pGrid = &GetGridData();
	out->m_pCells = m_CellRecords.Base();
	out->m_pVertices = m_Vertices.Base();
	out->m_pEdges = m_Edges.Base();
	out->m_nRampRule = m_nRampRule;
}

// Cell records need only reach this cell, but vertices and edges must cover the whole grid: one
// edge short and no cell is live.
bool CMapOrraTileGrid::HasLiveCell(int cell) const
{
	const CTileGridData& grid = GetGridData();
	return grid.IsValidCellIndex(cell) && cell < m_CellRecords.Count() && m_Vertices.Count() >= grid.GetVertexCount() &&
		m_Edges.Count() >= grid.GetEdgeCount();
}

void CMapOrraTileGrid::ComputeCellConfiguration(int cell, TileCellConfiguration_t* out) const
{
	OrraGroundView_t view;
	GetGroundView(&view);
	// The cell's current tile goes in beside the view; the placement variant below passes none.
	ComputeOrraCellConfiguration(view, cell, GetCellTile(cell), out);
}

uint32 CMapOrraTileGrid::ComputeCellEdgeBits(int cell, int flagBit) const
{
	OrraGroundView_t view;
	GetGroundView(&view);
	return ComputeOrraCellEdgeBits(view, cell, flagBit);
}

void CMapOrraTileGrid::BuildCellPlacementConfiguration(int cell, TileFaceConfiguration_t* out) const
{
	OrraGroundView_t view;
	GetGroundView(&view);
	BuildOrraCellPlacementConfiguration(view, cell, out);
}
