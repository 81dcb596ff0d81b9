// A new edge's two corners and its edge element take their donors' values as appending each and then copying its
// donor into it would, whichever way the data sets make them.
#include "polygonmeshtestsupport.h"
#include "polygonmeshtestutil.h"

#include <meshtestsupport/polygonmeshstate.h>
#include <meshutils/polygonmesh.h>

#include <gtest/gtest.h>

namespace
{
// A stale donor corner index, as a record's data may hold one: none, one past the new corners' place, or naming
// the first or second corner about to be appended.
enum EStaleDonor_t
{
	// The values index the nIndex array in BuildFixture, so the order here must match the order
	// there.
	STALE_NONE,
	STALE_NEGATIVE,
	STALE_FIRST_NEW,
	STALE_SECOND_NEW,
	STALE_PAST,
};

// One row of the corner test. A stale or subdivided donor needs its donor flag set as well, since
// both settings are applied through the donor's handle.
struct Case_t
{
	const char* m_pszName;
	bool m_bFirst, m_bSecond;
	bool m_bSubdividedFirstDonor;
	bool m_bPoolSlotInUse;
	EStaleDonor_t m_eFirstStale, m_eSecondStale;
};

struct Fixture_t
{
	CPolygonMesh m_Mesh;
	// Both handles belong to m_Mesh, and one is left null when the case has no such donor.
	HalfEdgeHandle_t m_hFirstDonor, m_hSecondDonor;
};

// Two calls with the same case must give twin meshes, as the tests change one through AllocateEdge
// and the other by hand and then compare them. The two triangles share no vertex, so the donors
// come from unrelated faces.
void BuildFixture(Fixture_t& f, const Case_t& c)
{
	CPolygonMesh& mesh = f.m_Mesh;
	const PolygonMeshTest::Built_t built =
		PolygonMeshTest::Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}, {3, 4, 5}});
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	const PolygonMeshStreamId_t uv = PolygonMeshTest::AddUsedStream(corners, POLYGONMESH_DATA_VEC2, "texcoord", 0, 3, -1);
	const PolygonMeshStreamId_t weight = PolygonMeshTest::AddUsedStream(corners, POLYGONMESH_DATA_FLOAT, "weight", 0, 1, -1);
	const PolygonMeshStreamId_t tag = PolygonMeshTest::AddUsedStream(corners, POLYGONMESH_DATA_INT, "tag", 0, 2, -1);
	Vector2D* pUv = corners.GetStreamValues<Vector2D>(uv);
	float* pWeight = corners.GetStreamValues<float>(weight);
	int* pTag = corners.GetStreamValues<int>(tag);
	ASSERT_TRUE(pUv && pWeight && pTag);
	for (int i = 0; i < corners.GetElementCount(); ++i)
	{
		// Every corner gets values of its own, so a copy from the wrong corner shows. Corner 2
		// holds negative zero as its weight, which compares equal to zero as a float and differs
		// only in its bits.
		pUv[i] = Vector2D(0.25f * i, -1.5f * i);
		pWeight[i] = i == 2 ? -0.0f : 1.0f / (i + 3);
		pTag[i] = 700 + i;
	}
	if (c.m_bPoolSlotInUse)
		PolygonMeshTest::AddDisplacementStream(mesh);
	f.m_hFirstDonor = c.m_bFirst ? mesh.m_Topology.GetFaceHalfEdge(built.m_Faces[0]) : HalfEdgeHandle_t{};
	f.m_hSecondDonor = c.m_bSecond ? mesh.m_Topology.GetFaceHalfEdge(built.m_Faces[1]) : HalfEdgeHandle_t{};
	// This has to come before MakeStale, because the level is set on the corner the donor really
	// owns and MakeStale overwrites that index.
	if (c.m_bSubdividedFirstDonor)
		corners.SetSubdivisionLevel(mesh.GetFaceVertexDataIndex(f.m_hFirstDonor), 1);
	// Appends go to the end, so the first new corner will land at nOld and the second at nOld + 1,
	// while nOld + 2 lies past both.
	const int nOld = corners.GetElementCount();
	const auto MakeStale = [&](const HalfEdgeHandle_t& h, EStaleDonor_t e) {
		const int nIndex[] = {0, -1, nOld, nOld + 1, nOld + 2};
		// The first array entry is only a placeholder: STALE_NONE leaves the record as built, and
		// a null donor has no record to change.
		if (e != STALE_NONE && h.HasIndex())
			mesh.m_Topology.GetHalfEdgeRecord(h)->m_Data.m_nFaceVertexDataIndex = nIndex[e];
	};
	MakeStale(f.m_hFirstDonor, c.m_eFirstStale);
	MakeStale(f.m_hSecondDonor, c.m_eSecondStale);
}

