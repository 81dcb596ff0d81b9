// What each converted node takes from its old block: name, class, keys and transform, map variables, its group and
// hidden bits from the editor block, and the removal of keys the new engine no longer has.
#include "kv3fgdtestsupport.h"
#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <gamedata/gamedata.h>

#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/keyvalues.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// A missing key gives a null pointer, from which no string may be built. The marker also keeps a
// missing key apart from one with an empty value.
std::string KeysValue(const CMapGameDataNode* node, const char* key)
{
	const char* value = node->GetKeyValue(key);
	return value ? value : "<absent>";
}

// Each test gets its own document and converter. Convert takes one old block through the two steps
// that fill a node, so the tests need no entity walk and no map file.
class ZmfEntityKeysTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		m_Doc = NewDocument();
		m_Converter.m_pDoc = m_Doc;
	}
	void TearDown() override
	{
		// The converter is a member and outlives this call, so its document pointer is cleared
		// before the base class cleans up.
		m_Converter.m_pDoc = nullptr;
		ZmfConverterTest::TearDown();
	}
	CMapEntity* Convert(const std::string& body)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_Doc->GetFileId(), "", __FILE__, __LINE__);
		// With no parent given, the node is placed under the world. The editor block may then move
		// it into a group, so it has to be in the document first.
		m_Doc->AddObject(entity, nullptr);
		KeyValues* block = ZmfEntityBlock(body);
		m_Converter.ApplyEntityBasics(entity, block);
		m_Converter.ApplyEditorBlock(entity, block);
		// The old block is gone before a test looks at the entity, so what is checked must be held
		// by the node itself.
		block->deleteThis();
		return entity;
	}

	CZMFtoZMAP m_Converter;
	CMapDoc* m_Doc = nullptr;
};
} // namespace

// The name, class and transform are read back through their own getters, while "speed" arrives as
// an ordinary key. The old "id" is dropped.
TEST_F(ZmfEntityKeysTest, BasicsSetNameClassKeysAndTransform)
{
	CMapEntity* entity = Convert("\"id\" \"17\" \"classname\" \"func_door\" \"targetname\" \"door_a\" "
								 "\"origin\" \"1 2.5 -3\" \"angles\" \"10 90 0\" \"speed\" \"100\"");
	EXPECT_STREQ(entity->GetClassName(), "func_door");
	EXPECT_STREQ(entity->GetTargetName(), "door_a");
	EXPECT_EQ(KeysValue(entity, "speed"), "100");
	EXPECT_EQ(KeysValue(entity, "id"), "<absent>");
	EXPECT_EQ(entity->GetOrigin().x, 1.0f);
	EXPECT_EQ(entity->GetOrigin().y, 2.5f);
	EXPECT_EQ(entity->GetOrigin().z, -3.0f);
	EXPECT_EQ(entity->GetAngles().x, 10.0f);
	EXPECT_EQ(entity->GetAngles().y, 90.0f);
}

// The text before the comma is the parent and the text after it the attachment, with the spaces
// around both removed. With nothing after the comma, no attachment key is written at all, not even
// an empty one.
TEST_F(ZmfEntityKeysTest, ParentNameSplitsOffTheAttachment)
{
	struct KeysParentCase_t
	{
		const char* m_pValue;
		const char* m_pParent;
		const char* m_pAttachment;
	};
	const KeysParentCase_t cases[] = {
		{"door_frame, hinge", "door_frame", "hinge"},
		{"door_frame ,  hinge", "door_frame", "hinge"},
		{"door_frame,", "door_frame", "<absent>"},
		{"door_frame", "door_frame", "<absent>"},
	};
	for (const KeysParentCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pValue);
		CMapEntity* entity = Convert(std::string("\"classname\" \"prop_dynamic\" \"parentname\" \"") + c.m_pValue + "\"");
		EXPECT_EQ(KeysValue(entity, "parentname"), c.m_pParent);
		EXPECT_EQ(KeysValue(entity, "parentAttachmentName"), c.m_pAttachment);
	}
}

