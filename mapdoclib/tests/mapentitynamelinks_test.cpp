// Name links between entities: renamed references, navigation node numbers and node-id links, path chains.
#include "gamedatanodetestsupport.h"

#include <mapdoclib/entities/mapentity.h>
#include <logtestsupport/logcapture.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
class MapEntityLinkTest : public GameDataNodeDocTest
{
protected:
	CMapEntity* MakeEntity(const char* className, const char* targetName = nullptr)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		m_pDoc->AddObject(entity, nullptr);
		entity->SetKeyValue("classname", className);
		if (targetName)
			entity->SetKeyValue("targetname", targetName);
		return entity;
	}
};
} // namespace

TEST_F(MapEntityLinkTest, RenamingKeepsTheWildcardOfEachReference)
{
	CMapEntity* button = MakeEntity("npc_soldier", "button");
	button->SetKeyValue("exact", "door1");
	button->SetKeyValue("pattern", "door*");
	button->SetKeyValue("other", "door2");
	CMapEntityConnection c;
	c.SetOutputName("OnPressed");
	c.SetTargetName("door1");
	c.SetInputName("Open");
	c.SetOverrideParam("door1");
	button->AddConnection(c);
	c.SetTargetName("door2");
	button->AddConnection(c);

	// An entity below the button is reached too.
	CMapEntity* part = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	m_pDoc->AddObject(part, button);
	part->SetKeyValue("classname", "npc_soldier");
	part->SetKeyValue("exact", "door1");

	button->ApplyToEntityText("door1", "gate1");
	EXPECT_EQ(Key(part, "exact"), "gate1");
	EXPECT_EQ(Key(button, "exact"), "gate1");
	EXPECT_EQ(Key(button, "pattern"), "gate*") << "cut at the place of the '*'";
	EXPECT_EQ(Key(button, "other"), "door2");
	EXPECT_STREQ(button->GetConnection(0)->GetTargetName(), "gate1");
	EXPECT_STREQ(button->GetConnection(0)->GetOverrideParam(), "gate1");
	EXPECT_STREQ(button->GetConnection(1)->GetTargetName(), "door2");
	EXPECT_STREQ(button->GetConnection(1)->GetOverrideParam(), "gate1");
}

TEST_F(MapEntityLinkTest, RenamingReachesEveryConnectionOfAnEntityWithVeryMany)
{
	// Past the 32768th connection a connection handle's 16-bit index no longer reaches a record (and the 65537th
	// aliases the first): the rename must still see every connection.
	CMapEntity* button = MakeEntity("npc_soldier", "button");
	const int count = 65537;
	CMapEntityConnection c;
	c.SetOutputName("OnPressed");
	c.SetTargetName("door1");
	c.SetInputName("Open");
	c.SetOverrideParam("door1");
	for (int i = 0; i < count; ++i)
		button->AddConnection(c);
	button->ApplyToEntityText("door1", "gate1");
	int missed = 0;
	for (int i = 0; i < button->GetConnectionCount(); ++i)
	{
		const CMapEntityConnection* connection = button->GetConnection(i);
		if (std::strcmp(connection->GetTargetName(), "gate1") != 0 || std::strcmp(connection->GetOverrideParam(), "gate1") != 0)
			++missed;
	}
	EXPECT_EQ(missed, 0);
}

TEST_F(MapEntityLinkTest, ANewNameFollowsOnlyExactTargetsAndTargetKeysOfOtherEntities)
{
	// door* reaches door1 and door2: giving door1 a new name must not narrow it to the new name's stem.
	CMapEntity* door1 = MakeEntity("npc_soldier", "door1");
	MakeEntity("npc_soldier", "door2");
	CMapEntity* corner = MakeEntity("path_corner", "corner");
	corner->SetKeyValue("target", "door1");
	corner->SetKeyValue("note", "door1");
	corner->SetKeyValue("pattern", "door*");
	CMapEntityConnection c;
	c.SetOutputName("OnPass");
	c.SetInputName("Open");
	c.SetTargetName("door*");
	corner->AddConnection(c);
	c.SetTargetName("door1");
	c.SetOverrideParam("door1");
	corner->AddConnection(c);

	// A changed name, and the change hook that renames the references of the world.
	door1->SetKeyValue("targetname", "gate1");
	door1->OnKeyValueChanged("targetname", "door1", "gate1");
	EXPECT_EQ(Key(corner, "target"), "gate1") << "a key of an entity-name type follows";
	EXPECT_EQ(Key(corner, "note"), "door1") << "a key of no entity-name type stays";
	EXPECT_EQ(Key(corner, "pattern"), "door*");
	EXPECT_STREQ(corner->GetConnection(0)->GetTargetName(), "door*") << "a wildcard target still reaches door2";
	EXPECT_STREQ(corner->GetConnection(1)->GetTargetName(), "gate1");
	EXPECT_STREQ(corner->GetConnection(1)->GetOverrideParam(), "door1");
}

