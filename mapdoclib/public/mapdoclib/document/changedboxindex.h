// The changed boxes of one bounds dispatch, indexed on x and y, so that each watched region finds the first box it
// touches by testing only the boxes near it instead of every box: a stroke of changed boxes across a large watched
// grid costs about regions + boxes instead of regions x boxes.
#pragma once

#include <mathlib/boundingbox.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class IMapBoundsListener;
struct MapBoundsRegion_t;

class CChangedBoxIndex
{
public:
	// The boxes stay the caller's and must outlive the index.
	void Build(const BoundingBox_t* boxes, int count);
	// The first box in list order that the listener says the region intersects, or -1: the same answer as
	// FindFirstChangedBoxByScan.
	int FindFirst(IMapBoundsListener* listener, const MapBoundsRegion_t& region) const;

private:
	struct Entry_t
	{
		int64 m_nCell;
		int32 m_nBox;
	};
	int64 CellX(float x) const;
	int64 CellY(float y) const;
	int ScanFrom(IMapBoundsListener* listener, const MapBoundsRegion_t& region) const;

	const BoundingBox_t* m_pBoxes = nullptr;
	int m_nCount = 0;
	// Grid over the union of the indexed boxes: cells of m_flCell units from (m_flOriginX, m_flOriginY).
	double m_flOriginX = 0.0;
	double m_flOriginY = 0.0;
	double m_flCell = 1.0;
	int64 m_nLastCellX = -1;
	int64 m_nLastCellY = -1;
	// Every cell of every indexed box, by cell then box.
	CUtlVector<Entry_t> m_Entries;
	// Boxes tested for every region (ascending): not finite, inverted or too large for the grid.
	CUtlVector<int32> m_Always;
};

// The first box in list order that the listener says the region intersects, or -1, testing every box.
int FindFirstChangedBoxByScan(IMapBoundsListener* listener, const MapBoundsRegion_t& region,
	const BoundingBox_t* boxes, int count);

struct MapBoundsRegionAt_t;
// The listener's regions near any of the boxes, each once, in the order of its list; false if the listener cannot
// name the regions near one of them (the caller then lists them all).
bool GetWatchedRegionsNearBoxes(IMapBoundsListener* listener, const BoundingBox_t* boxes, int count,
	CUtlVector<MapBoundsRegionAt_t>* out);
