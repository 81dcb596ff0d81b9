// Data indices of a stored form come from a file: each element of a data set goes to the first component that
// names it; a later claimant, and an index out of range, get none (-1). An edge's element is claimed by the pair.
#include "polygonmeshtestsupport.h"

#include <functional>

using namespace PolygonMeshTest;

namespace
{
struct Stored_t
{
	CUtlVector<int> m_VertexEdge{0, 1, 2}, m_VertexData{0, 1, 2};
	// Half-edges 0-2 inside the triangle (face 0), 3-5 outside.
	CUtlVector<int> m_EdgeVertex{1, 2, 0, 0, 1, 2}, m_EdgeOpposite{3, 4, 5, 0, 1, 2}, m_EdgeNext{1, 2, 0, 5, 3, 4},
		m_EdgeFace{0, 0, 0, -1, -1, -1}, m_EdgeData{0, 1, 2, 0, 1, 2}, m_EdgeVertexData{0, 1, 2, 3, 4, 5};
	CUtlVector<int> m_FaceEdge{0}, m_FaceData{0};
};

void Load(const Stored_t& s, CPolygonMesh& mesh)
{
	mesh.SetTopologyFromIndexArrays(s.m_VertexEdge, s.m_VertexData, s.m_EdgeVertex, s.m_EdgeOpposite, s.m_EdgeNext,
		s.m_EdgeFace, s.m_EdgeData, s.m_EdgeVertexData, s.m_FaceEdge, s.m_FaceData);
	CPolygonMeshComponentData sets[4] = {CPolygonMeshComponentData{}, CPolygonMeshComponentData{ComponentHandleWithListPointer_t{}, true},
		CPolygonMeshComponentData{}, CPolygonMeshComponentData{}};
	const int counts[4] = {3, 6, 3, 1};
	for (int k = 0; k < 4; ++k)
		sets[k].SetRecordCount(counts[k]);
	ASSERT_TRUE(mesh.TakeDataArraysFromLoaded(sets[0], sets[1], sets[2], sets[3]));
}
} // namespace

TEST(PolygonMeshLoadClaims, EachElementGoesToItsFirstClaimant)
{
	struct Case_t
	{
		const char* m_pszName;
		std::function<void(Stored_t&)> m_Edit;
		int m_VertexData[3];
		int m_CornerData[6];
		int m_EdgeData[6]; // per half-edge
	};
	const Case_t cases[] = {
		{"as stored", [](Stored_t&) {}, {0, 1, 2}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 1, 2}},
		{"a vertex element named twice", [](Stored_t& s) { s.m_VertexData[1] = 0; }, {0, -1, 2}, {0, 1, 2, 3, 4, 5},
			{0, 1, 2, 0, 1, 2}},
		{"a vertex element out of range", [](Stored_t& s) { s.m_VertexData[2] = 7; }, {0, 1, -1}, {0, 1, 2, 3, 4, 5},
			{0, 1, 2, 0, 1, 2}},
		{"a corner element named twice", [](Stored_t& s) { s.m_EdgeVertexData[5] = 2; }, {0, 1, 2}, {0, 1, 2, 3, 4, -1},
			{0, 1, 2, 0, 1, 2}},
		{"an edge element named by two pairs", [](Stored_t& s) { s.m_EdgeData[1] = s.m_EdgeData[4] = 0; }, {0, 1, 2},
			{0, 1, 2, 3, 4, 5}, {0, -1, 2, 0, -1, 2}},
		{"the halves of a pair disagree", [](Stored_t& s) { s.m_EdgeData[5] = 1; }, {0, 1, 2}, {0, 1, 2, 3, 4, 5},
			{0, 1, -1, 0, 1, -1}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		Stored_t stored;
		c.m_Edit(stored);
		CPolygonMesh mesh;
		Load(stored, mesh);
		for (int i = 0; i < 3; ++i)
		{
			const VertexHandle_t v = mesh.m_Topology.m_Vertices.HandleOfRecord(i);
			EXPECT_EQ(mesh.GetVertexDataIndex(v), c.m_VertexData[i]) << "vertex " << i;
			if (c.m_VertexData[i] >= 0)
			{
				EXPECT_EQ(mesh.m_VertexData.m_Owners[c.m_VertexData[i]], v) << "vertex " << i;
			}
		}
		for (int i = 0; i < 6; ++i)
		{
			const HalfEdgeHandle_t h = mesh.m_Topology.m_HalfEdges.HandleOfRecord(i);
			EXPECT_EQ(mesh.GetFaceVertexDataIndex(h), c.m_CornerData[i]) << "half-edge " << i;
			if (c.m_CornerData[i] >= 0)
			{
				EXPECT_EQ(mesh.m_FaceVertexData.m_Owners[c.m_CornerData[i]], h) << "half-edge " << i;
			}
			EXPECT_EQ(mesh.GetEdgeDataIndex(h), c.m_EdgeData[i]) << "half-edge " << i;
			if (c.m_EdgeData[i] >= 0 && i < 3)
			{
				EXPECT_EQ(mesh.m_EdgeData.m_Owners[c.m_EdgeData[i]], h) << "half-edge " << i;
			}
		}
	}
}
