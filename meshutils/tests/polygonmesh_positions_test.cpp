// Position queries: transformed vertex positions, face rings read into bounded buffers, face planes.
#include "polygonmeshtestsupport.h"

#include <mathlib/vmatrix.h>

using namespace PolygonMeshTest;

// Builds small meshes with the shared test support and reads their geometry back through the
// transform-taking queries, the bounded face copies and the raw position array. Each test owns its
// meshes, so no state passes from one to the next. The expected numbers follow from the
// coordinates given to the builder. Failure cases preload outputs with odd values, because the
// queries must overwrite them even when they return false.
TEST(PolygonMeshPositions, QuadPlaneFollowsWinding)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh, 5.0f);
	VPlane plane;
	mesh.ComputeFacePlane(quad.m_Faces[0], Identity(), plane);
	EXPECT_NEAR(plane.m_Normal.z, 1.0f, 1e-5f);
	EXPECT_NEAR(plane.m_Dist, 5.0f, 1e-4f);

	// Flipping reverses the ring, so the normal turns to -z while the points stay at z = 5. The
	// distance is normal times point, hence -5.
	mesh.FlipAllFaces();
	mesh.ComputeFacePlane(quad.m_Faces[0], Identity(), plane);
	EXPECT_NEAR(plane.m_Normal.z, -1.0f, 1e-5f);
	EXPECT_NEAR(plane.m_Dist, -5.0f, 1e-4f);

	// Through a translation the plane moves with the points.
	matrix3x4_t shift = Identity();
	shift[2][3] = 2.0f;
	// The points rise from z = 5 to 7 and the normal is still -z from the flip, which gives -7.
	mesh.ComputeFacePlane(quad.m_Faces[0], shift, plane);
	EXPECT_NEAR(plane.m_Dist, -7.0f, 1e-4f);
}

TEST(PolygonMeshPositions, DegenerateFaceHasNoDivisionByZero)
{
	CPolygonMesh mesh;
	// Three points on the x axis enclose no area, so the normal has no length to divide by. A NaN
	// made there would spread into the distance.
	const Built_t line = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 2}});
	VPlane plane;
	mesh.ComputeFacePlane(line.m_Faces[0], Identity(), plane);
	EXPECT_LT(plane.m_Normal.Length(), 1e-3f);
	EXPECT_FALSE(std::isnan(plane.m_Dist));
}

TEST(PolygonMeshPositions, PentagonIntoFourPlaces)
{
	CPolygonMesh mesh;
	const Built_t pentagon = Build(mesh, {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}}, {{0, 1, 2, 3, 4}});
	Vector out[5] = {};
	// False means the ring did not fit, not that nothing was written: the first four corners are
	// still copied, in ring order.
	EXPECT_FALSE(mesh.CopyFaceVertexPositions(pentagon.m_Faces[0], Identity(), out, 4));
	EXPECT_EQ(out[3], Vector(1, 2, 0));
	EXPECT_EQ(out[4], Vector(0, 0, 0)); // never written

	Vector centroid;
	int nCount = 0;
	Vector four[4];
	EXPECT_FALSE(mesh.GetFacePositionsAndCentroid(pentagon.m_Faces[0], four, 4, &centroid, &nCount));
	// The count is the full ring size, not the four places filled, so it tells how large a buffer
	// must be.
	EXPECT_EQ(nCount, 5);
	Vector all[5];
	EXPECT_TRUE(mesh.GetFacePositionsAndCentroid(pentagon.m_Faces[0], all, 5, &centroid, &nCount));
	// The centroid is the plain mean of the corners: x = (0+2+3+1-1)/5 = 1 and y = (0+0+1+2+1)/5 =
	// 0.8. An area-weighted centre would have y near 0.867.
	EXPECT_NEAR(centroid.x, 1.0f, 1e-6f);
	EXPECT_NEAR(centroid.y, 0.8f, 1e-6f);

	EXPECT_TRUE(mesh.CopyFaceVertexPositions(pentagon.m_Faces[0], Identity(), out, 5));
	CUtlVector<Vector> list;
	mesh.GetFaceVertexPositions(pentagon.m_Faces[0], Identity(), list);
	ASSERT_EQ(list.Count(), 5);
	for (int i = 0; i < 5; ++i)
		EXPECT_EQ(list[i], out[i]);
}

