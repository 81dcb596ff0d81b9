// Component lists and handles: slot reuse, serials, validity, edge handles, allocation limits and materials.
#include "polygonmeshtestsupport.h"
#include "polygonmeshtestutil.h"

#include <meshutils/polygonmesh.h>

#include <gtest/gtest.h>

namespace
{
using List_t = CHalfEdgeComponentList<Vertex_t>;

// The handle word keeps the index in its low 22 bits and the serial in the 10 above them. Freeing
// slot 0 and allocating again gives the word 0x400000 where the first handle was 0, so the old
// handle cannot pass for the new component.
TEST(PolygonMeshHandles, FreedSlotIsReusedWithTheNextSerial)
{
	List_t list;
	const auto h0 = list.AllocateComponent();
	EXPECT_EQ(h0.GetIndex(), 0);
	EXPECT_EQ(h0.GetSerial(), 0);
	list.FreeComponent(h0);
	EXPECT_FALSE(list.IsValid(h0));
	const auto h1 = list.AllocateComponent();
	EXPECT_EQ(h1.GetIndex(), 0);
	EXPECT_EQ(h1.GetSerial(), 1);
	EXPECT_TRUE(list.IsValid(h1));
	EXPECT_FALSE(list.IsValid(h0));
}

// Six allocations fill slots 0 to 5. Slots 3 and 5 are freed in that order and must come back in
// that order; with the free list then empty, the next allocation opens slot 6.
TEST(PolygonMeshHandles, FreeListIsReusedOldestFirst)
{
	List_t list;
	ComponentHandleWithListPointer_t h[6];
	for (auto& handle : h)
		handle = list.AllocateComponent();
	list.FreeComponent(h[3]);
	list.FreeComponent(h[5]);
	EXPECT_EQ(list.AllocateComponent().GetIndex(), 3);
	EXPECT_EQ(list.AllocateComponent().GetIndex(), 5);
	EXPECT_EQ(list.AllocateComponent().GetIndex(), 6);
}

// A handle names a slot, and the slot names a record. Records stay packed: freeing a at record 0
// moves the last record, c at 2, into the gap, while b stays at 1. A record index may therefore
// change with a free, while the handle stays good.
TEST(PolygonMeshHandles, FreeingMovesTheLastRecordAndRepointsItsSlot)
{
	List_t list;
	const auto a = list.AllocateComponent();
	const auto b = list.AllocateComponent();
	const auto c = list.AllocateComponent();
	list.Record(c).m_nData = 42;
	list.FreeComponent(a);
	EXPECT_EQ(list.Count(), 2);
	ASSERT_TRUE(list.IsValid(c));
	EXPECT_EQ(list.RecordIndex(c), 0);
	EXPECT_EQ(list.Record(c).m_nData, 42);
	EXPECT_EQ(list.RecordIndex(b), 1);
}

TEST(PolygonMeshHandles, SerialRepeatsAfter1024Reuses)
{
	List_t list;
	const auto first = list.AllocateComponent();
	ComponentHandleWithListPointer_t h = first;
	// The list has a single slot, so each free and allocate returns slot 0 with the serial one
	// higher. After 1023 rounds the serial has its largest value, and none of those handles equals
	// the first.
	for (int i = 0; i < 1023; ++i)
	{
		list.FreeComponent(h);
		h = list.AllocateComponent();
		ASSERT_NE(h, first);
	}
	EXPECT_EQ(h.GetSerial(), 1023);
	list.FreeComponent(h);
	h = list.AllocateComponent();
	// The 10-bit serial has wrapped: the stale handle of the first use validates again.
	EXPECT_EQ(h, first);
	EXPECT_TRUE(list.IsValid(first));
}

TEST(PolygonMeshHandles, ValidityNeedsAnInUseSlotWithTheSameWord)
{
	List_t list;
	const auto a = list.AllocateComponent();
	list.AllocateComponent();
	const auto freed = list.AllocateComponent();
	list.FreeComponent(freed);

	struct Case_t
	{
		const char* m_pszName;
		uint32 m_nWord;
		bool m_bValid;
	};
	// Three slots exist. The live handle is slot 0 with serial 0, so index 7 names no slot, and
	// 0x3FFFFF has all 22 index bits set. Adding 0x400000 raises the serial by one and leaves the
	// index alone.
	const Case_t cases[] = {
		{"live handle", a.m_nHandle, true},
		{"index beyond the slots", 7u, false},
		{"invalid index", 0x3FFFFFu, false},
		{"free slot, old serial", freed.m_nHandle, false},
		// A free slot keeps the end-of-list index in its word, so even its new serial does not validate.
		{"free slot, new serial", (freed.m_nHandle & ~0x3FFFFFu) + 0x400000u + 2u, false},
		{"wrong serial", a.m_nHandle + 0x400000u, false},
	};
	for (const Case_t& c : cases)
	{
		ComponentHandleWithListPointer_t h;
		h.m_nHandle = c.m_nWord;
		EXPECT_EQ(list.IsValid(h), c.m_bValid) << c.m_pszName;
	}
}

TEST(PolygonMeshHandles, HandlesCompareByWordOnlyAndOrderByIndex)
{
	ComponentHandleWithListPointer_t a, b;
	a.m_nHandle = 5 | (3u << 22);
	b.m_nHandle = a.m_nHandle;
	b.m_pList = &a;
	EXPECT_EQ(a, b);
	ComponentHandleWithListPointer_t c;
	// Index 4 with serial 9 makes a larger word than index 5 with serial 3. Ordering by the whole
	// word would put a first; ordering by index puts c first.
	c.m_nHandle = 4 | (9u << 22);
	EXPECT_TRUE(ComponentHandleWithListPointer_t::LessFunc(c, a));
	EXPECT_FALSE(ComponentHandleWithListPointer_t::LessFunc(a, c));
}

TEST(PolygonMeshHandles, EdgeOfEitherHalfEdgeIsTheLowerIndexed)
{
	CPolygonMesh mesh;
	HalfEdgeHandle_t h1, h2, d1, d2;
	ASSERT_TRUE(mesh.GetTopology().AllocateEdge(&h1, &h2, d1, d2));
	EXPECT_EQ(mesh.GetTopology().GetEdgeFromHalfEdge(h1), h1);
	EXPECT_EQ(mesh.GetTopology().GetEdgeFromHalfEdge(h2), h1);
	EXPECT_FALSE(mesh.GetTopology().GetEdgeFromHalfEdge(HalfEdgeHandle_t{}).HasIndex());
}

TEST(PolygonMeshHandles, NewEdgeIsAClosedPairAndDonorsAreNormalised)
{
	struct Store_t : CHalfEdgeMesh::ITopologicalDataStore
	{
		HalfEdgeHandle_t m_Seen[4];
		int m_nEdges = 0;
		void OnVertexAdded(const VertexHandle_t&, const VertexHandle_t&) override {}
		void OnVertexRemoved(const VertexHandle_t&) override {}
		void OnEdgeAdded(const HalfEdgeHandle_t& a, const HalfEdgeHandle_t& b, const HalfEdgeHandle_t& c, const HalfEdgeHandle_t& d) override
		{
			m_Seen[0] = a, m_Seen[1] = b, m_Seen[2] = c, m_Seen[3] = d;
			++m_nEdges;
		}
		void OnEdgeRemoved(const HalfEdgeHandle_t&) override {}
		void OnFaceAdded(const FaceHandle_t&, const FaceHandle_t&) override {}
		void OnFaceRemoved(const FaceHandle_t&) override {}
		void OnFaceChanged(const FaceHandle_t&) override {}
		void CopyFaceVertexData(const HalfEdgeHandle_t&, const HalfEdgeHandle_t&) override {}
		void ResetFaceVertexData(const HalfEdgeHandle_t&) override {}
	} store;
	CHalfEdgeMesh topology;
	topology.SetDataStore(&store);
	HalfEdgeHandle_t h1, h2;
	HalfEdgeHandle_t staleDonor;
	staleDonor.m_nHandle = 12; // no such half-edge
	HalfEdgeHandle_t noDonor;
	const uint64 nVersion = topology.GetTopologyVersion();
	// The donors go in by reference. One that resolves to no half-edge is reset before the store
	// hears of the edge, so the store is handed an empty donor and not a stale one.
	ASSERT_TRUE(topology.AllocateEdge(&h1, &h2, staleDonor, noDonor));
	EXPECT_EQ(topology.GetTopologyVersion(), nVersion + 1);
	EXPECT_FALSE(staleDonor.HasIndex()) << "the caller's donor is normalised too";
	const HalfEdge_t* p1 = topology.GetHalfEdgeRecord(h1);
	const HalfEdge_t* p2 = topology.GetHalfEdgeRecord(h2);
	ASSERT_TRUE(p1 && p2);
	// With no face yet, the two halves form a ring of two: next of h1 is h2 and next of h2 is h1.
	// A walk along next thus closes even on a lone edge.
	EXPECT_EQ(p1->m_hOpposite, h2);
	EXPECT_EQ(p1->m_hNext, h2);
	EXPECT_EQ(p2->m_hOpposite, h1);
	EXPECT_EQ(p2->m_hNext, h1);
	EXPECT_FALSE(p1->m_hVertex.HasIndex());
	EXPECT_FALSE(p1->m_hFace.HasIndex());
	EXPECT_EQ(store.m_nEdges, 1);
	EXPECT_EQ(store.m_Seen[0], h1);
	EXPECT_EQ(store.m_Seen[1], h2);
	EXPECT_FALSE(store.m_Seen[2].HasIndex());
	EXPECT_FALSE(store.m_Seen[3].HasIndex());
}

TEST(PolygonMeshHandles, AddVerticesPastTheLimitAddsNone)
{
	CPolygonMesh mesh;
	VertexHandle_t v[2];
	ASSERT_TRUE(mesh.AddVertices(2, v));
	const uint64 nVersion = mesh.GetTopologyVersion();
	// Two vertices exist, so asking for the limit less one would end one past it. The call adds
	// all or nothing, so vertex count, version and vertex data must stay as they were.
	EXPECT_FALSE(mesh.AddVertices(POLYGONMESH_MAX_RECORDS - 1, nullptr));
	EXPECT_EQ(mesh.GetVertexCount(), 2);
	EXPECT_EQ(mesh.GetTopologyVersion(), nVersion);
	EXPECT_EQ(mesh.GetVertexData().GetElementCount(), 2);
}

TEST(PolygonMeshHandles, TopologyVersionCountsAllocationsNotVerticesOfOneCall)
{
	CPolygonMesh mesh;
	VertexHandle_t v[4];
	mesh.AddVertices(4, v);
	EXPECT_EQ(mesh.GetTopologyVersion(), 1u);
	mesh.AddFace(v, 4, nullptr, nullptr);
	// Four edges and one face.
	EXPECT_EQ(mesh.GetTopologyVersion(), 6u);
}

TEST(PolygonMeshMaterials, FindOrAddReusesNamesAndAlwaysCounts)
{
	CPolygonMesh mesh;
	EXPECT_EQ(mesh.FindOrAddMaterial("a"), 0);
	EXPECT_EQ(mesh.FindOrAddMaterial("b"), 1);
	EXPECT_EQ(mesh.GetMaterialCounter(), 2u);
	// The name is found at index 0, yet the counter still goes from 2 to 3. The counter is
	// therefore no count of materials.
	EXPECT_EQ(mesh.FindOrAddMaterial("a"), 0);
	EXPECT_EQ(mesh.GetMaterialCounter(), 3u);
	EXPECT_EQ(mesh.GetMaterialCount(), 2);
	// Adding compares exactly; finding ignores case and takes the lower index.
	EXPECT_EQ(mesh.FindOrAddMaterial("A"), 2);
	EXPECT_EQ(mesh.FindMaterial("A"), 0);
	EXPECT_EQ(mesh.FindMaterial("c"), -1);
}

TEST(PolygonMeshMaterials, FlagsAreOredForValidIndicesOnly)
{
	CPolygonMesh mesh;
	mesh.FindOrAddMaterial("a");
	const uint64 nCounter = mesh.GetMaterialCounter();
	// Flags gather and are not replaced: 2 | 16 is 18. With one material, indices 1 and -1 are out
	// of range and leave both flags and counter alone, so four calls move the counter by two.
	mesh.SetMaterialFlags(0, 2);
	mesh.SetMaterialFlags(0, 16);
	mesh.SetMaterialFlags(1, 4);
	mesh.SetMaterialFlags(-1, 4);
	EXPECT_EQ(mesh.GetMaterials()[0].m_nFlags, 18);
	EXPECT_EQ(mesh.GetMaterialCounter(), nCounter + 2);
}
} // namespace

