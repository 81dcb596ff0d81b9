// Keys of game-data nodes as editable attributes: flag bits and tags by "#" names, names, types, editor
// descriptions and choices.
#include "gamedatanodetestsupport.h"

#include <logtestsupport/logcapture.h>

#include <algorithm>
#include <string>

namespace
{
std::string Attribute(CMapGameDataNode* entity, const char* name)
{
	CUtlString text;
	return entity->GetAttributeValueAsString(name, &text) ? std::string(text.Get() ? text.Get() : "") : "<none>";
}
} // namespace

TEST_F(GameDataNodeTest, FlagBitsAreAttributesByChoiceIndex)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("spawnflags", "1");
	struct Step_t
	{
		const char* name;
		const char* text;
		const char* key;
	};
	// The steps build on each other, starting from key "1". Choice 2 stands for bit value 4, so
	// setting it gives 1 + 4 = 5 and clearing it gives 1 again; choice 1 adds 2 for 3; an empty
	// text clears choice 0 and leaves 2, and clearing it once more changes nothing.
	const Step_t steps[] = {
		{"spawnflags#2", "1", "5"},
		{"spawnflags#2", "0", "1"},
		{"spawnflags#1", "yes", "3"},
		{"spawnflags#0", "", "2"},
		{"spawnflags#0", "0", "2"},
	};
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(std::string(step.name) + "=" + step.text);
		EXPECT_TRUE(zone->SetAttributeValueFromString(step.name, step.text));
		EXPECT_EQ(Key(zone, "spawnflags"), step.key);
	}
	// The key is now "2": only the bit of choice 1 is set.
	EXPECT_EQ(Attribute(zone, "spawnflags#1"), "1");
	EXPECT_EQ(Attribute(zone, "spawnflags#2"), "0");
	EXPECT_TRUE(zone->HasAttribute("spawnflags#1"));
}

TEST_F(GameDataNodeTest, AHashNameOutsideTheChoicesIsRefusedNotStoredAsAKey)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("spawnflags", "1");
	testsupport::CLogCapture capture;
	// An index past the three choices, a negative one, one that is no number, and a tag the
	// variable does not declare.
	for (const char* name : {"spawnflags#7", "spawnflags#-1", "spawnflags#x", "zonetags#gamma"})
	{
		SCOPED_TRACE(name);
		EXPECT_FALSE(zone->SetAttributeValueFromString(name, "1"));
		// Falling back to a plain key would leave an entry with this odd name on the entity.
		EXPECT_EQ(zone->FindKeyAttribute(name), nullptr);
	}
	EXPECT_EQ(Key(zone, "spawnflags"), "1");
	// Each refusal logs exactly one line.
	EXPECT_EQ(capture.m_Lines.size(), 4u) << capture.All();
	// A name whose part before "#" is no flags or tag variable is an ordinary key.
	EXPECT_TRUE(zone->SetAttributeValueFromString("note#1", "x"));
	EXPECT_EQ(Key(zone, "note#1"), "x");
}

TEST_F(GameDataNodeTest, TagsAreAttributesByTagName)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("customtags", "a,b");
	// Unlike zonetags, which refused "gamma" above, customtags takes a tag its class does not
	// declare, and appends it at the end.
	EXPECT_TRUE(zone->SetAttributeValueFromString("customtags#c", "1"));
	EXPECT_EQ(Key(zone, "customtags"), "a,b,c");
	EXPECT_TRUE(zone->SetAttributeValueFromString("customtags#C", "1")); // present already (any case)
	EXPECT_EQ(Key(zone, "customtags"), "a,b,c");
	EXPECT_TRUE(zone->SetAttributeValueFromString("customtags#a", "0"));
	EXPECT_EQ(Key(zone, "customtags"), "b,c");
	EXPECT_EQ(Attribute(zone, "customtags#b"), "1");
	EXPECT_EQ(Attribute(zone, "customtags#a"), "0");
	// This name is a command for the editor, not a tag: setting it reports success but adds
	// nothing.
	EXPECT_TRUE(zone->SetAttributeValueFromString("customtags#ATTR_NAME__ADD_CUSTOM_TAG", "1"));
	EXPECT_EQ(Key(zone, "customtags"), "b,c");

	zone->SetKeyValue("zonetags", "");
	// The first tag of an empty key goes in without a leading comma.
	EXPECT_TRUE(zone->SetAttributeValueFromString("zonetags#beta", "1"));
	EXPECT_EQ(Key(zone, "zonetags"), "beta");
	EXPECT_TRUE(zone->HasTag("zonetags", "BETA"));

	CUtlVector<CUtlString> tokens;
	// Commas and spaces both separate, and empty pieces are dropped, so this text gives x, y and
	// z.
	zone->SetKeyValue("customtags", " x , y z,,");
	zone->GetKeyTokens("customtags", &tokens);
	ASSERT_EQ(tokens.Count(), 3);
	EXPECT_STREQ(tokens[2].Get(), "z");
	// An empty list holds no tag, and a null tag is simply not found.
	EXPECT_FALSE(StringHasTag("", "a"));
	EXPECT_FALSE(StringHasTag("a", nullptr));
}

