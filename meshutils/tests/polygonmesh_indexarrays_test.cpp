// The stored form: topology exported as index arrays and rebuilt from them, data sets taken over, and stored
// arrays treated as outside data (checked and repaired, never trusted).
#include "polygonmeshtestsupport.h"

#include <mathlib/vmatrix.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshtriangulate.h>

using namespace PolygonMeshTest;

namespace
{
// The stored form of a mesh as parallel arrays, one entry per record: two arrays for vertices, six
// whose names start with m_Edge for half-edges, two for faces. Links are record indices, data
// entries are element indices, and -1 stands for none. Arrays of one group must have equal
// lengths, or the load refuses the whole mesh.
struct Arrays_t
{
	CUtlVector<int> m_VertexEdge, m_VertexData, m_EdgeVertex, m_EdgeOpposite, m_EdgeNext, m_EdgeFace, m_EdgeData, m_EdgeVertexData,
		m_FaceEdge, m_FaceData;

	void Export(const CPolygonMesh& mesh)
	{
		mesh.ExportTopologyArrays(&m_VertexEdge, &m_VertexData, &m_EdgeVertex, &m_EdgeOpposite, &m_EdgeNext, &m_EdgeFace, &m_EdgeData,
			&m_EdgeVertexData, &m_FaceEdge, &m_FaceData);
	}
	// Only the topology and its data indices are set here. The data sets have to be handed over
	// afterwards with SetDataArraysFromLoaded, which checks their sizes against this topology.
	void Load(CPolygonMesh& mesh) const
	{
		mesh.SetTopologyFromIndexArrays(m_VertexEdge, m_VertexData, m_EdgeVertex, m_EdgeOpposite, m_EdgeNext, m_EdgeFace, m_EdgeData,
			m_EdgeVertexData, m_FaceEdge, m_FaceData);
	}
};

CUtlVector<int> Ints(std::initializer_list<int> values)
{
	return CUtlVector<int>(values);
}

// A stored single triangle: half-edges 0-2 inside (face 0), 3-5 outside.
Arrays_t StoredTriangle()
{
	// Half-edge 0 runs from vertex 0 to vertex 1 and its opposite 3 runs back, so m_EdgeVertex
	// holds the end of each. The inner ring is 0, 1, 2; the outer one is 3, 5, 4, the other way
	// round. Both halves name the same edge element (0 and 3 name 0), but each has its own corner
	// element, the outer ones too.
	Arrays_t a;
	a.m_VertexEdge = Ints({0, 1, 2});
	a.m_VertexData = Ints({0, 1, 2});
	a.m_EdgeVertex = Ints({1, 2, 0, 0, 1, 2});
	a.m_EdgeOpposite = Ints({3, 4, 5, 0, 1, 2});
	a.m_EdgeNext = Ints({1, 2, 0, 5, 3, 4});
	a.m_EdgeFace = Ints({0, 0, 0, -1, -1, -1});
	a.m_EdgeData = Ints({0, 1, 2, 0, 1, 2});
	a.m_EdgeVertexData = Ints({0, 1, 2, 3, 4, 5});
	a.m_FaceEdge = Ints({0});
	a.m_FaceData = Ints({0});
	return a;
}
} // namespace

