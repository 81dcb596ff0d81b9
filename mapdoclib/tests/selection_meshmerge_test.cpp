// Welding mesh nodes along matching open edges: the match rule, the grouping through chains of matches, the
// removal of the merged-away nodes and the edge merges inside the resulting mesh.
#include "mapmeshtestsupport.h"

#include <mapdoclib/selection/meshmerge.h>

namespace
{
// Box faces by side, wound outwards, over the corner numbering of DravikMeshTest::Box.
enum BoxSide_t
{
	SIDE_NEG_Z,
	SIDE_POS_Z,
	SIDE_NEG_Y,
	SIDE_POS_Y,
	SIDE_NEG_X,
	SIDE_POS_X
};
const std::vector<std::vector<int>> kBoxFaces = {
	{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

// A unit box in the node's own space with the listed sides left open.
void FillOpenBox(CMapMesh* node, std::initializer_list<int> openSides)
{
	std::vector<Vector> p;
	for (int i = 0; i < 8; ++i)
		p.push_back(Vector(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1)));
	std::vector<std::vector<int>> faces;
	for (int side = 0; side < 6; ++side)
	{
		if (std::find(openSides.begin(), openSides.end(), side) == openSides.end())
			faces.push_back(kBoxFaces[size_t(side)]);
	}
	DravikMeshTest::Build(node->GetMesh(), p, faces);
}

int OpenEdgeCount(const CMapMesh* node)
{
	PolygonMeshHandleList_t open;
	node->GetMesh().GetOpenEdges(open);
	return open.Count();
}

// Whether the node is still an element of the data model (a removed node without undo history is destroyed).
bool Exists(DmElementHandle_t handle)
{
	return g_pDataModel->GetElement(handle) != nullptr;
}

OpenEdgeRecord_t Record(const Vector& start, const Vector& end)
{
	OpenEdgeRecord_t r;
	r.m_vStart = start;
	r.m_vEnd = end;
	const Vector d = end - start;
	r.m_vDirection = d * (1.0f / d.Length());
	return r;
}
} // namespace

TEST(SelectionMeshMerge, OpenEdgesMatchWhenTheyRunBackOverTheSameCorners)
{
	struct Case_t
	{
		const char* m_pszWhat;
		Vector m_vStart, m_vEnd;
		bool m_bMatch;
	};
	// Against the edge (0,0,0) -> (4,0,0).
	const Case_t cases[] = {
		{"reversed, same corners", {4, 0, 0}, {0, 0, 0}, true},
		{"reversed, corners 0.09 off", {4, 0.09f, 0}, {0, 0.09f, 0}, true},
		{"reversed, corners 0.11 off", {4, 0.11f, 0}, {0, 0.11f, 0}, false},
		{"same way, same corners", {0, 0, 0}, {4, 0, 0}, false},
		{"reversed, one corner elsewhere", {4, 0, 0}, {1, 0, 0}, false},
	};
	const OpenEdgeRecord_t base = Record({0, 0, 0}, {4, 0, 0});
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		const OpenEdgeRecord_t other = Record(c.m_vStart, c.m_vEnd);
		EXPECT_EQ(DoOpenEdgesMatch(base, other), c.m_bMatch);
		EXPECT_EQ(DoOpenEdgesMatch(other, base), c.m_bMatch);
	}
}

class SelectionMeshMergeDocTest : public MapMeshDocTest
{
protected:
	CMapMesh* AddOpenBox(const char* name, const Vector& origin, std::initializer_list<int> openSides)
	{
		CMapMesh* node = NewMesh(name);
		FillOpenBox(node, openSides);
		m_pDoc->AddObject(node);
		node->SetOrigin(origin);
		return node;
	}
};

