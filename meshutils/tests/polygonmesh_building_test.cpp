// Building operations: adding faces (result codes, loops, shared edges), splitting faces and edges.
#include "polygonmeshtestutil.h"

#include <gtest/gtest.h>

using namespace polymeshtest;

namespace
{
std::vector<VertexHandle_t> FreshVertices(CPolygonMesh& mesh, int n)
{
	std::vector<VertexHandle_t> v(static_cast<size_t>(n), VertexHandle_t{});
	mesh.AddVertices(n, v.data());
	return v;
}

// Bowtie: quads (0, 1, 2, 3) and (2, 4, 5, 6) sharing only vertex 2.
struct Bowtie_t
{
	std::vector<VertexHandle_t> v;
	FaceHandle_t a, b;
};

Bowtie_t MakeBowtie(CPolygonMesh& mesh)
{
	Bowtie_t t;
	t.v = FreshVertices(mesh, 7);
	t.a = AddFace(mesh, {t.v[0], t.v[1], t.v[2], t.v[3]});
	t.b = AddFace(mesh, {t.v[2], t.v[4], t.v[5], t.v[6]});
	return t;
}

TEST(PolygonMeshAddFace, QuadOfIsolatedVertices)
{
	CPolygonMesh mesh;
	const auto v = FreshVertices(mesh, 4);
	FaceHandle_t face;
	PolygonMeshHandleList_t halfEdges;
	ASSERT_TRUE(mesh.AddFace(v.data(), 4, &face, &halfEdges));
	EXPECT_EQ(mesh.GetEdgeCount(), 4);
	EXPECT_EQ(mesh.GetHalfEdgeCount(), 8);
	EXPECT_EQ(mesh.GetFaceCount(), 1);
	EXPECT_EQ(mesh.GetFaceVertexCount(face), 4);
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	ASSERT_EQ(halfEdges.Count(), 4);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(topology.GetHalfEdgeVertex(halfEdges[i]), v[size_t(i)]);
		EXPECT_EQ(topology.GetHalfEdgeFace(halfEdges[i]), face);
	}
	EXPECT_EQ(topology.GetHalfEdgeVertex(topology.GetFaceHalfEdge(face)), v[0]);
	// The outer half-edges form the boundary loop running the other way.
	const HalfEdgeHandle_t hOuter = topology.GetHalfEdgeOpposite(halfEdges[0]); // v0 -> v3
	HalfEdgeHandle_t h = hOuter;
	const VertexHandle_t expected[4] = {v[3], v[2], v[1], v[0]};
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_FALSE(topology.IsFaceHandleValid(topology.GetHalfEdgeFace(h)));
		EXPECT_EQ(topology.GetHalfEdgeVertex(h), expected[i]);
		h = topology.GetHalfEdgeNext(h);
	}
	EXPECT_EQ(h, hOuter);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(topology.CountOpenOutgoingHalfEdges(v[size_t(i)]), 1);
	EXPECT_TRUE(IsConsistent(mesh));
}

TEST(PolygonMeshAddFace, SecondQuadReusesTheSharedEdgeAndTakesItsCornerValues)
{
	CPolygonMesh mesh;
	CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	const PolygonMeshStreamId_t id = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	const auto v = FreshVertices(mesh, 6);
	AddFace(mesh, {v[0], v[1], v[2], v[3]});
	// The corner of the first quad at v2 on the shared edge v1 -> v2.
	const HalfEdgeHandle_t hAcross = mesh.GetTopology().FindHalfEdgeBetweenVertices(v[1], v[2]);
	corners.GetStreamValues<Vector2D>(id)[mesh.GetTopology().GetHalfEdgeRecord(hAcross)->m_Data.m_nFaceVertexDataIndex] = Vector2D(7, 8);
	const int nEdgesBefore = mesh.GetEdgeCount();
	AddFace(mesh, {v[2], v[1], v[4], v[5]});
	EXPECT_EQ(mesh.GetEdgeCount(), nEdgesBefore + 3);
	const HalfEdgeHandle_t hReused = mesh.GetTopology().FindHalfEdgeBetweenVertices(v[2], v[1]);
	const int nCorner = mesh.GetTopology().GetHalfEdgeRecord(hReused)->m_Data.m_nFaceVertexDataIndex;
	EXPECT_EQ(corners.GetStreamValues<Vector2D>(id)[nCorner], Vector2D(7, 8));
	EXPECT_TRUE(IsConsistent(mesh));
}

