// Triangle corners and ray-trace triangles of subdivided faces take the mesh's own patch evaluation: the seamed
// normals of a displaced patch, and a bound stream's stored samples.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshtriangulate.h>
#include <meshutils/polymeshraytracedata.h>
#include <raytrace/raytrace.h>

using namespace PolygonMeshTest;

namespace
{
// A unit quad at level 2 whose face centre is raised by 1: a pyramid of four displaced patches.
Built_t RaisedCentreQuad(CPolygonMesh& mesh)
{
	AddDisplacementStream(mesh);
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(quad.m_Faces[0], corners);
	for (const HalfEdgeHandle_t& h : corners)
	{
		Vector grid[9];
		EXPECT_EQ(mesh.GetPatchPositions(h, grid, nullptr, 9), 9);
		grid[8].z += 1.0f; // sample (K, K) is the face centre
		mesh.SetPatchDisplacementFromPositions(h, grid, 9);
	}
	return quad;
}

// A unit quad at level 1 whose texture coordinates are bound to samples; corner c's four samples are
// (10 c + s, -s).
struct BoundUVQuad_t
{
	CPolygonMesh m_Mesh;
	Built_t m_Quad;
	PolygonMeshStreamId_t m_Uv = POLYGONMESH_INVALID_STREAM;
	PolygonMeshHandleList_t m_Corners;

	BoundUVQuad_t()
	{
		m_Uv = m_Mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		m_Quad = Quad(m_Mesh);
		Vector2D* pUv = m_Mesh.m_FaceVertexData.GetStreamValues<Vector2D>(m_Uv);
		for (int r = 0; r < m_Mesh.m_FaceVertexData.GetElementCount(); ++r)
		{
			const Vector p = Position(m_Mesh, m_Mesh.GetHalfEdgeVertex(m_Mesh.m_FaceVertexData.m_Owners[r]));
			pUv[r] = Vector2D(p.x, p.y);
		}
		const PolygonMeshStreamId_t samples = BindToNewSubdivisionStream(m_Mesh, m_Uv, "texcoord");
		m_Mesh.SetFaceSubdivisionLevel(m_Quad.m_Faces[0], 1);
		m_Mesh.GetFaceHalfEdges(m_Quad.m_Faces[0], m_Corners);
		for (int c = 0; c < m_Corners.Count(); ++c)
		{
			Vector2D* pBlock = SubdivisionSampleBlock<Vector2D>(m_Mesh, samples, m_Corners[c]);
			EXPECT_NE(pBlock, nullptr);
			for (int s = 0; pBlock && s < 4; ++s)
				pBlock[s] = Sample(c, s);
		}
	}
	static Vector2D Sample(int c, int s) { return Vector2D(float(10 * c + s), -float(s)); }
};
} // namespace

TEST(PolygonMeshSubdividedCorners, DisplacedPatchNormalsAreTheMeshPatchNormals)
{
	CPolygonMesh mesh;
	const Built_t quad = RaisedCentreQuad(mesh);
	mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
	CUtlVector<Vector> positions, normals;
	// Level 2: four patches of 2 x 2 cells, 8 triangles each.
	ASSERT_EQ(TriangulateFacesWithAttributes(mesh, quad.m_Faces.data(), 1, &positions, &normals, nullptr, nullptr), 32);
	ASSERT_EQ(normals.Count(), 96);

	// The face centre is shared by the four patches: its normal is their joined corner normal, straight up,
	// not a one-sided difference of one patch.
	int nCentres = 0;
	for (int i = 0; i < positions.Count(); ++i)
	{
		if ((positions[i] - Vector(0.5f, 0.5f, 1.0f)).Length() > 1e-5f)
			continue;
		++nCentres;
		EXPECT_NEAR(normals[i].x, 0.0f, 1e-5f) << i;
		EXPECT_NEAR(normals[i].y, 0.0f, 1e-5f) << i;
		EXPECT_NEAR(normals[i].z, 1.0f, 1e-5f) << i;
	}
	EXPECT_GT(nCentres, 0);

	// Every corner: the normal the mesh itself gives that grid sample, patch by patch in face order.
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(quad.m_Faces[0], corners);
	int nCorner = 0;
	for (const HalfEdgeHandle_t& h : corners)
	{
		Vector grid[9], gridNormals[9];
		int indices[24];
		ASSERT_EQ(mesh.GetPatchPositions(h, nullptr, nullptr, grid, gridNormals, nullptr, 9), 9);
		ASSERT_EQ(mesh.BuildPatchTriangleIndices(h, indices, 24), 24);
		for (int i = 0; i < 24; ++i, ++nCorner)
		{
			EXPECT_EQ(positions[nCorner], grid[indices[i]]) << nCorner;
			EXPECT_EQ(normals[nCorner], gridNormals[indices[i]]) << nCorner;
		}
	}
}

TEST(PolygonMeshSubdividedCorners, BoundStreamRequestGivesTheStoredSamples)
{
	BoundUVQuad_t m;
	CUtlVector<Vector> positions;
	CUtlVector<PolyMeshStreamRequest_t> requests;
	requests.SetCount(1);
	requests[0].m_nStreamId = m.m_Uv;
	ASSERT_EQ(TriangulateFacesWithAttributes(m.m_Mesh, m.m_Quad.m_Faces.data(), 1, &positions, nullptr, nullptr, &requests), 8);
	ASSERT_EQ(requests[0].m_Values.Count(), 24);
	int nCorner = 0;
	for (int c = 0; c < m.m_Corners.Count(); ++c)
	{
		int indices[6];
		ASSERT_EQ(m.m_Mesh.BuildPatchTriangleIndices(m.m_Corners[c], indices, 6), 6);
		for (int i = 0; i < 6; ++i, ++nCorner)
		{
			const Vector2D expected = BoundUVQuad_t::Sample(c, indices[i]);
			EXPECT_EQ(requests[0].m_Values[nCorner], Vector4D(expected.x, expected.y, 0, 0)) << nCorner;
		}
	}
}

TEST(PolygonMeshSubdividedCorners, RayTraceTexCoordsAreTheStoredSamples)
{
	BoundUVQuad_t m;
	CPolyMeshRayTraceData data;
	const CUtlVector<uint64> values;
	const CUtlVector<uint16> flags;
	ASSERT_TRUE(data.Update(&m.m_Mesh, nullptr, Identity(), values, flags, false));
	const RayTracingEnvironment& env = *data.GetEnvironment();
	ASSERT_EQ(env.GetTriangleCount(), 8);
	const CUtlBlockVector<Vector2D>& uvs = env.m_TriangleTexCoords;
	ASSERT_EQ(uvs.Count(), 24);
	int nCorner = 0;
	for (int c = 0; c < m.m_Corners.Count(); ++c)
	{
		int indices[6];
		ASSERT_EQ(m.m_Mesh.BuildPatchTriangleIndices(m.m_Corners[c], indices, 6), 6);
		for (int i = 0; i < 6; ++i, ++nCorner)
			EXPECT_EQ(uvs[nCorner], BoundUVQuad_t::Sample(c, indices[i])) << nCorner;
	}
}
