// Element records of the tile and mesh-vertex selection sets: the order of tile keys, vertex records of mesh nodes
// and their staleness, and object slots and cells of an Orra tile grid.
#include "dravikpolymeshtestsupport.h"
#include "mapdoctestsupport.h"
#include "maptestfixture.h"

#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/render/selectionsetelements.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/tileinstanceset.h>

namespace
{
// One row states the expected answer of Less(m_X, m_Y) in that direction only, so the reversed
// pair needs a row of its own.
struct KeyOrderCase_t
{
	TileSelectionKey_t m_X;
	TileSelectionKey_t m_Y;
	bool m_bLess;
};

class TileSelectionKeyOrder : public ::testing::TestWithParam<KeyOrderCase_t>
{
};
} // namespace

TEST_P(TileSelectionKeyOrder, OwnerFirstThenTheIndicesAsUnsignedNumbers)
{
	const KeyOrderCase_t& row = GetParam();
	EXPECT_EQ(TileSelectionKey_t::Less(row.m_X, row.m_Y), row.m_bLess);
}

// The braces hold first index, second index, owner. {2, -1, 1} against {3, 0, 1} is less because 2
// < 3 settles it before the second indices are looked at, where -1 would count as the larger.
// Equal keys must answer false in order to keep the ordering strict, as sorting and searching
// need.
INSTANTIATE_TEST_SUITE_P(Keys, TileSelectionKeyOrder,
	::testing::Values(KeyOrderCase_t{{5, 0, 1}, {-1, 0, 1}, true}, // -1 is the largest unsigned value
		KeyOrderCase_t{{-1, 0, 1}, {5, 0, 1}, false},
		KeyOrderCase_t{{0, 0, 2}, {9, 9, 1}, false}, // a larger owner is never less
		KeyOrderCase_t{{9, 9, 1}, {0, 0, 2}, true},
		KeyOrderCase_t{{3, 1, 1}, {3, -1, 1}, true}, KeyOrderCase_t{{3, 7, 1}, {3, 7, 1}, false},
		KeyOrderCase_t{{2, -1, 1}, {3, 0, 1}, true}));

TEST(TileSelectionKey, CopyAndResetAnswerTheirTarget)
{
	// Copy takes its target first and its source second, the order of an assignment.
	TileSelectionKey_t a{4, 5, 6}, b;
	EXPECT_EQ(&TileSelectionKey_t::Copy(b, a), &b);
	EXPECT_EQ(b.m_nA, 4);
	EXPECT_EQ(b.m_nB, 5);
	EXPECT_EQ(b.m_nOwner, 6u);
	// An emptied key has -1 in both indices and owner 0, so 0 as an index remains a real position.
	EXPECT_EQ(&TileSelectionKey_t::Reset(b), &b);
	EXPECT_EQ(b.m_nA, -1);
	EXPECT_EQ(b.m_nB, -1);
	EXPECT_EQ(b.m_nOwner, 0u);
}

