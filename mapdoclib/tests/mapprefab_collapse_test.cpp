// Prefabs collapsed into their document: the group that receives the contents, the entity-name prefix, nested prefabs
// baked in later passes, relay connections baked through the prefab, runtime entities, the compile export and the
// prefabs a bake keeps whole.
#include "mapprefabtestsupport.h"

#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/keyvalues.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> EntityNames(const CMapWorld* world)
{
	std::vector<std::string> names;
	for (CMapEntityIONode* entity : world->GetEntityList())
	{
		if (entity != world && *entity->GetTargetName())
			names.push_back(entity->GetTargetName());
	}
	return names;
}

int CountOfClass(const CMapNode* root, const char* className)
{
	CUtlVector<CMapNode*> nodes;
	CMapDoc::CollectNodesOfClass(root, className, MAPNODE_FILTER_KIND_OF_CLASS, &nodes);
	return nodes.Count();
}

std::string ConnectionText(const CMapEntityIONode* node)
{
	std::string text;
	for (int32 i = 0; i < node->GetConnectionCount(); ++i)
	{
		const CMapEntityConnection* c = node->GetConnection(i);
		text += std::string(text.empty() ? "" : "; ") + c->GetOutputName() + " > " + c->GetTargetName() + "." +
			c->GetInputName();
	}
	return text;
}

// A connection handle keeps its index in 16 signed bits: a node with 65,537 connections has some no handle reaches
// (from the 32769th) and one whose handle names the first again (the 65537th). Every connection is output "filler"
// to nowhere but those at the given positions, which take the given output, target and input, and their position as
// their parameter so that what is made of them tells them apart.
constexpr int32 kPastHandleReachCount = 65537;
void AddConnectionsPastHandleReach(CMapEntityIONode* node, const std::vector<int32>& positions, const char* output,
	const char* target, const char* input)
{
	for (int32 i = 0; i < kPastHandleReachCount; ++i)
	{
		const bool chosen = std::find(positions.begin(), positions.end(), i) != positions.end();
		CMapEntityConnection c;
		c.SetOutputName(chosen ? output : "filler");
		c.SetTargetName(chosen ? target : "nowhere");
		c.SetInputName(chosen ? input : "Trigger");
		if (chosen)
			c.SetOverrideParam(std::to_string(i).c_str());
		node->AddConnection(c);
	}
}
// Adds the connection output > target.input (with its delay and fire count) to from.
void Connect(CMapEntityIONode* from, const char* output, const char* target, const char* input, float delay = 0.0f,
	int32 times = -1)
{
	CMapEntityConnection c;
	c.SetOutputName(output);
	c.SetTargetName(target);
	c.SetInputName(input);
	c.m_flDelay = delay;
	c.m_nTimesToFire = times;
	from->AddConnection(c);
}
} // namespace

class MapPrefabCollapseTest : public MapPrefabTest
{
protected:
	// A prefab whose node id is the given one (ids are handed out in order by the world).
	CMapPrefab* AddPrefabWithId(const char* path, int id)
	{
		while (m_pDoc->GetWorld()->GetNextNodeID() < id)
			AddNode("filler");
		CMapPrefab* prefab = AddPrefab(path);
		EXPECT_EQ(prefab->GetNodeID(), id);
		return prefab;
	}
	// A relay entity of the given target name in the document's world.
	CMapEntity* AddRelay(CMapDoc* doc, const char* name)
	{
		auto* relay = static_cast<CMapEntity*>(MakeNode("CMapEntity", name));
		relay->SetClassName("logic_relay", false);
		relay->CMapGameDataNode::SetTargetName(name, false);
		doc->AddObject(relay);
		return relay;
	}
};

TEST_F(MapPrefabCollapseTest, TheContentsMoveIntoAGroupAtThePrefabAndThePrefabGoes)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
	prefab->SetOrigin(Vector(100, 0, 0));
	const int prefabId = prefab->GetNodeID();
	const DmElementHandle_t handle = prefab->GetHandle();

	CMapNode* group = doc->CollapseInstance(prefab);
	ASSERT_NE(group, nullptr);
	EXPECT_TRUE(group->IsKindOfMapClass("CMapGroup"));
	EXPECT_EQ(group->GetParent(), doc->GetWorld());
	EXPECT_EQ(group->GetOriginValue(), Vector(100, 0, 0));
	EXPECT_EQ(group->GetCollapsedInstanceNodeID(), prefabId);
	EXPECT_EQ(group->GetDeformationMode(), MAPNODE_DEFORM_DISABLED);
	EXPECT_FALSE(IsAlive(handle));
	ASSERT_EQ(group->GetChildCount(), 1);
	CMapNode* door = group->GetChild(0);
	// The door sat at (0, 16, 0) in its map; it is now where the prefab placed it, a node of the document's file.
	EXPECT_EQ(door->GetOriginValue(), Vector(100, 16, 0));
	EXPECT_EQ(door->GetFileId(), doc->GetFileId());
	EXPECT_EQ(door->GetWorld(), doc->GetWorld());
	// Its keys survived the release of the prefab's map, whose file is closed.
	EXPECT_EQ(prefabtest::EntityKeyText(static_cast<CMapEntityIONode*>(door), "classname"), "prop_door");
	EXPECT_EQ(GetMapFileManager().FindOpenFile("maps/prefab_b.zmap"), -1);
	EXPECT_EQ(doc->GetWorld()->GetChildWorlds().Count(), 0);
}

