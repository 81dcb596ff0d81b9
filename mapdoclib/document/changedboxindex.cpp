// Changed boxes indexed by the cells of a grid on x and y; a region asks only the cells its bounds cover.
#include <mapdoclib/document/changedboxindex.h>

#include <mapdoclib/document/mapdoc.h>

#include <algorithm>
#include <cmath>

namespace
{
// A box larger than this many cells is tested for every region instead of filling the grid.
constexpr int64 kChangedBoxMaxCells = 64;
// Cells per axis at most, so that cell numbers stay far inside int64.
constexpr double kChangedBoxMaxCellsPerAxis = double(1 << 20);

bool ChangedBoxIsGridable(const BoundingBox_t& box)
{
	const Vector& lo = box.m_vMinBounds;
	const Vector& hi = box.m_vMaxBounds;
	return std::isfinite(lo.x) && std::isfinite(lo.y) && std::isfinite(hi.x) && std::isfinite(hi.y) && lo.x <= hi.x &&
		   lo.y <= hi.y;
}
} // namespace

int FindFirstChangedBoxByScan(IMapBoundsListener* listener, const MapBoundsRegion_t& region,
	const BoundingBox_t* boxes, int count)
{
	for (int b = 0; b < count; ++b)
	{
		if (listener->RegionIntersects(region, boxes[b]))
			return b;
	}
	return -1;
}

bool GetWatchedRegionsNearBoxes(IMapBoundsListener* listener, const BoundingBox_t* boxes, int count,
	CUtlVector<MapBoundsRegionAt_t>* out)
{
	out->RemoveAll();
	if (!listener->GetWatchedRegionsNear(boxes, count, out))
	{
		out->RemoveAll();
		return false;
	}
	// Boxes near each other name the same regions: one of each, by place (the bytes of one place are the same).
	std::stable_sort(out->begin(), out->end(),
		[](const MapBoundsRegionAt_t& a, const MapBoundsRegionAt_t& b) { return a.m_nPlace < b.m_nPlace; });
	int kept = 0;
	for (int i = 0; i < out->Count(); ++i)
	{
		if (kept == 0 || (*out)[kept - 1].m_nPlace != (*out)[i].m_nPlace)
			(*out)[kept++] = (*out)[i];
	}
	out->RemoveMultipleFromTail(out->Count() - kept);
	return true;
}

// Boxes lie within 2^20 cells of the origin; a region's bounds may lie anywhere, so the cell is clamped before it
// becomes an integer (a double beyond int64 does not convert). Clamping keeps the order of cells.
static int64 ChangedBoxCell(double offset, double cell)
{
	const double at = std::floor(offset / cell);
	return int64(std::clamp(at, -1.0, 4.0 * kChangedBoxMaxCellsPerAxis));
}

int64 CChangedBoxIndex::CellX(float x) const
{
	return ChangedBoxCell(double(x) - m_flOriginX, m_flCell);
}

int64 CChangedBoxIndex::CellY(float y) const
{
	return ChangedBoxCell(double(y) - m_flOriginY, m_flCell);
}

