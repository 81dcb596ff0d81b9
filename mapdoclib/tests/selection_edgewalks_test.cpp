// Walks of the edge selection over the mesh: growing, shrinking, continuing along rings and loops, whole loops, the
// conversions from faces and vertices, and moving the items between mesh nodes.
#include "componentselectiontestsupport.h"

#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>

using namespace ComponentSelectionTest;

namespace
{
std::vector<ComponentHandleWithListPointer_t> AllEdges(const CMapMesh* node)
{
	PolygonMeshHandleList_t all;
	node->GetMesh().GetAllEdges(all);
	return std::vector<ComponentHandleWithListPointer_t>(all.begin(), all.end());
}
} // namespace

class SelectionEdgeWalksTest : public ComponentSelectionDocTest
{
protected:
	// The handle of the edge between two vertices of the built mesh.
	EdgeHandle_t Edge(const CMapMesh* node, const DravikMeshTest::Built_t& built, int a, int b)
	{
		return EdgesBetween(node, built, {{a, b}})[0];
	}
};

TEST_F(SelectionEdgeWalksTest, GrowAddsTheEdgesAtBothEndsAndShrinkTakesThemBack)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 4, &built);
	CPolyEdgeSelectionSet set;
	// The interior edge from (2, 2) to (3, 2): vertices 12 and 13.
	const EdgeHandle_t middle = Edge(grid, built, 12, 13);
	set.SelectEdgeHandles(grid, DravikMeshTest::List({middle}), SELECTION_MODE_REPLACE);
	set.GrowSelection();
	EXPECT_EQ(set.GetCount(), 7);
	// Only the first edge has every edge around both its ends selected.
	set.ShrinkSelection();
	ASSERT_EQ(set.GetCount(), 1);
	EXPECT_EQ(set.GetItem(0).m_hComponent, middle);

	// A lone closed loop is all border: shrinking leaves it.
	set.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{6, 7}, {7, 12}, {12, 11}, {11, 6}}), SELECTION_MODE_REPLACE);
	set.ShrinkSelection();
	EXPECT_EQ(set.GetCount(), 4);
}

TEST_F(SelectionEdgeWalksTest, NextInLoopRepeatsTheStepAlongARingOrALoop)
{
	DravikMeshTest::Built_t tube, strip, shortStrip, grid;
	CMapMesh* tubeNode = AddTube("tube", 8, &tube);
	CMapMesh* stripNode = NewMesh("strip");
	strip = DravikMeshTest::QuadStrip(stripNode->GetMesh(), 5);
	m_pDoc->AddObject(stripNode);
	CMapMesh* shortNode = NewMesh("short");
	shortStrip = DravikMeshTest::QuadStrip(shortNode->GetMesh(), 3);
	m_pDoc->AddObject(shortNode);
	CMapMesh* gridNode = AddGrid("grid", 4, &grid);

	struct Case_t
	{
		const char* m_pszWhat;
		CMapMesh* m_pNode;
		const DravikMeshTest::Built_t* m_pBuilt;
		std::pair<int, int> m_From, m_To;
		int m_nAddedA, m_nAddedB; // the added edge's vertices, -1 for none
	};
	const Case_t cases[] = {
		// Vertical edge of column i of the tube: (i, 8 + i); the ring of 8 is closed: 0 then 5 continues to 2.
		{"closed ring", tubeNode, &tube, {0, 8}, {5, 13}, 2, 10},
		// Rung i of a strip is (2i, 2i + 1): rungs 0 and 2 continue to rung 4.
		{"open ring", stripNode, &strip, {0, 1}, {4, 5}, 8, 9},
		{"open ring past its end", shortNode, &shortStrip, {0, 1}, {4, 5}, -1, -1},
		// Along row y = 2 of the grid (vertices 10 .. 14): not on the ring through the first, so the loop.
		{"open loop", gridNode, &grid, {10, 11}, {11, 12}, 12, 13},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CPolyEdgeSelectionSet set;
		set.SelectEdgeHandles(c.m_pNode, EdgesBetween(c.m_pNode, *c.m_pBuilt, {c.m_From}), SELECTION_MODE_ADD);
		set.SelectEdgeHandles(c.m_pNode, EdgesBetween(c.m_pNode, *c.m_pBuilt, {c.m_To}), SELECTION_MODE_ADD);
		ASSERT_EQ(set.GetCount(), 2);
		set.SelectNextInLoop();
		if (c.m_nAddedA < 0)
		{
			EXPECT_EQ(set.GetCount(), 2);
			continue;
		}
		ASSERT_EQ(set.GetCount(), 3);
		EXPECT_EQ(set.GetItem(2).m_hComponent, Edge(c.m_pNode, *c.m_pBuilt, c.m_nAddedA, c.m_nAddedB));
	}

	// The last two items on different meshes: nothing.
	CPolyEdgeSelectionSet apart;
	apart.SelectEdgeHandles(tubeNode, EdgesBetween(tubeNode, tube, {{0, 8}}), SELECTION_MODE_ADD);
	apart.SelectEdgeHandles(stripNode, EdgesBetween(stripNode, strip, {{0, 1}}), SELECTION_MODE_ADD);
	apart.SelectNextInLoop();
	EXPECT_EQ(apart.GetCount(), 2);
}