TEST_F(GameDataNodeTest, AttributeNamesListFlagsByIndexTagsByNameAndKeysOnce)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("custom", "1");
	zone->SetKeyValue("TargetName", "z"); // the class declares it too
	CUtlVector<CUtlString> names;
	zone->GetAttributeNames(0, &names, nullptr);
	std::vector<std::string> list;
	for (const CUtlString& name : names)
		list.emplace_back(name.Get());
	// Compares with exact case, so the two spellings of the target name are counted apart.
	const auto count = [&list](const char* name) { return std::count(list.begin(), list.end(), name); };
	// The key was stored as "TargetName", but the class's spelling wins and the name is listed
	// once.
	EXPECT_EQ(count("targetname"), 1);
	EXPECT_EQ(count("TargetName"), 0);
	// The flags variable shows up as its three bits, and the bare key is not listed beside them.
	EXPECT_EQ(count("spawnflags#0") + count("spawnflags#1") + count("spawnflags#2"), 3);
	EXPECT_EQ(count("spawnflags"), 0);
	EXPECT_EQ(count("zonetags#alpha") + count("zonetags#beta"), 2);
	// The declared custom tag and the command that adds another are both listed.
	EXPECT_EQ(count("customtags#red") + count("customtags#ATTR_NAME__ADD_CUSTOM_TAG"), 2);
	EXPECT_EQ(count("custom"), 1);
	EXPECT_EQ(count("classname"), 0);
	EXPECT_EQ(count("origin"), 1); // the node's own placement, once

	CUtlVector<CUtlString> baseOnly;
	// With 2 in place of 0, keys that the class does not declare are left out.
	zone->GetAttributeNames(2, &baseOnly, nullptr);
	for (const CUtlString& name : baseOnly)
		EXPECT_NE(std::string(name.Get()), "custom");
}

TEST_F(GameDataNodeTest, TypesComeFromTheClassVariableOrAreText)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("custom", "x");
	struct Case_t
	{
		const char* name;
		bool found;
		int32 type;
	};
	// Bits and tags are booleans whatever the type of the variable behind them. A key the class
	// does not declare counts as text, and a name that is neither key nor variable leaves the type
	// at -1.
	const Case_t cases[] = {
		{"amount", true, GDVT_INTEGER},
		{"spawnflags#0", true, GDVT_BOOLEAN},
		{"zonetags#beta", true, GDVT_BOOLEAN},
		{"custom", true, GDVT_STRING},
		{"nothing", false, -1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Made anew for each case, so a type found by an earlier one cannot carry over.
		MapNodeAttributeDescription_t info;
		EXPECT_EQ(zone->GetAttributeInfo(c.name, &info), c.found);
		EXPECT_EQ(info.m_nVariableType, c.type);
	}
	EXPECT_FALSE(zone->HasAttribute("nothing"));
	EXPECT_EQ(Attribute(zone, "nothing"), "<none>");
}

