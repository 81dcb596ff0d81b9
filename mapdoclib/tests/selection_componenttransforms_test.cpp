// Frames, item geometry, interactive transforms and grid snapping of the face, edge and vertex selections.
#include "componentselectiontestsupport.h"

#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/selection/gridsnapcontext.h>
#include <mapdoclib/selection/meshtransformationbaseline.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include <mathlib/vmatrix.h>

using namespace ComponentSelectionTest;
using MapMeshTest::ExpectNear;

namespace
{
Vector PositionOf(const CMapMesh* node, const VertexHandle_t& vertex)
{
	return DravikMeshTest::Position(node->GetMesh(), vertex);
}
} // namespace

// Expected positions here rest on how the grids are numbered: vertices run row by row from (0, 0,
// 0) in unit steps, so in a grid of size 4, with five vertices to a row, vertex 4 is (4, 0, 0) and
// vertex 23 is (3, 4, 0). In a grid of size 2, vertex 4 is the middle one.
class SelectionComponentTransformsTest : public ComponentSelectionDocTest
{
};

// Only the first end is rounded to the grid, and it fixes the line: (1, 1, 0) rounds to (0, 0, 0),
// and the direction (29, 2, 0) is longest in x. Both ends then drop onto that line and keep their
// own x. Rounding the ends one by one would give x = 0 and x = 32 instead of 1 and 30.
TEST_F(SelectionComponentTransformsTest, AnEdgeSnapsOntoTheGridLineThroughItsFirstEnd)
{
	CMapMesh* node = NewMesh("quad");
	const DravikMeshTest::Built_t built = DravikMeshTest::Build(node->GetMesh(),
		{Vector(1, 1, 0), Vector(30, 3, 0), Vector(30, 40, 0), Vector(1, 40, 0)}, {{0, 1, 2, 3}});
	// The mesh must be in the document before it is selected from, since a component set counts
	// items of a mesh without a parent as invalid.
	m_pDoc->AddObject(node);
	CPolyEdgeSelectionSet set;
	set.SelectEdgeHandles(node, EdgesBetween(node, built, {{0, 1}}), SELECTION_MODE_ADD);
	GridSnapContext grid;
	grid.m_flSpacing = 16.0f;
	set.SnapToGrid(grid);
	// The anchor is (0, 0, 0), the edge runs mostly along x: it lands on the x axis.
	ExpectNear(PositionOf(node, built.m_Vertices[0]), Vector(1, 0, 0));
	ExpectNear(PositionOf(node, built.m_Vertices[1]), Vector(30, 0, 0));
	// This corner belongs to no selected edge, so it stays although it is off the 16-unit grid
	// too.
	ExpectNear(PositionOf(node, built.m_Vertices[2]), Vector(30, 40, 0));
	EXPECT_EQ(set.GetCount(), 1);
	// The pivot follows the snapped edge to its middle: (1 + 30) / 2 = 15.5.
	ExpectNear(*set.GetPivot(), Vector(15.5f, 0, 0));
}

// Unlike an edge, vertices are rounded one by one, so two of them can land on the same point. They
// are then welded in the mesh, and the set must end with one live item rather than two, one of
// them naming a vertex that is gone.
TEST_F(SelectionComponentTransformsTest, VerticesThatSnapTogetherMergeIntoOneSelectedVertex)
{
	CMapMesh* node = NewMesh("strip");
	const DravikMeshTest::Built_t built = DravikMeshTest::QuadStrip(node->GetMesh(), 2);
	m_pDoc->AddObject(node);
	CPolyVertexSelectionSet set;
	// (0, 0, 0) and (1, 0, 0) both snap to the origin on a 16-unit grid.
	set.SelectVertexHandles(node, Pick(built.m_Vertices, {0, 2}), SELECTION_MODE_ADD);
	GridSnapContext grid;
	grid.m_flSpacing = 16.0f;
	set.SnapToGrid(grid);
	ASSERT_EQ(set.GetCount(), 1);
	Vector p;
	set.GetItemPosition(0, &p);
	ExpectNear(p, Vector(0, 0, 0));
	// Two quads in a strip have six vertices, and the weld takes one.
	EXPECT_EQ(node->GetMesh().GetVertexCount(), 5);
	// The unselected (0, 1, 0) would round to the origin as well. It neither moves nor joins the
	// weld.
	ExpectNear(PositionOf(node, built.m_Vertices[1]), Vector(0, 1, 0));
}

