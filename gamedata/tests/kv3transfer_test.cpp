// Bringing KeyValues3 values into line with game-data classes.
#include "gamedatatestsupport.h"

#include <gamedata/kv3gamedatatransfer.h>
#include <gamedata/toolattrhost.h>
#include <keyvalues3/kv3file.h>

#include <gtest/gtest.h>

using gamedatatest::LoadText;

namespace
{
// Checks the functions that fit a KeyValues3 table to a game-data class: filling in and converting
// members, dropping undeclared ones, stripping those at their defaults, and turning values into
// text and back. The fixture builds three classes in code, with Circle deriving from the
// polymorphic Shape and holding Point structs. Most tests parse a table from text, change it in
// place and compare it with an expected table, both written out again as text. Default test
// functions and the linked class service are set through free functions, not on the fixture's
// GameData.
KeyValues3 Parse(const char* text)
{
	KeyValues3 value;
	CUtlString error;
	EXPECT_TRUE(LoadKV3Text_NoHeader(&value, &error, text, "generic")) << error.Get() << "\n" << text;
	return value;
}

// Gives tables a form that can be compared with EXPECT_EQ and read in a failure message. Expected
// values are parsed and written by the same route, so spacing in the test's literals does not
// matter.
std::string Text(const KeyValues3& value)
{
	CUtlString text, error;
	SaveKV3Text_NoHeader(&value, &error, &text);
	return text.Get();
}

// Classes described in code, as the schema generator makes them.
CGameDataVariable* AddVariable(CGameDataClass* owner, const char* name, const char* type, const char* defaultKV3)
{
	CGameDataVariable* variable = CreateGameDataVariableFromSchemaField(owner, name, name, "", nullptr);
	EXPECT_TRUE(variable->m_FullType.Parse(type)) << type;
	// Null means that the variable gets no KeyValues3 default, which differs from an empty string
	// default: filling in later gives null for the one and "" for the other.
	if (defaultKV3)
	{
		// The default is parsed as a member of a small table, so 0.0 becomes "{ v = 0.0 }". The
		// member is then copied out, because the table is gone at the end of this block.
		KeyValues3 wrapped = Parse((std::string("{ v = ") + defaultKV3 + " }").c_str());
		variable->GetDefaultKV3().CopyFrom(*wrapped.FindMemberNoHint("v"));
	}
	// Returned so that the caller can add metadata or a legacy default.
	return variable;
}

// Each test gets a new fixture, so the flags, variables and classes that one test adds to the
// GameData do not reach the next.
class GameDataTransfer : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pPoint = m_GameData.FindOrAddClass("Point", [](CGameDataClass* c) {
			AddVariable(c, "x", "float", "0.0");
			AddVariable(c, "y", "float", "0.0");
		});
		// Only Shape sets the polymorphic flag itself. Point has none, which makes it the plain
		// case in the tests below.
		m_pShape = m_GameData.FindOrAddClass("Shape", [](CGameDataClass* c) {
			c->GetMetaData().SetMemberBool("is_polymorphic", true);
			AddVariable(c, "name", "string", "\"\"");
		});
		// The callback reads m_pShape, so Shape has to be created before Circle.
		m_pCircle = m_GameData.FindOrAddClass("Circle", [this](CGameDataClass* c) {
			c->InheritFrom(m_pShape, nullptr);
			AddVariable(c, "radius", "float", "1.0");
			AddVariable(c, "centre", "struct:Point", "{ }");
			// The default has three elements although the type has an alpha; the tests rely on the
			// missing one counting as 255.
			AddVariable(c, "tint", "color255alpha", "[ 255, 0, 0 ]");
			AddVariable(c, "points", "array:struct:Point", "[ ]");
			AddVariable(c, "origin", "vector", "[ 0.0, 0.0, 0.0 ]");
			AddVariable(c, "count", "integer", "3");
			AddVariable(c, "model", "resource:model", "\"\"");
		});
	}

	// The class pointers below point to classes held by this object.
	GameData m_GameData;
	CGameDataClass* m_pPoint = nullptr;
	CGameDataClass* m_pShape = nullptr;
	CGameDataClass* m_pCircle = nullptr;
};
} // namespace

