// Portals of area edges, the pruning of connections whose portals overlap, and the connection-list checks.
#include <navlib/navportals.h>

#include <navlib/nav_mesh.h>

#include <mathlib/geometryqueries.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;

bool IsValidEdge(int edge)
{
	return edge >= 0 && edge < CNavPoly::MAX_EDGES;
}

struct Segment_t
{
	Vector m_vA;
	Vector m_vB;
};

// Corner e to corner e + 1; the zero point for both ends without a polygon.
Segment_t EdgeSegment(const CNavArea* pArea, int edge)
{
	Vector corners[CNavPoly::MAX_EDGES];
	const int n = pArea->GetCorners(corners);
	if (n <= 0 || edge < 0 || edge >= n)
		return {Vector(), Vector()};
	return {corners[edge], corners[(edge + 1) % n]};
}

// Distance between the closest points of two segments, in double precision.
double SegmentDistance(const Segment_t& s1, const Segment_t& s2)
{
	const double p1[3] = {s1.m_vA.x, s1.m_vA.y, s1.m_vA.z};
	const double p2[3] = {s2.m_vA.x, s2.m_vA.y, s2.m_vA.z};
	double d1[3] = {}, d2[3] = {}, r[3] = {};
	for (int i = 0; i < 3; ++i)
	{
		d1[i] = double(s1.m_vB[i]) - p1[i];
		d2[i] = double(s2.m_vB[i]) - p2[i];
		r[i] = p1[i] - p2[i];
	}
	auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
	const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
	const double c = dot(d1, r), b = dot(d1, d2);
	auto clamp01 = [](double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; };
	double s = 0.0, t = 0.0;
	constexpr double kParallel = 1.1920928955078125e-5;
	constexpr double kTiny = 1.1920928955078125e-7;
	if (a <= kTiny && e <= kTiny)
	{
		s = t = 0.0;
	}
	else if (a <= kTiny)
	{
		s = 0.0;
		t = clamp01(f / e);
	}
	else if (e <= kTiny)
	{
		t = 0.0;
		s = clamp01(-c / a);
	}
	else
	{
		const double denom = a * e - b * b;
		s = denom > kParallel ? clamp01((b * f - c * e) / denom) : 0.0;
		t = (b * s + f) / e;
		if (t < 0.0)
		{
			t = 0.0;
			s = clamp01(-c / a);
		}
		else if (t > 1.0)
		{
			t = 1.0;
			s = clamp01((b - c) / a);
		}
	}
	if (std::fabs(s) < kTiny)
		s = 0.0;
	if (std::fabs(t) < kTiny)
		t = 0.0;
	double dist = 0.0;
	for (int i = 0; i < 3; ++i)
	{
		const double c1 = p1[i] + d1[i] * s;
		const double c2 = p2[i] + d2[i] * t;
		dist += (c1 - c2) * (c1 - c2);
	}
	return std::sqrt(dist);
}

// The index of pA in the neighbour's outgoing list of edge, the last one matching; -1 when absent.
int ReverseIndex(const CNavArea* pNeighbour, int edge, const CNavArea* pA)
{
	const CNavCountedList<NavConnection_t>& list = pNeighbour->GetOutgoing(edge);
	int found = -1;
	for (int i = 0; i < list.Count(); ++i)
	{
		if (list[i].m_pArea == pA)
			found = i;
	}
	return found;
}

float PointSegmentDistanceOf(const Vector& p, const Segment_t& s)
{
	return (ClosestPointOnSegment(p, s.m_vA, s.m_vB) - p).Length();
}
} // namespace

void ComputeEdgePortals(const CNavArea* pA, int e, CUtlVector<NavPortal_t>& out)
{
	out.RemoveAll();
	// Before the mesh's post-load step the lists hold ids, not areas.
	if (!pA || !IsValidEdge(e) || (pA->GetMesh() && !pA->GetMesh()->IsPostLoaded()))
		return;
	const CNavCountedList<NavConnection_t>& list = pA->GetOutgoing(e);
	const Segment_t mine = EdgeSegment(pA, e);
	for (int j = 0; j < list.Count(); ++j)
	{
		CNavArea* pN = list[j].m_pArea;
		const int d = list[j].m_nEdge;
		if (!pN)
			return; // the portals so far, unsorted
		if (!IsValidEdge(d) || !pN->IsConnected(pA, d))
			continue;
		const int r = ReverseIndex(pN, d, pA);
		const Segment_t theirs = EdgeSegment(pN, d);
		if (SegmentDistance(mine, theirs) > double(kNavMaxPortalGap))
			continue;
		CNavArea::Portal_t portal;
		pA->ComputePortal(pN, e, d, portal);
		if (portal.m_flWidth < kEpsilon)
			continue;
		if (kNavPortalsMatchPlaneBit &&
			((pA->GetAttributes() ^ pN->GetAttributes()) & CNavArea::ATTR_PLANE_PORTALS) != 0)
			continue;
		// Parameters from corner e + 1 (0) to corner e (1).
		float t0 = 0.0f, t1 = 0.0f;
		ClosestPointOnSegment(portal.m_vLeft, mine.m_vB, mine.m_vA, &t0);
		ClosestPointOnSegment(portal.m_vRight, mine.m_vB, mine.m_vA, &t1);
		NavPortal_t p;
		if (t1 > t0)
		{
			p.m_flStart = t0;
			p.m_flEnd = t1;
		}
		else
		{
			Warning("Navmesh poly %d connected to %d with zero-width portal\n", int(pA->GetID()), int(pN->GetID()));
			p.m_flStart = t1;
			p.m_flEnd = t0;
		}
		p.m_nConnection = j;
		p.m_nReverseConnection = r;
		p.m_pNeighbour = pN;
		p.m_nEdge = e;
		p.m_nNeighbourEdge = d;
		out.AddToTail(p);
	}
	std::sort(out.begin(), out.end(), [](const NavPortal_t& a, const NavPortal_t& b) { return a.m_flStart < b.m_flStart; });
}

