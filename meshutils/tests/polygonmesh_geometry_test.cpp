// Face geometry, corner normals, triangle counts, distinct positions, flipping and collapsing.
#include "polygonmeshtestutil.h"

#include <meshutils/polygonmeshedit.h>

#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace polymeshtest;

namespace
{
TEST(PolygonMeshGeometry, SquareFrame)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 1, 1);
	matrix3x4_t frame;
	Vector centre;
	mesh.ComputeFaceFrame(grid.m_Faces[0], frame, &centre);
	EXPECT_EQ(centre, Vector(0.5f, 0.5f, 0));
	EXPECT_EQ(frame.GetColumn(2), Vector(0, 0, 1));
	EXPECT_EQ(frame.GetColumn(1), Vector(-1, 0, 0));
	EXPECT_EQ(frame.GetColumn(0), Vector(0, 1, 0));
	EXPECT_EQ(frame.GetColumn(3), Vector(0, 0, 0));
}

TEST(PolygonMeshGeometry, NormalOfALargeFaceAndOfAMeshWithoutPositions)
{
	CPolygonMesh mesh;
	std::vector<Vector> ring;
	for (int i = 0; i < 300; ++i)
	{
		const float a = float(i) * 6.2831853f / 300.0f;
		ring.emplace_back(std::cos(a), std::sin(a), 0.0f);
	}
	const auto v = AddVerticesAt(mesh, ring);
	const FaceHandle_t face = AddFace(mesh, v);
	Vector normal(9, 9, 9);
	mesh.ComputeFaceNormal(face, normal);
	EXPECT_NEAR(normal.z, 1.0f, 1e-5f);

	CPolygonMesh bare;
	VertexHandle_t w[3];
	bare.AddVertices(3, w);
	FaceHandle_t bareFace;
	bare.AddFace(w, 3, &bareFace, nullptr);
	Vector untouched(9, 9, 9);
	bare.ComputeFaceNormal(bareFace, untouched);
	EXPECT_EQ(untouched, Vector(9, 9, 9));
}

TEST(PolygonMeshGeometry, TriangleCountsOfFaces)
{
	CPolygonMesh mesh;
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1.5f, 2, 0}});
	const FaceHandle_t faces[2] = {AddFace(mesh, {v[0], v[1], v[2], v[3]}), AddFace(mesh, {v[1], v[4], v[5], v[6], v[2]})};
	int nTriangles = -1, nLargest = -1;
	mesh.CountFaceTriangles(true, faces, 2, &nTriangles, &nLargest);
	EXPECT_EQ(nTriangles, 5);
	EXPECT_EQ(nLargest, 5);
}

TEST(PolygonMeshGeometry, UniquePositionsOfATriangleSoup)
{
	const Vector a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0), e(2, 1, 0);
	const Vector soup[9] = {a, b, c, b, d, c, c, d, e};
	CUtlVector<Vector> unique;
	CUtlVector<int> indices;
	BuildUniquePositionList(soup, 3, &unique, &indices);
	ASSERT_EQ(unique.Count(), 5);
	EXPECT_EQ(unique[3], d);
	const int expected[9] = {0, 1, 2, 1, 3, 2, 2, 3, 4};
	for (int i = 0; i < 9; ++i)
		EXPECT_EQ(indices[i], expected[i]) << i;
	EXPECT_EQ(unique.NumAllocated(), 5) << "trimmed";
	const float nan = std::nanf("");
	const Vector withNan[3] = {Vector(nan, 0, 0), Vector(nan, 0, 0), a};
	BuildUniquePositionList(withNan, 1, &unique, &indices);
	EXPECT_EQ(unique.Count(), 3) << "a NaN coordinate equals nothing";
}

