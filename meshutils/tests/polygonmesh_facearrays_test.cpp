// Building a mesh from face arrays: the passes, corner data placement, the cleaning, and the consistency
// tests of faces and edges.
#include "polygonmeshtestutil.h"

#include <gtest/gtest.h>

using namespace polymeshtest;

namespace
{
// Inputs of BuildFromFaceArrays: positions, a Vec2D corner stream and an int face stream.
struct FaceArrays_t
{
	CPolygonMeshComponentData m_Vertices;
	CPolygonMeshComponentData m_Corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData m_Faces;
	std::vector<int> m_Sizes;
	std::vector<int> m_VertexIndices;
	std::vector<int> m_CornerIndices;

	FaceArrays_t(const std::vector<Vector>& positions, const std::vector<std::vector<int>>& faces)
	{
		const PolygonMeshStreamId_t idPosition = m_Vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		for (size_t i = 0; i < positions.size(); ++i)
			m_Vertices.AppendElement(ComponentHandleWithListPointer_t{});
		for (size_t i = 0; i < positions.size(); ++i)
			m_Vertices.GetStreamValues<Vector>(idPosition)[i] = positions[i];
		const PolygonMeshStreamId_t idTexcoord = m_Corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		const PolygonMeshStreamId_t idMaterial = m_Faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
		for (size_t f = 0; f < faces.size(); ++f)
		{
			m_Sizes.push_back(int(faces[f].size()));
			for (int v : faces[f])
			{
				m_VertexIndices.push_back(v);
				const int nCorner = m_Corners.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
				m_Corners.GetStreamValues<Vector2D>(idTexcoord)[nCorner] = Vector2D(float(nCorner), 0.0f);
				m_CornerIndices.push_back(nCorner);
			}
			const int nFace = m_Faces.AppendElement(ComponentHandleWithListPointer_t{});
			m_Faces.GetStreamValues<int>(idMaterial)[nFace] = 100 + int(f);
		}
	}

	int Build(CPolygonMesh& mesh, CUtlVector<AddFaceResult_t>* pResults = nullptr, bool bClean = true)
	{
		const char* names[] = {"tools/a", nullptr};
		if (!bClean)
			return mesh.BuildTopologyFromFaceArrays(m_Vertices, m_Sizes.data(), int(m_Sizes.size()), m_VertexIndices.data(),
				m_CornerIndices.data(), m_Corners, m_Faces, names, 2, pResults);
		return mesh.BuildFromFaceArrays(m_Vertices, m_Sizes.data(), int(m_Sizes.size()), m_VertexIndices.data(),
			m_CornerIndices.data(), m_Corners, m_Faces, names, 2, pResults);
	}
};

Vector2D CornerTexcoord(const CPolygonMesh& mesh, const HalfEdgeHandle_t& h)
{
	const CPolygonMeshComponentData& corners = mesh.GetFaceVertexData();
	const PolygonMeshStreamId_t id = corners.GetStreamTable().GetStandardStream(PMSA_TEXCOORD);
	return corners.GetStreamValues<Vector2D>(id)[mesh.GetTopology().GetHalfEdgeRecord(h)->m_Data.m_nFaceVertexDataIndex];
}

VertexHandle_t VertexOfData(const CPolygonMesh& mesh, int nData)
{
	return mesh.GetVertexData().m_Owners[nData];
}

TEST(PolygonMeshFaceArrays, TwoQuadsWithCornerAndFaceData)
{
	FaceArrays_t input({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
	CPolygonMesh mesh;
	EXPECT_EQ(input.Build(mesh), 2);
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	EXPECT_EQ(mesh.GetEdgeCount(), 7);
	EXPECT_TRUE(IsConsistent(mesh));
	ASSERT_EQ(mesh.GetMaterialCount(), 2);
	EXPECT_STREQ(mesh.GetMaterials()[0].m_Name.Get(), "tools/a");
	EXPECT_STREQ(mesh.GetMaterials()[1].m_Name.Get(), "");
	// Every half-edge has a corner element and every edge an edge element.
	EXPECT_EQ(mesh.GetFaceVertexData().GetElementCount(), mesh.GetHalfEdgeCount());
	EXPECT_EQ(mesh.GetEdgeData().GetElementCount(), mesh.GetEdgeCount());
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	// The corner of the second face at vertex 5 was listed at position 6 of the flat lists.
	const HalfEdgeHandle_t h45 = topology.FindHalfEdgeBetweenVertices(VertexOfData(mesh, 4), VertexOfData(mesh, 5));
	EXPECT_EQ(CornerTexcoord(mesh, h45), Vector2D(6, 0));
	// Boundary corners keep the defaults.
	const HalfEdgeHandle_t h54 = topology.GetHalfEdgeOpposite(h45);
	EXPECT_EQ(CornerTexcoord(mesh, h54), Vector2D(0, 0));
	const PolygonMeshStreamId_t idMaterial = mesh.GetFaceData().GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX);
	const FaceHandle_t hSecond = topology.GetHalfEdgeFace(h45);
	EXPECT_EQ(mesh.GetFaceData().GetStreamValues<int>(idMaterial)[topology.GetFaceRecord(hSecond)->m_nData], 101);
}

// A repeated vertex is dropped; every kept vertex takes the corner data listed at its own place in the face's
// range (the repeat used to shift the later corners onto their neighbours' data).
TEST(PolygonMeshFaceArrays, RepeatedVertexKeepsCornersInPlace)
{
	FaceArrays_t input({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 1, 2, 3}});
	CPolygonMesh mesh;
	EXPECT_EQ(input.Build(mesh), 1);
	const FaceHandle_t face = mesh.GetTopology().GetFirstFace();
	EXPECT_EQ(mesh.GetFaceVertexCount(face), 4);
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	const float expected[4] = {0, 1, 3, 4};
	for (int v = 0; v < 4; ++v)
	{
		const HalfEdgeHandle_t hCorner = topology.FindFaceHalfEdgeToVertex(face, VertexOfData(mesh, v));
		EXPECT_EQ(CornerTexcoord(mesh, hCorner).x, expected[v]) << "vertex " << v;
	}
}

TEST(PolygonMeshFaceArrays, RefusedFacesAreMissingWithTheirResult)
{
	// Face 1 repeats face 0's directed edges; face 2 has two distinct vertices; face 3 skips negative indices.
	FaceArrays_t input({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 2, 0}},
		{{0, 1, 2}, {0, 1, 2}, {3, 3, 4}, {-1, 2, 4, -5, 3}});
	CPolygonMesh mesh;
	CUtlVector<AddFaceResult_t> results;
	EXPECT_EQ(input.Build(mesh, &results), 2);
	ASSERT_EQ(results.Count(), 4);
	EXPECT_EQ(results[0].m_nCode, ADDFACE_OK);
	EXPECT_EQ(results[1].m_nCode, ADDFACE_EDGE_HAS_FACE);
	EXPECT_EQ(results[2].m_nCode, ADDFACE_TOO_FEW_VERTICES);
	EXPECT_EQ(results[3].m_nCode, ADDFACE_OK);
	EXPECT_EQ(mesh.GetFaceVertexCount(results[3].m_hFace), 3);
	EXPECT_TRUE(IsConsistent(mesh));
}

