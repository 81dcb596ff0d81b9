// The spatial grid of a mesh: one layer of square cells per hull index; an area lives in every cell its polygon
// overlaps. Cells of the first and last row and column reach out to infinity, so areas beyond the grid land there.
#include <navlib/nav_mesh.h>

#include <cfloat>
#include <cmath>

namespace
{
// int((value - min) / cell), truncated toward zero, then clamped to [0, size - 1]; clamped before the conversion
// so that no value outside the int range is converted.
int CellCoordinate(float value, float min, float cell, int size)
{
	const float f = (value - min) / cell;
	// The negated test also sends a NaN to cell 0. With min 0, cell 100 and size 4, the value 250
	// gives 2.5 and so 2, 450 gives 4.5 and is held at 3, and -50 gives 0.
	if (!(f > 0.0f))
		return 0;
	if (f >= float(size - 1))
		return size - 1;
	return int(f);
}

struct CellRange_t
{
	// Both ends are included. RangeOf fills the members by position, so their order must match its
	// list.
	int m_nColumnLo, m_nColumnHi, m_nRowLo, m_nRowHi;
};

CellRange_t RangeOf(const NavAreaGrid_t& grid, float loX, float loY, float hiX, float hiY)
{
	const float cell = grid.m_flGridCellSize;
	return {CellCoordinate(loX, grid.m_flMinX, cell, grid.m_nSizeX),
		CellCoordinate(hiX, grid.m_flMinX, cell, grid.m_nSizeX), CellCoordinate(loY, grid.m_flMinY, cell, grid.m_nSizeY),
		CellCoordinate(hiY, grid.m_flMinY, cell, grid.m_nSizeY)};
}

// The cell's box in x and y; the outer rows and columns are unbounded outwards.
void CellBox(const NavAreaGrid_t& grid, int column, int row, float& minX, float& minY, float& maxX, float& maxY)
{
	const float cell = grid.m_flGridCellSize;
	minX = grid.m_flMinX + float(column) * cell;
	maxX = minX + cell;
	minY = grid.m_flMinY + float(row) * cell;
	maxY = minY + cell;
	// The tests are independent, so in a grid of one column both apply and the box spans the whole
	// x axis.
	if (column == 0)
		minX = -FLT_MAX;
	if (column == grid.m_nSizeX - 1)
		maxX = FLT_MAX;
	if (row == 0)
		minY = -FLT_MAX;
	if (row == grid.m_nSizeY - 1)
		maxY = FLT_MAX;
}

void ClearGrid(NavAreaGrid_t& grid)
{
	grid.m_Layers.Purge();
	grid.m_nSizeX = 0;
	grid.m_nSizeY = 0;
	grid.m_flMinX = FLT_MAX;
	grid.m_flMinY = FLT_MAX;
}
} // namespace

// The layers are dropped in every case, so areas have to be added again afterwards. On false the
// grid is left with no cells.
bool SetGridExtents(NavAreaGrid_t& grid, const Vector2D& min, const Vector2D& max, int maxLayers, int64 maxCells)
{
	grid.m_Layers.Purge();
	if (!std::isfinite(min.x) || !std::isfinite(min.y) || !std::isfinite(max.x) || !std::isfinite(max.y))
	{
		ClearGrid(grid);
		return false;
	}
	const float cell = grid.m_flGridCellSize;
	const float fx = (max.x - min.x) / cell;
	const float fy = (max.y - min.y) / cell;
	const float limit = float(maxCells);
	// Written as a negated comparison so that a NaN, such as 0 / 0 from a cell size of zero, is
	// refused along with extents that are too large.
	if (!(fx < limit) || !(fy < limit))
	{
		ClearGrid(grid);
		return false;
	}
	// The extra cell gives a point exactly on the maximum a place: a width of 300 with cells of
	// 100 makes 4 columns, and 250 makes 3. A zero or negative width makes 1.
	const int sizeX = fx > 0.0f ? int(fx) + 1 : 1;
	const int sizeY = fy > 0.0f ? int(fy) + 1 : 1;
	if (int64(sizeX) * int64(sizeY) * int64(maxLayers < 1 ? 1 : maxLayers) > maxCells)
	{
		ClearGrid(grid);
		return false;
	}
	grid.m_flMinX = min.x;
	grid.m_flMinY = min.y;
	grid.m_nSizeX = sizeX;
	grid.m_nSizeY = sizeY;
	return true;
}

// Counts the cells under the bounding rectangle without the polygon test of AddNavArea, so it is
// an upper limit for the entries an area takes. Columns 2 to 4 and rows 1 to 2 give 3 * 2 = 6.
int64 CountAreaGridCells(const NavAreaGrid_t& grid, const CNavArea* pArea)
{
	if (!pArea || grid.m_nSizeX <= 0 || grid.m_nSizeY <= 0)
		return 0;
	const Vector& lo = pArea->GetMins();
	const Vector& hi = pArea->GetMaxs();
	const CellRange_t range = RangeOf(grid, lo.x, lo.y, hi.x, hi.y);
	if (range.m_nColumnHi < range.m_nColumnLo || range.m_nRowHi < range.m_nRowLo)
		return 0;
	return int64(range.m_nColumnHi - range.m_nColumnLo + 1) * int64(range.m_nRowHi - range.m_nRowLo + 1);
}