TEST(PolygonMeshFlip, TwiceRestoresAndOnceReversesEveryLoop)
{
	CPolygonMesh mesh;
	AddGrid(mesh, 2, 1);
	const auto v = AddVerticesAt(mesh, {{5, 5, 0}, {6, 5, 0}, {5, 6, 0}});
	AddFace(mesh, v); // a lone triangle: its face loop and its boundary loop both turn
	const CHalfEdgeMesh& t = mesh.GetTopology();
	const CUtlVector<HalfEdge_t> before = t.m_HalfEdges.m_Records;
	const CUtlVector<Vertex_t> verticesBefore = t.m_Vertices.m_Records;
	PolygonMeshHandleList_t halfEdges;
	t.GetAllHalfEdges(halfEdges);
	std::vector<HalfEdgeHandle_t> previous;
	for (const HalfEdgeHandle_t& h : halfEdges)
		previous.push_back(t.GetPreviousHalfEdge(h));
	std::vector<VertexHandle_t> oppositeVertex;
	for (const HalfEdgeHandle_t& h : halfEdges)
		oppositeVertex.push_back(t.GetHalfEdgeVertex(t.GetHalfEdgeOpposite(h)));

	CPolygonMeshEditRecord* pNone = nullptr;
	(void)pNone;
	mesh.FlipTopology();
	for (int i = 0; i < halfEdges.Count(); ++i)
	{
		const HalfEdge_t& he = *t.GetHalfEdgeRecord(halfEdges[i]);
		EXPECT_EQ(he.m_hVertex, oppositeVertex[size_t(i)]);
		EXPECT_EQ(he.m_hNext, previous[size_t(i)]);
		EXPECT_EQ(he.m_hFace, before[i].m_hFace);
		EXPECT_EQ(he.m_hOpposite, before[i].m_hOpposite);
	}
	EXPECT_TRUE(IsConsistent(mesh));
	mesh.FlipTopology();
	for (int i = 0; i < before.Count(); ++i)
	{
		EXPECT_EQ(t.m_HalfEdges.m_Records[i].m_hVertex, before[i].m_hVertex);
		EXPECT_EQ(t.m_HalfEdges.m_Records[i].m_hNext, before[i].m_hNext);
	}
	for (int i = 0; i < verticesBefore.Count(); ++i)
		EXPECT_EQ(t.m_Vertices.m_Records[i].m_hHalfEdge, verticesBefore[i].m_hHalfEdge);
}

TEST(PolygonMeshCollapse, QuadEdgeLeavesATriangleWithInterpolatedValues)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 1, 1);
	const HalfEdgeHandle_t h = mesh.GetTopology().FindHalfEdgeBetweenVertices(grid.At(0, 0), grid.At(1, 0));
	VertexHandle_t w;
	CUtlVector<EdgeMergeRecord_t> merges;
	ASSERT_TRUE(mesh.CollapseEdge(h, 0.25f, &w, &merges));
	EXPECT_EQ(mesh.GetFaceVertexCount(grid.m_Faces[0]), 3);
	EXPECT_EQ(merges.Count(), 0);
	EXPECT_EQ(mesh.GetVertexCount(), 3);
	EXPECT_EQ(GetPosition(mesh, w), Vector(0.25f, 0, 0));
	EXPECT_FALSE(mesh.GetTopology().IsVertexValid(grid.At(0, 0)));
	EXPECT_TRUE(IsConsistent(mesh));
}

TEST(PolygonMeshCollapse, InteriorEdgeBetweenTrianglesMergesTheirSides)
{
	CPolygonMesh mesh;
	// A diamond of four triangles around a centre vertex, and the centre edge to the right tip collapsed.
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}});
	AddFace(mesh, {v[0], v[1], v[2]});
	AddFace(mesh, {v[0], v[2], v[3]});
	AddFace(mesh, {v[0], v[3], v[4]});
	AddFace(mesh, {v[0], v[4], v[1]});
	const HalfEdgeHandle_t h = mesh.GetTopology().FindHalfEdgeBetweenVertices(v[0], v[1]);
	CUtlVector<EdgeMergeRecord_t> merges;
	VertexHandle_t w;
	ASSERT_TRUE(mesh.CollapseEdge(h, 0.5f, &w, &merges));
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_EQ(merges.Count(), 4);
	EXPECT_EQ(mesh.GetVertexCount(), 4);
	EXPECT_TRUE(IsConsistent(mesh));
}

// Quad (a, b, c, d) with triangles (a, d, x) and (d, c, x) and a quad (c, b, e, f) beside b-c: once a-b is
// collapsed into w, w and c share the neighbour x through faces that are not beside their edge, so collapsing
// w-c would fold the surface.
struct FoldFixture_t
{
	CPolygonMesh mesh;
	std::vector<VertexHandle_t> v;
	FaceHandle_t quad;
	FoldFixture_t()
	{
		v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 2, 0}, {2, 0, 0}, {2, 1, 0}});
		quad = AddFace(mesh, {v[0], v[1], v[2], v[3]});
		AddFace(mesh, {v[0], v[3], v[4]});
		AddFace(mesh, {v[3], v[2], v[4]});
		AddFace(mesh, {v[2], v[1], v[5], v[6]});
	}
};