// Keys apply in the order of the block, and both of these set the whole scale: a uniform 2 after
// "1 1 3" gives 2 on each axis, and the other order ends at 1 1 3.
TEST_F(ZmfEntityKeysTest, TheLaterOfScalesAndUniformScaleWins)
{
	CMapEntity* uniformLast = Convert("\"classname\" \"prop_static\" \"scales\" \"1 1 3\" \"uniformscale\" \"2\"");
	EXPECT_EQ(uniformLast->GetScales().x, 2.0f);
	EXPECT_EQ(uniformLast->GetScales().z, 2.0f);
	CMapEntity* scalesLast = Convert("\"classname\" \"prop_static\" \"uniformscale\" \"2\" \"scales\" \"1 1 3\"");
	EXPECT_EQ(scalesLast->GetScales().x, 1.0f);
	EXPECT_EQ(scalesLast->GetScales().z, 3.0f);
	// An empty value is still read and gives zeros. For the scale this means 0 and not 1.
	CMapEntity* empty = Convert("\"classname\" \"prop_static\" \"origin\" \"\" \"scales\" \"\"");
	EXPECT_EQ(empty->GetOrigin().x, 0.0f);
	EXPECT_EQ(empty->GetScales().y, 0.0f);
}

// Each number is judged alone, so the good 2 and 90 survive beside bad neighbours. The text "1e39"
// is a proper number but lies beyond a float's range, so it counts as infinite and becomes 0 too.
TEST_F(ZmfEntityKeysTest, TransformNumbersThatAreNoNumberReadAsZero)
{
	CMapEntity* entity = Convert("\"classname\" \"prop_static\" \"origin\" \"nan 2 inf\" \"angles\" \"-inf 90 nan\" "
								 "\"scales\" \"1e39 2 nan\"");
	EXPECT_EQ(entity->GetOrigin().x, 0.0f);
	EXPECT_EQ(entity->GetOrigin().y, 2.0f);
	EXPECT_EQ(entity->GetOrigin().z, 0.0f);
	EXPECT_EQ(entity->GetAngles().x, 0.0f);
	EXPECT_EQ(entity->GetAngles().y, 90.0f);
	EXPECT_EQ(entity->GetAngles().z, 0.0f);
	EXPECT_EQ(entity->GetScales().x, 0.0f);
	EXPECT_EQ(entity->GetScales().y, 2.0f);
	EXPECT_EQ(entity->GetScales().z, 0.0f);
	// A uniform scale of no number leaves the scales given before it.
	CMapEntity* uniform = Convert("\"classname\" \"prop_static\" \"scales\" \"1 2 3\" \"uniformscale\" \"nan\"");
	EXPECT_EQ(uniform->GetScales().x, 1.0f);
	EXPECT_EQ(uniform->GetScales().z, 3.0f);
}

TEST_F(ZmfEntityKeysTest, YawsFarBelowZeroComeBackToOneTurn)
{
	// Damaged yaws far enough below zero that a float cannot take a step of a whole turn from them.
	struct KeysYawCase_t
	{
		const char* m_pAngles;
		float m_flOld;
	};
	// Near -123456789012 neighbouring floats are 8192 apart, so adding 360 rounds back to the same
	// value. A loop that adds one turn at a time would never end on these yaws.
	const KeysYawCase_t cases[] = {
		{"0 -1e20 0", -1e20f},
		{"0 -3e38 0", -3e38f},
		{"0 -123456789012 0", -123456789012.0f},
	};
	for (const KeysYawCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pAngles);
		CMapEntity* entity = Convert(std::string("\"classname\" \"info_target\" \"angles\" \"") + c.m_pAngles + "\"");
		// The yaw less its whole turns, which a float holds exactly.
		double expected = std::fmod(double(c.m_flOld), 360.0);
		// The remainder takes the sign of the yaw, so a negative one needs one more turn to land
		// between 0 and 360.
		if (expected < 0.0)
			expected += 360.0;
		EXPECT_EQ(entity->GetAngles().y, float(expected));
		EXPECT_GE(entity->GetAngles().y, 0.0f);
		EXPECT_LT(entity->GetAngles().y, 360.0f);
	}
	// Yaws a float can still turn keep their steps: -23041.5 is 358.5, and -36000 ends at zero, not at minus zero.
	EXPECT_EQ(Convert("\"classname\" \"info_target\" \"angles\" \"0 -23041.5 0\"")->GetAngles().y, 358.5f);
	// This is exactly 100 turns below zero, the case where a plain remainder would be minus zero.
	const float whole = Convert("\"classname\" \"info_target\" \"angles\" \"0 -36000 0\"")->GetAngles().y;
	EXPECT_EQ(whole, 0.0f);
	// The comparison above holds for both zeros, so the sign has to be tested by itself.
	EXPECT_FALSE(std::signbit(whole));
}

