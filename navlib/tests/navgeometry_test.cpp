// The shared geometry: free lists, polygons, node paths of movable meshes, generated geometry.
#include <navlib/navgeometry.h>

#include <navlib/navgenerated.h>

#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Exercises the shared store of vertices, polygons and gravity, from single additions to whole
// generated geometry. Vertices carry reference counts and go onto a free list when their polygon
// is released, and later additions take slots from that list before growing the arrays. Gravity
// runs alongside the vertices and distinguishes the default direction from any other. The path
// test covers the parser that turns text into mesh ids.
TEST(NavGeometry, ReleasedVerticesAndPolygonsAreReusedLastFirst)
{
	NavGeometryManager geometry;
	const Vector square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	const int first = geometry.AddPolygon(4, square, nullptr);
	// This uses the first three corners of the square again, yet gets its own vertices, so there
	// are 4 + 3 = 7.
	const int second = geometry.AddPolygon(3, square, nullptr);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(second, 1);
	EXPECT_EQ(geometry.GetVertexCount(), 7); // nothing is welded
	for (int v = 0; v < 7; ++v)
		EXPECT_EQ(geometry.GetRefCount(v), 1);

	geometry.ReleasePolygon(first);
	EXPECT_EQ(geometry.GetFreeVertices().Count(), 4);
	// A count of -1 marks a vertex on the free list, as opposed to 0 for one in use by no polygon.
	for (int v = 0; v < 4; ++v)
		EXPECT_EQ(geometry.GetRefCount(v), -1);
	EXPECT_EQ(geometry.GetFreePolygons().Count(), 1);
	// The released record is left as it was.
	EXPECT_EQ(geometry.GetPolygon(first).m_nVertexCount, 4);

	// Vertices 0 to 3 were freed in that order, so 3 is handed out first and then 2.
	EXPECT_EQ(geometry.AddVertex(Vector(5, 5, 5), NavGravity_t()), 3);
	EXPECT_EQ(geometry.GetRefCount(3), 0);
	EXPECT_EQ(geometry.AddVertex(Vector(6, 6, 6), NavGravity_t()), 2);
	EXPECT_EQ(geometry.AllocatePolygon(NavPolygon_t()), first);
	// The only free polygon slot is taken by now, so the array grows to index 2.
	EXPECT_EQ(geometry.AllocatePolygon(NavPolygon_t()), 2);
}

TEST(NavGeometry, ClearKeepsTheFlagsAndTheGravity)
{
	NavGeometryManager geometry;
	geometry.EnableGravity(NavGeometryManager::FLAG_GRAVITY);
	const Vector triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	NavGravity_t gravity[3];
	gravity[1] = NavGravity_t::FromVector(Vector(0, 0.5f, -0.5f));
	geometry.AddPolygon(3, triangle, gravity);
	ASSERT_EQ(geometry.GetGravity().Count(), 3);
	EXPECT_FALSE(geometry.GetGravity()[1].m_bIsDefault);
	geometry.Clear();
	EXPECT_EQ(geometry.GetVertexCount(), 0);
	EXPECT_EQ(geometry.GetPolygonCount(), 0);
	EXPECT_EQ(geometry.GetFlags(), NavGeometryManager::FLAG_GRAVITY);
	// The gravity entries outlive the vertices, so their count cannot stand for the vertex count
	// after a clear.
	EXPECT_EQ(geometry.GetGravity().Count(), 3);
}

TEST(NavGeometry, TheDefaultGravityIsStoredAsDefault)
{
	EXPECT_TRUE(NavGravity_t::FromVector(Vector(0, 0, -1)).m_bIsDefault);
	// Even a small departure from (0, 0, -1) is kept as given and not rounded to the default.
	const NavGravity_t g = NavGravity_t::FromVector(Vector(0, 0, -0.999f));
	EXPECT_FALSE(g.m_bIsDefault);
	EXPECT_EQ(g.m_vGravity, Vector(0, 0, -0.999f));
}