TEST(PolygonMeshCollapse, FoldingCollapseIsRefusedAndCheckOnlyChangesNothing)
{
	FoldFixture_t f;
	CHalfEdgeMesh& t = f.mesh.GetTopology();
	VertexHandle_t w;
	ASSERT_TRUE(f.mesh.CollapseEdge(t.FindHalfEdgeBetweenVertices(f.v[0], f.v[1]), 0.5f, &w, nullptr));
	const HalfEdgeHandle_t hFold = t.FindHalfEdgeBetweenVertices(w, f.v[2]);
	ASSERT_TRUE(hFold.HasIndex());
	const uint64 nVersion = f.mesh.GetTopologyVersion();
	const int nVertices = f.mesh.GetVertexCount();
	EXPECT_FALSE(t.CollapseEdge(t.GetEdgeFromHalfEdge(hFold), nullptr, true, nullptr));
	EXPECT_FALSE(f.mesh.CollapseEdge(hFold, 0.5f, nullptr, nullptr));
	EXPECT_EQ(f.mesh.GetTopologyVersion(), nVersion);
	EXPECT_EQ(f.mesh.GetVertexCount(), nVertices);
	// Check-only answers without changing anything where the collapse is allowed too.
	const HalfEdgeHandle_t hFine = t.FindHalfEdgeBetweenVertices(f.v[2], f.v[3]);
	EXPECT_TRUE(t.CollapseEdge(t.GetEdgeFromHalfEdge(hFine), nullptr, true, nullptr));
	EXPECT_EQ(f.mesh.GetTopologyVersion(), nVersion);
}

TEST(PolygonMeshCollapse, TriangleFaceCollapsesToTheAverage)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t idFlags = mesh.GetVertexData().EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {-3, 0, 0}, {0, -3, 0}});
	const FaceHandle_t face = AddFace(mesh, {v[0], v[1], v[2]});
	AddFace(mesh, {v[0], v[2], v[3]});
	AddFace(mesh, {v[0], v[3], v[4]});
	AddFace(mesh, {v[0], v[4], v[1]});
	PolygonMeshHandleList_t loop;
	mesh.GetFaceVertices(face, loop);
	mesh.GetVertexData().GetStreamValues<int>(idFlags)[mesh.GetTopology().GetVertexRecord(loop[0])->m_nData] = 42;
	VertexHandle_t w;
	ASSERT_TRUE(mesh.CollapseFace(face, &w));
	EXPECT_EQ(GetPosition(mesh, w), Vector(1, 1, 0));
	EXPECT_EQ(mesh.GetVertexData().GetStreamValues<int>(idFlags)[mesh.GetTopology().GetVertexRecord(w)->m_nData], 42);
	EXPECT_FALSE(mesh.GetTopology().IsFaceHandleValid(face));
	EXPECT_TRUE(IsConsistent(mesh));
}

// A face whose second edge fails the link test is refused as a whole and the mesh is as it was (it used to
// report success with the face collapsed in part).
TEST(PolygonMeshCollapse, FaceRefusedPartWayLeavesTheMeshUnchanged)
{
	FoldFixture_t f;
	const int nVertices = f.mesh.GetVertexCount(), nFaces = f.mesh.GetFaceCount(), nEdges = f.mesh.GetEdgeCount();
	VertexHandle_t w;
	EXPECT_FALSE(f.mesh.CollapseFace(f.quad, &w));
	EXPECT_EQ(f.mesh.GetVertexCount(), nVertices);
	EXPECT_EQ(f.mesh.GetFaceCount(), nFaces);
	EXPECT_EQ(f.mesh.GetEdgeCount(), nEdges);
	EXPECT_TRUE(f.mesh.GetTopology().IsFaceValid(f.quad));
	for (const VertexHandle_t& v : f.v)
		EXPECT_TRUE(f.mesh.GetTopology().IsVertexValid(v));
	EXPECT_EQ(GetPosition(f.mesh, f.v[1]), Vector(1, 0, 0));
	EXPECT_TRUE(IsConsistent(f.mesh));
}