TEST_F(MapEntityLinkTest, RenamingFromNothingOrToTheSameNameChangesNothing)
{
	CMapEntity* button = MakeEntity("npc_soldier", "button");
	button->SetKeyValue("exact", "door1");
	button->ApplyToEntityText("", "gate1");
	button->ApplyToEntityText("door1", "door1");
	EXPECT_EQ(Key(button, "exact"), "door1");
}

TEST_F(MapEntityLinkTest, NavigationNodesAreNumberedWhenTheyJoinAWorld)
{
	CMapWorld* world = m_pDoc->GetWorld();
	// A navigation class by name; without a game-data class no default "nodeid" comes with the binding.
	CMapEntity* a = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	a->SetKeyValue("classname", "info_node_air");
	const int first = world->GetNextInfoNodeNumber();
	m_pDoc->AddObject(a, nullptr);
	EXPECT_EQ(Key(a, "nodeid"), std::to_string(first));
	EXPECT_EQ(world->GetNextInfoNodeNumber(), first + 1);
	CMapEntity* kept = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	kept->SetKeyValue("classname", "info_node_air");
	kept->SetKeyValue("nodeid", "77");
	m_pDoc->AddObject(kept, nullptr);
	EXPECT_EQ(Key(kept, "nodeid"), "77");
	CMapEntity* link = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
	link->SetKeyValue("classname", "info_node_link");
	m_pDoc->AddObject(link, nullptr);
	EXPECT_EQ(Key(link, "nodeid"), "<absent>");
	EXPECT_EQ(world->GetNextInfoNodeNumber(), first + 1);
	EXPECT_TRUE(CMapEntity::IsNavigationNodeClassName("INFO_NODE_air"));
	EXPECT_FALSE(CMapEntity::IsNavigationNodeClassName("info_nod"));
}

TEST_F(MapEntityLinkTest, ANavigationNodeCounterAtTheLastNumberNeverWrapsRound)
{
	// A loaded map whose highest "nodeid" is one below the largest int32 leaves the counter at the largest.
	CMapWorld* world = m_pDoc->GetWorld();
	world->SetNextInfoNodeNumber(std::numeric_limits<int32>::max());
	testsupport::CLogCapture log;
	for (int i = 0; i < 2; ++i)
	{
		CMapEntity* node = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		node->SetKeyValue("classname", "info_node_air");
		m_pDoc->AddObject(node, nullptr);
		EXPECT_EQ(Key(node, "nodeid"), "2147483647");
		EXPECT_EQ(world->GetNextInfoNodeNumber(), std::numeric_limits<int32>::max()) << "no negative numbers handed out";
	}
	EXPECT_TRUE(log.Has("navigation node numbers are used up")) << log.All();
}

TEST_F(MapEntityLinkTest, FindEntityByKeyValueAnswersTheEntityItself)
{
	CMapEntity* a = MakeEntity("npc_soldier", "a");
	a->SetKeyValue("squad", "Red");
	EXPECT_EQ(a->FindEntityByKeyValue("squad", "red"), a);
	EXPECT_EQ(a->FindEntityByKeyValue("squad", "blue"), nullptr);
	EXPECT_EQ(a->FindEntityByKeyValue(nullptr, "red"), nullptr);
	EXPECT_EQ(m_pDoc->GetWorld()->FindEntityByKeyValue("targetname", "a"), a);
}

TEST_F(MapEntityLinkTest, RemovingAChainNodeClosesTheGap)
{
	CMapEntity* a = MakeEntity("info_tosk_toner_path_node", "a");
	CMapEntity* b = MakeEntity("info_tosk_toner_path_node", "b");
	CMapEntity* c = MakeEntity("info_tosk_toner_path_node", "c");
	a->SetKeyValue("target", "b");
	b->SetKeyValue("target", "c");
	m_pDoc->RemoveObjectDefault(b);
	EXPECT_EQ(Key(a, "target"), "c");
	EXPECT_EQ(Key(c, "target"), "<absent>");
}

