// Class inheritance, overrides and the class operations around them.
#include "gamedatatestsupport.h"

#include <gtest/gtest.h>

using gamedatatest::LoadText;

namespace
{
std::vector<std::string> VariableNames(const CGameDataClass& gameDataClass)
{
	std::vector<std::string> names;
	for (int i = 0; i < gameDataClass.GetVariableCount(); ++i)
		names.emplace_back(gameDataClass.GetVariable(i)->GetName());
	return names;
}

std::vector<std::string> InputNames(const CGameDataClass& gameDataClass)
{
	std::vector<std::string> names;
	for (int i = 0; i < gameDataClass.GetInputCount(); ++i)
		names.emplace_back(gameDataClass.GetInput(i)->GetName());
	return names;
}

void ResolveAll(GameData& gameData)
{
	for (int i = 0; i < gameData.GetClassCount(); ++i)
		gameData.GetClass(i)->ResolveInheritance();
}

const char* const kHierarchy = R"fgd(
@BaseClass color(1 2 3) tags(a_tag) metadata { from_a = 1 shared = "a" } = a
[
	first(string) : "First"
	kind(choices) : "Kind" : "x" = [ "x" : "X" ]
	input Open(void)
	output OnOpen(void)
]
@BaseClass color(4 5 6) size(16 16 16) = b
[
	second(integer)
	input Open(string)
	input Close(void)
]
@PointClass base(a, b) metadata { shared = "mine" } = c
[
	first(integer) : "Mine"
	kind(choices) : "Kind" : "y" = [ "y" : "Y" ]
	second(remove_key)
	stray(remove_key)
	input Own(void)
]
)fgd";
} // namespace

TEST(GameDataInheritance, MergesBasesInOrderAndTheClassOverridesInPlace)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, kHierarchy).m_bLoaded);
	ResolveAll(gameData);
	CGameDataClass* c = gameData.FindClass("c");

	// Own "first" replaces the inherited one in its place; "second" is removed; "stray" removed nothing and stays.
	EXPECT_EQ(VariableNames(*c), (std::vector<std::string>{"first", "kind", "stray"}));
	EXPECT_EQ(c->GetVariable(0)->GetTypeAt(0), GDVT_INTEGER);
	EXPECT_EQ(c->GetVariable(2)->GetTypeAt(0), GDVT_REMOVE_KEY);
	// Lists of the same type merge by integer value: choices read from text all have 0, so the base adds none.
	const CGameDataItemSet* kinds = c->GetVariable(1)->GetItemSet();
	ASSERT_NE(kinds, nullptr);
	ASSERT_EQ(kinds->Count(), 1);
	EXPECT_STREQ(kinds->GetItem(0).m_Value.Get(), "y");
	EXPECT_NE(c->GetVariable(1), gameData.FindClass("a")->GetVariable(1));

	// The first base's input wins a name clash; the class's own come after the inherited ones.
	EXPECT_EQ(InputNames(*c), (std::vector<std::string>{"Open", "Close", "Own"}));
	EXPECT_EQ(c->GetInput(0)->m_eType, 0);
	EXPECT_EQ(c->GetOutputCount(), 1);

	// The first base decides the colour; bounds come from the base that has them.
	EXPECT_EQ(c->GetColor().GetRawColor(), Color(1, 2, 3, 255).GetRawColor());
	Vector mins, maxs;
	ASSERT_TRUE(c->GetBounds(mins, maxs));
	EXPECT_EQ(maxs, Vector(8, 8, 8));
	EXPECT_TRUE(c->HasTag("A_TAG"));
	EXPECT_TRUE(c->HasTag("point"));
	EXPECT_STREQ(c->GetMetaData().GetMemberString("shared"), "mine");
	EXPECT_EQ(c->GetMetaData().GetMemberInt("from_a"), 1);

	EXPECT_TRUE(c->IsA("A"));
	EXPECT_TRUE(c->IsA("c"));
	EXPECT_FALSE(c->IsA("nothing"));
	EXPECT_FALSE(gameData.FindClass("a")->IsA("c"));
	EXPECT_EQ(c->FindDeclaringClass("kind"), gameData.FindClass("a"));
	EXPECT_EQ(c->FindDeclaringClass("first"), gameData.FindClass("a"));
	EXPECT_EQ(c->FindDeclaringClass("nothing"), nullptr);
	CUtlVector<CUtlString> names;
	c->GetHierarchyNames(names);
	ASSERT_EQ(names.Count(), 3);
	EXPECT_STREQ(names[2].Get(), "b");
}