TEST_F(MapWorldTest, MeshVertexElementReadsItsRecordUntilTheVertexGoes)
{
	CMapMesh* node = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	ASSERT_NE(node, nullptr);
	ASSERT_TRUE(m_pWorld->AddChild(node));
	const DravikMeshTest::Built_t box = DravikMeshTest::Box(node->GetMesh());
	const VertexHandle_t vertex = box.m_Vertices[3];
	// The element stores the node and the handle, and looks the record up on each call. That is
	// why this one object can change its answer once the vertex is removed.
	const MeshComponentElement_t element{node, vertex};
	ASSERT_TRUE(element.IsValid());
	const Vertex_t* record = element.GetVertexRecord();
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record, node->GetMesh().m_Topology.GetVertexRecord(vertex));

	// The slot reused by a new vertex carries another serial: the old handle names nothing.
	ASSERT_TRUE(node->GetMesh().RemoveVertex(vertex, true));
	VertexHandle_t reused;
	ASSERT_TRUE(node->GetMesh().AddVertices(1, &reused));
	// The null answer below proves a serial check only if the new vertex landed in the same slot,
	// so this has to hold before going on.
	ASSERT_EQ(reused.GetIndex(), vertex.GetIndex());
	EXPECT_EQ(element.GetVertexRecord(), nullptr);
	EXPECT_FALSE(element.IsValid());
	// The slot is live again for the new handle, so the null above comes from the old handle and
	// not from an empty slot.
	EXPECT_NE((MeshComponentElement_t{node, reused}).GetVertexRecord(), nullptr);

	EXPECT_EQ((MeshComponentElement_t{nullptr, reused}).GetVertexRecord(), nullptr);
	EXPECT_FALSE((MeshComponentElement_t{nullptr, reused}).IsValid());
	// A node that holds no mesh, and the invalid handle.
	EXPECT_EQ((MeshComponentElement_t{m_pWorld, reused}).GetVertexRecord(), nullptr);
	EXPECT_EQ((MeshComponentElement_t{node, VertexHandle_t{}}).GetVertexRecord(), nullptr);
	VertexHandle_t outside = reused;
	// Only the index bits are replaced and the rest of a live handle is kept. Index 5000 lies far
	// past the vertices of a box, so the lookup has to check the range before it touches a record.
	outside.m_nHandle = (outside.m_nHandle & ~POLYGONMESH_INDEX_MASK) | 5000u;
	EXPECT_EQ((MeshComponentElement_t{node, outside}).GetVertexRecord(), nullptr);
}

namespace
{
class TileGridElementTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pGrid = CreateMapOrraTileGrid(m_pDoc->GetFileId(), "grid", __FILE__, __LINE__);
		ASSERT_NE(m_pGrid, nullptr);
		m_pDoc->AddObject(m_pGrid, nullptr);
		// 3 by 2 gives six cells, indices 0 to 5, and the next call gives object slots 0 to 3. The
		// limits tested below follow from these numbers.
		m_pGrid->SetDimensions(3, 2);
		m_pGrid->ResizeObjectSlots(4);
	}
	CMapOrraTileGrid* m_pGrid = nullptr;
};
} // namespace

TEST_F(TileGridElementTest, ObjectSlotOrCellOfTheGridIsValid)
{
	// The braces hold object slot, cell, grid, and -1 means that the slot or cell is not named.
	EXPECT_FALSE((TileGridElement_t{0, -1, nullptr}).IsValid());
	EXPECT_TRUE((TileGridElement_t{3, -1, m_pGrid}).IsValid());
	// Cell 0 exists, yet slot 4 is one past the last slot and the cell is not consulted.
	EXPECT_FALSE((TileGridElement_t{4, 0, m_pGrid}).IsValid()); // a named object decides alone
	EXPECT_FALSE((TileGridElement_t{-1, -1, m_pGrid}).IsValid());
	EXPECT_TRUE((TileGridElement_t{-1, 5, m_pGrid}).IsValid());
	EXPECT_FALSE((TileGridElement_t{-1, 6, m_pGrid}).IsValid());
}

TEST_F(TileGridElementTest, StateGoesToTheNamedObjectSlotAndCell)
{
	const CTileInstanceSet* object = m_pGrid->GetObjectInstanceSet(2);
	const CTileInstanceSet* cell = m_pGrid->GetCellInstanceSet(4);
	ASSERT_NE(object, nullptr);
	ASSERT_NE(cell, nullptr);
	(TileGridElement_t{2, 4, m_pGrid}).SetState(1);
	EXPECT_EQ(object->GetSelected(), 1);
	EXPECT_EQ(cell->GetSelected(), 1);
	(TileGridElement_t{-1, 4, m_pGrid}).SetState(0);
	// With slot -1 only the cell is written, so the object slot keeps the 1 from the call before.
	EXPECT_EQ(object->GetSelected(), 1);
	EXPECT_EQ(cell->GetSelected(), 0);
	// Indices the grid lacks are ignored.
	(TileGridElement_t{9, 99, m_pGrid}).SetState(1);
	(TileGridElement_t{2, 4, nullptr}).SetState(0);
	// The element without a grid asked for 0 on slot 2, so a 1 here shows that it reached nothing.
	EXPECT_EQ(object->GetSelected(), 1);
}
