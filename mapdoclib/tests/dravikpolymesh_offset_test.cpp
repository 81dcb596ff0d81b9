// Offsetting faces along their normals: each listed face ends in its moved plane, shared vertices where the planes
// meet.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

#include <gtest/gtest.h>

#include <vector>

using namespace DravikMeshTest;

namespace
{
// Box faces: 0 -Z, 1 +Z, 2 -Y, 3 +Y, 4 -X, 5 +X; vertex i at (i & 1, (i >> 1) & 1, (i >> 2) & 1).
enum
{
	// The values index Built_t::m_Faces below, so they have to follow the order in which Box adds
	// its faces.
	FACE_BOTTOM = 0,
	FACE_TOP = 1,
	FACE_FRONT = 2,
	FACE_BACK = 3,
	FACE_LEFT = 4,
	FACE_RIGHT = 5,
};

void ExpectNearOffset(const Vector& actual, const Vector& expected)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-5f);
	EXPECT_NEAR(actual.y, expected.y, 1e-5f);
	EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Bit 0 of i gives x, bit 1 y and bit 2 z: corner 6 (binary 110) is (0, 1, 1). The expected
// positions are built from this, so it must match the vertex order of Box.
Vector Corner(int i)
{
	return Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
}
} // namespace

TEST(DravikPolyMeshOffset, FacesMoveToTheirShiftedPlanes)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<int> m_Faces;
		float m_flDistance;
		// The move of every box vertex.
		Vector m_Moves[8];
	};
	const Vector o(0, 0, 0);
	// A vertex shared by listed faces must satisfy all their planes at once. With top and right
	// moved by 1, vertex 5 at (1, 0, 1) lies on both and goes to (2, 0, 2), a move of (1, 0, 1)
	// and not a unit step along a blended normal. The bottom face points to -Z, so distance -0.5
	// lifts its vertices to z = 0.5.
	const Case_t cases[] = {
	    {"distance 0 moves nothing", {FACE_TOP, FACE_RIGHT}, 0.0f, {o, o, o, o, o, o, o, o}},
	    {"one face by 2", {FACE_TOP}, 2.0f, {o, o, o, o, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}}},
	    {"a face listed twice ends on its plane",
	     {FACE_TOP, FACE_TOP},
	     1.0f,
	     {o, o, o, o, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}},
	    {"two faces at a right angle",
	     {FACE_TOP, FACE_RIGHT},
	     1.0f,
	     {o, {1, 0, 0}, o, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0, 0, 1}, {1, 0, 1}}},
	    {"three faces at a corner",
	     {FACE_TOP, FACE_RIGHT, FACE_BACK},
	     1.0f,
	     {o, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}}},
	    {"pulled in", {FACE_BOTTOM}, -0.5f, {{0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}, o, o, o, o}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDravikPolyMesh mesh;
		const Built_t built = Box(mesh);
		PolygonMeshHandleList_t faces;
		for (int f : c.m_Faces)
			faces.AddToTail(built.m_Faces[size_t(f)]);
		OffsetFacesAlongNormal(mesh, faces, c.m_flDistance);
		for (int i = 0; i < 8; ++i)
		{
			SCOPED_TRACE(i);
			ExpectNearOffset(Position(mesh, built.m_Vertices[size_t(i)]), Corner(i) + c.m_Moves[i]);
		}
		// Offsetting moves existing vertices and builds no side walls, so the box keeps its
		// counts.
		EXPECT_EQ(mesh.GetVertexCount(), 8);
		EXPECT_EQ(mesh.GetFaceCount(), 6);
	}
}

TEST(DravikPolyMeshOffset, CoplanarNeighboursMeetOnTheCommonPlane)
{
	CDravikPolyMesh mesh;
	// The vertices on the edge between the two quads get the same plane twice. Parallel planes
	// have no line of intersection, so this case has to resolve to a plain shift along the normal.
	const Built_t built = QuadStrip(mesh, 2);
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	OffsetFacesAlongNormal(mesh, List({built.m_Faces[0], built.m_Faces[1]}), 3.0f);
	for (const VertexHandle_t& h : built.m_Vertices)
		EXPECT_NEAR(Position(mesh, h).z, 3.0f, 1e-5f);
	// Moving both faces is reported as one edit, not one per face.
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "OffsetFacesAlongNormal");
	for (uint32 nMask : listener.m_Finished[0].m_Masks)
		EXPECT_TRUE(nMask & POLYGONMESH_FACE_MOVED);

	// An empty list still makes one edit that changes nothing.
	OffsetFacesAlongNormal(mesh, PolygonMeshHandleList_t(), 3.0f);
	EXPECT_EQ(listener.m_Started.size(), 2u);
	// The height stays 3 from the first call; a second shift would have given 6.
	EXPECT_NEAR(Position(mesh, built.m_Vertices[0]).z, 3.0f, 1e-5f);
}