TEST(GameDataInheritance, AClassWithNoColourOrBoundsOfItsOwnAndNoBaseKeepsTheDefaults)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, "@BaseClass = plain []\n@PointClass base(plain) = d []").m_bLoaded);
	ResolveAll(gameData);
	const CGameDataClass* d = gameData.FindClass("d");
	Vector mins, maxs;
	EXPECT_FALSE(d->GetBounds(mins, maxs));
	EXPECT_EQ(d->m_bmins, Vector(-8, -8, -8));
	EXPECT_EQ(d->GetColor().GetRawColor(), Color(220, 30, 220, 255).GetRawColor());
}

// Every file of a gameinfo runs the inheritance pass again over all classes.
TEST(GameDataInheritance, RepeatedPassesKeepEachInheritedDeclarationOnceAndRemovalsInForce)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, kHierarchy).m_bLoaded);
	for (int pass = 0; pass < 3; ++pass)
		ResolveAll(gameData);
	CGameDataClass* c = gameData.FindClass("c");
	EXPECT_EQ(InputNames(*c), (std::vector<std::string>{"Open", "Close", "Own"}));
	EXPECT_EQ(c->GetOutputCount(), 1);
	EXPECT_EQ(VariableNames(*c), (std::vector<std::string>{"first", "kind", "stray"}));
	ASSERT_EQ(c->GetVariable(1)->GetItemSet()->Count(), 1);
}

TEST(GameDataInheritance, ALaterOverrideOfABaseReachesDerivedClassesOnTheNextPass)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, kHierarchy).m_bLoaded);
	ResolveAll(gameData);
	CGameDataClass* a = gameData.FindClass("a");
	ASSERT_TRUE(LoadText(gameData, "@OverrideClass = a [ extra(float) : \"Extra\" input Open(bool) ]", "later.fgd").m_bLoaded);
	EXPECT_EQ(VariableNames(*a), (std::vector<std::string>{"first", "kind", "extra"}));
	ResolveAll(gameData);
	CGameDataClass* c = gameData.FindClass("c");
	EXPECT_EQ(VariableNames(*c), (std::vector<std::string>{"first", "kind", "extra", "stray"}));
	// The override changed the base's input in place; the derived copy follows it.
	EXPECT_EQ(c->FindInput("open")->m_eType, 2);
}

// An override read from a later file removes keys of a class that is already resolved; the next passes must not
// bring them back from the bases.
TEST(GameDataInheritance, ALaterOverrideThatRemovesAnInheritedKeyStaysInForce)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, R"fgd(
@BaseClass = b [ k(string) j(string) m(string) ]
@PointClass base(b) = c [ m(integer) ]
)fgd").m_bLoaded);
	ResolveAll(gameData);
	CGameDataClass* c = gameData.FindClass("c");
	ASSERT_EQ(VariableNames(*c), (std::vector<std::string>{"k", "j", "m"}));
	// k is inherited only; m is the class's own, replacing the base's.
	ASSERT_TRUE(LoadText(gameData, "@OverrideClass = c [ k(remove_key) m(remove_key) ]", "later.fgd").m_bLoaded);
	EXPECT_EQ(VariableNames(*c), (std::vector<std::string>{"j"}));
	for (int pass = 0; pass < 2; ++pass)
	{
		ResolveAll(gameData);
		EXPECT_EQ(VariableNames(*c), (std::vector<std::string>{"j"})) << "pass " << pass;
	}
	// The base itself keeps its keys.
	EXPECT_EQ(VariableNames(*gameData.FindClass("b")), (std::vector<std::string>{"k", "j", "m"}));
}

