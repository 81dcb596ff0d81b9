// Game-data text: classes, variables, declarations, sections and their error records.
#include "gamedatatestsupport.h"

#include <plinth0/bufferstring.h>

#include <gtest/gtest.h>

using gamedatatest::LoadText;
using gamedatatest::LoadFiles;
using gamedatatest::TypeText;

namespace
{
// Loads game-data texts and checks the classes, variables, inputs, outputs and groups built from
// them. This large fixture serves the first test, which walks through one sample of many
// declaration forms and expects no errors. The later tests use short or generated texts, each for
// a narrow rule such as redeclared keys, duplicate tags or group order. Each text is loaded into a
// fresh GameData, and the results are read through pointers that object hands out.
const char* const kFixture = R"fgd(// Entities of the test mod
@BaseClass color(10 20 30) size(-4 -4 0, 4 4 16) tags(base_tag) = thing_base : "Base of things"
[
	targetname(target_source) : "Name" : : "The name of this thing"
	health(integer) : "Health" : 100 : "Hit points"
	skin(choices) : "Skin" : "Green" : "Which skin" =
	[
		"0" : "Red"
		"1" : "Green"
	]
	spawnflags(flags) =
	[
		1 : "Start on" : 1
		4 : "Silent" : 0
	]
	input Kill(void) : "Removes the thing"
	output OnKilled(void) : "Fired when killed"
]

@PointClass base(thing_base) size(-8 -8 -8, 8 8 8) color(255 0 0) studio("models/thing.zmdl") halfgridsnap
	metadata { auto_apply_material = "x" } global(props, lights) = thing : "A " + "thing"
[
	model(studio) [ group = "Render", important ] : "Model" : "models/thing.zmdl"
	mode(integer) { min = 0 max = 3 } : "Mode"
	renders(array:struct:render_entry) : "Renders"
	tint(resource:model) : "Tint"
	input SetHealth(integer) { group = "Damage" } : "Sets " + "health"
	input Fire(cpp) { editor = "x" }
	output OnDone(cpp)
]

@SolidClass tags(brush, Solid) = area
[
]

@gridnav(64, 1, 2, 3)
@VisGroupFilter { filter_type = "entityTag" group = "Tagged" tag = "a" }
@entitygroup "Props" { start_expanded = true }
@entitygroup Lights
)fgd";
} // namespace

