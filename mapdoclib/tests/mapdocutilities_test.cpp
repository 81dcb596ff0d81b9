// Light classification and collection, the material replacement list and the model-state conversion.
#include "kv3fgdtestsupport.h"
#include "maptestfixture.h"

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdocutilities.h>

#include <cstring>
#include <string>

namespace
{
// Feeds the map utility functions small hand-made input and compares the result with tables of
// expected values. GetLightType and ParseMaterialReplacements get plain text; the collectors and
// the model-state conversion get entities that AddEntity hangs under the fixture's world, and read
// or rewrite them there. Tests that lend that world to a document, or make a local game
// configuration the active one, take it back before they end.
TEST(LightTypeTest, ClassesMapToTheirKinds)
{
	struct Case_t
	{
		const char* m_class;
		int32 m_type;
	};
	// LIGHT_CAPSULE gives 1, so letter case does not count. A "light_" prefix is not enough for a
	// kind: light_barn gives 0, as do an empty name and a null pointer.
	const Case_t cases[] = {{"light_omni", 1}, {"LIGHT_CAPSULE", 1}, {"light_directional", 2},
		{"light_environment", 2}, {"light_spot", 3}, {"light_ortho", 4}, {"light_barn", 0}, {"prop_static", 0},
		{"", 0}, {nullptr, 0}};
	for (const Case_t& c : cases)
	{
		EXPECT_EQ(GetLightType(c.m_class), c.m_type) << (c.m_class ? c.m_class : "(null)");
	}
}

class MapDocUtilitiesTest : public MapWorldTest
{
protected:
	// Class and target name are set before AddChild, so the entity enters the world already named.
	// The check is an EXPECT because googletest's ASSERT macros cannot be used in a function that
	// returns a value.
	CMapGameDataNode* AddEntity(const char* className, const char* name)
	{
		auto* entity = static_cast<CMapGameDataNode*>(NewNode("CMapGameDataNode", name));
		entity->SetClassName(className, false);
		entity->SetTargetName(name, false);
		EXPECT_TRUE(m_pWorld->AddChild(entity));
		return entity;
	}
};

TEST_F(MapDocUtilitiesTest, LightCollectionKeepsVisibleLightsOfKnownKinds)
{
	AddEntity("light_spot", "spot");
	AddEntity("light_rect", "rect");
	AddEntity("light_fancy", "unknown kind");
	AddEntity("prop_static", "not a light");
	AddEntity("light_omni", "hidden")->SetVisible(false);

	CUtlVector<LightInstance_t> lights;
	// A leftover entry: a collector that only appended would return three lights, not two.
	lights.AddToTail(LightInstance_t{});
	CollectLightInstancesInWorld(m_pWorld, &lights);
	ASSERT_EQ(lights.Count(), 2) << "the output is emptied first";
	EXPECT_STREQ(static_cast<CMapEntityIONode*>(lights[0].m_pNode)->GetTargetName(), "spot");
	EXPECT_STREQ(static_cast<CMapEntityIONode*>(lights[1].m_pNode)->GetTargetName(), "rect");
	EXPECT_TRUE(lights[0].m_Path.IsEmpty()) << "seen directly, without instances";

	CMapDoc doc;
	doc.SetWorld(m_pWorld);
	// The list still holds two lights from the call before, so a count of 2 also shows that this
	// entry point empties it.
	CollectLightInstances(&doc, &lights);
	EXPECT_EQ(lights.Count(), 2);
	// The world belongs to the fixture and outlives doc, so it is detached before doc is
	// destroyed.
	doc.SetWorld(nullptr);
}

TEST(MaterialReplacementTest, LinesGiveNamePairs)
{
	const std::string longName(5000, 'x');
	// Seven lines make five pairs: "lonely" has no second name and the next line is empty. The
	// rest cover leading blanks, tabs, a carriage return, backslashes, words after the pair and a
	// last line without a newline.
	const std::string text = "  brick\tbricks/red.zmt\n"
							 "tile a.zm\r\n"
							 "lonely\n"
							 "\n"
							 "dev\\wall  dev\\wall_new.zmt trailing words\n"
							 "first " +
		longName + ".zmt\n" + "short abc.de";
	CUtlVector<MaterialReplacement_t> out;
	ParseMaterialReplacements(text.data(), int64(text.size()), &out);
	ASSERT_EQ(out.Count(), 5);
	EXPECT_STREQ(out[0].m_From.Get(), "brick");
	// A dot fourth from the end is cut with what follows it, so "bricks/red.zmt" becomes
	// "bricks/red".
	EXPECT_STREQ(out[0].m_To.Get(), "bricks/red");
	EXPECT_STREQ(out[1].m_To.Get(), "a.zm") << "four characters stay whole";
	EXPECT_STREQ(out[2].m_From.Get(), "dev/wall");
	EXPECT_STREQ(out[2].m_To.Get(), "dev/wall_new");
	// Lines are read whole, whatever their length.
	EXPECT_EQ(std::strlen(out[3].m_To.Get()), longName.size());
	EXPECT_STREQ(out[4].m_To.Get(), "abc.de") << "the fourth character from the end is not a dot";

	// A NUL byte ends the text of its line.
	const char withNul[] = "\0\0hidden brick\nstone\0 gone\nwood\tmaple\0.zmt\n";
	ParseMaterialReplacements(withNul, int64(sizeof(withNul) - 1), &out);
	// The parser appends: the five earlier pairs stay and one is added. The first line starts with
	// a NUL and so is empty, "stone" loses its second name, and "maple" ends before ".zmt".
	ASSERT_EQ(out.Count(), 6);
	EXPECT_STREQ(out[5].m_From.Get(), "wood");
	EXPECT_STREQ(out[5].m_To.Get(), "maple");
}

TEST_F(MapDocUtilitiesTest, SkinAndBodyGroupsBecomeOneModelState)
{
	struct Case_t
	{
		const char* m_skin;
		const char* m_bodyGroups;
		const char* m_state; // null: no "model_state" key
	};
	// A "default" skin still writes a state, but an empty table. Quotes and backslashes in a skin
	// are escaped, while body groups go in as they were written.
	const Case_t cases[] = {
		{"default", nullptr, "{\n}"},
		{nullptr, nullptr, nullptr},
		{"2", "{ legs = 1 }", "{\n\tmaterial_group = \"2\"\n\tbody_groups = { legs = 1 }\n}"},
		{"red \"paint\"\\x", nullptr, "{\n\tmaterial_group = \"red \\\"paint\\\"\\\\x\"\n}"},
		{nullptr, "[ 1, 2 ]", "{\n\tbody_groups = [ 1, 2 ]\n}"},
	};
	int index = 0;
	for (const Case_t& c : cases)
	{
		CMapGameDataNode* entity = AddEntity("prop_dynamic", ("e" + std::to_string(index++)).c_str());
		if (c.m_skin)
			entity->SetKeyValue("skin", c.m_skin);
		if (c.m_bodyGroups)
			entity->SetKeyValue("bodygroups", c.m_bodyGroups);
		// True also when there was nothing to convert, as in the second case.
		EXPECT_TRUE(ConvertSkinAndBodygroupsToModelState(entity));
		EXPECT_FALSE(!!entity->GetKeyValue("skin"));
		EXPECT_FALSE(!!entity->GetKeyValue("bodygroups"));
		const char* state = entity->GetKeyValue("model_state", nullptr);
		if (!c.m_state)
		{
			EXPECT_EQ(state, nullptr);
			continue;
		}
		ASSERT_NE(state, nullptr);
		EXPECT_STREQ(state, c.m_state);
		// Every state written reads back as one KeyValues3 table.
		KeyValues3 parsed;
		CUtlString error;
		EXPECT_TRUE(LoadKV3Text_NoHeader(&parsed, &error, state)) << state << ": " << error.Get();
		EXPECT_TRUE(parsed.IsTable());
	}
}

TEST_F(MapDocUtilitiesTest, BodyGroupsThatAreNotOneValueStayAsKeys)
{
	testsupport::CLogCapture log;
	// Placed after "body_groups = ", the first text would add a second key, the second would leave
	// a brace open and the third would close the table early.
	const char* const bad[] = {"{ a = 1 } injected = 2", "{ unclosed = 1", "1 }\n\tinjected = { x = 1"};
	for (const char* bodyGroups : bad)
	{
		CMapGameDataNode* entity = AddEntity("prop_dynamic", "door");
		entity->SetKeyValue("skin", "1");
		entity->SetKeyValue("bodygroups", bodyGroups);
		EXPECT_FALSE(ConvertSkinAndBodygroupsToModelState(entity)) << bodyGroups;
		EXPECT_STREQ(entity->GetKeyValue("bodygroups"), bodyGroups);
		// Refusal is all or nothing: the skin alone could be converted, yet it stays a key too.
		EXPECT_STREQ(entity->GetKeyValue("skin"), "1");
		EXPECT_FALSE(!!entity->GetKeyValue("model_state"));
	}
	EXPECT_TRUE(log.Has("Entity 'door'")) << log.All();
}

TEST_F(MapDocUtilitiesTest, ConversionReachesEntitiesOfDerivedClasses)
{
	// The class hierarchy comes from the game data.
	CEditorGameConfig config;
	for (const std::string& error :
		kv3fgdtest::LoadGameData(config, "@PointClass = prop_dynamic []\n@PointClass base(prop_dynamic) = prop_door []\n"))
		ADD_FAILURE() << error;
	// The active configuration outlasts this test but config is a local, hence the reset to
	// nullptr at the end.
	SetActiveGameConfig(&config);
	CMapGameDataNode* derived = AddEntity("prop_door", "d");
	derived->SetKeyValue("skin", "3");
	CMapGameDataNode* other = AddEntity("info_target", "t");
	other->SetKeyValue("skin", "3");
	// The result counts converted entities: prop_door derives from prop_dynamic and is the one;
	// info_target keeps its skin.
	EXPECT_EQ(ConvertModelStateOfClass(m_pWorld, "prop_dynamic"), 1);
	EXPECT_TRUE(!!derived->GetKeyValue("model_state"));
	EXPECT_TRUE(!!other->GetKeyValue("skin"));
	SetActiveGameConfig(nullptr);
}
} // namespace