// A later file's override of declarations the class only inherited changes the class's copies; those are the
// class's own from then on, so the next passes keep the override's fields (after the fresh copy of the base's).
TEST(GameDataInheritance, ALaterOverrideOfAnInheritedDeclarationSurvivesTheNextPasses)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, R"fgd(
@BaseClass = b [ input Open(void) : "Opens" output OnOpen(void) input Close(void) ]
@PointClass base(b) = c [ input Own(void) ]
)fgd").m_bLoaded);
	ResolveAll(gameData);
	CGameDataClass* c = gameData.FindClass("c");
	ASSERT_EQ(InputNames(*c), (std::vector<std::string>{"Open", "Close", "Own"}));
	ASSERT_TRUE(LoadText(gameData, R"fgd(
@OverrideClass = c [ input open(string) : "Opens wide" output OnOpen(float) : "Fired" ]
)fgd", "later.fgd").m_bLoaded);
	ASSERT_EQ(c->FindInput("open")->m_eType, 3);
	for (int pass = 0; pass < 2; ++pass)
	{
		ResolveAll(gameData);
		EXPECT_EQ(InputNames(*c), (std::vector<std::string>{"Open", "Close", "open", "Own"})) << "pass " << pass;
		ASSERT_EQ(c->GetInputCount(), 4);
		// The base's declaration, copied afresh, then the override.
		EXPECT_EQ(c->GetInput(0)->m_eType, 0);
		EXPECT_EQ(c->GetInput(2)->m_eType, 3);
		EXPECT_STREQ(c->GetInput(2)->GetDescription(), "Opens wide");
		ASSERT_EQ(c->GetOutputCount(), 2) << "pass " << pass;
		EXPECT_EQ(c->GetOutput(0)->m_eType, 0);
		EXPECT_EQ(c->GetOutput(1)->m_eType, 4);
		EXPECT_STREQ(c->GetOutput(1)->GetDescription(), "Fired");
	}
	// The base keeps its own declarations.
	const CGameDataClass* b = gameData.FindClass("b");
	EXPECT_EQ(b->FindInput("Open")->m_eType, 0);
	EXPECT_STREQ(b->FindInput("Open")->GetDescription(), "Opens");
}

TEST(GameDataOverrides, MergeHelpersVariablesDeclarationsAndMetadata)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, R"fgd(
@PointClass studio("old.zmdl") color(1 1 1) metadata { keep = 1 both = "old" } = lamp : "Old"
[
	level(integer) : "Level"
	gone(string)
	input Dim(void) : "Dims"
]
@OverrideClass studio("new.zmdl", "", "x") sphere(radius) size(2 2 2) metadata { both = "new" } = lamp : "New"
[
	level(string) : "Level text"
	gone(remove_key)
	added(float)
	input Dim(integer) : "Dims more"
	input Brighten(void)
]
)fgd").m_bLoaded);
	ASSERT_EQ(gameData.GetClassCount(), 1);
	CGameDataClass* lamp = gameData.FindClass("lamp");
	EXPECT_EQ(VariableNames(*lamp), (std::vector<std::string>{"level", "added"}));
	EXPECT_EQ(lamp->GetVariable(0)->GetTypeAt(0), GDVT_STRING);
	ASSERT_EQ(lamp->GetHelperCount(), 2);
	EXPECT_STREQ(lamp->GetHelper(0)->m_Name.Get(), "studio");
	ASSERT_EQ(lamp->GetHelper(0)->m_Parameters.Count(), 2);
	EXPECT_STREQ(lamp->GetHelper(0)->m_Parameters[0].Get(), "new.zmdl");
	EXPECT_STREQ(lamp->GetHelper(0)->m_Parameters[1].Get(), "x");
	EXPECT_TRUE(lamp->GetHelper(0)->m_bKV3Parameters);
	EXPECT_STREQ(lamp->GetHelper(1)->m_Name.Get(), "sphere");
	ASSERT_EQ(lamp->GetInputCount(), 2);
	EXPECT_EQ(lamp->GetInput(0)->m_eType, 1);
	EXPECT_STREQ(lamp->GetInput(0)->GetDescription(), "Dims more");
	EXPECT_STREQ(lamp->GetDescription(), "New");
	EXPECT_EQ(lamp->GetColor().GetRawColor(), Color(1, 1, 1, 255).GetRawColor());
	// The override's box replaces the class's, whose own flags stay as they were.
	EXPECT_EQ(lamp->m_bmins, Vector(-1, -1, -1));
	Vector mins, maxs;
	EXPECT_FALSE(lamp->GetBounds(mins, maxs));
	EXPECT_STREQ(lamp->GetMetaData().GetMemberString("both"), "new");
	EXPECT_EQ(lamp->GetMetaData().GetMemberInt("keep"), 1);
	EXPECT_EQ(lamp->GetClassType(), GDCT_POINTCLASS);
}