TEST(PolygonMeshFaceArrays, FaceDataCountMustMatch)
{
	FaceArrays_t input({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}});
	input.m_Faces.AppendElement(ComponentHandleWithListPointer_t{});
	CPolygonMesh mesh;
	EXPECT_EQ(input.Build(mesh), 0);
	EXPECT_EQ(mesh.GetFaceCount(), 0);
	EXPECT_EQ(mesh.GetMaterialCount(), 2) << "materials are set before the count test";
}

TEST(PolygonMeshFaceArrays, LaterPassesAddFacesThatNeedTheirNeighbours)
{
	// Faces 1 and 2 each touch vertex 0 from a side that only closes once face 0's neighbours exist.
	const std::vector<Vector> positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}};
	FaceArrays_t input(positions, {{0, 1, 2}, {0, 3, 4}, {0, 2, 3}, {0, 4, 1}});
	CPolygonMesh mesh;
	CUtlVector<AddFaceResult_t> results;
	EXPECT_EQ(input.Build(mesh, &results), 4);
	for (const AddFaceResult_t& r : results)
		EXPECT_EQ(r.m_nCode, ADDFACE_OK);
	EXPECT_TRUE(IsConsistent(mesh));
	EXPECT_EQ(mesh.GetTopology().CountOpenOutgoingHalfEdges(VertexOfData(mesh, 0)), 0);
}

TEST(PolygonMeshFaceArrays, UnusedVerticesAreRemovedByTheCleaning)
{
	FaceArrays_t input({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
	CPolygonMesh raw;
	input.Build(raw, nullptr, false);
	EXPECT_EQ(raw.GetVertexCount(), 4);
	CPolygonMesh mesh;
	input.Build(mesh);
	EXPECT_EQ(mesh.GetVertexCount(), 3);
	EXPECT_EQ(mesh.GetVertexData().GetElementCount(), 3);
}

TEST(PolygonMeshConsistency, SpikesAndFreeEdgesAreInvalid)
{
	CPolygonMesh mesh;
	VertexHandle_t v[4];
	mesh.AddVertices(4, v);
	// A loop that runs out to v2 and straight back: that edge's next is its own opposite.
	const VertexHandle_t loop[5] = {v[0], v[1], v[2], v[1], v[3]};
	FaceHandle_t face;
	ASSERT_TRUE(mesh.GetTopology().AddFace(loop, 5, &face, nullptr));
	EXPECT_TRUE(mesh.GetTopology().IsFaceValid(face));
	EXPECT_FALSE(mesh.GetTopology().IsEdgeValid(mesh.GetTopology().FindHalfEdgeBetweenVertices(v[1], v[2])));
	EXPECT_TRUE(mesh.GetTopology().IsEdgeValid(mesh.GetTopology().FindHalfEdgeBetweenVertices(v[3], v[0])));

	HalfEdgeHandle_t h1, h2, d1, d2;
	mesh.GetTopology().AllocateEdge(&h1, &h2, d1, d2);
	EXPECT_FALSE(mesh.GetTopology().IsEdgeValid(h1)) << "no face on either side";
	EXPECT_FALSE(mesh.GetTopology().IsFaceValid(FaceHandle_t{}));
}

TEST(PolygonMeshConsistency, DamagedLoopsEndTheWalks)
{
	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 1, 1);
	CHalfEdgeMesh& topology = mesh.GetTopology();
	const HalfEdgeHandle_t h = topology.GetFaceHalfEdge(grid.m_Faces[0]);
	// Point a loop half-edge at itself: the face loop never returns to its first half-edge.
	const HalfEdgeHandle_t hNext = topology.GetHalfEdgeNext(h);
	const HalfEdgeHandle_t hAfter = topology.GetHalfEdgeNext(hNext);
	topology.GetHalfEdgeRecord(hNext)->m_hNext = hNext;
	EXPECT_FALSE(topology.IsFaceValid(grid.m_Faces[0]));
	EXPECT_FALSE(topology.IsEdgeValid(hAfter)) << "the face walk never reaches it";
	EXPECT_FALSE(topology.GetPreviousHalfEdge(h).HasIndex());
	EXPECT_LE(topology.GetFaceHalfEdgeCount(grid.m_Faces[0]), topology.GetHalfEdgeCount() + 1);
}
} // namespace