TEST(GameDataParser, LoadsClassesVariablesAndDeclarationsOfAFixture)
{
	GameData gameData;
	const auto loaded = LoadText(gameData, kFixture);
	// Reported one by one before the load result is asserted, so a failing load still shows its
	// messages.
	for (const std::string& error : loaded.m_Errors)
		ADD_FAILURE() << error;
	ASSERT_TRUE(loaded.m_bLoaded);
	// Only the class sections count; the grid, filter and entity group sections add no class.
	ASSERT_EQ(gameData.GetClassCount(), 3);

	// The lookup ignores case, while GetName below returns the spelling of the text.
	CGameDataClass* base = gameData.FindClass("THING_BASE");
	ASSERT_NE(base, nullptr);
	EXPECT_STREQ(base->GetName(), "thing_base");
	EXPECT_EQ(base->GetClassType(), GDCT_BASECLASS);
	EXPECT_STREQ(base->GetDescription(), "Base of things");
	// The text gives three components; alpha is expected to be 255.
	EXPECT_EQ(base->GetColor().GetRawColor(), Color(10, 20, 30, 255).GetRawColor());
	Vector mins, maxs;
	ASSERT_TRUE(base->GetBounds(mins, maxs));
	EXPECT_EQ(mins, Vector(-4, -4, 0));
	EXPECT_EQ(maxs, Vector(4, 4, 16));
	// A base class gets no tag for its class type, unlike the point and solid classes further
	// down.
	ASSERT_EQ(base->GetTagCount(), 1);
	EXPECT_STREQ(base->GetTag(0), "base_tag");

	ASSERT_EQ(base->GetVariableCount(), 4);
	const CGameDataVariable* name = base->GetVariable(0);
	EXPECT_STREQ(name->GetName(), "targetname");
	EXPECT_EQ(TypeText(*name), "target_source");
	EXPECT_STREQ(name->GetLongName(), "Name");
	EXPECT_STREQ(name->GetDescription(), "The name of this thing");
	// The empty slot between the two colons means no default was given, and the text after it is
	// still taken as the description.
	EXPECT_FALSE(name->IsUsingLegacyDefault());

	const CGameDataVariable* health = base->GetVariable(1);
	EXPECT_EQ(health->GetTypeAt(0), GDVT_INTEGER);
	EXPECT_EQ(TypeText(*health), "integer");
	EXPECT_TRUE(health->IsUsingLegacyDefault());
	// An unquoted integer default is held as a number, not in the default string.
	EXPECT_EQ(health->m_nLegacyDefaultInt, 100);
	EXPECT_STREQ(health->GetDescription(), "Hit points");

	// A default given as an item's display text becomes that item's value.
	const CGameDataVariable* skin = base->GetVariable(2);
	ASSERT_NE(skin->GetItemSet(), nullptr);
	EXPECT_EQ(skin->GetItemSet()->m_eType, GDVT_CHOICES);
	ASSERT_EQ(skin->GetItemSet()->Count(), 2);
	EXPECT_STREQ(skin->GetItemSet()->GetItem(1).m_Value.Get(), "1");
	EXPECT_STREQ(skin->GetItemSet()->GetItem(1).m_FriendlyName.Get(), "Green");
	EXPECT_STREQ(skin->m_LegacyDefaultStr.Get(), "1");

	const CGameDataVariable* flags = base->GetVariable(3);
	ASSERT_NE(flags->GetItemSet(), nullptr);
	ASSERT_EQ(flags->GetItemSet()->Count(), 2);
	EXPECT_EQ(flags->GetItemSet()->GetItem(1).m_iValue, 4);
	EXPECT_STREQ(flags->GetItemSet()->GetItem(1).m_Value.Get(), "4");
	EXPECT_TRUE(flags->GetItemSet()->GetItem(0).m_bDefault);
	// The flags variable has no default of its own, so the string comes from its items: 1 is
	// marked on and 4 is marked off, which leaves "1". The integer default stays 0, so code that
	// wants the flags must read the string.
	EXPECT_STREQ(flags->m_LegacyDefaultStr.Get(), "1");
	EXPECT_EQ(flags->m_nLegacyDefaultInt, 0);
	// Without a description in the text, the variable's name is returned instead.
	EXPECT_STREQ(flags->GetDescription(), "spawnflags");
	CUtlString flagDefault;
	flags->GetDefaultValueString(flagDefault);
	EXPECT_STREQ(flagDefault.Get(), "1");

	ASSERT_EQ(base->GetInputCount(), 1);
	EXPECT_STREQ(base->GetInput(0)->GetName(), "Kill");
	EXPECT_EQ(base->GetInput(0)->m_eType, 0);
	EXPECT_EQ(base->GetInput(0)->m_nOrigin, 1);
	EXPECT_EQ(base->GetInput(0)->m_PlugType, PLUG_TYPE_INPUT);
	EXPECT_STREQ(base->GetInput(0)->GetDescription(), "Removes the thing");
	ASSERT_EQ(base->GetOutputCount(), 1);
	EXPECT_EQ(base->GetOutput(0)->m_PlugType, PLUG_TYPE_OUTPUT);

	CGameDataClass* thing = gameData.FindClass("thing");
	ASSERT_NE(thing, nullptr);
	EXPECT_EQ(thing->GetClassType(), GDCT_POINTCLASS);
	// Two strings joined by '+' become one description.
	EXPECT_STREQ(thing->GetDescription(), "A thing");
	EXPECT_TRUE(thing->m_bHalfGridSnap);
	ASSERT_EQ(thing->GetBaseClassCount(), 1);
	// Compares pointers: the base is the very object FindClass returned, not a copy.
	EXPECT_EQ(thing->GetBaseClass(0), base);
	EXPECT_EQ(thing->GetColor().GetRawColor(), Color(255, 0, 0, 255).GetRawColor());
	// The class's own size wins over the one of its base, which was (-4 -4 0, 4 4 16).
	ASSERT_TRUE(thing->GetBounds(mins, maxs));
	EXPECT_EQ(mins, Vector(-8, -8, -8));
	EXPECT_EQ(maxs, Vector(8, 8, 8));
	EXPECT_STREQ(thing->GetMetaData().GetMemberString("auto_apply_material"), "x");
	// Only studio and global end up as helpers; base, size, color, halfgridsnap and metadata from
	// the same header are held elsewhere in the class.
	ASSERT_EQ(thing->GetHelperCount(), 2);
	EXPECT_STREQ(thing->GetHelper(0)->m_Name.Get(), "studio");
	ASSERT_EQ(thing->GetHelper(0)->m_Parameters.Count(), 1);
	EXPECT_STREQ(thing->GetHelper(0)->m_Parameters[0].Get(), "models/thing.zmdl");
	EXPECT_STREQ(thing->GetHelper(1)->m_Name.Get(), "global");
	ASSERT_EQ(thing->GetHelper(1)->m_Parameters.Count(), 2);
	// The class's own tags first, then the tag of its class type.
	ASSERT_EQ(thing->GetTagCount(), 1);
	EXPECT_STREQ(thing->GetTag(0), "point");

	// Counts only the variables this class declares; the four of thing_base are not included.
	ASSERT_EQ(thing->GetVariableCount(), 4);
	const CGameDataVariable* model = thing->GetVariable(0);
	// The studio type here and resource:model further down both read back as the same resource
	// type.
	EXPECT_EQ(TypeText(*model), "resource:zmdl");
	EXPECT_STREQ(model->GetGroup(), "Render");
	EXPECT_TRUE(model->IsImportant());
	EXPECT_STREQ(model->m_LegacyDefaultStr.Get(), "models/thing.zmdl");
	const CGameDataVariable* mode = thing->GetVariable(1);
	// Both limits come from the metadata block between the type and the long name.
	EXPECT_TRUE(mode->HasMinAndMax());
	EXPECT_EQ(TypeText(*thing->GetVariable(2)), "array:struct:render_entry");
	EXPECT_EQ(thing->GetVariable(2)->GetStorageKind(), GAMEDATA_STORAGE_CONTAINER);
	EXPECT_EQ(TypeText(*thing->GetVariable(3)), "resource:zmdl");

	ASSERT_EQ(thing->GetInputCount(), 2);
	EXPECT_EQ(thing->GetInput(0)->m_eType, 1);
	EXPECT_STREQ(thing->GetInput(0)->GetDescription(), "Sets health");
	EXPECT_STREQ(thing->GetInput(0)->m_MetaData.GetMemberString("group"), "Damage");
	// A cpp input has the same type number as a void one, so the expects_cpp_declaration member is
	// what tells them apart. The input's own block adds to that member and does not replace it.
	EXPECT_EQ(thing->GetInput(1)->m_eType, 0);
	EXPECT_TRUE(thing->GetInput(1)->m_MetaData.GetMemberBool("expects_cpp_declaration"));
	EXPECT_STREQ(thing->GetInput(1)->m_MetaData.GetMemberString("editor"), "x");
	ASSERT_EQ(thing->GetOutputCount(), 1);
	EXPECT_TRUE(thing->GetOutput(0)->m_MetaData.GetMemberBool("expects_cpp_declaration"));

	CGameDataClass* area = gameData.FindClass("area");
	ASSERT_NE(area, nullptr);
	// "Solid" already matches the tag of the class type when case is ignored, so no third tag is
	// added.
	ASSERT_EQ(area->GetTagCount(), 2);
	EXPECT_STREQ(area->GetTag(0), "brush");
	EXPECT_STREQ(area->GetTag(1), "Solid");
	// Neither the class nor a base gives a size, so there are no bounds to return.
	EXPECT_FALSE(area->GetBounds(mins, maxs));

	EXPECT_TRUE(gameData.m_bGridNav);
	// The four arguments are, in order, edge size, x offset, y offset and pick height.
	EXPECT_EQ(gameData.m_nGridNavEdgeSize, 64);
	EXPECT_EQ(gameData.m_nGridNavOffsetX, 1);
	EXPECT_EQ(gameData.m_nGridNavOffsetY, 2);
	EXPECT_EQ(gameData.m_nGridNavPickHeight, 3);
	ASSERT_EQ(gameData.GetEntityGroupCount(), 2);
	// A group name may be quoted or bare, and a group without a block starts collapsed.
	EXPECT_STREQ(gameData.GetEntityGroup(0)->m_Name.Get(), "Props");
	EXPECT_TRUE(gameData.GetEntityGroup(0)->m_bStartExpanded);
	EXPECT_STREQ(gameData.GetEntityGroup(1)->m_Name.Get(), "Lights");
	EXPECT_FALSE(gameData.GetEntityGroup(1)->m_bStartExpanded);
	ASSERT_EQ(gameData.GetVisGroupFilterCount(), 1);
	// The filter_type text is turned into a number, while a key such as tag stays readable in the
	// settings table.
	EXPECT_EQ(gameData.GetVisGroupFilter(0)->m_nFilterType, 1);
	EXPECT_STREQ(gameData.GetVisGroupFilter(0)->m_Settings.GetMemberString("tag"), "a");

	// The groups come from the parameters of the global helper on "thing", in the order written.
	ASSERT_EQ(gameData.GetGlobalGroupCount(), 2);
	EXPECT_STREQ(gameData.GetGlobalGroup(0)->m_szName, "props");
	EXPECT_STREQ(gameData.GetGlobalGroup(1)->m_szName, "lights");
	ASSERT_EQ(gameData.GetGlobalGroup(0)->m_Classes.Count(), 1);
	EXPECT_EQ(gameData.GetGlobalGroup(0)->m_Classes[0], thing);
}