TEST_F(SelectionComponentTransformsTest, AFaceGroupMovesByItsShortestOffsetToTheGrid)
{
	GridSnapContext grid;
	grid.m_flSpacing = 1.0f;
	struct Case_t
	{
		Vector m_vMins, m_vMaxs;
		Vector m_vExpectedMins, m_vExpectedMaxs;
	};
	const Case_t cases[] = {
		// x = 0.25 is 0.25 off the grid, x = 1.5 is 0.5 off: the whole box moves by -0.25.
		{Vector(0.25f, 0, 0), Vector(1.5f, 1, 1), Vector(0, 0, 0), Vector(1.25f, 1, 1)},
		// Already on the grid: nothing moves.
		{Vector(2, 0, 0), Vector(3, 1, 1), Vector(2, 0, 0), Vector(3, 1, 1)},
	};
	for (const Case_t& c : cases)
	{
		CMapMesh* box = AddBox("box", c.m_vMins, c.m_vMaxs);
		CUtlVector<CMapNode*> nodes;
		nodes.AddToTail(box);
		CPolyFaceSelectionSet set;
		// Selecting a mesh node in a face set takes its faces, six for a box. The boxes of earlier
		// cases remain in the document but are not in the node list, so they stay out of the set.
		set.SelectObjects(nodes, SELECTION_MODE_REPLACE);
		set.SnapToGrid(grid);
		Vector mins, maxs;
		box->GetMesh().GetBounds(&mins, &maxs, nullptr, nullptr, nullptr);
		ExpectNear(mins, c.m_vExpectedMins);
		ExpectNear(maxs, c.m_vExpectedMaxs);
		EXPECT_EQ(set.GetCount(), 6);
	}
}

// The same upward matrix is applied twice, and only the operation flags differ. They alone decide
// whether the pivot goes along; the matrix is not examined to see that it is a pure translation.
TEST_F(SelectionComponentTransformsTest, MovingCarriesThePivotScalingAndRotatingKeepIt)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 2, &built);
	CPolyEdgeSelectionSet set;
	set.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{0, 1}}), SELECTION_MODE_ADD);
	set.ResetPivot();
	const Vector before = *set.GetPivot();
	const VMatrix up = TranslationVMatrix(Vector(0, 0, 2));
	set.TransformItems(&up, TRANSFORM_OPERATION_SCALE, nullptr);
	ExpectNear(*set.GetPivot(), before);
	set.TransformItems(&up, 0, nullptr);
	ExpectNear(*set.GetPivot(), before + Vector(0, 0, 2));
	// Both calls moved the vertices, 2 + 2 = 4, including the one that left the pivot behind.
	// Without an open item transform, a call starts from the current positions.
	ExpectNear(PositionOf(grid, built.m_Vertices[0]), Vector(0, 0, 4));
	// Vertex 2 is on the same row but is no end of the selected edge.
	ExpectNear(PositionOf(grid, built.m_Vertices[2]), Vector(2, 0, 0));
}