TEST_F(GameDataNodeTest, EditorInfoDescribesKeysFlagsAndTags)
{
	CMapGameDataNode* zone = NewEntity("trigger_zone");
	zone->SetKeyValue("custom", "x");

	MapNodeAttributeDescription_t custom;
	ASSERT_TRUE(zone->GetAttributeEditorInfo("custom", &custom));
	// Custom means that the entity holds the key but its class does not declare it.
	EXPECT_TRUE(custom.m_bIsCustom);
	EXPECT_EQ(custom.m_nVariableType, GDVT_STRING);

	MapNodeAttributeDescription_t amount;
	ASSERT_TRUE(zone->GetAttributeEditorInfo("amount", &amount));
	EXPECT_FALSE(amount.m_bIsCustom);
	EXPECT_STREQ(amount.m_DisplayName.Get(), "Amount");
	EXPECT_STREQ(amount.m_Group.Get(), "Limits");
	EXPECT_EQ(amount.m_nEditorKind, 1);
	EXPECT_EQ(amount.m_nRangeMin, 0);
	EXPECT_EQ(amount.m_nRangeMax, 10);
	// Nothing has set this key yet, so it still has the class's default.
	EXPECT_TRUE(amount.m_bIsDefault);
	EXPECT_STREQ(amount.m_HelpId.Get(), "Attribute.trigger_zone.amount");
	zone->SetKeyValue("amount", "6");
	// The same description is filled a second time, so the call must also overwrite the default
	// mark left from before.
	ASSERT_TRUE(zone->GetAttributeEditorInfo("amount", &amount));
	EXPECT_FALSE(amount.m_bIsDefault);

	MapNodeAttributeDescription_t flag;
	ASSERT_TRUE(zone->GetAttributeEditorInfo("spawnflags#2", &flag));
	EXPECT_STREQ(flag.m_DisplayName.Get(), "Physics");
	EXPECT_STREQ(flag.m_Group.Get(), "spawnflags");
	// The default text of a flag is its bit value when on, not "1": choice 2 is bit value 4.
	EXPECT_STREQ(flag.m_DefaultText.Get(), "4");
	EXPECT_TRUE(flag.m_bIsDefault);
	// Takes the bit value 4, not the choice index 2. The class has this bit on by default, so
	// clearing it ends the default state.
	zone->SetFlagBits("spawnflags", 4, false);
	ASSERT_TRUE(zone->GetAttributeEditorInfo("spawnflags#2", &flag));
	EXPECT_FALSE(flag.m_bIsDefault);
	EXPECT_FALSE(zone->GetAttributeEditorInfo("spawnflags#9", &flag));

	MapNodeAttributeDescription_t command;
	// The command can be described like an attribute, but is marked so that an editor can tell it
	// from a tag to tick.
	ASSERT_TRUE(zone->GetAttributeEditorInfo("customtags#ATTR_NAME__ADD_CUSTOM_TAG", &command));
	EXPECT_STREQ(command.m_DisplayName.Get(), "Add Custom Tag...");
	EXPECT_TRUE(command.m_bIsCommand);

	MapNodeAttributeDescription_t tag;
	ASSERT_TRUE(zone->GetAttributeEditorInfo("zonetags#alpha", &tag));
	EXPECT_STREQ(tag.m_DisplayName.Get(), "Alpha");
	EXPECT_TRUE(tag.m_bAllowLinking);
}

TEST_F(GameDataNodeTest, ChoicesComeFromTheVariable)
{
	CMapGameDataNode* light = NewEntity("light_spot");
	CUtlVector<KeyChoice> choices;
	ASSERT_TRUE(light->GetKeyChoices("castshadows", &choices));
	ASSERT_EQ(choices.Count(), 2);
	EXPECT_STREQ(choices[1].m_Value.Get(), "1");
	EXPECT_STREQ(choices[1].m_DisplayText.Get(), "Yes");
	// A key without choices gives false, not an empty list with success.
	EXPECT_FALSE(light->GetKeyChoices("nothing", &choices));

	// Without anything that knows the model's material groups, the one choice is "default".
	CMapGameDataNode* prop = NewEntity("prop_static");
	prop->SetKeyValue("model", "models/crate.zmdl");
	CUtlVector<KeyChoice> groups;
	ASSERT_TRUE(prop->GetKeyChoices("skin", &groups));
	ASSERT_EQ(groups.Count(), 1);
	EXPECT_STREQ(groups[0].m_Value.Get(), "default");

	CUtlVector<MapNodeAttributeChoice_t> short_;
	ASSERT_TRUE(light->GetAttributeChoices("castshadows", &short_));
	ASSERT_EQ(short_.Count(), 2);
	EXPECT_STREQ(short_[0].m_szLabel, "No");
}

namespace
{
// Gives the same two groups for any model, neither of them "default", and records the names it was
// asked about, so a test can prove which names reached it and which did not.
class CFixedMaterialGroups final : public IModelMaterialGroupSource
{
public:
	void GetMaterialGroups(const char* model, CUtlVector<CUtlString>* out) override
	{
		m_Asked.emplace_back(model);
		out->AddToTail(CUtlString("clean"));
		out->AddToTail(CUtlString("rusty"));
	}
	// Adds and records nothing, so a question asked by node would not show up in m_Asked.
	void GetMaterialGroupsOfNode(const CMapGameDataNode*, CUtlVector<CUtlString>*) override {}
	std::vector<std::string> m_Asked;
};
} // namespace