TEST(GameDataParser, BytesAbove127StayInStringsAndAreTokensOutside)
{
	GameData gameData;
	// Inside quotes the bytes of the accented letter and the check mark must come back unchanged.
	const auto quoted = LoadText(gameData, "@PointClass = cafe : \"Caf\xC3\xA9 \xE2\x9C\x93\" []");
	ASSERT_TRUE(quoted.m_bLoaded);
	EXPECT_STREQ(gameData.FindClass("cafe")->GetDescription(), "Caf\xC3\xA9 \xE2\x9C\x93");

	GameData other;
	const auto bare = LoadText(other, "@PointClass = caf\xC3\xA9 []");
	EXPECT_FALSE(bare.m_bLoaded);
	ASSERT_EQ(bare.m_Errors.size(), 2u);
	// Outside quotes the name stops before the first high byte, which becomes a token by itself.
	// "caf" fills columns 15 to 17, so the error is at column 18.
	EXPECT_EQ(bare.m_Errors[0], "test.fgd(1,18): FGD Parse error:  near '\xC3' - Expecting '['\n");
}

TEST(GameDataParser, InputFollowedByAParenthesisIsAVariableNamedInput)
{
	GameData gameData;
	const auto loaded = LoadText(gameData, "@PointClass = a [ input(string) : \"In\" output Fire(void) ]");
	ASSERT_TRUE(loaded.m_bLoaded);
	const CGameDataClass* a = gameData.FindClass("a");
	ASSERT_EQ(a->GetVariableCount(), 1);
	EXPECT_STREQ(a->GetVariable(0)->GetName(), "input");
	// The token after the word decides: '(' makes it a variable name, while "output Fire" in the
	// same body declares an output.
	EXPECT_EQ(a->GetInputCount(), 0);
	ASSERT_EQ(a->GetOutputCount(), 1);
	EXPECT_STREQ(a->GetOutput(0)->GetName(), "Fire");
}

