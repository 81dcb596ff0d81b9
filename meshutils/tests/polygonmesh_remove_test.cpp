// Removing faces, edges and vertices, and repairing a damaged topology.
#include "polygonmeshtestsupport.h"

#include <algorithm>

using namespace PolygonMeshTest;

namespace
{
int CountOpenHalfEdges(const CPolygonMesh& mesh)
{
	int n = 0;
	for (int i = 0; i < mesh.GetHalfEdgeCount(); ++i)
		n += mesh.m_Topology.m_Faces.IsValid(mesh.m_Topology.m_HalfEdges.m_Records[i].m_hFace) ? 0 : 1;
	return n;
}

// 3 x 3 grid of quads over 4 x 4 vertices; vertex 5 is an inner one.
Built_t Grid(CPolygonMesh& mesh)
{
	std::vector<Vector> p;
	for (int y = 0; y < 4; ++y)
		for (int x = 0; x < 4; ++x)
			p.push_back(Vector(float(x), float(y), 0));
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			faces.push_back({y * 4 + x, y * 4 + x + 1, (y + 1) * 4 + x + 1, (y + 1) * 4 + x});
	return Build(mesh, p, faces);
}
} // namespace

TEST(PolygonMeshRemove, FaceOfAClosedCube)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const Built_t cube = Cube(mesh);
	Vector2D* pUV = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pUV[i] = Vector2D(1, 1);
	ASSERT_TRUE(mesh.RemoveFace(cube.m_Faces[0], true));
	EXPECT_EQ(mesh.GetFaceCount(), 5);
	EXPECT_EQ(mesh.GetEdgeCount(), 12);
	EXPECT_EQ(CountOpenHalfEdges(mesh), 4);
	ExpectConsistent(mesh);
	// The four corners that lost their face are back at the defaults.
	pUV = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv);
	int nDefaults = 0;
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		nDefaults += pUV[i] == Vector2D(0, 0) ? 1 : 0;
	EXPECT_EQ(nDefaults, 4);
}

TEST(PolygonMeshRemove, OnlyFaceOfAQuad)
{
	for (const bool bRemoveIsolated : {true, false})
	{
		CPolygonMesh mesh;
		const Built_t quad = Quad(mesh);
		ASSERT_TRUE(mesh.RemoveFace(quad.m_Faces[0], bRemoveIsolated));
		EXPECT_EQ(mesh.GetFaceCount(), 0);
		EXPECT_EQ(mesh.GetHalfEdgeCount(), 0);
		EXPECT_EQ(mesh.GetVertexCount(), bRemoveIsolated ? 0 : 4);
		EXPECT_EQ(mesh.m_FaceVertexData.GetElementCount(), 0);
		EXPECT_EQ(mesh.m_EdgeData.GetElementCount(), 0);
		if (!bRemoveIsolated)
		{
			mesh.RemoveIsolatedVertices();
			EXPECT_EQ(mesh.GetVertexCount(), 0);
		}
	}
}

TEST(PolygonMeshRemove, EdgeBetweenTwoQuads)
{
	CPolygonMesh mesh;
	const Built_t strip = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
	const HalfEdgeHandle_t hShared = mesh.m_Topology.FindHalfEdgeBetweenVertices(strip.m_Vertices[1], strip.m_Vertices[4]);
	ASSERT_TRUE(mesh.RemoveEdge(hShared, false));
	EXPECT_EQ(mesh.GetFaceCount(), 0);
	EXPECT_EQ(mesh.GetHalfEdgeCount(), 0);
	EXPECT_FALSE(mesh.m_Topology.IsHalfEdgeValid(hShared));
}

TEST(PolygonMeshRemove, FanCentreTakesItsTriangles)
{
	CPolygonMesh mesh;
	const Built_t fan =
		Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
	ASSERT_TRUE(mesh.RemoveVertex(fan.m_Vertices[0], true));
	EXPECT_EQ(mesh.GetFaceCount(), 0);
	EXPECT_FALSE(mesh.m_Topology.IsVertexValid(fan.m_Vertices[0]));
	ExpectConsistent(mesh);
}

TEST(PolygonMeshRemove, InnerVertexOfQuadsCutsCorners)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const Built_t grid = Grid(mesh);
	Vector2D* pUV = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pUV[i] = Vector2D(float(i), 7);
	ASSERT_TRUE(mesh.RemoveVertex(grid.m_Vertices[5], false));
	EXPECT_FALSE(mesh.m_Topology.IsVertexValid(grid.m_Vertices[5]));
	EXPECT_EQ(mesh.GetFaceCount(), 9);
	// The four quads around it became triangles, joined by new edges between the vertex's neighbours.
	int nTriangles = 0;
	for (const FaceHandle_t& hFace : grid.m_Faces)
		nTriangles += mesh.GetFaceVertexCount(hFace) == 3 ? 1 : 0;
	EXPECT_EQ(nTriangles, 4);
	for (const auto& pair : {std::pair(1, 4), std::pair(4, 9), std::pair(9, 6), std::pair(6, 1)})
		EXPECT_TRUE(mesh.m_Topology.FindHalfEdgeBetweenVertices(grid.m_Vertices[size_t(pair.first)], grid.m_Vertices[size_t(pair.second)]).HasIndex());
	ExpectConsistent(mesh);
	// Corner values of the new edges come from the old corner edges, never from defaults.
	pUV = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv);
	for (const FaceHandle_t& hFace : grid.m_Faces)
	{
		PolygonMeshHandleList_t halfEdges;
		mesh.GetFaceHalfEdges(hFace, halfEdges);
		for (const HalfEdgeHandle_t& h : halfEdges)
			EXPECT_EQ(pUV[mesh.GetFaceVertexDataIndex(h)].y, 7.0f);
	}
}