void CNavMesh::ComputePortalsAndPruneOverlaps()
{
	CUtlVector<NavPortal_t> portals;
	portals.EnsureCapacity(8);
	for (CNavArea* pA : m_NavAreas)
	{
		if (!pA)
			continue;
		const int edges = pA->GetEdgeCount();
		for (int e = 0; e < edges; ++e)
		{
			ComputeEdgePortals(pA, e, portals);
			const Segment_t mine = EdgeSegment(pA, e);
			int k = 0;
			while (k + 1 < portals.Count())
			{
				const NavPortal_t P = portals[k];
				const NavPortal_t Q = portals[k + 1];
				bool bDropped = false;
				if (P.m_flEnd - Q.m_flStart > kEpsilon && kNavPruneOverlappingConnections)
				{
					const float mid = (std::fmax(P.m_flStart, Q.m_flStart) + std::fmin(P.m_flEnd, Q.m_flEnd)) * 0.5f;
					const Vector point = mine.m_vB + (mine.m_vA - mine.m_vB) * mid;
					const float D = PointSegmentDistanceOf(point, EdgeSegment(P.m_pNeighbour, P.m_nNeighbourEdge));
					const float L = PointSegmentDistanceOf(point, EdgeSegment(Q.m_pNeighbour, Q.m_nNeighbourEdge));
					const int drop = D > L ? k : k + 1;
					const NavPortal_t& X = portals[drop];
					CNavCountedList<NavConnection_t>& mineList = pA->GetOutgoing(e);
					CNavCountedList<NavConnection_t>& theirList = X.m_pNeighbour->GetOutgoing(X.m_nNeighbourEdge);
					const bool bMineHolds = X.m_nConnection >= 0 && X.m_nConnection < mineList.Count() &&
						mineList[X.m_nConnection].m_pArea == X.m_pNeighbour;
					const bool bTheirsHolds = X.m_nReverseConnection >= 0 &&
						X.m_nReverseConnection < theirList.Count() && theirList[X.m_nReverseConnection].m_pArea == pA;
					if (bMineHolds && bTheirsHolds)
					{
						const int removed = X.m_nConnection;
						mineList.Remove(removed);
						theirList.Remove(X.m_nReverseConnection);
						portals.Remove(drop);
						for (NavPortal_t& other : portals)
						{
							if (other.m_nConnection > removed)
								--other.m_nConnection;
						}
						bDropped = true;
					}
				}
				if (!bDropped)
					++k;
			}
		}
	}
}

void CNavMesh::ValidateConnections()
{
	for (CNavArea* pArea : m_NavAreas)
	{
		if (!pArea)
			continue;
		const int id = int(pArea->GetID());
		const int edges = pArea->GetEdgeCount();
		for (int j = 0; j < edges; ++j)
		{
			const CNavCountedList<NavConnection_t>& out = pArea->GetOutgoing(j);
			const CNavCountedList<NavConnection_t>& in = pArea->GetIncoming(j);
			for (int k = 0; k < out.Count(); ++k)
			{
				CNavArea* pN = out[k].m_pArea;
				const int b = out[k].m_nEdge;
				if (!pN)
					continue;
				for (int m = 0; m < in.Count(); ++m)
				{
					if (in[m].m_pArea == pN)
					{
						Msg("Area %d has area %d on both 2-way and incoming list, should only be on one\n", id,
							int(pN->GetID()));
						break;
					}
				}
				for (int later = k + 1; later < out.Count(); ++later)
				{
					if (out[later].m_pArea == pN)
						Msg("Area %d has multiple outgoing connections to area %d in direction %d\n", id,
							int(pN->GetID()), j);
				}
				if (!IsValidEdge(b))
					continue;
				bool bConsistent = false;
				for (const CNavCountedList<NavConnection_t>* list : {&pN->GetOutgoing(b), &pN->GetIncoming(b)})
				{
					for (int i = 0; i < list->Count() && !bConsistent; ++i)
						bConsistent = (*list)[i].m_pArea == pArea;
				}
				if (!bConsistent)
					Msg("Area %d has one-way connect to area %d but does not appear on the latter's incoming list\n", id,
						int(pN->GetID()));
			}
			for (int m = 0; m < in.Count(); ++m)
			{
				CNavArea* pM = in[m].m_pArea;
				const int c = in[m].m_nEdge;
				if (!pM)
					continue;
				for (int later = m + 1; later < in.Count(); ++later)
				{
					if (in[later].m_pArea == pM)
						Msg("Area %d has multiple incoming connections to area %d in direction %d\n", id,
							int(pM->GetID()), j);
				}
				if (!IsValidEdge(c))
					continue;
				bool bFound = false;
				const CNavCountedList<NavConnection_t>& theirs = pM->GetOutgoing(c);
				for (int i = 0; i < theirs.Count() && !bFound; ++i)
					bFound = theirs[i].m_pArea == pArea;
				if (!bFound)
					Msg("Area %d has incoming connection from area %d but does not appear on latter's outgoing "
						"connection list\n",
						id, int(pM->GetID()));
			}
		}
	}
}

