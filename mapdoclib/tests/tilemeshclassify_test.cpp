// Tile-mesh face quads (corners, start corner) and the built-in mesh properties, plus the geometry of fitting: the
// face frame and the uniform-thickness corner offsets.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/tiles/tilematching.h>
#include <mapdoclib/tiles/tilemeshclassify.h>
#include <mapdoclib/tiles/tilemeshface.h>
#include <mapdoclib/tiles/tilemeshfit.h>
#include <mathlib/vectorbasis.h>
#include <meshutils/polygonmeshuvislands.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
using DravikMeshTest::Build;
using DravikMeshTest::Built_t;

// A flat polygon in z = 0 through the points, one face.
Built_t TileClassifyPolygon(CDravikPolyMesh& mesh, const std::vector<Vector>& points)
{
	std::vector<int> loop;
	for (size_t i = 0; i < points.size(); ++i)
		loop.push_back(int(i));
	return Build(mesh, points, {loop});
}

// Pairs uvs[i] with corners[i], so values go in by corner order and not by vertex index. The
// function returns void because ASSERT_TRUE needs that; a failed write ends this helper and leaves
// the calling test running.
void TileClassifySetTexcoords(CDravikPolyMesh& mesh, const HalfEdgeHandle_t corners[4], const std::vector<Vector2D>& uvs)
{
	CUtlVector<ComponentHandleWithListPointer_t> list;
	CUtlVector<Vector2D> values;
	for (int i = 0; i < 4; ++i)
	{
		list.AddToTail(corners[i]);
		values.AddToTail(uvs[size_t(i)]);
	}
	ASSERT_TRUE(SetFaceVertexStreamValues(mesh.GetTexcoordStreamId(0), &mesh, list, values));
}

// The value of one slot after running a built-in row on a face.
std::string TileClassifyValue(CTileMeshFaceManager& manager, const FaceHandle_t& face, int row, int slot)
{
	// The quad is computed afresh on each call, so its start corner follows the texture
	// coordinates the mesh has now. EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a
	// function that returns a value.
	TileMeshFaceQuad_t quad;
	EXPECT_TRUE(ComputeFaceQuad(*manager.GetMesh(), face, &quad));
	TilePropertyQuery_t entry;
	// Reading a value leaves a record for this face in the manager, since the record is created
	// when there is none.
	CTileMeshFace* record = manager.FindOrCreateFace(face, nullptr);
	GetBuiltinMeshProperty(row).m_pfnCompute(&entry, &manager, record, quad);
	// An unset slot becomes the text "(null)", which fails a comparison legibly; a std::string
	// must not be built from a null pointer.
	return entry.m_pszValues[slot] ? entry.m_pszValues[slot] : "(null)";
}

// These are row numbers passed to GetBuiltinMeshProperty, so they must follow the order of the
// built-in rows. The tests read slot 0 for the face as a whole and slots 5 to 8 for its sides 0 to
// 3.
constexpr int kTileClassifyWorldZ = 0;
constexpr int kTileClassifyConnectivity = 1;
constexpr int kTileClassifyConvexity = 2;
constexpr int kTileClassifyConvexityOrTileSet = 3;