TEST_F(SelectionComponentTransformsTest, PerGroupOperationsWorkAboutEachGroupsOwnFrame)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 4, &built);
	CPolyEdgeSelectionSet edges;
	// Two edges that share no vertex: (0, 0)-(1, 0) and (3, 4)-(4, 4).
	edges.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{0, 1}, {23, 24}}), SELECTION_MODE_ADD);
	// The groups are made here and last until EndItemTransform. The flag asks for one group per
	// connected piece, so two edges without a common vertex give two groups.
	edges.BeginItemTransform(TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN);
	ASSERT_EQ(edges.GetTransformGroups().Count(), 2);
	TransformOperation_t doubled;
	doubled.m_nFlags = TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN | TRANSFORM_OPERATION_SCALE;
	doubled.m_vScale = Vector(2, 2, 2);
	edges.ApplyTransformOperation(doubled, nullptr);
	edges.EndItemTransform();
	EXPECT_EQ(edges.GetTransformGroups().Count(), 0);
	// The first edge doubles about its middle (0.5, 0, 0): x = 0 goes to -0.5 and x = 1 to 1.5.
	// The second doubles about (3.5, 4, 0), so 3 goes to 2.5 and 4 to 4.5. About one common
	// centre, (2, 2, 0), vertex 0 would end at (-2, -2, 0).
	ExpectNear(PositionOf(grid, built.m_Vertices[0]), Vector(-0.5f, 0, 0));
	ExpectNear(PositionOf(grid, built.m_Vertices[1]), Vector(1.5f, 0, 0));
	ExpectNear(PositionOf(grid, built.m_Vertices[23]), Vector(2.5f, 4, 0));
	ExpectNear(PositionOf(grid, built.m_Vertices[24]), Vector(4.5f, 4, 0));

	// Without the group flag a rotation turns about the operation's pivot: (4, 0) a quarter turn about (3, 0).
	CPolyVertexSelectionSet vertices;
	vertices.SelectVertexHandles(grid, Pick(built.m_Vertices, {4}), SELECTION_MODE_ADD);
	TransformOperation_t turn;
	turn.m_nFlags = TRANSFORM_OPERATION_ROTATE;
	VMatrix rotation;
	VMatrixRotationAboutAxis(rotation, Vector(0, 0, 1), 90.0f);
	// The operation's matrix has three rows of four columns, so the last row of the VMatrix is
	// left out.
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 4; ++c)
			turn.m_Matrix[r][c] = rotation[r][c];
	}
	turn.m_Matrix[0][3] = 50.0f; // the record's translation takes no part
	turn.m_vPivot = Vector(3, 0, 0);
	// No begin or end call surrounds this one: an operation can also be applied on its own. The
	// offset from the pivot, (1, 0, 0), turns to (0, 1, 0), which gives (3, 1, 0); using the
	// stored 50 would have put x at 53.
	vertices.ApplyTransformOperation(turn, nullptr);
	ExpectNear(PositionOf(grid, built.m_Vertices[4]), Vector(3, 1, 0));

	// Faces pushed out along their normal by the third value.
	CMapMesh* box = AddBox("box", Vector(10, 0, 0), Vector(11, 1, 1));
	CPolyFaceSelectionSet top;
	PolygonMeshHandleList_t boxFaces;
	// Handles come only from walking the mesh, and the test depends on the walk's order: the
	// second face has to be the one facing up, or the top would not rise from 1 to 3.
	for (FaceHandle_t f = box->GetMesh().GetFirstFace(); f.HasIndex(); f = box->GetMesh().GetNextFace(f))
		boxFaces.AddToTail(f);
	top.SelectFaceHandles(box, Pick(std::vector<ComponentHandleWithListPointer_t>(boxFaces.begin(), boxFaces.end()),
		{1}), SELECTION_MODE_ADD, false);
	TransformOperation_t offset;
	offset.m_nOperationKind = TRANSFORM_OPERATION_KIND_OFFSET;
	offset.m_nFlags = TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN;
	offset.m_vTranslation = Vector(0, 0, 2);
	top.ApplyTransformOperation(offset, nullptr);
	Vector mins, maxs;
	box->GetMesh().GetBounds(&mins, &maxs, nullptr, nullptr, nullptr);
	ExpectNear(maxs, Vector(11, 1, 3));
}

