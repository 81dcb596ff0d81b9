// Geometry gathering of a mesh: the contribution flag, culling against the query box triangle by triangle, the
// untransformed form, rotated normals and the corner records of streams the mesh lacks.
#include "dravikpolymeshtestsupport.h"
#include "meshes/mapmesh_gather.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

namespace
{
using namespace DravikMeshTest;

struct Gathered_t
{
	CUtlVector<Vector> m_Positions;
	CUtlVector<Vector> m_Normals;
	CUtlVector<GatheredCornerData_t> m_Corners;
	CUtlVector<CMaterialHandle> m_Materials;
};

// Three unit quads along +X at z = 0 (two triangles each), normals computed.
void Strip(CDravikPolyMesh& mesh)
{
	QuadStrip(mesh, 3);
	mesh.ComputeAllNormals();
}

void Gather(const CDravikPolyMesh& mesh, const Vector& mins, const Vector& maxs, uint32 flags, const matrix3x4_t& m,
	Gathered_t& out)
{
	GatherEditorMeshGeometry(mesh, mins, maxs, flags, m, nullptr, out.m_Positions, &out.m_Normals, &out.m_Corners,
		&out.m_Materials);
}

TEST(MapMeshGather, NothingWithoutTheContributionFlag)
{
	CDravikPolyMesh mesh;
	Strip(mesh);
	Gathered_t out;
	out.m_Positions.AddToTail(Vector(7, 7, 7));
	Gather(mesh, Vector(-100, -100, -100), Vector(100, 100, 100), MAPMESH_GATHER_NO_CULLING, Identity(), out);
	EXPECT_EQ(out.m_Positions.Count(), 1);
	EXPECT_EQ(out.m_Normals.Count(), 0);
	EXPECT_EQ(out.m_Corners.Count(), 0);
	EXPECT_EQ(out.m_Materials.Count(), 0);
}

TEST(MapMeshGather, TrianglesAreCulledWholeAgainstTheQueryBox)
{
	CDravikPolyMesh mesh;
	Strip(mesh);
	struct Case_t
	{
		const char* m_pszWhat;
		Vector m_vMins, m_vMaxs;
		uint32 m_nFlags;
		int m_nTriangles;
	};
	const Case_t cases[] = {
		{"box at the middle quad's left edge", {1.05f, 0.45f, -1.0f}, {1.1f, 0.55f, 1.0f}, 0, 1},
		{"box across the middle quad", {1.2f, -1.0f, -1.0f}, {1.8f, 2.0f, 1.0f}, 0, 2},
		{"box beside the strip", {10.0f, 10.0f, -1.0f}, {11.0f, 11.0f, 1.0f}, 0, 0},
		{"no culling", {10.0f, 10.0f, -1.0f}, {11.0f, 11.0f, 1.0f}, MAPMESH_GATHER_NO_CULLING, 6},
	};
	for (const Case_t& c : cases)
	{
		Gathered_t out;
		Gather(mesh, c.m_vMins, c.m_vMaxs, MAPMESH_GATHER_CONTRIBUTES | c.m_nFlags, Identity(), out);
		EXPECT_EQ(out.m_Positions.Count(), 3 * c.m_nTriangles) << c.m_pszWhat;
		EXPECT_EQ(out.m_Normals.Count(), 3 * c.m_nTriangles) << c.m_pszWhat;
		EXPECT_EQ(out.m_Corners.Count(), 3 * c.m_nTriangles) << c.m_pszWhat;
		EXPECT_EQ(out.m_Materials.Count(), c.m_nTriangles) << c.m_pszWhat;
		// A kept triangle is whole: its corners lie on the quad's corners, even outside the box.
		for (const Vector& p : out.m_Positions)
		{
			EXPECT_EQ(p.x, std::floor(p.x)) << c.m_pszWhat;
		}
	}
}

TEST(MapMeshGather, MatrixPlacesPositionsAndTurnsNormals)
{
	CDravikPolyMesh mesh;
	Strip(mesh);
	// 90 degrees about X, then up by 10: mesh +Z becomes world -Y.
	matrix3x4_t m;
	MatrixFromAxesAndOrigin(Vector(0, 0, 10), Vector(1, 0, 0), Vector(0, 0, 1), Vector(0, -1, 0), m);
	Gathered_t placed;
	Gather(mesh, Vector(), Vector(), MAPMESH_GATHER_CONTRIBUTES | MAPMESH_GATHER_NO_CULLING, m, placed);
	ASSERT_EQ(placed.m_Positions.Count(), 18);
	for (int i = 0; i < placed.m_Positions.Count(); ++i)
	{
		EXPECT_NEAR(placed.m_Positions[i].y, 0.0f, 1e-6f);
		EXPECT_GE(placed.m_Positions[i].z, 10.0f);
		EXPECT_NEAR(placed.m_Normals[i].y, -1.0f, 1e-5f);
	}
	// The untransformed form ignores the matrix.
	Gathered_t raw;
	Gather(mesh, Vector(), Vector(),
		MAPMESH_GATHER_CONTRIBUTES | MAPMESH_GATHER_NO_CULLING | MAPMESH_GATHER_UNTRANSFORMED, m, raw);
	ASSERT_EQ(raw.m_Positions.Count(), 18);
	for (int i = 0; i < raw.m_Positions.Count(); ++i)
	{
		EXPECT_EQ(raw.m_Positions[i].z, 0.0f);
		EXPECT_NEAR(raw.m_Normals[i].z, 1.0f, 1e-5f);
	}
}

TEST(MapMeshGather, CornerRecordsReadTheStreamsTheMeshHas)
{
	CDravikPolyMesh mesh;
	Strip(mesh);
	PolygonMeshStreamId_t blend = POLYGONMESH_INVALID_STREAM;
	mesh.AddExtraAttributeStream(&blend, 1, false);
	ASSERT_NE(blend, POLYGONMESH_INVALID_STREAM);
	Vector4D* pBlend = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(blend);
	ASSERT_NE(pBlend, nullptr);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		pBlend[i] = Vector4D(0.5f, 0.25f, 0.125f, 1.0f);
	Gathered_t out;
	Gather(mesh, Vector(), Vector(), MAPMESH_GATHER_CONTRIBUTES | MAPMESH_GATHER_NO_CULLING, Identity(), out);
	ASSERT_EQ(out.m_Corners.Count(), 18);
	for (const GatheredCornerData_t& corner : out.m_Corners)
	{
		EXPECT_EQ(corner.m_vBlendParams.x, 0.5f);
		EXPECT_EQ(corner.m_vBlendParams.z, 0.125f);
		// No detail-weight stream: the new-record value stays.
		EXPECT_EQ(corner.m_flDetailWeight, 1.0f);
		EXPECT_EQ(corner.m_vSecond.w, 1.0f);
	}
}
} // namespace