// The dollar sign marks a variable and is not part of its name. A variable that the map does not
// have yet is created, and the key is bound to it.
TEST_F(ZmfEntityKeysTest, DollarValuesBindKeysToMapVariables)
{
	CMapVariableSet* variables = GetMapVariableSet(m_Doc->GetRootElement());
	ASSERT_NE(variables, nullptr);
	CMapEntity* entity = Convert("\"classname\" \"func_door\" \"speed\" \"$door_speed\"");
	EXPECT_GE(variables->FindVariable("door_speed"), 0);
	EXPECT_STREQ(entity->GetVariableNameForKey("speed"), "door_speed");
}

TEST_F(ZmfEntityKeysTest, AMapVariableTakesTheTypeAndDefaultOfTheBlocksClassWhereverItsClassKeyStands)
{
	// The class definition supplies what the old block cannot: the type of "speed" and its default
	// of 100.
	CEditorGameConfig config;
	for (const std::string& error : kv3fgdtest::LoadGameData(config,
			 "@PointClass = func_door : \"A door\"\n[\n\tspeed(float) : \"Speed\" : \"100\"\n]\n"))
		ADD_FAILURE() << error;
	// The active configuration is a pointer to a local object, so it is set back to null before
	// the test returns.
	SetActiveGameConfig(&config);
	CMapVariableSet* variables = GetMapVariableSet(m_Doc->GetRootElement());
	ASSERT_NE(variables, nullptr);
	struct VariableCase_t
	{
		const char* m_pBody;
		const char* m_pVariable;
	};
	// Old files may list keys before the class; the class named anywhere in the block decides.
	const VariableCase_t cases[] = {
		{"\"classname\" \"func_door\" \"speed\" \"$speed_first\"", "speed_first"},
		{"\"speed\" \"$speed_last\" \"classname\" \"func_door\"", "speed_last"},
	};
	// Each row uses a variable name of its own, so the second cannot pass by finding the variable
	// that the first one made.
	for (const VariableCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pBody);
		CMapEntity* entity = Convert(c.m_pBody);
		// The key holds the default of the class and not the "$" text, which lives on only as the
		// binding.
		EXPECT_EQ(KeysValue(entity, "speed"), "100");
		EXPECT_STREQ(entity->GetVariableNameForKey("speed"), c.m_pVariable);
		const int index = variables->FindVariable(c.m_pVariable);
		ASSERT_GE(index, 0);
		EXPECT_EQ(variables->GetVariableType(index), int(GDVT_FLOAT));
		EXPECT_STREQ(variables->GetVariableValue(index), "100");
	}
	SetActiveGameConfig(nullptr);
}