void CChangedBoxIndex::Build(const BoundingBox_t* boxes, int count)
{
	m_pBoxes = boxes;
	m_nCount = count > 0 ? count : 0;
	m_Entries.RemoveAll();
	m_Always.RemoveAll();
	m_nLastCellX = m_nLastCellY = -1;

	// The grid spans the union of the boxes it can hold; its cells are about as large as the boxes on average.
	double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0, extent = 0.0;
	int gridable = 0;
	for (int b = 0; b < m_nCount; ++b)
	{
		const BoundingBox_t& box = boxes[b];
		if (!ChangedBoxIsGridable(box))
			continue;
		const double x0 = box.m_vMinBounds.x, y0 = box.m_vMinBounds.y, x1 = box.m_vMaxBounds.x, y1 = box.m_vMaxBounds.y;
		if (gridable == 0)
		{
			minX = x0, minY = y0, maxX = x1, maxY = y1;
		}
		minX = std::min(minX, x0), minY = std::min(minY, y0), maxX = std::max(maxX, x1), maxY = std::max(maxY, y1);
		extent += std::max(x1 - x0, y1 - y0);
		++gridable;
	}
	if (gridable > 0)
	{
		const double span = std::max(maxX - minX, maxY - minY);
		double cell = extent / gridable;
		cell = std::max(cell, span / kChangedBoxMaxCellsPerAxis);
		m_flCell = std::isfinite(cell) && cell > 0.0 ? cell : 1.0;
		m_flOriginX = minX;
		m_flOriginY = minY;
		m_nLastCellX = CellX(float(maxX));
		m_nLastCellY = CellY(float(maxY));
	}
	const int64 stride = m_nLastCellX + 1;
	for (int b = 0; b < m_nCount; ++b)
	{
		const BoundingBox_t& box = boxes[b];
		if (!ChangedBoxIsGridable(box))
		{
			m_Always.AddToTail(b);
			continue;
		}
		const int64 cx0 = CellX(box.m_vMinBounds.x), cx1 = CellX(box.m_vMaxBounds.x);
		const int64 cy0 = CellY(box.m_vMinBounds.y), cy1 = CellY(box.m_vMaxBounds.y);
		if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kChangedBoxMaxCells)
		{
			m_Always.AddToTail(b);
			continue;
		}
		for (int64 cy = cy0; cy <= cy1; ++cy)
		{
			for (int64 cx = cx0; cx <= cx1; ++cx)
				m_Entries.AddToTail(Entry_t{cy * stride + cx, b});
		}
	}
	std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry_t& a, const Entry_t& b) {
		return a.m_nCell != b.m_nCell ? a.m_nCell < b.m_nCell : a.m_nBox < b.m_nBox;
	});
}

int CChangedBoxIndex::ScanFrom(IMapBoundsListener* listener, const MapBoundsRegion_t& region) const
{
	return FindFirstChangedBoxByScan(listener, region, m_pBoxes, m_nCount);
}

int CChangedBoxIndex::FindFirst(IMapBoundsListener* listener, const MapBoundsRegion_t& region) const
{
	if (!listener || m_nCount == 0)
		return -1;
	BoundingBox_t bounds;
	if (!listener->GetRegionBounds(region, &bounds) || !ChangedBoxIsGridable(bounds))
		return ScanFrom(listener, region);

	// Every cell of a box that overlaps the bounds lies in the bounds' cell range: cells grow with x and y.
	CUtlVector<int32> candidates;
	candidates.AddVectorToTail(m_Always);
	const int64 cx0 = std::max<int64>(CellX(bounds.m_vMinBounds.x), 0);
	const int64 cx1 = std::min(CellX(bounds.m_vMaxBounds.x), m_nLastCellX);
	const int64 cy0 = std::max<int64>(CellY(bounds.m_vMinBounds.y), 0);
	const int64 cy1 = std::min(CellY(bounds.m_vMaxBounds.y), m_nLastCellY);
	if (cx0 <= cx1 && cy0 <= cy1)
	{
		// A region that covers more cells than there are entries is cheaper to test against every box.
		if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > int64(m_Entries.Count()))
			return ScanFrom(listener, region);
		const int64 stride = m_nLastCellX + 1;
		for (int64 cy = cy0; cy <= cy1; ++cy)
		{
			const int64 first = cy * stride + cx0;
			const int64 last = cy * stride + cx1;
			const Entry_t* at = std::lower_bound(m_Entries.begin(), m_Entries.end(), first,
				[](const Entry_t& e, int64 cell) { return e.m_nCell < cell; });
			for (; at != m_Entries.end() && at->m_nCell <= last; ++at)
				candidates.AddToTail(at->m_nBox);
		}
	}
	std::sort(candidates.begin(), candidates.end());
	int32 previous = -1;
	for (int32 b : candidates)
	{
		if (b == previous)
			continue;
		previous = b;
		if (listener->RegionIntersects(region, m_pBoxes[b]))
			return b;
	}
	return -1;
}
