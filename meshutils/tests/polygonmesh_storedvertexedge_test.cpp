// Loading stored topology: the half-edge a vertex keeps (the stored one when it leaves the vertex, else the first
// half-edge that does), and the corner data paired with the edge data when the corner list is short.
#include "polygonmeshtestsupport.h"

#include <vector>

namespace
{
struct StoredArrays_t
{
	CUtlVector<int> m_VertexEdge, m_VertexData, m_EdgeVertex, m_EdgeOpposite, m_EdgeNext, m_EdgeFace, m_EdgeData, m_EdgeVertexData,
		m_FaceEdge, m_FaceData;

	void Load(CPolygonMesh& mesh) const
	{
		mesh.SetTopologyFromIndexArrays(m_VertexEdge, m_VertexData, m_EdgeVertex, m_EdgeOpposite, m_EdgeNext, m_EdgeFace, m_EdgeData,
			m_EdgeVertexData, m_FaceEdge, m_FaceData);
	}
	void Export(const CPolygonMesh& mesh)
	{
		mesh.ExportTopologyArrays(&m_VertexEdge, &m_VertexData, &m_EdgeVertex, &m_EdgeOpposite, &m_EdgeNext, &m_EdgeFace, &m_EdgeData,
			&m_EdgeVertexData, &m_FaceEdge, &m_FaceData);
	}
};

std::vector<int> ToStd(const CUtlVector<int>& v)
{
	return std::vector<int>(v.Base(), v.Base() + v.Count());
}

// One triangle, half-edges 0-2 inside, 3-5 outside. Half-edges leaving each vertex: 0 and 5 leave vertex 0,
// 1 and 3 leave vertex 1, 2 and 4 leave vertex 2; so the first leaving ones are 0, 1, 2. A fourth vertex, when
// asked for, is joined to nothing.
StoredArrays_t StoredTriangle(std::initializer_list<int> vertexEdges)
{
	StoredArrays_t a;
	a.m_VertexEdge = CUtlVector<int>(vertexEdges);
	for (int i = 0; i < a.m_VertexEdge.Count(); ++i)
		a.m_VertexData.AddToTail(i);
	a.m_EdgeVertex = CUtlVector<int>({1, 2, 0, 0, 1, 2});
	a.m_EdgeOpposite = CUtlVector<int>({3, 4, 5, 0, 1, 2});
	a.m_EdgeNext = CUtlVector<int>({1, 2, 0, 5, 3, 4});
	a.m_EdgeFace = CUtlVector<int>({0, 0, 0, -1, -1, -1});
	a.m_EdgeData = CUtlVector<int>({0, 1, 2, 0, 1, 2});
	a.m_EdgeVertexData = CUtlVector<int>({0, 1, 2, 3, 4, 5});
	a.m_FaceEdge = CUtlVector<int>({0});
	a.m_FaceData = CUtlVector<int>({0});
	return a;
}
} // namespace

TEST(PolygonMeshStoredVertexEdge, VertexKeepsALeavingHalfEdge)
{
	struct Case_t
	{
		const char* m_pszName;
		std::initializer_list<int> m_Stored;
		std::vector<int> m_Expected;
	};
	const Case_t cases[] = {
		{"every stored half-edge leaves", {5, 3, 4}, {5, 3, 4}},
		{"only the first vertex's arrives", {1, 3, 4}, {0, 3, 4}},
		{"only a later vertex's arrives", {5, 0, 4}, {5, 1, 4}},
		{"only the last vertex's arrives", {5, 3, 0}, {5, 3, 2}},
		{"every stored half-edge arrives", {2, 0, 1}, {0, 1, 2}},
		{"stored indices out of range", {5, -1, 99}, {5, 1, 2}},
		{"a vertex nothing leaves", {0, 1, 2, 3}, {0, 1, 2, -1}},
		{"two arrive, at one vertex nothing leaves", {3, 1, 2, 0}, {0, 1, 2, -1}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		StoredTriangle(c.m_Stored).Load(mesh);
		ASSERT_EQ(mesh.GetVertexCount(), int(c.m_Expected.size()));
		StoredArrays_t out;
		out.Export(mesh);
		EXPECT_EQ(ToStd(out.m_VertexEdge), c.m_Expected);
		// The rest of the topology is as stored.
		EXPECT_EQ(ToStd(out.m_EdgeNext), std::vector<int>({1, 2, 0, 5, 3, 4}));
		EXPECT_EQ(ToStd(out.m_EdgeVertex), std::vector<int>({1, 2, 0, 0, 1, 2}));
	}
}

TEST(PolygonMeshStoredVertexEdge, EdgeAndCornerDataIndicesArePairedByEntry)
{
	struct Case_t
	{
		const char* m_pszName;
		std::initializer_list<int> m_Corners;
		std::vector<int> m_ExpectedCorners;
	};
	const Case_t cases[] = {
		{"a corner per half-edge", {5, 4, 3, 2, 1, 0}, {5, 4, 3, 2, 1, 0}},
		{"a short corner list", {7, 8, 9}, {7, 8, 9, -1, -1, -1}},
		{"no corner list", {}, {-1, -1, -1, -1, -1, -1}},
		{"a longer corner list", {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4, 5}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		StoredArrays_t a = StoredTriangle({0, 1, 2});
		a.m_EdgeData = CUtlVector<int>({10, 11, 12, 13, 14, 15});
		a.m_EdgeVertexData = CUtlVector<int>(c.m_Corners);
		CPolygonMesh mesh;
		a.Load(mesh);
		ASSERT_EQ(mesh.GetHalfEdgeCount(), 6);
		StoredArrays_t out;
		out.Export(mesh);
		EXPECT_EQ(ToStd(out.m_EdgeData), std::vector<int>({10, 11, 12, 13, 14, 15}));
		EXPECT_EQ(ToStd(out.m_EdgeVertexData), c.m_ExpectedCorners);
	}

	// The edge data list sets the half-edge count it must match: one entry short loads nothing.
	StoredArrays_t a = StoredTriangle({0, 1, 2});
	a.m_EdgeData.RemoveMultipleFromTail(1);
	CPolygonMesh mesh;
	a.Load(mesh);
	EXPECT_EQ(mesh.GetHalfEdgeCount(), 0);
	EXPECT_EQ(mesh.GetVertexCount(), 0);
}