// The '*' marker after a key's '(' asks for "report"; the metadata list or block that follows adds to it.
TEST(GameDataParser, ReportMarkerKeepsItsFlagBesideAMetadataListOrBlock)
{
	struct ReportCase
	{
		const char* m_pDeclaration;
		bool m_bHasReport;
		// Compared only when a report member is expected.
		bool m_bReport;
		const char* m_pGroup; // null: no "group" member
	};
	// Without the marker there must be no report member at all, not one that is false. In the last
	// row the block's explicit false wins over the true that the marker asks for.
	const ReportCase cases[] = {
		{"n(*string)", true, true, nullptr},
		{"n(string)", false, false, nullptr},
		{"n(*string) [ group = \"g\" ]", true, true, "g"},
		{"n(*string) { group = \"g\" }", true, true, "g"},
		{"n(string) { group = \"g\" }", false, false, "g"},
		{"n(*string) { report = false group = \"g\" }", true, false, "g"},
	};
	for (const ReportCase& entry : cases)
	{
		// Names the declaration in the message, since all rows share the same checks.
		SCOPED_TRACE(entry.m_pDeclaration);
		GameData gameData;
		// The long name follows the metadata, so checking it later shows that the list or block
		// was read to its end and no further.
		const auto loaded = LoadText(gameData, std::string("@PointClass = a [ ") + entry.m_pDeclaration + " : \"N\" ]");
		ASSERT_TRUE(loaded.m_bLoaded);
		EXPECT_TRUE(loaded.m_Errors.empty());
		CGameDataVariable* variable = gameData.FindClass("a")->FindVariable("n");
		ASSERT_NE(variable, nullptr);
		EXPECT_STREQ(variable->GetLongName(), "N");
		KeyValues3& metadata = variable->GetMetadata();
		// A key without metadata may not hold a table, so that case counts as a missing member and
		// no lookup is made.
		const KeyValues3* report = metadata.IsTable() ? metadata.FindMemberNoHint(KV3MemberName_t("report"), nullptr) : nullptr;
		ASSERT_EQ(report != nullptr, entry.m_bHasReport);
		if (report)
		{
			EXPECT_EQ(report->GetBool(), entry.m_bReport);
		}
		const KeyValues3* group = metadata.IsTable() ? metadata.FindMemberNoHint(KV3MemberName_t("group"), nullptr) : nullptr;
		ASSERT_EQ(group != nullptr, entry.m_pGroup != nullptr);
		if (group)
		{
			EXPECT_STREQ(group->GetString(), entry.m_pGroup);
		}
	}
}