TEST(PolygonMeshIndexArrays, StoredTriangleLoads)
{
	CPolygonMesh mesh;
	StoredTriangle().Load(mesh);
	ASSERT_EQ(mesh.GetVertexCount(), 3);
	ASSERT_EQ(mesh.GetHalfEdgeCount(), 6);
	ASSERT_EQ(mesh.GetFaceCount(), 1);
	for (int i = 0; i < 6; ++i)
	{
		const HalfEdgeHandle_t h = mesh.m_Topology.m_HalfEdges.HandleOfRecord(i);
		EXPECT_EQ(h.m_nHandle, uint32(i)); // index i, serial 0
		EXPECT_EQ(mesh.IsOpenEdge(h), true);
		EXPECT_EQ(mesh.GetHalfEdgeFace(h).HasIndex(), i < 3);
	}
	PolygonMeshTest::ExpectConsistent(mesh);

	// Data sets of matching sizes are taken over and their owners rebuilt from the data indices.
	CPolygonMeshComponentData vertexData, faceVertexData(ComponentHandleWithListPointer_t{}, true), edgeData, faceData;
	for (int i = 0; i < 3; ++i)
		vertexData.AppendElement(ComponentHandleWithListPointer_t{});
	for (int i = 0; i < 6; ++i)
		faceVertexData.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
	for (int i = 0; i < 3; ++i)
		edgeData.AppendElement(ComponentHandleWithListPointer_t{});
	faceData.AppendElement(ComponentHandleWithListPointer_t{});
	ASSERT_TRUE(mesh.SetDataArraysFromLoaded(vertexData, faceVertexData, edgeData, faceData));
	EXPECT_EQ(mesh.m_VertexData.m_Owners[2], mesh.m_Topology.m_Vertices.HandleOfRecord(2));
	EXPECT_EQ(mesh.m_FaceVertexData.m_Owners[4], mesh.m_Topology.m_HalfEdges.HandleOfRecord(4));
	// An edge element is named by both halves; its owner is the lower half-edge, here 1 and not 4.
	EXPECT_EQ(mesh.m_EdgeData.m_Owners[1], mesh.m_Topology.m_HalfEdges.HandleOfRecord(1));
	EXPECT_EQ(mesh.m_FaceData.m_Owners[0], mesh.GetFaceByRecordIndex(0));

	// Sizes that do not match the topology are refused (an odd half-edge count never matches an edge count).
	edgeData.AppendElement(ComponentHandleWithListPointer_t{});
	// Four edge elements do not fit the three pairs. The refusal leaves the mesh's earlier sets in
	// place, so it still holds three.
	EXPECT_FALSE(mesh.SetDataArraysFromLoaded(vertexData, faceVertexData, edgeData, faceData));
	EXPECT_EQ(mesh.m_EdgeData.GetElementCount(), 3);
}

TEST(PolygonMeshIndexArrays, MismatchedLengthsLeaveTheMeshEmpty)
{
	Arrays_t a = StoredTriangle();
	// Five next entries stand against six in the other half-edge arrays. The vertices and the face
	// are dropped too, although their own arrays match.
	a.m_EdgeNext.RemoveMultipleFromTail(1);
	CPolygonMesh mesh;
	a.Load(mesh);
	EXPECT_EQ(mesh.GetVertexCount(), 0);
	EXPECT_EQ(mesh.GetHalfEdgeCount(), 0);
	EXPECT_EQ(mesh.GetFaceCount(), 0);
}

TEST(PolygonMeshIndexArrays, OutOfRangeLinksBecomeInvalid)
{
	struct Case_t
	{
		const char* m_pszName;
		void (*m_pfnDamage)(Arrays_t&);
	};
	// Not all of these are out of range. Half-edge 4 runs from vertex 2 to vertex 1, so it does
	// not leave vertex 0, which names it. With next of 2 set to 1, a walk from 0 goes 0, 1, 2, 1,
	// 2 and never returns to its start.
	const Case_t cases[] = {
		{"face -1", [](Arrays_t& a) { a.m_EdgeFace[1] = -1; }},
		{"face past the count", [](Arrays_t& a) { a.m_EdgeFace[1] = 7; }},
		{"next past the count", [](Arrays_t& a) { a.m_EdgeNext[1] = 6; }},
		{"opposite negative", [](Arrays_t& a) { a.m_EdgeOpposite[4] = -5; }},
		{"vertex past the count", [](Arrays_t& a) { a.m_EdgeVertex[0] = 99; }},
		{"vertex edge elsewhere", [](Arrays_t& a) { a.m_VertexEdge[0] = 4; }},
		{"huge data index", [](Arrays_t& a) { a.m_VertexData[1] = 0x7FFFFFFF; }},
		{"ring that never closes", [](Arrays_t& a) { a.m_EdgeNext[2] = 1; }},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		Arrays_t a = StoredTriangle();
		c.m_pfnDamage(a);
		CPolygonMesh mesh;
		mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		a.Load(mesh);
		// Loading keeps all six records even when their links are bad; removing what no longer
		// holds together is left to RemoveInvalidComponents below.
		EXPECT_EQ(mesh.GetHalfEdgeCount(), 6);
		// Data sets sized to the counts; data indices out of range end as -1, never read.
		CPolygonMeshComponentData vertexData, faceVertexData(ComponentHandleWithListPointer_t{}, true), edgeData, faceData;
		vertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		for (int i = 0; i < 3; ++i)
			vertexData.AppendElement(ComponentHandleWithListPointer_t{});
		for (int i = 0; i < 6; ++i)
			faceVertexData.AddFaceVertexElement(ComponentHandleWithListPointer_t{});
		for (int i = 0; i < 3; ++i)
			edgeData.AppendElement(ComponentHandleWithListPointer_t{});
		faceData.AppendElement(ComponentHandleWithListPointer_t{});
		ASSERT_TRUE(mesh.SetDataArraysFromLoaded(vertexData, faceVertexData, edgeData, faceData));
		for (int i = 0; i < mesh.GetVertexCount(); ++i)
		{
			const int d = mesh.m_Topology.m_Vertices.m_Records[i].m_nData;
			EXPECT_TRUE(d == -1 || (d >= 0 && d < 3));
		}
		mesh.RemoveInvalidComponents();
		PolygonMeshTest::ExpectConsistent(mesh);
		mesh.RemoveIsolatedVertices();
		PolygonMeshTest::ExpectConsistent(mesh);
	}
}