// A new edge with donors takes its edge values from them as an append and the first donor's copy and then the
// second's would: the values, owners and change counts of the edge set match those steps made by hand.
TEST(PolygonMeshHandles, NewEdgeTakesItsDonorsEdgeValuesAsTheTwoCopiesWould)
{
	struct Case_t
	{
		const char* m_pszName;
		bool m_bFirst, m_bSecond;
	};
	const Case_t cases[] = {
		{"both donors", true, true}, {"first donor only", true, false}, {"second donor only", false, true}, {"none", false, false}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CPolygonMesh mesh;
		// The triangles share no vertex, so they have six edges with elements 0 to 5 and values
		// 100 to 105, and the new edge's element is appended as 6.
		const PolygonMeshTest::Built_t built = PolygonMeshTest::Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
		const PolygonMeshStreamId_t flags = mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
		int* pFlags = mesh.m_EdgeData.GetStreamValues<int>(flags);
		ASSERT_TRUE(pFlags);
		for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
			pFlags[i] = 100 + i;
		// Donors on two different edges, one from each triangle.
		HalfEdgeHandle_t hFirstDonor = c.m_bFirst ? mesh.m_Topology.GetFaceHalfEdge(built.m_Faces[0]) : HalfEdgeHandle_t{};
		HalfEdgeHandle_t hSecondDonor = c.m_bSecond ? mesh.m_Topology.GetFaceHalfEdge(built.m_Faces[1]) : HalfEdgeHandle_t{};
		// An absent donor becomes index -1, which the copies further down must treat as nothing to
		// copy, or a missing second donor would wipe the first one's value.
		const int nFirstEdge = c.m_bFirst ? mesh.GetEdgeDataIndex(hFirstDonor) : -1;
		const int nSecondEdge = c.m_bSecond ? mesh.GetEdgeDataIndex(hSecondDonor) : -1;

		// The copy is taken before the new edge exists, and each set's counters are compared as
		// growth from its own start, since a copy's counters need not begin where the source's do.
		CPolygonMeshComponentData reference;
		reference.CopyFrom(mesh.m_EdgeData);
		uint64 referenceBefore[4], before[4];
		for (int i = 0; i < 4; ++i)
			referenceBefore[i] = reference.GetChangeCounter(i), before[i] = mesh.m_EdgeData.GetChangeCounter(i);

		HalfEdgeHandle_t h1, h2;
		ASSERT_TRUE(mesh.m_Topology.AllocateEdge(&h1, &h2, hFirstDonor, hSecondDonor));
		const int nAdded = reference.AppendElement(mesh.m_Topology.GetEdgeFromHalfEdge(h1));
		// The order matters: the second copy overwrites the first, so with both donors the second
		// one's value stays.
		reference.CopyElement(nAdded, nFirstEdge);
		reference.CopyElement(nAdded, nSecondEdge);

		ASSERT_EQ(mesh.m_EdgeData.GetElementCount(), reference.GetElementCount());
		EXPECT_EQ(mesh.GetEdgeDataIndex(h1), nAdded);
		const int* pReference = reference.GetStreamValues<int>(flags);
		// Adding an element may have moved the stream's storage, so the pointer is fetched again.
		pFlags = mesh.m_EdgeData.GetStreamValues<int>(flags);
		for (int i = 0; i < reference.GetElementCount(); ++i)
		{
			EXPECT_EQ(pFlags[i], pReference[i]) << i;
			EXPECT_EQ(mesh.m_EdgeData.m_Owners[i].m_nHandle, reference.m_Owners[i].m_nHandle) << i;
		}
		EXPECT_EQ(pFlags[nAdded], c.m_bSecond ? 100 + nSecondEdge : c.m_bFirst ? 100 + nFirstEdge : 0);
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(mesh.m_EdgeData.GetChangeCounter(i) - before[i], reference.GetChangeCounter(i) - referenceBefore[i]) << i;
	}
}
