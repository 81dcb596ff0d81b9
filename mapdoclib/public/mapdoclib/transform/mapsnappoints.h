// The list that node classes append their snap points to (CMapNode::CollectSnapPoints).
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>

// Kinds of snap point.
enum MapSnapPointKind_t : int64
{
	MAP_SNAP_POINT_VERTEX = 0,
	MAP_SNAP_POINT_EDGE = 1,
	MAP_SNAP_POINT_ORIGIN = 2,
};

struct MapSnapPoint_t
{
	int64 m_nKind = MAP_SNAP_POINT_VERTEX;
	Vector m_vPosition{};
};

struct MapSnapPointList_t
{
	CUtlVector<MapSnapPoint_t> m_Points;
};
