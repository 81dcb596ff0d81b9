// Walks of the face and vertex selections (connected faces, face loops, vertex loops), copying selected faces, moving
// items between mesh nodes, and items whose handles no longer name a live component.
#include "componentselectiontestsupport.h"

#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/selection/gridsnapcontext.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include <mathlib/vmatrix.h>
#include <plinth0/utlstring.h>

using namespace ComponentSelectionTest;

// The sets in these tests are locals, separate from the document's own selection, so a walk starts
// from just the items a test puts in. Only the meshes belong to the document.
class SelectionComponentWalksTest : public ComponentSelectionDocTest
{
};

TEST_F(SelectionComponentWalksTest, ConnectedFacesStayOnTheirOwnMesh)
{
	CMapMesh* a = AddBox("a", Vector(0, 0, 0), Vector(1, 1, 1));
	// The second box touches the first at x = 1. A walk by position would cross over and end with
	// 12 faces; one through the mesh's own topology stops at 6.
	AddBox("b", Vector(1, 0, 0), Vector(2, 1, 1));
	CPolyFaceSelectionSet set;
	set.SelectFaceHandles(a, DravikMeshTest::List({a->GetMesh().GetFirstFace()}), SELECTION_MODE_ADD, false);
	set.SelectConnected();
	EXPECT_EQ(set.GetCount(), 6);
	for (const CMeshFace& item : set.GetItems())
		EXPECT_EQ(item.m_pNode, static_cast<CMapMeshBase*>(a));
}

// The walk goes on through hidden faces and adds only the shown ones: a hidden column of a 3 x 3 grid does not cut off
// the column behind it.
TEST_F(SelectionComponentWalksTest, ConnectedFacesReachPastAHiddenColumn)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 3, &built);
	// Faces are numbered row by row, so 1, 4 and 7 are the middle column, and 2, 5 and 8 can be
	// reached from face 0 only through it.
	grid->SetFaceFlags(Pick(built.m_Faces, {1, 4, 7}), 2, 1);
	CPolyFaceSelectionSet set;
	set.SelectFaceHandles(grid, Pick(built.m_Faces, {0}), SELECTION_MODE_ADD, false);
	set.SelectConnected();
	EXPECT_EQ(IndicesOf(set, built.m_Faces), (std::vector<int>{0, 2, 3, 5, 6, 8}));
}

// Two selected faces split a closed loop into two ways, and the one with fewer steps is taken.
// From 1 to 4 it is three steps upwards against five round the back; from 6 to 1 it is three steps
// over the seam, 6, 7, 0, 1, so the way must not be worked out from plain index order.
TEST_F(SelectionComponentWalksTest, FaceLoopsTakeTheShorterWayBetweenTwoFaces)
{
	DravikMeshTest::Built_t built;
	CMapMesh* tube = AddTube("tube", 8, &built);
	struct Case_t
	{
		const char* m_pszWhat;
		std::initializer_list<int> m_Selected;
		std::vector<int> m_Expected;
	};
	const Case_t cases[] = {
		{"one face: the whole loop", {2}, {0, 1, 2, 3, 4, 5, 6, 7}},
		{"two faces: the shorter way", {1, 4}, {1, 2, 3, 4}},
		{"two faces the other way round", {6, 1}, {0, 1, 6, 7}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		// A fresh set for each case keeps one loop from becoming the start of the next.
		CPolyFaceSelectionSet set;
		set.SelectFaceHandles(tube, Pick(built.m_Faces, c.m_Selected), SELECTION_MODE_ADD, false);
		set.SelectLoop(SELECTION_MODE_REPLACE);
		EXPECT_EQ(IndicesOf(set, built.m_Faces), c.m_Expected);
	}
}

// Faces 0 and 3 meet only at the middle vertex, yet they go into one mesh: the copy is made per
// source mesh, not per connected piece.
TEST_F(SelectionComponentWalksTest, ClonedFacesMakeOneMeshHoldingOnlyTheSelection)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 2, &built);
	CPolyFaceSelectionSet set;
	set.SelectFaceHandles(grid, Pick(built.m_Faces, {0, 3}), SELECTION_MODE_ADD, false);
	CUtlVector<CMapNode*> copies;
	// If the null stayed, the count below would be 2.
	copies.AddToTail(nullptr); // emptied first
	set.CloneSelectedItems(&copies, nullptr);
	ASSERT_EQ(copies.Count(), 1);
	CMapMesh* copy = copies[0] ? static_cast<CMapMesh*>(copies[0]->AsMapMesh()) : nullptr;
	ASSERT_NE(copy, nullptr);
	EXPECT_NE(copy, grid);
	EXPECT_EQ(copy->GetMesh().GetFaceCount(), 2);
	// The source's handles are looked up in the copy. The chosen faces keep their handle values
	// there, so a selection can be carried from one mesh to the other without a lookup table.
	EXPECT_TRUE(copy->GetMesh().GetTopology().IsFaceHandleValid(built.m_Faces[0]));
	EXPECT_TRUE(copy->GetMesh().GetTopology().IsFaceHandleValid(built.m_Faces[3]));
	// Cloning only reads the source, which keeps its four faces.
	EXPECT_EQ(grid->GetMesh().GetFaceCount(), 4);
}

