// Portals: the stretch of an area's edge through which a neighbour is reached, as parameters along the edge (0 at
// corner e + 1, 1 at corner e).
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CNavArea;

struct NavPortal_t
{
	float m_flStart = 0.0f;
	float m_flEnd = 0.0f;
	int32 m_nConnection = 0;         // index in the area's outgoing list of this edge
	int32 m_nReverseConnection = -1; // index of the area in the neighbour's outgoing list of the neighbour edge
	CNavArea* m_pNeighbour = nullptr;
	int32 m_nEdge = 0;
	int32 m_nNeighbourEdge = 0;
};

// Settings of the portal computation.
inline constexpr float kNavMaxPortalGap = 18.0f;
inline constexpr bool kNavPortalsMatchPlaneBit = true;
inline constexpr bool kNavPruneOverlappingConnections = true;

// The portals of one edge, sorted by start.
void ComputeEdgePortals(const CNavArea* pArea, int edge, CUtlVector<NavPortal_t>& out);