TEST_F(SelectionMeshMergeDocTest, CollectsOpenEdgesInThePlacedFrameNodeByNode)
{
	NewDocument();
	CMapMesh* closed = AddBox("closed", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapMesh* open = AddOpenBox("open", Vector(10, 0, 0), {SIDE_POS_X});
	CMapNode* nodes[] = {closed, nullptr, open};
	CUtlVector<OpenEdgeRecord_t> records;
	records.AddToTail(OpenEdgeRecord_t{}); // emptied first
	CollectOpenEdges(nodes, 3, records);

	ASSERT_EQ(records.Count(), 4);
	for (const OpenEdgeRecord_t& r : records)
	{
		EXPECT_EQ(r.m_pMesh, open);
		// The open side lies at x = 1 of the mesh, x = 11 once placed.
		EXPECT_NEAR(r.m_vStart.x, 11.0f, 1e-4f);
		EXPECT_NEAR(r.m_vEnd.x, 11.0f, 1e-4f);
		EXPECT_NEAR(r.m_vDirection.Length(), 1.0f, 1e-4f);
		EXPECT_TRUE(open->GetMesh().IsOpenEdge(r.m_hEdge));
	}
}

TEST_F(SelectionMeshMergeDocTest, TwoBoxesSharingAnOpenSideBecomeOneClosedMesh)
{
	NewDocument();
	CMapMesh* a = AddOpenBox("a", Vector(0, 0, 0), {SIDE_POS_X});
	CMapMesh* b = AddOpenBox("b", Vector(1, 0, 0), {SIDE_NEG_X});
	const DmElementHandle_t bHandle = b->GetHandle();
	CUtlVector<CMapNode*> input, result;
	input.AddToTail(a);
	input.AddToTail(b);
	MergeOpenEdgesAndMeshes(*m_pDoc, input, &result);

	ASSERT_EQ(result.Count(), 1);
	EXPECT_EQ(result[0], a);
	EXPECT_FALSE(Exists(bHandle));
	EXPECT_EQ(OpenEdgeCount(a), 0);
	EXPECT_EQ(a->GetMesh().GetFaceCount(), 10);
	EXPECT_EQ(a->GetMesh().GetVertexCount(), 12);
	EXPECT_EQ(a->GetMesh().GetEdgeCount(), 20);
}

TEST_F(SelectionMeshMergeDocTest, BoxesWhoseCornersDifferByAFifthOfAUnitStayApart)
{
	NewDocument();
	CMapMesh* a = AddOpenBox("a", Vector(0, 0, 0), {SIDE_POS_X});
	CMapMesh* b = AddOpenBox("b", Vector(1.2f, 0, 0), {SIDE_NEG_X});
	CUtlVector<CMapNode*> input, result;
	input.AddToTail(a);
	input.AddToTail(b);
	MergeOpenEdgesAndMeshes(*m_pDoc, input, &result);

	ASSERT_EQ(result.Count(), 2);
	EXPECT_EQ(result[0], a);
	EXPECT_EQ(result[1], b);
	EXPECT_NE(b->GetParent(), nullptr);
	EXPECT_EQ(OpenEdgeCount(a), 4);
	EXPECT_EQ(OpenEdgeCount(b), 4);
}

TEST_F(SelectionMeshMergeDocTest, AChainOfMatchesJoinsAllThreeMeshes)
{
	NewDocument();
	// Only A-B and B-C touch; A and C are two units apart.
	CMapMesh* a = AddOpenBox("a", Vector(0, 0, 0), {SIDE_POS_X});
	CMapMesh* b = AddOpenBox("b", Vector(1, 0, 0), {SIDE_NEG_X, SIDE_POS_X});
	CMapMesh* c = AddOpenBox("c", Vector(2, 0, 0), {SIDE_NEG_X});
	const DmElementHandle_t bHandle = b->GetHandle(), cHandle = c->GetHandle();
	CUtlVector<CMapNode*> input, result;
	input.AddToTail(a);
	input.AddToTail(b);
	input.AddToTail(c);
	MergeOpenEdgesAndMeshes(*m_pDoc, input, &result);

	// A's group takes in B's, then C's through B: A survives and holds all three.
	ASSERT_EQ(result.Count(), 1);
	EXPECT_EQ(result[0], a);
	EXPECT_FALSE(Exists(bHandle));
	EXPECT_FALSE(Exists(cHandle));
	EXPECT_EQ(OpenEdgeCount(a), 0);
	EXPECT_EQ(a->GetMesh().GetFaceCount(), 14);
	EXPECT_EQ(a->GetMesh().GetVertexCount(), 16);
}

// Pieces listed before the mesh they both touch (and not touching each other): the second piece's group takes in
// the group that holds the first piece and the centre, so its first node, the second piece, survives.
TEST_F(SelectionMeshMergeDocTest, PiecesAroundALaterCentreEndInTheLastPiecesGroup)
{
	NewDocument();
	CMapMesh* east = AddOpenBox("east", Vector(1, 0, 0), {SIDE_NEG_X});
	CMapMesh* west = AddOpenBox("west", Vector(-1, 0, 0), {SIDE_POS_X});
	CMapMesh* centre = AddOpenBox("centre", Vector(0, 0, 0), {SIDE_POS_X, SIDE_NEG_X});
	const DmElementHandle_t gone[] = {east->GetHandle(), centre->GetHandle()};
	CUtlVector<CMapNode*> input, result;
	for (CMapMesh* mesh : {east, west, centre})
		input.AddToTail(mesh);
	MergeMeshesWithSharedOpenEdges(*m_pDoc, input, result);

	ASSERT_EQ(result.Count(), 1);
	EXPECT_EQ(result[0], west);
	for (DmElementHandle_t handle : gone)
		EXPECT_FALSE(Exists(handle));
	EXPECT_EQ(west->GetMesh().GetFaceCount(), 5 + 5 + 4);
}

TEST_F(SelectionMeshMergeDocTest, AMeshWithoutOpenEdgesPassesThroughUnchanged)
{
	NewDocument();
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
	DravikMeshTest::CRecordingListener listener;
	box->GetMesh().SetChangeListener(&listener);
	CUtlVector<CMapNode*> input, result;
	input.AddToTail(box);
	input.AddToTail(nullptr);
	MergeOpenEdgesAndMeshes(*m_pDoc, input, &result);
	box->GetMesh().SetChangeListener(box);

	ASSERT_EQ(result.Count(), 1);
	EXPECT_EQ(result[0], box);
	EXPECT_EQ(box->GetMesh().GetVertexCount(), 8);
	EXPECT_EQ(box->GetMesh().GetFaceCount(), 6);
	// The edge pass still runs inside its own edit record, which records no face.
	ASSERT_FALSE(listener.m_Finished.empty());
	EXPECT_EQ(listener.m_Finished.back().m_Name, "MergeOpenEdgesAndMeshes");
	EXPECT_TRUE(listener.m_Finished.back().m_Faces.empty());
}

TEST_F(SelectionMeshMergeDocTest, AnEdgeConsumedByAnEarlierMergeIsPassedOver)
{
	NewDocument();
	// Three quads meet along the line x = 1, y 0..1: the flat pair runs the opposite ways over it, the upright
	// quad runs the same way as the right one. The left quad's edge matches both others; once merged with the
	// right quad it is gone, and the upright quad's edge stays open.
	auto addQuad = [&](const char* name, const std::vector<Vector>& corners) {
		CMapMesh* node = NewMesh(name);
		DravikMeshTest::Build(node->GetMesh(), corners, {{0, 1, 2, 3}});
		m_pDoc->AddObject(node);
		return node;
	};
	CMapMesh* left = addQuad("left", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
	CMapMesh* right = addQuad("right", {{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}});
	CMapMesh* upright = addQuad("upright", {{1, 0, 0}, {1, 0, 1}, {1, 1, 1}, {1, 1, 0}});
	CUtlVector<CMapNode*> input, result;
	input.AddToTail(left);
	input.AddToTail(right);
	input.AddToTail(upright);
	MergeOpenEdgesAndMeshes(*m_pDoc, input, &result);

	ASSERT_EQ(result.Count(), 1);
	const CDravikPolyMesh& mesh = left->GetMesh();
	EXPECT_EQ(mesh.GetFaceCount(), 3);
	EXPECT_EQ(mesh.GetVertexCount(), 10);
	// 6 around the flat pair, 4 around the upright quad.
	EXPECT_EQ(OpenEdgeCount(left), 10);
}