// The world answers "targetname" from its target-name index: the value is a pattern, letter case is ignored, hidden
// entities count, the first listed match answers and is null when it is no entity of the map. Other keys search the
// tree, as any node does.
TEST_F(MapEntityLinkTest, TheWorldFindsATargetNameThroughItsIndex)
{
	CMapEntity* soldier1 = MakeEntity("npc_soldier", "soldier1");
	CMapEntity* soldier2 = MakeEntity("npc_soldier", "Soldier2");
	soldier2->SetKeyValue("squad", "red");
	CMapEntity* hidden = MakeEntity("npc_soldier", "hidden");
	hidden->SetVisible(false);
	// A plain game-data node is filed under its name too, ahead of the entity that shares it.
	CMapNode* plain = g_pDataModel->GetElement<CMapNode>(
		g_pDataModel->CreateElement("CMapGameDataNode", "plain", m_pDoc->GetFileId()));
	ASSERT_NE(plain, nullptr);
	m_pDoc->AddObject(plain, nullptr);
	static_cast<CMapGameDataNode*>(plain)->SetKeyValue("targetname", "shared");
	MakeEntity("npc_soldier", "shared");

	struct Case_t
	{
		const char* m_pKey;
		const char* m_pValue;
		CMapEntity* m_pExpected;
	};
	const Case_t cases[] = {
		{"targetname", "soldier1", soldier1},
		{"TargetName", "SOLDIER2", soldier2},
		{"targetname", "sold*", soldier1},
		{"targetname", "*2", soldier2},
		{"targetname", "hidden", hidden},
		{"targetname", "shared", nullptr},
		{"targetname", "", nullptr},
		{"targetname", nullptr, nullptr},
		{"targetname", "nobody", nullptr},
		{"squad", "RED", soldier2},
		{"squad", "sold*", nullptr},
	};
	CMapWorld* world = m_pDoc->GetWorld();
	for (const Case_t& row : cases)
	{
		SCOPED_TRACE(std::string(row.m_pKey) + " = " + (row.m_pValue ? row.m_pValue : "(null)"));
		EXPECT_EQ(world->FindEntityByKeyValue(row.m_pKey, row.m_pValue), row.m_pExpected);
	}
}

// The node after the removed one is found by the world's look-up of its name as the key holds it: letter case
// ignored, a '*' a wildcard, the first listed entity of the name when several share it, nothing when none carries it.
TEST_F(MapEntityLinkTest, RemovingAChainNodeFindsItsSuccessorByName)
{
	struct Case_t
	{
		const char* m_pLink;             // the removed node's "target"
		std::vector<const char*> m_Names; // the entities made after it, in order
		const char* m_pExpected;         // the node before's "target" afterwards
	};
	const Case_t cases[] = {
		{"c", {"c"}, "c"},
		{"C", {"c"}, "c"},
		{"c*", {"c1", "c*"}, "c1"},
		{"c*", {"c*", "c1"}, "c*"},
		{"c*", {"c1"}, "c1"},
		{"next", {"Next", "NEXT"}, "Next"},
		{"gone", {"other"}, "b"},
	};
	// One map for all rows: each row's names carry a prefix of their own.
	int rowIndex = 0;
	for (const Case_t& row : cases)
	{
		SCOPED_TRACE(row.m_pLink);
		const std::string prefix = "row" + std::to_string(rowIndex++) + "_";
		auto named = [&prefix](const char* name) { return prefix + name; };
		CMapEntity* a = MakeEntity("info_tosk_toner_path_node", named("a").c_str());
		CMapEntity* b = MakeEntity("info_tosk_toner_path_node", named("b").c_str());
		for (const char* name : row.m_Names)
			MakeEntity("info_tosk_toner_path_node", named(name).c_str());
		// Listed last, so that it, and none of the names, takes the removed node's place in the entity list.
		MakeEntity("info_tosk_toner_path_node", named("end").c_str());
		a->SetKeyValue("target", named("b").c_str());
		b->SetKeyValue("target", named(row.m_pLink).c_str());
		m_pDoc->RemoveObjectDefault(b);
		EXPECT_EQ(Key(a, "target"), named(row.m_pExpected));
	}
}

TEST_F(MapEntityLinkTest, CopyingAPathCornerInsertsTheCopyIntoTheChain)
{
	CMapEntity* p1 = MakeEntity("path_corner", "p1");
	MakeEntity("path_corner", "p2");
	p1->SetKeyValue("target", "p2");
	CUtlVector<CMapNode*> inputs, copies;
	inputs.AddToTail(p1);
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, MAPDOC_CLONE_COPY_OF_SELECTION, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 1);
	CMapEntity* copy = copies[0]->AsMapEntity();
	ASSERT_NE(copy, nullptr);
	EXPECT_STRNE(copy->GetTargetName(), "p1") << "the copy gets a name of its own";
	EXPECT_EQ(std::string(copy->GetTargetName()).rfind("p", 0), 0u);
	EXPECT_EQ(Key(copy, "target"), "p2");
	EXPECT_EQ(Key(p1, "target"), copy->GetTargetName());
}

TEST_F(MapEntityLinkTest, CopyingASelfLinkedCornerLeavesTheCopyWithoutSuccessor)
{
	CMapEntity* p1 = MakeEntity("path_corner", "p1");
	p1->SetKeyValue("target", "p1");
	CUtlVector<CMapNode*> inputs, copies;
	inputs.AddToTail(p1);
	CMapDoc::CloneObjects(m_pDoc.get(), inputs, MAPDOC_CLONE_COPY_OF_SELECTION, nullptr, nullptr, &copies);
	ASSERT_EQ(copies.Count(), 1);
	EXPECT_EQ(Key(copies[0]->AsMapEntity(), "target"), "");
}