TEST(PolygonMeshIndexArrays, ExportAfterRemoval)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	Arrays_t a;
	a.Export(mesh);
	ASSERT_EQ(a.m_VertexEdge.Count(), 4);
	for (int i = 0; i < a.m_EdgeFace.Count(); ++i)
	{
		const HalfEdgeHandle_t h = mesh.m_Topology.m_HalfEdges.HandleOfRecord(i);
		EXPECT_EQ(a.m_EdgeFace[i], mesh.GetHalfEdgeFace(h).HasIndex() ? 0 : -1);
	}

	// Removing vertex 0 (an isolated one, after its face and edges went) moves the last record into its place.
	VertexHandle_t hLone;
	ASSERT_TRUE(mesh.AddVertices(1, &hLone));
	const VertexHandle_t hFirst = mesh.m_Topology.m_Vertices.HandleOfRecord(0);
	ASSERT_TRUE(mesh.RemoveVertex(hFirst, true));
	a.Export(mesh);
	EXPECT_EQ(mesh.m_Topology.m_Vertices.RecordIndex(hLone), 0);
	// The record now at 0 is the lone vertex, which has no half-edge, and this exports as -1.
	EXPECT_EQ(a.m_VertexEdge[0], -1);

	// Only the asked-for array is filled.
	CUtlVector<int> faceData;
	mesh.ExportTopologyArrays(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &faceData);
	EXPECT_EQ(faceData.Count(), mesh.GetFaceCount());
}

TEST(PolygonMeshIndexArrays, CountsPastTheListLimitAreRefused)
{
	Arrays_t a;
	// Both vertex arrays have the same length, so it is the limit and not a mismatch that refuses
	// the load.
	a.m_VertexEdge.SetCount(POLYGONMESH_MAX_RECORDS + 1);
	a.m_VertexData.SetCount(POLYGONMESH_MAX_RECORDS + 1);
	CPolygonMesh mesh;
	a.Load(mesh);
	EXPECT_EQ(mesh.GetVertexCount(), 0);
}

TEST(PolygonMeshIndexArrays, ClearKeepsTheLayoutOnly)
{
	CPolygonMesh mesh;
	Quad(mesh);
	mesh.FindOrAddMaterial("a");
	// Clear must move the counters on and not set them back to zero. Whoever remembers an earlier
	// count and compares it would otherwise take the emptied mesh for the one it knew.
	const uint64 nCounter = mesh.m_VertexData.GetChangeCounter(1);
	const uint64 nVersion = mesh.GetTopologyVersion();
	mesh.Clear();
	EXPECT_EQ(mesh.GetVertexCount(), 0);
	EXPECT_EQ(mesh.GetFaceCount(), 0);
	EXPECT_EQ(mesh.m_VertexData.GetElementCount(), 0);
	EXPECT_EQ(mesh.m_FaceVertexData.GetElementCount(), 0);
	EXPECT_EQ(mesh.GetMaterialCount(), 0);
	EXPECT_GT(mesh.m_VertexData.GetChangeCounter(1), nCounter);
	EXPECT_GT(mesh.GetTopologyVersion(), nVersion);
	const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	ASSERT_NE(position, POLYGONMESH_INVALID_STREAM);
	EXPECT_TRUE(mesh.m_VertexData.IsStreamUsed(position));
}