TEST(TileMeshClassifyTest, CornersAreTheFourSharpestInFaceOrder)
{
	{
		// Three vertices cannot give four corners, so the search must report failure.
		CDravikPolyMesh mesh;
		const Built_t built = TileClassifyPolygon(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
		HalfEdgeHandle_t corners[4];
		Vector positions[4];
		EXPECT_FALSE(FindFaceCorners(mesh, built.m_Faces[0], corners, positions));
	}
	{
		// A pentagon with a vertex in the middle of its bottom side.
		CDravikPolyMesh mesh;
		// The vertex at (1, 0, 0) lies on the straight line between its neighbours, so it is the
		// least sharp of the five and the one to be dropped.
		const Built_t built = TileClassifyPolygon(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
		HalfEdgeHandle_t corners[4];
		Vector positions[4];
		ASSERT_TRUE(FindFaceCorners(mesh, built.m_Faces[0], corners, positions));
		for (const Vector& p : positions)
			EXPECT_NE(p, Vector(1, 0, 0));
		std::vector<Vector> found(positions, positions + 4);
		// Face order is kept, starting wherever the face's first half-edge ends.
		std::vector<Vector> expected = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}};
		// Rotating the expected list to the first corner found checks the cyclic order without
		// fixing where it begins. If (2, 1, 0) comes first, the list becomes (2, 1, 0), (0, 1, 0),
		// (0, 0, 0), (2, 0, 0).
		const auto start = std::find(expected.begin(), expected.end(), found[0]);
		ASSERT_NE(start, expected.end());
		std::rotate(expected.begin(), start, expected.end());
		EXPECT_EQ(found, expected);
	}
	{
		// A square with nine extra vertices on each side: forty half-edges, more than the usual inline storage.
		std::vector<Vector> points;
		const Vector cornersOfSquare[4] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
		for (int side = 0; side < 4; ++side)
		{
			const Vector a = cornersOfSquare[side];
			const Vector b = cornersOfSquare[(side + 1) % 4];
			// The step stops at 9/10 because the side's end point is added as the next side's
			// first point; going on to 10 would duplicate each corner. Side 0 gives x = 0, 1, ...
			// 9.
			for (int i = 0; i < 10; ++i)
				points.push_back(a + (b - a) * (float(i) / 10.0f));
		}
		CDravikPolyMesh mesh;
		const Built_t built = TileClassifyPolygon(mesh, points);
		ASSERT_EQ(mesh.GetFaceVertexCount(built.m_Faces[0]), 40);
		TileMeshFaceQuad_t quad;
		ASSERT_TRUE(ComputeFaceQuad(mesh, built.m_Faces[0], &quad));
		for (const Vector& p : quad.m_vCorners)
		{
			EXPECT_TRUE(std::find(std::begin(cornersOfSquare), std::end(cornersOfSquare), p) != std::end(cornersOfSquare))
				<< p.x << " " << p.y;
		}
		EXPECT_EQ(quad.m_vCenter, Vector(5, 5, 0));
		EXPECT_EQ(quad.m_vNormal, Vector(0, 0, 1));
	}
}

TEST(TileMeshClassifyTest, StartCornerIsTheSideRunningMostAlongU)
{
	// Each coordinate belongs to the quad corner of the same index, and side i runs from corner i
	// to corner i + 1. In the first row u changes by 0, +1, 0 and -1 along the four sides, so side
	// 1 gives the start corner.
	const struct
	{
		const char* m_pszName;
		std::vector<Vector2D> m_Uvs;
		int m_nExpected;
	} cases[] = {
		{"+u along the second side", {{0, 1}, {0, 0}, {1, 0}, {1, 1}}, 1},
		{"+u along the first side", {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0},
		{"+u along the last side", {{1, 1}, {1, 0}, {0, 0}, {0, 1}}, 3},
		// Every side 0: the last side wins against the running best of -1.
		{"all coordinates equal", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}}, 3},
	};
	for (const auto& c : cases)
	{
		CDravikPolyMesh mesh;
		const Built_t built = TileClassifyPolygon(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
		TileMeshFaceQuad_t quad;
		// This first quad serves to find the corner half-edges that the coordinates are written
		// to.
		ASSERT_TRUE(ComputeFaceQuad(mesh, built.m_Faces[0], &quad));
		TileClassifySetTexcoords(mesh, quad.m_hCornerHalfEdges, c.m_Uvs);
		EXPECT_EQ(GetStartCornerFromTexCoords(mesh, quad.m_hCornerHalfEdges, false), c.m_nExpected) << c.m_pszName;
		// The quad keeps the start corner worked out when it was computed, so it has to be
		// computed again after the coordinates change.
		ASSERT_TRUE(ComputeFaceQuad(mesh, built.m_Faces[0], &quad));
		EXPECT_EQ(quad.m_nStartCorner, c.m_nExpected) << c.m_pszName;
	}
}