TEST_F(ZmfEntityKeysTest, TheEditorBlockJoinsTheGroupAndSetsHiddenBits)
{
	CMapGroup* group = CreateMapGroup(m_Doc->GetFileId(), "", __FILE__, __LINE__);
	m_Doc->AddObject(group, nullptr);
	// The map of group ids is filled by hand, so 5 is the only id that leads to a group in this
	// test.
	m_Converter.m_GroupsById.Insert(5, group);

	CMapEntity* grouped = Convert("\"classname\" \"info_target\" \"editor\" { \"groupid\" \"5\" "
								  "\"visgroupshown\" \"0\" \"visgroupautoshown\" \"0\" }");
	EXPECT_EQ(grouped->GetParent(), group);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(m_Doc->GetWorld());
	ASSERT_NE(visibility, nullptr);
	// Not shown by its visgroup gives 1 and not shown by an automatic one gives 2, so both
	// together give 3.
	EXPECT_EQ(visibility->GetHiddenFlags(grouped), 3);

	CMapEntity* shown = Convert("\"classname\" \"info_target\" \"editor\" { \"groupid\" \"6\" \"visgroupid\" \"9\" "
								"\"visgroupautoshown\" \"0\" }");
	// Group 6 is unknown, so the node stays under the world. The unknown visgroup 9 is passed over
	// in the same way.
	EXPECT_EQ(shown->GetParent(), static_cast<CMapNode*>(m_Doc->GetWorld()));
	// Only the automatic bit is set: a missing "visgroupshown" counts as shown.
	EXPECT_EQ(visibility->GetHiddenFlags(shown), 2);
	EXPECT_EQ(m_Converter.FindGroupNodeById(-1), nullptr);
	EXPECT_EQ(m_Converter.FindGroupNodeById(6), nullptr);
	EXPECT_EQ(m_Converter.FindGroupNodeById(5), group);
}

TEST_F(ZmfEntityKeysTest, EachVisGroupIdAddsTheNodeToItsSet)
{
	CSelectionSetManager* sets = m_Doc->GetRootElement()->GetSelectionSetManager();
	CMapSelectionSet* trees = sets->GetOrCreateSelectionSet("Trees", sets->GetRootSelectionSet());
	CMapSelectionSet* rocks = sets->GetOrCreateSelectionSet("Rocks", sets->GetRootSelectionSet());
	ASSERT_NE(trees, nullptr);
	ASSERT_NE(rocks, nullptr);
	m_Converter.m_VisGroupSetsById.Insert(1, trees);
	m_Converter.m_VisGroupSetsById.Insert(2, rocks);
	// The same key stands three times in the block, and each one is looked at. Id 2 adds the node
	// to "Rocks", while 7 and -1 lead to no set and are skipped.
	CMapEntity* entity = Convert("\"classname\" \"info_target\" \"editor\" { \"visgroupid\" \"2\" "
								 "\"visgroupid\" \"7\" \"visgroupid\" \"-1\" }");
	ASSERT_NE(rocks->GetSelectionData(), nullptr);
	EXPECT_TRUE(rocks->GetSelectionData()->ContainsObject(entity));
	// A set that never received a node may have no selection data at all, which counts as not
	// containing the entity.
	EXPECT_TRUE(trees->GetSelectionData() == nullptr || !trees->GetSelectionData()->ContainsObject(entity));
}

TEST_F(ZmfEntityKeysTest, ObsoleteKeysAreRemoved)
{
	CMapEntity* entity = Convert("\"classname\" \"prop_static\" \"uniformscale\" \"1\" \"disableX360\" \"1\" "
								 "\"quarn1_brushmodel_index\" \"3\" \"_light\" \"255 255 255 200\" "
								 "\"unlocked_sentence\" \"0\" \"skin\" \"1\"");
	// This runs after the conversion, so "uniformscale" has already been read into the node's
	// scale, and only the leftover key is lost.
	m_Converter.RemoveObsoleteEntityKeys(entity);
	for (const char* gone : {"uniformscale", "disableX360", "quarn1_brushmodel_index", "_light", "unlocked_sentence"})
		EXPECT_EQ(KeysValue(entity, gone), "<absent>") << gone;
	EXPECT_EQ(KeysValue(entity, "skin"), "1");
	// A null node is accepted and nothing is done.
	m_Converter.RemoveObsoleteEntityKeys(nullptr);
}

namespace
{
// Writes a list as one text so that a test can compare classes, keys and their order at once: two
// classes give "a: x y b: z".
std::string KeysList(const CUtlVector<ZmfClassKeyEntry_t>& list)
{
	std::string text;
	for (const ZmfClassKeyEntry_t& entry : list)
	{
		text += std::string(text.empty() ? "" : " ") + entry.m_ClassName.Get() + ":";
		for (const CUtlString& key : entry.m_KeyNames)
			text += std::string(" ") + key.Get();
	}
	return text;
}
} // namespace

