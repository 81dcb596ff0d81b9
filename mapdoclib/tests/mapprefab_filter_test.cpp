// The document's filter switch: while it is off the document asks its nodes with filter bit 0x40, which prefabs do
// not pass; other nodes are not filtered by it.
#include "mapprefabtestsupport.h"

#include <gtest/gtest.h>

TEST_F(MapPrefabTest, PrefabsAreFilteredOutWhileTheFilterSwitchIsOff)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	CMapNode* plain = AddNode("plain");
	ASSERT_TRUE(doc->GetFilterSwitch());
	EXPECT_TRUE(doc->IsNodeVisible(prefab));
	EXPECT_TRUE(prefab->PassesVisibilityFilter(0));

	doc->SetFilterSwitch(false);
	EXPECT_FALSE(doc->IsNodeVisible(prefab));
	EXPECT_FALSE(prefab->PassesVisibilityFilter(0x40));
	EXPECT_TRUE(doc->IsNodeVisible(plain)) << "the switch filters prefabs only";

	doc->SetFilterSwitch(true);
	EXPECT_TRUE(doc->IsNodeVisible(prefab));
}