TEST(TileMeshClassifyTest, WithoutATexcoordStreamTheStartCornerIsZero)
{
	// The mesh is put together by hand with a position stream alone, because the test needs a face
	// that has no texture coordinates.
	CDravikPolyMesh mesh;
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	VertexHandle_t vertices[4];
	{
		CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
		ASSERT_TRUE(mesh.AddVertices(4, vertices));
		Vector* positions = mesh.m_VertexData.GetStreamValues<Vector>(DravikMeshTest::PositionStream(mesh));
		const Vector points[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
		for (int i = 0; i < 4; ++i)
			positions[mesh.GetVertexDataIndex(vertices[i])] = points[i];
		FaceHandle_t face;
		ASSERT_TRUE(mesh.AddFace(vertices, 4, &face, nullptr));
	}
	ASSERT_FALSE(mesh.HasTexcoordSet(0));
	TileMeshFaceQuad_t quad;
	// A start value other than the expected 0 shows that ComputeFaceQuad writes the member even
	// when there are no coordinates to read.
	quad.m_nStartCorner = 3;
	ASSERT_TRUE(ComputeFaceQuad(mesh, mesh.GetFaceByRecordIndex(0), &quad));
	EXPECT_EQ(quad.m_nStartCorner, 0);
}

TEST(TileMeshClassifyTest, BoxFacesPointUpDownOrSideWithConvexClosedEdges)
{
	CDravikPolyMesh mesh;
	const Built_t box = DravikMeshTest::Box(mesh, Vector(0, 0, 0), Vector(64, 64, 64));
	CTileMeshFaceManager manager(nullptr, &mesh);
	// Faces -Z, +Z, -Y, +Y, -X, +X.
	EXPECT_EQ(TileClassifyValue(manager, box.m_Faces[0], kTileClassifyWorldZ, 0), "down");
	EXPECT_EQ(TileClassifyValue(manager, box.m_Faces[1], kTileClassifyWorldZ, 0), "up");
	EXPECT_EQ(TileClassifyValue(manager, box.m_Faces[4], kTileClassifyWorldZ, 0), "side");
	for (int side = 0; side < 4; ++side)
	{
		EXPECT_EQ(TileClassifyValue(manager, box.m_Faces[1], kTileClassifyConnectivity, 5 + side), "closed");
		EXPECT_EQ(TileClassifyValue(manager, box.m_Faces[1], kTileClassifyConvexity, 5 + side), "convex");
	}
}

TEST(TileMeshClassifyTest, EdgeConvexityFollowsTheNeighbour)
{
	// A floor (0..1 x 0..1), a wall standing on its +X side facing -X, and a coplanar floor on its -X side; the
	// far edges are open.
	CDravikPolyMesh mesh;
	// Faces that share an edge run along it in opposite directions: the floor goes from vertex 1
	// to 2, the wall from 2 to 1. The wall's winding gives it the normal (-1, 0, 0), facing over
	// the floor, which makes the edge concave.
	const Built_t built = Build(mesh,
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}, {-1, 0, 0}, {-1, 1, 0}},
		{{0, 1, 2, 3}, {1, 4, 5, 2}, {6, 0, 3, 7}});
	CTileMeshFaceManager manager(nullptr, &mesh);
	const FaceHandle_t floor = built.m_Faces[0];
	TileMeshFaceQuad_t quad;
	ASSERT_TRUE(ComputeFaceQuad(mesh, floor, &quad));
	int wallSide = -1;
	int neighbourSide = -1;
	// The first corner of a quad is not fixed, so the sides are recognised by their midpoints: x =
	// 1 at the wall, x = 0 at the neighbour and 0.5 on the two open sides.
	for (int k = 0; k < 4; ++k)
	{
		const Vector middle = (quad.Corner(k) + quad.Corner(k + 1)) * 0.5f;
		if (middle.x == 1.0f)
			wallSide = k;
		if (middle.x == 0.0f)
			neighbourSide = k;
	}
	ASSERT_GE(wallSide, 0);
	ASSERT_GE(neighbourSide, 0);
	// The wall and the neighbour are on opposite sides, so the side after the wall is an open one.
	// The mask wraps side 3 to side 0.
	const int openSide = (wallSide + 1) & 3;
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConvexity, 5 + wallSide), "concave");
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConvexity, 5 + neighbourSide), "flat");
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConvexity, 5 + openSide), "open");
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConnectivity, 5 + openSide), "open");
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConvexityOrTileSet, 5 + openSide),
		"open_or_different_tileset");
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConvexityOrTileSet, 5 + neighbourSide), "flat");
	// A coplanar neighbour on another tile-set map counts as none for the tile-set row only.
	manager.FindOrCreateFace(built.m_Faces[2], nullptr)->SetTileSetMapIndex(1);
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConvexityOrTileSet, 5 + neighbourSide),
		"open_or_different_tileset");
	EXPECT_EQ(TileClassifyValue(manager, floor, kTileClassifyConvexity, 5 + neighbourSide), "flat");
}