TEST_F(MapPrefabCollapseTest, StoredSetsAndHiddenStatesComeAlongAndTheGroupStandsForThePrefab)
{
	// A map with a hidden lamp in its stored set "lamps".
	{
		CMapDoc source(nullptr, 3, 0);
		ASSERT_TRUE(source.NewMap((m_Folder + "/maps/lamps.zmap").c_str()));
		CMapEntity* lamp = CMapEntity::CreateNode(source.GetFileId(), "lamp", __FILE__, __LINE__);
		ASSERT_NE(lamp, nullptr);
		lamp->SetClassName("prop_door", false);
		source.AddObject(lamp);
		CObjectSelectionSet one(lamp);
		source.GetRootElement()->GetSelectionSetManager()->GetOrCreateSelectionSet("lamps", nullptr)
			->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
		CVisibilityMgr::GetForWorld(source.GetWorld())->SetHiddenFlags(lamp, VISIBILITY_HIDDEN);
		ASSERT_EQ(GetMapFileManager().SaveMapFile(&source, 1, nullptr, false), MAP_FILE_SAVE_OK);
	}
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/lamps.zmap");
	ASSERT_NE(prefab->GetTargetWorld(), nullptr);
	CSelectionSetManager* sets = doc->GetRootElement()->GetSelectionSetManager();
	CObjectSelectionSet prefabOnly(prefab);
	sets->GetOrCreateSelectionSet("outer", nullptr)->AddItemsFromSelection(&prefabOnly, SELECTION_MODE_ADD, 0);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(doc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	visibility->SetHiddenFlags(prefab, VISIBILITY_HIDDEN_AUTO);

	// The prefab's own collapse: a bake would drop a hidden prefab instead.
	CMapNode* group = prefab->CollapseIntoDocument(doc);
	ASSERT_NE(group, nullptr);
	ASSERT_EQ(group->GetChildCount(), 1);
	CMapNode* lamp = group->GetChild(0);
	ASSERT_EQ(lamp->GetWorld(), doc->GetWorld());
	// The map's set is one of the document's now, still naming the lamp.
	CMapSelectionSet* lamps = sets->FindSelectionSet("lamps", nullptr);
	ASSERT_NE(lamps, nullptr);
	ASSERT_NE(lamps->GetSelectionData(), nullptr);
	EXPECT_TRUE(lamps->GetSelectionData()->ContainsObject(lamp));
	// The lamp stays hidden in the document; the group stands in the prefab's set with its hidden state.
	EXPECT_EQ(visibility->GetHiddenFlags(lamp), VISIBILITY_HIDDEN);
	CMapSelectionSet* outer = sets->FindSelectionSet("outer", nullptr);
	ASSERT_NE(outer, nullptr);
	EXPECT_TRUE(outer->GetSelectionData()->ContainsObject(group));
	EXPECT_EQ(visibility->GetHiddenFlags(group), VISIBILITY_HIDDEN_AUTO);
}

TEST_F(MapPrefabCollapseTest, EntityNamesTakeThePrefixOfTheirPrefab)
{
	const struct
	{
		const char* m_pszHandedDown;
		bool m_bFixup;
		bool m_bUseTargetName;
		const char* m_pszTargetName;
		const char* m_pszExpected;
	} cases[] = {
		{"outer_", true, false, "", "outer_7_b_door"},
		{"outer_", true, true, "door", "door_b_door"},
		{"", false, false, "", "b_door"},
		{"outer_", false, false, "", "outer_b_door"},
	};
	for (const auto& c : cases)
	{
		CMapDoc* doc = NewDocumentInTree();
		CMapPrefab* prefab = AddPrefabWithId("maps/prefab_b.zmap", 7);
		// An enclosing prefab's collapse hands its prefix down through the name fix-up.
		prefab->FixupEntityNames(c.m_pszHandedDown, nullptr);
		prefab->SetFixupEntityNames(c.m_bFixup);
		prefab->SetUseTargetNameAsPrefix(c.m_bUseTargetName);
		prefab->SetTargetName(c.m_pszTargetName, false);
		doc->BakeInstances(0, 0);
		EXPECT_EQ(EntityNames(doc->GetWorld()), std::vector<std::string>({c.m_pszExpected})) << c.m_pszExpected;
		m_pDoc.reset();
	}
}

TEST_F(MapPrefabCollapseTest, NestedPrefabsBakeInLaterPassesAndThoseThatDoNotLoadGo)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefabWithId("maps/prefab_a.zmap", 7);
	prefab->SetOrigin(Vector(0, 0, 1000));
	testsupport::CLogCapture log;
	doc->BakeInstances(0, 0);
	EXPECT_FALSE(log.Has("BakeInstances: stopped")) << log.All();

	CMapWorld* world = doc->GetWorld();
	EXPECT_EQ(CountOfClass(world, "CMapPrefab"), 0);
	EXPECT_EQ(world->GetChildWorlds().Count(), 0);
	// A's entities carry 7_; B's door came through A's nested prefab (node 5 of A): 7_ handed down, then 5_.
	CMapEntityIONode* bDoor = Entity(world, "7_5_b_door");
	ASSERT_NE(bDoor, nullptr) << ::testing::PrintToString(EntityNames(world));
	EXPECT_NE(Entity(world, "7_a_door"), nullptr);
	EXPECT_NE(Entity(world, "7_a_relay"), nullptr);
	// C's prefab did not load (loadIfNested off) and went with the collapse.
	EXPECT_EQ(Entity(world, "c_door"), nullptr);
	EXPECT_EQ(Entity(world, "7_6_c_door"), nullptr);
	// B's door: A at z 1000, the nested prefab at y 64 inside A, the door at y 16 inside B.
	EXPECT_EQ(bDoor->GetOriginValue(), Vector(0, 80, 1000));
	// References inside A were renamed with the names.
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(world, "7_a_relay"), "target"), "7_a_door");
}

