// The test that a face cuts into triangles, against the triangulation of the face's own ring: faces of a few corners
// and rings longer than the in-line ones, shapes near the limits of the quad and ear tests.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/geometryqueries.h>
#include <meshutils/triangulatepolygon.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace DravikMeshTest;

namespace
{
// What the whole triangulation of the face's positions says: every triangle of the ring produced.
bool RingTriangulates(const CPolygonMesh& mesh, const FaceHandle_t& hFace)
{
	CUtlVector<Vector> ring;
	mesh.GetFaceVertexPositions(hFace, Identity(), ring);
	const int n = ring.Count();
	if (n < 3)
		return n == 2;
	Vector normal;
	float flPlane = 0.0f;
	PolygonNormalAndArea(ring.Base(), n, normal, flPlane);
	std::vector<int32> indices(size_t(3 * (n - 2)));
	return TriangulatePolygon(ring.Base(), n, normal, indices.data(), int(indices.size())) == 3 * (n - 2);
}

std::vector<Vector> Circle(int n, float flRadius)
{
	std::vector<Vector> p;
	for (int i = 0; i < n; ++i)
	{
		const float a = 6.2831853f * float(i) / float(n);
		p.emplace_back(flRadius * std::cos(a), flRadius * std::sin(a), 0.0f);
	}
	return p;
}

bool BuildAndTest(const std::vector<Vector>& positions, bool* pReference)
{
	CDravikPolyMesh mesh;
	std::vector<int> loop;
	for (int i = 0; i < int(positions.size()); ++i)
		loop.push_back(i);
	const Built_t built = Build(mesh, positions, {loop});
	*pReference = RingTriangulates(mesh, built.m_Faces[0]);
	return CanTriangulateFace(mesh, built.m_Faces[0]);
}
} // namespace