TEST(GameDataParser, SizeFromOneTripleIsCentredAndGridNavIsReplaced)
{
	GameData gameData;
	const auto loaded =
		LoadText(gameData, "@gridnav(1, 2, 3, 4)\n@PointClass size(16 16 32) = a []\n@gridnav(5, -6, 7, 8)\n@PointClass = b []");
	ASSERT_TRUE(loaded.m_bLoaded);
	Vector mins, maxs;
	// A single triple gives the full extents, and half goes to each side: 16 becomes -8 to 8 and
	// 32 becomes -16 to 16.
	ASSERT_TRUE(gameData.FindClass("a")->GetBounds(mins, maxs));
	EXPECT_EQ(mins, Vector(-8, -8, -16));
	EXPECT_EQ(maxs, Vector(8, 8, 16));
	// The second section overwrites the values of the first, and a negative offset is accepted.
	EXPECT_EQ(gameData.m_nGridNavEdgeSize, 5);
	EXPECT_EQ(gameData.m_nGridNavOffsetX, -6);
	EXPECT_EQ(gameData.m_nGridNavPickHeight, 8);
	// Clear keeps the grid-navigation values and drops the classes.
	gameData.Clear();
	EXPECT_EQ(gameData.FindClass("a"), nullptr);
	EXPECT_EQ(gameData.m_nGridNavEdgeSize, 5);
	EXPECT_TRUE(gameData.m_bGridNav);
}

