// The portal pass's arithmetic and collection against their plain forms: the segment distance against its loop
// form, the projection parameter against ClosestPointOnSegment, and the edge portals of random meshes against the
// portals assembled step by step from GetCorners, IsConnected, ComputePortal and ClosestPointOnSegment.
#include "navportalmath.h"
#include "navportalreference.h"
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
// Same bits (NaN included) rather than equal values.
bool SameBits(double a, double b)
{
	// Comparing with == would fail for two equal NaNs and would let 0.0 pass for -0.0; the bit
	// patterns settle both.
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
		const double expected = navtest::PlainSegmentDistance(c.m_A0, c.m_A1, c.m_B0, c.m_B1);
		EXPECT_TRUE(SameBits(NavSegmentDistance(c.m_A0, c.m_A1, c.m_B0, c.m_B1), expected)) << c.m_pszName;
	}
	// The seed is fixed, so with one standard library the index printed on a failure leads back to
	// the same segments.
	std::mt19937 random(7);
	std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
	std::uniform_int_distribution<int> exponent(-30, 30);
	for (int i = 0; i < 20000; ++i)
	{
		// Coordinates of every scale, and shared or nearby ends as connected areas have.
		const float scale = std::ldexp(1.0f, exponent(random));
		auto point = [&] { return Vector(unit(random), unit(random), unit(random)) * scale; };
		const Vector a0 = point(), a1 = point();
		// Shape 0 is the same edge run backwards, as two areas with a common edge hold it. Shape 1
		// starts within about a thousandth of the scale from a1. Shapes 2 and 3 are independent
		// segments.
		const int shape = i % 4;
		const Vector b0 = shape == 0 ? a1 : shape == 1 ? a1 + point() * 1e-3f : point();
		const Vector b1 = shape == 0 ? a0 : point();
		ASSERT_TRUE(SameBits(NavSegmentDistance(a0, a1, b0, b1), navtest::PlainSegmentDistance(a0, a1, b0, b1))) << i;
	}
}

TEST(NavPortalMath, ProjectionParameterMatchesClosestPointOnSegment)
{
	struct Case_t
	{
		const char* m_pszName;
		// The two short segments have squared lengths of 9e-6 and just over 1e-5, so they lie on
		// either side of 1e-5.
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
		// The start value lies outside the 0 to 1 range of a parameter, so an output left
		// unwritten would not pass for a real result.
		float expected = -1.0f;
		ClosestPointOnSegment(c.m_vPoint, c.m_vA, c.m_vB, &expected);
		EXPECT_TRUE(SameBits(NavSegmentProjection_t(c.m_vA, c.m_vB).Parameter(c.m_vPoint), expected)) << c.m_pszName;
	}
	std::mt19937 random(11);
	std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
	for (int i = 0; i < 20000; ++i)
	{
		const Vector a(coordinate(random), coordinate(random), coordinate(random));
		// Every third segment is only about a thousandth of a unit long, which keeps the
		// short-segment case in the random run; the others are mostly long and end at z = 0.
		const Vector b = i % 3 == 0 ? a + Vector(1e-3f, 0, 0) : Vector(coordinate(random), coordinate(random), 0);
		const Vector p(coordinate(random), coordinate(random), coordinate(random));
		float expected = -1.0f;
		ClosestPointOnSegment(p, a, b, &expected);
		ASSERT_TRUE(SameBits(NavSegmentProjection_t(a, b).Parameter(p), expected)) << i;
	}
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
			// These are added after the load because the file format cannot carry them. As i moves
			// in steps of five, the null target goes to areas 0, 15, 30 and so on.
			// PlainEdgePortals stops at a null instead of skipping it, and the tested pass has to
			// do the same.
			CNavArea* pArea = mesh.GetArea(i);
			pArea->AddOutgoingConnection(i % 4, pArea, uint8((i + 1) % 4));
			if (i % 3 == 0)
				pArea->AddOutgoingConnection((i + 2) % 4, nullptr, 0);
		}
		for (int i = 0; i < mesh.GetAreaCount(); ++i)
		{
			const CNavArea* pArea = mesh.GetArea(i);
			// The loop goes one step past the valid edges at both ends: for -1 and MAX_EDGES the
			// plain form gives default edge ends and no portals, and the tested functions have to
			// agree.
			for (int e = -1; e <= CNavPoly::MAX_EDGES; ++e)
			{
				// The edge ends the pass takes directly are the ones of the corner list.
				Vector a, b, plainA, plainB;
				pArea->GetEdgeEnds(e, a, b);
				navtest::PlainEdge(pArea, e, plainA, plainB);
				ASSERT_EQ(a, plainA);
				ASSERT_EQ(b, plainB);

				std::string expectedWarnings;
				const std::vector<NavPortal_t> expected = navtest::PlainEdgePortals(pArea, e, expectedWarnings);
				// The capture starts only here, so it is compared with the warnings of this one
				// edge and not with what the load wrote.
				testsupport::CLogCapture log;
				CUtlVector<NavPortal_t> actual;
				ComputeEdgePortals(pArea, e, actual);
				const std::string where =
					"seed " + std::to_string(seed) + " area " + std::to_string(i) + " edge " + std::to_string(e);
				EXPECT_EQ(log.All(), expectedWarnings) << where;
				ASSERT_EQ(actual.Count(), int(expected.size())) << where;
				// Entries are compared by index, so the order of the portals is part of what has
				// to match, along with their values.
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
				// This counts edges that warned, not single warnings; one edge can give several.
				warned += expectedWarnings.empty() ? 0 : 1;
			}
		}
	}
	// The meshes reach the paths that matter: many portals, and slivers that warn.
	EXPECT_GT(portals, 2000);
	EXPECT_GT(warned, 10);
}

