// Normals and tangents of subdivided patches: grid normals of a displaced surface, patch corner normals, the
// smooth sector of a corner vertex, seams towards plain neighbours, patches without displacement, tangents.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshsubdivvalues.h>
#include <mathlib/vectorbasis.h>

#include <cmath>

using namespace PolygonMeshTest;

namespace
{
Vector Unit(Vector v)
{
	NormalizeVectorInPlace(v);
	return v;
}

// Moves every sample of every corner of the face onto z = base z + x (a plane tilted about the y axis).
void TiltFace(CPolygonMesh& mesh, const FaceHandle_t& hFace)
{
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(hFace, corners);
	for (const HalfEdgeHandle_t& h : corners)
	{
		Vector base[289];
		const int n = mesh.GetPatchPositions(h, base, nullptr, 289);
		ASSERT_GT(n, 0);
		for (int s = 0; s < n; ++s)
			base[s].z += base[s].x;
		mesh.SetPatchDisplacementFromPositions(h, base, n);
	}
}
} // namespace

TEST(PolygonMeshSubdivisionNormals, TiltedDisplacedPlaneHasOneNormalEverywhere)
{
	// Every grid rule (corners, borders, interior) and every seam must agree on a plane.
	CPolygonMesh mesh;
	AddDisplacementStream(mesh);
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 3);
	TiltFace(mesh, quad.m_Faces[0]);
	const Vector expected = Unit(Vector(-1, 0, 1));
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(quad.m_Faces[0], corners);
	for (const HalfEdgeHandle_t& h : corners)
	{
		Vector positions[25], normals[25], grid[25];
		ASSERT_EQ(mesh.GetPatchPositions(h, nullptr, nullptr, positions, normals, nullptr, 25), 25);
		ASSERT_EQ(mesh.ComputePatchGridNormals(h, positions, 25, grid), 25);
		EXPECT_EQ(mesh.ComputePatchGridNormals(h, positions, 24, grid), 0);
		for (int s = 0; s < 25; ++s)
		{
			SCOPED_TRACE(s);
			ExpectNear(grid[s], expected);
			ExpectNear(normals[s], expected);
		}
		for (int nWhich = 0; nWhich < 4; ++nWhich)
			ExpectNear(mesh.GetPatchCornerNormal(h, nWhich, nullptr), expected);
		EXPECT_EQ(mesh.GetPatchCornerNormal(h, 4, nullptr), Vector(0, 0, 0));
		EXPECT_EQ(mesh.GetPatchCornerNormal(h, -1, nullptr), Vector(0, 0, 0));
	}
}

TEST(PolygonMeshSubdivisionNormals, CornerCacheIsFilledOnceAndReadBack)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 1);
	SubdivisionCornerCache_t cache;
	cache.Init(mesh.m_FaceVertexData.GetElementCount());
	const HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(quad.m_Faces[0]);
	Vector quadPoints[4], normal;
	ASSERT_TRUE(mesh.GetCornerQuad(h, quadPoints, &cache, &normal, nullptr, nullptr));
	const int nRecord = mesh.GetFaceVertexDataIndex(h);
	ASSERT_TRUE(cache.m_Entries[nRecord].m_bValid);
	// A valid entry is answered without looking at the mesh again.
	cache.m_Entries[nRecord].m_vNormal = Vector(0, 1, 0);
	ASSERT_TRUE(mesh.GetCornerQuad(h, quadPoints, &cache, &normal, nullptr, nullptr));
	EXPECT_EQ(normal, Vector(0, 1, 0));
	// A cache too short for the record is neither read nor written.
	SubdivisionCornerCache_t shortCache;
	shortCache.Init(nRecord);
	ASSERT_TRUE(mesh.GetCornerQuad(h, quadPoints, &shortCache, &normal, nullptr, nullptr));
	ExpectNear(normal, Vector(0, 0, 1));
}

TEST(PolygonMeshSubdivisionNormals, PatchWithoutDisplacementGetsItsGridNormals)
{
	// The caller reads the buffer afterwards: without a displacement block it must still hold normals.
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	const HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(quad.m_Faces[0]);
	Vector positions[9], normals[9];
	for (Vector& n : normals)
		n = Vector(7, 7, 7);
	ASSERT_EQ(mesh.GetPatchPositions(h, nullptr, nullptr, positions, normals, nullptr, 9), 9);
	for (const Vector& n : normals)
		ExpectNear(n, Vector(0, 0, 1));
	// Border normals need the displacement block.
	Vector border[3];
	EXPECT_EQ(mesh.ComputePatchBorderNormals(h, false, 0, nullptr, border), 0);
	// A plain corner's patch corner normal is its face normal.
	CPolygonMesh plain;
	const Built_t other = Quad(plain);
	ExpectNear(plain.GetPatchCornerNormal(plain.GetFaceFirstHalfEdge(other.m_Faces[0]), 0, nullptr), Vector(0, 0, 1));
}