struct PathCase_t
{
	const char* m_pszText;
	bool m_bResult;
	std::vector<int> m_Ids;
};

// Pieces that do not begin with a number are skipped and trailing characters ignored, so "3:x:7"
// gives 3 and 7 and "9q" gives 9. The result is true when at least one id was found.
TEST(NavGeometry, MeshIdPaths)
{
	const PathCase_t cases[] = {
		{"12:7::3", true, {12, 7, 3}},
		{"3:x:7", true, {3, 7}},
		{"abc", false, {}},
		{"", false, {}},
		{":::", false, {}},
		{"-4:+5: 6", true, {-4, 5, 6}},
		{"9q:10", true, {9, 10}},
		// The first six are held inline, the rest in the overflow part.
		{"1:2:3:4:5:6:7:8", true, {1, 2, 3, 4, 5, 6, 7, 8}},
	};
	for (const PathCase_t& c : cases)
	{
		CUtlIntString<int, 6> path;
		// The leftover 99 shows that parsing empties the path first, also when it returns false.
		path.AddToTail(99);
		EXPECT_EQ(NavGeometryManager::ParseMeshIdPath(path, c.m_pszText, ':'), c.m_bResult) << c.m_pszText;
		std::vector<int> ids;
		for (int i = 0; i < path.Count(); ++i)
			ids.push_back(path[i]);
		EXPECT_EQ(ids, c.m_Ids) << c.m_pszText;
		// Eight ids leave 8 - 6 = 2 in the overflow part.
		EXPECT_EQ(path.Overflow().Count(), path.Count() > 6 ? path.Count() - 6 : 0) << c.m_pszText;
	}
}

TEST(NavGeometry, GeneratedGeometryTakesGravityOnlyWhenSomeIsNotDefault)
{
	CUtlVector<Vec3D<double>> vertices;
	vertices.AddToTail(Vec3D<double>(0.25, 0, 0));
	vertices.AddToTail(Vec3D<double>(1, 0, 0));
	vertices.AddToTail(Vec3D<double>(0, 1, 0));
	CUtlVector<NavGeneratedPolygon_t> polygons;
	NavGeneratedPolygon_t& p = polygons[polygons.AddToTail()];
	p.m_nVertexCount = 3;
	p.m_Vertices[0] = 0;
	p.m_Vertices[1] = 1;
	p.m_Vertices[2] = 2;
	CUtlVector<NavGravity_t> gravity;
	gravity.SetCount(3);
	{
		NavGeometryManager geometry;
		testsupport::CLogCapture log;
		geometry.BuildFromGeneratedGeometry(vertices, gravity, polygons, false);
		EXPECT_EQ(log.All(), "NavGeometryManager -> Computing Vertex Attributes...\n"
							 "NavGeometryManager -> Computing Vertex Attributes - done\n");
		// Generated positions are doubles and are stored as floats; 0.25 is exact in both.
		EXPECT_EQ(geometry.GetPosition(0), Vector(0.25f, 0, 0));
		EXPECT_EQ(geometry.GetRefCount(2), 1);
		// There is one entry per vertex even when all gravity is default.
		EXPECT_EQ(geometry.GetGravity().Count(), 3);
		EXPECT_TRUE(geometry.GetGravity()[0].m_bIsDefault);
	}
	gravity[2] = NavGravity_t::FromVector(Vector(1, 0, 0));
	{
		NavGeometryManager geometry;
		testsupport::CLogCapture log;
		geometry.BuildFromGeneratedGeometry(vertices, gravity, polygons, true);
		EXPECT_EQ(geometry.GetFlags(), NavGeometryManager::FLAG_GRAVITY);
		ASSERT_EQ(geometry.GetGravity().Count(), 3);
		EXPECT_EQ(geometry.GetGravity()[2].m_vGravity, Vector(1, 0, 0));
	}
}
} // namespace