TEST(PolygonMeshRemove, VertexWithWireEdgesLeavesNothingPointingAtIt)
{
	// A wire edge (no face on either side) hangs off a quad corner; removing that corner must take the wire
	// edge too, so no half-edge still points at the freed vertex.
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	VertexHandle_t hExtra;
	ASSERT_TRUE(mesh.AddVertices(1, &hExtra));
	HalfEdgeHandle_t h1, h2, hDonor1, hDonor2;
	ASSERT_TRUE(mesh.m_Topology.AllocateEdge(&h1, &h2, hDonor1, hDonor2));
	const VertexHandle_t hCorner = quad.m_Vertices[0];
	// Splice the wire edge into the corner's rotation: corner -> extra (h1), extra -> corner (h2).
	HalfEdge_t* p1 = mesh.m_Topology.GetHalfEdgeRecord(h1);
	HalfEdge_t* p2 = mesh.m_Topology.GetHalfEdgeRecord(h2);
	p1->m_hVertex = hExtra;
	p2->m_hVertex = hCorner;
	const HalfEdgeHandle_t hOpenIn = mesh.m_Topology.FindOpenIncomingHalfEdge(hCorner);
	ASSERT_TRUE(hOpenIn.HasIndex());
	HalfEdge_t* pOpenIn = mesh.m_Topology.GetHalfEdgeRecord(hOpenIn);
	p2->m_hNext = pOpenIn->m_hNext;
	pOpenIn->m_hNext = h1;
	p1->m_hNext = h2;
	mesh.m_Topology.GetVertexRecord(hExtra)->m_hHalfEdge = h2;

	ASSERT_TRUE(mesh.RemoveVertex(hCorner, false));
	EXPECT_FALSE(mesh.m_Topology.IsHalfEdgeValid(h1));
	for (int i = 0; i < mesh.GetHalfEdgeCount(); ++i)
		EXPECT_NE(mesh.m_Topology.m_HalfEdges.m_Records[i].m_hVertex, hCorner);
	ExpectConsistent(mesh);
}

TEST(PolygonMeshRemove, RepairOfADamagedTopology)
{
	CPolygonMesh consistent;
	Cube(consistent);
	const uint64 nVersion = consistent.GetTopologyVersion();
	consistent.RemoveInvalidComponents();
	EXPECT_EQ(consistent.GetTopologyVersion(), nVersion);
	EXPECT_EQ(consistent.GetFaceCount(), 6);

	// A face whose first half-edge lies in another face's ring fails its check and goes; its old ring
	// becomes a border loop and the rest stays.
	CPolygonMesh broken;
	const Built_t cube = Cube(broken);
	broken.m_Topology.GetFaceRecord(cube.m_Faces[2])->m_hHalfEdge = broken.GetFaceFirstHalfEdge(cube.m_Faces[3]);
	broken.RemoveInvalidComponents();
	EXPECT_FALSE(broken.m_Topology.IsFaceHandleValid(cube.m_Faces[2]));
	EXPECT_EQ(broken.GetFaceCount(), 5);
	EXPECT_EQ(broken.GetEdgeCount(), 12);
	ExpectConsistent(broken);
}

// A strip of quads has one border loop around all of it; removals that open edges onto that loop must rejoin it
// where they cut it, whichever way the half-edge before a detached one is found.
TEST(PolygonMeshRemove, RemovalsBesideALongBorderKeepTheBorderLoops)
{
	constexpr int kQuads = 12;
	CPolygonMesh mesh;
	const Built_t strip = QuadStrip(mesh, kQuads);

	// Every third quad from the second on goes, leaving runs of 1, 2, 2, 2 and 1 quads.
	for (int i = 1; i < kQuads; i += 3)
		ASSERT_TRUE(mesh.RemoveFace(strip.m_Faces[size_t(i)], true));
	// A corner vertex of the last run: its quad is cut to a triangle across that corner.
	ASSERT_TRUE(mesh.RemoveVertex(strip.m_Vertices[size_t(2 * kQuads + 1)], true));
	ExpectConsistent(mesh);
	EXPECT_EQ(mesh.GetFaceCount(), kQuads - 4);
	EXPECT_EQ(mesh.GetFaceVertexCount(strip.m_Faces[size_t(kQuads - 1)]), 3);

	// Every open half-edge lies on a loop of open half-edges that closes, and the loops are the borders of the
	// runs left: quad 0, quads 2-3, 5-6 and 8-9, and the triangle.
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	std::vector<bool> seen(size_t(mesh.GetHalfEdgeCount()), false);
	std::vector<int> loopLengths;
	for (int r = 0; r < mesh.GetHalfEdgeCount(); ++r)
	{
		if (seen[size_t(r)] || topology.m_Faces.IsValid(topology.m_HalfEdges.m_Records[r].m_hFace))
			continue;
		const HalfEdgeHandle_t hStart = topology.m_HalfEdges.HandleOfRecord(r);
		HalfEdgeHandle_t h = hStart;
		int n = 0;
		do
		{
			const int nRecord = topology.m_HalfEdges.RecordIndex(h);
			ASSERT_GE(nRecord, 0);
			ASSERT_FALSE(topology.m_Faces.IsValid(topology.m_HalfEdges.m_Records[nRecord].m_hFace));
			seen[size_t(nRecord)] = true;
			h = topology.GetHalfEdgeNext(h);
			ASSERT_LE(++n, mesh.GetHalfEdgeCount());
		} while (h != hStart);
		loopLengths.push_back(n);
	}
	std::sort(loopLengths.begin(), loopLengths.end());
	EXPECT_EQ(loopLengths, (std::vector<int>{3, 4, 6, 6, 6}));
}
