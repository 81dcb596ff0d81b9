// Portals of area edges, the pruning of connections whose portals overlap, and the connection-list checks.
#include <navlib/navportals.h>

#include <navlib/nav_mesh.h>

#include "navlistlookup.h"
#include "navportalmath.h"

#include <mathlib/geometryqueries.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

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

// Corner e to corner e + 1 of an area's n corners; the zero point for both ends without a polygon.
Segment_t EdgeSegment(const Vector* corners, int n, int edge)
{
	if (n <= 0 || edge < 0 || edge >= n)
		return {Vector(), Vector()};
	return {corners[edge], corners[(edge + 1) % n]};
}

Segment_t EdgeSegment(const CNavArea* pArea, int edge)
{
	Vector corners[CNavPoly::MAX_EDGES];
	const int n = pArea->GetCorners(corners);
	return EdgeSegment(corners, n, edge);
}

// The index of pA in the neighbour's outgoing list of edge, the last one matching; -1 when absent.
int ReverseIndex(const CNavArea* pNeighbour, int edge, const CNavArea* pA, CNavListLookup& lookup)
{
	return lookup.LastIndexOf(pNeighbour->GetOutgoing(edge), pA);
}

// Some entry of the count entries names pArea.
bool Holds(const NavConnection_t* entries, int count, const CNavArea* pArea)
{
	for (int i = 0; i < count; ++i)
	{
		if (entries[i].m_pArea == pArea)
			return true;
	}
	return false;
}

// Some list of pOwner, outgoing or incoming, of any edge, names pTarget: destroying pOwner then reaches pTarget's
// lists, and destroying pTarget reaches pOwner's.
bool NamesAnywhere(const CNavArea* pOwner, const CNavArea* pTarget)
{
	for (int e = 0; e < CNavPoly::MAX_EDGES; ++e)
	{
		const CNavCountedList<NavConnection_t>& out = pOwner->GetOutgoing(e);
		const CNavCountedList<NavConnection_t>& in = pOwner->GetIncoming(e);
		if (Holds(out.Base(), out.Count(), pTarget) || Holds(in.Base(), in.Count(), pTarget))
			return true;
	}
	return false;
}

float PointSegmentDistanceOf(const Vector& p, const Segment_t& s)
{
	return (ClosestPointOnSegment(p, s.m_vA, s.m_vB) - p).Length();
}
} // namespace

// Written out per axis (a loop over the vector's indexed access is not unrolled); every sum adds x, y and z in
// that order, as a dot product does.
double NavSegmentDistance(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1)
{
	const double p1x = a0.x, p1y = a0.y, p1z = a0.z;
	const double p2x = b0.x, p2y = b0.y, p2z = b0.z;
	const double d1x = double(a1.x) - p1x, d1y = double(a1.y) - p1y, d1z = double(a1.z) - p1z;
	const double d2x = double(b1.x) - p2x, d2y = double(b1.y) - p2y, d2z = double(b1.z) - p2z;
	const double rx = p1x - p2x, ry = p1y - p2y, rz = p1z - p2z;
	const double a = d1x * d1x + d1y * d1y + d1z * d1z;
	const double e = d2x * d2x + d2y * d2y + d2z * d2z;
	const double f = d2x * rx + d2y * ry + d2z * rz;
	const double c = d1x * rx + d1y * ry + d1z * rz;
	const double b = d1x * d2x + d1y * d2y + d1z * d2z;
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
	const double gx = (p1x + d1x * s) - (p2x + d2x * t);
	const double gy = (p1y + d1y * s) - (p2y + d2y * t);
	const double gz = (p1z + d1z * s) - (p2z + d2z * t);
	double dist = 0.0;
	dist += gx * gx;
	dist += gy * gy;
	dist += gz * gz;
	return std::sqrt(dist);
}