namespace
{
// Lists a class's variables as "name:type" in their stored order and spelling, so that one
// comparison covers position, letter case and type.
std::vector<std::string> KeysOfWideClassTest(const CGameDataClass* gameDataClass)
{
	std::vector<std::string> keys;
	for (int i = 0; i < gameDataClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = gameDataClass->GetVariable(i);
		keys.push_back(std::string(variable->GetName()) + ":" + TypeText(*variable));
	}
	return keys;
}
} // namespace

TEST(GameDataParser, KeysRedeclaredInOneBodyReplaceRemoveAndComeBackByName)
{
	GameData gameData;
	// Step by step: N(integer) takes the slot of n, giving N, m, k. The removal leaves m, k.
	// N(float) is then new and goes to the end, and K(string) takes the slot of k, giving m, K, N.
	// The last removal matches nothing and is appended.
	const auto loaded = LoadText(gameData, "@PointClass = a [ n(string) m(string) N(integer) k(string)\n"
										   "n(remove_key) N(float) K(string) gone(remove_key) ]");
	ASSERT_TRUE(loaded.m_bLoaded);
	// A second declaration of a name, in any letter case, takes the first one's place; after a removal the name
	// comes back at the end; a removal of nothing stays as a key of its own.
	EXPECT_EQ(KeysOfWideClassTest(gameData.FindClass("a")),
		(std::vector<std::string>{"m:string", "K:string", "N:float", "gone:remove_key"}));
	// Only a change of type against a key still present is recorded: N over n, then the removal
	// over N. N(float) follows the removal and K has the same type as k, so neither adds a record.
	// The load succeeds all the same.
	EXPECT_EQ(loaded.m_Errors,
		(std::vector<std::string>{"test.fgd(1,50): FGD Parse error:  near 'k' - a: Variable 'N' is multiply defined "
								  "with different types.\n",
			"test.fgd(2,15): FGD Parse error:  near 'N' - a: Variable 'n' is multiply defined with different types.\n"}));
}

TEST(GameDataParser, ManyKeysOfOneClassAndManyClassesOfOneGlobalGroupKeepTheirOrder)
{
	std::string text = "@BaseClass = wide [\n";
	for (int i = 0; i < 300; ++i)
		text += " key_" + std::to_string(i) + "(string)\n";
	// One key is replaced in another letter case and one is removed, both far from the end of the
	// body, so lookup by name is tested among many keys.
	text += " KEY_7(integer) key_299(remove_key) ]\n";
	for (int i = 0; i < 300; ++i)
		text += "@PointClass global(everything, \"" + std::string(i % 2 ? "odd" : "even") +
				"\", everything) = member_" + std::to_string(i) + " []\n";
	text += "@OverrideClass global(even) = member_1 []\n";
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, text).m_bLoaded);

	const CGameDataClass* wide = gameData.FindClass("wide");
	// 300 keys less the removed key_299; KEY_7 keeps position 7 because it replaces key_7 in
	// place.
	ASSERT_EQ(wide->GetVariableCount(), 299);
	EXPECT_STREQ(wide->GetVariable(7)->GetName(), "KEY_7");
	EXPECT_EQ(wide->GetVariable(7)->GetType(), GDVT_INTEGER);
	EXPECT_STREQ(wide->GetVariable(298)->GetName(), "key_298");

	ASSERT_EQ(gameData.GetGlobalGroupCount(), 3);
	// Groups stand in the order the class list first names them: member_0 brings "everything" and
	// "even", and "odd" comes later.
	const GameDataGlobalGroup* everything = gameData.GetGlobalGroup(0);
	const GameDataGlobalGroup* even = gameData.GetGlobalGroup(1);
	EXPECT_STREQ(everything->m_szName, "everything");
	EXPECT_STREQ(even->m_szName, "even");
	EXPECT_STREQ(gameData.GetGlobalGroup(2)->m_szName, "odd");
	// Each class once per group, in class order. The groups are made after the whole file, so the override that
	// gives member_1 other parameters of its helper moves it from "everything" and "odd" to "even".
	ASSERT_EQ(everything->m_Classes.Count(), 299);
	// With member_1 gone, index 0 holds member_0 and each later index i holds member_(i + 1).
	for (int i = 0; i < 299; ++i)
		EXPECT_STREQ(everything->m_Classes[i]->GetName(), ("member_" + std::to_string(i == 0 ? 0 : i + 1)).c_str());
	// Each parity starts with 150 classes; moving member_1 leaves 149 in "odd" and 151 in "even".
	EXPECT_EQ(gameData.GetGlobalGroup(2)->m_Classes.Count(), 149);
	ASSERT_EQ(even->m_Classes.Count(), 151);
	EXPECT_STREQ(even->m_Classes[0]->GetName(), "member_0");
	// The moved class takes its place by class order and is not appended at the end of the group.
	EXPECT_STREQ(even->m_Classes[1]->GetName(), "member_1");
	EXPECT_STREQ(even->m_Classes[2]->GetName(), "member_2");
}

