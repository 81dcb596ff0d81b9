// Selected states of a tile grid's tiles and cells, passed on to the nodes placed on them.
#include <mapdoclib/selection/orratilegrid.h>

namespace
{
// Keeps a selected state and a node list for each tile and each cell, and hands a changed state to
// the nodes listed there. Sizes must be set first, because an index out of range is ignored.
void SetStateAndPassOn(int& current, int state, const CUtlVector<CMapNode*>& nodes)
{
	// An unchanged state stops here, so the nodes hear only of real changes.
	if (current == state)
		return;
	current = state;
	for (CMapNode* node : nodes)
	{
		// The place methods store a node without testing it, so null entries are skipped here.
		if (node)
			node->SetSelected(state);
	}
}

// New entries start unselected with no nodes.
void ResizeEntries(CUtlVector<int>& states, CUtlVector<CUtlVector<CMapNode*>>& nodes, int count)
{
	// Read before SetCount changes it: growing from 2 to 5 zeroes entries 2, 3 and 4.
	const int old = states.Count();
	states.SetCount(count);
	nodes.SetCount(count);
	for (int i = old; i < count; ++i)
		states[i] = 0;
}
} // namespace

void CMapOrraTileGrid::SetTileCount(int count)
{
	ResizeEntries(m_TileSelected, m_TileNodes, count > 0 ? count : 0);
}

void CMapOrraTileGrid::SetCellGridSize(int width, int height)
{
	SetDimensions(width > 0 ? width : 0, height > 0 ? height : 0);
	ResizeEntries(m_CellSelected, m_CellNodes, GetGridData().GetCellCount());
}

void CMapOrraTileGrid::SetTileSelected(int tile, int state)
{
	if (IsValidTileIndex(tile))
		SetStateAndPassOn(m_TileSelected[tile], state, m_TileNodes[tile]);
}

void CMapOrraTileGrid::SetCellSelected(int cell, int state)
{
	if (cell < 0 || cell >= m_CellSelected.Count())
		return;
	SetStateAndPassOn(m_CellSelected[cell], state, m_CellNodes[cell]);
	// Reached even when the state was unchanged and the helper returned early.
	CMapTileGrid::SetCellSelected(cell, state);
}

void CMapOrraTileGrid::PlaceNodeOnTile(int tile, CMapNode* node)
{
	if (IsValidTileIndex(tile))
		m_TileNodes[tile].AddToTail(node);
}

void CMapOrraTileGrid::PlaceNodeOnCell(int cell, CMapNode* node)
{
	if (cell >= 0 && cell < m_CellNodes.Count())
		m_CellNodes[cell].AddToTail(node);
}