TEST(PolygonMeshAddFace, RefusalsNameTheirReason)
{
	{
		CPolygonMesh mesh;
		const auto v = FreshVertices(mesh, 2);
		AddFaceResult_t result;
		EXPECT_FALSE(mesh.GetTopology().AddFace(v.data(), 2, nullptr, &result));
		EXPECT_EQ(result.m_nCode, ADDFACE_TOO_FEW_VERTICES);
		EXPECT_EQ(mesh.GetEdgeCount(), 0);
	}
	{
		CPolygonMesh mesh;
		const auto v = FreshVertices(mesh, 4);
		AddFace(mesh, v);
		AddFaceResult_t result;
		EXPECT_FALSE(mesh.GetTopology().AddFace(v.data(), 4, nullptr, &result));
		EXPECT_EQ(result.m_nCode, ADDFACE_EDGE_HAS_FACE);
		EXPECT_EQ(result.m_hEdge, mesh.FindEdgeBetweenVertices(v[0], v[1]));
	}
	{
		CPolygonMesh mesh;
		const Grid_t grid = AddGrid(mesh, 2, 2);
		const auto extra = FreshVertices(mesh, 2);
		const VertexHandle_t loop[3] = {grid.At(1, 1), extra[0], extra[1]};
		AddFaceResult_t result;
		EXPECT_FALSE(mesh.GetTopology().AddFace(loop, 3, nullptr, &result));
		EXPECT_EQ(result.m_nCode, ADDFACE_VERTEX_CLOSED);
		EXPECT_EQ(result.m_hVertex, grid.At(1, 1));
	}
	{
		CPolygonMesh mesh;
		const Bowtie_t bowtie = MakeBowtie(mesh);
		const auto extra = FreshVertices(mesh, 2);
		const VertexHandle_t loop[3] = {extra[0], bowtie.v[2], extra[1]};
		AddFaceResult_t result;
		EXPECT_FALSE(mesh.GetTopology().AddFace(loop, 3, nullptr, &result));
		EXPECT_EQ(result.m_nCode, ADDFACE_VERTEX_AMBIGUOUS);
		EXPECT_EQ(result.m_hEdge, mesh.GetTopology().GetEdgeFromHalfEdge(mesh.GetTopology().GetVertexHalfEdge(bowtie.v[2])));
	}
	{
		CPolygonMesh mesh;
		const Bowtie_t bowtie = MakeBowtie(mesh);
		const VertexHandle_t loop[3] = {bowtie.v[3], bowtie.v[2], bowtie.v[1]};
		AddFaceResult_t result;
		EXPECT_FALSE(mesh.GetTopology().AddFace(loop, 3, nullptr, &result));
		EXPECT_EQ(result.m_nCode, ADDFACE_EDGES_NOT_LINKED);
		EXPECT_EQ(result.m_hEdge, mesh.FindEdgeBetweenVertices(bowtie.v[3], bowtie.v[2]));
		EXPECT_EQ(result.m_hSecondEdge, mesh.FindEdgeBetweenVertices(bowtie.v[2], bowtie.v[1]));
	}
	{
		CPolygonMesh mesh;
		auto v = FreshVertices(mesh, 3);
		VertexHandle_t stale = v[2];
		stale.m_nHandle += POLYGONMESH_SERIAL_STEP;
		const VertexHandle_t loop[3] = {v[0], v[1], stale};
		AddFaceResult_t result;
		EXPECT_FALSE(mesh.GetTopology().AddFace(loop, 3, nullptr, &result));
		EXPECT_EQ(result.m_hVertex, stale);
		EXPECT_EQ(mesh.GetEdgeCount(), 0);
	}
}