TEST_F(MapPrefabCollapseTest, RelayConnectionsAreBakedThroughThePrefab)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefabWithId("maps/prefab_a.zmap", 7);
	prefab->SetTargetName("door_prefab", false);
	// Outside: a button opens the prefab; the prefab's "Opened" relay turns a lamp on.
	CMapEntity* button = AddRelay(doc, "button");
	CMapEntityConnection pressed;
	pressed.SetOutputName("OnTrigger");
	pressed.SetTargetName("door_prefab");
	pressed.SetInputName("Open");
	button->AddConnection(pressed);
	AddRelay(doc, "lamp");
	CMapEntityConnection opened;
	opened.SetOutputName("Opened");
	opened.SetTargetName("lamp");
	opened.SetInputName("Trigger");
	prefab->AddConnection(opened);

	doc->BakeInstances(0, 0);
	EXPECT_EQ(ConnectionText(button), "OnTrigger > 7_a_door.Open");
	CMapEntityIONode* door = Entity(doc->GetWorld(), "7_a_door");
	ASSERT_NE(door, nullptr);
	EXPECT_EQ(ConnectionText(door), "OnOpen > lamp.Trigger");
	// With the runtime entity off no point_prefab is made.
	EXPECT_EQ(CountOfClass(doc->GetWorld(), "CMapEntity"), 6);
}

// A map named "house" whose input relay "Enter" opens a prefab inside it named "inner", as its "switch" does too.
const char* const kRelayHouseMap = R"(<!-- dmx encoding keyvalues2 4 format zmap 40 -->
"CMapRootElement"
{
	"editorversion" "int" "400"
	"world" "CMapWorld"
	{
		"nodeID" "int" "1"
		"entity_properties" "EditGameClassProps"
		{
			"classname" "string" "worldspawn"
			"targetname" "string" "house"
		}
		"relayPlugData" "DmePlugList"
		{
			"names" "string_array" [ "Enter" ]
			"dataTypes" "int_array" [ "-1" ]
			"plugTypes" "int_array" [ "4" ]
			"descriptions" "string_array" [ "" ]
		}
		"connectionsData" "element_array"
		[
			"DmeConnectionData"
			{
				"outputName" "string" "Enter"
				"targetType" "int" "7"
				"targetName" "string" "inner"
				"inputName" "string" "Open"
				"overrideParam" "string" ""
				"delay" "float" "1"
				"timesToFire" "int" "-1"
			}
		]
		"children" "element_array"
		[
			"CMapEntity"
			{
				"nodeID" "int" "2"
				"entity_properties" "EditGameClassProps"
				{
					"classname" "string" "logic_relay"
					"targetname" "string" "switch"
				}
				"connectionsData" "element_array"
				[
					"DmeConnectionData"
					{
						"outputName" "string" "OnTrigger"
						"targetType" "int" "7"
						"targetName" "string" "inner"
						"inputName" "string" "Open"
						"overrideParam" "string" ""
						"delay" "float" "0.5"
						"timesToFire" "int" "2"
					}
				]
			},
			"CMapPrefab"
			{
				"nodeID" "int" "3"
				"targetMapPath" "string" "maps/prefab_a.zmap"
				"loadIfNested" "bool" "1"
			}
		]
	}
}
)";