TEST_F(SelectionComponentWalksTest, FacesAndVerticesMoveToAReplacementOrCloneOfTheirMesh)
{
	// Both boxes are built the same way, so a handle value taken from one names the matching
	// component in the other. Moving items between nodes depends on that match.
	CMapMesh* original = AddBox("original", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapMesh* copy = AddBox("copy", Vector(0, 0, 0), Vector(1, 1, 1));
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(original);

	CPolyFaceSelectionSet faces;
	faces.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	// A hidden face moves too.
	PolygonMeshHandleList_t first;
	// The face is hidden after it was selected, so it is already an item when the sets are moved.
	// A move that took only visible items would give 5.
	first.AddToTail(faces.GetItem(0).m_hComponent);
	original->SetFaceFlags(first, 2, 1);
	copy->SetFaceFlags(first, 2, 1);
	CPolyFaceSelectionSet clonedFaces;
	// Cloning has to come before ReplaceObject: it looks for items of the original in the source
	// set, and after the replacement there are none.
	clonedFaces.AddClonedItems(&faces, original, copy);
	EXPECT_EQ(clonedFaces.GetCount(), 6);
	faces.ReplaceObject(original, copy);
	EXPECT_EQ(faces.GetCount(), 6);
	EXPECT_FALSE(faces.ContainsItemsOfObject(original));
	// A handle also points to the table it indexes. Changing only the item's node would leave it
	// reading the original's faces.
	EXPECT_EQ(faces.GetItem(0).m_hComponent.m_pList, &copy->GetMesh().GetTopology().m_Faces);

	CPolyVertexSelectionSet vertices;
	vertices.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	CPolyVertexSelectionSet clonedVertices;
	// By now the face set holds items of the copy, so the node asked for does match. Only the kind
	// of the set makes the call add nothing.
	clonedVertices.AddClonedItems(&faces, copy, original); // another kind of set: nothing
	EXPECT_TRUE(clonedVertices.IsEmpty());
	clonedVertices.AddClonedItems(&vertices, original, copy);
	EXPECT_EQ(clonedVertices.GetCount(), 8);
	vertices.ReplaceObject(original, copy);
	EXPECT_EQ(vertices.GetCount(), 8);
	EXPECT_TRUE(vertices.ContainsItemsOfObject(copy));
	EXPECT_FALSE(vertices.ContainsItemsOfObject(original));
}

TEST_F(SelectionComponentWalksTest, VertexLoopsFollowTheEdgesBetweenSelectedVertices)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 4, &built);
	CPolyVertexSelectionSet set;
	// Neighbours on row 2: the row's loop, border to border.
	set.SelectVertexHandles(grid, Pick(built.m_Vertices, {11, 12}), SELECTION_MODE_ADD);
	// The edge between 11 and 12 gives the loop its direction. Row 2 holds vertices 10 to 14, and
	// the columns through the two vertices are not followed.
	set.SelectLoop(SELECTION_MODE_ADD);
	EXPECT_EQ(IndicesOf(set, built.m_Vertices), (std::vector<int>{10, 11, 12, 13, 14}));
	// Vertices joined by no edge lead nowhere.
	CPolyVertexSelectionSet apart;
	// These are opposite corners of the grid. With no edge between them there is no direction to
	// walk, and the set keeps the two it had.
	apart.SelectVertexHandles(grid, Pick(built.m_Vertices, {0, 24}), SELECTION_MODE_ADD);
	apart.SelectLoop(SELECTION_MODE_ADD);
	EXPECT_EQ(apart.GetCount(), 2);
}