namespace
{
// Brush faces arrive as separate polygons with their own corner vertices, as from a map; a weld joins them.
TEST(PolygonMeshFaceArrays, SeparateBrushFacesWeldIntoAClosedBox)
{
	const int corners[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	for (const auto& face : corners)
	{
		std::vector<int> loop;
		for (int c : face)
		{
			loop.push_back(int(positions.size()));
			// Corners off by less than the weld distance still meet.
			positions.emplace_back(float(c & 1) * 64.0f + 0.0001f * float(loop.size()), float((c >> 1) & 1) * 64.0f,
				float((c >> 2) & 1) * 64.0f);
		}
		faces.push_back(loop);
	}
	FaceArrays_t input(positions, faces);
	CPolygonMesh mesh;
	ASSERT_EQ(input.Build(mesh), 6);
	EXPECT_EQ(mesh.GetVertexCount(), 24);
	PolygonMeshHandleList_t vertices;
	mesh.GetTopology().GetAllVertices(vertices);
	mesh.MergeVerticesWithinDistance(vertices, 0.001f, false, true, nullptr);
	EXPECT_EQ(mesh.GetVertexCount(), 8);
	EXPECT_EQ(mesh.GetEdgeCount(), 12);
	EXPECT_EQ(mesh.GetFaceCount(), 6);
	PolygonMeshHandleList_t open;
	mesh.GetOpenEdges(open);
	EXPECT_EQ(open.Count(), 0);
	EXPECT_TRUE(IsConsistent(mesh));
}
} // namespace

namespace
{
// The room each record list and data set of the mesh holds.
std::vector<int> Capacities(const CPolygonMesh& mesh)
{
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	return {topology.m_Vertices.m_Records.NumAllocated(), topology.m_Vertices.m_Slots.NumAllocated(),
		topology.m_HalfEdges.m_Records.NumAllocated(), topology.m_HalfEdges.m_Slots.NumAllocated(),
		topology.m_Faces.m_Records.NumAllocated(), topology.m_Faces.m_Slots.NumAllocated(),
		mesh.GetVertexData().m_Owners.NumAllocated(), mesh.GetFaceVertexData().m_Owners.NumAllocated(),
		mesh.GetEdgeData().m_Owners.NumAllocated(), mesh.GetFaceData().m_Owners.NumAllocated()};
}

// The build leaves the few records of room the weld that follows it takes before its first collapse frees any: a
// weld of a large mesh of separate quads never grows a list or a data set.
TEST(PolygonMeshFaceArrays, TheWeldAfterTheBuildGrowsNoArray)
{
	const int nSide = 24;
	std::vector<Vector> positions;
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < nSide; ++y)
	{
		for (int x = 0; x < nSide; ++x)
		{
			const int nFirst = int(positions.size());
			for (const auto& [dx, dy] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{0, 1}})
				positions.emplace_back(float(x + dx) * 16.0f, float(y + dy) * 16.0f, 0.0f);
			faces.push_back({nFirst, nFirst + 1, nFirst + 2, nFirst + 3});
		}
	}
	FaceArrays_t input(positions, faces);
	CPolygonMesh mesh;
	ASSERT_EQ(input.Build(mesh), nSide * nSide);
	const std::vector<int> before = Capacities(mesh);
	PolygonMeshHandleList_t vertices;
	mesh.GetTopology().GetAllVertices(vertices);
	mesh.MergeVerticesWithinDistance(vertices, 0.001f, false, true, nullptr);
	EXPECT_EQ(mesh.GetVertexCount(), (nSide + 1) * (nSide + 1));
	EXPECT_EQ(mesh.GetFaceCount(), nSide * nSide);
	EXPECT_TRUE(IsConsistent(mesh));
	EXPECT_EQ(Capacities(mesh), before);
}
} // namespace