TEST_F(MapPrefabCollapseTest, RelaysArePassedThroughPrefabsInsidePrefabsAndBesideThem)
{
	// The document: "house" (a map holding the prefab "inner" of the door map) and beside it "room_2" (the door map
	// itself); a button fires into the house's relay and, in other letter case, into room_2's. Every connection
	// into a relay ends as direct ones to the doors, whichever prefab level they lie at.
	WriteMap("relay_house.zmap", kRelayHouseMap);
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* house = AddPrefabWithId("maps/relay_house.zmap", 7);
	house->SetTargetName("house", false);
	CMapPrefab* inner = NestedPrefab(house->GetTargetWorld());
	ASSERT_NE(inner, nullptr);
	inner->SetTargetName("inner", false);
	CMapPrefab* room = AddPrefab("maps/prefab_a.zmap");
	room->SetTargetName("room_2", false);
	CMapEntity* button = AddRelay(doc, "button");
	Connect(button, "OnPressed", "house", "Enter", 0.25f);
	Connect(button, "OnUser1", "ROOM_2", "Open", 0.25f);
	AddRelay(doc, "lamp");
	Connect(room, "Opened", "lamp", "Trigger");

	doc->BakeInstances(0, 0);
	auto detailed = [](const CMapEntityIONode* node) {
		std::string text;
		for (int32 i = 0; node && i < node->GetConnectionCount(); ++i)
		{
			const CMapEntityConnection* c = node->GetConnection(i);
			text += std::string(text.empty() ? "" : "; ") + c->GetOutputName() + " > " + c->GetTargetName() + "." +
				c->GetInputName() + " @" + std::to_string(c->m_flDelay) + " x" + std::to_string(c->m_nTimesToFire);
		}
		return text;
	};
	CMapWorld* world = doc->GetWorld();
	// The house (7) holds the inner prefab (3); room_2 is 8.
	EXPECT_EQ(detailed(button), "OnUser1 > 8_a_door.Open @0.250000 x-1; OnPressed > 7_3_a_door.Open @1.250000 x-1");
	EXPECT_EQ(detailed(Entity(world, "7_switch")), "OnTrigger > 7_3_a_door.Open @0.500000 x2");
	EXPECT_EQ(detailed(Entity(world, "8_a_door")), "OnOpen > lamp.Trigger @0.000000 x-1");
	// The inner prefab relays "Opened" nowhere: the door's connection into it goes and leaves nothing.
	ASSERT_NE(Entity(world, "7_3_a_door"), nullptr);
	EXPECT_EQ(detailed(Entity(world, "7_3_a_door")), "");
}

