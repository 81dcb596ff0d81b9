// The portal pass's arithmetic and collection against their plain forms: the segment distance against its loop
// form, the projection parameter against ClosestPointOnSegment, and the edge portals of random meshes against the
// portals assembled step by step from GetCorners, IsConnected, ComputePortal and ClosestPointOnSegment.
#include "navportalmath.h"
#include "navrandommesh.h"

#include <navlib/nav_mesh.h>
#include <navlib/navportals.h>

#include <logtestsupport/logcapture.h>
#include <mathlib/geometryqueries.h>
#include <navtestsupport/navfilewriter.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The segment distance as first written: per-axis arrays and loops.
double PlainSegmentDistance(const Vector& a0, const Vector& a1, const Vector& b0, const Vector& b1)
{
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
	auto clamp01 = [](double x) { return x < 0.0 ? 0.0 : x > 1.0 ? 1.0 : x; };
	double s = 0.0, t = 0.0;
	constexpr double kParallel = 1.1920928955078125e-5;
	constexpr double kTiny = 1.1920928955078125e-7;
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

// Same bits (NaN included) rather than equal values.
bool SameBits(double a, double b)
{
	return std::bit_cast<uint64>(a) == std::bit_cast<uint64>(b);
}
bool SameBits(float a, float b)
{
	return std::bit_cast<uint32>(a) == std::bit_cast<uint32>(b);
}

struct SegmentPair_t
{
	const char* m_pszName;
	Vector m_A0, m_A1, m_B0, m_B1;
};

const float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

const SegmentPair_t kSegmentPairs[] = {
	{"one edge both ways", {0, 0, 0}, {25, 0, 0}, {25, 0, 0}, {0, 0, 0}},
	{"parallel apart", {0, 0, 0}, {10, 0, 0}, {0, 18, 0}, {10, 18, 0}},
	{"crossing", {-5, 0, 0}, {5, 0, 0}, {0, -5, 1}, {0, 5, 1}},
	{"both points", {1, 2, 3}, {1, 2, 3}, {4, 6, 3}, {4, 6, 3}},
	{"first a point", {3, 3, 0}, {3, 3, 0}, {0, 0, 0}, {10, 0, 0}},
	{"second a point", {0, 0, 0}, {10, 0, 0}, {-4, 3, 0}, {-4, 3, 0}},
	{"beyond the start", {0, 0, 0}, {10, 0, 0}, {-20, 1, 0}, {-15, 9, 0}},
	{"beyond the end", {0, 0, 0}, {10, 0, 0}, {30, 1, 0}, {15, 9, 0}},
	{"far from the origin", {1e30f, 1, 0}, {1e30f, 2, 0}, {1e30f, 2, 0}, {1e30f, 1, 0}},
	{"magnitudes apart", {1e20f, 1e-20f, 0}, {1, 0, 0}, {1, 0, 0}, {1e20f, 1e-20f, 0}},
	{"tiny edge", {0, 0, 0}, {1e-4f, 0, 0}, {1e-4f, 0, 0}, {0, 0, 0}},
	{"infinite end", {0, 0, 0}, {kInf, 0, 0}, {0, 1, 0}, {5, 1, 0}},
	{"not a number", {kNaN, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 1, 0}},
};

TEST(NavPortalMath, SegmentDistanceMatchesTheLoopForm)
{
	for (const SegmentPair_t& c : kSegmentPairs)
	{
		const double expected = PlainSegmentDistance(c.m_A0, c.m_A1, c.m_B0, c.m_B1);
		EXPECT_TRUE(SameBits(NavSegmentDistance(c.m_A0, c.m_A1, c.m_B0, c.m_B1), expected)) << c.m_pszName;
	}
	std::mt19937 random(7);
	std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
	std::uniform_int_distribution<int> exponent(-30, 30);
	for (int i = 0; i < 20000; ++i)
	{
		// Coordinates of every scale, and shared or nearby ends as connected areas have.
		const float scale = std::ldexp(1.0f, exponent(random));
		auto point = [&] { return Vector(unit(random), unit(random), unit(random)) * scale; };
		const Vector a0 = point(), a1 = point();
		const int shape = i % 4;
		const Vector b0 = shape == 0 ? a1 : shape == 1 ? a1 + point() * 1e-3f : point();
		const Vector b1 = shape == 0 ? a0 : point();
		ASSERT_TRUE(SameBits(NavSegmentDistance(a0, a1, b0, b1), PlainSegmentDistance(a0, a1, b0, b1))) << i;
	}
}

TEST(NavPortalMath, ProjectionParameterMatchesClosestPointOnSegment)
{
	struct Case_t
	{
		const char* m_pszName;
		Vector m_vPoint, m_vA, m_vB;
	} cases[] = {
		{"inside", {3, 1, 0}, {0, 0, 0}, {10, 0, 0}},
		{"before the start", {-3, 1, 0}, {0, 0, 0}, {10, 0, 0}},
		{"after the end", {13, 1, 0}, {0, 0, 0}, {10, 0, 0}},
		{"a segment shorter than the limit", {1, 0, 0}, {0, 0, 0}, {0.003f, 0, 0}},
		{"at the limit", {1, 0, 0}, {0, 0, 0}, {0.0031623f, 0, 0}},
		{"not a number", {kNaN, 0, 0}, {0, 0, 0}, {10, 0, 0}},
	};
	for (const Case_t& c : cases)
	{
		float expected = -1.0f;
		ClosestPointOnSegment(c.m_vPoint, c.m_vA, c.m_vB, &expected);
		EXPECT_TRUE(SameBits(NavSegmentProjection_t(c.m_vA, c.m_vB).Parameter(c.m_vPoint), expected)) << c.m_pszName;
	}
	std::mt19937 random(11);
	std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
	for (int i = 0; i < 20000; ++i)
	{
		const Vector a(coordinate(random), coordinate(random), coordinate(random));
		const Vector b = i % 3 == 0 ? a + Vector(1e-3f, 0, 0) : Vector(coordinate(random), coordinate(random), 0);
		const Vector p(coordinate(random), coordinate(random), coordinate(random));
		float expected = -1.0f;
		ClosestPointOnSegment(p, a, b, &expected);
		ASSERT_TRUE(SameBits(NavSegmentProjection_t(a, b).Parameter(p), expected)) << i;
	}
}

// Edge e of an area from its corners, as the portal pass first took it.
void PlainEdge(const CNavArea* pArea, int e, Vector& a, Vector& b)
{
	Vector corners[CNavPoly::MAX_EDGES];
	const int n = pArea->GetCorners(corners);
	a = b = Vector();
	if (n > 0 && e >= 0 && e < n)
	{
		a = corners[e];
		b = corners[(e + 1) % n];
	}
}

// The portals of one edge as first computed, with the warnings they give.
std::vector<NavPortal_t> PlainEdgePortals(const CNavArea* pA, int e, std::string& warnings)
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
		if (!pN)
			return out;
		if (d >= CNavPoly::MAX_EDGES || !pN->IsConnected(pA, d))
			continue;
		int r = -1;
		for (int i = 0; i < pN->GetOutgoing(d).Count(); ++i)
			if (pN->GetOutgoing(d)[i].m_pArea == pA)
				r = i;
		Vector p, q;
		PlainEdge(pN, d, p, q);
		if (PlainSegmentDistance(a, b, p, q) > double(kNavMaxPortalGap))
			continue;
		CNavArea::Portal_t portal;
		pA->ComputePortal(pN, e, d, portal);
		if (portal.m_flWidth < 1.1920929e-7f)
			continue;
		if (((pA->GetAttributes() ^ pN->GetAttributes()) & CNavArea::ATTR_PLANE_PORTALS) != 0)
			continue;
		float t0 = 0.0f, t1 = 0.0f;
		ClosestPointOnSegment(portal.m_vLeft, b, a, &t0);
		ClosestPointOnSegment(portal.m_vRight, b, a, &t1);
		NavPortal_t P;
		P.m_flStart = t1 > t0 ? t0 : t1;
		P.m_flEnd = t1 > t0 ? t1 : t0;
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
	std::sort(out.begin(), out.end(),
		[](const NavPortal_t& x, const NavPortal_t& y) { return x.m_flStart < y.m_flStart; });
	return out;
}

