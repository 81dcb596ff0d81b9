// Baking subdivision into faces: face and edge counts of baked quads and triangles, the displaced surface
// carried into the new vertices, faces without subdivision left alone, boundary splits, and a failed cut.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>

#include <vector>

using namespace PolygonMeshTest;

namespace
{
PolygonMeshStreamId_t AddBakeDisplacementStream(CPolygonMesh& mesh)
{
	const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(GetStreamSlot(id), true);
	return id;
}

// The vertex position stream takes the displaced patch positions when evaluated.
void BindPositionsToTheSurface(CPolygonMesh& mesh)
{
	const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	mesh.m_VertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC3, GetStreamSlot(position))]
		.m_nSubdivisionBindingKind = 1;
}
} // namespace

TEST(PolygonMeshSubdivisionBake, FaceAndEdgeCounts)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nCorners;
		int m_nLevel;
		bool m_bTriangulate;
		int m_nFaces;
		int m_nEdges;
	};
	const Case_t cases[] = {
		{"level-1 quad: four quads round the centre", 4, 1, false, 4, 4},
		{"level-1 quad triangulated", 4, 1, true, 8, 8},
		{"level-2 triangle: three corners of four quads", 3, 2, false, 12, (12 * 4 - 12) / 2}, // sides less the 12 on the border, halved
		{"level-2 quad triangulated", 4, 2, true, 32, (16 * 4 - 16) / 2 + 16},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		const Built_t built = c.m_nCorners == 4 ? Quad(mesh) : Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
		mesh.SetFaceSubdivisionLevel(built.m_Faces[0], c.m_nLevel);
		PolygonMeshHandleList_t faces, edges;
		ASSERT_TRUE(mesh.BakeFaceSubdivision(built.m_Faces.data(), 1, c.m_bTriangulate, &faces, &edges));
		EXPECT_EQ(mesh.GetFaceCount(), c.m_nFaces);
		EXPECT_EQ(faces.Count(), c.m_nFaces);
		EXPECT_EQ(edges.Count(), c.m_nEdges);
		for (int i = 1; i < faces.Count(); ++i)
			EXPECT_LT(faces[i - 1].GetIndex(), faces[i].GetIndex());
		for (const FaceHandle_t& hFace : faces)
		{
			EXPECT_EQ(mesh.GetFaceVertexCount(hFace), c.m_bTriangulate ? 3 : 4);
			EXPECT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 0);
		}
		// Every listed edge is inside the baked face: a face on each side.
		for (const EdgeHandle_t& hEdge : edges)
			EXPECT_FALSE(mesh.IsOpenEdge(hEdge));
		EXPECT_FALSE(mesh.HasSubdivisionData());
		ExpectConsistent(mesh);
	}
}