// The post-load step up to the portals: ids resolved, one-way connections entered as incoming, lists checked.
class CUnprunedMesh : public CNavMesh
{
public:
	// This stops before ComputePortalsAndPruneOverlaps, so a loaded mesh still has its overlapping
	// connections and the test can run either pruning pass on it.
	int PostLoad(int) override
	{
		// This has to finish for the whole mesh first: the loop below follows m_pArea into the
		// neighbour's lists and compares ids there.
		for (CNavArea* pArea : m_NavAreas)
			pArea->PostLoad(this);
		struct OneWay_t
		{
			CNavArea* m_pTarget;
			CNavArea* m_pOrigin;
			int m_nTargetEdge;
			int m_nOriginEdge;
		};
		std::vector<OneWay_t> oneWay;
		for (CNavArea* pA : m_NavAreas)
		{
			for (int e = 0; e < pA->GetEdgeCount(); ++e)
			{
				const CNavCountedList<NavConnection_t>& list = pA->GetOutgoing(e);
				for (int i = 0; i < list.Count(); ++i)
				{
					CNavArea* pB = list[i].m_pArea;
					const int f = list[i].m_nEdge;
					// A file may store any neighbour edge, so f is checked before it is used to
					// pick one of pB's lists.
					if (!pB || f >= CNavPoly::MAX_EDGES)
						continue;
					// A connection counts as two-way as soon as pB's list for edge f leads to pA,
					// whichever edge of pA that entry names. If edge 1 of A leads to edge 3 of B,
					// one entry for A on B's edge 3 is enough.
					bool bBack = false;
					for (int k = 0; k < pB->GetOutgoing(f).Count(); ++k)
						bBack |= pB->GetOutgoing(f)[k].m_pArea && pB->GetOutgoing(f)[k].m_pArea->GetID() == pA->GetID();
					if (!bBack)
						oneWay.push_back(OneWay_t{pB, pA, f, e});
				}
			}
		}
		// Targets are ordered by address, so their order can differ between two meshes, and
		// entries with the same target and edge have no fixed order among themselves. The
		// comparison in the test is not affected, because OutgoingLists reads no incoming list.
		std::sort(oneWay.begin(), oneWay.end(), [](const OneWay_t& a, const OneWay_t& b) {
			return a.m_pTarget != b.m_pTarget ? a.m_pTarget < b.m_pTarget : a.m_nTargetEdge < b.m_nTargetEdge;
		});
		for (const OneWay_t& r : oneWay)
			AddIncomingConnection(r.m_pTarget, r.m_pOrigin, r.m_nTargetEdge, r.m_nOriginEdge);
		// The check looks for one-way connections in the target's incoming list, so it has to come
		// after those entries are made; earlier, it would report each of them.
		ValidateConnections();
		m_bPostLoaded = true;
		return 0;
	}
};

std::string OutgoingLists(const CNavMesh& mesh)
{
	// Targets are written as mesh indices because pointers would differ between two meshes loaded
	// from the same bytes. A connection to edge 3 of area 2 reads "2:3 ", a null target has -1 as
	// its index, and "|" closes each edge even when it is empty, so a connection that moved to
	// another edge changes the text.
	std::string text;
	for (const CNavArea* pArea : mesh.GetAreas())
	{
		for (int e = 0; e < CNavPoly::MAX_EDGES; ++e)
		{
			const CNavCountedList<NavConnection_t>& list = pArea->GetOutgoing(e);
			for (int i = 0; i < list.Count(); ++i)
				text += std::to_string(list[i].m_pArea ? list[i].m_pArea->GetMeshIndex() : -1) + ":" +
					std::to_string(list[i].m_nEdge) + " ";
			text += "|";
		}
		text += "\n";
	}
	return text;
}

// The pass over every edge, which takes a lone connection's warning without the portal's other checks, against the
// plain pass: the same warnings in the same order and the same connections dropped.
TEST(NavPortalMath, ThePruningPassMatchesThePlainPass)
{
	int dropped = 0, warnings = 0;
	for (uint32 seed = 1; seed <= 24; ++seed)
	{
		const std::string bytes = navtest::WriteNavFile(navtest::RandomMeshFile(seed));
		testsupport::CLogCapture load;
		// Both passes remove connections in place, so each needs a mesh of its own, loaded from
		// the same bytes.
		CUnprunedMesh mesh, plain;
		ASSERT_EQ(mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK) << load.All();
		ASSERT_EQ(plain.LoadNavMesh(bytes.data(), uint32(bytes.size())), CNavMesh::LOAD_OK);
		const std::string before = OutgoingLists(mesh);
		// Equal lists before the passes mean that a difference afterwards comes from the pruning.
		ASSERT_EQ(before, OutgoingLists(plain));
		std::string log, plainLog;
		{
			// The inner scope ends this capture before the plain pass starts to log, which keeps
			// the two texts apart.
			testsupport::CLogCapture capture;
			mesh.ComputePortalsAndPruneOverlaps();
			log = capture.All();
		}
		{
			testsupport::CLogCapture capture;
			navtest::PlainPruneOverlaps(plain);
			plainLog = capture.All();
		}
		EXPECT_EQ(log, plainLog) << seed;
		EXPECT_EQ(OutgoingLists(mesh), OutgoingLists(plain)) << seed;
		// This counts meshes that lost at least one connection, not the connections lost.
		dropped += OutgoingLists(mesh) != before ? 1 : 0;
		// Each search resumes one character after the last hit, so every warning in the log is
		// counted once.
		for (size_t at = log.find("zero-width"); at != std::string::npos; at = log.find("zero-width", at + 1))
			++warnings;
	}
	// Meshes that drop connections, and lone connections that warn.
	EXPECT_GT(dropped, 5);
	EXPECT_GT(warnings, 10);
}
} // namespace
