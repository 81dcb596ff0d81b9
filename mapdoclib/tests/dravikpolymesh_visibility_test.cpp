// Edge and vertex visibility under a hide mask, and the edge loops through a list of edges.
#include "dravikpolymeshtestsupport.h"

#include <set>

namespace
{
// A 3 x 3 grid of unit quads in z = 0; vertex (x, y) is index y * 4 + x.
DravikMeshTest::Built_t Grid3(CDravikPolyMesh& mesh)
{
	std::vector<Vector> p;
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 4; ++x)
			p.push_back(Vector(float(x), float(y), 0.0f));
	}
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < 3; ++y)
	{
		for (int x = 0; x < 3; ++x)
			faces.push_back({y * 4 + x, y * 4 + x + 1, (y + 1) * 4 + x + 1, (y + 1) * 4 + x});
	}
	return DravikMeshTest::Build(mesh, p, faces);
}

EdgeHandle_t Edge(const CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built, int a, int b)
{
	return mesh.FindEdgeBetweenVertices(built.m_Vertices[size_t(a)], built.m_Vertices[size_t(b)]);
}

// The edges as vertex-index pairs (lower first), for comparing without caring about handle values.
std::set<std::pair<int, int>> EdgePairs(const CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built,
	const PolygonMeshHandleList_t& edges)
{
	auto indexOf = [&](const VertexHandle_t& v) {
		for (size_t i = 0; i < built.m_Vertices.size(); ++i)
		{
			if (built.m_Vertices[i] == v)
				return int(i);
		}
		return -1;
	};
	std::set<std::pair<int, int>> out;
	for (const EdgeHandle_t& e : edges)
	{
		VertexHandle_t a, b;
		mesh.GetEdgeVertices(e, &a, &b);
		const int ia = indexOf(a), ib = indexOf(b);
		out.insert({std::min(ia, ib), std::max(ia, ib)});
	}
	return out;
}
} // namespace

TEST(DravikPolyMeshEdgeLoops, ASingleInnerEdgeGivesItsLoopInOrder)
{
	CDravikPolyMesh mesh;
	const DravikMeshTest::Built_t built = Grid3(mesh);
	PolygonMeshHandleList_t out;
	mesh.FindEdgeLoops(DravikMeshTest::List({Edge(mesh, built, 5, 6)}), out);

	// The line y = 1 across the grid; it ends at the border vertices, whose valence is odd.
	EXPECT_EQ(EdgePairs(mesh, built, out), (std::set<std::pair<int, int>>{{4, 5}, {5, 6}, {6, 7}}));
	ASSERT_EQ(out.Count(), 3);
	for (int i = 0; i + 1 < out.Count(); ++i)
	{
		EXPECT_TRUE(mesh.FindVertexSharedByEdges(out[i], out[i + 1]).HasIndex()) << "edges " << i << " and " << i + 1;
	}
}

TEST(DravikPolyMeshEdgeLoops, GroupsThatAlreadyCloseStayAsTheyAreAndLoopsAreListedOnce)
{
	CDravikPolyMesh mesh;
	const DravikMeshTest::Built_t built = Grid3(mesh);
	using Pairs_t = std::set<std::pair<int, int>>;

	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<std::pair<int, int>> m_Given;
		Pairs_t m_Expected;
	};
	const Case_t cases[] = {
		// The four edges round the middle quad close: without that rule each would add its whole grid line.
		{"closed ring", {{5, 6}, {6, 10}, {10, 9}, {9, 5}}, {{5, 6}, {6, 10}, {9, 10}, {5, 9}}},
		{"two edges of one line", {{4, 5}, {6, 7}}, {{4, 5}, {5, 6}, {6, 7}}},
		{"open border edge", {{0, 1}},
			{{0, 1}, {1, 2}, {2, 3}, {3, 7}, {7, 11}, {11, 15}, {14, 15}, {13, 14}, {12, 13}, {8, 12}, {4, 8}, {0, 4}}},
		{"two crossing lines", {{5, 6}, {2, 6}}, {{4, 5}, {5, 6}, {6, 7}, {2, 6}, {6, 10}, {10, 14}}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		PolygonMeshHandleList_t given;
		for (const auto& [a, b] : c.m_Given)
			given.AddToTail(Edge(mesh, built, a, b));
		PolygonMeshHandleList_t out;
		mesh.FindEdgeLoops(given, out);
		EXPECT_EQ(EdgePairs(mesh, built, out), c.m_Expected);
		EXPECT_EQ(size_t(out.Count()), c.m_Expected.size()); // no edge twice
	}
}

TEST(DravikPolyMeshEdgeLoops, StaleHandlesAddNothing)
{
	CDravikPolyMesh mesh;
	const DravikMeshTest::Built_t built = Grid3(mesh);
	const EdgeHandle_t stale = Edge(mesh, built, 5, 6);
	{
		CPolygonMeshScopedEdit edit(&mesh, "remove");
		ASSERT_TRUE(mesh.RemoveEdge(stale, false));
	}
	PolygonMeshHandleList_t out;
	mesh.FindEdgeLoops(DravikMeshTest::List({stale, POLYGONMESH_INVALID_HANDLE}), out);
	EXPECT_EQ(out.Count(), 0);
}

TEST(DravikPolyMeshVisibility, EdgesAndVerticesAreShownWhileAFaceBesideThemIs)
{
	CDravikPolyMesh mesh;
	const DravikMeshTest::Built_t built = DravikMeshTest::QuadStrip(mesh, 2);
	mesh.AssignMaterialToFaces(built.m_Faces.data(), 2, "materials/dev/a.zmat");
	// The edge between the two quads, and vertex 2 on it.
	const EdgeHandle_t shared = mesh.FindEdgeBetweenVertices(built.m_Vertices[2], built.m_Vertices[3]);
	const VertexHandle_t vertex = built.m_Vertices[2];
	ASSERT_TRUE(shared.HasIndex());

	struct Case_t
	{
		const char* m_pszWhat;
		int m_nFirstFlags, m_nSecondFlags, m_nMask;
		bool m_bVisible;
	};
	const Case_t cases[] = {
		{"no flags", 0, 0, 3, true},
		{"one side hidden", 1, 0, 3, true},
		{"both sides hidden", 1, 2, 3, false},
		{"both flagged outside the mask", 4, 4, 3, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		SetFlagsOnAllFaces(mesh, 0xFF, false);
		SetFaceFlags(mesh, &built.m_Faces[0], 1, c.m_nFirstFlags, true);
		SetFaceFlags(mesh, &built.m_Faces[1], 1, c.m_nSecondFlags, true);
		EXPECT_EQ(mesh.IsEdgeVisible(shared, c.m_nMask), c.m_bVisible);
		EXPECT_EQ(mesh.IsVertexVisible(vertex, c.m_nMask), c.m_bVisible);
	}
	EXPECT_FALSE(mesh.IsEdgeVisible(POLYGONMESH_INVALID_HANDLE, 3));
	EXPECT_FALSE(mesh.IsVertexVisible(POLYGONMESH_INVALID_HANDLE, 3));
}