TEST(PolygonMeshSubdivisionBake, NewVerticesLieOnTheDisplacedSurface)
{
	CPolygonMesh mesh;
	AddBakeDisplacementStream(mesh);
	const Built_t built = Build(mesh, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {3, 0, 0}, {3, 2, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
	BindPositionsToTheSurface(mesh);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 2);
	// A dome of displacement: every sample rises by its distance from the nearest border of the face.
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(built.m_Faces[0], corners);
	std::vector<Vector> surface;
	for (const HalfEdgeHandle_t& h : corners)
	{
		Vector wanted[9];
		ASSERT_EQ(mesh.GetPatchPositions(h, wanted, nullptr, 9), 9);
		for (Vector& p : wanted)
			p.z = std::min(std::min(p.x, 2 - p.x), std::min(p.y, 2 - p.y));
		mesh.SetPatchDisplacementFromPositions(h, wanted, 9);
		Vector displaced[9];
		ASSERT_EQ(mesh.GetPatchPositions(h, nullptr, displaced, 9), 9);
		surface.insert(surface.end(), displaced, displaced + 9);
	}
	const int nFacesBefore = mesh.GetFaceCount();
	// The plain face in the list is left alone and not reported.
	PolygonMeshHandleList_t faces;
	ASSERT_TRUE(mesh.BakeFaceSubdivision(built.m_Faces.data(), 2, false, &faces, nullptr));
	EXPECT_EQ(faces.Count(), 16);
	EXPECT_EQ(mesh.GetFaceCount(), nFacesBefore - 1 + 16);
	for (const FaceHandle_t& hFace : faces)
		EXPECT_NE(hFace, built.m_Faces[1]);
	EXPECT_TRUE(mesh.m_Topology.IsFaceHandleValid(built.m_Faces[1]));
	// Every vertex of the baked faces sits on a sample of the surface that was displayed.
	PolygonMeshHandleList_t vertices;
	mesh.ConvertFacesToVertices(faces.Base(), faces.Count(), vertices);
	EXPECT_EQ(vertices.Count(), 25);
	for (const VertexHandle_t& v : vertices)
	{
		const Vector p = Position(mesh, v);
		float flBest = 1e9f;
		for (const Vector& s : surface)
			flBest = std::min(flBest, (s - p).Length());
		EXPECT_LT(flBest, 1e-4f) << p.x << " " << p.y << " " << p.z;
	}
	ExpectConsistent(mesh);
}

TEST(PolygonMeshSubdivisionBake, BoundarySplitReusesAVertexWithinOnePercent)
{
	CPolygonMesh mesh;
	// The edge from 0 to 1 already has a vertex at 0.499 of its length.
	const Built_t built = Build(mesh, {{0, 0, 0}, {0.499f, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3, 4}});
	const int nVertices = mesh.GetVertexCount();
	VertexHandle_t hSplit;
	ASSERT_TRUE(mesh.SplitFaceBoundaryAtFraction(built.m_Faces[0], built.m_Vertices[0], built.m_Vertices[2], 0.5f, &hSplit));
	EXPECT_EQ(hSplit, built.m_Vertices[1]);
	EXPECT_EQ(mesh.GetVertexCount(), nVertices);
	// Along a plain edge a new vertex is made at the fraction.
	ASSERT_TRUE(mesh.SplitFaceBoundaryAtFraction(built.m_Faces[0], built.m_Vertices[2], built.m_Vertices[3], 0.25f, &hSplit));
	EXPECT_EQ(mesh.GetVertexCount(), nVertices + 1);
	const Vector p = Position(mesh, hSplit);
	EXPECT_NEAR(p.x, 1.0f, 1e-6f);
	EXPECT_NEAR(p.y, 0.25f, 1e-6f);
}

TEST(PolygonMeshSubdivisionBake, CutFailingPartWayLeavesTheMeshAsItWas)
{
	// A plain quad beside a face whose loop passes through one vertex twice: the quad is cut first, then the
	// pinched face's cut cannot be completed (its corner at the doubled vertex is not one place in its loop).
	CPolygonMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, -1, 0}, {3, 0, 0}, {3, 1, 0}},
		{{1, 5, 6, 2}});
	const VertexHandle_t* v = built.m_Vertices.data();
	const VertexHandle_t pinched[6] = {v[0], v[1], v[2], v[0], v[3], v[4]};
	FaceHandle_t hPinched;
	AddFaceResult_t result;
	ASSERT_TRUE(mesh.m_Topology.AddFace(pinched, 6, &hPinched, &result));
	const FaceHandle_t faces[2] = {built.m_Faces[0], hPinched};
	for (const FaceHandle_t& hFace : faces)
		mesh.SetFaceSubdivisionLevel(hFace, 1);
	const int nFaces = mesh.GetFaceCount(), nVertices = mesh.GetVertexCount(), nEdges = mesh.GetEdgeCount();
	PolygonMeshHandleList_t baked, edges;
	EXPECT_FALSE(mesh.BakeFaceSubdivision(faces, 2, false, &baked, &edges));
	EXPECT_EQ(mesh.GetFaceCount(), nFaces);
	EXPECT_EQ(mesh.GetVertexCount(), nVertices);
	EXPECT_EQ(mesh.GetEdgeCount(), nEdges);
	for (const FaceHandle_t& hFace : faces)
	{
		EXPECT_TRUE(mesh.m_Topology.IsFaceHandleValid(hFace));
		EXPECT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 1);
	}
	ExpectConsistent(mesh);
}