TEST(DravikPolyMeshFaceTriangulation, ShapesAgreeWithTheTriangulationOfTheirRing)
{
	std::vector<Vector> collinearRing;
	for (int i = 0; i < 70; ++i)
		collinearRing.emplace_back(float(i), 0.0f, 0.0f);
	struct Case_t
	{
		const char* m_pName;
		std::vector<Vector> m_Positions;
		bool m_bExpected;
	};
	const Case_t cases[] = {
	    {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, true},
	    {"zero-area triangle", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false},
	    {"signed zeros", {{-0.0f, -0.0f, -0.0f}, {1, -0.0f, 0}, {1, 1, -0.0f}, {-0.0f, 1, 0}}, true},
	    {"concave quad", {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0}}, true},
	    {"quad with a corner on the other diagonal", {{0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {0, 2, 0}}, true},
	    {"sliver quad", {{0, 0, 0}, {1, 0, 0}, {1, 1e-8f, 0}, {0, 1e-8f, 0}}, false},
	    {"tilted hexagon", {{0, 0, 0}, {2, 0, 1}, {3, 1, 2}, {2, 2, 2}, {0, 2, 1}, {-1, 1, 0}}, true},
	    {"ring longer than the in-line corners", Circle(70, 10.0f), true},
	    {"collinear ring longer than the in-line corners", collinearRing, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		bool bReference = false;
		EXPECT_EQ(BuildAndTest(c.m_Positions, &bReference), c.m_bExpected);
		EXPECT_EQ(bReference, c.m_bExpected);
	}
}

TEST(DravikPolyMeshFaceTriangulation, NonFiniteCornersAgreeWithTheRingThroughTheIdentity)
{
	// The ring is read through the identity: an infinite coordinate turns the corner's other coordinates into NaN
	// (its products with zero), which decides some of these answers.
	const float inf = INFINITY, nan = std::nanf("");
	const std::vector<std::vector<Vector>> cases = {
	    {{inf, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}},
	    {{0, 0, 0}, {1, -inf, 0}, {1, 1, 0}, {0, 1, 0}},
	    {{0, 0, 0}, {1, 0, 0}, {1, 1, inf}, {0, 1, 0}},
	    {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {nan, 1, 0}},
	    {{inf, 0, 0}, {1, 0, 0}, {0, 1, 0}},
	    {{0, 0, 0}, {2, 0, 0}, {2, 1, -inf}, {1, 2, 0}, {0, 1, 0}},
	    {{-0.0f, 0, 0}, {1, -0.0f, 0}, {1, 1, -0.0f}, {0, 1, inf}},
	};
	for (size_t i = 0; i < cases.size(); ++i)
	{
		SCOPED_TRACE(testing::Message() << "case " << i);
		bool bReference = false;
		EXPECT_EQ(BuildAndTest(cases[i], &bReference), bReference);
	}
}

TEST(DravikPolyMeshFaceTriangulation, PerturbedQuadsAndTrianglesAgreeWithTheirRing)
{
	// A corner pulled across the face and along its normal, in steps that cross every decision of the quad split.
	int nGood = 0, nBad = 0;
	for (int i = -6; i <= 6; ++i)
	{
		for (int j = -6; j <= 6; ++j)
		{
			const Vector pulled(1.0f + 0.25f * float(i), 1.0f + 0.25f * float(j), 0.05f * float(i * j));
			SCOPED_TRACE(testing::Message() << i << "," << j);
			bool bReference = false;
			const bool bQuad = BuildAndTest({{0, 0, 0}, {2, 0, 0}, pulled, {0, 2, 0}}, &bReference);
			EXPECT_EQ(bQuad, bReference);
			(bQuad ? nGood : nBad)++;
			const bool bTriangle = BuildAndTest({{0, 0, 0}, {2, 0, 0}, pulled}, &bReference);
			EXPECT_EQ(bTriangle, bReference);
			(bTriangle ? nGood : nBad)++;
		}
	}
	// Both answers occur, so the sweep tests the decision rather than one side of it.
	EXPECT_GT(nGood, 0);
	EXPECT_GT(nBad, 0);
}

TEST(DravikPolyMeshFaceTriangulation, CornerWithoutAPositionReadsAsTheOrigin)
{
	// A vertex whose data index has no position value counts as the origin, as the position copy gives it: here that
	// puts all four corners on one line.
	CDravikPolyMesh mesh;
	const Built_t built = Build(mesh, {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {2, 5, 0}}, {{0, 1, 2, 3}});
	bool bReference = false;
	ASSERT_TRUE(CanTriangulateFace(mesh, built.m_Faces[0]));
	Vertex_t* pVertex = mesh.m_Topology.m_Vertices.Get(built.m_Vertices[3]);
	ASSERT_NE(pVertex, nullptr);
	const int32 nOwnRecord = pVertex->m_nData;
	pVertex->m_nData = 1000;
	bReference = RingTriangulates(mesh, built.m_Faces[0]);
	EXPECT_FALSE(bReference);
	EXPECT_FALSE(CanTriangulateFace(mesh, built.m_Faces[0]));
	pVertex->m_nData = nOwnRecord; // back to its own record before the mesh goes
}

namespace
{
// The quad and the same corners started one, two and three places further along the ring.
std::vector<std::vector<Vector>> Rotations(const std::vector<Vector>& quad)
{
	std::vector<std::vector<Vector>> out;
	for (size_t r = 0; r < quad.size(); ++r)
	{
		std::vector<Vector> rotated;
		for (size_t i = 0; i < quad.size(); ++i)
			rotated.push_back(quad[(i + r) % quad.size()]);
		out.push_back(rotated);
	}
	return out;
}
} // namespace

TEST(DravikPolyMeshFaceTriangulation, QuadsAtTheLimitsOfASplitAgreeWithTheirRing)
{
	// Each shape in every rotation, so that each triangle and diagonal of both splits takes its turn at the limit.
	struct Case_t
	{
		const char* m_pName;
		std::vector<Vector> m_Positions;
		bool m_bExpected;
	};
	const Case_t cases[] = {
	    {"square", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, true},
	    {"corner doubling back onto an edge", {{0, 0, 0}, {2, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
	    {"corner on the line of its neighbours", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}}, true},
	    {"coincident corners", {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
	    {"all corners on one line", {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}}, false},
	    {"barely convex", {{0, 0, 0}, {1, 0, 0}, {2, 1e-6f, 0}, {1, 1, 0}}, true},
	    {"concave", {{0, 0, 0}, {4, 0, 0}, {1, 1, 0}, {0, 4, 0}}, true},
	    {"bow-tie", {{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, {0, 1, 0}}, true},
	    {"folded across a diagonal", {{0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1, 0}}, true},
	    // A square's split triangles have twice-areas of the side squared: 1e-14 is reached at a side of 3.16e-4.
	    {"tiny square below the limit", {{0, 0, 0}, {3e-4f, 0, 0}, {3e-4f, 3e-4f, 0}, {0, 3e-4f, 0}}, false},
	    {"tiny square above the limit", {{0, 0, 0}, {3.3e-4f, 0, 0}, {3.3e-4f, 3.3e-4f, 0}, {0, 3.3e-4f, 0}}, true},
	    // Long edges keep every triangle of both splits large; only the short diagonal is below the limit.
	    {"diagonal below the limit", {{0, 0, 0}, {10, 0, 0}, {0, 5e-8f, 0}, {-10, -10, 0}}, false},
	    {"diagonal above the limit", {{0, 0, 0}, {10, 0, 0}, {0, 2e-7f, 0}, {-10, -10, 0}}, true},
	    {"huge coordinates", {{-1e7f, -1e7f, 3e6f}, {1e7f, -1e7f, 3e6f}, {1e7f, 1e7f, -3e6f}, {-1e7f, 1e7f, -3e6f}}, true},
	    {"huge coordinates, corner on an edge",
	     {{-1e7f, 0, 0}, {1e7f, 0, 0}, {0, 0, 0}, {0, 1e7f, 0}}, false},
	};
	for (const Case_t& c : cases)
	{
		for (const std::vector<Vector>& quad : Rotations(c.m_Positions))
		{
			SCOPED_TRACE(testing::Message() << c.m_pName << " from (" << quad[0].x << "," << quad[0].y << ","
			                                << quad[0].z << ")");
			bool bReference = false;
			EXPECT_EQ(BuildAndTest(quad, &bReference), bReference);
			EXPECT_EQ(bReference, c.m_bExpected);
		}
	}
}