TEST(PolygonMeshPositions, FreedVertexInTheMiddle)
{
	CPolygonMesh mesh;
	VertexHandle_t vertices[3];
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	ASSERT_TRUE(mesh.AddVertices(3, vertices));
	// Fetched after AddVertices, since growing the stream can move its storage.
	Vector* p = mesh.m_VertexData.GetStreamValues<Vector>(mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (int i = 0; i < 3; ++i)
		p[mesh.GetVertexDataIndex(vertices[i])] = Vector(float(i + 1), 0, 0);
	ASSERT_TRUE(mesh.RemoveVertex(vertices[1], false));

	matrix3x4_t scale;
	MatrixFromScale(2, 2, 2, scale);
	Vector out[3];
	// A stale handle does not fail the call. Its place in the output becomes zero and the others
	// keep theirs: 1 and 3 scaled by 2 give 2 and 6.
	ASSERT_TRUE(mesh.GetVertexPositions(vertices, 3, scale, out));
	EXPECT_EQ(out[0], Vector(2, 0, 0));
	EXPECT_EQ(out[1], Vector(0, 0, 0));
	EXPECT_EQ(out[2], Vector(6, 0, 0));
}

TEST(PolygonMeshPositions, MissingOrFlatPositionStream)
{
	// No position stream: zeros, false and empty lists everywhere.
	CPolygonMesh bare;
	VertexHandle_t v[4];
	ASSERT_TRUE(bare.AddVertices(4, v));
	FaceHandle_t hFace;
	ASSERT_TRUE(bare.AddFace(v, 4, &hFace, nullptr));
	Vector out[4];
	EXPECT_FALSE(bare.GetVertexPositions(v, 4, Identity(), out));
	EXPECT_FALSE(bare.CopyFaceVertexPositions(hFace, Identity(), out, 4));
	CUtlVector<Vector> list;
	bare.GetFaceVertexPositions(hFace, Identity(), list);
	EXPECT_EQ(list.Count(), 0);
	CUtlVector<Vector> scratch;
	EXPECT_EQ(bare.GetPositionArray(scratch), nullptr);
	// Nothing to read: no corners counted and the centroid at the origin, not left as the caller had it.
	Vector centroid(7, 7, 7);
	int nCount = -1;
	EXPECT_FALSE(bare.GetFacePositionsAndCentroid(hFace, out, 4, &centroid, &nCount));
	EXPECT_EQ(nCount, 0);
	EXPECT_EQ(centroid, Vector(0, 0, 0));
	// A face that does not resolve gives the same.
	centroid = Vector(7, 7, 7);
	nCount = -1;
	CPolygonMesh withPositions;
	const Built_t quad = Quad(withPositions, 1.0f);
	EXPECT_FALSE(withPositions.GetFacePositionsAndCentroid(FaceHandle_t{}, out, 4, &centroid, &nCount));
	EXPECT_EQ(nCount, 0);
	EXPECT_EQ(centroid, Vector(0, 0, 0));
	// The same mesh and buffer succeed with a real face, so the failure above comes from the
	// handle alone.
	EXPECT_TRUE(withPositions.GetFacePositionsAndCentroid(quad.m_Faces[0], out, 4, &centroid, &nCount));
	EXPECT_EQ(nCount, 4);

	// A Vec2D position stream is readable as an array (z = 0) but not usable by the Vec3D queries.
	CPolygonMesh flat;
	const PolygonMeshStreamId_t id = flat.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_POSITION);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	VertexHandle_t w[2];
	ASSERT_TRUE(flat.AddVertices(2, w));
	flat.m_VertexData.GetStreamValues<Vector2D>(id)[1] = Vector2D(3, 4);
	const Vector* pArray = flat.GetPositionArray(scratch);
	ASSERT_NE(pArray, nullptr);
	EXPECT_EQ(pArray[1], Vector(3, 4, 0));
	// Starting at 9 shows the output is overwritten with zero, neither left alone nor filled with
	// (3, 4, 0).
	Vector position(9, 9, 9);
	flat.GetVertexPosition(w[1], Identity(), position);
	EXPECT_EQ(position, Vector(0, 0, 0));
}