TEST(PolygonMeshSubdivisionNormals, CornerVertexFollowsItsSmoothSector)
{
	// A level-1 cube: the sample on cube vertex 0 of face 0 (normal -z) next to faces -y and -x.
	struct Case_t
	{
		const char* m_pszName;
		float m_flAngle;
		int m_nFlagsOnOwnEdges; // on the two edges of the corner's own face at the vertex
		int m_nFlagsOnOtherEdge; // on the edge between the two other faces
		bool m_bSmooth;
	};
	const Case_t cases[] = {
		{"angle 0: every pair separated", 0.0f, 0, 0, false},
		{"angle 0 beats the soft bit", 0.0f, 2, 2, false},
		{"angle 180: every pair smooth", 180.0f, 0, 0, true},
		{"hard edges around the own face cut it out", 180.0f, 1, 0, false},
		{"one hard edge leaves the fan whole", 180.0f, 0, 1, true},
		{"angle 60 separates the cube's faces", 60.0f, 0, 0, false},
		{"soft edges join them whatever the angle", 60.0f, 2, 2, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		AddDisplacementStream(mesh);
		const Built_t cube = Cube(mesh);
		for (const FaceHandle_t& hFace : cube.m_Faces)
			mesh.SetFaceSubdivisionLevel(hFace, 1);
		mesh.SetSmoothingAngle(c.m_flAngle, false);
		const PolygonMeshStreamId_t flagsId = mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
		int* pFlags = mesh.m_EdgeData.GetStreamValues<int>(flagsId);
		ASSERT_NE(pFlags, nullptr);
		const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(cube.m_Vertices[0], cube.m_Faces[0]);
		pFlags[mesh.GetEdgeDataIndex(hCorner)] = c.m_nFlagsOnOwnEdges;
		pFlags[mesh.GetEdgeDataIndex(mesh.GetHalfEdgeNext(hCorner))] = c.m_nFlagsOnOwnEdges;
		const HalfEdgeHandle_t hAcross = mesh.GetOppositeOfNext(hCorner);
		pFlags[mesh.GetEdgeDataIndex(mesh.GetHalfEdgeNext(hAcross))] = c.m_nFlagsOnOtherEdge;

		Vector normal;
		mesh.ComputeSubdivisionVertexNormal(hCorner, pFlags, nullptr, &normal);
		ExpectNear(normal, c.m_bSmooth ? Unit(Vector(-1, -1, -1)) : Vector(0, 0, -1));
		Vector positions[4], normals[4];
		ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, nullptr, positions, normals, nullptr, 4), 4);
		ExpectNear(normals[0], normal);
	}
}

TEST(PolygonMeshSubdivisionNormals, BorderTowardsAPlainFaceFollowsItsVertexNormals)
{
	// Quad A flat and subdivided, quad B plain and bent up by 45 degrees along their shared edge x = 1.
	CPolygonMesh mesh;
	AddDisplacementStream(mesh);
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 1}, {2, 1, 1}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 3);
	mesh.SetSmoothingAngle(180.0f, false);
	const Vector expected = Unit(Unit(Vector(0, 0, 1)) + Unit(Vector(-1, 0, 1)));
	// The corner at vertex 1: its row 0 runs to vertex 2 along the shared edge.
	const HalfEdgeHandle_t hCorner = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[1], built.m_Faces[0]);
	Vector positions[25], normals[25];
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, nullptr, positions, normals, nullptr, 25), 25);
	for (int t = 0; t <= 4; ++t)
	{
		SCOPED_TRACE(t);
		ExpectNear(Unit(normals[t]), expected);
	}
	// A hard edge keeps the patch's own normals there.
	const PolygonMeshStreamId_t flagsId = mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	mesh.m_EdgeData.GetStreamValues<int>(flagsId)[mesh.GetEdgeDataIndex(mesh.GetHalfEdgeNext(hCorner))] = 1;
	ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, nullptr, positions, normals, nullptr, 25), 25);
	for (int t = 1; t <= 4; ++t)
		ExpectNear(normals[t], Vector(0, 0, 1));
}

TEST(PolygonMeshSubdivisionNormals, TangentsBlendTheCornerTangentsAndLeaveTheNormal)
{
	struct Case_t
	{
		Vector4D m_Tangent;
		Vector4D m_Expected;
	};
	const Case_t cases[] = {
		{{1, 0, 0, -1}, {1, 0, 0, -1}},
		{{1, 0, 1, 1}, {1, 0, 0, 1}}, // the part along the normal is removed
	};
	for (const Case_t& c : cases)
	{
		CPolygonMesh mesh;
		const Built_t quad = Quad(mesh);
		const PolygonMeshStreamId_t id = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TANGENT);
		Vector4D* pTangents = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(id);
		for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
			pTangents[r] = c.m_Tangent;
		mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
		const HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(quad.m_Faces[0]);
		Vector positions[9], normals[9];
		Vector2D uvs[9];
		ASSERT_EQ(mesh.GetPatchPositions(h, nullptr, nullptr, positions, normals, uvs, 9), 9);
		Vector4D tangents[9];
		mesh.ComputePatchTangents(h, normals, uvs, tangents, 9);
		for (const Vector4D& t : tangents)
		{
			EXPECT_NEAR(t.x, c.m_Expected.x, 1e-5f);
			EXPECT_NEAR(t.y, c.m_Expected.y, 1e-5f);
			EXPECT_NEAR(t.z, c.m_Expected.z, 1e-5f);
			EXPECT_EQ(t.w, c.m_Expected.w);
		}
	}
}
