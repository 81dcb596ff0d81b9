// Component queries: handle resolution, steps between components, edge tests and the AddFace texts.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>

using namespace PolygonMeshTest;

// Checks how handles resolve to records and how the mesh steps between vertices, half-edges, edges
// and faces, then the result texts and the flag filters of edit records. Failed lookups have two
// forms: index queries give -1, and handle queries give a handle without an index. The edge tests
// rely on direction, since a half-edge found from one vertex to another belongs to the face that
// walks that way. Each test builds its own mesh.
TEST(PolygonMeshQueries, HandlesThatDoNotResolve)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	const VertexHandle_t hVertex = quad.m_Vertices[0];
	EXPECT_GE(mesh.GetVertexDataIndex(hVertex), 0);

	const VertexHandle_t hInvalidIndex{0x3FFFFFu, nullptr};
	// Slots count from 0, so the slot count itself is the first index out of range.
	const VertexHandle_t hPastEnd{uint32(mesh.m_Topology.m_Vertices.SlotCount()), nullptr};
	// Same slot as a live vertex with the serial one step on; only a serial comparison can reject
	// it.
	const VertexHandle_t hWrongSerial{hVertex.m_nHandle + POLYGONMESH_SERIAL_STEP, nullptr};
	for (const VertexHandle_t& h : {hInvalidIndex, hPastEnd, hWrongSerial})
	{
		EXPECT_EQ(mesh.GetVertexDataIndex(h), -1);
		EXPECT_FALSE(mesh.GetVertexEdge(h).HasIndex());
		EXPECT_FALSE(mesh.GetVertexIncomingHalfEdge(h).HasIndex());
	}
	EXPECT_EQ(mesh.GetFaceDataIndex(FaceHandle_t{}), -1);
	EXPECT_EQ(mesh.GetFaceRecordIndex(FaceHandle_t{}), -1);
	// Record indices run from 0 to the face count minus one. With one face, index 1 gives nothing
	// and index 0 gives the quad.
	EXPECT_FALSE(mesh.GetFaceByRecordIndex(mesh.GetFaceCount()).HasIndex());
	EXPECT_EQ(mesh.GetFaceByRecordIndex(0), quad.m_Faces[0]);
}

TEST(PolygonMeshQueries, StaleHandleAfterSlotReuse)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	const FaceHandle_t hOld = quad.m_Faces[0];
	// Passing false keeps the four vertices, which the new face needs.
	ASSERT_TRUE(mesh.RemoveFace(hOld, false));
	std::vector<VertexHandle_t> loop(quad.m_Vertices.begin(), quad.m_Vertices.end());
	FaceHandle_t hNew;
	ASSERT_TRUE(mesh.AddFace(loop.data(), 4, &hNew, nullptr));
	// The freed slot is handed out again, so both handles share an index and differ only in the
	// serial. That difference keeps the old handle from reaching the new face.
	EXPECT_EQ(hNew.GetIndex(), hOld.GetIndex());
	EXPECT_NE(hNew, hOld);
	EXPECT_EQ(mesh.GetFaceDataIndex(hOld), -1);
	EXPECT_FALSE(mesh.GetFaceFirstHalfEdge(hOld).HasIndex());
}

TEST(PolygonMeshQueries, BoundaryAndInteriorEdges)
{
	// Two quads sharing the edge 1-4.
	CPolygonMesh mesh;
	const Built_t strip = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, {{0, 1, 4, 3}, {1, 2, 5, 4}});
	// Runs 1 -> 4, the way the first quad walks the edge; the second quad walks it 4 -> 1.
	const HalfEdgeHandle_t hShared = mesh.m_Topology.FindHalfEdgeBetweenVertices(strip.m_Vertices[1], strip.m_Vertices[4]);
	const HalfEdgeHandle_t hBorder = mesh.m_Topology.FindHalfEdgeBetweenVertices(strip.m_Vertices[1], strip.m_Vertices[0]);
	ASSERT_TRUE(hShared.HasIndex());
	ASSERT_TRUE(hBorder.HasIndex());
	const HalfEdgeHandle_t hBorderOpposite = mesh.GetHalfEdgeOpposite(hBorder);

	// An edge counts as open when one of its sides has no face, whichever of its two halves is
	// asked about.
	EXPECT_FALSE(mesh.IsOpenEdge(hShared));
	EXPECT_TRUE(mesh.IsOpenEdge(hBorder));
	EXPECT_TRUE(mesh.IsOpenEdge(hBorderOpposite));
	EXPECT_EQ(mesh.GetEdgeFromHalfEdge(hBorder), mesh.GetEdgeFromHalfEdge(hBorderOpposite));

	// hBorder runs 1 -> 0 along the outside: no face, but the face of its edge is the first quad.
	EXPECT_FALSE(mesh.GetHalfEdgeFace(hBorder).HasIndex());
	EXPECT_EQ(mesh.GetFaceOfEdge(hBorder), strip.m_Faces[0]);
	EXPECT_EQ(mesh.GetFaceAcrossEdge(hShared, strip.m_Faces[0]), strip.m_Faces[1]);
	EXPECT_EQ(mesh.GetFaceAcrossEdge(hShared, strip.m_Faces[1]), strip.m_Faces[0]);

	VertexHandle_t a, b, c, d;
	// The vertices come in the direction of the half-edge passed, so its opposite returns them
	// swapped.
	mesh.GetEdgeVertices(hShared, &a, &b);
	mesh.GetEdgeVertices(mesh.GetHalfEdgeOpposite(hShared), &c, &d);
	EXPECT_EQ(a, strip.m_Vertices[1]);
	EXPECT_EQ(b, strip.m_Vertices[4]);
	EXPECT_EQ(c, b);
	EXPECT_EQ(d, a);

	// A face that does not touch the edge gives false and leaves both outputs invalid.
	EXPECT_FALSE(mesh.GetEdgeVerticesInFace(mesh.m_Topology.FindHalfEdgeBetweenVertices(strip.m_Vertices[2], strip.m_Vertices[5]),
		strip.m_Faces[0], &a, &b));
	// Both still held vertices 1 and 4 from the calls above, so this proves that a failure clears
	// them.
	EXPECT_FALSE(a.HasIndex());
	EXPECT_FALSE(b.HasIndex());
	// Here the face decides the order, not the half-edge: the second quad walks 4 -> 1, although
	// hShared runs 1 -> 4.
	EXPECT_TRUE(mesh.GetEdgeVerticesInFace(hShared, strip.m_Faces[1], &a, &b));
	EXPECT_EQ(a, strip.m_Vertices[4]);
	EXPECT_EQ(b, strip.m_Vertices[1]);

	// The next half-edge around a face leaves the target; opposite-of-next ends at the target again.
	EXPECT_EQ(mesh.GetHalfEdgeVertex(mesh.GetOppositeOfNext(hShared)), strip.m_Vertices[4]);
}

