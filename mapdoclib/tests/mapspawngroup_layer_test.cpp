// Spawn groups and world layers: the entity lumps they name, their descriptions, the layer name's setter and event,
// and whether a layer starts suppressed.
#include "kv3fgdtestsupport.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapspawngroup.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Fixture with game data that knows one entity class, and a listener that notes the name of each
// node whose description changes.
class MapSpawnGroupTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		// The load returns its errors as a list, and each becomes a failure of its own. The one
		// class defined here is the one Entity gives its nodes.
		for (const std::string& error : kv3fgdtest::LoadGameData(m_Config, "@PointClass = info_target []\n"))
			ADD_FAILURE() << error;
		// The config becomes active before the document is made, so the document and its entities
		// find the class from the start.
		SetActiveGameConfig(&m_Config);
		NewDocument();
		// The lambda captures nothing; the fixture travels as the listener's self pointer and is
		// cast back inside.
		m_pDoc->GetToolEventDispatcher()->AddListener<EventMapNodeDescriptionChanged_t>(
			[](void* self, const EventMapNodeDescriptionChanged_t* e) {
				static_cast<MapSpawnGroupTest*>(self)->m_Descriptions.push_back(e->m_pNode->GetName());
			},
			this);
	}
	void TearDown() override
	{
		// The base tear-down runs while the config is still active. The active pointer is cleared
		// afterwards, as m_Config dies with the fixture and must not stay reachable through it.
		MapDocTest::TearDown();
		SetActiveGameConfig(nullptr);
	}
	CMapWorldLayer* Layer(const char* layerName)
	{
		auto* layer = static_cast<CMapWorldLayer*>(MakeNode("CMapWorldLayer", "layer"));
		// The name is set while the layer is in no document, so it announces nothing. Callers add
		// the layer themselves.
		layer->SetWorldLayerName(layerName);
		return layer;
	}
	CMapGameDataNode* Entity(const char* layerName, const char* spawnflags)
	{
		auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", "switch"));
		entity->SetClassName("info_target", false);
		// The keys are set before the entity joins the document, so it arrives there complete.
		entity->SetKeyValue("layerName", layerName);
		entity->SetKeyValue("spawnflags", spawnflags);
		m_pDoc->AddObject(entity, nullptr);
		return entity;
	}

	CEditorGameConfig m_Config;
	std::vector<std::string> m_Descriptions;
};
} // namespace

TEST_F(MapSpawnGroupTest, LumpAndLayerNamesCarryTheirPrefixes)
{
	struct Case_t
	{
		const char* m_pType;
		const char* m_pElementName;
		const char* m_pLayerName;
		const char* m_pLump;
		bool m_bHasLayer;
		const char* m_pLayer;
	};
	const Case_t cases[] = {
		{"CMapSpawnGroup", "arena", nullptr, "map_sg_arena", false, ""},
		{"CMapSpawnGroup", "", nullptr, "map_sg_", false, ""},
		{"CMapWorldLayer", "node name", "cave", "world_layer_cave", true, "world_layer_cave"},
		{"CMapWorldLayer", "node name", "", "world_layer_", true, "world_layer_"},
		{"CMapGroup", "plain", nullptr, "", false, ""},
	};
	for (const Case_t& c : cases)
	{
		// The spawn group's lump comes from its element name, the world layer's from its layer
		// name: "node name" does not turn up in any result.
		CMapNode* node = MakeNode(c.m_pType, c.m_pElementName);
		if (c.m_pLayerName)
			static_cast<CMapWorldLayer*>(node)->SetWorldLayerName(c.m_pLayerName);
		// Both texts start as "stale" so that a getter returning false must still clear its
		// output, as the group's row expects.
		CUtlString lump("stale"), layer("stale");
		// An empty expected lump stands for a false result. An empty name still gives a lump,
		// since the prefix remains: "" becomes "map_sg_".
		EXPECT_EQ(node->GetEntityLumpName(&lump), c.m_pLump[0] != '\0') << c.m_pType;
		EXPECT_STREQ(lump.Get(), c.m_pLump) << c.m_pType;
		EXPECT_EQ(node->GetWorldLayerName(&layer), c.m_bHasLayer) << c.m_pType;
		EXPECT_STREQ(layer.Get(), c.m_pLayer) << c.m_pType;
	}
}