TEST(GameDataClassOperations, AddVariableReplacesRemovesAndMergesByName)
{
	GameData gameData;
	CGameDataClass* owner = gameData.FindOrAddClass("owner", nullptr);
	auto make = [&](const char* name, const char* type) {
		CGameDataVariable* variable = gameData.NewVariable();
		variable->SetName(name);
		GameDataFullType fullType;
		EXPECT_TRUE(fullType.Parse(type));
		variable->SetFullType(fullType);
		return variable;
	};
	CGameDataVariable* a = make("a", "string");
	EXPECT_TRUE(owner->AddVariable(a));
	CGameDataVariable* a2 = make("A", "integer");
	EXPECT_TRUE(owner->AddVariable(a2));
	EXPECT_EQ(owner->GetVariable(0), a2);
	CGameDataVariable* flags1 = make("f", "flags");
	flags1->SetItemSet(new CGameDataItemSet(GDVT_FLAGS));
	for (int bit : {2, 4})
		flags1->GetItemSet()->m_Items[flags1->GetItemSet()->AddEmptyItem()].m_iValue = bit;
	EXPECT_TRUE(owner->AddVariable(flags1));
	CGameDataVariable* flags2 = make("f", "flags");
	flags2->SetItemSet(new CGameDataItemSet(GDVT_FLAGS));
	for (int bit : {1, 2})
		flags2->GetItemSet()->m_Items[flags2->GetItemSet()->AddEmptyItem()].m_iValue = bit;
	EXPECT_FALSE(owner->AddVariable(flags2));
	const CGameDataItemSet* merged = owner->GetVariable(1)->GetItemSet();
	ASSERT_EQ(merged->Count(), 3);
	EXPECT_EQ(merged->GetItem(0).m_iValue, 1);
	EXPECT_EQ(merged->GetItem(1).m_iValue, 2);
	EXPECT_EQ(merged->GetItem(2).m_iValue, 4);
	EXPECT_FALSE(owner->AddVariable(make("a", "remove_key")));
	EXPECT_EQ(owner->GetVariableCount(), 1);
	EXPECT_STREQ(owner->GetVariable(0)->GetName(), "f");
}

TEST(GameDataClassOperations, MetadataSettersAndFindOrAdd)
{
	GameData gameData;
	int populated = 0;
	CGameDataClass* thing = gameData.FindOrAddClass("Thing", [&](CGameDataClass* created) {
		++populated;
		EXPECT_EQ(created->GetGameData(), &gameData);
		EXPECT_EQ(created->GetClassType(), 0);
	});
	EXPECT_EQ(gameData.FindOrAddClass("THING", [&](CGameDataClass*) { ++populated; }), thing);
	EXPECT_EQ(populated, 1);

	thing->SetMetaDataBool("static_prop", false);
	thing->SetMetaDataBool("static_prop", true);
	EXPECT_FALSE(thing->IsStaticProp());
	thing->SetMetaDataBool("deformable", true);
	EXPECT_TRUE(thing->IsStaticPropOrDeformable());
	thing->SetMetaDataIntIfAbsent("n", 3);
	thing->SetMetaDataIntIfAbsent("n", 4);
	EXPECT_EQ(thing->GetMetaData().GetMemberInt("n"), 3);
	thing->MarkPopulatedFromSchemaModule();
	thing->MarkPopulatedFromSchemaModule();
	EXPECT_EQ(thing->GetMetaData().FindMemberNoHint("__populated_from_schema_modules")->GetArrayElementCount(), 1);
	EXPECT_TRUE(MergeKV3TextIntoTable("{ n = 7 s = \"t\" }", thing->GetMetaData()));
	EXPECT_EQ(thing->GetMetaData().GetMemberInt("n"), 7);
	EXPECT_FALSE(MergeKV3TextIntoTable("{ n = ", thing->GetMetaData()));
	EXPECT_EQ(thing->GetMetaData().GetMemberInt("n"), 7);
	EXPECT_STREQ(thing->GetDisplayName(), "Thing");
	thing->SetFriendlyName("Nice");
	EXPECT_STREQ(thing->GetDisplayName(), "Nice");
}

