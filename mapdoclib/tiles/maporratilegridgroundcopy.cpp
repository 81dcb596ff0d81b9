// Taking another layered grid's data (undo, copies): only the cells and object points that differ are rebuilt.
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/orragroundupdate.h>
#include <mathlib/matrix3x4.h>

namespace
{
// The object lattice is four points per cell side; cell (x, y) covers points (4x .. 4x+4, 4y .. 4y+4).
void MarkOrraCellObjectPoints(const CTileGridData& grid, int cell, CUtlVector<uint8>* changedObjects)
{
	int x = 0;
	int y = 0;
	grid.GetCellCoord(cell, &x, &y);
	const int columns = 4 * grid.GetWidth() + 1;
	for (int j = 0; j <= 4; ++j)
	{
		for (int i = 0; i <= 4; ++i)
		{
			const int point = (4 * x + i) + columns * (4 * y + j);
			if (point >= 0 && point < changedObjects->Count())
				(*changedObjects)[point] = 1;
		}
	}
}

template <typename T>
void CopyOrraArray(const CUtlVector<T>& from, CUtlVector<T>& to)
{
	to = from;
}
} // namespace

void CMapOrraTileGrid::OnGridDataCopied(IGridData* copiedFrom, bool dimensionsChanged)
{
	const CMapOrraTileGrid* other = dynamic_cast<const CMapOrraTileGrid*>(copiedFrom);
	if (!other || other == this)
		return;
	if (!GetParent())
	{
		// A detached copy takes everything as it is and rebuilds nothing.
		CopyCellRecords(*other);
		CopyOrraArray(other->m_CellRecords, m_CellRecords);
		CopyOrraArray(other->m_Vertices, m_Vertices);
		CopyOrraArray(other->m_Edges, m_Edges);
		CopyOrraArray(other->m_Objects, m_Objects);
		CopyOrraArray(other->m_ObjectInstanceDescs, m_ObjectInstanceDescs);
		m_BlendData.GetVertices() = other->m_BlendData.GetVertices();
		m_GridNavData.CopyData(other->m_GridNavData);
		return;
	}

	CUtlVector<uint8> changedCells;
	ApplyCellRecords(*other, &changedCells);
	// The generic records may cover fewer cells (a copy whose tiles were never shown); the live data still counts.
	for (int cell = changedCells.Count(); cell < m_CellRecords.Count(); ++cell)
		changedCells.AddToTail(0);
	ResizeObjectSlots(other->m_Objects.Count());
	CUtlVector<uint8> changedObjects;
	changedObjects.SetCount(m_ObjectSlots.Count());
	for (uint8& mark : changedObjects)
		mark = 0;
	for (int point = 0; point < m_ObjectSlots.Count() && point < other->m_ObjectSlots.Count(); ++point)
	{
		const TileInstanceDesc_t& theirs = other->m_ObjectSlots[point]->GetDesc();
		if (m_ObjectSlots[point]->GetDesc().IsEqual(theirs))
			continue;
		const int slot = point < other->m_Objects.Count() ? other->m_Objects[point].m_nTileSet : 0;
		m_ObjectSlots[point]->SetDesc(theirs, GetTileObject(slot));
		if (point < m_ObjectInstanceDescs.Count())
			m_ObjectInstanceDescs[point] = m_ObjectSlots[point]->GetDesc();
		changedObjects[point] = 1;
	}
	DiffLiveData(*other, &changedCells, &changedObjects);
	CopyOrraArray(other->m_CellRecords, m_CellRecords);
	CopyOrraArray(other->m_Vertices, m_Vertices);
	CopyOrraArray(other->m_Edges, m_Edges);
	CopyOrraArray(other->m_Objects, m_Objects);
	// The generic records may have taken another count on the way; every live cell keeps an update-flags byte.
	for (int cell = m_CellUpdateFlags.Count(); cell < m_CellRecords.Count(); ++cell)
		m_CellUpdateFlags.AddToTail(0);
	RefreshChangedCells(changedCells, changedObjects);
	RefreshChangedObjects(changedObjects);
	if (dimensionsChanged)
	{
		m_BlendData.CopyFrom(other->m_BlendData);
		m_GridNavData.CopyData(other->m_GridNavData);
	}
	SyncWithBaseGrid(false);
}

void CMapOrraTileGrid::RefreshChangedCells(const CUtlVector<uint8>& changedCells, CUtlVector<uint8>& changedObjects)
{
	matrix3x4_t gridTransform;
	GetLocalMatrix(gridTransform);
	const CTileGridData& grid = GetGridData();
	const int count = changedCells.Count() < m_CellRecords.Count() ? changedCells.Count() : m_CellRecords.Count();
	for (int cell = 0; cell < count; ++cell)
	{
		if (!changedCells[cell])
			continue;
		SetCellVisible(cell, (m_CellRecords[cell].m_nHidden & 1) == 0);
		UpdateCellTransform(cell, gridTransform);
		MarkOrraCellObjectPoints(grid, cell, &changedObjects);
	}
	EnsureBoundsUpToDate(0);
	COrraTileMeshCornerCache cornerCache;
	for (int cell = 0; cell < count; ++cell)
	{
		if (changedCells[cell])
			UpdateCell(cell, false, &cornerCache);
	}
}

void CMapOrraTileGrid::RefreshChangedObjects(const CUtlVector<uint8>& changedObjects)
{
	matrix3x4_t gridTransform;
	GetLocalMatrix(gridTransform);
	const int count = changedObjects.Count() < m_ObjectSlots.Count() ? changedObjects.Count() : m_ObjectSlots.Count();
	for (int point = 0; point < count; ++point)
	{
		if (changedObjects[point])
			UpdateObjectTransform(point, gridTransform);
	}
}
