// The least form of the tile grid node that the tile selection needs: a tile list of some length, a cell grid of
// width by height cells (row-major), the selected state of each tile and cell, and the nodes placed on each. A tile
// or cell whose state changes passes it on to its placed nodes. The grid's own data (what a tile is, how cells are
// built and stored) belongs to the tile grid and is not here.
#pragma once

#include <mapdoclib/document/mapdocstandins.h>
#include <plinth0/utlvector.h>

// The cell grid of a tile grid.
struct CTileGridData
{
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;

	bool IsValidCellIndex(int index) const
	{
		return index >= 0 && static_cast<int64>(index) < static_cast<int64>(m_nWidth) * m_nHeight;
	}
};

class CMapOrraTileGrid : public CMapTileGrid
{
	DECLARE_MAP_CLASS(CMapOrraTileGrid, CMapTileGrid)

	// Resizing keeps the states and placements of the entries that remain.
	void SetTileCount(int count);
	int GetTileCount() const { return m_TileSelected.Count(); }
	bool IsValidTileIndex(int index) const { return index >= 0 && index < GetTileCount(); }
	void SetCellGridSize(int width, int height);
	const CTileGridData& GetCellGrid() const { return m_CellGrid; }

	// An index out of range is ignored; when the state changes, every node placed there gets it.
	void SetTileSelected(int tile, int state);
	void SetCellSelected(int cell, int state);
	int GetTileSelected(int tile) const { return IsValidTileIndex(tile) ? m_TileSelected[tile] : 0; }
	int GetCellSelected(int cell) const { return m_CellGrid.IsValidCellIndex(cell) ? m_CellSelected[cell] : 0; }

	// Places a node on a tile or a cell (ignored out of range).
	void PlaceNodeOnTile(int tile, CMapNode* node);
	void PlaceNodeOnCell(int cell, CMapNode* node);

private:
	CUtlVector<int> m_TileSelected;
	CUtlVector<CUtlVector<CMapNode*>> m_TileNodes;
	CTileGridData m_CellGrid;
	CUtlVector<int> m_CellSelected;
	CUtlVector<CUtlVector<CMapNode*>> m_CellNodes;
};
