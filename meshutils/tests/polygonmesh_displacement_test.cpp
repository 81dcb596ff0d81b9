// Moving the cage onto the displaced surface while the surface itself stays put.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>

using namespace PolygonMeshTest;

namespace
{
void ExpectNearPosition(const Vector& a, const Vector& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-4f);
	EXPECT_NEAR(a.y, b.y, 1e-4f);
	EXPECT_NEAR(a.z, b.z, 1e-4f);
}
} // namespace

TEST(PolygonMeshDisplacement, CageMovesSurfaceStays)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(GetStreamSlot(id), true);
	// A subdivided quad beside a plain one: they share the edge 1-4.
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 2);

	// Lift the whole patch of the corner at vertex 1 by 0.5 along the face normal.
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[1], built.m_Faces[0]);
	Vector base[9], wanted[9], before[9], after[9];
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, base, nullptr, 9), 9);
	for (int s = 0; s < 9; ++s)
		wanted[s] = base[s] + Vector(0, 0, 0.5f);
	mesh.SetPatchDisplacementFromPositions(hCorner, wanted, 9);
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, before, 9), 9);
	ExpectNearPosition(mesh.GetDisplacedVertexPosition(built.m_Vertices[1]), Vector(1, 0, 0.5f));
	ExpectNearPosition(mesh.GetDisplacedVertexPosition(built.m_Vertices[2]), Vector(2, 0, 0)); // no displacement there

	CPolygonMeshEditRecord record("Outer", false, true);
	ASSERT_TRUE(mesh.BeginEdit(&record));
	AdaptFacesToDisplacement(&mesh, &built.m_Faces[0], 1);
	mesh.EndEdit(&record);
	ExpectNearPosition(Position(mesh, built.m_Vertices[1]), Vector(1, 0, 0.5f));
	ExpectNearPosition(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 0));
	EXPECT_TRUE(record.HasFaceWithFlags(4));
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, after, 9), 9);
	for (int s = 0; s < 9; ++s)
		ExpectNearPosition(after[s], before[s]);
}

TEST(PolygonMeshDisplacement, NothingToAdapt)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	const uint64 nVersion = mesh.GetTopologyVersion();
	AdaptFacesToDisplacement(&mesh, quad.m_Faces.data(), 1);
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(Position(mesh, quad.m_Vertices[size_t(i)]), Vector(float(i == 1 || i == 2), float(i >= 2), 0));
	AdaptFacesToDisplacement(&mesh, nullptr, 0);
	EXPECT_EQ(mesh.GetTopologyVersion(), nVersion);
	EXPECT_EQ(mesh.GetDisplacedVertexPosition(VertexHandle_t{}), Vector(0, 0, 0));
}

// Every vertex of a fan of subdivided faces, each face tilted its own way, lands exactly where its displaced
// position was before the move.
TEST(PolygonMeshDisplacement, EveryVertexLandsOnItsDisplacedPosition)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(GetStreamSlot(id), true);
	// A centre and a rim of eight, at heights that tilt every triangle of the fan differently.
	std::vector<Vector> points{{0, 0, 0}};
	std::vector<std::vector<int>> faces;
	for (int i = 0; i < 8; ++i)
	{
		points.push_back(Vector(float(i % 3) + 2.0f, float(i) - 3.5f, 0.3f * float(i * i % 5)));
		faces.push_back({0, 1 + i, 1 + (i + 1) % 8});
	}
	const Built_t built = Build(mesh, points, faces);
	for (size_t f = 0; f < built.m_Faces.size(); ++f)
	{
		mesh.SetFaceSubdivisionLevel(built.m_Faces[f], 2);
		PolygonMeshHandleList_t corners;
		mesh.GetFaceHalfEdges(built.m_Faces[f], corners);
		for (int c = 0; c < corners.Count(); ++c)
		{
			Vector base[9], wanted[9];
			ASSERT_EQ(mesh.GetPatchPositions(corners[c], base, nullptr, 9), 9);
			for (int s = 0; s < 9; ++s)
				wanted[s] = base[s] + Vector(0.1f * float(f), -0.05f * float(c), 0.2f + 0.01f * float(s));
			mesh.SetPatchDisplacementFromPositions(corners[c], wanted, 9);
		}
	}
	std::vector<Vector> expected;
	for (const VertexHandle_t& hVertex : built.m_Vertices)
		expected.push_back(mesh.GetDisplacedVertexPosition(hVertex));

	AdaptFacesToDisplacement(&mesh, built.m_Faces.data(), int(built.m_Faces.size()));
	for (size_t v = 0; v < built.m_Vertices.size(); ++v)
		EXPECT_EQ(Position(mesh, built.m_Vertices[v]), expected[v]) << "vertex " << v;
}
