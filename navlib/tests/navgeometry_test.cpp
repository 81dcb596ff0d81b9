// The shared geometry: free lists, polygons, node paths of movable meshes, generated geometry.
#include <navlib/navgeometry.h>

#include <navlib/navfilereader.h>
#include <navlib/navgenerated.h>

#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
TEST(NavGeometry, ReleasedVerticesAndPolygonsAreReusedLastFirst)
{
	NavGeometryManager geometry;
	const Vector square[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
	const int first = geometry.AddPolygon(4, square, nullptr);
	const int second = geometry.AddPolygon(3, square, nullptr);
	EXPECT_EQ(first, 0);
	EXPECT_EQ(second, 1);
	EXPECT_EQ(geometry.GetVertexCount(), 7); // nothing is welded
	for (int v = 0; v < 7; ++v)
		EXPECT_EQ(geometry.GetRefCount(v), 1);

	geometry.ReleasePolygon(first);
	EXPECT_EQ(geometry.GetFreeVertices().Count(), 4);
	for (int v = 0; v < 4; ++v)
		EXPECT_EQ(geometry.GetRefCount(v), -1);
	EXPECT_EQ(geometry.GetFreePolygons().Count(), 1);
	// The released record is left as it was.
	EXPECT_EQ(geometry.GetPolygon(first).m_nVertexCount, 4);

	EXPECT_EQ(geometry.AddVertex(Vector(5, 5, 5), NavGravity_t()), 3);
	EXPECT_EQ(geometry.GetRefCount(3), 0);
	EXPECT_EQ(geometry.AddVertex(Vector(6, 6, 6), NavGravity_t()), 2);
	EXPECT_EQ(geometry.AllocatePolygon(NavPolygon_t()), first);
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
	EXPECT_EQ(geometry.GetGravity().Count(), 3);
}

TEST(NavGeometry, TheDefaultGravityIsStoredAsDefault)
{
	EXPECT_TRUE(NavGravity_t::FromVector(Vector(0, 0, -1)).m_bIsDefault);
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
		path.AddToTail(99);
		EXPECT_EQ(NavGeometryManager::ParseMeshIdPath(path, c.m_pszText, ':'), c.m_bResult) << c.m_pszText;
		std::vector<int> ids;
		for (int i = 0; i < path.Count(); ++i)
			ids.push_back(path[i]);
		EXPECT_EQ(ids, c.m_Ids) << c.m_pszText;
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
		EXPECT_EQ(geometry.GetPosition(0), Vector(0.25f, 0, 0));
		EXPECT_EQ(geometry.GetRefCount(2), 1);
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

// The vertex block of a version-31 geometry block: count, positions, and no polygons.
std::string VertexBlock(const std::vector<Vector>& vertices)
{
	std::string bytes;
	const int32 count = int32(vertices.size());
	bytes.append(reinterpret_cast<const char*>(&count), 4);
	for (const Vector& v : vertices)
		bytes.append(reinterpret_cast<const char*>(&v), sizeof(v));
	const int32 polygons = 0;
	bytes.append(reinterpret_cast<const char*>(&polygons), 4);
	return bytes;
}

// A geometry that has held a polygon with gravity: the flags and the gravity list a new load starts from.
void HoldGravity(NavGeometryManager& geometry, int vertices)
{
	geometry.EnableGravity(NavGeometryManager::FLAG_GRAVITY);
	std::vector<Vector> corners(size_t(vertices), Vector(1, 2, 3));
	std::vector<NavGravity_t> gravity(size_t(vertices), NavGravity_t::FromVector(Vector(0, 1, 0)));
	for (int i = 0; i < vertices; i += 4)
		geometry.AddPolygon(std::min(4, vertices - i), corners.data(), gravity.data());
}

// The loader puts the positions in at once; the state is what AddVertex gives vertex by vertex, up to a vertex
// that is not finite, with the kept gravity flag's default gravities.
TEST(NavGeometry, AVertexBlockLoadsAsAddVertexAddsItsVertices)
{
	const float kNaN = std::numeric_limits<float>::quiet_NaN();
	struct Case_t
	{
		const char* m_pszName;
		std::vector<Vector> m_Vertices;
		int m_nHeldGravity; // vertices held with gravity before the load, 0 for none
		bool m_bLoads;
	} cases[] = {
		{"plain", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 0, true},
		{"gravity kept, longer list", {{1, 2, 3}, {4, 5, 6}}, 7, true},
		{"gravity kept, shorter list", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 1, 1}, {2, 2, 2}}, 2, true},
		{"a NaN", {{1, 2, 3}, {4, 5, 6}, {kNaN, 0, 0}, {7, 8, 9}}, 0, false},
		{"a NaN with gravity kept", {{1, 2, 3}, {4, 5, 6}, {0, 0, kNaN}, {7, 8, 9}}, 8, false},
		{"the first not finite", {{std::numeric_limits<float>::infinity(), 0, 0}}, 3, false},
	};
	for (const Case_t& c : cases)
	{
		NavGeometryManager loaded, expected;
		if (c.m_nHeldGravity > 0)
		{
			HoldGravity(loaded, c.m_nHeldGravity);
			HoldGravity(expected, c.m_nHeldGravity);
		}
		const std::string bytes = VertexBlock(c.m_Vertices);
		CNavFileReader in(bytes.data(), uint32(bytes.size()));
		CUtlVector<int32> owners;
		CUtlVector<NavMovableMeshRecord_t> movables;
		testsupport::CLogCapture log;
		EXPECT_EQ(loaded.LoadGeometry(in, 31, owners, movables), c.m_bLoads) << c.m_pszName;
		expected.Clear();
		for (const Vector& v : c.m_Vertices)
		{
			if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
				break;
			expected.AddVertex(v, NavGravity_t());
		}
		ASSERT_EQ(loaded.GetVertexCount(), expected.GetVertexCount()) << c.m_pszName;
		for (int v = 0; v < loaded.GetVertexCount(); ++v)
		{
			EXPECT_EQ(loaded.GetPosition(v), expected.GetPosition(v)) << c.m_pszName;
			EXPECT_EQ(loaded.GetRefCount(v), expected.GetRefCount(v)) << c.m_pszName;
		}
		EXPECT_EQ(loaded.GetGravity().Count(), expected.GetGravity().Count()) << c.m_pszName;
		for (int g = 0; g < loaded.GetGravity().Count(); ++g)
			EXPECT_EQ(loaded.GetGravity()[g], expected.GetGravity()[g]) << c.m_pszName << " " << g;
	}
}
} // namespace
