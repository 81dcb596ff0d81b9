// The portal computation as first written, step by step from GetCorners, IsConnected, ComputePortal and
// ClosestPointOnSegment: what the tests hold the portal pass and its pruning against.
#pragma once

#include <navlib/nav_mesh.h>
#include <navlib/navportals.h>

#include <mathlib/geometryqueries.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace navtest
{
// The segment distance as first written: per-axis arrays and loops.
inline double PlainSegmentDistance(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1)
{
	// The closest points are p1 + d1 * s and p2 + d2 * t, with s and t kept within 0 to 1. The
	// work is done in doubles because a coordinate of 1e30 squares to 1e60, which a float cannot
	// hold.
	const double p1[3] = {a0.x, a0.y, a0.z};
	const double p2[3] = {b0.x, b0.y, b0.z};
	double d1[3] = {}, d2[3] = {}, r[3] = {};
	for (int i = 0; i < 3; ++i)
	{
		d1[i] = double(a1[i]) - p1[i];
		d2[i] = double(b1[i]) - p2[i];
		r[i] = p1[i] - p2[i];
	}
	auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
	const double a = dot(d1, d1), e = dot(d2, d2), f = dot(d2, r);
	const double c = dot(d1, r), b = dot(d1, d2);
	// A NaN fails both comparisons and passes through unchanged.
	auto clamp01 = [](double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; };
	double s = 0.0, t = 0.0;
	constexpr double kParallel = 1.1920928955078125e-5;
	constexpr double kTiny = 1.1920928955078125e-7;
	// The limit applies to squared lengths, so a segment up to about 0.00035 long counts as a
	// point. These branches also keep the divisions by a and e away from zero.
	if (a <= kTiny && e <= kTiny)
		s = t = 0.0;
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
		// Parallel segments bring denom to about zero; s is then set to 0 and t follows from it.
		// For the crossing pair, a = e = 100, b = 0, c = -50 and f = 50, so s and t are both 0.5
		// and the distance is 1.
		s = denom > kParallel ? clamp01((b * f - c * e) / denom) : 0.0;
		t = (b * s + f) / e;
		// When t leaves its range it is pinned to that end, and s has to be solved again for the
		// pinned point.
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

// Edge e of an area from its corners, as the portal pass first took it.
inline void PlainEdge(const CNavArea* pArea, int e, Vector& a, Vector& b)
{
	Vector corners[CNavPoly::MAX_EDGES];
	const int n = pArea->GetCorners(corners);
	// An edge number out of range leaves both ends at the default Vector. The last edge wraps
	// round: edge 3 of four corners runs from corner 3 to corner 0.
	a = b = Vector();
	if (n > 0 && e >= 0 && e < n)
	{
		a = corners[e];
		b = corners[(e + 1) % n];
	}
}

// The portals of one edge as first computed, with the warnings they give.
inline std::vector<NavPortal_t> PlainEdgePortals(const CNavArea* pA, int e, std::string& warnings)
{
	std::vector<NavPortal_t> out;
	if (e < 0 || e >= CNavPoly::MAX_EDGES)
		return out;
	const CNavCountedList<NavConnection_t>& list = pA->GetOutgoing(e);
	Vector a, b;
	PlainEdge(pA, e, a, b);
	for (int j = 0; j < list.Count(); ++j)
	{
		CNavArea* pN = list[j].m_pArea;
		const int d = list[j].m_nEdge;
		// A null target ends the list; the portals found so far are returned without reaching the
		// sort.
		if (!pN)
			return out;
		if (d >= CNavPoly::MAX_EDGES || !pN->IsConnected(pA, d))
			continue;
		// The loop has no early exit, so if pN lists pA twice on this edge, the last index is
		// kept.
		int r = -1;
		for (int i = 0; i < pN->GetOutgoing(d).Count(); ++i)
			if (pN->GetOutgoing(d)[i].m_pArea == pA)
				r = i;
		Vector p, q;
		PlainEdge(pN, d, p, q);
		// A gap of exactly kNavMaxPortalGap still gives a portal.
		if (PlainSegmentDistance(a, b, p, q) > double(kNavMaxPortalGap))
			continue;
		CNavArea::Portal_t portal;
		pA->ComputePortal(pN, e, d, portal);
		if (portal.m_flWidth < 1.1920929e-7f)
			continue;
		if (((pA->GetAttributes() ^ pN->GetAttributes()) & CNavArea::ATTR_PLANE_PORTALS) != 0)
			continue;
		float t0 = 0.0f, t1 = 0.0f;
		// Parameters run from b at 0 to a at 1, against the direction of the edge.
		ClosestPointOnSegment(portal.m_vLeft, b, a, &t0);
		ClosestPointOnSegment(portal.m_vRight, b, a, &t1);
		NavPortal_t P;
		P.m_flStart = t1 > t0 ? t0 : t1;
		P.m_flEnd = t1 > t0 ? t1 : t0;
		// A portal that warns is still added to the result.
		if (!(t1 > t0))
			warnings += "Navmesh poly " + std::to_string(int(pA->GetID())) + " connected to " +
				std::to_string(int(pN->GetID())) + " with zero-width portal\n";
		P.m_nConnection = j;
		P.m_nReverseConnection = r;
		P.m_pNeighbour = pN;
		P.m_nEdge = e;
		P.m_nNeighbourEdge = d;
		out.push_back(P);
	}
	// PlainPruneOverlaps compares only adjacent entries, so it relies on this order.
	std::sort(out.begin(), out.end(),
		[](const NavPortal_t& x, const NavPortal_t& y) { return x.m_flStart < y.m_flStart; });
	return out;
}

// The pruning pass as first written, over PlainEdgePortals.
inline void PlainPruneOverlaps(CNavMesh& mesh)
{
	for (CNavArea* pA : mesh.GetAreas())
	{
		if (!pA)
			continue;
		for (int e = 0; e < pA->GetEdgeCount(); ++e)
		{
			std::string warnings;
			// Portals are computed afresh from the current lists, so a connection dropped earlier
			// from the other side is already gone here.
			std::vector<NavPortal_t> portals = PlainEdgePortals(pA, e, warnings);
			if (!warnings.empty())
				Warning("%s", warnings.c_str());
			Vector a, b;
			PlainEdge(pA, e, a, b);
			size_t k = 0;
			while (k + 1 < portals.size())
			{
				const NavPortal_t P = portals[k];
				const NavPortal_t Q = portals[k + 1];
				bool bDropped = false;
				// Portals that merely touch are both kept.
				if (P.m_flEnd - Q.m_flStart > 1.1920929e-7f)
				{
					// This is the middle of the shared range: 0 to 0.6 and 0.4 to 1 give 0.5,
					// halfway along the edge.
					const float mid = (std::fmax(P.m_flStart, Q.m_flStart) + std::fmin(P.m_flEnd, Q.m_flEnd)) * 0.5f;
					const Vector point = b + (a - b) * mid;
					auto distance = [&](const NavPortal_t& X) {
						Vector p, q;
						PlainEdge(X.m_pNeighbour, X.m_nNeighbourEdge, p, q);
						return (ClosestPointOnSegment(point, p, q) - point).Length();
					};
					// On a tie the later portal goes.
					const size_t drop = distance(P) > distance(Q) ? k : k + 1;
					// A copy is needed because X is still read after the erase has shifted the
					// entries.
					const NavPortal_t X = portals[drop];
					CNavCountedList<NavConnection_t>& mine = pA->GetOutgoing(e);
					CNavCountedList<NavConnection_t>& theirs = X.m_pNeighbour->GetOutgoing(X.m_nNeighbourEdge);
					// Both indices are checked against the live lists, since earlier removals may
					// have moved entries; on a mismatch nothing is dropped.
					if (X.m_nConnection >= 0 && X.m_nConnection < mine.Count() &&
						mine[X.m_nConnection].m_pArea == X.m_pNeighbour && X.m_nReverseConnection >= 0 &&
						X.m_nReverseConnection < theirs.Count() && theirs[X.m_nReverseConnection].m_pArea == pA)
					{
						mine.Remove(X.m_nConnection);
						theirs.Remove(X.m_nReverseConnection);
						portals.erase(portals.begin() + std::ptrdiff_t(drop));
						// Removing connection 1 turns connection 2 into 1, so the remaining
						// portals have to follow.
						for (NavPortal_t& other : portals)
							if (other.m_nConnection > X.m_nConnection)
								--other.m_nConnection;
						bDropped = true;
					}
				}
				// After a drop k stays put, so the survivor is compared with its new neighbour.
				if (!bDropped)
					++k;
			}
		}
	}
}
} // namespace navtest