TEST_F(SelectionComponentTransformsTest, FramesAndItemBoundsFollowTheComponents)
{
	DravikMeshTest::Built_t built;
	CMapMesh* grid = AddGrid("grid", 2, &built);
	CPolyEdgeSelectionSet edges;
	VMatrix frame;
	// An empty set still fills the frame, with the identity at the origin, so callers need no
	// check of their own before using it.
	edges.GetLocalFrame(&frame);
	ExpectNear(Vector(frame[0][3], frame[1][3], frame[2][3]), Vector(0, 0, 0));
	EXPECT_FLOAT_EQ(frame[0][0], 1.0f);
	edges.SelectEdgeHandles(grid, EdgesBetween(grid, built, {{0, 1}}), SELECTION_MODE_ADD);
	edges.GetLocalFrame(&frame);
	// The fourth column holds the frame's origin, here the middle of the edge from (0, 0, 0) to
	// (1, 0, 0).
	ExpectNear(Vector(frame[0][3], frame[1][3], frame[2][3]), Vector(0.5f, 0, 0));
	EXPECT_FLOAT_EQ(frame[3][3], 1.0f);

	BoundingBox_t box;
	edges.GetItemWorldBounds(0, &box);
	ExpectNear(box.m_vMinBounds, Vector(0, 0, 0));
	ExpectNear(box.m_vMaxBounds, Vector(1, 0, 0));
	edges.GetItemLocalBounds(0, &box);
	ExpectNear(box.m_vMaxBounds, Vector(1, 0, 0));

	CPolyVertexSelectionSet vertices;
	vertices.SelectVertexHandles(grid, Pick(built.m_Vertices, {4}), SELECTION_MODE_ADD);
	vertices.GetItemWorldBounds(0, &box);
	// A single vertex gives a box of no size, with both corners at its position.
	ExpectNear(box.m_vMinBounds, Vector(1, 1, 0));
	ExpectNear(box.m_vMaxBounds, Vector(1, 1, 0));

	CPolyFaceSelectionSet faces;
	faces.SelectFaceHandles(grid, Pick(built.m_Faces, {3}), SELECTION_MODE_ADD, false);
	faces.GetItemWorldBounds(0, &box);
	ExpectNear(box.m_vMinBounds, Vector(1, 1, 0));
	ExpectNear(box.m_vMaxBounds, Vector(2, 2, 0));
	faces.GetLocalFrame(&frame);
	ExpectNear(Vector(frame[0][3], frame[1][3], frame[2][3]), Vector(1.5f, 1.5f, 0));
	// Out of range: an empty box.
	faces.GetItemWorldBounds(5, &box);
	// The box still held the bounds of face 3, so this also shows that a bad index overwrites the
	// caller's box instead of leaving old values in it.
	EXPECT_FALSE(box.IsValid());
}

// The distinct nodes of component items, as transforms, baselines and conversions gather them: first-seen order, a
// null node once, and the nodes the list already holds kept in front and not repeated.
TEST_F(SelectionComponentTransformsTest, ItemNodesAreCollectedOnceInFirstSeenOrder)
{
	CMapMesh* a = NewMesh("a");
	CMapMesh* b = NewMesh("b");
	CMapMesh* c = NewMesh("c");
	CUtlVector<MeshComponentItem_t> items;
	// The casts give the braced list one element type; a bare nullptr beside CMapMesh pointers
	// would not compile. The handles stay empty because only the nodes matter to the gathering.
	for (CMapMesh* node : {a, b, a, static_cast<CMapMesh*>(nullptr), c, b, static_cast<CMapMesh*>(nullptr), a})
		items.AddToTail(MeshComponentItem_t(node, ComponentHandleWithListPointer_t{}));
	CUtlVector<CMapNode*> nodes;
	CollectItemNodes(items, nodes);
	// Eight items name four different nodes, null counting as one of them.
	ASSERT_EQ(nodes.Count(), 4);
	EXPECT_EQ(nodes[0], a);
	EXPECT_EQ(nodes[1], b);
	EXPECT_EQ(nodes[2], nullptr);
	EXPECT_EQ(nodes[3], c);

	// The list is added to, not cleared: c keeps its place in front, and its later turn among the
	// items adds nothing.
	CUtlVector<CMapNode*> seeded;
	seeded.AddToTail(c);
	CollectItemNodes(items, seeded);
	ASSERT_EQ(seeded.Count(), 4);
	EXPECT_EQ(seeded[0], c);
	EXPECT_EQ(seeded[1], a);
	EXPECT_EQ(seeded[2], b);
	EXPECT_EQ(seeded[3], nullptr);
}
