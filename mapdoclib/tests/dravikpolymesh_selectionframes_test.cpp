// Gizmo frames of component selections on the editor mesh: edges (with the side the selection continues on),
// holes bounded by open edges, faces (normals and texture v axes summed, cancelling sums, no texture set) and
// vertices.
#include "dravikpolymeshtestsupport.h"

#include <mathlib/matrix3x4.h>

using namespace DravikMeshTest;

namespace
{
void ExpectNearFrame(const Vector& actual, const Vector& expected, const char* what)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
	EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
	EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

void ExpectFrame(const matrix3x4_t& frame, const Vector& x, const Vector& y, const Vector& z, const Vector& origin)
{
	ExpectNearFrame(frame.GetColumn(0), x, "X");
	ExpectNearFrame(frame.GetColumn(1), y, "Y");
	ExpectNearFrame(frame.GetColumn(2), z, "Z");
	ExpectNearFrame(frame.GetColumn(3), origin, "origin");
}

void ExpectIdentity(const matrix3x4_t& frame)
{
	ExpectFrame(frame, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0, 0, 0));
}

// A matrix to start from that no frame computation produces.
matrix3x4_t Garbage()
{
	matrix3x4_t m;
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			m[r][c] = 7.0f;
	return m;
}

void SetTextureAxisV(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, const Vector& v)
{
	Vector4D* pAxes = mesh.m_FaceData.GetStreamValues<Vector4D>(
	    mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_TEXTUREAXISV));
	pAxes[mesh.GetFaceDataIndex(hFace)] = Vector4D(v.x, v.y, v.z, 0.0f);
}

// A 3 x 3 grid of unit quads in z = 0 facing +Z, without the centre quad.
Built_t GridWithHole(CDravikPolyMesh& mesh)
{
	std::vector<Vector> positions;
	for (int y = 0; y <= 3; ++y)
		for (int x = 0; x <= 3; ++x)
			positions.push_back(Vector(float(x), float(y), 0.0f));
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			if (x != 1 || y != 1)
				faces.push_back({y * 4 + x, y * 4 + x + 1, (y + 1) * 4 + x + 1, (y + 1) * 4 + x});
	return Build(mesh, positions, faces);
}

EdgeHandle_t EdgeOf(const CDravikPolyMesh& mesh, const Built_t& built, int a, int b)
{
	return mesh.FindEdgeBetweenVertices(built.m_Vertices[size_t(a)], built.m_Vertices[size_t(b)]);
}
} // namespace

TEST(DravikPolyMeshSelectionFrames, SingleEdgeTakesItsFirstSideFace)
{
	CDravikPolyMesh mesh;
	const Built_t box = Box(mesh);
	const EdgeHandle_t hEdge = EdgeOf(mesh, box, 0, 1);
	matrix3x4_t frame = Garbage();
	mesh.GetEdgeSelectionFrame(List({hEdge}), Identity(), &frame);

	FaceHandle_t hFirst, hSecond;
	mesh.GetEdgeFaces(hEdge, &hFirst, &hSecond);
	Vector normal;
	mesh.ComputeFaceNormal(hFirst, normal);
	// The edge runs along x at y = z = 0 between the -Z and -Y faces; X points from the edge away from the face.
	const bool bBottom = normal.z < -0.5f;
	ASSERT_TRUE(bBottom || normal.y < -0.5f);
	if (bBottom)
	{
		ExpectFrame(frame, Vector(0, -1, 0), Vector(-1, 0, 0), Vector(0, 0, -1), Vector(0.5f, 0, 0));
	}
	else
	{
		ExpectFrame(frame, Vector(0, 0, -1), Vector(1, 0, 0), Vector(0, -1, 0), Vector(0.5f, 0, 0));
	}
}