// A face's corner whose two sides both run along one neighbour baked before it (an edge split by a vertex between
// two faces, or two faces on the same loop facing apart) is cut in this face, not in the neighbour's new quad that
// also holds the corner's two midpoints.
TEST(PolygonMeshSubdivisionBake, CornerAlongOneBakedNeighbourOnBothSides)
{
	struct Case_t
	{
		const char* m_pszName;
		std::vector<Vector> m_Positions;
		std::vector<std::vector<int>> m_Loops;
		bool m_bSplitSharedEdge;
		int m_nLevels[2];
		int m_nFaces;
	};
	const std::vector<Vector> strip = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}};
	const Case_t cases[] = {
		// The split makes both quads pentagons: 5 corners of K x K quads each.
		{"split shared edge, levels 2 and 2", strip, {{0, 1, 4, 3}, {1, 2, 5, 4}}, true, {2, 2}, 5 * 4 + 5 * 4},
		{"split shared edge, levels 3 and 2", strip, {{0, 1, 4, 3}, {1, 2, 5, 4}}, true, {3, 2}, 5 * 16 + 5 * 4},
		{"split shared edge, levels 2 and 3", strip, {{0, 1, 4, 3}, {1, 2, 5, 4}}, true, {2, 3}, 5 * 4 + 5 * 16},
		{"two triangles facing apart", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}}, false, {1, 1}, 3 + 3},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		const Built_t built = Build(mesh, c.m_Positions, c.m_Loops);
		if (c.m_bSplitSharedEdge)
		{
			VertexHandle_t hMiddle;
			ASSERT_TRUE(mesh.AddVertexToEdge(built.m_Vertices[1], built.m_Vertices[4], 0.5f, &hMiddle));
		}
		for (int i = 0; i < 2; ++i)
			mesh.SetFaceSubdivisionLevel(built.m_Faces[size_t(i)], c.m_nLevels[i]);
		PolygonMeshHandleList_t faces, edges;
		ASSERT_TRUE(mesh.BakeFaceSubdivision(built.m_Faces.data(), 2, false, &faces, &edges));
		EXPECT_EQ(faces.Count(), c.m_nFaces);
		EXPECT_EQ(mesh.GetFaceCount(), c.m_nFaces);
		for (const FaceHandle_t& hFace : faces)
		{
			EXPECT_GE(mesh.GetFaceVertexCount(hFace), 4); // quads, with the corners a finer neighbour put on their sides
			EXPECT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 0);
		}
		EXPECT_FALSE(mesh.HasSubdivisionData());
		ExpectConsistent(mesh);
	}
}

// A strip of level-1 quads baked at once: every edge on the long border is split beside the open side, and every
// face is collapsed at its centre; the strip becomes four quads per quad with one closed border loop.
TEST(PolygonMeshSubdivisionBake, StripOfQuadsAlongOneLongBorder)
{
	constexpr int kQuads = 6;
	CPolygonMesh mesh;
	const Built_t strip = QuadStrip(mesh, kQuads);
	for (const FaceHandle_t& hFace : strip.m_Faces)
		mesh.SetFaceSubdivisionLevel(hFace, 1);
	PolygonMeshHandleList_t baked;
	ASSERT_TRUE(mesh.BakeFaceSubdivision(strip.m_Faces.data(), kQuads, false, &baked, nullptr));
	ExpectConsistent(mesh);
	EXPECT_EQ(baked.Count(), 4 * kQuads);
	EXPECT_EQ(mesh.GetFaceCount(), 4 * kQuads);
	// Corners, one midpoint on each long side per quad, the midpoints across, and the centres.
	EXPECT_EQ(mesh.GetVertexCount(), 2 * (kQuads + 1) + 2 * kQuads + (kQuads + 1) + kQuads);
	for (const FaceHandle_t& hFace : baked)
	{
		EXPECT_EQ(mesh.GetFaceVertexCount(hFace), 4);
		EXPECT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 0);
	}
	PolygonMeshHandleList_t open;
	mesh.m_Topology.GetOpenEdges(open);
	EXPECT_EQ(open.Count(), 4 * kQuads + 4);
	const HalfEdgeHandle_t hStart = mesh.m_Topology.GetOpenHalfEdge(open[0]);
	HalfEdgeHandle_t h = hStart;
	int nLoop = 0;
	do
	{
		ASSERT_FALSE(mesh.m_Topology.IsFaceHandleValid(mesh.GetHalfEdgeFace(h)));
		h = mesh.GetHalfEdgeNext(h);
		ASSERT_LE(++nLoop, mesh.GetHalfEdgeCount());
	} while (h != hStart);
	EXPECT_EQ(nLoop, 4 * kQuads + 4);
}