TEST_F(MapPrefabCollapseTest, ARuntimeEntityPairCarriesTheRelaysInsteadOfBakedConnections)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefabWithId("maps/prefab_a.zmap", 7);
	prefab->SetTargetName("door_prefab", false);
	prefab->SetPrefabRuntimeEntity(true);
	prefab->SetOrigin(Vector(8, 0, 0));
	CMapEntityConnection opened;
	opened.SetOutputName("Opened");
	opened.SetTargetName("lamp");
	opened.SetInputName("Trigger");
	prefab->AddConnection(opened);

	doc->BakeInstances(0, 0);
	CMapWorld* world = doc->GetWorld();
	CMapEntityIONode* prefabEntity = Entity(world, "door_prefab");
	CMapEntityIONode* relayEntity = Entity(world, "7_a_world");
	ASSERT_NE(prefabEntity, nullptr);
	ASSERT_NE(relayEntity, nullptr) << ::testing::PrintToString(EntityNames(world));
	EXPECT_EQ(prefabtest::EntityKeyText(prefabEntity, "classname"), "point_prefab");
	EXPECT_EQ(prefabtest::EntityKeyText(relayEntity, "classname"), "point_prefab");
	EXPECT_EQ(prefabtest::EntityKeyText(prefabEntity, "prefab_load_dynamic"), "0");
	EXPECT_EQ(prefabtest::EntityKeyText(prefabEntity, "prefab_associated_relay"), "7_a_world");
	// The class declares the key: the relay entity has it, empty.
	EXPECT_EQ(prefabtest::EntityKeyText(relayEntity, "prefab_associated_relay"), "");
	EXPECT_EQ(prefabEntity->GetOriginValue(), Vector(8, 0, 0));
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(world, "7_a_pulse"), "_procedural_connection_world_target"), "7_a_world");
	EXPECT_EQ(prefabEntity->GetParent(), relayEntity->GetParent());

	// The relays: "Open" is inbound (an input from outside, an output inside), "Opened" outbound.
	KeyValues3 prefabRelays;
	KeyValues3 relayRelays;
	CUtlString error;
	const std::string prefabText = prefabtest::EntityKeyText(prefabEntity, "prefab_relays");
	const std::string relayText = prefabtest::EntityKeyText(relayEntity, "prefab_relays");
	// Text with the header of the generic format.
	EXPECT_EQ(prefabText.rfind("<!-- kv3 encoding:text:", 0), 0u) << prefabText;
	ASSERT_TRUE(LoadKV3(&prefabRelays, &error, prefabText.data(), int(prefabText.size()))) << error.Get();
	ASSERT_TRUE(LoadKV3(&relayRelays, &error, relayText.data(), int(relayText.size()))) << error.Get();
	auto names = [](KeyValues3* root, const char* member) {
		std::vector<std::string> out;
		KeyValues3* array = root->FindMemberNoHint(member);
		for (int i = 0; array && i < array->GetArrayElementCount(); ++i)
			out.push_back(array->GetArrayElement(i)->GetString());
		return out;
	};
	EXPECT_EQ(names(&prefabRelays, "inputs"), std::vector<std::string>({"Open"}));
	EXPECT_EQ(names(&prefabRelays, "outputs"), std::vector<std::string>({"Opened"}));
	EXPECT_EQ(names(&relayRelays, "inputs"), std::vector<std::string>({"Opened"}));
	EXPECT_EQ(names(&relayRelays, "outputs"), std::vector<std::string>({"Open"}));
	// Connections route through the entities: the prefab's own go to the prefab entity, the map's to the relay.
	EXPECT_EQ(ConnectionText(prefabEntity), "Opened > lamp.Trigger");
	EXPECT_EQ(ConnectionText(relayEntity), "Open > 7_a_door.Open");
	EXPECT_EQ(ConnectionText(Entity(world, "7_a_door")), "OnOpen > 7_a_world.Opened");
}

TEST_F(MapPrefabCollapseTest, AWorldNamedWorldspawnWarnsOnceAndStillGetsARelayEntity)
{
	WriteMap("spawn.zmap", [] {
		std::string text = prefabtest::MakeMapText("spawn_door", "");
		const std::string marker = "\"nodeID\" \"int\" \"1\"\n";
		text.insert(text.find(marker) + marker.size(),
			"\t\t\"entity_properties\" \"EditGameClassProps\" { \"classname\" \"string\" \"worldspawn\" "
			"\"targetname\" \"string\" \"worldspawn\" }\n");
		return text;
	}());
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/spawn.zmap");
	prefab->SetTargetName("spawner", false);
	prefab->SetPrefabRuntimeEntity(true);
	prefab->SetFixupEntityNames(false);
	testsupport::CLogCapture log;
	doc->BakeInstances(0, 0);
	int warnings = 0;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
		warnings += line.m_Text.find("Using worldspawn entity targetname") != std::string::npos ? 1 : 0;
	EXPECT_EQ(warnings, 1) << log.All();
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(doc->GetWorld(), "spawner"), "prefab_associated_relay"), "worldspawn");
}

TEST_F(MapPrefabCollapseTest, APrefabLoadedAtRunTimeExportsAPointPrefab)
{
	const struct
	{
		const char* m_pszPath;
		bool m_bFixup;
		const char* m_pszMapName;
	} cases[] = {
		{"maps/dungeon/room.zmap", true, "dungeon/room"},
		{"maps\\dungeon\\room.zmap", false, "dungeon/room"},
		{"other/b.zmap", true, "other/b"},
	};
	NewDocumentInTree();
	for (const auto& c : cases)
	{
		CMapPrefab* prefab = MakePrefab(c.m_pszPath);
		prefab->SetTargetName("room", false);
		prefab->SetFixupEntityNames(c.m_bFixup);
		KeyValues block("entity");
		EXPECT_FALSE(prefab->WriteKeyValues(&block));
		EXPECT_EQ(block.GetFirstSubKey(), nullptr);
		prefab->SetLoadAtRuntime(true);
		ASSERT_TRUE(prefab->WriteKeyValues(&block));
		EXPECT_STREQ(block.GetString("classname"), "point_prefab");
		EXPECT_STREQ(block.GetString("targetname"), "room");
		EXPECT_EQ(block.GetInt("prefab_load_dynamic"), 1);
		EXPECT_EQ(block.GetInt("fixupNames"), c.m_bFixup ? 1 : 0);
		EXPECT_STREQ(block.GetString("targetMapName"), c.m_pszMapName);
	}
}