namespace
{
// Handles a stored selection can bring: a slot past the end of the table, the invalid index, a live slot with
// another serial, and a live handle of the mesh (kept, so the operations have something to work on).
std::vector<ComponentHandleWithListPointer_t> StaleHandles(const ComponentHandleWithListPointer_t& live)
{
	// Copying the live handle keeps its table pointer, so the stale ones look right apart from
	// their number and can be told only by checking that number against the table.
	ComponentHandleWithListPointer_t pastEnd = live, invalid = live, reissued = live;
	pastEnd.m_nHandle = 0x3FFFF0u;
	invalid.m_nHandle = POLYGONMESH_INDEX_MASK;
	// Adding whole serial steps leaves the slot index as it was. A check of the index range alone
	// would accept this handle; the serial has to be compared too.
	reissued.m_nHandle = live.m_nHandle + POLYGONMESH_SERIAL_STEP * 3;
	return {pastEnd, invalid, reissued};
}

// Runs every operation that reads the items' handles; with a stale item among them none may read a mesh table
// through it (the sanitizers see it), and what comes out is what the live items alone give.
template <class Set>
void RunEveryOperation(Set& set)
{
	CUtlString text;
	set.Describe(&text);
	Vector p;
	BoundingBox_t box;
	// These per-item reads are made for stale items as well, by index, with no validity check
	// before them.
	for (int i = 0; i < set.GetCount(); ++i)
	{
		set.GetItemPosition(i, &p);
		set.GetItemWorldBounds(i, &box);
		set.GetItemLocalBounds(i, &box);
	}
	VMatrix frame;
	set.GetLocalFrame(&frame);
	set.RecomputeBounds();
	set.SelectNextInLoop();
	// The operation and the matrix are both applied between begin and end, so the grouping made
	// from the items is exercised with stale ones among them.
	set.BeginItemTransform(TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN);
	TransformOperation_t operation;
	operation.m_nFlags = TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN | TRANSFORM_OPERATION_SCALE;
	set.ApplyTransformOperation(operation, nullptr);
	VMatrix identity;
	SetIdentityVMatrix(identity);
	set.TransformItems(&identity, 0, nullptr);
	set.EndItemTransform();
	// From here on the calls change which items are selected, so the count after them is no longer
	// the count the caller put in.
	set.SelectLoop(SELECTION_MODE_ADD);
	set.GrowSelection();
	set.ShrinkSelection();
	GridSnapContext grid;
	grid.m_flSpacing = 1.0f;
	// Snapping can weld vertices and so shorten the set. Nothing after it relies on the number of
	// items left.
	set.SnapToGrid(grid);
}
} // namespace

TEST_F(SelectionComponentWalksTest, StaleHandlesAreRefusedBeforeAnyMeshTableIsRead)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 2, &built);
	const CDravikPolyMesh& mesh = grid->GetMesh();
	// Vertices 0 and 1 are neighbours, so the edge exists. The edge items are built from this
	// handle only after the face operations have run on the same mesh.
	const EdgeHandle_t liveEdge = mesh.FindEdgeBetweenVertices(built.m_Vertices[0], built.m_Vertices[1]);

	{
		SCOPED_TRACE("faces");
		CUtlVector<CMeshFace> items;
		// The live item goes in first, which is why the validity loops start at 1.
		items.AddToTail(CMeshFace(grid, built.m_Faces[0]));
		for (const auto& stale : StaleHandles(built.m_Faces[0]))
			items.AddToTail(CMeshFace(grid, stale));
		CPolyFaceSelectionSet set;
		// AssignItems takes the list as it is, stale items included; that is what lets them reach
		// the operations below.
		set.AssignItems(items);
		for (int i = 1; i < items.Count(); ++i)
			EXPECT_FALSE(set.IsItemValid(items[i]));
		RunEveryOperation(set);
		set.RemoveInvalidItems();
		// No count is expected, because the operations may have grown or shrunk the set. What must
		// hold is that no dead handle outlives RemoveInvalidItems.
		for (const CMeshFace& item : set.GetItems())
			EXPECT_TRUE(item.IsValid());
	}
	{
		SCOPED_TRACE("edges");
		CUtlVector<CMeshEdge> items;
		items.AddToTail(CMeshEdge(grid, liveEdge));
		for (const auto& stale : StaleHandles(liveEdge))
			items.AddToTail(CMeshEdge(grid, stale));
		CPolyEdgeSelectionSet set;
		set.AssignItems(items);
		for (int i = 1; i < items.Count(); ++i)
			EXPECT_FALSE(set.IsItemValid(items[i]));
		CUtlString text;
		// This comes before RunEveryOperation, which changes the selection. The count covers one
		// live and three stale edges, while the shape comes from the live one.
		set.Describe(&text);
		EXPECT_STREQ(text.Get(), "4 edges (list)"); // the shape is read from the live edge alone
		RunEveryOperation(set);
		set.RemoveInvalidItems();
		for (const CMeshEdge& item : set.GetItems())
			EXPECT_TRUE(item.IsValid());
	}
	{
		SCOPED_TRACE("vertices");
		CUtlVector<CMeshVertex> items;
		items.AddToTail(CMeshVertex(grid, built.m_Vertices[4]));
		for (const auto& stale : StaleHandles(built.m_Vertices[4]))
			items.AddToTail(CMeshVertex(grid, stale));
		CPolyVertexSelectionSet set;
		set.AssignItems(items);
		for (int i = 1; i < items.Count(); ++i)
		{
			EXPECT_FALSE(set.IsItemValid(items[i]));
			// Whether a vertex is shown depends on the faces around it, and finding those means
			// reading the mesh through the handle. The stale handle has to be refused before that.
			EXPECT_FALSE(set.IsItemVisible(items[i]));
		}
		RunEveryOperation(set);
		set.RemoveInvalidItems();
		for (const CMeshVertex& item : set.GetItems())
			EXPECT_TRUE(item.IsValid());
	}
}

