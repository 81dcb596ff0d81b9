// The half-edge before a given one, found by the shorter of the loop walk and the ring walk, against the plain loop
// walk on meshes whose border loops are long, closed, holed or pinched at a vertex; and the welds that use it along
// a long border.
#include "polygonmeshtestsupport.h"

using namespace PolygonMeshTest;

namespace
{
// A strip of n unit quads along x: its one border loop has 2n + 2 half-edges.
Built_t Strip(CPolygonMesh& mesh, int n, float y = 0.0f)
{
	std::vector<Vector> p;
	std::vector<std::vector<int>> faces;
	for (int i = 0; i <= n; ++i)
	{
		p.push_back(Vector(float(i), y, 0));
		p.push_back(Vector(float(i), y + 1, 0));
	}
	for (int i = 0; i < n; ++i)
		faces.push_back({2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1});
	return Build(mesh, p, faces);
}

// A 3 x 3 grid of quads with the middle one left out: an outer border loop and a hole loop.
Built_t HoledGrid(CPolygonMesh& mesh)
{
	std::vector<Vector> p;
	for (int y = 0; y <= 3; ++y)
		for (int x = 0; x <= 3; ++x)
			p.push_back(Vector(float(x), float(y), 0));
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < 3; ++y)
		for (int x = 0; x < 3; ++x)
			if (x != 1 || y != 1)
				faces.push_back({y * 4 + x, y * 4 + x + 1, (y + 1) * 4 + x + 1, (y + 1) * 4 + x});
	return Build(mesh, p, faces);
}

// Two triangles that touch at one vertex only: the border passes that vertex twice.
Built_t Bowtie(CPolygonMesh& mesh)
{
	return Build(mesh, {{0, 0, 0}, {-1, 1, 0}, {-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 3, 4}});
}

struct Shape_t
{
	const char* m_pszName;
	Built_t (*m_pfnBuild)(CPolygonMesh&);
};

const Shape_t kShapes[] = {
	{"one quad", [](CPolygonMesh& m) { return Quad(m); }},
	{"closed cube", [](CPolygonMesh& m) { return Cube(m); }},
	{"strip of 200 quads", [](CPolygonMesh& m) { return Strip(m, 200); }},
	{"grid with a hole", HoledGrid},
	{"bowtie", Bowtie},
};
} // namespace

TEST(HalfEdgeMeshPrevious, ShorterWalkFindsWhatTheLoopWalkFinds)
{
	for (const Shape_t& shape : kShapes)
	{
		SCOPED_TRACE(shape.m_pszName);
		CPolygonMesh mesh;
		shape.m_pfnBuild(mesh);
		const CHalfEdgeMesh& t = mesh.m_Topology;
		PolygonMeshHandleList_t halfEdges;
		t.GetAllHalfEdges(halfEdges);
		ASSERT_FALSE(halfEdges.IsEmpty());
		for (const HalfEdgeHandle_t& h : halfEdges)
		{
			const HalfEdgeHandle_t hPrevious = t.GetPreviousHalfEdgeByShorterWalk(h);
			ASSERT_TRUE(t.IsHalfEdgeValid(hPrevious));
			EXPECT_EQ(hPrevious, t.GetPreviousHalfEdge(h));
			EXPECT_EQ(t.GetHalfEdgeNext(hPrevious), h);
		}
	}
	CPolygonMesh mesh;
	EXPECT_FALSE(mesh.m_Topology.GetPreviousHalfEdgeByShorterWalk(HalfEdgeHandle_t{}).HasIndex());
}

// Two long strips side by side, welded edge by edge along their shared border: every weld splices or collapses
// next to a border loop of hundreds of half-edges. The result is one strip of two rows with the vertices and
// faces that makes, consistent throughout.
TEST(HalfEdgeMeshPrevious, WeldingTwoLongStripsAlongTheirBorderGivesOneSheet)
{
	constexpr int n = 100;
	CPolygonMesh mesh;
	const Built_t lower = Strip(mesh, n, 0.0f);
	const Built_t upper = Strip(mesh, n, 1.0f);
	// The seam's edge pairs are taken first: welds replace the vertices at their ends but keep the other edges.
	std::vector<std::pair<HalfEdgeHandle_t, HalfEdgeHandle_t>> seam;
	for (int i = 0; i < n; ++i)
	{
		// The lower strip's top edge i runs from x = i + 1 back to x = i; the upper strip's bottom edge runs forward.
		seam.emplace_back(
			mesh.m_Topology.FindHalfEdgeBetweenVertices(lower.m_Vertices[size_t(2 * i + 3)], lower.m_Vertices[size_t(2 * i + 1)]),
			mesh.m_Topology.FindHalfEdgeBetweenVertices(upper.m_Vertices[size_t(2 * i)], upper.m_Vertices[size_t(2 * i + 2)]));
	}
	for (size_t i = 0; i < seam.size(); ++i)
	{
		const auto& [hTop, hBottom] = seam[i];
		ASSERT_TRUE(mesh.m_Topology.IsHalfEdgeValid(hTop)) << i;
		ASSERT_TRUE(mesh.m_Topology.IsHalfEdgeValid(hBottom)) << i;
		ASSERT_TRUE(mesh.MergeEdges(mesh.m_Topology.GetEdgeFromHalfEdge(hTop), mesh.m_Topology.GetEdgeFromHalfEdge(hBottom),
			0.5f, nullptr))
			<< i;
	}
	EXPECT_EQ(mesh.GetVertexCount(), 3 * (n + 1));
	EXPECT_EQ(mesh.GetFaceCount(), 2 * n);
	EXPECT_EQ(mesh.GetEdgeCount(), 3 * n + 2 * (n + 1));
	ExpectConsistent(mesh);
	// One border loop remains, round the whole sheet.
	PolygonMeshHandleList_t halfEdges;
	mesh.m_Topology.GetAllHalfEdges(halfEdges);
	int nOpen = 0;
	for (const HalfEdgeHandle_t& h : halfEdges)
		nOpen += mesh.m_Topology.GetHalfEdgeFace(h).HasIndex() ? 0 : 1;
	EXPECT_EQ(nOpen, 2 * n + 4);
}