TEST(PolygonMeshIndexArrays, RepairOfCrossedOppositesKeepsTheDataInStep)
{
	// A stored cube whose half-edge 0 names as its opposite half-edge 16, whose opposite is half-edge 17. The repair
	// removes what that breaks (here every face and edge); no element may be left behind without its component, or
	// what is saved afterwards no longer loads.
	CPolygonMesh source;
	Cube(source);
	Arrays_t arrays;
	arrays.Export(source);
	// The export puts the halves of these pairs side by side: 0 with 1 and 16 with 17. After the
	// overwrite 0 names 16, 16 still names 17 and 1 still names 0, so 0 and 1 are no pair any more
	// although every index is in range.
	ASSERT_EQ(arrays.m_EdgeOpposite[0], 1);
	ASSERT_EQ(arrays.m_EdgeOpposite[16], 17);
	arrays.m_EdgeOpposite[0] = 16;
	CPolygonMesh mesh;
	// Copying and then clearing gives the mesh the source's stream layout with no components in
	// it, ready for the arrays.
	mesh.CopyFrom(source);
	mesh.Clear();
	arrays.Load(mesh);
	// The data goes in before the repair. The sets have the sizes of the full cube, so once the
	// repair had removed components they would no longer match and would be refused.
	ASSERT_TRUE(mesh.SetDataArraysFromLoaded(source.m_VertexData, source.m_FaceVertexData, source.m_EdgeData, source.m_FaceData));
	mesh.RemoveInvalidComponents();
	EXPECT_EQ(mesh.m_FaceVertexData.GetElementCount(), mesh.m_Topology.GetHalfEdgeCount());
	EXPECT_EQ(mesh.m_EdgeData.GetElementCount(), mesh.m_Topology.GetHalfEdgeCount() / 2);
	EXPECT_EQ(mesh.m_VertexData.GetElementCount(), mesh.m_Topology.GetVertexCount());
	EXPECT_EQ(mesh.m_FaceData.GetElementCount(), mesh.m_Topology.GetFaceCount());
	PolygonMeshHandleList_t halfEdges;
	mesh.m_Topology.GetAllHalfEdges(halfEdges);
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		EXPECT_GE(mesh.GetFaceVertexDataIndex(h), 0);
		EXPECT_GE(mesh.GetEdgeDataIndex(h), 0);
	}

	Arrays_t saved;
	saved.Export(mesh);
	// This second round trip shows whether a repaired mesh can be saved: the sets are accepted
	// only if their sizes match the exported topology. Export and load keep the record order, so
	// vertices can be compared record by record.
	CPolygonMesh reloaded;
	reloaded.CopyFrom(mesh);
	reloaded.Clear();
	saved.Load(reloaded);
	ASSERT_TRUE(reloaded.SetDataArraysFromLoaded(mesh.m_VertexData, mesh.m_FaceVertexData, mesh.m_EdgeData, mesh.m_FaceData));
	ASSERT_EQ(reloaded.m_Topology.GetVertexCount(), mesh.m_Topology.GetVertexCount());
	for (int i = 0; i < mesh.m_Topology.GetVertexCount(); ++i)
	{
		EXPECT_EQ(Position(reloaded, reloaded.m_Topology.m_Vertices.HandleOfRecord(i)), Position(mesh, mesh.m_Topology.m_Vertices.HandleOfRecord(i)))
			<< "the vertices left keep their positions";
	}
}