namespace
{
// Before the mesh's post-load step the lists hold ids, not areas.
bool ListsHoldAreas(const CNavArea* pA)
{
	return !pA->GetMesh() || pA->GetMesh()->IsPostLoaded();
}

// The checks of a connection to pN across edge d that need no geometry: an edge of 0-3, a connection back (an area
// is connected to itself) and equal plane bits; r gets where pA stands in the neighbour's list. The checks have no
// effect, so the cheapest go first.
bool MayHavePortal(const CNavArea* pA, const CNavArea* pN, int d, int& r, CNavListLookup& lookup)
{
	if (!IsValidEdge(d))
		return false;
	r = ReverseIndex(pN, d, pA, lookup);
	if (r < 0 && pN != pA)
		return false;
	const uint64 planeBits = (pA->GetAttributes() ^ pN->GetAttributes()) & CNavArea::ATTR_PLANE_PORTALS;
	return !(kNavPortalsMatchPlaneBit && planeBits != 0);
}

// The portals of edge e of pA, whose n corners are given (as GetCorners gives them).
void CollectEdgePortals(const CNavArea* pA, const Vector* corners, int n, int e, CUtlVector<NavPortal_t>& out,
	CNavListLookup& lookup)
{
	out.RemoveAll();
	if (!pA || !IsValidEdge(e) || !ListsHoldAreas(pA))
		return;
	const CNavCountedList<NavConnection_t>& list = pA->GetOutgoing(e);
	const Segment_t mine = EdgeSegment(corners, n, e);
	// Portal ends as parameters from corner e + 1 (0) to corner e (1).
	const NavSegmentProjection_t along(mine.m_vB, mine.m_vA);
	for (int j = 0; j < list.Count(); ++j)
	{
		CNavArea* pN = list[j].m_pArea;
		const int d = list[j].m_nEdge;
		if (!pN)
			return; // the portals so far, unsorted
		int r = -1;
		if (!MayHavePortal(pA, pN, d, r, lookup))
			continue;
		Vector p, q;
		pN->GetEdgeEnds(d, p, q);
		if (NavSegmentDistance(mine.m_vA, mine.m_vB, p, q) > double(kNavMaxPortalGap))
			continue;
		CNavArea::Portal_t portal;
		pA->ComputeEdgePortal(*pN, mine.m_vA, mine.m_vB, p, q, portal);
		if (portal.m_flWidth < kEpsilon)
			continue;
		const float t0 = along.Parameter(portal.m_vLeft);
		const float t1 = along.Parameter(portal.m_vRight);
		NavPortal_t portalOut;
		if (t1 > t0)
		{
			portalOut.m_flStart = t0;
			portalOut.m_flEnd = t1;
		}
		else
		{
			Warning("Navmesh poly %d connected to %d with zero-width portal\n", int(pA->GetID()), int(pN->GetID()));
			portalOut.m_flStart = t1;
			portalOut.m_flEnd = t0;
		}
		portalOut.m_nConnection = j;
		portalOut.m_nReverseConnection = r;
		portalOut.m_pNeighbour = pN;
		portalOut.m_nEdge = e;
		portalOut.m_nNeighbourEdge = d;
		out.AddToTail(portalOut);
	}
	if (out.Count() > 1)
	{
		std::sort(out.begin(), out.end(),
			[](const NavPortal_t& a, const NavPortal_t& b) { return a.m_flStart < b.m_flStart; });
	}
}
// The one connection of edge e of pA (post-loaded), which no pruning can drop: all its portal can bring about is
// the warning of CollectEdgePortals for ends that project to one parameter. The same checks decide it; as none has
// an effect, the distance and width are looked at only for a portal that would warn.
void WarnOfLonePortal(const CNavArea* pA, int e, const Segment_t& mine, const NavSegmentProjection_t& along,
	CNavListLookup& lookup)
{
	const NavConnection_t& c = pA->GetOutgoing(e)[0];
	CNavArea* pN = c.m_pArea;
	int r = -1;
	if (!pN || !MayHavePortal(pA, pN, c.m_nEdge, r, lookup))
		return;
	Vector p, q;
	pN->GetEdgeEnds(c.m_nEdge, p, q);
	CNavArea::Portal_t portal;
	pA->ComputeEdgePortal(*pN, mine.m_vA, mine.m_vB, p, q, portal);
	const float t0 = along.Parameter(portal.m_vLeft);
	const float t1 = along.Parameter(portal.m_vRight);
	if (t1 > t0)
		return;
	if (NavSegmentDistance(mine.m_vA, mine.m_vB, p, q) > double(kNavMaxPortalGap) || portal.m_flWidth < kEpsilon)
		return;
	Warning("Navmesh poly %d connected to %d with zero-width portal\n", int(pA->GetID()), int(pN->GetID()));
}
} // namespace

void ComputeEdgePortals(const CNavArea* pA, int e, CUtlVector<NavPortal_t>& out)
{
	Vector corners[CNavPoly::MAX_EDGES];
	const int n = pA ? pA->GetCorners(corners) : 0;
	CNavListLookup lookup;
	CollectEdgePortals(pA, corners, n, e, out, lookup);
}

void CNavMesh::ComputePortalsAndPruneOverlaps()
{
	CUtlVector<NavPortal_t> portals;
	portals.EnsureCapacity(8);
	// Each neighbour of an area finds its entry in that area's list; pruning only removes entries.
	CNavListLookup lookup;
	for (CNavArea* pA : m_NavAreas)
	{
		if (!pA)
			continue;
		// Pruning changes connection lists only, so the corners hold for every edge.
		Vector corners[CNavPoly::MAX_EDGES];
		const int n = pA->GetCorners(corners);
		const int edges = pA->GetEdgeCount();
		for (int e = 0; e < edges; ++e)
		{
			const Segment_t mine = EdgeSegment(corners, n, e);
			if (IsValidEdge(e) && pA->GetOutgoing(e).Count() == 1)
			{
				if (ListsHoldAreas(pA))
					WarnOfLonePortal(pA, e, mine, NavSegmentProjection_t(mine.m_vB, mine.m_vA), lookup);
				continue;
			}
			CollectEdgePortals(pA, corners, n, e, portals, lookup);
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
					// A copy: the portal is removed from the list below, and a reference would then name the next one.
					const NavPortal_t X = portals[drop];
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
						// A second entry between the two (a damaged file may list a connection twice) outlives the
						// pair dropped here; when the area it names no longer knows of its owner, destroying that
						// area would leave it pointing at freed memory.
						NoteEntryOwnerIfUnknown(pA, X.m_pNeighbour);
						NoteEntryOwnerIfUnknown(X.m_pNeighbour, pA);
						bDropped = true;
					}
				}
				if (!bDropped)
					++k;
			}
		}
	}
}