// The corner index a donor's record holds, as the edge's add reads it (stale ones included).
int DonorCorner(const Fixture_t& f, const HalfEdgeHandle_t& h)
{
	const HalfEdge_t* p = f.m_Mesh.m_Topology.GetHalfEdgeRecord(h);
	return p ? p->m_Data.m_nFaceVertexDataIndex : -1;
}

// One mesh gets its edge from AllocateEdge, its twin gets the two corners through separate appends
// and copies, and the complete face-vertex sets must then agree, older corners included.
TEST(PolygonMeshEdgeCorners, NewEdgesCornersAreTheAppendsAndCopiesMadeByHand)
{
	const Case_t cases[] = {
		{"both donors", true, true, false, false, STALE_NONE, STALE_NONE},
		{"first donor only", true, false, false, false, STALE_NONE, STALE_NONE},
		{"second donor only", false, true, false, false, STALE_NONE, STALE_NONE},
		{"no donor", false, false, false, false, STALE_NONE, STALE_NONE},
		{"subdivided first donor", true, true, true, false, STALE_NONE, STALE_NONE},
		{"pool slot in use", true, true, false, true, STALE_NONE, STALE_NONE},
		{"pool slot in use, subdivided donor", true, true, true, true, STALE_NONE, STALE_NONE},
		{"first donor without a corner", true, true, false, false, STALE_NEGATIVE, STALE_NONE},
		{"first donor names the second new corner", true, true, false, false, STALE_SECOND_NEW, STALE_NONE},
		{"second donor names the first new corner", true, true, false, false, STALE_NONE, STALE_FIRST_NEW},
		{"first donor names its own new corner", true, true, false, false, STALE_FIRST_NEW, STALE_NONE},
		{"second donor past the new corners", true, true, false, false, STALE_NONE, STALE_PAST},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		Fixture_t made, byHand;
		BuildFixture(made, c);
		BuildFixture(byHand, c);
		// An ASSERT inside BuildFixture leaves only that function, so the test has to look for the
		// failure itself.
		if (::testing::Test::HasFatalFailure())
			return;
		CPolygonMeshComponentData& reference = byHand.m_Mesh.m_FaceVertexData;
		const int nFirstDonor = DonorCorner(byHand, byHand.m_hFirstDonor);
		const int nSecondDonor = DonorCorner(byHand, byHand.m_hSecondDonor);

		HalfEdgeHandle_t h1, h2;
		ASSERT_TRUE(made.m_Mesh.m_Topology.AllocateEdge(&h1, &h2, made.m_hFirstDonor, made.m_hSecondDonor));
		// The same handles as owners of the hand-made set's own list.
		const auto Own = [&](HalfEdgeHandle_t h) {
			// A handle carries a pointer to the list of its own mesh. Without the swap the owners
			// in the two sets would differ by that pointer alone.
			if (h.m_pList == made.m_Mesh.m_FaceVertexData.m_hKind.m_pList)
				h.m_pList = reference.m_hKind.m_pList;
			return h;
		};
		// Both appends come before either copy, which decides what a stale index reads. A first
		// donor naming nOld + 1 gives corner 1 the values corner 2 was appended with, and a second
		// donor naming nOld gives corner 2 what corner 1 has just taken from its donor.
		const int nCorner1 = reference.AddFaceVertexElement(Own(h1));
		const int nCorner2 = reference.AddFaceVertexElement(Own(h2));
		// A stale index is passed on as it is, so CopyFaceVertexElement's own handling of it sets
		// the expected result.
		if (c.m_bFirst)
			reference.CopyFaceVertexElement(nCorner1, nFirstDonor);
		if (c.m_bSecond)
			reference.CopyFaceVertexElement(nCorner2, nSecondDonor);

		EXPECT_EQ(made.m_Mesh.GetFaceVertexDataIndex(h1), nCorner1);
		EXPECT_EQ(made.m_Mesh.GetFaceVertexDataIndex(h2), nCorner2);
		MeshTestSupport::ExpectComponentDataEqual(made.m_Mesh.m_FaceVertexData, reference);
	}
}
} // namespace

