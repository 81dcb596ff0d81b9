// A prefab describes itself by its map path; each prefab keeps its own text, so that descriptions asked of several
// prefabs (a list of the document's nodes) can be held at once, whatever the length of the path.
#include "mapprefabtestsupport.h"

#include <gtest/gtest.h>

#include <string>

TEST_F(MapPrefabTest, EachPrefabKeepsItsOwnDescription)
{
	NewDocumentInTree();
	const std::string longPath = "maps/" + std::string(600, 'd') + ".zmap";
	CMapPrefab* a = MakePrefab("maps/prefab_a.zmap", "a");
	CMapPrefab* b = MakePrefab("maps/prefab_b.zmap", "b");
	CMapPrefab* unset = MakePrefab(nullptr, "unset");
	CMapPrefab* deep = MakePrefab(longPath.c_str(), "deep");

	const char* described[] = {a->GetDescription(), b->GetDescription(), unset->GetDescription(),
		deep->GetDescription()};
	EXPECT_STREQ(described[0], "Prefab (maps/prefab_a.zmap)");
	EXPECT_STREQ(described[1], "Prefab (maps/prefab_b.zmap)");
	EXPECT_STREQ(described[2], "Prefab ()");
	EXPECT_EQ(std::string(described[3]), "Prefab (" + longPath + ")");
	for (CMapPrefab* prefab : {a, b, unset, deep})
		g_pDataModel->DestroyElement(prefab->GetHandle());
}