TEST(PolygonMeshQueries, EdgeDataIndexNeedsBothHalves)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	const HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(quad.m_Faces[0]);
	EXPECT_GE(mesh.GetEdgeDataIndex(h), 0);
	// Damage the pair so the opposite no longer resolves: the half-edge alone gives no edge data.
	HalfEdge_t* pHalfEdge = mesh.m_Topology.GetHalfEdgeRecord(h);
	// Only the serial part changes, so the index still points at the old slot but the handle no
	// longer matches it.
	pHalfEdge->m_hOpposite.m_nHandle += POLYGONMESH_SERIAL_STEP;
	EXPECT_EQ(mesh.GetEdgeDataIndex(h), -1);
	// Corner data belongs to a single half-edge, so it still resolves without the opposite.
	EXPECT_GE(mesh.GetFaceVertexDataIndex(h), 0);
}

TEST(PolygonMeshQueries, IsolatedVertexHasNoEdge)
{
	CPolygonMesh mesh;
	VertexHandle_t hVertex;
	ASSERT_TRUE(mesh.AddVertices(1, &hVertex));
	// The handle is valid here, yet the answer looks the same as for a bad handle; callers cannot
	// tell the two apart by this query.
	EXPECT_FALSE(mesh.GetVertexEdge(hVertex).HasIndex());
	EXPECT_FALSE(mesh.GetVertexIncomingHalfEdge(hVertex).HasIndex());
}

TEST(PolygonMeshQueries, AddFaceResultTexts)
{
	struct Case_t
	{
		int m_nCode;
		const char* m_pszText;
	};
	// Codes 0 to 6 have their own text, while values on either side of that range share the last
	// one. The comparison is exact, so a reworded message must change here too.
	const Case_t cases[] = {
		{0, "Face was successfully added"},
		{1, "Face did not have enough at least 3 vertices."},
		{2, "Face specified an edge which already had two faces attached."},
		{3, "Face specified a vertex which had edges attached, but none that were open."},
		{4, "Face specified a vertex that had multiple open edges and did not connect to and existing edge."},
		{5, "Face specified two edges that are connected by a vertex but have or more existing edges separating them."},
		{6, "Allocation of the face failed (not a topology failure)."},
		{7, "Face add failed with an unknown result."},
		{-1, "Face add failed with an unknown result."},
	};
	for (const Case_t& c : cases)
		EXPECT_STREQ(CPolygonMesh::GetAddFaceResultString(c.m_nCode), c.m_pszText) << c.m_nCode;
}

TEST(PolygonMeshQueries, EditRecordReaders)
{
	CPolygonMesh mesh;
	const Built_t cube = Cube(mesh);
	CPolygonMeshEditRecord record("Test", false, true);
	ASSERT_TRUE(mesh.BeginEdit(&record));
	// The marks are made while the record is open and read after EndEdit, so they must outlast the
	// edit.
	record.MarkFaceChanged(cube.m_Faces[0], 16);
	record.MarkFaceChanged(cube.m_Faces[1], 16 | 32);
	record.MarkFaceChanged(cube.m_Faces[2], 64);
	mesh.EndEdit(&record);

	CUtlVector<FaceHandle_t> faces;
	record.GetChangedFaces(faces);
	EXPECT_EQ(faces.Count(), 3);
	record.GetFacesWithFlags(faces, 16);
	// The list is replaced, not appended to: it held three faces and now holds the two marked with
	// 16.
	EXPECT_EQ(faces.Count(), 2);
	// One bit of the second mask is enough to exclude a face. Face 1 has 16 | 32 = 48, and 48 & 96
	// = 32 drops it, leaving face 0.
	record.GetFacesWithFlagsExcept(faces, 16, 96);
	ASSERT_EQ(faces.Count(), 1);
	EXPECT_EQ(faces[0], cube.m_Faces[0]);
	EXPECT_TRUE(record.HasFaceWithFlags(64));
	EXPECT_FALSE(record.HasFaceWithFlags(128));

	CPolygonMeshEditRecord empty("Empty", false, true);
	empty.GetChangedFaces(faces);
	// The list still held a face from the query above, so an empty record must clear it.
	EXPECT_EQ(faces.Count(), 0);
	for (uint32 nMask : {1u, 7u, 0xFFFFFFFFu})
		EXPECT_FALSE(empty.HasFaceWithFlags(nMask));
	CUtlVector<FaceHandle_t> origins;
	empty.GetFaceOrigins(faces, origins);
	EXPECT_EQ(faces.Count(), 0);
	EXPECT_EQ(origins.Count(), 0);
}