TEST(DravikPolyMeshSelectionFrames, LaterEdgesChooseTheSideTheSelectionContinuesOn)
{
	CDravikPolyMesh mesh;
	const Built_t box = Box(mesh);
	// Edge 0-1 lies between -Z and -Y, edge 1-5 between -Y and +X: whichever comes first, the shared side is -Y.
	const EdgeHandle_t h01 = EdgeOf(mesh, box, 0, 1), h15 = EdgeOf(mesh, box, 1, 5);
	struct Case_t
	{
		PolygonMeshHandleList_t m_Edges;
		Vector m_Origin;
	} cases[] = {{List({h01, h15}), Vector(0.5f, 0, 10)}, {List({h15, h01}), Vector(1, 0, 10.5f)}};
	for (const Case_t& c : cases)
	{
		matrix3x4_t frame = Garbage();
		mesh.GetEdgeSelectionFrame(c.m_Edges, Translation(Vector(0, 0, 10)), &frame);
		ExpectNearFrame(frame.GetColumn(2), Vector(0, -1, 0), "Z is the -Y face's normal");
		ExpectNearFrame(frame.GetColumn(3), c.m_Origin, "origin at the first edge's middle, transformed");
	}
}

TEST(DravikPolyMeshSelectionFrames, HoleBorderGivesItsPlaneAndCentre)
{
	CDravikPolyMesh mesh;
	const Built_t grid = GridWithHole(mesh);
	// The centre square: vertices 5, 6, 10, 9; listed out of order.
	const PolygonMeshHandleList_t border = List(
	    {EdgeOf(mesh, grid, 10, 9), EdgeOf(mesh, grid, 5, 6), EdgeOf(mesh, grid, 9, 5), EdgeOf(mesh, grid, 6, 10)});
	Vector normal, centre;
	ASSERT_TRUE(mesh.GetOpenEdgeLoopPlane(border, Identity(), normal, centre));
	ExpectNearFrame(normal, Vector(0, 0, 1), "hole normal");
	ExpectNearFrame(centre, Vector(1.5f, 1.5f, 0), "hole centre");

	matrix3x4_t frame = Garbage();
	mesh.GetEdgeSelectionFrame(border, Identity(), &frame);
	ExpectNearFrame(frame.GetColumn(2), Vector(0, 0, 1), "Z");
	ExpectNearFrame(frame.GetColumn(3), Vector(1.5f, 1.5f, 0), "origin");
	EXPECT_NEAR(frame.GetColumn(0).Length(), 1.0f, 1e-5f);
	EXPECT_NEAR(frame.GetColumn(0).Dot(Vector(0, 0, 1)), 0.0f, 1e-5f);
}

TEST(DravikPolyMeshSelectionFrames, OpenEdgeLoopPlaneNeedsOneClosedLoopOfOpenEdges)
{
	CDravikPolyMesh mesh;
	const Built_t grid = GridWithHole(mesh);
	struct Case_t
	{
		const char* m_pName;
		std::vector<std::pair<int, int>> m_Edges;
	} cases[] = {
	    {"single edge", {{5, 6}}},
	    {"open path", {{5, 6}, {6, 10}}},
	    {"an inner edge", {{5, 6}, {6, 10}, {10, 9}, {1, 5}}},
	    {"outer border part and hole part", {{0, 1}, {5, 6}}},
	};
	for (const Case_t& c : cases)
	{
		PolygonMeshHandleList_t edges;
		for (const auto& e : c.m_Edges)
			edges.AddToTail(EdgeOf(mesh, grid, e.first, e.second));
		Vector normal(9, 9, 9), centre;
		EXPECT_FALSE(mesh.GetOpenEdgeLoopPlane(edges, Identity(), normal, centre)) << c.m_pName;
		EXPECT_EQ(normal, Vector(0, 0, 0)) << c.m_pName;
	}
}