TEST(GameDataClassOperations, InheritFromCopiesVariablesWithOverriddenDefaults)
{
	GameData gameData;
	CGameDataClass* base = gameData.FindOrAddClass("base", [](CGameDataClass* created) {
		created->GetMetaData().SetMemberBool("from_base", true);
		CreateGameDataVariableFromSchemaField(created, "m_flSpeed", "Speed", "How fast", nullptr);
		CreateGameDataVariableFromSchemaField(created, "m_nCount", "Count", "", nullptr);
	});
	KeyValues3 overrides(KV3_TYPE_TABLE);
	overrides.SetMemberInt("m_nCount", 9);
	CGameDataClass* derived = gameData.FindOrAddClass("derived", [&](CGameDataClass* created) {
		created->InheritFrom(base, &overrides);
	});
	ASSERT_EQ(derived->GetVariableCount(), 2);
	EXPECT_NE(derived->GetVariable(0), base->GetVariable(0));
	EXPECT_STREQ(derived->GetVariable(0)->GetLongName(), "Speed");
	EXPECT_EQ(derived->GetVariable(1)->GetDefaultKV3().GetInt(), 9);
	EXPECT_TRUE(base->GetVariable(1)->GetDefaultKV3().IsNull());
	EXPECT_TRUE(derived->GetMetaData().GetMemberBool("from_base"));
	EXPECT_EQ(derived->GetBaseClass(0), base);
}

TEST(GameDataOverrides, RemovalsShiftTheKeysThatLaterReplacementsFindByName)
{
	GameData gameData;
	const auto loaded = LoadText(gameData, R"fgd(
@BaseClass = wide [ k0(string) k1(string) k2(string) k3(string) k4(string) k5(string) k6(string) k7(string)
	k8(string) k9(string) ]
@OverrideClass = wide [ k2(remove_key) K5(integer) k0(remove_key) extra(float) k9(integer) k7(remove_key)
	k8(integer) ]
@PointClass base(wide) = narrow [ k4(float) k6(remove_key) ]
)fgd");
	ASSERT_TRUE(loaded.m_bLoaded);
	EXPECT_TRUE(loaded.m_Errors.empty());
	const auto typedNames = [](const CGameDataClass& gameDataClass) {
		std::vector<std::string> names;
		for (int i = 0; i < gameDataClass.GetVariableCount(); ++i)
			names.push_back(std::string(gameDataClass.GetVariable(i)->GetName()) + ":" +
							gamedatatest::TypeText(*gameDataClass.GetVariable(i)));
		return names;
	};
	const std::vector<std::string> wide = {"k1:string", "k3:string", "k4:string", "K5:integer", "k6:string",
		"k8:integer", "k9:integer", "extra:float"};
	EXPECT_EQ(typedNames(*gameData.FindClass("wide")), wide);
	// Two passes, as after two files: the derived class replaces and removes in the inherited places.
	ResolveAll(gameData);
	ResolveAll(gameData);
	EXPECT_EQ(typedNames(*gameData.FindClass("wide")), wide);
	EXPECT_EQ(typedNames(*gameData.FindClass("narrow")),
		(std::vector<std::string>{"k1:string", "k3:string", "k4:float", "K5:integer", "k8:integer", "k9:integer",
			"extra:float"}));
}

TEST(GameDataOverrides, DeclarationsOfOneNameMergeIntoTheFirstEvenWhenTheOverrideAddedIt)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, R"fgd(
@BaseClass = base [ input Open(void) output OnOpen(void) ]
@PointClass base(base) = door [ input Close(void) ]
@OverrideClass = door [ input CLOSE(integer) input Lock(void) input LOCK(string) output OnLock(void)
	output onlock(float) ]
)fgd").m_bLoaded);
	CGameDataClass* door = gameData.FindClass("door");
	ResolveAll(gameData);
	// The second declaration of a name in the override is copied into the one the first added.
	EXPECT_EQ(InputNames(*door), (std::vector<std::string>{"Open", "CLOSE", "LOCK"}));
	EXPECT_EQ(door->FindInput("close")->m_eType, 1);
	EXPECT_EQ(door->FindInput("lock")->m_eType, 3);
	ASSERT_EQ(door->GetOutputCount(), 2);
	EXPECT_STREQ(door->GetOutput(0)->GetName(), "OnOpen");
	EXPECT_STREQ(door->GetOutput(1)->GetName(), "onlock");
	EXPECT_EQ(door->GetOutput(1)->m_eType, 4);
	// Another pass keeps each of them once.
	ResolveAll(gameData);
	EXPECT_EQ(InputNames(*door), (std::vector<std::string>{"Open", "CLOSE", "LOCK"}));
	EXPECT_EQ(door->GetOutputCount(), 2);
}