TEST_F(GameDataNodeTest, AMaterialGroupDefaultMissingFromTheModelBecomesItsFirstGroup)
{
	CFixedMaterialGroups groups;
	SetModelMaterialGroupSource(&groups);
	CMapGameDataNode* prop = NewEntity("");
	// The model has to be set before the class: naming the class fills in the defaults, and the
	// skin default is checked against this model's groups.
	prop->SetKeyValue("model", "models/crate.zmdl");
	prop->SetClassName("prop_static", false);
	// The class's "default" is not among "clean" and "rusty", so the first group takes its place.
	EXPECT_EQ(Key(prop, "skin"), "clean");

	// Model names that leave the game's folders are never handed on.
	CMapGameDataNode* escaping = NewEntity("");
	escaping->SetKeyValue("model", "../../secret.zmdl");
	testsupport::CLogCapture capture;
	escaping->SetClassName("prop_static", false);
	// The source is a local object, so it is unset before the ASSERT below, which would leave the
	// test at once on failure.
	SetModelMaterialGroupSource(nullptr);
	// The source was not asked, so the class's own default stays.
	EXPECT_EQ(Key(escaping, "skin"), "default");
	ASSERT_EQ(groups.m_Asked.size(), 1u);
	EXPECT_EQ(groups.m_Asked[0], "models/crate.zmdl");
	EXPECT_TRUE(capture.Has("../../secret.zmdl")) << capture.All();
}

TEST_F(GameDataNodeTest, AssetKeysAskForAPropertyEditorRebuild)
{
	CMapGameDataNode* pulse = NewEntity("point_pulse");
	EXPECT_TRUE(pulse->IsAssetSpecificKey("graph"));
	EXPECT_FALSE(pulse->IsAssetSpecificKey("targetname"));
	EXPECT_FALSE(pulse->IsAssetSpecificKey(""));
	// An entity without a class has no variables, so no key of it can name an asset.
	EXPECT_FALSE(NewEntity("")->IsAssetSpecificKey("graph"));
}

namespace
{
// Answers each name with a single made-up ability and records the name, so the test sees both who
// was asked about and how many choices came of it.
class CRecordingSubclasses final : public INPCSubclassSource
{
public:
	void AppendSubclassNames(const char* name, CUtlVector<CUtlString>* out) override
	{
		m_Asked.emplace_back(name);
		out->AddToTail(CUtlString((std::string(name) + "_ability").c_str()));
	}
	std::vector<std::string> m_Asked;
};
} // namespace

TEST_F(GameDataNodeTest, NPCAbilityChoicesAskTheToolServiceForTheNamedNPCs)
{
	CRecordingSubclasses subclasses;
	SetNPCSubclassSource(&subclasses);
	CMapGameDataNode* grunt = NewEntity("npc_grunt", m_pWorld);
	grunt->SetTargetName("g1", false);
	// The picker finds NPCs by target name through the world, so the world has to be told after
	// the name is set.
	m_pWorld->UpdateEntityNameBucket(grunt);
	CMapGameDataNode* named = NewEntity("npc_grunt", m_pWorld);
	named->SetTargetName("g1", false);
	// This key takes the place of the class name when the service is asked.
	named->SetKeyValue("subclass_name", "elite");
	m_pWorld->UpdateEntityNameBucket(named);
	CMapGameDataNode* picker = NewEntity("npc_ability_picker", m_pWorld);
	picker->SetKeyValue("m_iszNPC", "g1");
	CUtlVector<KeyChoice> choices;
	ASSERT_TRUE(picker->GetKeyChoices("ability", &choices));
	ASSERT_EQ(subclasses.m_Asked.size(), 2u);
	// Both entities share the name "g1"; the first is asked for by its class, the second by its
	// subclass.
	EXPECT_EQ(subclasses.m_Asked[0] + " " + subclasses.m_Asked[1], "npc_grunt elite");
	ASSERT_EQ(choices.Count(), 2);

	// No NPC of that name: the service is asked for every subclass.
	subclasses.m_Asked.clear();
	picker->SetKeyValue("m_iszNPC", "nobody");
	// Emptied so that choices from the first call do not mix with the new ones.
	choices.RemoveAll();
	picker->GetKeyChoices("ability", &choices);
	SetNPCSubclassSource(nullptr);
	ASSERT_EQ(subclasses.m_Asked.size(), 1u);
	EXPECT_EQ(subclasses.m_Asked[0], "");
}