TEST_F(SelectionComponentWalksTest, ItemsAreShownWhileAFaceBesideThemIsShown)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 2, &built);
	// Face 0 spans vertices 0, 1, 4, 3; hiding it hides what only it touches.
	grid->SetFaceFlags(Pick(built.m_Faces, {0}), 2, 1);
	CPolyFaceSelectionSet faces;
	CPolyEdgeSelectionSet edges;
	CPolyVertexSelectionSet vertices;
	const CMeshFace hiddenFace(grid, built.m_Faces[0]);
	// The edge from 0 to 1 lies on the grid's border with only face 0 beside it. The edge from 1
	// to 4 also borders face 1, which is still shown.
	const CMeshEdge borderOfHidden(grid, EdgesBetween(grid, built, {{0, 1}})[0]);
	const CMeshEdge besideShown(grid, EdgesBetween(grid, built, {{1, 4}})[0]);
	// The handle is live and only the node is missing, so the answer must come from checking the
	// node first.
	const CMeshEdge edgeWithoutNode(nullptr, besideShown.m_hComponent);
	const CMeshVertex cornerOfHidden(grid, built.m_Vertices[0]);
	const CMeshVertex sharedVertex(grid, built.m_Vertices[4]);
	const CMeshVertex vertexWithoutNode(nullptr, built.m_Vertices[4]);
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bShown, m_bExpectShown;
		bool m_bValid, m_bExpectValid;
	};
	// The sets are empty: both questions are about the item passed in, not about membership.
	// Hiding and validity are separate, so items of the hidden face are not shown yet remain valid
	// and keep their place in a selection.
	const Case_t cases[] = {
		{"hidden face", faces.IsItemVisible(hiddenFace), false, faces.IsItemValid(hiddenFace), true},
		{"edge only the hidden face borders", edges.IsItemVisible(borderOfHidden), false,
			edges.IsItemValid(borderOfHidden), true},
		{"edge between the hidden face and a shown one", edges.IsItemVisible(besideShown), true,
			edges.IsItemValid(besideShown), true},
		{"edge without a node", edges.IsItemVisible(edgeWithoutNode), false, edges.IsItemValid(edgeWithoutNode), false},
		{"vertex of the hidden face alone", vertices.IsItemVisible(cornerOfHidden), false,
			vertices.IsItemValid(cornerOfHidden), true},
		{"vertex shared with a shown face", vertices.IsItemVisible(sharedVertex), true,
			vertices.IsItemValid(sharedVertex), true},
		{"vertex without a node", vertices.IsItemVisible(vertexWithoutNode), false,
			vertices.IsItemValid(vertexWithoutNode), false},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		EXPECT_EQ(c.m_bShown, c.m_bExpectShown);
		EXPECT_EQ(c.m_bValid, c.m_bExpectValid);
	}

	// A mesh outside the document (no parent) holds no valid items, live as its components are.
	CMapMesh* loose = NewMesh("loose");
	// This fills the mesh with geometry but does not add it to the document, unlike the AddGrid
	// used above.
	const DravikMeshTest::Built_t looseBuilt = ComponentSelectionTest::FillGrid(loose, 1);
	// The item's own IsValid looks at its handle and passes here. The set's IsItemValid also wants
	// the mesh to be in the document, so the two can disagree about one item.
	EXPECT_TRUE(CMeshVertex(loose, looseBuilt.m_Vertices[0]).IsValid());
	EXPECT_FALSE(vertices.IsItemValid(CMeshVertex(loose, looseBuilt.m_Vertices[0])));
	EXPECT_FALSE(edges.IsItemValid(CMeshEdge(loose, EdgesBetween(loose, looseBuilt, {{0, 1}})[0])));
	EXPECT_FALSE(faces.IsItemValid(CMeshFace(loose, looseBuilt.m_Faces[0])));
}
