// Appending another mesh: records and handles, streams paired by name ignoring case, and materials.
#include "polygonmeshtestutil.h"

#include <gtest/gtest.h>

using namespace polymeshtest;

namespace
{
TEST(PolygonMeshAppend, RecordsDataAndHandleListsFollow)
{
	CPolygonMesh mesh, other;
	AddGrid(mesh, 1, 1);
	const Grid_t otherGrid = AddGrid(other, 2, 1);
	mesh.FindOrAddMaterial("a");
	other.FindOrAddMaterial("b");
	other.FindOrAddMaterial("a");
	const uint64 nVersion = mesh.GetTopologyVersion();

	// The other's edge given by its higher-indexed half-edge comes back as our edge handle.
	const EdgeHandle_t otherEdge = other.FindEdgeBetweenVertices(otherGrid.At(1, 0), otherGrid.At(1, 1));
	PolygonMeshHandleList_t edges, vertices, faces, newVertices, newFaces;
	edges.AddToTail(other.GetTopology().GetHalfEdgeOpposite(otherEdge));
	vertices.AddToTail(otherGrid.At(2, 1));
	faces.AddToTail(otherGrid.m_Faces[1]);
	faces.AddToTail(FaceHandle_t{});
	ASSERT_TRUE(mesh.AppendMesh(other, &newVertices, &newFaces, &vertices, nullptr, &edges, &faces));
	EXPECT_EQ(mesh.GetTopologyVersion(), nVersion);
	EXPECT_EQ(mesh.GetVertexCount(), 4 + 6);
	EXPECT_EQ(mesh.GetFaceCount(), 3);
	EXPECT_EQ(mesh.GetEdgeCount(), 4 + 7);
	EXPECT_EQ(newVertices.Count(), 6);
	EXPECT_EQ(newFaces.Count(), 2);
	EXPECT_TRUE(IsConsistent(mesh));
	EXPECT_EQ(GetPosition(mesh, vertices[0]), Vector(2, 1, 0));
	EXPECT_EQ(faces[0], newFaces[1]);
	EXPECT_FALSE(faces[1].HasIndex());
	ASSERT_TRUE(edges[0].HasIndex());
	EXPECT_EQ(edges[0], mesh.GetTopology().GetEdgeFromHalfEdge(edges[0]));
	VertexHandle_t s, e;
	mesh.GetTopology().GetHalfEdgeVertices(edges[0], &s, &e);
	EXPECT_TRUE((GetPosition(mesh, s) == Vector(1, 0, 0) && GetPosition(mesh, e) == Vector(1, 1, 0)) ||
		(GetPosition(mesh, e) == Vector(1, 0, 0) && GetPosition(mesh, s) == Vector(1, 1, 0)));
	// Owners point back at the new records.
	for (const VertexHandle_t& h : newVertices)
		EXPECT_EQ(mesh.GetVertexData().m_Owners[mesh.GetTopology().GetVertexRecord(h)->m_nData], h);
	ASSERT_EQ(mesh.GetMaterialCount(), 2);
	EXPECT_STREQ(mesh.GetMaterials()[1].m_Name.Get(), "b");
}

TEST(PolygonMeshAppend, StreamsPairByNameIgnoringCaseAndSemanticIndex)
{
	CPolygonMesh mesh, other;
	AddGrid(mesh, 1, 1);
	AddGrid(other, 1, 1);
	CPolygonMeshComponentData& mine = mesh.GetVertexData();
	CPolygonMeshComponentData& theirs = other.GetVertexData();
	const float flOne = 1.0f;
	// Declared in another order on each side, one name spelt in another case, one with another semantic index.
	const PolygonMeshStreamId_t idOnlyMine = mine.AddStream(POLYGONMESH_DATA_FLOAT, "onlymine", 0, 0, 1, &flOne, -1);
	mine.SetStreamUsed(idOnlyMine, true);
	const PolygonMeshStreamId_t idUv = mine.AddStream(POLYGONMESH_DATA_VEC2, "Texcoord", 0, 0, 1, nullptr, -1);
	mine.SetStreamUsed(idUv, true);
	const PolygonMeshStreamId_t idOther1 = theirs.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 1, 0, 1, nullptr, -1);
	theirs.SetStreamUsed(idOther1, true);
	const PolygonMeshStreamId_t idOtherUv = theirs.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, nullptr, -1);
	theirs.SetStreamUsed(idOtherUv, true);
	for (int i = 0; i < 4; ++i)
	{
		theirs.GetStreamValues<Vector2D>(idOtherUv)[i] = Vector2D(float(i), 5.0f);
		theirs.GetStreamValues<Vector2D>(idOther1)[i] = Vector2D(9.0f, 9.0f);
		mine.GetStreamValues<float>(idOnlyMine)[i] = 7.0f;
	}
	ASSERT_TRUE(mesh.AppendMesh(other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
	ASSERT_EQ(mine.GetElementCount(), 8);
	for (int i = 0; i < 4; ++i)
	{
		EXPECT_EQ(mine.GetStreamValues<Vector2D>(idUv)[4 + i], Vector2D(float(i), 5.0f)) << "matched ignoring case";
		EXPECT_EQ(mine.GetStreamValues<float>(idOnlyMine)[i], 7.0f);
		EXPECT_EQ(mine.GetStreamValues<float>(idOnlyMine)[4 + i], 1.0f) << "default for appended elements";
	}
	// The other's stream with semantic index 1 was added and carries its values for the appended elements only.
	const PolygonMeshStreamId_t idAdded = mine.FindStream("texcoord", 1);
	ASSERT_NE(idAdded, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mine.GetStreamValues<Vector2D>(idAdded)[0], Vector2D(0, 0));
	EXPECT_EQ(mine.GetStreamValues<Vector2D>(idAdded)[5], Vector2D(9, 9));
}

// A stored mesh whose data indices were damaged loads with -1 for them (the element goes to its first claimant
// only). Appended, those components must stay without data: shifted by our counts, -1 would name our last element
// and steal its owner.
TEST(PolygonMeshAppend, ComponentsWithoutDataStayWithoutData)
{
	// A triangle: half-edges 0-2 inside face 0, 3-5 outside.
	const CUtlVector<int> vertexEdge{0, 1, 2}, vertexData{0, 1, 2};
	const CUtlVector<int> edgeVertex{1, 2, 0, 0, 1, 2}, edgeOpposite{3, 4, 5, 0, 1, 2}, edgeNext{1, 2, 0, 5, 3, 4},
		edgeFace{0, 0, 0, -1, -1, -1};
	const CUtlVector<int> edgeData{0, 1, 2, 0, 1, 2};
	const CUtlVector<int> edgeVertexData{0, 1, 2, 3, 4, 5};
	const CUtlVector<int> faceEdge{0}, faceData{0};
	CPolygonMesh other;
	other.SetTopologyFromIndexArrays(vertexEdge, vertexData, edgeVertex, edgeOpposite, edgeNext, edgeFace, edgeData,
		edgeVertexData, faceEdge, faceData);
	CPolygonMeshComponentData sets[4] = {CPolygonMeshComponentData{}, CPolygonMeshComponentData{ComponentHandleWithListPointer_t{}, true},
		CPolygonMeshComponentData{}, CPolygonMeshComponentData{}};
	const int counts[4] = {3, 6, 3, 1};
	for (int k = 0; k < 4; ++k)
		sets[k].SetRecordCount(counts[k]);
	ASSERT_TRUE(other.TakeDataArraysFromLoaded(sets[0], sets[1], sets[2], sets[3]));
	// Vertex 1, the corner of half-edge 5, the pair 1-4 and the face are left without data elements, and those
	// elements without owners.
	HalfEdge_t* pHalfEdges = other.m_Topology.m_HalfEdges.m_Records.Base();
	other.m_Topology.m_Vertices.m_Records[1].m_nData = -1;
	other.m_VertexData.m_Owners[1] = ComponentHandleWithListPointer_t{};
	pHalfEdges[5].m_Data.m_nFaceVertexDataIndex = -1;
	other.m_FaceVertexData.m_Owners[5] = ComponentHandleWithListPointer_t{};
	pHalfEdges[1].m_Data.m_nEdgeDataIndex = pHalfEdges[4].m_Data.m_nEdgeDataIndex = -1;
	other.m_EdgeData.m_Owners[1] = ComponentHandleWithListPointer_t{};
	other.m_Topology.m_Faces.m_Records[0].m_nData = -1;
	other.m_FaceData.m_Owners[0] = ComponentHandleWithListPointer_t{};
	const CHalfEdgeMesh& stored = other.GetTopology();
	ASSERT_EQ(other.GetVertexDataIndex(stored.m_Vertices.HandleOfRecord(1)), -1);
	ASSERT_EQ(other.GetFaceVertexDataIndex(stored.m_HalfEdges.HandleOfRecord(5)), -1);
	ASSERT_EQ(other.GetEdgeDataIndex(stored.m_HalfEdges.HandleOfRecord(1)), -1);
	ASSERT_EQ(other.GetFaceDataIndex(stored.m_Faces.HandleOfRecord(0)), -1);

	CPolygonMesh mesh;
	const Grid_t grid = AddGrid(mesh, 1, 1);
	const CHalfEdgeMesh& topology = mesh.GetTopology();
	PolygonMeshHandleList_t halfEdgesBefore;
	topology.GetAllHalfEdges(halfEdgesBefore);
	PolygonMeshHandleList_t newVertices, newFaces, halfEdges;
	for (int i = 0; i < 6; ++i)
		halfEdges.AddToTail(stored.m_HalfEdges.HandleOfRecord(i));
	ASSERT_TRUE(mesh.AppendMesh(other, &newVertices, &newFaces, nullptr, &halfEdges, nullptr, nullptr));

	// Our own components keep their elements, and the elements their owners.
	for (const VertexHandle_t& v : grid.m_Vertices)
		EXPECT_EQ(mesh.GetVertexData().m_Owners[mesh.GetVertexDataIndex(v)], v);
	for (const HalfEdgeHandle_t& h : halfEdgesBefore)
	{
		EXPECT_EQ(mesh.GetFaceVertexData().m_Owners[mesh.GetFaceVertexDataIndex(h)], h);
		EXPECT_EQ(mesh.GetEdgeData().m_Owners[mesh.GetEdgeDataIndex(h)], topology.GetEdgeFromHalfEdge(h));
	}
	EXPECT_EQ(mesh.GetFaceData().m_Owners[mesh.GetFaceDataIndex(grid.m_Faces[0])], grid.m_Faces[0]);

	// The appended ones without data have none; the others are shifted past ours.
	ASSERT_EQ(newVertices.Count(), 3);
	EXPECT_EQ(mesh.GetVertexDataIndex(newVertices[0]), 4);
	EXPECT_EQ(mesh.GetVertexDataIndex(newVertices[1]), -1);
	EXPECT_EQ(mesh.GetVertexDataIndex(newVertices[2]), 6);
	ASSERT_EQ(halfEdges.Count(), 6);
	EXPECT_EQ(mesh.GetFaceVertexDataIndex(halfEdges[4]), 8 + 4);
	EXPECT_EQ(mesh.GetFaceVertexDataIndex(halfEdges[5]), -1);
	EXPECT_EQ(mesh.GetEdgeDataIndex(halfEdges[0]), 4);
	EXPECT_EQ(mesh.GetEdgeDataIndex(halfEdges[1]), -1);
	EXPECT_EQ(mesh.GetEdgeDataIndex(halfEdges[4]), -1);
	ASSERT_EQ(newFaces.Count(), 1);
	EXPECT_EQ(mesh.GetFaceDataIndex(newFaces[0]), -1);
}

TEST(PolygonMeshAppend, SubdivisionStreamsMustFitToo)
{
	struct Case_t
	{
		const char* m_pszName;
		int m_nOtherType; // the other mesh's "displacement" subdivision stream
		bool m_bAppends;
	};
	const Case_t cases[] = {
		{"same name and type pair up", POLYGONMESH_DATA_VEC3, true},
		{"same name, another type conflicts", POLYGONMESH_DATA_VEC2, false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh, other;
		AddGrid(mesh, 1, 1);
		AddGrid(other, 1, 1);
		mesh.GetFaceVertexData().m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
		other.GetFaceVertexData().m_SubdivisionTable.AddStream(c.m_nOtherType, "Displacement", 0, 0, 1, nullptr, -1);
		const int nFaces = mesh.GetFaceCount(), nCorners = mesh.GetFaceVertexData().GetElementCount();
		EXPECT_EQ(mesh.AppendMesh(other, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), c.m_bAppends);
		EXPECT_EQ(mesh.GetFaceCount(), c.m_bAppends ? 2 * nFaces : nFaces);
		EXPECT_EQ(mesh.GetFaceVertexData().GetElementCount(), c.m_bAppends ? 2 * nCorners : nCorners);
	}
}

// Both meshes with freed slots: ours are reused by the appended records, so a copied edge's two halves may come in
// the other order of index; every vertex, corner, edge and face still carries the values of its own original,
// and every element's owner is the record that names it.
TEST(PolygonMeshAppend, ValuesFollowTheirComponentsAcrossFreedSlots)
{
	CPolygonMesh mesh, other;
	const Grid_t ours = AddGrid(mesh, 3, 1);
	const Grid_t theirs = AddGrid(other, 3, 2);
	ASSERT_TRUE(mesh.RemoveFace(ours.m_Faces[1], true));
	ASSERT_TRUE(other.RemoveFace(theirs.m_Faces[0], true));
	ASSERT_TRUE(other.RemoveFace(theirs.m_Faces[4], true));
	const PolygonMeshStreamId_t idCorner = other.GetFaceVertexData().EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	mesh.GetFaceVertexData().EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t idFace = other.GetFaceData().EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	mesh.GetFaceData().EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	const CHalfEdgeMesh& t = other.GetTopology();
	PolygonMeshHandleList_t halfEdges, faces;
	t.GetAllHalfEdges(halfEdges);
	t.GetAllFaces(faces);
	// Each corner's value names its own half-edge's ends; each face's value its first vertex's position.
	auto cornerValue = [](const CPolygonMesh& m, const HalfEdgeHandle_t& h) {
		VertexHandle_t a, b;
		m.GetTopology().GetHalfEdgeVertices(h, &a, &b);
		return Vector2D(GetPosition(m, a).x * 10.0f + GetPosition(m, a).y, GetPosition(m, b).x * 10.0f + GetPosition(m, b).y);
	};
	auto faceValue = [](const CPolygonMesh& m, const FaceHandle_t& f) {
		PolygonMeshHandleList_t loop;
		m.GetFaceVertices(f, loop);
		const Vector p = GetPosition(m, loop[0]);
		return int(p.x) * 10 + int(p.y);
	};
	for (const HalfEdgeHandle_t& h : halfEdges)
		other.GetFaceVertexData().GetStreamValues<Vector2D>(idCorner)[other.GetFaceVertexDataIndex(h)] = cornerValue(other, h);
	for (const FaceHandle_t& f : faces)
		other.GetFaceData().GetStreamValues<int>(idFace)[other.GetFaceDataIndex(f)] = faceValue(other, f);

	PolygonMeshHandleList_t newVertices, newFaces, edges;
	other.GetAllEdges(edges);
	const int nOtherEdges = edges.Count();
	ASSERT_TRUE(mesh.AppendMesh(other, &newVertices, &newFaces, nullptr, nullptr, &edges, nullptr));
	EXPECT_TRUE(IsConsistent(mesh));
	const CHalfEdgeMesh& m = mesh.GetTopology();
	ASSERT_EQ(newFaces.Count(), faces.Count());
	for (int i = 0; i < newFaces.Count(); ++i)
	{
		EXPECT_EQ(mesh.GetFaceData().GetStreamValues<int>(idFace)[mesh.GetFaceDataIndex(newFaces[i])], faceValue(mesh, newFaces[i])) << i;
		EXPECT_EQ(mesh.GetFaceData().m_Owners[mesh.GetFaceDataIndex(newFaces[i])], newFaces[i]);
	}
	ASSERT_EQ(edges.Count(), nOtherEdges);
	for (const EdgeHandle_t& e : edges)
	{
		ASSERT_TRUE(m.IsHalfEdgeValid(e));
		EXPECT_EQ(e, m.GetEdgeFromHalfEdge(e));
		for (const HalfEdgeHandle_t& h : {e, m.GetHalfEdgeOpposite(e)})
		{
			const int nCorner = mesh.GetFaceVertexDataIndex(h);
			EXPECT_EQ(mesh.GetFaceVertexData().GetStreamValues<Vector2D>(idCorner)[nCorner], cornerValue(mesh, h));
			EXPECT_EQ(mesh.GetFaceVertexData().m_Owners[nCorner], h);
			EXPECT_EQ(mesh.GetEdgeData().m_Owners[m.GetHalfEdgeRecord(h)->m_Data.m_nEdgeDataIndex], e);
		}
	}
	for (const VertexHandle_t& v : newVertices)
		EXPECT_EQ(mesh.GetVertexData().m_Owners[mesh.GetVertexDataIndex(v)], v);
	EXPECT_EQ(mesh.GetVertexData().GetElementCount(), mesh.GetVertexCount());
	EXPECT_EQ(mesh.GetFaceVertexData().GetElementCount(), mesh.GetHalfEdgeCount());
	EXPECT_EQ(mesh.GetEdgeData().GetElementCount(), mesh.GetEdgeCount());
	EXPECT_EQ(mesh.GetFaceData().GetElementCount(), mesh.GetFaceCount());
}
} // namespace