// A loop refused after its first checks leaves the corners of the existing open half-edges as they were
// (they used to be overwritten with the values across their edges before the refusal).
TEST(PolygonMeshAddFace, RefusedLoopChangesNoCorner)
{
	CPolygonMesh mesh;
	CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	const PolygonMeshStreamId_t id = corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const Bowtie_t bowtie = MakeBowtie(mesh);
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	Vector2D* pValues = corners.GetStreamValues<Vector2D>(id);
	auto corner = [&](int a, int b) -> Vector2D& {
		const HalfEdgeHandle_t h = topology.FindHalfEdgeBetweenVertices(bowtie.v[size_t(a)], bowtie.v[size_t(b)]);
		return pValues[topology.GetHalfEdgeRecord(h)->m_Data.m_nFaceVertexDataIndex];
	};
	corner(3, 2) = Vector2D(1, 1);
	corner(2, 3) = Vector2D(9, 9);
	corner(2, 1) = Vector2D(2, 2);
	corner(1, 2) = Vector2D(8, 8);
	const uint64 nVersion = mesh.GetTopologyVersion();
	const VertexHandle_t loop[3] = {bowtie.v[3], bowtie.v[2], bowtie.v[1]};
	EXPECT_FALSE(mesh.AddFace(loop, 3, nullptr, nullptr));
	EXPECT_EQ(corner(3, 2), Vector2D(1, 1));
	EXPECT_EQ(corner(2, 1), Vector2D(2, 2));
	EXPECT_EQ(mesh.GetTopologyVersion(), nVersion);
	EXPECT_EQ(mesh.GetEdgeCount(), 8);
}

TEST(PolygonMeshAddEdgeToFace, DiagonalSplitsAQuadIntoTwoTriangles)
{
	CPolygonMesh mesh;
	mesh.GetFaceData().EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
	const VertexHandle_t& a = v[0];
	const VertexHandle_t& p = v[1];
	const VertexHandle_t& b = v[2];
	const VertexHandle_t& q = v[3];
	const FaceHandle_t face = AddFace(mesh, {a, p, b, q});
	const PolygonMeshStreamId_t idMaterial = mesh.GetFaceData().GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX);
	mesh.GetFaceData().GetStreamValues<int>(idMaterial)[mesh.GetTopology().GetFaceRecord(face)->m_nData] = 5;
	EdgeHandle_t edge;
	ASSERT_TRUE(mesh.AddEdgeToFace(face, a, b, &edge));
	EXPECT_EQ(edge, mesh.FindEdgeBetweenVertices(a, b));
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	const FaceHandle_t hNew = topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(b, a));
	EXPECT_EQ(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(a, b)), face);
	EXPECT_EQ(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(b, q)), face);
	EXPECT_EQ(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(q, a)), face);
	EXPECT_EQ(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(a, p)), hNew);
	EXPECT_EQ(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(p, b)), hNew);
	EXPECT_NE(hNew, face);
	EXPECT_EQ(mesh.GetFaceData().GetStreamValues<int>(idMaterial)[topology.GetFaceRecord(hNew)->m_nData], 5);
	EXPECT_EQ(mesh.GetFaceVertexCount(face), 3);
	EXPECT_EQ(mesh.GetFaceVertexCount(hNew), 3);
	EXPECT_TRUE(IsConsistent(mesh));
}

TEST(PolygonMeshAddEdgeToFace, RefusesJoinedOrEqualVertices)
{
	CPolygonMesh mesh;
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
	const FaceHandle_t face = AddFace(mesh, v);
	const int nEdges = mesh.GetEdgeCount();
	EXPECT_FALSE(mesh.AddEdgeToFace(face, v[0], v[1], nullptr));
	EXPECT_FALSE(mesh.AddEdgeToFace(face, v[0], v[0], nullptr));
	EXPECT_EQ(mesh.GetEdgeCount(), nEdges);
	EXPECT_EQ(mesh.GetFaceCount(), 1);
}