TEST(TileMeshClassifyTest, AFoldOfFortyDegreesIsFlatAtTheDefaultAngle)
{
	// The second face rises by 40 degrees, so its far vertices lie near x = 1.766, z = 0.643. It
	// bends the same way as a wall would, so an angle limit below 40 would no longer call this
	// edge flat.
	const float angle = 40.0f * 3.14159265f / 180.0f;
	CDravikPolyMesh mesh;
	const Built_t built = Build(mesh,
		{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1 + std::cos(angle), 0, std::sin(angle)},
			{1 + std::cos(angle), 1, std::sin(angle)}},
		{{0, 1, 2, 3}, {1, 4, 5, 2}});
	CTileMeshFaceManager manager(nullptr, &mesh);
	TileMeshFaceQuad_t quad;
	ASSERT_TRUE(ComputeFaceQuad(mesh, built.m_Faces[0], &quad));
	for (int k = 0; k < 4; ++k)
	{
		// The x values add up to 2 only where both corners lie on the fold at x = 1.
		if ((quad.Corner(k) + quad.Corner(k + 1)).x == 2.0f)
		{
			EXPECT_EQ(TileClassifyValue(manager, built.m_Faces[0], kTileClassifyConvexity, 5 + k), "flat");
		}
	}
}

TEST(TileMeshFitGeometryTest, CornerOffsetsMeetTheFacesOffsetPlanes)
{
	// The expected offset has a dot product of 1 with each normal, so it reaches every face's
	// plane moved out by one unit. For the box edge, (1, 0, 1) gives 1 with both (0, 0, 1) and (1,
	// 0, 0). Equal normals must not add up: the flat case stays at length 1.
	const struct
	{
		const char* m_pszName;
		std::vector<Vector> m_Normals;
		Vector m_vExpected;
	} cases[] = {
		{"flat", {{0, 0, 1}, {0, 0, 1}}, {0, 0, 1}},
		{"box edge", {{0, 0, 1}, {1, 0, 0}}, {1, 0, 1}},
		{"box corner", {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {1, 1, 1}},
	};
	for (const auto& c : cases)
	{
		const Vector offset = ComputeOffsetFromNormals(c.m_Normals.data(), int(c.m_Normals.size()));
		for (int a = 0; a < 3; ++a)
			EXPECT_NEAR(offset[a], c.m_vExpected[a], 1e-4f) << c.m_pszName << " axis " << a;
	}
	EXPECT_NEAR(ComputeOffsetFromNormals(cases[1].m_Normals.data(), 2).Length(), 1.41421f, 1e-4f);
	// A very sharp edge: the offset stops at 4 units.
	const Vector sharp[2] = {{0, 0, 1}, {0.1f, 0, -0.99499f}};
	// Without the limit, z = 1 and 0.1x - 0.99499 = 1 would give x of about 19.95, an offset some
	// 20 units long.
	EXPECT_NEAR(ComputeOffsetFromNormals(sharp, 2).Length(), 4.0f, 1e-3f);
	EXPECT_EQ(ComputeOffsetFromNormals(nullptr, 0), Vector(0, 0, 0));
}

TEST(TileMeshFitGeometryTest, TheFaceFrameStartsAtTheRotatedCorner)
{
	CDravikPolyMesh mesh;
	const Built_t built = TileClassifyPolygon(mesh, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
	TileMeshFaceQuad_t quad;
	ASSERT_TRUE(ComputeFaceQuad(mesh, built.m_Faces[0], &quad));
	// The start corner is fixed at 0, whatever the texture coordinates gave, so that the rotation
	// alone picks the first corner.
	quad.m_nStartCorner = 0;
	for (int rotation : {0, 1, 2, 3, 5, -1})
	{
		matrix3x4_t frame;
		ComputeTileFaceFrame(quad, rotation, &frame);
		// A rotation outside 0 to 3 counts as 0 and is not wrapped: 5 gives corner 0, not corner
		// 1.
		const int r = rotation < 0 || rotation > 3 ? 0 : rotation;
		const Vector expectedX = NormalizedVector(quad.m_vCorners[(r + 1) & 3] - quad.m_vCorners[r]);
		const Vector x = frame.GetColumn(0);
		for (int a = 0; a < 3; ++a)
			EXPECT_NEAR(x[a], expectedX[a], 1e-5f) << "rotation " << rotation;
		// Rotation turns the frame about the face normal; the Z axis and the origin at the face
		// centre stay the same.
		EXPECT_EQ(frame.GetColumn(2), Vector(0, 0, 1));
		EXPECT_EQ(frame.GetOrigin(), quad.m_vCenter);
	}
}
} // namespace