namespace
{
std::vector<std::string> TypedVariableNames(const CGameDataClass& gameDataClass)
{
	std::vector<std::string> names;
	for (int i = 0; i < gameDataClass.GetVariableCount(); ++i)
		names.push_back(std::string(gameDataClass.GetVariable(i)->GetName()) + ":" +
						gamedatatest::TypeText(*gameDataClass.GetVariable(i)));
	return names;
}
} // namespace

// Keys removed, replaced and added again in one body, one override and one inheritance pass: each later key finds
// the place its name has after the removals before it, and a key added again after its removal goes to the end.
TEST(GameDataKeyRemovals, LaterKeysFindTheirPlacesAfterEarlierRemovals)
{
	GameData gameData;
	const auto loaded = LoadText(gameData, R"fgd(
@BaseClass = own [ a(string) b(string) c(string) d(string) e(string) b(remove_key) a(remove_key) d(integer)
	b(float) a(remove_key) c(remove_key) e(vector) C(integer) ]
@BaseClass = base [ k0(string) k1(string) k2(string) k3(string) k4(string) k5(string) ]
@OverrideClass = base [ k1(remove_key) k3(remove_key) k4(integer) K0(remove_key) k5(vector) k7(float) ]
@PointClass base(base) = derived [ k2(remove_key) k4(remove_key) k5(float) k6(string) ]
)fgd");
	ASSERT_TRUE(loaded.m_bLoaded);
	// In one body a removal takes the key out at once, so the same name may come again at the end; a removal
	// with nothing to remove stays as a key of its own.
	const std::vector<std::string> own = {"d:integer", "e:vector", "b:float", "a:remove_key", "C:integer"};
	const std::vector<std::string> base = {"k2:string", "k4:integer", "k5:vector", "k7:float"};
	const std::vector<std::string> derived = {"k5:float", "k7:float", "k6:string"};
	EXPECT_EQ(TypedVariableNames(*gameData.FindClass("own")), own);
	EXPECT_EQ(TypedVariableNames(*gameData.FindClass("base")), base);
	// Passes as after one and after two files keep the removals in force.
	for (int pass = 0; pass < 2; ++pass)
	{
		ResolveAll(gameData);
		EXPECT_EQ(TypedVariableNames(*gameData.FindClass("own")), own) << "pass " << pass;
		EXPECT_EQ(TypedVariableNames(*gameData.FindClass("base")), base) << "pass " << pass;
		EXPECT_EQ(TypedVariableNames(*gameData.FindClass("derived")), derived) << "pass " << pass;
	}
	// A later override of the derived class removes keys it inherited and replaces one behind them.
	ASSERT_TRUE(LoadText(gameData, "@OverrideClass = derived [ k5(remove_key) K7(remove_key) k6(integer) ]",
		"later.fgd").m_bLoaded);
	EXPECT_EQ(TypedVariableNames(*gameData.FindClass("derived")), (std::vector<std::string>{"k6:integer"}));
	ResolveAll(gameData);
	EXPECT_EQ(TypedVariableNames(*gameData.FindClass("derived")), (std::vector<std::string>{"k6:integer"}));
}

// A class keeps its own tags first and then takes each tag of its bases, in base order, that it lacks ignoring case;
// a chain passes every tag down, and later passes add none twice.
TEST(GameDataInheritance, TagsComeFromEveryBaseOnceIgnoringCase)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, R"fgd(
@BaseClass tags(Red, round) = a []
@BaseClass tags(ROUND, blue, red) = b []
@BaseClass base(a) tags(green) = c []
@PointClass base(c, b) tags(Blue) = d []
)fgd").m_bLoaded);
	const auto tags = [&](const char* name) {
		std::vector<std::string> out;
		const CGameDataClass* gameDataClass = gameData.FindClass(name);
		for (int i = 0; i < gameDataClass->GetTagCount(); ++i)
			out.emplace_back(gameDataClass->GetTag(i));
		return out;
	};
	for (int pass = 0; pass < 3; ++pass)
	{
		ResolveAll(gameData);
		EXPECT_EQ(tags("c"), (std::vector<std::string>{"green", "Red", "round"})) << "pass " << pass;
		EXPECT_EQ(tags("d"), (std::vector<std::string>{"Blue", "point", "green", "Red", "round"})) << "pass " << pass;
	}
	// A tag a base gains later reaches the class on the next pass, still once.
	ASSERT_TRUE(LoadText(gameData, "@OverrideClass tags(square, GREEN) = c []", "later.fgd").m_bLoaded);
	ResolveAll(gameData);
	ResolveAll(gameData);
	EXPECT_EQ(tags("d"), (std::vector<std::string>{"Blue", "point", "green", "Red", "round", "square"}));
}