namespace
{
// The edge set likewise: an append and the first donor's copy and then the second's, made by hand on a twin mesh,
// with donors whose edge index is stale as well as sound ones.
TEST(PolygonMeshEdgeCorners, NewEdgesValuesAreTheAppendAndCopiesMadeByHand)
{
	struct EdgeCase_t
	{
		const char* m_pszName;
		bool m_bFirst, m_bSecond;
		int m_nFirstStale, m_nSecondStale; // 0: as built; otherwise the index, counted from the old edge count
		// Offset 0 is also a stale index, naming the place of the edge about to be appended, so
		// the offsets alone can't tell a sound donor from a stale one.
		bool m_bFirstStale, m_bSecondStale;
	};
	// The offset -1000 gives a negative index on this small mesh, and 2 or 3 gives one past the
	// new edge, which itself lands at the old count.
	const EdgeCase_t cases[] = {
		{"both donors", true, true, 0, 0, false, false},
		{"first donor only", true, false, 0, 0, false, false},
		{"second donor only", false, true, 0, 0, false, false},
		{"no donor", false, false, 0, 0, false, false},
		{"first donor without an edge", true, true, -1000, 0, true, false},
		{"first donor names the new edge", true, true, 0, 0, true, false},
		{"first donor names the new edge, no second", true, false, 0, 0, true, false},
		{"second donor without an edge", true, true, 0, -1000, false, true},
		{"second donor past the new edge", true, true, 0, 3, false, true},
		{"both donors without an edge", true, true, -1000, 2, true, true},
		{"second donor names the new edge", true, true, 0, 0, false, true},
	};
	for (const EdgeCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszName);
		Fixture_t made, byHand;
		for (Fixture_t* f : {&made, &byHand})
		{
			// The corner settings stay off here, as only the edge indices are made stale, further
			// down.
			BuildFixture(*f, {"", c.m_bFirst, c.m_bSecond, false, false, STALE_NONE, STALE_NONE});
			CPolygonMeshComponentData& edges = f->m_Mesh.m_EdgeData;
			const PolygonMeshStreamId_t flags = edges.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
			const PolygonMeshStreamId_t crease = PolygonMeshTest::AddUsedStream(edges, POLYGONMESH_DATA_FLOAT, "crease", 0, 1, -1);
			int* pFlags = edges.GetStreamValues<int>(flags);
			float* pCrease = edges.GetStreamValues<float>(crease);
			ASSERT_TRUE(pFlags && pCrease);
			// Edge 0 holds 100 and 0.5, edge 1 holds 101 and 1.5, and so on, so the values tell
			// which donor was copied.
			for (int i = 0; i < edges.GetElementCount(); ++i)
				pFlags[i] = 100 + i, pCrease[i] = 0.5f + i;
			const int nOld = edges.GetElementCount();
			// The record is used without a null check, so a row may mark a donor stale only if it
			// also has that donor.
			if (c.m_bFirstStale)
				f->m_Mesh.m_Topology.GetHalfEdgeRecord(f->m_hFirstDonor)->m_Data.m_nEdgeDataIndex = nOld + c.m_nFirstStale;
			if (c.m_bSecondStale)
				f->m_Mesh.m_Topology.GetHalfEdgeRecord(f->m_hSecondDonor)->m_Data.m_nEdgeDataIndex = nOld + c.m_nSecondStale;
		}
		const auto EdgeOf = [](const Fixture_t& f, const HalfEdgeHandle_t& h) {
			const HalfEdge_t* p = f.m_Mesh.m_Topology.GetHalfEdgeRecord(h);
			return p ? p->m_Data.m_nEdgeDataIndex : -1;
		};
		CPolygonMeshComponentData& reference = byHand.m_Mesh.m_EdgeData;
		const int nFirstDonor = EdgeOf(byHand, byHand.m_hFirstDonor);
		const int nSecondDonor = EdgeOf(byHand, byHand.m_hSecondDonor);

		HalfEdgeHandle_t h1, h2;
		ASSERT_TRUE(made.m_Mesh.m_Topology.AllocateEdge(&h1, &h2, made.m_hFirstDonor, made.m_hSecondDonor));
		// The two half-edges share one edge element, so there is a single append, owned by the
		// edge and not by h1 or h2.
		ComponentHandleWithListPointer_t hOwner = made.m_Mesh.m_Topology.GetEdgeFromHalfEdge(h1);
		if (hOwner.m_pList == made.m_Mesh.m_EdgeData.m_hKind.m_pList)
			hOwner.m_pList = reference.m_hKind.m_pList;
		// The order of the copies counts, since both write the same element: with two sound donors
		// the second one's values remain. A first donor naming the new edge copies the appended
		// values onto themselves, and the second donor then replaces them.
		const int nAdded = reference.AppendElement(hOwner);
		// A second donor naming the new edge itself copies the first copy's values onto themselves: they stay.
		if (c.m_bFirst)
			reference.CopyElement(nAdded, nFirstDonor);
		if (c.m_bSecond)
			reference.CopyElement(nAdded, nSecondDonor);

		EXPECT_EQ(made.m_Mesh.GetEdgeDataIndex(h1), nAdded);
		MeshTestSupport::ExpectComponentDataEqual(made.m_Mesh.m_EdgeData, reference);
	}
}
} // namespace