// A square face with a spur from its corner v0 in to s: the new edge from v0 must choose one of v0's two corners
// by the positions of v0, the other end and the far vertex of each corner. A vertex of a damaged mesh without a
// data element has no position to read: with the ends the split is refused and nothing changes; with a far vertex
// only that corner drops out.
TEST(PolygonMeshAddEdgeToFace, SpurCornerChoiceNeedsPositions)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nDamaged; // vertex of the fixture whose data index is cut off, -1 for none
		int m_nData;    // the damaged data index
		bool m_bSplits;
	};
	const Case_t cases[] = {
		{"whole", -1, 0, true},
		{"spur end without element", 0, -1, false},
		{"spur end past the elements", 0, 5, false},
		{"other end without element", 2, -1, false},
		{"other end past the elements", 2, 1000, false},
		{"far vertex of one corner without element", 4, -1, true},
	};
	for (const Case_t& c : cases)
	{
		CPolygonMesh mesh;
		const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}, {1, 3, 0}});
		FaceHandle_t face;
		const VertexHandle_t loop[6] = {v[0], v[1], v[2], v[3], v[0], v[4]};
		ASSERT_TRUE(mesh.AddFace(loop, 6, &face, nullptr)) << c.m_pszName;
		ASSERT_TRUE(mesh.GetTopology().IsVertexOnFaceSpur(v[0], face));
		ASSERT_FALSE(mesh.GetTopology().IsVertexOnFaceSpur(v[2], face));
		if (c.m_nDamaged >= 0)
			mesh.m_Topology.m_Vertices.Record(v[size_t(c.m_nDamaged)]).m_nData = c.m_nData;
		const int nEdges = mesh.GetEdgeCount();
		const uint64 nVersion = mesh.GetTopologyVersion();
		EdgeHandle_t edge;
		EXPECT_EQ(mesh.AddEdgeToFace(face, v[0], v[2], &edge), c.m_bSplits) << c.m_pszName;
		EXPECT_EQ(mesh.GetEdgeCount(), nEdges + (c.m_bSplits ? 1 : 0)) << c.m_pszName;
		EXPECT_EQ(mesh.GetFaceCount(), c.m_bSplits ? 2 : 1) << c.m_pszName;
		if (!c.m_bSplits)
		{
			EXPECT_EQ(mesh.GetTopologyVersion(), nVersion) << c.m_pszName;
			continue;
		}
		// The corner whose incoming edge turns most toward v2: the one after v3 -> v0, so the kept face is the
		// triangle v0, v2, v3 and the spur stays with the new face.
		EXPECT_EQ(edge, mesh.FindEdgeBetweenVertices(v[0], v[2])) << c.m_pszName;
		EXPECT_EQ(mesh.GetFaceVertexCount(face), 3) << c.m_pszName;
		const FaceHandle_t hNew = mesh.GetTopology().GetHalfEdgeFace(mesh.GetTopology().FindHalfEdgeBetweenVertices(v[2], v[0]));
		EXPECT_EQ(mesh.GetFaceVertexCount(hNew), 5) << c.m_pszName;
		EXPECT_TRUE(mesh.GetTopology().IsVertexOnFaceSpur(v[4], hNew)) << c.m_pszName;
	}
}

TEST(PolygonMeshAddVertexToEdge, InterpolatesPositionsAndInts)
{
	struct Case_t
	{
		float m_t;
		float m_x;
		int m_nInt;
	};
	const Case_t cases[] = {{0.25f, 1.0f, 10}, {0.5f, 2.0f, 10}, {0.75f, 3.0f, 20}};
	for (const Case_t& c : cases)
	{
		CPolygonMesh mesh;
		const PolygonMeshStreamId_t idFlags = mesh.GetVertexData().EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
		const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
		AddFace(mesh, v);
		int* pFlags = mesh.GetVertexData().GetStreamValues<int>(idFlags);
		pFlags[mesh.GetTopology().GetVertexRecord(v[0])->m_nData] = 10;
		pFlags[mesh.GetTopology().GetVertexRecord(v[1])->m_nData] = 20;
		VertexHandle_t w;
		ASSERT_TRUE(mesh.AddVertexToEdge(v[0], v[1], c.m_t, &w));
		EXPECT_EQ(GetPosition(mesh, w), Vector(c.m_x, 0, 0)) << c.m_t;
		pFlags = mesh.GetVertexData().GetStreamValues<int>(idFlags);
		EXPECT_EQ(pFlags[mesh.GetTopology().GetVertexRecord(w)->m_nData], c.m_nInt) << c.m_t;
	}
}