// A generated file may chain tens of thousands of classes, each based on the one before: every walk over the bases
// ends, in one visit per class, without a call per level.
TEST(GameDataClassOperations, WalksOverAVeryLongChainOfBasesReachTheRoot)
{
	constexpr int kChain = 200000;
	GameData gameData;
	CGameDataClass* previous = nullptr;
	for (int i = 0; i < kChain; ++i)
	{
		const std::string name = "link_" + std::to_string(i);
		CGameDataClass* link = gameData.FindOrAddClass(name.c_str(), [&](CGameDataClass* created) {
			if (previous)
				created->AddBaseClass(previous);
			else
				CreateGameDataVariableFromSchemaField(created, "m_root", "Root", "", nullptr);
		});
		previous = link;
	}
	CGameDataClass* root = gameData.FindClass("link_0");
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(previous->FindDeclaringClass("M_ROOT"), root);
	EXPECT_EQ(previous->FindDeclaringClass("m_nothing"), nullptr);
	EXPECT_TRUE(previous->IsA("link_0"));
	EXPECT_TRUE(previous->IsDerivedFrom(gameData.FindClass("link_100000")));
	EXPECT_FALSE(root->IsA("link_1"));
	CUtlVector<CUtlString> names;
	previous->GetHierarchyNames(names);
	ASSERT_EQ(names.Count(), kChain);
	EXPECT_STREQ(names[0].Get(), "link_199999");
	EXPECT_STREQ(names[kChain - 1].Get(), "link_0");
}

// Hierarchy names list a class again when another path reaches it, also past the length where the walk keeps the
// classes on its path hashed.
TEST(GameDataClassOperations, HierarchyNamesOfTwoLongPathsListTheSharedClassesTwice)
{
	GameData gameData;
	CGameDataClass* previous = nullptr;
	for (int i = 0; i < 40; ++i)
	{
		const std::string name = "step_" + std::to_string(i);
		previous = gameData.FindOrAddClass(name.c_str(), [&](CGameDataClass* created) {
			if (previous)
				created->AddBaseClass(previous);
		});
	}
	CGameDataClass* both = gameData.FindOrAddClass("both", [&](CGameDataClass* created) {
		created->AddBaseClass(gameData.FindClass("step_39"));
		created->AddBaseClass(gameData.FindClass("step_20"));
	});
	CUtlVector<CUtlString> names;
	both->GetHierarchyNames(names);
	std::vector<std::string> expected = {"both"};
	for (int i = 39; i >= 0; --i)
		expected.push_back("step_" + std::to_string(i));
	for (int i = 20; i >= 0; --i)
		expected.push_back("step_" + std::to_string(i));
	std::vector<std::string> listed;
	for (const CUtlString& name : names)
		listed.emplace_back(name.Get());
	EXPECT_EQ(listed, expected);
	EXPECT_EQ(both->FindDeclaringClass("nothing"), nullptr);
	EXPECT_TRUE(both->IsA("step_0"));
}

// An override's helper takes over the first helper of its name in the class (ignoring case); one the class lacks
// is appended, and a later helper of that name in the same override takes over the appended one.
TEST(GameDataOverrides, HelpersReplaceTheFirstOfTheirNameOrAreAppendedOnce)
{
	GameData gameData;
	ASSERT_TRUE(LoadText(gameData, "@PointClass a(1) B(2) a(3) = lamp []\n@OverrideClass A(9) c(5) C(6) b(\"\", 7) = lamp []\n")
					.m_bLoaded);
	const CGameDataClass* lamp = gameData.FindClass("lamp");
	std::vector<std::string> helpers;
	for (int i = 0; i < lamp->GetHelperCount(); ++i)
	{
		const CGameDataHelper* helper = lamp->GetHelper(i);
		std::string text = std::string(helper->m_Name.Get()) + (helper->m_bKV3Parameters ? "*" : "") + "(";
		for (int p = 0; p < helper->m_Parameters.Count(); ++p)
			text += (p ? "," : "") + std::string(helper->m_Parameters[p].Get());
		helpers.push_back(text + ")");
	}
	EXPECT_EQ(helpers, (std::vector<std::string>{"a*(9)", "B*(7)", "a(3)", "c*(6)"}));
}