TEST_F(GameDataTransfer, ImprintAddsDefaultsConvertsMembersAndNamesThePolymorphicClass)
{
	// Each member shows one conversion: the integer 2 becomes 2.0, a vector of two elements gains
	// a zero, 2.5 is cut to 2, and a struct stored as 3 is replaced by a filled-in Point. The
	// undeclared "extra" stays, since imprinting does not remove unknown members.
	KeyValues3 table = Parse(
		"{ _class = \"Circle\" radius = 2 origin = [ 1, 2 ] count = 2.5 extra = 1 model = \"m.zmdl\" centre = 3 }");
	// Shape is passed in, but "_class" names Circle, so Circle's variables are the ones applied.
	ImprintGameDataClassOnKV3(table, m_pShape);
	// Present members are converted (a struct member is imprinted with its class); missing ones are copies of
	// the defaults.
	EXPECT_EQ(Text(table), Text(Parse(R"({
		_class = "Circle"
		radius = 2.0
		origin = [ 1.0, 2.0, 0.0 ]
		count = 2
		extra = 1
		model = resource:"m.zmdl"
		centre = { x = 0.0 y = 0.0 }
		name = ""
		tint = [ 255, 0, 0 ]
		points = [ ]
	})")));
	EXPECT_EQ(table.FindMemberNoHint("model")->GetSubType(), KV3_SUBTYPE_RESOURCE);

	// "_class" is added only when missing, and removed from a class that is not polymorphic.
	KeyValues3 bare = Parse("{ }");
	// With no "_class" to go by, the class passed in is used and its name is written into the
	// table.
	ImprintGameDataClassOnKV3(bare, m_pShape);
	EXPECT_STREQ(bare.GetMemberString("_class"), "Shape");
	KeyValues3 point = Parse("{ _class = \"Point\" x = 1 }");
	ImprintGameDataClassOnKV3(point, m_pPoint);
	EXPECT_EQ(Text(point), Text(Parse("{ x = 1.0 y = 0.0 }")));

	// The flag stops the imprint before it changes anything: even "_class", which would be removed
	// for Point, stays, and x and y are not added.
	m_pPoint->SetMetaDataBool("SkipImprintFGDClassOnKV3", true);
	KeyValues3 untouched = Parse("{ _class = \"x\" }");
	ImprintGameDataClassOnKV3(untouched, m_pPoint);
	EXPECT_EQ(Text(untouched), Text(Parse("{ _class = \"x\" }")));
}

TEST_F(GameDataTransfer, CleanUpDropsUndeclaredMembersDeepestFirst)
{
	KeyValues3 root = Parse(R"({
		_class = "Circle"
		RADIUS = 3
		junk = 1
		nested = { _class = "Point" x = 4 z = 9 }
		unknown = { _class = "Nowhere" keep = 1 }
	})");
	// Members added here are plain copies of the defaults, so "centre" is an empty table without x
	// and y, and "model" is a plain string without the resource mark.
	CleanKV3ByGameData(root, &m_GameData);
	// "nested" and "unknown" are no variables of Circle; a member differing only in case survives and is converted.
	EXPECT_EQ(Text(root), Text(Parse(R"({
		_class = "Circle"
		RADIUS = 3.0
		name = ""
		centre = { }
		tint = [ 255, 0, 0 ]
		points = [ ]
		origin = [ 0.0, 0.0, 0.0 ]
		count = 3
		model = ""
	})")));

	// A table whose class is not found keeps its own members, but the walk still goes into them:
	// in "a", q is dropped and x and y are added.
	KeyValues3 unknownRoot = Parse("{ _class = \"Nowhere\" a = { _class = \"Point\" q = 1 } }");
	CleanKV3ByGameData(unknownRoot, &m_GameData);
	// The nested table is cleaned and imprinted with its class (not polymorphic: its "_class" goes).
	EXPECT_EQ(Text(unknownRoot), Text(Parse("{ _class = \"Nowhere\" a = { x = 0.0 y = 0.0 } }")));
}

TEST_F(GameDataTransfer, StrippingRemovesMembersAtTheirDefaultsInnermostFirst)
{
	// In "centre" x and y go first, and the empty table left over then equals its default and goes
	// too. In "points" the first element shrinks to an empty table but stays, as removing it would
	// shift the second. "tint" goes because its alpha of 255 matches the default's missing one.
	KeyValues3 table = Parse(R"({
		_class = "Circle"
		name = ""
		radius = 1.0
		centre = { x = 0.0 y = 0.0 }
		tint = [ 255, 0, 0, 255 ]
		points = [ { x = 0.0 y = 0.0 }, { x = 1.0 y = 0.0 } ]
		origin = [ 0.0, 0.0, 1.0 ]
		count = 3
	})");
	// Copied before the first call, which changes its table in place.
	KeyValues3 viaBase(table);
	RemoveKeysInKV3AtGameDataDefault(table, m_pCircle);
	EXPECT_EQ(Text(table), Text(Parse(R"({
		_class = "Circle"
		points = [ { }, { x = 1.0 } ]
		origin = [ 0.0, 0.0, 1.0 ]
	})")));
	// Given the polymorphic base, members are collected by the base's variables and stripped by the real class's:
	// the nested struct elements are not reached.
	RemoveKeysInKV3AtGameDataDefault(viaBase, m_pShape);
	// "centre" is still removed, because a struct whose members are all at their defaults equals
	// the empty default.
	EXPECT_EQ(Text(viaBase), Text(Parse(R"({
		_class = "Circle"
		points = [ { x = 0.0 y = 0.0 }, { x = 1.0 y = 0.0 } ]
		origin = [ 0.0, 0.0, 1.0 ]
	})")));

	// An array matches the default "[ ]" only when it has no elements, so here the member goes.
	KeyValues3 emptyArray = Parse("{ _class = \"Circle\" points = [ ] }");
	RemoveKeysInKV3AtGameDataDefault(emptyArray, m_pCircle);
	EXPECT_EQ(emptyArray.FindMemberNoHint("points"), nullptr);

	m_pShape->SetMetaDataBool("SkipRemoveKeysInKV3AtFGDDefault", true);
	KeyValues3 kept = Parse("{ radius = 1.0 }");
	RemoveKeysInKV3AtGameDataDefault(kept, m_pShape);
	EXPECT_NE(kept.FindMemberNoHint("radius"), nullptr);
}

TEST_F(GameDataTransfer, DefaultTestsByType)
{
	const CGameDataVariable* tint = m_pCircle->FindVariable("tint");
	// The default holds three elements and an alpha of 255 is assumed for it, so 255 matches and
	// 254 does not.
	EXPECT_TRUE(IsValueAtGameDataDefault(&m_GameData, Parse("[ 255, 0, 0, 255 ]"), *tint, 0));
	EXPECT_FALSE(IsValueAtGameDataDefault(&m_GameData, Parse("[ 255, 0, 0, 254 ]"), *tint, 0));

	const CGameDataVariable* centre = m_pCircle->FindVariable("centre");
	// Members that are left out count as being at their defaults, so an empty or a partly filled
	// struct still matches.
	EXPECT_TRUE(IsValueAtGameDataDefault(&m_GameData, Parse("{ }"), *centre, 0));
	EXPECT_TRUE(IsValueAtGameDataDefault(&m_GameData, Parse("{ x = 0.0 }"), *centre, 0));
	// A member the struct does not declare is never at its default.
	EXPECT_FALSE(IsValueAtGameDataDefault(&m_GameData, Parse("{ x = 0.0 w = 0 }"), *centre, 0));

	// Legacy defaults compare as text: numbers through their type, strings byte for byte.
	CGameDataVariable legacyInt;
	ASSERT_TRUE(legacyInt.m_FullType.Parse("integer"));
	legacyInt.m_bUsingLegacyDefault = true;
	legacyInt.m_nLegacyDefaultInt = 5;
	KeyValues3 five;
	five.SetDouble(5.0);
	EXPECT_TRUE(IsValueAtGameDataDefault(&m_GameData, five, legacyInt, 0));
	// The value goes through the integer type first, so 5.5 becomes 5 and matches, while 6.0 does
	// not.
	five.SetDouble(5.5);
	EXPECT_TRUE(IsValueAtGameDataDefault(&m_GameData, five, legacyInt, 0));
	five.SetDouble(6.0);
	EXPECT_FALSE(IsValueAtGameDataDefault(&m_GameData, five, legacyInt, 0));
	CGameDataVariable legacyText;
	ASSERT_TRUE(legacyText.m_FullType.Parse("string"));
	legacyText.m_bUsingLegacyDefault = true;
	legacyText.m_LegacyDefaultStr = "Hello";
	KeyValues3 text;
	text.SetString("hello");
	EXPECT_FALSE(IsValueAtGameDataDefault(&m_GameData, text, legacyText, 0));
	text.SetString("Hello");
	EXPECT_TRUE(IsValueAtGameDataDefault(&m_GameData, text, legacyText, 0));
}

TEST_F(GameDataTransfer, NamedDefaultTestsDecideForKV3Variables)
{
	// The test is found in two steps: the variable's metadata names this class, and the class's
	// metadata names the function.
	CGameDataClass* input = m_GameData.FindOrAddClass("FloatInput", [](CGameDataClass* c) {
		c->GetMetaData().SetMemberString("KV3DefaultTestFnName", "GameDataTestAlwaysDefault");
	});
	CGameDataVariable* value = AddVariable(m_pCircle, "input", "kv3:any", "0.0");
	value->GetMetadata().SetMemberString("ParticleCompileBinaryIdenticalHack_underlying_struct", "FloatInput");
	KeyValues3 other;
	// 7.0 differs from the default 0.0, so only a named test can call it a default.
	other.SetDouble(7.0);
	// Without a registered test the general comparison decides.
	EXPECT_FALSE(IsValueAtGameDataDefault(&m_GameData, other, *value, 0));
	// The function is not registered on the fixture's GameData, so the check without it has to
	// come first.
	RegisterDefaultTestFunction("GameDataTestAlwaysDefault", [](const KeyValues3&, const KeyValues3&) { return true; });
	EXPECT_TRUE(IsValueAtGameDataDefault(&m_GameData, other, *value, 0));
	(void)input;
}

TEST_F(GameDataTransfer, TextRoundTripsByVariableType)
{
	struct Case
	{
		const char* m_pType;
		const char* m_pText;
		const char* m_pValue; // KeyValues3 text of the value made from the text
		const char* m_pBack;  // text made from that value
	};
	// Each row goes from text to a value and back to text. Some types do not survive the trip: an
	// array type ignores the text and gives an empty array, and a tag list gives null, so both
	// come back as empty text.
	const Case cases[] = {
		{"vector", "1 2.5 -3", "[ 1.0, 2.5, -3.0 ]", "1 2.5 -3"},
		{"vector2d", "4 5", "[ 4.0, 5.0 ]", "4 5"},
		{"integer", "12", "12", "12"},
		{"float", "0.25", "0.25", "0.25"},
		{"boolean", "1", "true", "true"},
		// The written words read back: a true value written as text and read again stays true.
		{"boolean", "true", "true", "true"},
		{"boolean", "false", "false", "false"},
		{"color255", "1 2 3", "[ 1, 2, 3 ]", "1 2 3"},
		{"color255alpha", "1 2 3 4", "[ 1, 2, 3, 4 ]", "1 2 3 4"},
		// Other types give the value's general text form, which arrays do not have.
		{"kv3:any", "1 2 3", "[ 1.0, 2.0, 3.0 ]", ""},
		{"kv3:any", "word", "\"word\"", "word"},
		{"string", "plain", "\"plain\"", "plain"},
		{"resource:model", "models/a.zmdl", "resource:\"models/a.zmdl\"", "models/a.zmdl"},
		{"target_destination", "door", "entity_name:\"door\"", "door"},
		{"array:float", "ignored", "[ ]", ""},
		{"tag_list", "a,b", "null", ""},
	};
	for (const Case& c : cases)
	{
		// The variable belongs to no class; its type alone decides the conversion.
		CGameDataVariable variable;
		ASSERT_TRUE(variable.m_FullType.Parse(c.m_pType)) << c.m_pType;
		KeyValues3 value;
		SetKV3FromGameDataText(value, &m_GameData, variable, 0, c.m_pText);
		// The expected value is wrapped in a table and taken out as its first member. That member
		// lives inside the temporary table, which lasts to the end of this statement, so it must
		// not be kept beyond it.
		EXPECT_EQ(Text(value), Text(Parse((std::string("{ v = ") + c.m_pValue + " }").c_str()).GetMember(0)[0]))
			<< c.m_pType << " " << c.m_pText;
		CUtlString back;
		GameDataValueToText(value, variable, 0, back);
		EXPECT_STREQ(back.Get(), c.m_pBack) << c.m_pType << " " << c.m_pText;
	}

	// color255alpha of three elements reads with an opaque alpha.
	CGameDataVariable alpha;
	ASSERT_TRUE(alpha.m_FullType.Parse("color255alpha"));
	CUtlString text;
	GameDataValueToText(Parse("{ v = [ 9, 8, 7 ] }").GetMember(0)[0], alpha, 0, text);
	EXPECT_STREQ(text.Get(), "9 8 7 255");
}

TEST_F(GameDataTransfer, DefaultFillingAndZeroTests)
{
	// Two more variables without a KeyValues3 default: "label" has a legacy default, and "nothing"
	// has no default at all.
	CGameDataVariable* legacy = AddVariable(m_pPoint, "label", "string", nullptr);
	legacy->m_bUsingLegacyDefault = true;
	legacy->m_LegacyDefaultStr = "";
	AddVariable(m_pPoint, "nothing", "string", nullptr);
	KeyValues3 table = Parse("{ x = 5.0 }");
	// With true, variables lacking a KeyValues3 default are passed over, so only y is added. With
	// false, "label" is filled from its legacy default and "nothing" becomes null. The present x
	// keeps 5.0 in both calls.
	ImprintGameDataDefaults(table, m_pPoint, true);
	EXPECT_EQ(Text(table), Text(Parse("{ x = 5.0 y = 0.0 }")));
	ImprintGameDataDefaults(table, m_pPoint, false);
	EXPECT_EQ(Text(table), Text(Parse("{ x = 5.0 y = 0.0 label = \"\" nothing = null }")));

	const CGameDataVariable* radius = m_pCircle->FindVariable("radius");
	// The variable's type decides how the value is read: for a float the text "0" counts as zero,
	// and so does null.
	EXPECT_TRUE(IsValueZeroOrEmpty(&m_GameData, Parse("{ v = \"0\" }").GetMember(0)[0], *radius, 0));
	EXPECT_TRUE(IsValueZeroOrEmpty(&m_GameData, Parse("{ v = null }").GetMember(0)[0], *radius, 0));
	EXPECT_FALSE(IsValueZeroOrEmpty(&m_GameData, Parse("{ v = 0.5 }").GetMember(0)[0], *radius, 0));
	const CGameDataVariable* name = m_pCircle->FindVariable("name");
	// For a string variable the number 5 counts as empty, since it is not text.
	EXPECT_TRUE(IsValueZeroOrEmpty(&m_GameData, Parse("{ v = 5 }").GetMember(0)[0], *name, 0));
	EXPECT_FALSE(IsValueZeroOrEmpty(&m_GameData, Parse("{ v = \"a\" }").GetMember(0)[0], *name, 0));
}

TEST_F(GameDataTransfer, ClassResolutionFallsBackToTheClassInHand)
{
	// Starts as true so that the check after the first call shows the flag is written even when no
	// class is returned.
	bool polymorphic = true;
	EXPECT_EQ(ResolveGameDataClassForKV3(nullptr, Parse("{ }"), &polymorphic), nullptr);
	EXPECT_FALSE(polymorphic);
	// Point is not polymorphic, so "_class" is ignored although it names a known class.
	EXPECT_EQ(ResolveGameDataClassForKV3(m_pPoint, Parse("{ _class = \"Circle\" }"), &polymorphic), m_pPoint);
	EXPECT_FALSE(polymorphic);
	// The class name is looked up without regard to case.
	EXPECT_EQ(ResolveGameDataClassForKV3(m_pShape, Parse("{ _class = \"circle\" }"), &polymorphic), m_pCircle);
	EXPECT_TRUE(polymorphic);
	EXPECT_EQ(ResolveGameDataClassForKV3(m_pShape, Parse("{ _class = \"Nowhere\" }"), &polymorphic), m_pShape);

	// A polymorphic_class variable names the key, and a linked one goes through the tool service.
	CGameDataClass* entity = m_GameData.FindOrAddClass("Entity", [](CGameDataClass* c) {
		// For Entity the class name is read from "kind" instead of "_class". The metadata flag
		// marks that name as one for the service to translate.
		CGameDataVariable* kind = AddVariable(c, "kind", "polymorphic_class:Entity", nullptr);
		kind->GetMetadata().SetMemberBool("LinkedEntityClass", true);
	});
	struct Service final : IGameDataLinkedClassService
	{
		// Null means that the name is unknown to the service.
		const char* TranslateLinkedClassName(const char* name) override
		{
			return std::string(name) == "round" ? "Circle" : nullptr;
		}
	} service;
	// With no service set, the stored name is looked up directly. Circle is returned although it
	// does not derive from Entity.
	EXPECT_EQ(ResolveGameDataClassForKV3(entity, Parse("{ kind = \"Circle\" }"), &polymorphic), m_pCircle);
	SetGameDataLinkedClassService(&service);
	EXPECT_EQ(ResolveGameDataClassForKV3(entity, Parse("{ kind = \"round\" }"), &polymorphic), m_pCircle);
	// Once a service is set, its answer decides: it does not know "Circle", so the name is not
	// looked up directly and the class in hand is returned.
	EXPECT_EQ(ResolveGameDataClassForKV3(entity, Parse("{ kind = \"Circle\" }"), &polymorphic), entity);
	// The service is a local object, so its pointer has to be withdrawn before the test ends. The
	// checks since it was set are EXPECTs, which do not return early, so a failing one does not
	// skip this line.
	SetGameDataLinkedClassService(nullptr);
}
