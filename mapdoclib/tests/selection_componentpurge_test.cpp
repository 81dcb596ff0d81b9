// A component set's purge of a node that leaves the document: every item of that mesh goes, wherever it sits among
// the items of other meshes, the others keep their order, and nodes the set holds nothing of change nothing.
#include "componentselectiontestsupport.h"

#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/selection.h>

#include <vector>

using namespace ComponentSelectionTest;

class SelectionComponentPurgeTest : public ComponentSelectionDocTest
{
};

TEST_F(SelectionComponentPurgeTest, ALeavingMeshTakesAllItsItemsAndOnlyThem)
{
	DravikMeshTest::Built_t a, b, c;
	CMapMesh* meshA = AddGrid("a", 2, &a);
	CMapMesh* meshB = AddGrid("b", 2, &b);
	CMapMesh* meshC = AddGrid("c", 2, &c);
	CMapNode* plain = AddNode("plain");
	auto* set = dynamic_cast<CPolyFaceSelectionSet*>(m_pDoc->GetSelection()->GetSelectionSetOfMode(5));
	ASSERT_NE(set, nullptr);
	// Interleaved: a's items are not one stretch of the item array.
	set->SelectFaceHandles(meshA, Pick(a.m_Faces, {3, 0}), SELECTION_MODE_ADD, false);
	set->SelectFaceHandles(meshB, Pick(b.m_Faces, {1}), SELECTION_MODE_ADD, false);
	set->SelectFaceHandles(meshA, Pick(a.m_Faces, {2}), SELECTION_MODE_ADD, false);
	set->SelectFaceHandles(meshB, Pick(b.m_Faces, {0, 3}), SELECTION_MODE_ADD, false);
	ASSERT_EQ(set->GetCount(), 6);
	auto order = [&] {
		std::vector<std::pair<CMapMeshBase*, int>> out;
		for (const CMeshFace& item : set->GetItems())
			out.emplace_back(item.m_pNode, item.m_hComponent.GetIndex());
		return out;
	};
	const auto before = order();

	// Nodes it holds nothing of: a plain node, a mesh with no selected face, no node.
	set->PurgeItemsOfObject(plain);
	set->PurgeItemsOfObject(meshC);
	EXPECT_EQ(order(), before);
	EXPECT_FALSE(set->ContainsItemsOfObject(meshC));
	EXPECT_FALSE(set->ContainsItemsOfObject(plain));
	EXPECT_TRUE(set->ContainsItemsOfObject(meshA));

	m_pDoc->RemoveObject(meshA, 0);
	std::vector<std::pair<CMapMeshBase*, int>> expected;
	for (const auto& entry : before)
	{
		if (entry.first == meshB)
			expected.push_back(entry);
	}
	EXPECT_EQ(order(), expected);
	EXPECT_TRUE(set->ContainsItemsOfObject(meshB));
	for (const CMeshFace& item : set->GetItems())
		EXPECT_EQ(set->FindItem(item), int(&item - set->GetItems().Base()));

	// Inside an open batch, the purged items are named by neither pending set.
	set->AddRef();
	set->SelectFaceHandles(meshC, Pick(c.m_Faces, {1}), SELECTION_MODE_ADD, false);
	set->SelectFaceHandles(meshB, Pick(b.m_Faces, {0}), SELECTION_MODE_REMOVE, false);
	set->PurgeItemsOfObject(meshC);
	EXPECT_FALSE(set->ContainsItemsOfObject(meshC));
	EXPECT_EQ(set->GetPendingAdded().Count(), 0);
	EXPECT_EQ(set->GetPendingRemoved().Count(), 1) << "the removal made before the purge is still reported";
	set->Release();
	EXPECT_EQ(set->GetCount(), 2);
}