TEST(PolygonMeshIndexArrays, DamagedArraysLoadRepairAndEdit)
{
	// Stored cubes (some with a subdivided face) with a few entries of their index arrays overwritten: -1, a small
	// number, or another entry of the same array. Loaded and repaired, every component left is consistent and owns
	// its data, and the edits that follow a load work on what is left.
	uint32 nSeed = 12345;
	// A linear congruential generator with a fixed seed, so every run sees the same damage and a
	// failing trial can be repeated. The low 8 bits are dropped because in such a generator they
	// repeat after few steps.
	const auto next = [&nSeed]() {
		nSeed = nSeed * 1664525u + 1013904223u;
		return nSeed >> 8;
	};
	for (int nTrial = 0; nTrial < 600; ++nTrial)
	{
		SCOPED_TRACE(nTrial);
		CPolygonMesh source;
		const Built_t cube = Cube(source);
		// Trials 1, 4, 7 and so on pass this test. For them the level is 1 + 1 = 2 and the face is
		// 1 or 4.
		if (nTrial % 3 == 1)
			source.SetFaceSubdivisionLevel(cube.m_Faces[size_t(nTrial % 6)], 1 + nTrial % 3);
		Arrays_t arrays;
		arrays.Export(source);
		CUtlVector<int>* lists[10] = {&arrays.m_VertexEdge, &arrays.m_VertexData, &arrays.m_EdgeVertex, &arrays.m_EdgeOpposite,
			&arrays.m_EdgeNext, &arrays.m_EdgeFace, &arrays.m_EdgeData, &arrays.m_EdgeVertexData, &arrays.m_FaceEdge, &arrays.m_FaceData};
		const int nDamaged = 1 + int(next() % 12);
		for (int d = 0; d < nDamaged; ++d)
		{
			CUtlVector<int>& list = *lists[next() % 10];
			const int i = int(next() % uint32(list.Count()));
			const uint32 nKind = next() % 3;
			// A cube has 24 half-edges, so the small numbers 0 to 29 can fall past each count or
			// be in range but wrong. Copying an entry of the same array gives duplicates, such as
			// two vertices naming one element.
			list[i] = nKind == 0 ? -1 : nKind == 1 ? int(next() % 30) : list[int(next() % uint32(list.Count()))];
		}
		CPolygonMesh mesh;
		mesh.CopyFrom(source);
		mesh.Clear();
		arrays.Load(mesh);
		ASSERT_TRUE(mesh.SetDataArraysFromLoaded(source.m_VertexData, source.m_FaceVertexData, source.m_EdgeData, source.m_FaceData));
		mesh.RemoveInvalidComponents();
		mesh.RefreshSubdivisionLevels();

		PolygonMeshHandleList_t vertices, halfEdges, faces;
		mesh.m_Topology.GetAllVertices(vertices);
		mesh.m_Topology.GetAllHalfEdges(halfEdges);
		mesh.m_Topology.GetAllFaces(faces);
		// Failures are counted and checked once per trial, so a broken mesh reports a total and
		// not one message per component.
		int nInconsistent = 0, nWithoutData = 0;
		for (const FaceHandle_t& h : faces)
		{
			nInconsistent += mesh.m_Topology.IsFaceValid(h) ? 0 : 1;
			nWithoutData += mesh.GetFaceDataIndex(h) < 0 ? 1 : 0;
		}
		for (const HalfEdgeHandle_t& h : halfEdges)
		{
			nInconsistent += mesh.m_Topology.IsEdgeValid(h) ? 0 : 1;
			nWithoutData += mesh.GetFaceVertexDataIndex(h) < 0 || mesh.GetEdgeDataIndex(h) < 0 ? 1 : 0;
		}
		for (const VertexHandle_t& h : vertices)
			nWithoutData += mesh.GetVertexDataIndex(h) < 0 ? 1 : 0;
		EXPECT_EQ(nInconsistent, 0);
		EXPECT_EQ(nWithoutData, 0);
		EXPECT_EQ(mesh.m_VertexData.GetElementCount(), mesh.m_Topology.GetVertexCount());
		EXPECT_EQ(mesh.m_FaceVertexData.GetElementCount(), mesh.m_Topology.GetHalfEdgeCount());
		EXPECT_EQ(mesh.m_EdgeData.GetElementCount(), mesh.m_Topology.GetHalfEdgeCount() / 2);
		EXPECT_EQ(mesh.m_FaceData.GetElementCount(), mesh.m_Topology.GetFaceCount());

		CUtlVector<Vector> positions;
		CUtlVector<int32> indices;
		TriangulateFaces(mesh, TRIANGULATE_HONOUR_SUBDIVISION, faces.Base(), faces.Count(), &positions, &indices, nullptr, nullptr, nullptr,
			nullptr);
		for (const int32 nIndex : indices)
			EXPECT_TRUE(nIndex >= 0 && nIndex < positions.Count());
		mesh.MirrorAcrossPlane(VPlane{Vector(1, 0, 0), 0.5f});
		mesh.MergeFaceVerticesWithinDistance(faces, 0.001f);
		// The list is fetched again after edits that may remove or replace faces, since older
		// handles may no longer resolve.
		mesh.m_Topology.GetAllFaces(faces);
		AdaptFacesToDisplacement(&mesh, faces.Base(), faces.Count());
		{
			// The block ends the scoped edit before the checks below, so they see the mesh with
			// the edit closed.
			CPolygonMeshScopedEdit edit(&mesh, "BakeFaceSubdivision");
			mesh.BakeFaceSubdivision(faces.Base(), faces.Count(), (nTrial & 1) != 0, nullptr, nullptr);
		}
		mesh.m_Topology.GetAllFaces(faces);
		for (const FaceHandle_t& h : faces)
			EXPECT_TRUE(mesh.m_Topology.IsFaceValid(h));
		EXPECT_EQ(mesh.m_VertexData.GetElementCount(), mesh.m_Topology.GetVertexCount());
		EXPECT_EQ(mesh.m_FaceData.GetElementCount(), mesh.m_Topology.GetFaceCount());
	}
}

