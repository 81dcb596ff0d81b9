// The tile mesh group: the "meshNodeId" read of its face-data elements, and the tile meshes it makes beside itself
// from its mesh children and tile objects before the world set-up removes it.
#include "mapmeshtestsupport.h"
#include "tiletestsupport.h"

#include <datamodel/dmattribute.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/tiles/maptilemesh.h>
#include <mapdoclib/tiles/maptilemeshgroup.h>
#include <mapdoclib/tiles/maptileobject.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace
{
// Turns a group of plain meshes and tile objects into tile meshes and checks what comes out, both
// on adding and on loading. BuildGroup makes the group outside the document; the later AddObject
// call does the work, so log captures and parents must be ready before it. CollectTileMeshes then
// gathers the results parent first, which lets index 0 and 1 be matched with the meshes "a" and
// "b". The first test stands apart and covers the reading of a mesh id from a data element.
class TileMeshGroupTest : public TileFixtureTest
{
protected:
	// A group (not yet in the document) with two box meshes, placed and turned, and tile objects for the slots given.
	CMapTileMeshGroup* BuildGroup(std::initializer_list<int> slots)
	{
		// A document the test has already made is kept, so a parent node added to it beforehand
		// stays usable.
		if (!m_pDoc)
			NewDocument();
		auto* group = static_cast<CMapTileMeshGroup*>(MakeNode("CMapTileMeshGroup", "legacy"));
		const struct
		{
			const char* m_pszName;
			Vector m_vOrigin;
			// The two placements differ in origin and just one is turned, so swapped meshes or a
			// lost rotation would show.
			QAngle m_Angles;
		} meshes[] = {{"a", Vector(64, 0, 0), QAngle(0, 90, 0)}, {"b", Vector(0, 512, 32), QAngle(0, 0, 0)}};
		for (const auto& m : meshes)
		{
			auto* mesh = static_cast<CMapMesh*>(MakeNode("CMapMesh", m.m_pszName));
			MapMeshTest::FillBox(mesh, Vector(0, 0, 0), Vector(128, 128, 16));
			mesh->SetOrigin(m.m_vOrigin);
			mesh->SetAngles(m.m_Angles);
			group->AddChild(mesh);
		}
		// Tile objects follow the two meshes in the order of the list, so {0, 2} gives a group of
		// four children. They share one map path, which is why the tests can expect equal names in
		// the filled slots.
		for (int slot : slots)
		{
			auto* tileObject = static_cast<CMapTileObject*>(MakeNode("CMapTileObject", "maps"));
			tileObject->SetTileSetMapIndex(slot);
			tileObject->SetTargetMapPath(tiletest::kFixtureMapPath);
			group->AddChild(tileObject);
		}
		return group;
	}
	static void CollectTileMeshes(CMapNode* root, CUtlVector<CMapNode*>* out)
	{
		root->CollectDescendants(out, "CMapTileMesh", 0, MAPNODE_ORDER_PARENT_FIRST);
	}
};

TEST_F(TileMeshGroupTest, TheMeshNodeIdReadConvertsNumbersAndReportsOtherTypes)
{
	NewDocument();
	CDmElement* element = g_pDataModel->GetElement(g_pDataModel->CreateElement("CDmElement", "data", m_pDoc->GetFileId()));
	ASSERT_NE(element, nullptr);
	// A missing attribute and a null element both give -1, which differs from the 0 returned for
	// an attribute of the wrong type.
	EXPECT_EQ(ReadTileMeshNodeId(element), -1);
	EXPECT_EQ(ReadTileMeshNodeId(nullptr), -1);

	const struct
	{
		// Numeric types convert, with the fraction dropped: 3.9 gives 3. A string is not parsed
		// even if it holds a number, so "12" gives 0 and a message.
		int m_nType;
		const char* m_pszText;
		int32 m_nExpected;
		bool m_bReported;
	} cases[] = {
		{AT_INT, "7", 7, false},
		{AT_FLOAT, "3.9", 3, false},
		{AT_BOOL, "1", 1, false},
		{AT_STRING, "12", 0, true},
		{AT_VECTOR3, "1 2 3", 0, true},
	};
	for (const auto& c : cases)
	{
		// The type changes from row to row, so the old attribute has to go before one of the same
		// name is created.
		element->RemoveAttribute("meshNodeId");
		CDmAttribute* attribute = element->CreateAttribute("meshNodeId", c.m_nType);
		ASSERT_NE(attribute, nullptr);
		attribute->SetValueFromString(c.m_pszText);
		// Capturing starts after the attribute is set up, so that the count of one line covers the
		// read alone.
		testsupport::CLogCapture log;
		EXPECT_EQ(ReadTileMeshNodeId(element), c.m_nExpected) << c.m_pszText;
		const std::string expected = std::string(" * Requested DmAttribute of value of type \"int\" From DmAttribute "
			"\"meshNodeId\" which is type \"") + attribute->GetTypeString() + "\"\n";
		EXPECT_EQ(log.Has(expected.c_str()), c.m_bReported) << c.m_pszText << ": " << log.All();
		if (c.m_bReported)
		{
			EXPECT_EQ(log.m_Lines.size(), 1u);
		}
	}
}

TEST_F(TileMeshGroupTest, TheGroupMakesATileMeshBesideItselfPerMeshChild)
{
	WriteTileSetFixtureMap();
	NewDocument();
	CMapNode* parent = AddNode("parent");
	CMapTileMeshGroup* group = BuildGroup({0, 2});
	m_pDoc->AddObject(group, parent);

	CUtlVector<CMapNode*> made;
	CollectTileMeshes(parent, &made);
	ASSERT_EQ(made.Count(), 2);
	const struct
	{
		Vector m_vOrigin;
		QAngle m_Angles;
	} placed[] = {{Vector(64, 0, 0), QAngle(0, 90, 0)}, {Vector(0, 512, 32), QAngle(0, 0, 0)}};
	for (int i = 0; i < 2; ++i)
	{
		auto* mesh = static_cast<CMapTileMesh*>(made[i]);
		// The search from the parent would also find tile meshes inside the group, so the direct
		// parent is checked too.
		EXPECT_EQ(mesh->GetParent(), parent);
		EXPECT_EQ(mesh->GetOriginValue(), placed[i].m_vOrigin);
		EXPECT_EQ(mesh->GetAnglesValue(), placed[i].m_Angles);
		EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 6);
		// Slots 0 and 2 from the tile objects; slot 1 between them empty.
		ASSERT_EQ(mesh->GetTileSetMapNameCount(), 3);
		EXPECT_STRNE(mesh->GetTileSetMapName(0), "");
		EXPECT_STREQ(mesh->GetTileSetMapName(1), "");
		EXPECT_STREQ(mesh->GetTileSetMapName(2), mesh->GetTileSetMapName(0));
		EXPECT_EQ(mesh->GetTileSetMapHandle(1), kInvalidTileSetMapHandle);
	}
	// The mesh children themselves are left as they were.
	EXPECT_EQ(group->GetChildCount(), 4);
	EXPECT_FALSE(group->IsValid());
}