// The refusal reaches the edit record as no change at all: no face listed as removed or changed, no flag, and the
// topology version where it was; an edit around it that changes nothing else reports nothing to its listeners.
TEST(PolygonMeshCollapse, FaceRefusedPartWayRecordsNoChange)
{
	FoldFixture_t f;
	const uint64 nVersion = f.mesh.GetTopologyVersion();
	CPolygonMeshEditRecord outer("Outer", false, true);
	ASSERT_TRUE(f.mesh.BeginEdit(&outer));
	VertexHandle_t w;
	EXPECT_FALSE(f.mesh.CollapseFace(f.quad, &w));
	ASSERT_TRUE(f.mesh.EndEdit(&outer));
	EXPECT_EQ(outer.GetRemovedFaceCount(), 0);
	CUtlVector<FaceHandle_t> changed;
	outer.GetChangedFaces(changed, 0xFFFFFFFFu);
	EXPECT_EQ(changed.Count(), 0);
	EXPECT_EQ(outer.GetChangeFlags(), 0u);
	EXPECT_EQ(f.mesh.GetTopologyVersion(), nVersion);
	EXPECT_TRUE(IsConsistent(f.mesh));
	// A face that collapses whole still reports its removals and every flag.
	CPolygonMesh diamond;
	const auto v = AddVerticesAt(diamond, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {-3, 0, 0}, {0, -3, 0}});
	const FaceHandle_t face = AddFace(diamond, {v[0], v[1], v[2]});
	AddFace(diamond, {v[0], v[2], v[3]});
	AddFace(diamond, {v[0], v[3], v[4]});
	AddFace(diamond, {v[0], v[4], v[1]});
	CPolygonMeshEditRecord record("Outer", false, true);
	ASSERT_TRUE(diamond.BeginEdit(&record));
	ASSERT_TRUE(diamond.CollapseFace(face, &w));
	ASSERT_TRUE(diamond.EndEdit(&record));
	EXPECT_EQ(record.GetRemovedFaceCount(), 4 - diamond.GetFaceCount());
	EXPECT_GT(record.GetRemovedFaceCount(), 0);
	EXPECT_EQ(record.GetChangeFlags(), 15u);
	EXPECT_EQ(GetPosition(diamond, w), Vector(1, 1, 0));
	EXPECT_TRUE(IsConsistent(diamond));
}
} // namespace

namespace
{
TEST(PolygonMeshGeometry, SubdividedFacesCountTheirPatchTriangles)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 1, 1);
	mesh.SetFaceSubdivisionLevel(grid.m_Faces[0], 2);
	int nTriangles = 0, nLargest = 0;
	mesh.CountFaceTriangles(true, grid.m_Faces.data(), 1, &nTriangles, &nLargest);
	EXPECT_EQ(nTriangles, 2) << "subdivision ignored";
	mesh.CountFaceTriangles(false, grid.m_Faces.data(), 1, &nTriangles, &nLargest);
	EXPECT_EQ(nTriangles, mesh.GetSubdividedFaceTriangleCount(grid.m_Faces[0], mesh.GetFaceVertexData().m_SubdivisionLevels.Base()));
	EXPECT_GT(nTriangles, 2);
}
} // namespace

namespace
{
TEST(PolygonMeshGeometry, PlainFacesCountTheLevelAcrossEachSide)
{
	// Two unit quads side by side, the right one at level 2: the left quad's shared side is cut into 4, so it
	// triangulates as a polygon of 7 points (5 triangles) unless subdivision is ignored.
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 2, 1);
	mesh.SetFaceSubdivisionLevel(grid.m_Faces[1], 2);
	const FaceHandle_t plain = grid.m_Faces[0];
	const int nPatchTriangles = mesh.GetSubdividedFaceTriangleCount(grid.m_Faces[1], mesh.GetFaceVertexData().m_SubdivisionLevels.Base());
	ASSERT_GT(nPatchTriangles, 0);
	struct Case_t
	{
		bool m_bIgnoreSubdivision;
		int m_nFaces; // from the left
		int m_nTriangles;
		int m_nLargest;
	};
	const Case_t cases[] = {
		{false, 1, 5, 7},
		{true, 1, 2, 4},
		{false, 2, 5 + nPatchTriangles, 7},
		{true, 2, 4, 4},
	};
	for (const Case_t& c : cases)
	{
		int nTriangles = -1, nLargest = -1;
		mesh.CountFaceTriangles(c.m_bIgnoreSubdivision, grid.m_Faces.data(), c.m_nFaces, &nTriangles, &nLargest);
		EXPECT_EQ(nTriangles, c.m_nTriangles) << c.m_bIgnoreSubdivision << " " << c.m_nFaces;
		EXPECT_EQ(nLargest, c.m_nLargest) << c.m_bIgnoreSubdivision << " " << c.m_nFaces;
	}
	// The plain face's own corners carry no level: what counts is the face across.
	EXPECT_EQ(mesh.GetFaceSubdivisionLevel(plain), 0);
}
} // namespace