TEST_F(MapPrefabCollapseTest, BakingThatKeepsRuntimePrefabsSkipsTemplatedAndRuntimeOnes)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* templated = AddPrefab("maps/prefab_b.zmap", nullptr, "templated");
	templated->SetTargetName("Spawned_Room", false);
	CMapPrefab* runtime = AddPrefab("maps/prefab_c.zmap", nullptr, "runtime");
	runtime->SetLoadAtRuntime(true);
	CMapPrefab* plain = AddPrefab("maps/prefab_c.zmap", nullptr, "plain");
	auto* spawner = static_cast<CMapEntity*>(MakeNode("CMapEntity", "spawner"));
	spawner->SetClassName("point_template", false);
	spawner->SetKeyValue("Template02", "spawned_room");
	doc->AddObject(spawner);
	EXPECT_TRUE(templated->IsKeptAtRuntime());
	EXPECT_TRUE(runtime->IsKeptAtRuntime());
	EXPECT_FALSE(plain->IsKeptAtRuntime());

	const DmElementHandle_t kept[] = {templated->GetHandle(), runtime->GetHandle()};
	const DmElementHandle_t baked = plain->GetHandle();
	doc->BakeInstances(0, 0x01);
	EXPECT_TRUE(IsAlive(kept[0]));
	EXPECT_TRUE(IsAlive(kept[1]));
	EXPECT_FALSE(IsAlive(baked));
}

TEST_F(MapPrefabCollapseTest, MovedNodesTakeThePrefabsTintVisExclusionAndRayTraceSwitchAndLoseTheirVariableBindings)
{
	const struct
	{
		Color m_Tint;
		bool m_bVisExclude;
		bool m_bRayTrace;
	} cases[] = {
		{Color(255, 255, 255, 255), false, true},
		{Color(128, 128, 128, 255), true, false},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_bVisExclude);
		CMapDoc* doc = NewDocumentInTree();
		CMapPrefab* prefab = AddPrefab("maps/prefab_b.zmap");
		CMapEntityIONode* door = Entity(prefab->GetTargetWorld(), "b_door");
		ASSERT_NE(door, nullptr);
		static_cast<CMapGameDataNode*>(door)->SetKeyValue("visoccluder", "1");
		ASSERT_TRUE(door->ConnectAttributeToVariable("origin", "door_place"));
		door->SetRenderColor(Color(200, 255, 0, 255));
		Color before;
		door->GetRenderColor(&before);
		prefab->SetRenderColor(c.m_Tint);
		if (c.m_bVisExclude)
			prefab->SetVisPreviewExcluded(true);
		if (!c.m_bRayTrace)
			prefab->SetContributesToRayTracingInSubtree(false);

		CMapNode* group = prefab->CollapseIntoDocument(doc);
		ASSERT_NE(group, nullptr);
		ASSERT_EQ(group->GetChildCount(), 1);
		CMapNode* moved = group->GetChild(0);
		EXPECT_EQ(moved->GetVariableConnectionCount(), 0);
		EXPECT_EQ(moved->ContributesToRayTraceEnvironment(), c.m_bRayTrace);
		EXPECT_EQ(prefabtest::EntityKeyText(static_cast<CMapEntityIONode*>(moved), "visoccluder"),
			c.m_bVisExclude ? "0" : "1");
		Color after;
		moved->GetRenderColor(&after);
		const auto tinted = [](int channel, int tint) { return (channel * tint + 127) / 255; };
		EXPECT_EQ(after.r(), tinted(before.r(), c.m_Tint.r()));
		EXPECT_EQ(after.g(), tinted(before.g(), c.m_Tint.g()));
		EXPECT_EQ(after.b(), tinted(before.b(), c.m_Tint.b()));
		m_pDoc.reset();
	}
}