TEST(NavPortalMath, EdgePortalsOfRandomMeshesMatchThePlainComputation)
{
	int portals = 0, warned = 0;
	for (uint32 seed = 1; seed <= 24; ++seed)
	{
		testsupport::CLogCapture load;
		const std::string bytes = navtest::WriteNavFile(navtest::RandomMeshFile(seed));
		CNavMesh mesh;
		ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK) << load.All();
		// Entries a file cannot hold: connections to the area itself, and a null target that ends the list.
		for (int i = 0; i < mesh.GetAreaCount(); i += 5)
		{
			CNavArea* pArea = mesh.GetArea(i);
			pArea->AddOutgoingConnection(i % 4, pArea, uint8((i + 1) % 4));
			if (i % 3 == 0)
				pArea->AddOutgoingConnection((i + 2) % 4, nullptr, 0);
		}
		for (int i = 0; i < mesh.GetAreaCount(); ++i)
		{
			const CNavArea* pArea = mesh.GetArea(i);
			for (int e = -1; e <= CNavPoly::MAX_EDGES; ++e)
			{
				// The edge ends the pass takes directly are the ones of the corner list.
				Vector a, b, plainA, plainB;
				pArea->GetEdgeEnds(e, a, b);
				PlainEdge(pArea, e, plainA, plainB);
				ASSERT_EQ(a, plainA);
				ASSERT_EQ(b, plainB);

				std::string expectedWarnings;
				const std::vector<NavPortal_t> expected = PlainEdgePortals(pArea, e, expectedWarnings);
				testsupport::CLogCapture log;
				CUtlVector<NavPortal_t> actual;
				ComputeEdgePortals(pArea, e, actual);
				const std::string where =
					"seed " + std::to_string(seed) + " area " + std::to_string(i) + " edge " + std::to_string(e);
				EXPECT_EQ(log.All(), expectedWarnings) << where;
				ASSERT_EQ(actual.Count(), int(expected.size())) << where;
				for (int k = 0; k < actual.Count(); ++k)
				{
					const NavPortal_t& x = actual[k];
					const NavPortal_t& y = expected[size_t(k)];
					EXPECT_TRUE(SameBits(x.m_flStart, y.m_flStart) && SameBits(x.m_flEnd, y.m_flEnd)) << where;
					EXPECT_EQ(x.m_nConnection, y.m_nConnection) << where;
					EXPECT_EQ(x.m_nReverseConnection, y.m_nReverseConnection) << where;
					EXPECT_EQ(x.m_pNeighbour, y.m_pNeighbour) << where;
					EXPECT_EQ(x.m_nEdge, y.m_nEdge) << where;
					EXPECT_EQ(x.m_nNeighbourEdge, y.m_nNeighbourEdge) << where;
				}
				portals += actual.Count();
				warned += expectedWarnings.empty() ? 0 : 1;
			}
		}
	}
	// The meshes reach the paths that matter: many portals, and slivers that warn.
	EXPECT_GT(portals, 2000);
	EXPECT_GT(warned, 10);
}
} // namespace