// Every tags list of a header and of a later override appends the tags the class lacks, ignoring case, in the order
// written; the class type's tag comes after them unless one of them is it already. Thousands of tags keep that rule.
TEST(GameDataParser, TagsAreKeptOnceIgnoringCaseAcrossHeaderListsAndOverrides)
{
	const auto tagsOf = [](const CGameDataClass* gameDataClass) {
		std::vector<std::string> out;
		for (int i = 0; i < gameDataClass->GetTagCount(); ++i)
			out.emplace_back(gameDataClass->GetTag(i));
		return out;
	};
	GameData gameData;
	// In class c, ALPHA, Beta, GAMMA and Delta repeat earlier tags and are dropped with the first
	// spelling kept. "Point" already stands for the class type, so "point" is not added.
	const auto loaded = LoadText(gameData, "@PointClass tags(Alpha, beta, ALPHA) color(1 2 3) tags(Beta, gamma, Point) = c []\n"
										   "@SolidClass tags(x) = s []\n"
										   "@OverrideClass tags(GAMMA, delta, Delta, solid) = c []\n");
	ASSERT_TRUE(loaded.m_bLoaded);
	EXPECT_EQ(tagsOf(gameData.FindClass("c")), (std::vector<std::string>{"Alpha", "beta", "gamma", "Point", "delta", "solid"}));
	EXPECT_EQ(tagsOf(gameData.FindClass("s")), (std::vector<std::string>{"x", "solid"}));

	std::string text = "@PointClass tags(";
	std::vector<std::string> expected;
	for (int i = 0; i < 3000; ++i)
	{
		// Each step adds one new tag and one repeat in the other case: i = 5 writes "t5, T2", and
		// t2 is already there.
		text += (i ? ", t" : "t") + std::to_string(i) + ", T" + std::to_string(i / 2);
		expected.push_back("t" + std::to_string(i));
	}
	text += ") = many []\n@OverrideClass tags(";
	for (int i = 0; i < 3000; ++i)
		text += (i ? ", T" : "T") + std::to_string(i + 1500);
	text += ") = many []\n";
	for (int i = 3000; i < 4500; ++i)
		expected.push_back("T" + std::to_string(i));
	// The class type's tag was added when the header was done, so it sits after the 3000 header
	// tags and before those of the override.
	expected.insert(expected.begin() + 3000, "point");
	GameData many;
	ASSERT_TRUE(LoadText(many, text).m_bLoaded);
	EXPECT_EQ(tagsOf(many.FindClass("many")), expected);
}