TEST_F(MapPrefabCollapseTest, WithoutAWorldNameThePrefabEntityAloneCarriesTheRelaysAndTheMapsOutputs)
{
	std::string text = kv3fgdtest::ReadFile(prefabtest::FixturePath("prefab_a.zmap.kv2"));
	const std::string worldName = "\"targetname\" \"string\" \"a_world\"";
	ASSERT_NE(text.find(worldName), std::string::npos);
	text.erase(text.find(worldName), worldName.size());
	WriteMap("unnamed_world.zmap", text);
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefabWithId("maps/unnamed_world.zmap", 7);
	prefab->SetTargetName("door_prefab", false);
	prefab->SetPrefabRuntimeEntity(true);
	ASSERT_NE(prefab->GetTargetWorld(), nullptr);

	doc->BakeInstances(0, 0);
	CMapWorld* world = doc->GetWorld();
	int runtimeEntities = 0;
	for (CMapEntityIONode* entity : world->GetEntityList())
		runtimeEntities += prefabtest::EntityKeyText(entity, "classname") == "point_prefab" ? 1 : 0;
	EXPECT_EQ(runtimeEntities, 1) << "no relay entity";
	CMapEntityIONode* prefabEntity = Entity(world, "door_prefab");
	ASSERT_NE(prefabEntity, nullptr) << ::testing::PrintToString(EntityNames(world));
	EXPECT_EQ(prefabtest::EntityKeyText(prefabEntity, "prefab_associated_relay"), "");
	EXPECT_NE(prefabtest::EntityKeyText(Entity(world, "7_a_pulse"), "_procedural_connection_world_target"),
		"door_prefab");

	const std::string relaysText = prefabtest::EntityKeyText(prefabEntity, "prefab_relays");
	KeyValues3 relays;
	CUtlString error;
	ASSERT_TRUE(LoadKV3(&relays, &error, relaysText.data(), int(relaysText.size()))) << error.Get();
	auto names = [&](const char* member) {
		std::vector<std::string> out;
		KeyValues3* array = relays.FindMemberNoHint(member);
		for (int i = 0; array && i < array->GetArrayElementCount(); ++i)
			out.push_back(array->GetArrayElement(i)->GetString());
		return out;
	};
	// The outputs seen from outside, then those seen from inside.
	EXPECT_EQ(names("inputs"), std::vector<std::string>({"Open"}));
	EXPECT_EQ(names("outputs"), std::vector<std::string>({"Opened", "Open"}));
	// The map's own outputs go onto the prefab entity.
	EXPECT_EQ(ConnectionText(prefabEntity), "Open > 7_a_door.Open");
}

TEST_F(MapPrefabCollapseTest, ConnectionsIntoThePrefabPastTheReachOfAHandleAreBakedLikeTheFirst)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefabWithId("maps/prefab_a.zmap", 7);
	prefab->SetTargetName("door_prefab", false);
	CMapEntity* button = AddRelay(doc, "button");
	AddConnectionsPastHandleReach(button, {0, 32768, 65536}, "Press", "door_prefab", "Open");

	doc->BakeInstances(0, 0);
	ASSERT_EQ(button->GetConnectionCount(), kPastHandleReachCount);
	std::vector<std::string> stillAtPrefab;
	std::vector<std::string> baked;
	for (int32 i = 0; i < button->GetConnectionCount(); ++i)
	{
		const CMapEntityConnection* c = button->GetConnection(i);
		if (std::string(c->GetTargetName()) == "door_prefab")
			stillAtPrefab.push_back(c->GetOutputName());
		else if (std::string(c->GetTargetName()) == "7_a_door")
			baked.push_back(std::string(c->GetOutputName()) + "." + c->GetInputName() + "(" + c->GetOverrideParam() + ")");
	}
	EXPECT_EQ(stillAtPrefab, std::vector<std::string>());
	EXPECT_EQ(baked, std::vector<std::string>({"Press.Open(0)", "Press.Open(32768)", "Press.Open(65536)"}));
	// The fillers stay, in their order, ahead of the baked connections.
	EXPECT_STREQ(button->GetConnection(0)->GetOutputName(), "filler");
	EXPECT_STREQ(button->GetConnection(kPastHandleReachCount - 4)->GetOutputName(), "filler");
}

TEST_F(MapPrefabCollapseTest, ThePrefabsOwnConnectionsPastTheReachOfAHandleReceiveTheRelayedOnes)
{
	CMapDoc* doc = NewDocumentInTree();
	CMapPrefab* prefab = AddPrefabWithId("maps/prefab_a.zmap", 7);
	prefab->SetTargetName("door_prefab", false);
	AddRelay(doc, "lamp");
	// The prefab's "Opened" relay leaves through its connections at the three positions.
	AddConnectionsPastHandleReach(prefab, {0, 32768, 65536}, "Opened", "lamp", "Trigger");

	doc->BakeInstances(0, 0);
	CMapEntityIONode* door = Entity(doc->GetWorld(), "7_a_door");
	ASSERT_NE(door, nullptr);
	std::string text;
	for (int32 i = 0; i < door->GetConnectionCount(); ++i)
	{
		const CMapEntityConnection* c = door->GetConnection(i);
		text += std::string(text.empty() ? "" : "; ") + c->GetOutputName() + " > " + c->GetTargetName() + "." +
			c->GetInputName() + "(" + c->GetOverrideParam() + ")";
	}
	EXPECT_EQ(text, "OnOpen > lamp.Trigger(0); OnOpen > lamp.Trigger(32768); OnOpen > lamp.Trigger(65536)");
}

