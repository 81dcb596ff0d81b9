// Moving geometry: whole-mesh transforms with their displacement, vertex-set transforms, per-vertex transforms and the
// builder's in-place transform.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/latticedeformer.h>
#include <meshutils/polygonmeshedit.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace DravikMeshTest;

namespace
{
// Capacity of the stack arrays handed to GetPatchPositions below, which is given it as the limit.
// The quads at level 1 use only 4 entries of it, so a test at a higher level must check that its
// samples still fit.
constexpr int MAX_SAMPLES = 289;

matrix3x4_t Scale(float sx, float sy, float sz)
{
	matrix3x4_t m;
	MatrixFromScale(sx, sy, sz, m);
	return m;
}

// Maps (x, y, z) to (-y, x, z), so (1, 0, 0) goes to (0, 1, 0). Lengths and the z direction stay
// as they are, which is why a lift along z should come through it unchanged.
matrix3x4_t QuarterTurnZ()
{
	matrix3x4_t m = Identity();
	m[0][0] = 0.0f;
	m[0][1] = -1.0f;
	m[1][0] = 1.0f;
	m[1][1] = 0.0f;
	return m;
}

// Offsets of the displaced patch of a corner from its base grid.
std::vector<Vector> DisplacementOffsets(const CDravikPolyMesh& mesh, const HalfEdgeHandle_t& hCorner)
{
	Vector base[MAX_SAMPLES], displaced[MAX_SAMPLES];
	const int n = mesh.GetPatchPositions(hCorner, base, displaced, MAX_SAMPLES);
	std::vector<Vector> out;
	for (int k = 0; k < n; ++k)
		out.push_back(displaced[k] - base[k]);
	return out;
}

// A quad at level 1 whose whole surface is lifted by (0, 0, 0.25), so seam repairs keep it; returns one corner.
HalfEdgeHandle_t DisplacedQuad(CDravikPolyMesh& mesh, Built_t& built)
{
	built = QuadStrip(mesh, 1);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 1);
	mesh.EnsureStandardStreams();
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(built.m_Faces[0], corners);
	for (const HalfEdgeHandle_t& hCorner : corners)
	{
		Vector base[MAX_SAMPLES], displaced[MAX_SAMPLES];
		const int n = mesh.GetPatchPositions(hCorner, base, displaced, MAX_SAMPLES);
		// EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function
		// that returns void.
		EXPECT_EQ(n, 4);
		for (int k = 0; k < n; ++k)
			displaced[k] = base[k] + Vector(0.0f, 0.0f, 0.25f);
		// Displacement is written as absolute positions, not offsets, so the lift is added to the
		// base grid read just before. Each corner of the quad gets the same lift.
		mesh.SetPatchDisplacementFromPositions(hCorner, displaced, n);
	}
	return corners[0];
}
} // namespace

TEST(DravikPolyMeshTransform, WholeMeshTransformMovesPositionsAndMarksEveryFace)
{
	CDravikPolyMesh mesh;
	const Built_t built = Box(mesh);
	Vector mins, maxs;
	// Bounds are asked for once before the move, so that the query after it is made on a mesh that
	// has already answered one. The values read here are overwritten later.
	mesh.GetBounds(&mins, &maxs, nullptr, nullptr, nullptr);
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	mesh.ApplyTransform(Translation(Vector(0, 0, 10)));
	EXPECT_EQ(Position(mesh, built.m_Vertices[7]), Vector(1, 1, 11));
	EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 10));
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "ApplyTransform");
	EXPECT_EQ(listener.m_Finished[0].m_Faces.size(), 6u);
	// The mask is tested by bit and not for equality, so other change bits may be set beside the
	// moved one.
	for (uint32 nMask : listener.m_Finished[0].m_Masks)
		EXPECT_TRUE(nMask & POLYGONMESH_FACE_MOVED);
	// Minimum above maximum is an inverted, empty box: the transform leaves the subdivision bounds
	// in that state, and the GetBounds call that follows must still give the moved box, z from 10
	// to 11.
	EXPECT_GT(mesh.m_vSubdivisionMins.x, mesh.m_vSubdivisionMaxs.x);
	mesh.GetBounds(&mins, &maxs, nullptr, nullptr, nullptr);
	EXPECT_EQ(mins, Vector(0, 0, 10));
	EXPECT_EQ(maxs, Vector(1, 1, 11));
}

