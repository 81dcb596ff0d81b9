// A node's change marks the file of the map the node belongs to: a node of a prefab's copy marks that map's file, with
// the copy the freshest, so leaving the prefab's scope refreshes the other prefabs of the map; a node of the document
// marks the document.
#include "mapprefabtestsupport.h"

#include <mapdoclib/nodes/mapworld.h>

#include <gtest/gtest.h>

TEST_F(MapPrefabTest, AChangedNodeMarksTheFileOfItsOwnMap)
{
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bInsideCopy; // else the edited prefab itself, a node of the document's world
	};
	const Case_t cases[] = {
		{"a door of the prefab's copy", true},
		{"a prefab of the document", false},
	};
	CMapFileManager& files = GetMapFileManager();
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CMapDoc* doc = NewDocumentInTree();
		CMapPrefab* edited = AddPrefab("maps/prefab_b.zmap", nullptr, "edited");
		CMapPrefab* twin = AddPrefab("maps/prefab_b.zmap", nullptr, "twin");
		ASSERT_NE(edited->GetTargetWorld(), nullptr);
		ASSERT_NE(twin->GetTargetWorld(), nullptr);
		const int file = files.FindOpenFile("maps/prefab_b.zmap");
		ASSERT_GE(file, 0);
		const uint64 changesBefore = files.GetChangeCount(file);
		const DmElementHandle_t twinWorldBefore = twin->GetTargetWorld()->GetHandle();
		doc->ActivateEditScope(edited);
		ASSERT_TRUE(edited->IsActivated());
		doc->ClearModified();

		CMapNode* changed = c.m_bInsideCopy ? static_cast<CMapNode*>(Entity(edited->GetTargetWorld(), "b_door"))
											: static_cast<CMapNode*>(edited);
		ASSERT_NE(changed, nullptr);
		changed->MarkUndoableModified();
		EXPECT_TRUE(doc->IsModified()) << "the document shows the change";
		if (c.m_bInsideCopy)
		{
			EXPECT_EQ(files.GetChangeCount(file), changesBefore + 1) << "the prefab's map file changed";
			uint64 stamp = 0;
			ASSERT_TRUE(files.GetReferenceInfo(edited, nullptr, &stamp));
			EXPECT_EQ(stamp, files.GetChangeCount(file)) << "with the edited copy the freshest";
		}
		else
		{
			EXPECT_EQ(files.GetChangeCount(file), changesBefore) << "the prefab's map file is untouched";
		}

		doc->DeactivateEditScope();
		ASSERT_NE(twin->GetTargetWorld(), nullptr);
		EXPECT_EQ(twin->GetTargetWorld()->GetHandle() != twinWorldBefore, c.m_bInsideCopy)
			<< "the twin is refreshed exactly when the map changed";
		m_pDoc.reset();
	}
}