// Only grows. The hull index selects the layer, so callers pass hull + 1, and the layers below it
// are sized as well.
void EnsureGridLayers(NavAreaGrid_t& grid, int count)
{
	if (grid.m_Layers.Count() < count)
		grid.m_Layers.SetCount(count);
	const int cells = grid.m_nSizeX * grid.m_nSizeY;
	for (int i = 0; i < count; ++i)
	{
		if (grid.m_Layers[i].Count() < cells)
			grid.m_Layers[i].SetCount(cells);
	}
}

// When pending is given the layers stay untouched: pairs of area and cell are gathered for
// FlushPendingNavAreas. The area is marked as in the grid either way, so a second call does
// nothing.
void AddNavArea(NavAreaGrid_t& grid, CNavArea* pArea, CUtlAtomicAddVector<NavPendingGridEntry_t>* pending)
{
	if (!pArea || pArea->IsInGrid())
		return;
	if (!grid.HasExtents())
	{
		Warning("CNavMesh::AddNavArea - Adding nav area to mesh with no grid extents defined.");
		// The single cell is first and last in both directions, so CellBox stretches it over the
		// whole plane and the origin of 0 excludes nothing.
		grid.m_Layers.Purge();
		grid.m_flMinX = 0.0f;
		grid.m_flMinY = 0.0f;
		grid.m_nSizeX = 1;
		grid.m_nSizeY = 1;
	}
	const int hull = pArea->GetHullIndex();
	if (!pending)
		EnsureGridLayers(grid, hull + 1);
	const Vector& lo = pArea->GetMins();
	const Vector& hi = pArea->GetMaxs();
	const CellRange_t range = RangeOf(grid, lo.x, lo.y, hi.x, hi.y);
	for (int row = range.m_nRowLo; row <= range.m_nRowHi; ++row)
	{
		for (int column = range.m_nColumnLo; column <= range.m_nColumnHi; ++column)
		{
			float minX, minY, maxX, maxY;
			CellBox(grid, column, row, minX, minY, maxX, maxY);
			// The range comes from the bounding box, and a slanted polygon can miss cells near its
			// corners.
			if (!pArea->OverlapsBox2D(minX, minY, maxX, maxY))
				continue;
			const int cell = grid.CellIndex(column, row);
			if (pending)
				pending->AddToTail(NavPendingGridEntry_t{pArea, cell});
			else
				grid.m_Layers[hull][cell].AddToTail(pArea);
		}
	}
	pArea->SetInGrid(true);
}

// Adding must be finished before this runs: the list is emptied at the end, and an entry appended
// after the loop would be lost.
void FlushPendingNavAreas(NavAreaGrid_t& grid, CUtlAtomicAddVector<NavPendingGridEntry_t>& pending)
{
	for (int i = 0; i < pending.Count(); ++i)
	{
		const NavPendingGridEntry_t& entry = pending[i];
		const int hull = entry.m_pArea->GetHullIndex();
		EnsureGridLayers(grid, hull + 1);
		if (entry.m_nCell >= 0 && entry.m_nCell < grid.m_Layers[hull].Count())
			grid.m_Layers[hull][entry.m_nCell].AddToTail(entry.m_pArea);
	}
	pending.RemoveAll();
}

// The cells are worked out again from the area and the grid, so the area's shape and the grid's
// extents must be the same as when it was added; otherwise its pointer stays behind in a cell.
void RemoveNavArea(NavAreaGrid_t& grid, CNavArea* pArea)
{
	if (!pArea || !pArea->IsInGrid())
		return;
	// Cleared before the early return, so an area whose layers SetGridExtents has dropped can be
	// added again.
	pArea->SetInGrid(false);
	const int hull = pArea->GetHullIndex();
	if (hull >= grid.m_Layers.Count() || grid.m_nSizeX <= 0 || grid.m_nSizeY <= 0)
		return;
	NavAreaGrid_t::Layer_t& layer = grid.m_Layers[hull];
	const Vector& lo = pArea->GetMins();
	const Vector& hi = pArea->GetMaxs();
	// The margin only widens the set of cells tried: with cells of 100 from 0, a maximum of 99.5
	// also brings in column 1. The overlap test below still decides.
	const CellRange_t range = RangeOf(grid, lo.x - 1.0f, lo.y - 1.0f, hi.x + 1.0f, hi.y + 1.0f);
	for (int row = range.m_nRowLo; row <= range.m_nRowHi; ++row)
	{
		for (int column = range.m_nColumnLo; column <= range.m_nColumnHi; ++column)
		{
			float minX, minY, maxX, maxY;
			CellBox(grid, column, row, minX, minY, maxX, maxY);
			if (!pArea->OverlapsBox2D(minX, minY, maxX, maxY))
				continue;
			const int cell = grid.CellIndex(column, row);
			if (cell >= layer.Count())
				continue;
			layer[cell].FindAndFastRemove(pArea);
		}
	}
}