TEST_F(TileMeshGroupTest, ATileObjectWithADamagedSlotIsSkippedAndTheOthersStillApply)
{
	WriteTileSetFixtureMap();
	NewDocument();
	CMapNode* parent = AddNode("parent");
	// Slot indices as a damaged map file may carry them: the tile meshes still get slots 0 and 1.
	CMapTileMeshGroup* group = BuildGroup({0, INT_MAX, kTileMeshMaxSlots, 1});
	testsupport::CLogCapture log;
	m_pDoc->AddObject(group, parent);

	EXPECT_TRUE(log.Has("Tile mesh group 'legacy': a tile object with the unusable slot 2147483647 is skipped\n"))
		<< log.All();
	// The limit itself is refused as a slot, not just the values above it.
	EXPECT_TRUE(log.Has("Tile mesh group 'legacy': a tile object with the unusable slot 4096 is skipped\n"))
		<< log.All();
	CUtlVector<CMapNode*> made;
	CollectTileMeshes(parent, &made);
	ASSERT_EQ(made.Count(), 2);
	for (CMapNode* node : made)
	{
		auto* mesh = static_cast<CMapTileMesh*>(node);
		// The count is the highest usable slot plus one, 1 + 1 = 2, so the skipped objects do not
		// size the list. Slot 1 comes last in the group, which shows that a bad slot does not end
		// the walk.
		ASSERT_EQ(mesh->GetTileSetMapNameCount(), 2);
		EXPECT_STRNE(mesh->GetTileSetMapName(0), "");
		EXPECT_STREQ(mesh->GetTileSetMapName(1), mesh->GetTileSetMapName(0));
		EXPECT_EQ(mesh->GetMesh().GetFaceCount(), 6);
	}
}

TEST_F(TileMeshGroupTest, ALoadedGroupLeavesOnlyItsTileMeshes)
{
	WriteTileSetFixtureMap();
	NewDocument();
	CMapTileMeshGroup* group = BuildGroup({});
	m_pDoc->AddObject(group);
	// Keep only the group in the saved map: the load makes the tile meshes.
	CUtlVector<CMapNode*> made;
	CollectTileMeshes(m_pDoc->GetWorld(), &made);
	ASSERT_EQ(made.Count(), 2);
	// AddObject has already made these two. If they were saved along with the group, the count
	// after loading would no longer show what the load itself made.
	for (CMapNode* node : made)
		m_pDoc->RemoveObject(node, MAPDOC_REMOVE_DEFAULT & ~MAPDOC_REMOVE_RECORD_UNDO);
	// A group without mesh children must disappear on loading too, and must add nothing to the two
	// tile meshes.
	auto* empty = static_cast<CMapTileMeshGroup*>(MakeNode("CMapTileMeshGroup", "empty"));
	m_pDoc->AddObject(empty);
	const std::string path = MapPath("tilemeshgroup.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);

	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(loaded.LoadMap(path.c_str()));
	CUtlVector<CMapNode*> groups;
	loaded.GetWorld()->CollectDescendants(&groups, "CMapTileMeshGroup", 0, MAPNODE_ORDER_PARENT_FIRST);
	EXPECT_EQ(groups.Count(), 0);
	// The plain mesh "a" was a child of the group and goes with it.
	EXPECT_EQ(tiletest::FindFixtureNode(loaded.GetWorld(), "a"), nullptr);
	CUtlVector<CMapNode*> meshes;
	CollectTileMeshes(loaded.GetWorld(), &meshes);
	ASSERT_EQ(meshes.Count(), 2);
	EXPECT_EQ(meshes[0]->GetParent(), loaded.GetWorld());
	// The group was built without tile objects, so its tile meshes have no slots at all.
	EXPECT_EQ(static_cast<CMapTileMesh*>(meshes[0])->GetTileSetMapNameCount(), 0);
}
} // namespace