TEST_F(MapSpawnGroupTest, DescriptionsNameTheChildCountOrTheLayer)
{
	CMapNode* spawnGroup = MakeNode("CMapSpawnGroup", "arena");
	spawnGroup->AddChild(MakeNode("CMapTestNode", "a"));
	spawnGroup->AddChild(MakeNode("CMapTestNode", "b"));
	EXPECT_STREQ(spawnGroup->GetDescription(), "Spawn Group (2 objects)");
	EXPECT_STREQ(Layer("")->GetDescription(), "World Layer <unnamed>");
	EXPECT_STREQ(Layer("cave")->GetDescription(), "World Layer <cave>");
}

TEST_F(MapSpawnGroupTest, SettingTheLayerNameAnnouncesOnlyChangesOfALayerInADocument)
{
	CMapWorldLayer* layer = Layer("cave");
	EXPECT_TRUE(m_Descriptions.empty()) << "not in a document yet";
	m_pDoc->AddObject(layer, nullptr);
	// Joining the document may announce descriptions as well, so the list is emptied before the
	// setter is tested.
	m_Descriptions.clear();
	layer->SetWorldLayerName("cave");
	EXPECT_TRUE(m_Descriptions.empty());
	// A change of case alone counts as a change here, although the match between a layer and an
	// entity's layer name ignores case.
	layer->SetWorldLayerName("Cave");
	EXPECT_EQ(m_Descriptions, std::vector<std::string>{"layer"});
	EXPECT_STREQ(layer->GetValue<CUtlSymbolLarge>("worldLayerName").String(), "Cave");

	const MapNodePropertyDescriptor_t& field = layer->GetExtraAttributeList()->m_pDescriptors[0];
	EXPECT_STREQ(field.m_pszName, "Layer Name");
	EXPECT_EQ(field.m_EditorInfo.m_nVariableType, 5);
	const CUtlString text("deep");
	// The field's functions take the text by address and reach the same layer name as the direct
	// setter.
	EXPECT_TRUE(field.m_pfnSet(layer, &text));
	EXPECT_STREQ(layer->GetWorldLayerNameText(), "deep");
	CUtlString read;
	EXPECT_TRUE(field.m_pfnGet(layer, &read));
	EXPECT_STREQ(read.Get(), "deep");
	// Given a node that is not a world layer, the field refuses instead of casting it blindly.
	EXPECT_FALSE(field.m_pfnSet(MakeNode("CMapSpawnGroup", "not a layer"), &text));
}

TEST_F(MapSpawnGroupTest, ALayerStaysSuppressedUnlessAVisibleEntityTurnsItOn)
{
	struct Case_t
	{
		const char* m_pLayer;
		const char* m_pEntityLayer;
		const char* m_pSpawnflags;
		bool m_bSuppressed;
	};
	// "3" turns the layer on like "1" does, so the first bit is tested and not the whole number.
	// An empty layer name matches nothing, not even an entity whose layer name is empty too.
	const Case_t cases[] = {
		{"cave", "CAVE", "1", false},
		{"cave", "CAVE", "0", true},
		{"cave", "cave", "3", false},
		{"cave", "other", "1", true},
		{"", "", "1", true},
	};
	for (const Case_t& c : cases)
	{
		// A new document for each row keeps the entity of the row before from turning this row's
		// layer on.
		NewDocument();
		Entity(c.m_pEntityLayer, c.m_pSpawnflags);
		CMapWorldLayer* layer = Layer(c.m_pLayer);
		EXPECT_FALSE(layer->IsSuppressedByLayer()) << "false from construction";
		m_pDoc->AddObject(layer, nullptr);
		// The state is worked out here, so the entity has to be in the document by now. Until this
		// call the layer reports false.
		layer->RegisterRenderables(m_pDoc.get());
		EXPECT_EQ(layer->IsSuppressedByLayer(), c.m_bSuppressed) << c.m_pLayer << " " << c.m_pEntityLayer << " "
																 << c.m_pSpawnflags;
	}
}

TEST_F(MapSpawnGroupTest, AHiddenEntityDoesNotTurnTheLayerOn)
{
	CMapGameDataNode* entity = Entity("cave", "1");
	// The entity has the right layer name and spawnflags; its visibility is the one thing that
	// differs from the row that turns the layer on.
	entity->SetVisible(false);
	CMapWorldLayer* layer = Layer("cave");
	m_pDoc->AddObject(layer, nullptr);
	layer->RegisterRenderables(m_pDoc.get());
	EXPECT_TRUE(layer->IsSuppressedByLayer());
	EXPECT_FALSE(MakeNode("CMapSpawnGroup", "sg")->IsSuppressedByLayer());
}
