// Data indices of a stored form come from a file: each element of a data set goes to the first component that
// names it; a later claimant, and an index out of range, take the elements nobody named, in order, so that every
// component keeps one element; elements still unnamed go. An edge's element is claimed by the pair.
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
		int m_nEdgeElements;
	};
	const Case_t cases[] = {
		{"as stored", [](Stored_t&) {}, {0, 1, 2}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 1, 2}, 3},
		{"a vertex element named twice", [](Stored_t& s) { s.m_VertexData = CUtlVector<int>{1, 1, 0}; }, {1, 2, 0},
			{0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 1, 2}, 3},
		{"a vertex element out of range", [](Stored_t& s) { s.m_VertexData = CUtlVector<int>{7, 0, 1}; }, {2, 0, 1},
			{0, 1, 2, 3, 4, 5}, {0, 1, 2, 0, 1, 2}, 3},
		{"a corner element named twice", [](Stored_t& s) { s.m_EdgeVertexData[0] = 5; }, {0, 1, 2}, {5, 1, 2, 3, 4, 0},
			{0, 1, 2, 0, 1, 2}, 3},
		{"an edge element named by two pairs", [](Stored_t& s) { s.m_EdgeData = CUtlVector<int>{2, 0, 2, 2, 0, 2}; }, {0, 1, 2},
			{0, 1, 2, 3, 4, 5}, {2, 0, 1, 2, 0, 1}, 3},
		{"the halves of a pair disagree", [](Stored_t& s) { s.m_EdgeData[5] = 1; }, {0, 1, 2}, {0, 1, 2, 3, 4, 5},
			{0, 1, 2, 0, 1, 2}, 3},
		// Half-edge 2 names half-edge 4, whose opposite is half-edge 1: neither 2 nor 5 is half of a pair, and the
		// element they named goes.
		{"a half-edge that is no pair's half", [](Stored_t& s) { s.m_EdgeOpposite[2] = 4; }, {0, 1, 2}, {0, 1, 2, 3, 4, 5},
			{0, 1, -1, 0, 1, -1}, 2},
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
		EXPECT_EQ(mesh.m_VertexData.GetElementCount(), 3);
		EXPECT_EQ(mesh.m_FaceVertexData.GetElementCount(), 6);
		EXPECT_EQ(mesh.m_EdgeData.GetElementCount(), c.m_nEdgeElements);
	}
}

TEST(PolygonMeshLoadClaims, AMeshLoadedFromDamagedIndicesStillSavesAndLoadsAfterAnEdit)
{
	// A cube whose vertex 5 names vertex 0's element. Removing vertex 5 afterwards must remove an element with it,
	// or the saved sets no longer match the saved topology and the next load refuses every value.
	CPolygonMesh source;
	const Built_t cube = Cube(source);
	CUtlVector<int> stored[10];
	source.ExportTopologyArrays(&stored[0], &stored[1], &stored[2], &stored[3], &stored[4], &stored[5], &stored[6], &stored[7],
		&stored[8], &stored[9]);
	stored[1][5] = stored[1][0];
	CPolygonMesh mesh;
	mesh.CopyFrom(source);
	mesh.Clear();
	mesh.SetTopologyFromIndexArrays(stored[0], stored[1], stored[2], stored[3], stored[4], stored[5], stored[6], stored[7], stored[8],
		stored[9]);
	ASSERT_TRUE(mesh.SetDataArraysFromLoaded(source.m_VertexData, source.m_FaceVertexData, source.m_EdgeData, source.m_FaceData));
	mesh.RemoveInvalidComponents();
	const VertexHandle_t hFifth = mesh.m_Topology.m_Vertices.HandleOfRecord(5);
	EXPECT_EQ(Position(mesh, hFifth), Position(source, cube.m_Vertices[5])) << "the element nobody named is the fifth's";
	ASSERT_TRUE(mesh.RemoveVertex(hFifth, true));
	EXPECT_EQ(mesh.m_VertexData.GetElementCount(), mesh.m_Topology.GetVertexCount());

	CUtlVector<int> saved[10];
	mesh.ExportTopologyArrays(&saved[0], &saved[1], &saved[2], &saved[3], &saved[4], &saved[5], &saved[6], &saved[7], &saved[8],
		&saved[9]);
	CPolygonMesh reloaded;
	reloaded.CopyFrom(mesh);
	reloaded.Clear();
	reloaded.SetTopologyFromIndexArrays(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5], saved[6], saved[7], saved[8],
		saved[9]);
	ASSERT_TRUE(reloaded.SetDataArraysFromLoaded(mesh.m_VertexData, mesh.m_FaceVertexData, mesh.m_EdgeData, mesh.m_FaceData));
	const VertexHandle_t hLast = reloaded.m_Topology.m_Vertices.HandleOfRecord(6);
	EXPECT_EQ(Position(reloaded, hLast), Position(mesh, mesh.m_Topology.m_Vertices.HandleOfRecord(6)));
}