// The surface starts 0.25 above its base grid. Scaling by 2 gives 0.5, stretching z by 3 gives
// 0.75, and a turn about z leaves 0.25, so offsets must go through the linear part of the
// transform along with the vertices.
TEST(DravikPolyMeshTransform, DisplacementFollowsTheScaleOfTheTransform)
{
	struct Case_t
	{
		const char* m_pName;
		matrix3x4_t m_Transform;
		float m_flExpectedLength;
	};
	const Case_t cases[] = {
	    {"uniform scale 2", Scale(2, 2, 2), 0.5f},
	    {"quarter turn", QuarterTurnZ(), 0.25f},
	    {"stretch along z", Scale(1, 1, 3), 0.75f},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDravikPolyMesh mesh;
		Built_t built;
		const HalfEdgeHandle_t hCorner = DisplacedQuad(mesh, built);
		mesh.ApplyTransform(c.m_Transform);
		const std::vector<Vector> offsets = DisplacementOffsets(mesh, hCorner);
		ASSERT_EQ(offsets.size(), 4u);
		for (const Vector& offset : offsets)
		{
			EXPECT_NEAR(offset.Length(), c.m_flExpectedLength, 1e-5f);
			// With length and z both equal to the expected value, x and y must be close to zero:
			// the offset still points straight up.
			EXPECT_NEAR(offset.z, c.m_flExpectedLength, 1e-5f);
		}
	}
}

TEST(DravikPolyMeshTransform, VertexSetsReachedThroughEdgesAndFaces)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	const matrix3x4_t lift = Translation(Vector(0, 0, 1));

	PolygonMeshHandleList_t moved;
	const EdgeHandle_t hShared = mesh.FindEdgeBetweenFaces(built.m_Faces[0], built.m_Faces[1]);
	// The shared edge holds vertices 2 and 3, so these two rise to z = 1 while the rest of the
	// strip stays at 0.
	mesh.ApplyTransformToEdges(List({hShared}), lift, nullptr, &moved);
	EXPECT_EQ(moved.Count(), 2);
	EXPECT_EQ(Position(mesh, built.m_Vertices[2]), Vector(1, 0, 1));
	EXPECT_EQ(Position(mesh, built.m_Vertices[3]), Vector(1, 1, 1));
	EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 0));

	// Attached only after the edge transform, so the first finished edit it records is the one for
	// the faces.
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	mesh.ApplyTransformToFaces(List({built.m_Faces[1]}), lift, nullptr, &moved);
	// The same list is passed again and holds 4, not 2 + 4 = 6: the call replaces its contents.
	// Vertices 2 and 3 are now at z = 2 from two lifts, vertex 5 at 1 from one.
	EXPECT_EQ(moved.Count(), 4);
	EXPECT_EQ(Position(mesh, built.m_Vertices[2]), Vector(1, 0, 2));
	EXPECT_EQ(Position(mesh, built.m_Vertices[5]), Vector(2, 1, 1));
	EXPECT_EQ(Position(mesh, built.m_Vertices[1]), Vector(0, 1, 0));
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "ApplyTransformToFaces");

	mesh.ApplyTransformToVertices(List({built.m_Vertices[0]}), lift);
	EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 1));
	ASSERT_EQ(listener.m_Finished.size(), 2u);
	EXPECT_EQ(listener.m_Finished[1].m_Name, "ApplyTransformToVertices");
}

TEST(DravikPolyMeshTransform, PerVertexTransformsStopAtTheShorterListButMarkAllFaces)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 3);
	CUtlVector<matrix3x4_t> transforms;
	transforms.AddToTail(Translation(Vector(0, 0, 1)));
	transforms.AddToTail(Translation(Vector(0, 0, 2)));
	// Opened round the call so that its record can still be read below, while the edit is in
	// progress.
	CPolygonMeshScopedEdit edit(&mesh, "Outer");
	// Three vertices but two transforms: they pair up by position, so vertices 0 and 2 rise by 1
	// and 2, and vertex 6 has no partner.
	mesh.ApplyTransformsToVertices(List({built.m_Vertices[0], built.m_Vertices[2], built.m_Vertices[6]}), transforms);
	EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 1));
	EXPECT_EQ(Position(mesh, built.m_Vertices[2]), Vector(1, 0, 2));
	EXPECT_EQ(Position(mesh, built.m_Vertices[6]), Vector(3, 0, 0));
	// Vertex 6 lies only on the last quad, which is marked although it did not move.
	EXPECT_TRUE(edit.GetRecord().GetFaceMask(built.m_Faces[2]) & POLYGONMESH_FACE_MOVED);
}

