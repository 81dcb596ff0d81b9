/*
 * Checks the snapshot a transform takes of a node's subtree: which nodes it holds, in what order,
 * and what restoring puts back. The tests share one sequence: build a small tree, set values,
 * create the baseline, change the tree, restore, and release. Comparing live element counts shows
 * whether copies are destroyed on release and whether a restore creates elements.
 */
#include "maptestfixture.h"

#include <mapdoclib/nodes/mapnodetransformationbaseline.h>
#include <mapdoclib/nodes/maptestnode.h>

TEST_F(MapWorldTest, BaselineHoldsTheSubtreeInPreOrderAndRestoresIt)
{
	CMapNode* node = Add(m_pWorld, "node", "CMapTestNode");
	CMapNode* first = Add(node, "first", "CMapTestNode");
	CMapNode* grandchild = Add(first, "grandchild", "CMapTestNode");
	CMapNode* second = Add(node, "second", "CMapTestNode");
	node->SetOriginValue(Vector(1, 0, 0));
	grandchild->SetOriginValue(Vector(0, 5, 0));
	static_cast<CMapTestNode*>(second)->SetRenderColor(Color(9, 9, 9, 255));

	// Counted before Create so that the copies held by the baseline are not included; the count
	// after Release must come back to this number.
	const int liveBefore = g_pDataModel->GetLiveElementCount();
	CMapNodeTransformationBaseline* baseline = CMapNodeTransformationBaseline::Create(node);
	const CUtlVector<CMapNodeTransformationBaseline::Pair_t>& pairs = baseline->GetPairs();
	// The count is asserted before indexing. Pre-order puts grandchild at 2, ahead of second at 3,
	// because first's subtree is finished before its sibling.
	ASSERT_EQ(pairs.Count(), 4);
	EXPECT_EQ(pairs[0].m_pNode, node);
	EXPECT_EQ(pairs[1].m_pNode, first);
	EXPECT_EQ(pairs[2].m_pNode, grandchild);
	EXPECT_EQ(pairs[3].m_pNode, second);

	node->SetOriginValue(Vector(100, 0, 0));
	grandchild->SetOriginValue(Vector(0, 0, 7));
	static_cast<CMapTestNode*>(second)->SetRenderColor(Color(1, 1, 1, 255));
	// The second pass restores from the same baseline again, so a restore that used up or altered
	// its stored copies would fail there.
	for (int pass = 0; pass < 2; ++pass)
	{
		CMapNodeTransformationBaseline::Restore(node, baseline);
		EXPECT_EQ(node->GetOriginValue(), Vector(1, 0, 0)) << pass;
		EXPECT_EQ(grandchild->GetOriginValue(), Vector(0, 5, 0)) << pass;
		Color tint;
		second->GetRenderColor(&tint);
		EXPECT_EQ(tint, Color(9, 9, 9, 255)) << pass;
	}
	// Releasing destroys the copies and no document node.
	baseline->Release();
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), liveBefore);
	EXPECT_EQ(m_pWorld->FindNodeByName("grandchild"), grandchild);

	// A baseline of another kind is ignored.
	ITransformationBaseline other;
	// The origin already stands at (1, 0, 0) from the last restore, so the check after this call
	// shows that the foreign baseline changed nothing.
	CMapNodeTransformationBaseline::Restore(node, &other);
	EXPECT_EQ(node->GetOriginValue(), Vector(1, 0, 0));
}

TEST_F(MapWorldTest, TerrainNodesAreLeftOutOfABaselineWithTheirSubtrees)
{
	// Terrain elements keep their placement in their own data: a baseline neither snapshots nor restores them.
	CMapNode* holder = Add(m_pWorld, "holder", "CMapTestNode");
	for (const char* type : {"CMapTerrainGroup", "CMapTerrainLayerPaintable"})
	{
		SCOPED_TRACE(type);
		CMapNode* terrain = Add(holder, "terrain", type);
		ASSERT_NE(terrain, nullptr);
		EXPECT_FALSE(terrain->CanRecordTransformBaseline());
	}
	// Added after both terrain nodes, so finding it in the baseline shows that the walk goes on
	// past skipped siblings. Of the four nodes from holder down, two are recorded.
	CMapNode* plain = Add(holder, "plain", "CMapTestNode");
	CMapNodeTransformationBaseline* baseline = CMapNodeTransformationBaseline::Create(holder);
	const CUtlVector<CMapNodeTransformationBaseline::Pair_t>& pairs = baseline->GetPairs();
	ASSERT_EQ(pairs.Count(), 2) << "the holder and its plain child only";
	EXPECT_EQ(pairs[0].m_pNode, holder);
	EXPECT_EQ(pairs[1].m_pNode, plain);
	baseline->Release();
}

TEST_F(MapWorldTest, BaselineSkipsANodeDestroyedWhileItIsHeld)
{
	// A child deleted (or rebuilt by its parent, or dropped with an undone creation) while a transform's baseline is
	// held has nothing to put back; the rest of the subtree is still restored.
	CMapNode* node = Add(m_pWorld, "node", "CMapTestNode");
	// Placed before kept, so its dead pair comes up ahead of kept's when the pairs are restored in
	// order; stopping at it would leave kept at (0, 0, 60).
	CMapNode* doomed = Add(node, "doomed", "CMapTestNode");
	CMapNode* kept = Add(node, "kept", "CMapTestNode");
	node->SetOriginValue(Vector(1, 2, 3));
	kept->SetOriginValue(Vector(0, 0, 4));
	CMapNodeTransformationBaseline* baseline = CMapNodeTransformationBaseline::Create(node);
	// Three pairs prove that doomed was captured before it is destroyed.
	ASSERT_EQ(baseline->GetPairs().Count(), 3);

	node->SetOriginValue(Vector(50, 0, 0));
	kept->SetOriginValue(Vector(0, 0, 60));
	// Detached from its parent first, then destroyed, while the baseline still holds a pair for
	// it.
	node->RemoveChild(doomed, false);
	g_pDataModel->DestroyElement(doomed->GetHandle());
	ASSERT_EQ(m_pWorld->FindNodeByName("doomed"), nullptr);

	// Taken after the destruction, so an equal count after Restore means that no element was
	// created to replace doomed.
	const int liveBefore = g_pDataModel->GetLiveElementCount();
	CMapNodeTransformationBaseline::Restore(node, baseline);
	EXPECT_EQ(node->GetOriginValue(), Vector(1, 2, 3));
	EXPECT_EQ(kept->GetOriginValue(), Vector(0, 0, 4));
	EXPECT_EQ(node->GetChildCount(), 1) << "the destroyed child is not brought back";
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), liveBefore);
	baseline->Release();
}