TEST_F(SelectionEdgeWalksTest, SelectLoopTakesWholeLoopsOrOnlyTheLastItemsOwn)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 4, &built);
	const auto all = AllEdges(grid);
	CPolyEdgeSelectionSet set;
	// One edge of row 2 and one of row 3.
	set.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{11, 12}}), SELECTION_MODE_ADD);
	set.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{16, 17}}), SELECTION_MODE_ADD);
	CPolyEdgeSelectionSet lastOnly;
	lastOnly.SelectFromSet(&set, SELECTION_MODE_REPLACE, 0);

	set.SelectLoop(SELECTION_MODE_ADD);
	EXPECT_EQ(set.GetCount(), 8);
	lastOnly.SelectLoop(true, SELECTION_MODE_REPLACE);
	CPolyEdgeSelectionSet row;
	row.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{15, 16}, {16, 17}, {17, 18}, {18, 19}}), SELECTION_MODE_ADD);
	EXPECT_EQ(IndicesOf(lastOnly, all), IndicesOf(row, all));
}

TEST_F(SelectionEdgeWalksTest, ConversionsFromFacesAndVertices)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 4, &built);
	CPolyFaceSelectionSet faces;
	// Two adjacent quads: faces (1, 1) and (2, 1).
	faces.SelectFaceHandles(grid, Pick(built.m_Faces, {5, 6}), SELECTION_MODE_REPLACE, false);
	CPolyVertexSelectionSet vertices;
	// The two ends of the interior edge (2, 2)-(3, 2).
	vertices.SelectVertexHandles(grid, Pick(built.m_Vertices, {12, 13}), SELECTION_MODE_REPLACE);

	struct Case_t
	{
		ISelectionSet* m_pFrom;
		int m_nConversion;
		int m_nCount; // -1: the set is left as it was
	};
	const Case_t cases[] = {
		{&faces, 1, 7}, {&faces, 2, 7}, {&faces, 3, 6},
		{&vertices, 1, 1}, {&vertices, 2, 7}, {&vertices, 3, -1},
		{&faces, 0, -1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "conversion " << c.m_nConversion << " from "
										<< c.m_pFrom->GetKindName());
		CPolyEdgeSelectionSet edges;
		edges.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{0, 1}}), SELECTION_MODE_ADD);
		edges.ConvertFromSelectionSet(c.m_pFrom, c.m_nConversion);
		if (c.m_nCount < 0)
		{
			ASSERT_EQ(edges.GetCount(), 1);
			EXPECT_EQ(edges.GetItem(0).m_hComponent, Edge(grid, built, 0, 1));
		}
		else
			EXPECT_EQ(edges.GetCount(), c.m_nCount);
	}
}

TEST_F(SelectionEdgeWalksTest, ItemsMoveToAReplacementOrCloneOfTheirMesh)
{
	CMapMesh* original = AddBox("original", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapMesh* copy = AddBox("copy", Vector(0, 0, 0), Vector(1, 1, 1));
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(original);
	CPolyEdgeSelectionSet all;
	all.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	CPolyEdgeSelectionSet set;
	CUtlVector<CMeshEdge> two;
	two.AddToTail(all.GetItem(3));
	two.AddToTail(all.GetItem(7));
	set.SetItems(two, SELECTION_MODE_REPLACE, 0);

	CPolyEdgeSelectionSet clone;
	clone.AddClonedItems(&set, original, copy);
	ASSERT_EQ(clone.GetCount(), 2);
	EXPECT_EQ(clone.GetItem(0).m_pNode, static_cast<CMapMeshBase*>(copy));
	EXPECT_EQ(clone.GetItem(0).m_hComponent, two[0].m_hComponent);
	EXPECT_EQ(clone.GetItem(0).m_hComponent.m_pList, &copy->GetMesh().GetTopology().m_HalfEdges);
	// Another kind of set, or a node that is no mesh, adds nothing.
	CPolyFaceSelectionSet faces;
	clone.AddClonedItems(&faces, original, copy);
	clone.AddClonedItems(&set, original, m_pDoc->GetWorld());
	EXPECT_EQ(clone.GetCount(), 2);

	set.ReplaceObject(original, copy);
	ASSERT_EQ(set.GetCount(), 2);
	EXPECT_FALSE(set.ContainsItemsOfObject(original));
	EXPECT_TRUE(set.ContainsItemsOfObject(copy));
	set.ReplaceObject(copy, m_pDoc->GetWorld());
	EXPECT_EQ(set.GetCount(), 2);
}

TEST_F(SelectionEdgeWalksTest, DeletingEdgesListsOnlyAMeshLeftEmpty)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 2, &built);
	CPolyEdgeSelectionSet set;
	set.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{3, 4}}), SELECTION_MODE_ADD);
	CUtlVector<CMapNode*> toRemove;
	set.DeleteSelectedItems(&toRemove);
	EXPECT_TRUE(set.IsEmpty());
	EXPECT_EQ(toRemove.Count(), 0);
	EXPECT_FALSE(grid->GetMesh().FindEdgeBetweenVertices(built.m_Vertices[3], built.m_Vertices[4]).HasIndex());

	CMapMesh* box = AddBox("box", Vector(5, 0, 0), Vector(6, 1, 1));
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(box);
	set.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	set.DeleteSelectedItems(&toRemove);
	EXPECT_TRUE(set.IsEmpty());
	ASSERT_EQ(toRemove.Count(), 1);
	EXPECT_EQ(toRemove[0], static_cast<CMapNode*>(box));
}