// The kind after "resource:" picks the list, without regard to case, as "RESOURCE:Material" shows.
// The pulse resource, the colour and the plain string go into no list.
TEST(ZmfResourceKeys, ResourceVariablesFillTheListOfTheirKind)
{
	GameData gameData;
	const std::vector<std::string> errors = kv3fgdtest::LoadGameData(gameData,
		"@PointClass = prop_door : \"Door\"\n[\n"
		"\tmodel(resource:model) : \"Model\"\n\thandle(RESOURCE:Material) : \"Handle\"\n"
		"\tscratch(resource:texture) : \"Scratch\"\n\tsparks(resource:particle) : \"Sparks\"\n"
		"\tgraph(resource:pulse) : \"Graph\"\n\tcolor(color255) : \"Color\"\n\tname(string) : \"Name\"\n]\n"
		"@PointClass = env_beam : \"Beam\"\n[\n\ttexture(resource:material) : \"Texture\"\n"
		"\tglow(resource:material) : \"Glow\"\n]\n");
	ASSERT_TRUE(errors.empty()) << errors.front();
	CZMFtoZMAP converter;
	converter.CollectResourceKeys(gameData);
	EXPECT_EQ(KeysList(converter.m_ModelKeys), "prop_door: model");
	// Classes and their keys keep the order of the game data, and keys of one class share one
	// entry. A class with no key of a kind has no entry in that list, as env_beam in the model
	// list.
	EXPECT_EQ(KeysList(converter.m_MaterialKeys), "prop_door: handle env_beam: texture glow");
	EXPECT_EQ(KeysList(converter.m_TextureKeys), "prop_door: scratch");
	EXPECT_EQ(KeysList(converter.m_ParticleKeys), "prop_door: sparks");
}

TEST_F(ZmfConverterTest, FixtureModGameDataGivesEachResourceKeyList)
{
	// The fixture's game data is loaded from a real file here, where the test before reads it from
	// a text.
	const std::string fgd = InstallFixtureMod();
	GameData gameData;
	ASSERT_TRUE(gameData.LoadFGDFile(fgd.c_str(), nullptr, nullptr));
	CZMFtoZMAP converter;
	converter.CollectResourceKeys(gameData);
	EXPECT_EQ(KeysList(converter.m_ModelKeys), "prop_static: model");
	EXPECT_EQ(KeysList(converter.m_ParticleKeys), "info_particle_system: effect_name");
	EXPECT_EQ(KeysList(converter.m_MaterialKeys), "env_decal_fixture: decal_material env_sky: skyname");
	EXPECT_EQ(KeysList(converter.m_TextureKeys), "env_decal_fixture: mask_texture");
}

// Game data that does not load leaves the map unconverted; the warning says which file failed and where, where the
// map used to fail with nothing said.
TEST_F(ZmfConverterTest, GameDataThatDoesNotLoadIsNamedWithItsErrors)
{
	const std::string fgd = InstallFixtureMod();
	CZMFtoZMAP converter;
	// The intact file is loaded first, so the failure below can only come from the new contents.
	ASSERT_TRUE(converter.BuildResourceKeyLists());
	{
		FILE* file = std::fopen(fgd.c_str(), "wb");
		ASSERT_NE(file, nullptr);
		// The quote before "Model" is never closed, which makes the file unreadable from that
		// point on.
		std::fputs("@PointClass = prop_broken : \"Broken\"\n[\n\tmodel(resource:model) : \"Model\n", file);
		std::fclose(file);
	}
	EXPECT_FALSE(converter.BuildResourceKeyLists());
	const std::string logged = Logged();
	EXPECT_NE(logged.find("Failed to load FGD file 'zmftozmap_fixture.fgd'. Encountered errors:"), std::string::npos)
		<< logged;
	// The position counts from 1: on the third line the tab is column 1 and the opening quote of
	// the unclosed text is column 26.
	EXPECT_NE(logged.find("newmod/zmftozmap_fixture.fgd(3,26): FGD Parse error"), std::string::npos) << logged;
}