// One bake step collapses its prefabs one after another, each into a world the ones before it have grown: what a
// prefab's relays make must reach the connections that earlier collapses brought in, whatever the size of the world.
TEST_F(MapPrefabCollapseTest, PrefabsBakedInOneStepSeeWhatTheOnesBeforeThemBroughtIn)
{
	WriteMap("relay_house.zmap", kRelayHouseMap);
	CMapDoc* doc = NewDocumentInTree();
	struct Named_t
	{
		const char* m_pPath;
		const char* m_pName;
	};
	// door_3 and door_4 relay "Opened" into each other; gate* takes any name beginning with gate; door_1 and DOOR_1
	// share a name but for its case; house holds a prefab of its own.
	const Named_t prefabs[] = {{"maps/prefab_a.zmap", "door_1"}, {"maps/prefab_a.zmap", "DOOR_1"},
		{"maps/prefab_a.zmap", "door_3"}, {"maps/prefab_a.zmap", "door_4"}, {"maps/prefab_a.zmap", "gate*"},
		{"maps/relay_house.zmap", "house"}};
	std::vector<CMapPrefab*> made;
	for (const Named_t& named : prefabs)
	{
		made.push_back(AddPrefab(named.m_pPath));
		made.back()->SetTargetName(named.m_pName, false);
	}
	NestedPrefab(made[5]->GetTargetWorld())->SetTargetName("inner", false);
	CMapEntity* button = AddRelay(doc, "button");
	Connect(button, "OnPressed", "door_1", "Open", 0.5f, 2);
	Connect(button, "OnPressed", "door_3", "Open", 0.25f, -1);
	Connect(button, "OnUser1", "gate_a", "Open", 0.0f, 3);
	Connect(button, "OnUser2", "house", "Enter", 1.0f, -1);
	AddRelay(doc, "lamp");
	Connect(made[0], "Opened", "lamp", "Trigger", 0.0f, -1);
	Connect(made[1], "Opened", "lamp", "TurnOn", 0.125f, 1);
	Connect(made[2], "Opened", "door_4", "Open", 1.0f, -1);
	Connect(made[3], "Opened", "door_3", "Open", 2.0f, -1);
	Connect(made[3], "Opened", "lamp", "Toggle", 0.0f, -1);
	Connect(made[4], "Opened", "button", "Press", 0.0f, 1);

	doc->BakeInstances(0, 0);
	std::string dump;
	for (const CMapEntityIONode* entity : doc->GetWorld()->GetEntityList())
	{
		if (entity == doc->GetWorld() || entity->GetConnectionCount() == 0)
			continue;
		dump += std::string(entity->GetTargetName()) + ":";
		for (int32 i = 0; i < entity->GetConnectionCount(); ++i)
		{
			const CMapEntityConnection* c = entity->GetConnection(i);
			dump += std::string(" ") + c->GetOutputName() + ">" + c->GetTargetName() + "." + c->GetInputName() + "@" +
				std::to_string(c->m_flDelay) + "x" + std::to_string(c->m_nTimesToFire) +
				(c->m_bKeepTargetName ? "k" : "") + ";";
		}
		dump += "\n";
	}
	// Ids: door_1 2, DOOR_1 3, door_3 4, door_4 5, gate* 6, house 7 and its inner prefab 3. The first of the two
	// door_1 takes the button's connection; the relays of door_3 and door_4 end as connections between their doors.
	EXPECT_EQ(dump,
		"button: OnPressed>2_a_door.Open@0.500000x2; OnPressed>4_a_door.Open@0.250000x-1; OnUser1>6_a_door.Open@0.000000x3;"
		" OnUser2>7_3_a_door.Open@2.000000x-1;\n"
		"2_a_door: OnOpen>lamp.Trigger@0.000000x-1;\n"
		"3_a_door: OnOpen>lamp.TurnOn@0.125000x1;\n"
		"4_a_door: OnOpen>5_a_door.Open@1.000000x-1;\n"
		"5_a_door: OnOpen>lamp.Toggle@0.000000x-1; OnOpen>4_a_door.Open@2.000000x-1;\n"
		"6_a_door: OnOpen>button.Press@0.000000x1;\n"
		"7_switch: OnTrigger>7_3_a_door.Open@0.500000x2;\n");
}