TEST(PolygonMeshIndexArrays, FlipBeforeTheRepairTradesTargetsOnlyAcrossPairs)
{
	// A loaded mesh is flipped (mirrored) before anything repairs it: a half-edge whose opposite does not resolve,
	// or whose opposite is paired with another half-edge, has no partner to trade its target with, and the flip
	// reads no record through it. Flipping twice still gives back every target and every next.
	struct Case_t
	{
		const char* m_pszName;
		void (*m_pfnDamage)(Arrays_t&);
		bool m_bFaceStaysSound;
	};
	// Half-edge 3 is the opposite of 0. Set to 4, it names a half-edge whose own opposite is 1.
	// For that case the corners are not checked after a single flip; only the return after two
	// flips is.
	const Case_t cases[] = {
		{"opposite -1", [](Arrays_t& a) { a.m_EdgeOpposite[3] = -1; }, true},
		{"opposite past the count", [](Arrays_t& a) { a.m_EdgeOpposite[5] = 6; }, true},
		{"opposite paired elsewhere", [](Arrays_t& a) { a.m_EdgeOpposite[3] = 4; }, false},
		{"sound", [](Arrays_t&) {}, true},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		Arrays_t a = StoredTriangle();
		c.m_pfnDamage(a);
		CPolygonMesh mesh;
		a.Load(mesh);
		ASSERT_EQ(mesh.GetHalfEdgeCount(), 6);
		const FaceHandle_t hFace = mesh.GetFaceByRecordIndex(0);
		// Walks three steps from the face's first half-edge and lists the target vertices. The
		// fixed count ends the walk even if next does not lead back.
		const auto ring = [&mesh, hFace]() {
			std::vector<int> targets;
			HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(hFace);
			for (int i = 0; i < 3; ++i, h = mesh.GetHalfEdgeNext(h))
				targets.push_back(mesh.m_Topology.m_Vertices.RecordIndex(mesh.GetHalfEdgeVertex(h)));
			return targets;
		};
		Arrays_t before;
		before.Export(mesh);
		mesh.FlipAllFaces();
		ASSERT_EQ(mesh.GetHalfEdgeCount(), 6);
		// A flip reverses next and trades targets within a pair. The walk over half-edges 0, 1, 2
		// becomes 0, 2, 1, and half-edge 0 now ends at vertex 0, 2 at vertex 2 and 1 at vertex 1.
		if (c.m_bFaceStaysSound)
		{
			// The corners 1, 2, 0 now run 0, 2, 1 from the same first half-edge.
			EXPECT_EQ(ring(), (std::vector<int>{0, 2, 1}));
		}
		mesh.FlipAllFaces();
		Arrays_t after;
		after.Export(mesh);
		for (int i = 0; i < 6; ++i)
		{
			EXPECT_EQ(after.m_EdgeVertex[i], before.m_EdgeVertex[i]) << i;
			EXPECT_EQ(after.m_EdgeNext[i], before.m_EdgeNext[i]) << i;
		}
		EXPECT_EQ(ring(), (std::vector<int>{1, 2, 0}));
	}
}
