// Edge and vertex visibility under a hide mask, and the edge loops through a list of edges.
#include "dravikpolymeshtestsupport.h"

#include <cmath>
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

// Many given edges of the same loops give what each gives on its own, in the same order: closed rings and open
// lines of a tube, its two border rings, and a damaged vertex where two grids meet at one corner, whose loop steps
// cannot all be taken back.
TEST(DravikPolyMeshEdgeLoops, ManyEdgesOfOneLoopGiveWhatEachGivesAlone)
{
	enum Shape_t
	{
		TUBE,
		TWO_GRIDS_AT_ONE_VERTEX
	};
	for (const Shape_t shape : {TUBE, TWO_GRIDS_AT_ONE_VERTEX})
	{
		SCOPED_TRACE(shape);
		CDravikPolyMesh mesh;
		std::vector<Vector> p;
		std::vector<std::vector<int>> faces;
		const int n = 6;
		if (shape == TUBE)
		{
			// n around, n along; vertex (i, j) is j * n + i.
			for (int j = 0; j <= n; ++j)
				for (int i = 0; i < n; ++i)
					p.push_back(Vector(std::cos(float(i)), std::sin(float(i)), float(j)));
			for (int j = 0; j < n; ++j)
				for (int i = 0; i < n; ++i)
					faces.push_back({j * n + i, j * n + (i + 1) % n, (j + 1) * n + (i + 1) % n, (j + 1) * n + i});
		}
		else
		{
			// Two 4 x 4 grids of vertices; the second one's first vertex is the first one's last.
			for (int g = 0; g < 2; ++g)
				for (int y = 0; y < 4; ++y)
					for (int x = 0; x < 4; ++x)
						p.push_back(Vector(float(x + 3 * g), float(y + 3 * g), 0.0f));
			const auto index = [](int g, int x, int y) { return g == 1 && x == 0 && y == 0 ? 15 : g * 16 + y * 4 + x; };
			for (int g = 0; g < 2; ++g)
				for (int y = 0; y < 3; ++y)
					for (int x = 0; x < 3; ++x)
						faces.push_back({index(g, x, y), index(g, x + 1, y), index(g, x + 1, y + 1), index(g, x, y + 1)});
		}
		const DravikMeshTest::Built_t built = DravikMeshTest::Build(mesh, p, faces);

		// Every other edge of the mesh in table order. Given edges whose connected run closes would be kept as
		// they are, which the edges on their own do not know of: the check below that no run closes keeps the
		// comparison fair.
		PolygonMeshHandleList_t given;
		int nEdge = 0;
		for (EdgeHandle_t h = mesh.GetNextEdge(HalfEdgeHandle_t{}); h.HasIndex(); h = mesh.GetNextEdge(h), ++nEdge)
		{
			if (nEdge % 2 == 0)
				given.AddToTail(h);
		}
		ASSERT_GT(given.Count(), 10);
		CUtlVector<PolygonMeshHandleList_t> runs;
		mesh.GroupConnectedEdges(given.Base(), given.Count(), runs);
		for (const PolygonMeshHandleList_t& run : runs)
		{
			CUtlVector<EdgeHandle_t> ordered;
			ordered.SetCount(run.Count());
			ASSERT_TRUE(run.Count() < 2 || mesh.OrderEdgesAsPathOrLoop(run.Base(), run.Count(), ordered.Base()) != EDGECHAIN_LOOP);
		}

		PolygonMeshHandleList_t expected, alone;
		std::set<uint32> seen;
		for (const EdgeHandle_t& h : given)
		{
			mesh.FindEdgeLoops(DravikMeshTest::List({h}), alone);
			for (const EdgeHandle_t& e : alone)
				if (seen.insert(e.m_nHandle).second)
					expected.AddToTail(e);
		}
		PolygonMeshHandleList_t out;
		mesh.FindEdgeLoops(given, out);
		ASSERT_EQ(out.Count(), expected.Count());
		for (int i = 0; i < out.Count(); ++i)
			EXPECT_EQ(out[i], expected[i]) << i;
	}
}