void CNavMesh::NoteEntryOwnerIfUnknown(CNavArea* pOwner, const CNavArea* pTarget)
{
	if (!NamesAnywhere(pOwner, pTarget) || NamesAnywhere(pTarget, pOwner))
		return;
	if (m_pPostLoadEntryOwners)
	{
		if (m_pPostLoadEntryOwners->m_Areas.insert(pOwner).second)
			m_UnfollowedEntryOwners.AddToTail(pOwner);
	}
	else if (m_UnfollowedEntryOwners.Find(pOwner) < 0)
		m_UnfollowedEntryOwners.AddToTail(pOwner);
}

namespace
{
// How many entries of a list name each area, counted down as a walk in list order passes them: at each entry, what
// is left is the number of later entries naming the same area. Kept for long lists only; short ones are scanned.
class CNavLaterEntries
{
public:
	void Count(const NavConnection_t* entries, int count)
	{
		m_Left.clear();
		for (int i = 0; i < count; ++i)
		{
			if (entries[i].m_pArea)
				++m_Left[entries[i].m_pArea];
		}
	}
	// Passes the entry of pArea; returns how many later entries name it.
	int Pass(const CNavArea* pArea) { return --m_Left[pArea]; }

private:
	std::unordered_map<const CNavArea*, int> m_Left;
};

int LaterEntriesNaming(const NavConnection_t* entries, int count, int k, CNavLaterEntries& later)
{
	if (count <= CNavListLookup::kScannedEntries)
	{
		int n = 0;
		for (int i = k + 1; i < count; ++i)
		{
			if (entries[i].m_pArea == entries[k].m_pArea)
				++n;
		}
		return n;
	}
	return later.Pass(entries[k].m_pArea);
}
} // namespace

void CNavMesh::ValidateConnections()
{
	// Lists of ids a load left unresolved lead to no area to check against.
	if (m_bUnresolvedIDs)
		return;
	// An area's neighbours each look into its lists, and each entry of a list into the later ones: long lists are
	// indexed, so an area connected to thousands of others costs as much as that many small ones.
	CNavListLookup lookup;
	CNavLaterEntries laterOut, laterIn;
	for (CNavArea* pArea : m_NavAreas)
	{
		if (!pArea)
			continue;
		const int id = int(pArea->GetID());
		const int edges = pArea->GetEdgeCount();
		for (int j = 0; j < edges; ++j)
		{
			// Messages change no list, so the entries are read through plain pointers.
			const CNavCountedList<NavConnection_t>& outList = pArea->GetOutgoing(j);
			const CNavCountedList<NavConnection_t>& inList = pArea->GetIncoming(j);
			const NavConnection_t* out = outList.Base();
			const NavConnection_t* in = inList.Base();
			const int outCount = outList.Count();
			const int inCount = inList.Count();
			if (outCount > CNavListLookup::kScannedEntries)
				laterOut.Count(out, outCount);
			if (inCount > CNavListLookup::kScannedEntries)
				laterIn.Count(in, inCount);
			for (int k = 0; k < outCount; ++k)
			{
				CNavArea* pN = out[k].m_pArea;
				const int b = out[k].m_nEdge;
				if (!pN)
					continue;
				if (lookup.Holds(inList, pN))
					Msg("Area %d has area %d on both 2-way and incoming list, should only be on one\n", id,
						int(pN->GetID()));
				for (int n = LaterEntriesNaming(out, outCount, k, laterOut); n > 0; --n)
					Msg("Area %d has multiple outgoing connections to area %d in direction %d\n", id, int(pN->GetID()),
						j);
				// An edge the neighbour does not have (a file may store any) holds no entry back.
				if (!IsValidEdge(b) ||
					(!lookup.Holds(pN->GetOutgoing(b), pArea) && !lookup.Holds(pN->GetIncoming(b), pArea)))
					Msg("Area %d has one-way connect to area %d but does not appear on the latter's incoming list\n", id,
						int(pN->GetID()));
			}
			for (int m = 0; m < inCount; ++m)
			{
				CNavArea* pM = in[m].m_pArea;
				const int c = in[m].m_nEdge;
				if (!pM)
					continue;
				for (int n = LaterEntriesNaming(in, inCount, m, laterIn); n > 0; --n)
					Msg("Area %d has multiple incoming connections to area %d in direction %d\n", id, int(pM->GetID()),
						j);
				if (!IsValidEdge(c) || !lookup.Holds(pM->GetOutgoing(c), pArea))
					Msg("Area %d has incoming connection from area %d but does not appear on latter's outgoing "
						"connection list\n",
						id, int(pM->GetID()));
			}
		}
	}
}
