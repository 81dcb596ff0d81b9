// A prefab entered as the edit scope: the nodes of its loaded map are what the scope holds, so they can be selected
// and edited in place; the prefab itself and the document's other nodes are not. What is quick-hidden inside the
// map while it is entered shows again when the prefab is left.
#include "mapprefabtestsupport.h"

#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <gtest/gtest.h>

namespace
{
class MapPrefabScopeTest : public MapPrefabTest
{
};
} // namespace

TEST_F(MapPrefabScopeTest, TheNodesOfTheLoadedMapLieInTheScope)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapNode* outside = MakeNode("CMapTestNode", "outside");
	doc->AddObject(outside, nullptr);
	ASSERT_NE(prefab->GetTargetWorld(), nullptr);
	CMapEntityIONode* door = Entity(prefab->GetTargetWorld(), "b_door");
	ASSERT_NE(door, nullptr);

	doc->ActivateEditScope(prefab);
	ASSERT_TRUE(prefab->IsActivated());
	ASSERT_EQ(doc->GetActiveEditWorld(), prefab->GetTargetWorld());
	const struct
	{
		CMapNode* m_pNode;
		bool m_bInScope;
	} cases[] = {
		{door, true},
		{prefab, false},
		{outside, false},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(prefab->Contains(c.m_pNode, 0), c.m_bInScope) << c.m_pNode->GetName();
		EXPECT_EQ(prefab->Contains(c.m_pNode, 1), c.m_bInScope) << c.m_pNode->GetName();
		EXPECT_EQ(doc->IsNodeInActiveEditScope(c.m_pNode), c.m_bInScope) << c.m_pNode->GetName();
	}
	EXPECT_TRUE(door->IsInScope()) << "the refreshed state of the map's nodes follows the scope";

	doc->DeactivateEditScope();
	EXPECT_FALSE(doc->IsNodeInActiveEditScope(door)) << "outside the scope the map's nodes are not edited";
	EXPECT_TRUE(doc->IsNodeInActiveEditScope(outside));
}

TEST_F(MapPrefabScopeTest, LeavingThePrefabShowsWhatWasQuickHiddenInsideIt)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapNode* outside = AddNode("outside");
	ASSERT_NE(prefab->GetTargetWorld(), nullptr);
	CMapEntityIONode* door = Entity(prefab->GetTargetWorld(), "b_door");
	ASSERT_NE(door, nullptr);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(prefab->GetTargetWorld());
	ASSERT_NE(visibility, nullptr);

	doc->ActivateEditScope(prefab);
	CObjectSelectionSet hidden(door);
	ASSERT_TRUE(doc->GetSelection()->QuickHide(&hidden));
	ASSERT_EQ(visibility->GetHiddenFlags(door), VISIBILITY_HIDDEN_TRANSIENT);
	ASSERT_TRUE(doc->GetSelection()->HasQuickHiddenItems(prefab->GetTargetWorld()));

	doc->DeactivateEditScope();
	EXPECT_EQ(visibility->GetHiddenFlags(door), 0) << "leaving the prefab shows the door again";
	EXPECT_FALSE(doc->GetSelection()->HasQuickHiddenItems(prefab->GetTargetWorld()));
	EXPECT_TRUE(doc->IsNodeVisible(outside));
}
