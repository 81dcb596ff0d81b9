// The least form of the layered tile grid that the tile selection needs, on the generic tile grid: a tile list of
// some length, the grid's cells, the selected state of each tile and cell, and the nodes placed on each. A tile or
// cell whose state changes passes it on to its placed nodes and to the cell's tile.
#pragma once

#include <mapdoclib/tiles/maptilegrid.h>
#include <plinth0/utlvector.h>

class CMapOrraTileGrid : public CMapTileGrid
{
	DECLARE_MAP_CLASS(CMapOrraTileGrid, CMapTileGrid)

	// Resizing keeps the states and placements of the entries that remain.
	void SetTileCount(int count);
	int GetTileCount() const { return m_TileSelected.Count(); }
	bool IsValidTileIndex(int index) const { return index >= 0 && index < GetTileCount(); }
	void SetCellGridSize(int width, int height);
	const CTileGridData& GetCellGrid() const { return GetGridData(); }

	// An index out of range is ignored; when the state changes, every node placed there gets it.
	void SetTileSelected(int tile, int state);
	void SetCellSelected(int cell, int state);
	int GetTileSelected(int tile) const { return IsValidTileIndex(tile) ? m_TileSelected[tile] : 0; }
	int GetCellSelected(int cell) const
	{
		return cell >= 0 && cell < m_CellSelected.Count() ? m_CellSelected[cell] : 0;
	}

	// Places a node on a tile or a cell (ignored out of range).
	void PlaceNodeOnTile(int tile, CMapNode* node);
	void PlaceNodeOnCell(int cell, CMapNode* node);

private:
	CUtlVector<int> m_TileSelected;
	CUtlVector<CUtlVector<CMapNode*>> m_TileNodes;
	CUtlVector<int> m_CellSelected;
	CUtlVector<CUtlVector<CMapNode*>> m_CellNodes;
};