// A stored mesh whose vertex holds two fans: the centre of a 2 x 2 grid of quads (four edges) and the centre of a fan
// of six triangles. The loop step counts only the first fan, so across the second it is not the same walked from
// either end: the loop through one spoke of the six holds another spoke whose own loop goes on to a third. Any two
// spokes give what each gives on its own.
TEST(DravikPolyMeshEdgeLoops, ALoopThroughAVertexOfTwoFansIsWalkedFromEachOfItsEdges)
{
	CDravikPolyMesh mesh;
	std::vector<Vector> p;
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			p.push_back(Vector(float(x), float(y), 0.0f)); // grid vertex y * 3 + x, its centre 4
	const int nFanCentre = int(p.size());
	p.push_back(Vector(20, 0, 0));
	for (int i = 0; i < 6; ++i)
		p.push_back(Vector(20.0f + 2.0f * std::cos(float(i)), 2.0f * std::sin(float(i)), 0.0f));
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < 2; ++y)
		for (int x = 0; x < 2; ++x)
			faces.push_back({y * 3 + x, y * 3 + x + 1, (y + 1) * 3 + x + 1, (y + 1) * 3 + x});
	for (int i = 0; i < 6; ++i)
		faces.push_back({nFanCentre, nFanCentre + 1 + i, nFanCentre + 1 + (i + 1) % 6});
	const DravikMeshTest::Built_t built = DravikMeshTest::Build(mesh, p, faces);

	// The fan's centre joined into the grid's: every half-edge to it now ends at the grid's centre, whose stored
	// half-edge stays in the grid.
	CUtlVector<int> vertexEdge, vertexData, edgeVertex, edgeOpposite, edgeNext, edgeFace, edgeData, edgeVertexData, faceEdge, faceData;
	mesh.ExportTopologyArrays(&vertexEdge, &vertexData, &edgeVertex, &edgeOpposite, &edgeNext, &edgeFace, &edgeData,
		&edgeVertexData, &faceEdge, &faceData);
	const auto recordOf = [&](const VertexHandle_t& hVertex) { return vertexData.Find(mesh.GetVertexDataIndex(hVertex)); };
	const int nGridRecord = recordOf(built.m_Vertices[4]);
	const int nFanRecord = recordOf(built.m_Vertices[size_t(nFanCentre)]);
	ASSERT_GE(nGridRecord, 0);
	ASSERT_GE(nFanRecord, 0);
	for (int& v : edgeVertex)
		v = v == nFanRecord ? nGridRecord : v;
	vertexEdge[nFanRecord] = -1;
	mesh.SetTopologyFromIndexArrays(vertexEdge, vertexData, edgeVertex, edgeOpposite, edgeNext, edgeFace, edgeData, edgeVertexData,
		faceEdge, faceData);

	PolygonMeshHandleList_t spokes;
	for (EdgeHandle_t h = mesh.GetNextEdge(HalfEdgeHandle_t{}); h.HasIndex(); h = mesh.GetNextEdge(h))
	{
		VertexHandle_t a, b;
		mesh.GetEdgeVertices(h, &a, &b);
		const float flA = DravikMeshTest::Position(mesh, a).x, flB = DravikMeshTest::Position(mesh, b).x;
		if ((flA == 1.0f && flB > 10.0f) || (flB == 1.0f && flA > 10.0f))
			spokes.AddToTail(h);
	}
	ASSERT_EQ(spokes.Count(), 6);
	bool bLoopsDiffer = false;
	for (const EdgeHandle_t& e : spokes)
	{
		for (const EdgeHandle_t& f : spokes)
		{
			if (e == f)
				continue;
			PolygonMeshHandleList_t expected, alone;
			std::set<uint32> seen;
			for (const EdgeHandle_t& h : {e, f})
			{
				mesh.FindEdgeLoops(DravikMeshTest::List({h}), alone);
				for (const EdgeHandle_t& g : alone)
					if (seen.insert(g.m_nHandle).second)
						expected.AddToTail(g);
			}
			PolygonMeshHandleList_t out;
			mesh.FindEdgeLoops(DravikMeshTest::List({e, f}), out);
			ASSERT_EQ(out.Count(), expected.Count());
			for (int i = 0; i < out.Count(); ++i)
				EXPECT_EQ(out[i], expected[i]) << i;
			mesh.FindEdgeLoops(DravikMeshTest::List({e}), alone);
			bLoopsDiffer |= alone.Find(f) >= 0 && expected.Count() > alone.Count();
		}
	}
	EXPECT_TRUE(bLoopsDiffer) << "the fixture has a loop holding a spoke whose own loop goes further";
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
