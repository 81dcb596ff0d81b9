// Conversions between face, edge and vertex selections on a 4 x 4 grid of quads.
#include "componentselectiontestsupport.h"

#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>

class SelectionConversionsTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		NewDocument();
		m_pMesh = NewMesh("grid");
		// Vertex (x, y) is y * 5 + x; face (x, y) is y * 4 + x.
		m_Built = ComponentSelectionTest::FillGrid(m_pMesh, 4);
		m_pDoc->AddObject(m_pMesh);
		// The middle 2 x 2 patch of faces.
		CUtlVector<FaceHandle_t> patch;
		for (int f : {5, 6, 9, 10})
			patch.AddToTail(m_Built.m_Faces[size_t(f)]);
		m_Faces.SelectFaceHandles(m_pMesh, patch, SELECTION_MODE_REPLACE, false);
	}
	CMapMesh* m_pMesh = nullptr;
	DravikMeshTest::Built_t m_Built;
	CPolyFaceSelectionSet m_Faces;
};

TEST_F(SelectionConversionsTest, FacesToEdgesAndVertices)
{
	CPolyEdgeSelectionSet edges;
	edges.ConvertFromSelectionSet(&m_Faces, 2);
	EXPECT_EQ(edges.GetCount(), 12);
	edges.ConvertFromSelectionSet(&m_Faces, 3);
	EXPECT_EQ(edges.GetCount(), 8); // the border of the patch
	edges.ConvertFromSelectionSet(&m_Faces, 0);
	EXPECT_EQ(edges.GetCount(), 8);

	CPolyVertexSelectionSet vertices;
	vertices.ConvertFromSelectionSet(&m_Faces, 2);
	EXPECT_EQ(vertices.GetCount(), 9);
	vertices.ConvertFromSelectionSet(&m_Faces, 3);
	EXPECT_EQ(vertices.GetCount(), 8); // the 8 outer vertices, not the middle one
	for (const CMeshVertex& item : vertices.GetItems())
		EXPECT_NE(item.m_hComponent, m_Built.m_Vertices[12]);
}

TEST_F(SelectionConversionsTest, EdgesAndVerticesBackToFaces)
{
	CPolyEdgeSelectionSet edges;
	edges.ConvertFromSelectionSet(&m_Faces, 2);
	CPolyFaceSelectionSet faces;
	// Conversion 1: faces whose every edge is selected; 2: every face touching a selected edge.
	faces.ConvertFromSelectionSet(&edges, 1);
	EXPECT_EQ(faces.GetCount(), 4);
	faces.ConvertFromSelectionSet(&edges, 2);
	EXPECT_EQ(faces.GetCount(), 12);

	CPolyVertexSelectionSet vertices;
	vertices.ConvertFromSelectionSet(&m_Faces, 2);
	faces.ConvertFromSelectionSet(&vertices, 1);
	EXPECT_EQ(faces.GetCount(), 4);
	faces.ConvertFromSelectionSet(&vertices, 2);
	EXPECT_EQ(faces.GetCount(), 16);

	// Vertices to edges: both ends selected (1) or any end (2); 3 leaves the set untouched.
	edges.ConvertFromSelectionSet(&vertices, 1);
	EXPECT_EQ(edges.GetCount(), 12);
	edges.ConvertFromSelectionSet(&vertices, 2);
	EXPECT_EQ(edges.GetCount(), 24);
	edges.ConvertFromSelectionSet(&vertices, 3);
	EXPECT_EQ(edges.GetCount(), 24);
	CPolyVertexSelectionSet fromEdges;
	fromEdges.ConvertFromSelectionSet(&edges, 3);
	EXPECT_EQ(fromEdges.GetCount(), 0);
	// The 3 x 3 block and the ends of its outward edges: the outer ring without the grid's four corners.
	fromEdges.ConvertFromSelectionSet(&edges, 2);
	EXPECT_EQ(fromEdges.GetCount(), 9 + 12);
}

TEST_F(SelectionConversionsTest, InvertingKeepsToTheMeshesInvolved)
{
	CMapMesh* box = AddBox("box", Vector(10, 0, 0), Vector(11, 1, 1));
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(box);
	CPolyEdgeSelectionSet edges;
	edges.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	ASSERT_EQ(edges.GetCount(), 12);
	const CMeshEdge first = edges.GetItem(0);
	CUtlVector<CMeshEdge> one;
	one.AddToTail(first);
	edges.AssignItems(one);
	edges.InvertSelection();
	EXPECT_EQ(edges.GetCount(), 11);
	EXPECT_FALSE(edges.ContainsItem(first));

	m_Faces.InvertSelection();
	EXPECT_EQ(m_Faces.GetCount(), 12); // the grid's 16 faces less the patch; the box is not involved
}