// Vertex 3 goes from (1, 1, 0) to (1 * 2 + 5, 1 * 3, 0) = (7, 3, 0). Directions take the scale but
// not the shift of 5: the normal becomes (0, 0, 4), and the tangent's xyz doubles while its w
// keeps -1.
TEST(DravikPolyMeshTransform, InPlaceTransformTurnsNormalsWithoutRenormalising)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL));
	Vector4D* pTangents = mesh.m_FaceVertexData.GetStreamValues<Vector4D>(
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TANGENT));
	ASSERT_NE(pNormals, nullptr);
	ASSERT_NE(pTangents, nullptr);
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
	{
		pNormals[i] = Vector(0, 0, 1);
		pTangents[i] = Vector4D(1, 0, 0, -1);
	}
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	matrix3x4_t transform = Scale(2, 3, 4);
	transform[0][3] = 5.0f;
	// The stream pointers taken above are read again after this call, so the test relies on the
	// transform leaving the stream storage where it is.
	mesh.TransformInPlace(transform);
	EXPECT_TRUE(listener.m_Started.empty());
	EXPECT_EQ(Position(mesh, built.m_Vertices[3]), Vector(7, 3, 0));
	for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
	{
		EXPECT_EQ(pNormals[i], Vector(0, 0, 4));
		EXPECT_EQ(pTangents[i], Vector4D(2, 0, 0, -1));
	}
}

TEST(DravikPolyMeshTransform, LatticeDeformationMovesCornersWithoutAnEditRecord)
{
	CDravikPolyMesh mesh;
	const Built_t built = Box(mesh, Vector(-1, -1, -1), Vector(1, 1, 1));
	mesh.ComputeAllNormals();
	// A linear lattice round the box whose control points all moved by (0, 0, 5): space is shifted.
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(4, 4, 4), false);
	lattice.SetNumDivisions(1, 1, 1);
	lattice.SetInterpolationMode(CLatticeDeformer::LINEAR);
	// NextControlPoint ends the walk with a negative index, so the loop tests for i >= 0 and not
	// against a count.
	for (int i = lattice.FirstControlPoint(); i >= 0; i = lattice.NextControlPoint(i))
		lattice.SetControlPoint(i, lattice.GetControlPoint(i) + Vector(0, 0, 5));
	ASSERT_TRUE(lattice.IsValid());

	const Vector* pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL));
	// Kept as an index, so the same corner can be looked up again once the stream pointer has been
	// fetched anew after the deformation.
	const int nCorner = mesh.GetFaceVertexDataIndex(mesh.GetFaceFirstHalfEdge(built.m_Faces[1]));
	const Vector before = pNormals[nCorner];
	// A zero normal would pass the before and after comparison without proving anything.
	ASSERT_GT(before.Length(), 0.5f);

	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	const uint64 nTopology = mesh.GetTopologyVersion();
	mesh.ApplyDeformer(Identity(), lattice);
	EXPECT_TRUE(listener.m_Started.empty());
	EXPECT_TRUE(listener.m_Finished.empty());
	EXPECT_EQ(mesh.GetTopologyVersion(), nTopology);
	for (int i = 0; i < 8; ++i)
	{
		const Vector p = Position(mesh, built.m_Vertices[size_t(i)]);
		// Bit 2 of the box's vertex index selects the upper z and bit 0 the upper x. Vertex 5, for
		// example, starts at x = 1, z = 1 and must end at x = 1, z = 6.
		EXPECT_NEAR(p.z, (i & 4 ? 1.0f : -1.0f) + 5.0f, 1e-4f) << i;
		EXPECT_NEAR(p.x, i & 1 ? 1.0f : -1.0f, 1e-4f) << i;
	}
	// A shift turns no direction.
	pNormals = mesh.m_FaceVertexData.GetStreamValues<Vector>(
	    mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_NORMAL));
	const Vector after = pNormals[nCorner];
	EXPECT_NEAR(after.x, before.x, 1e-4f);
	EXPECT_NEAR(after.y, before.y, 1e-4f);
	EXPECT_NEAR(after.z, before.z, 1e-4f);
}