TEST(DravikPolyMeshSelectionFrames, FaceFrameSumsNormalsAndTextureAxes)
{
	CDravikPolyMesh mesh;
	const Built_t box = Box(mesh);
	const FaceHandle_t hBottom = box.m_Faces[0], hTop = box.m_Faces[1];
	SetTextureAxisV(mesh, hTop, Vector(0, -1, 0));
	SetTextureAxisV(mesh, hBottom, Vector(1, 0, 0));

	matrix3x4_t frame = Garbage();
	mesh.GetFaceSelectionFrame(List({hTop}), Identity(), &frame);
	ExpectFrame(frame, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0.5f, 0.5f, 1));

	// Opposite faces cancel: the first face's normal and texture v axis stand, the origin is the mean centre.
	mesh.GetFaceSelectionFrame(List({hBottom, hTop}), Identity(), &frame);
	ExpectFrame(frame, Vector(0, -1, 0), Vector(-1, 0, 0), Vector(0, 0, -1), Vector(0.5f, 0.5f, 0.5f));
}

TEST(DravikPolyMeshSelectionFrames, FaceFrameWithoutTextureSetKeepsItsAxesInThePlane)
{
	// Positions and faces only: no texture-coordinate set, so no texture v axis to aim X by.
	CDravikPolyMesh mesh;
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	VertexHandle_t vertices[4];
	ASSERT_TRUE(mesh.AddVertices(4, vertices));
	Vector* pPositions = mesh.m_VertexData.GetStreamValues<Vector>(PositionStream(mesh));
	const Vector corners[4] = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
	for (int i = 0; i < 4; ++i)
		pPositions[mesh.GetVertexDataIndex(vertices[i])] = corners[i];
	FaceHandle_t hFace;
	ASSERT_TRUE(mesh.AddFace(vertices, 4, &hFace, nullptr));
	ASSERT_FALSE(mesh.HasTexcoordSet(0));

	matrix3x4_t frame = Garbage();
	mesh.GetFaceSelectionFrame(List({hFace}), Identity(), &frame);
	// The floor's base texture projection stands in: X along +X, Y along +Y.
	ExpectFrame(frame, Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), Vector(0.5f, 0.5f, 2));
}

TEST(DravikPolyMeshSelectionFrames, VertexFramesUseEdgesBetweenSelectedVertices)
{
	CDravikPolyMesh mesh;
	const Built_t box = Box(mesh);
	matrix3x4_t frame = Garbage();
	// Two joined vertices: the frame of the edge between them.
	mesh.GetVertexSelectionFrame(List({box.m_Vertices[0], box.m_Vertices[1]}), Identity(), &frame);
	ExpectNearFrame(frame.GetColumn(3), Vector(0.5f, 0, 0), "edge middle");

	// A lone vertex: its stored edge's frame, placed at the vertex.
	mesh.GetVertexSelectionFrame(List({box.m_Vertices[7]}), Translation(Vector(1, 2, 3)), &frame);
	ExpectNearFrame(frame.GetColumn(3), Vector(2, 3, 4), "the vertex itself");
	const Vector z = frame.GetColumn(2);
	EXPECT_NEAR(std::fabs(z.x) + std::fabs(z.y) + std::fabs(z.z), 1.0f, 1e-5f);
	EXPECT_GT(z.x + z.y + z.z, 0.0f); // one of the +X, +Y, +Z faces around vertex 7
	EXPECT_NEAR(frame.GetColumn(0).Dot(z), 0.0f, 1e-5f);
	EXPECT_NEAR(frame.GetColumn(0).Length(), 1.0f, 1e-5f);
}

TEST(DravikPolyMeshSelectionFrames, EmptySelectionsGiveTheIdentity)
{
	CDravikPolyMesh mesh;
	Box(mesh);
	const PolygonMeshHandleList_t none;
	matrix3x4_t frame = Garbage();
	mesh.GetEdgeSelectionFrame(none, Translation(Vector(5, 5, 5)), &frame);
	ExpectIdentity(frame);
	frame = Garbage();
	mesh.GetFaceSelectionFrame(none, Identity(), &frame);
	ExpectIdentity(frame);
	frame = Garbage();
	mesh.GetVertexSelectionFrame(none, Identity(), &frame);
	ExpectIdentity(frame);
	// No output: nothing to do, nothing to crash on.
	mesh.GetFaceSelectionFrame(List({mesh.GetFirstFace()}), Identity(), nullptr);
}