TEST_F(SelectionConversionsTest, DeletingListsOnlyMeshesLeftEmpty)
{
	CUtlVector<CMapNode*> toRemove;
	toRemove.AddToTail(nullptr); // not emptied first: the caller's list grows
	m_Faces.DeleteSelectedItems(&toRemove);
	EXPECT_TRUE(m_Faces.IsEmpty());
	EXPECT_EQ(m_pMesh->GetMesh().GetFaceCount(), 12);
	EXPECT_EQ(toRemove.Count(), 1);

	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(m_pMesh);
	CPolyVertexSelectionSet vertices;
	vertices.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	vertices.DeleteSelectedItems(&toRemove);
	EXPECT_TRUE(vertices.IsEmpty());
	ASSERT_EQ(toRemove.Count(), 2);
	EXPECT_EQ(toRemove[1], static_cast<CMapNode*>(m_pMesh));
}

// An object selection converts to components only with conversion 1 or 2 (every component of its meshes); the
// border conversion has no meaning for whole nodes and leaves the component set as it was.
TEST_F(SelectionConversionsTest, ObjectSelectionConvertsOnlyWithConversionOneOrTwo)
{
	CObjectSelectionSet objects;
	CMapNode* node = m_pMesh;
	objects.ModifySelection(&node, 1, SELECTION_MODE_ADD, 0);
	ASSERT_EQ(objects.GetCount(), 1);

	struct Case_t
	{
		int m_nConversion;
		int m_nFaces, m_nEdges, m_nVertices;
	};
	// Before each conversion the sets hold the patch's 4 faces, 12 edges and 9 vertices; the grid has 16, 40, 25.
	const Case_t cases[] = {
		{1, 16, 40, 25},
		{2, 16, 40, 25},
		{3, 4, 12, 9},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nConversion);
		CPolyFaceSelectionSet faces;
		faces.ConvertFromSelectionSet(&m_Faces, 1);
		CPolyEdgeSelectionSet edges;
		edges.ConvertFromSelectionSet(&m_Faces, 2);
		CPolyVertexSelectionSet vertices;
		vertices.ConvertFromSelectionSet(&m_Faces, 2);
		ASSERT_EQ(faces.GetCount(), 4);
		ASSERT_EQ(edges.GetCount(), 12);
		ASSERT_EQ(vertices.GetCount(), 9);

		faces.ConvertFromSelectionSet(&objects, c.m_nConversion);
		edges.ConvertFromSelectionSet(&objects, c.m_nConversion);
		vertices.ConvertFromSelectionSet(&objects, c.m_nConversion);
		EXPECT_EQ(faces.GetCount(), c.m_nFaces);
		EXPECT_EQ(edges.GetCount(), c.m_nEdges);
		EXPECT_EQ(vertices.GetCount(), c.m_nVertices);
	}
}

namespace
{
// Replacing a set's items with its own items (taking them from itself, or converting it from itself) keeps them.
template <class Set>
void ExpectReplacingFromItselfKeepsTheItems(Set& set, int expected)
{
	ASSERT_EQ(set.GetCount(), expected);
	const auto before = set.GetItems();
	set.SelectFromSet(&set, SELECTION_MODE_REPLACE, 0);
	EXPECT_EQ(set.GetCount(), expected);
	set.ConvertFromSelectionSet(&set, 2);
	ASSERT_EQ(set.GetCount(), expected);
	for (int i = 0; i < expected; ++i)
		EXPECT_TRUE(set.ContainsItem(before[i]));
}
} // namespace

TEST_F(SelectionConversionsTest, ReplacingASetFromItselfKeepsItsItems)
{
	ExpectReplacingFromItselfKeepsTheItems(m_Faces, 4);
	CPolyEdgeSelectionSet edges;
	edges.ConvertFromSelectionSet(&m_Faces, 2);
	ExpectReplacingFromItselfKeepsTheItems(edges, 12);
	CPolyVertexSelectionSet vertices;
	vertices.ConvertFromSelectionSet(&m_Faces, 2);
	ExpectReplacingFromItselfKeepsTheItems(vertices, 9);
}