TEST(PolygonMeshAddVertexToEdge, OpenEdgeSplitsBothSidesAndStaysOpen)
{
	CPolygonMesh mesh;
	const auto v = AddVerticesAt(mesh, {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}});
	const FaceHandle_t face = AddFace(mesh, v);
	VertexHandle_t w;
	ASSERT_TRUE(mesh.AddVertexToEdge(v[0], v[1], 0.5f, &w));
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	EXPECT_EQ(mesh.GetFaceVertexCount(face), 4);
	EXPECT_EQ(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(v[0], w)), face);
	EXPECT_EQ(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(w, v[1])), face);
	EXPECT_FALSE(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(v[1], w)).HasIndex());
	EXPECT_FALSE(topology.GetHalfEdgeFace(topology.FindHalfEdgeBetweenVertices(w, v[0])).HasIndex());
	EXPECT_EQ(mesh.GetEdgeCount(), 4);
	EXPECT_TRUE(IsConsistent(mesh));
	EXPECT_FALSE(mesh.AddVertexToEdge(v[0], v[1], 0.5f, nullptr)) << "the two are no longer joined";
}

TEST(PolygonMeshAddFace, BuildsConsistentGrids)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 3, 3);
	EXPECT_EQ(mesh.GetFaceCount(), 9);
	EXPECT_EQ(mesh.GetEdgeCount(), 24);
	EXPECT_EQ(mesh.GetVertexData().GetElementCount(), 16);
	EXPECT_EQ(mesh.GetFaceVertexData().GetElementCount(), 48);
	EXPECT_EQ(mesh.GetEdgeData().GetElementCount(), 24);
	EXPECT_TRUE(IsConsistent(mesh));
	EXPECT_EQ(mesh.GetTopology().GetVertexValence(grid.At(1, 1)), 4);
	EXPECT_EQ(mesh.GetTopology().GetVertexValence(grid.At(0, 0)), 2);
}
// A loop that passes a vertex twice runs back along an edge it made itself: the way back is that edge's other half,
// never a second edge between the same two vertices. Loops short and long (a long one is searched only at the
// vertices it repeats), the way back inside the loop and across its end.
TEST(PolygonMeshAddFace, LoopPassingAVertexTwiceRunsBackAlongItsOwnEdge)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nVertices;
		std::vector<int> m_Loop;
		int m_nBackFrom, m_nBackTo; // the edge walked both ways
	};
	std::vector<Case_t> cases;
	cases.push_back({"short, back inside", 4, {0, 1, 2, 3, 2}, 2, 3});
	Case_t inside{"long, back inside", 19, {}, 17, 18};
	for (int i = 0; i < 19; ++i)
		inside.m_Loop.push_back(i);
	inside.m_Loop.push_back(17); // ... 17, 18, 17, then back to 0
	cases.push_back(inside);
	Case_t across = inside;
	across.m_pszName = "long, back across the end";
	across.m_Loop.back() = 1; // ... 18, 1, then 1 to 0 runs back along the first edge
	across.m_nBackFrom = 0;
	across.m_nBackTo = 1;
	cases.push_back(across);

	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		const auto v = FreshVertices(mesh, c.m_nVertices);
		std::vector<VertexHandle_t> loop;
		for (int i : c.m_Loop)
			loop.push_back(v[size_t(i)]);
		FaceHandle_t face;
		ASSERT_TRUE(mesh.AddFace(loop.data(), int(loop.size()), &face, nullptr));
		const int n = int(loop.size());
		EXPECT_EQ(mesh.GetFaceVertexCount(face), n);
		EXPECT_EQ(mesh.GetEdgeCount(), n - 1) << "one edge is walked both ways";
		const CHalfEdgeMesh& topology = mesh.GetTopology();
		const HalfEdgeHandle_t hThere = topology.FindHalfEdgeBetweenVertices(v[size_t(c.m_nBackFrom)], v[size_t(c.m_nBackTo)]);
		const HalfEdgeHandle_t hBack = topology.FindHalfEdgeBetweenVertices(v[size_t(c.m_nBackTo)], v[size_t(c.m_nBackFrom)]);
		ASSERT_TRUE(topology.IsHalfEdgeValid(hThere));
		EXPECT_EQ(topology.GetHalfEdgeOpposite(hThere), hBack);
		EXPECT_EQ(topology.GetHalfEdgeFace(hThere), face);
		EXPECT_EQ(topology.GetHalfEdgeFace(hBack), face);
	}
}
} // namespace
