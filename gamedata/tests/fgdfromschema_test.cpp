/*
 * Generates game-data classes from the schema bindings of the CGen records and checks their
 * variables, metadata, item sets and inheritance. Many tests share a fixture that points a
 * generator at an empty GameData and adds one class; its bases and the classes its fields refer to
 * follow from that single call. Other tests drive the generator by hand, or check the helper-text
 * splitter and the KeyValues3 transfer on their own. Subclass names come from a fake tool service
 * reached through a global, so it has to be in place before the generator runs.
 */
#include "schemagen_records.h"

#include <gamedata/fgdfromschema.h>
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <gtest/gtest.h>
#include <keyvalues3/kv3schematransfer.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/bufferstring.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <string>
#include <vector>

namespace
{
// The generator keeps working on the target given in the constructor, so m_Data is declared first
// and destroyed last. m_pThing points into m_Data and must not outlive this object. The text
// "tests" comes back later as the help context name of the generated classes.
struct Generated_t
{
	GameData m_Data;
	CFgdFromSchema m_Generator;
	CGameDataClass* m_pThing = nullptr;
	Generated_t()
	{
		m_Generator.SetTarget(&m_Data, "tests");
		m_pThing = m_Generator.AddClass(CGenThing::Schema_StaticBinding(), false);
	}
};

// Gives null both for a missing member and for a value that is not a table, so a test can compare
// with nullptr to show that a key was never written.
KeyValues3* Member(KeyValues3& table, const char* name)
{
	return table.IsTable() ? table.FindMemberNoHint(KV3MemberName_t(name)) : nullptr;
}

// A null or non-array value yields an empty list, so a missing key fails the comparison instead of
// crashing the test.
std::vector<std::string> Strings(KeyValues3* array)
{
	std::vector<std::string> out;
	for (int i = 0; array && array->IsArray() && i < array->GetArrayElementCount(); ++i)
		out.emplace_back(array->GetArrayElement(i)->GetString());
	return out;
}

// Collects the stored values in item order, not the friendly names. A null variable or one without
// an item set gives an empty list.
std::vector<std::string> ItemValues(const CGameDataVariable* variable)
{
	std::vector<std::string> out;
	const CGameDataItemSet* items = variable ? variable->GetItemSet() : nullptr;
	for (int i = 0; items && i < items->Count(); ++i)
		out.emplace_back(items->GetItem(i).m_Value.Get());
	return out;
}

// Installs itself as the global tool service for its lifetime. Only one may live at a time,
// because the destructor sets the pointer to null and does not bring back an earlier service.
class CToolServiceScope final : public IToolService
{
public:
	CToolServiceScope() { g_pToolService = this; }
	~CToolServiceScope() { g_pToolService = nullptr; }
	void GetSubclassNamesInFile(const char* file, CUtlVector<CUtlString>& out) override
	{
		// A std::string cannot be built from a null pointer, so a null file is recorded as
		// readable text.
		m_LastFile = file ? file : "(null)";
		out.AddToTail(CUtlString("pistol"));
	}
	void GetSubclassNamesOfClass(const char* className, CUtlVector<CUtlString>& out) override
	{
		m_LastClass = className;
		out.AddToTail(CUtlString("shape_a"));
		out.AddToTail(CUtlString("shape_b"));
	}
	std::string m_LastFile, m_LastClass;
};
} // namespace

TEST(FgdFromSchema, FieldTypesBecomeGameDataTypes)
{
	Generated_t g;
	ASSERT_NE(g.m_pThing, nullptr);
	struct Case_t
	{
		const char* m_pszName;
		int32 m_nType;
		// Inner types from the outside in. An array of integer arrays has the main type GDVT_ARRAY
		// and the nested list {GDVT_ARRAY, GDVT_INTEGER}; a string map lists its value type only.
		std::vector<int32> m_Nested;
		// Extra text that goes with the type, such as the class name of a struct, the extension of
		// a resource or the file of a vdata choice. It is empty where the type needs none.
		const char* m_pszData;
	};
	// The last row looks up renamed_key, and the list after the loop expects nothing called
	// m_nRenamed: a renamed field can be found by its new name only.
	const Case_t cases[] = {
		{"m_bOn", GDVT_BOOLEAN, {}, ""},
		{"m_flA", GDVT_FLOAT, {}, ""},
		{"m_vPos", GDVT_VECTOR, {}, ""},
		{"m_vFive", GDVT_ARRAY, {GDVT_FLOAT}, ""},
		{"m_szLabel", GDVT_STRING, {}, ""},
		{"m_nMode", GDVT_CHOICES, {}, ""},
		{"m_nFlags", GDVT_FLAGCHOICES, {}, ""},
		{"m_Nested", GDVT_ARRAY, {GDVT_ARRAY, GDVT_INTEGER}, ""},
		{"m_EnumMap", GDVT_STRINGMAP, {GDVT_FLOAT}, ""},
		{"m_StringMap", GDVT_STRINGMAP, {GDVT_FLOAT}, ""},
		{"m_Tick", GDVT_INTEGER, {}, ""},
		{"m_pShape", GDVT_STRUCT, {}, "CGenShape"},
		{"m_Curve", GDVT_KV3, {}, "CurveEditor"},
		{"m_Plain", GDVT_STRUCT, {}, "CGenPlainStruct"},
		{"m_nOverridden", GDVT_INTEGER, {}, ""},
		{"m_flCustom", GDVT_FLOAT, {}, ""},
		{"m_Tint", GDVT_COLOR255ALPHA, {}, ""},
		{"m_Tint2", GDVT_COLOR255, {}, ""},
		{"m_Optional", GDVT_FLOAT, {}, ""},
		{"m_Embedded", GDVT_STRUCT, {}, "EmbeddedSubClass_CGenShape"},
		{"m_Model", GDVT_RESOURCE, {}, "vmdl"},
		{"m_Weapon", GDVT_ZDATA_CHOICE, {}, "scripts/weapons.vdata"},
		{"m_Sound", GDVT_SOUND, {}, ""},
		{"m_Bits", GDVT_FLAGCHOICES, {}, ""},
		{"renamed_key", GDVT_INTEGER, {}, ""},
	};
	for (const Case_t& c : cases)
	{
		const CGameDataVariable* v = g.m_pThing->FindVariable(c.m_pszName);
		// Stops at the first missing variable, since the lines below dereference it; the streamed
		// name tells which row failed.
		ASSERT_NE(v, nullptr) << c.m_pszName;
		const GameDataFullType& t = v->GetFullType();
		EXPECT_EQ(t.m_eType, c.m_nType) << c.m_pszName;
		// Copied to a std::vector so that one comparison covers both the length and the order.
		std::vector<int32> nested(t.m_NestedTypes.begin(), t.m_NestedTypes.end());
		EXPECT_EQ(nested, c.m_Nested) << c.m_pszName;
		EXPECT_STREQ(t.m_Data.Get(), c.m_pszData) << c.m_pszName;
	}
	// Fields no rule maps, or that ask to be skipped, get no variable.
	for (const char* missing : {"m_FloatMap", "m_PlainPair", "m_nSkipped", "m_nRenamed"})
		EXPECT_EQ(g.m_pThing->FindVariable(missing), nullptr) << missing;
}

TEST(FgdFromSchema, TypeRulesWriteTheirKeysAndChoices)
{
	Generated_t g;
	CGameDataClass* thing = g.m_pThing;
	EXPECT_EQ(ItemValues(thing->FindVariable("m_nMode")), (std::vector<std::string>{"GEN_MODE_A", "GEN_MODE_B"}));
	// The value stays the enumerator name, GEN_MODE_A, while the text shown to users is kept apart
	// as the friendly name.
	EXPECT_EQ(thing->FindVariable("m_nMode")->GetItemSet()->GetItem(0).m_FriendlyName, CUtlString("Mode A"));
	EXPECT_EQ(ItemValues(thing->FindVariable("m_nFlags")), (std::vector<std::string>{"GEN_FLAG_X", "GEN_FLAG_Y"}));
	EXPECT_EQ(Strings(Member(thing->FindVariable("m_EnumMap")->GetMetadata(), "mapkeys")),
		(std::vector<std::string>{"GEN_MODE_A", "GEN_MODE_B"}));
	EXPECT_TRUE(Member(thing->FindVariable("m_StringMap")->GetMetadata(), "mapkeys_is_suggestion")->GetBool());
	// Absent, not false: a map keyed by an enum lists its enumerators as keys without the
	// suggestion flag, whereas a map keyed by strings has the flag set.
	EXPECT_EQ(Member(thing->FindVariable("m_EnumMap")->GetMetadata(), "mapkeys_is_suggestion"), nullptr);
	EXPECT_TRUE(Member(thing->FindVariable("m_pShape")->GetMetadata(), "owns_polymorphic_data")->GetBool());
	// The type text of m_Curve already holds "CurveEditor", so the name of the struct behind it is
	// kept in this metadata key.
	EXPECT_STREQ(Member(thing->FindVariable("m_Curve")->GetMetadata(),
					 "ParticleCompileBinaryIdenticalHack_underlying_struct")->GetString(),
		"CGenEditorStruct");
	EXPECT_TRUE(Member(thing->FindVariable("m_Optional")->GetMetadata(), "is_optional")->GetBool());
	EXPECT_TRUE(Member(thing->FindVariable("m_Embedded")->GetMetadata(), "owns_polymorphic_data")->GetBool());

	// Class-typed fields made their classes exist.
	EXPECT_NE(g.m_Data.FindClass("CGenPlainStruct"), nullptr);
	EXPECT_NE(g.m_Data.FindClass("CGenEditorStruct"), nullptr);
	ASSERT_NE(g.m_Data.FindClass("CGenShape"), nullptr);
}

TEST(FgdFromSchema, EmbeddedSubclassClass)
{
	// Must be declared before the fixture, whose constructor already generates the class and asks
	// the service for its names. Being declared first, it is also destroyed last.
	CToolServiceScope tools;
	Generated_t g;
	CGameDataClass* embedded = g.m_Data.FindClass("EmbeddedSubClass_CGenShape");
	ASSERT_NE(embedded, nullptr);
	EXPECT_EQ(tools.m_LastClass, "CGenShape");
	EXPECT_TRUE(Member(embedded->GetMetaData(), "IsEmbeddedSubClass")->GetBool());
	ASSERT_EQ(embedded->GetVariableCount(), 2);
	const CGameDataVariable* myName = embedded->GetVariable(0);
	EXPECT_STREQ(myName->GetName(), "_my_subclass_name");
	EXPECT_EQ(myName->GetFullType().m_eType, GDVT_STRING);
	EXPECT_STREQ(myName->GetLongName(), "My Subclass Name");
	EXPECT_TRUE(Member(const_cast<CGameDataVariable*>(myName)->GetMetadata(), "ShouldPunchThroughPolymorphism")->GetBool());
	EXPECT_EQ(myName->GetSortPriority(), -1);
	const CGameDataVariable* className = embedded->GetVariable(1);
	EXPECT_STREQ(className->GetName(), "_class");
	EXPECT_EQ(className->GetFullType().m_eType, GDVT_POLYMORPHIC_CLASS);
	ASSERT_NE(className->GetItemSet(), nullptr);
	// One empty entry for "no class" comes first, followed by the two names from the fake service,
	// so shape_a is item 1 and shape_b item 2.
	ASSERT_EQ(className->GetItemSet()->Count(), 3);
	EXPECT_STREQ(className->GetItemSet()->GetItem(0).m_Value.Get(), "");
	EXPECT_STREQ(className->GetItemSet()->GetItem(0).m_Description.Get(), "(No class selected)");
	EXPECT_STREQ(className->GetItemSet()->GetItem(1).m_Value.Get(), "shape_a");
	EXPECT_STREQ(className->GetItemSet()->GetItem(2).m_FriendlyName.Get(), "shape_b");
	// The second field of the same embedded subclass reuses the class unchanged.
	EXPECT_STREQ(g.m_pThing->FindVariable("m_Embedded2")->GetFullType().m_Data.Get(), "EmbeddedSubClass_CGenShape");
	int count = 0;
	// Each comparison adds 0 or 1. Counting by name reveals a second class of the same name, which
	// a lookup returning a single class would not show.
	for (int i = 0; i < g.m_Data.GetClassCount(); ++i)
		count += std::string(g.m_Data.GetClass(i)->GetName()) == "EmbeddedSubClass_CGenShape";
	EXPECT_EQ(count, 1);
	EXPECT_STREQ(embedded->GetHelpContextName(), "tests");
}

TEST(FgdFromSchema, BasesGroupsNamesAndFieldKeys)
{
	Generated_t g;
	CGameDataClass* thing = g.m_pThing;
	ASSERT_EQ(thing->GetBaseClassCount(), 1);
	EXPECT_STREQ(thing->GetBaseClass(0)->GetName(), "CGenBase");
	EXPECT_EQ(thing->GetClassType(), GDCT_NONE);

	// The base's declaration of a field wins; inherited fields come first.
	EXPECT_STREQ(thing->GetVariable(0)->GetName(), "m_nShared");
	EXPECT_STREQ(thing->GetVariable(0)->GetLongName(), "Shared From Base");
	EXPECT_STREQ(thing->GetVariable(1)->GetName(), "m_flBaseOnly");
	EXPECT_STREQ(thing->FindVariable("m_nB")->GetLongName(), "B");

	struct Group_t
	{
		const char* m_pszName;
		const char* m_pszGroup;
	};
	// EXPECT_STREQ tells an empty string from a null pointer, so a variable without a group has to
	// return "" here.
	const Group_t groups[] = {
		{"m_nShared", ""}, {"m_bOn", "Look"}, {"m_flA", "Look"}, {"m_nB", "Other"}, {"m_nC", ""}, {"m_nCustom", "FromText"},
	};
	for (const Group_t& c : groups)
		EXPECT_STREQ(thing->FindVariable(c.m_pszName)->GetGroup(), c.m_pszGroup) << c.m_pszName;

	struct Range_t
	{
		const char* m_pszName;
		const char* m_pszMin;
		const char* m_pszMax;
		bool m_bBiased;
	};
	// Limits are kept as text, and a variable without a range returns "" for both. m_flA and m_nB
	// have the same limits but only m_flA is biased, so the bias does not follow from the range.
	const Range_t ranges[] = {{"m_flA", "0", "1", true}, {"m_nB", "0", "1", false}, {"m_nC", "", "", false}};
	for (const Range_t& r : ranges)
	{
		const CGameDataVariable* v = thing->FindVariable(r.m_pszName);
		EXPECT_STREQ(v->GetMin(), r.m_pszMin) << r.m_pszName;
		EXPECT_STREQ(v->GetMax(), r.m_pszMax) << r.m_pszName;
		EXPECT_EQ(v->IsBiased(), r.m_bBiased) << r.m_pszName;
	}

	CGameDataVariable* hidden = thing->FindVariable("m_nHidden");
	EXPECT_TRUE(hidden->IsHidden());
	EXPECT_EQ(hidden->GetSortPriority(), 3);
	EXPECT_EQ(Member(hidden->GetMetadata(), "propattr_flatten_stretch_factor"), nullptr);
	ASSERT_NE(Member(thing->FindVariable("m_nB")->GetMetadata(), "hidden"), nullptr); // written always
	// The key exists here with a false value, so its presence alone does not mean that the
	// variable is hidden.
	EXPECT_FALSE(thing->FindVariable("m_nB")->IsHidden());
	EXPECT_TRUE(Member(thing->FindVariable("m_bOn")->GetMetadata(), "required")->GetBool());

	// Choice names win over providers; a provider is registered under "<class>::<field>" and its name written.
	EXPECT_STREQ(Member(thing->FindVariable("m_nChoice")->GetMetadata(), "choice_name")->GetString(), "colors");
	const std::string provided = Member(thing->FindVariable("m_nProvided")->GetMetadata(), "choice_name")->GetString();
	// Searched for as a part of the name, so the registered name may carry more text around
	// "CGenThing::m_nProvided".
	EXPECT_NE(provided.find("CGenThing::m_nProvided"), std::string::npos) << provided;
	CUtlVector<ToolAttrGenericChoice_t> choices;
	// Uses the exact name read from the metadata, which shows that the written name really leads
	// to the registered provider.
	const ToolAttrLeafChoiceFn_t& provider = FindLeafChoiceFunction(provided.c_str());
	ASSERT_TRUE(bool(provider));
	alignas(16) unsigned char instance[64] = {}; // the handle type is opaque here; the provider never reads it
	provider(*reinterpret_cast<const HToolAttrTableInstance*>(instance), nullptr, &choices);
	ASSERT_EQ(choices.Count(), 1);
	EXPECT_STREQ(choices[0].m_sValue.Get(), "provided");

	// Defaults come from the registered class-defaults function, by variable name.
	EXPECT_EQ(thing->FindVariable("m_nDefaulted")->GetDefaultKV3().GetInt(), 42);
	EXPECT_STREQ(thing->FindVariable("renamed_key")->GetDefaultKV3().GetString(), "from defaults");
	// No default shows as a null value, which stays distinct from a default of 0.
	EXPECT_TRUE(thing->FindVariable("m_nB")->GetDefaultKV3().IsNull());

	EXPECT_EQ(Member(thing->FindVariable("m_nCustom")->GetMetadata(), "extra")->GetInt(), 5);
	// Holds one table per context key. "mode" has the plain value "fast" and no flag, while
	// "target" has "m_nB" with value_is_key_name set, marking the text as the name of another key.
	KeyValues3* overrides = Member(thing->FindVariable("m_nContext")->GetMetadata(), "edit_context_override");
	ASSERT_NE(overrides, nullptr);
	EXPECT_STREQ(Member(*Member(*overrides, "mode"), "value")->GetString(), "fast");
	EXPECT_EQ(Member(*Member(*overrides, "mode"), "value_is_key_name"), nullptr);
	EXPECT_STREQ(Member(*Member(*overrides, "target"), "value")->GetString(), "m_nB");
	EXPECT_TRUE(Member(*Member(*overrides, "target"), "value_is_key_name")->GetBool());

	// Class-level field keys.
	EXPECT_STREQ(thing->FindVariable("m_nC")->GetMetadata().GetMemberString("editor"), "SliderEditor");
	// A key set at class level reaches an inherited variable as well as the class's own.
	EXPECT_TRUE(Member(thing->FindVariable("m_flBaseOnly")->GetMetadata(), "suppressed_field")->GetBool());
	EXPECT_STREQ(thing->GetMetaData().GetMemberString("MZDataEnableKey"), "m_nEnable");
}

TEST(FgdFromSchema, ClassLevelKeysHelpersAndNames)
{
	Generated_t g;
	CGameDataClass* thing = g.m_pThing;
	KeyValues3& m = thing->GetMetaData();
	EXPECT_STREQ(thing->GetDisplayName(), "Thing");
	EXPECT_STREQ(thing->GetHelpContextName(), "tests");
	EXPECT_EQ(m.GetMemberInt("MZDataNodeType"), 5); // inherited from the base
	// The number alone would not show which integer type was stored, so the subtype is checked
	// too.
	EXPECT_EQ(Member(m, "MZDataNodeType")->GetSubType(), KV3_SUBTYPE_INT32);
	// The fallback of 9 would come back if the member were missing, so a result of 0 proves that
	// it is stored.
	EXPECT_EQ(m.GetMemberInt("MZDataOverlayType", 9), 0); // written when absent
	EXPECT_TRUE(m.GetMemberBool("MZDataSingleton"));
	EXPECT_EQ(Member(m, "MZDataUsesComponentEditor"), nullptr);
	EXPECT_EQ(m.GetMemberColor("MZDataNodeTintColor"), Color(1, 2, 3, 4));
	EXPECT_EQ(Strings(Member(m, "MZDataComponentValidParents")), (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_STREQ(m.GetMemberString("MZDataVirtualNodeFactoryFn"), "GenFactory");
	EXPECT_STREQ(m.GetMemberString("zdata_outliner_icon_expr"), "icon()");
	EXPECT_STREQ(m.GetMemberString("element_name_key"), "m_nMode");
	KeyValues3* friendly = Member(m, "element_name_key_friendly_name_map");
	ASSERT_NE(friendly, nullptr);
	// m_nMode has two choices but the map has one entry, so a choice can be left out of it.
	EXPECT_EQ(friendly->GetMemberCount(), 1);
	EXPECT_STREQ(friendly->GetMemberString("GEN_MODE_A"), "Mode A");

	// The custom text replaces members it names and puts its array elements first.
	EXPECT_TRUE(m.GetMemberBool("custom"));
	EXPECT_STREQ(m.GetMemberString("MZDataFileExtension"), "text");
	EXPECT_EQ(Strings(Member(m, "__populated_from_schema_modules")),
		(std::vector<std::string>{"text_module", "gen_module"}));

	// A helper that splits is kept with its table; one that does not is dropped.
	ASSERT_EQ(thing->GetHelperCount(), 1);
	EXPECT_STREQ(thing->GetHelper(0)->m_Name.Get(), "sphere");
	EXPECT_TRUE(thing->GetHelper(0)->m_bKV3Parameters);
	EXPECT_EQ(thing->GetHelper(0)->m_ParametersKV3.GetMemberCount(), 1);
}

TEST(FgdFromSchema, PolymorphicFamiliesListConcreteVisibleClasses)
{
	GameData data;
	CFgdFromSchema generator;
	generator.SetTarget(&data, "");
	CGameDataClass* shape = generator.AddClass(CGenShape::Schema_StaticBinding(), false);
	ASSERT_NE(shape, nullptr);
	// Only the root was added by hand; this variable and the derived classes checked below come
	// from that call.
	CGameDataVariable* polymorphic = shape->FindPolymorphicVariable();
	ASSERT_NE(polymorphic, nullptr);
	EXPECT_STREQ(polymorphic->GetName(), "_class");
	EXPECT_STREQ(polymorphic->GetLongName(), "Class Name");
	EXPECT_STREQ(polymorphic->GetDescription(), "What type of object this is.");
	// Names the root of the family whose derived classes fill the list, which here is the class
	// itself.
	EXPECT_STREQ(polymorphic->GetMetadata().GetMemberString("auto_populate_derived_classes"), "CGenShape");

	// Derived classes were added; the abstract one is a base class, the others derived data classes.
	ASSERT_NE(data.FindClass("CGenAbstractShape"), nullptr);
	EXPECT_EQ(data.FindClass("CGenAbstractShape")->GetClassType(), GDCT_BASECLASS);
	EXPECT_EQ(data.FindClass("CGenSphere")->GetClassType(), GDCT_ZDATADERIVED);
	EXPECT_EQ(shape->GetClassType(), GDCT_NONE);
	EXPECT_TRUE(data.FindClass("CGenSphere")->IsDerivedFrom(shape));

	// The root itself (concrete), then the derived classes in game-data order; abstract and hidden ones left out.
	const CGameDataItemSet* items = polymorphic->GetItemSet();
	ASSERT_NE(items, nullptr);
	std::vector<std::string> values, friendly, descriptions;
	for (int i = 0; i < items->Count(); ++i)
	{
		values.emplace_back(items->GetItem(i).m_Value.Get());
		friendly.emplace_back(items->GetItem(i).m_FriendlyName.Get());
		descriptions.emplace_back(items->GetItem(i).m_Description.Get());
	}
	// CGenAbstractShape was found in the game data above yet is missing here: being generated does
	// not make a class selectable.
	EXPECT_EQ(values, (std::vector<std::string>{"CGenShape", "CGenCone", "CGenSphere"}));
	// CGenCone appears under its class name here and in the descriptions, while the other two have
	// texts of their own.
	EXPECT_EQ(friendly, (std::vector<std::string>{"Shape", "CGenCone", "Sphere"}));
	EXPECT_EQ(descriptions, (std::vector<std::string>{"Any shape", "CGenCone", "Round"}));

	// Derived classes inherit the variable but keep their own polymorphic flag note out of it.
	EXPECT_EQ(Member(shape->GetMetaData(), "is_polymorphic"), nullptr);
}

TEST(FgdFromSchema, PopulatingAgainOnlyAddsWhatAnotherModuleBrings)
{
	Generated_t g;
	// Taken as a baseline so that the checks below count only what changes, whatever number of
	// fields the record has.
	const int before = g.m_pThing->GetVariableCount();
	// The same module again changes nothing.
	g.m_Generator.PopulateClass(g.m_pThing, CGenThing::Schema_StaticBinding());
	EXPECT_EQ(g.m_pThing->GetVariableCount(), before);
	// One entry comes from the class's custom text and one from its own module; populating again
	// must not append that module twice.
	EXPECT_EQ(Strings(Member(g.m_pThing->GetMetaData(), "__populated_from_schema_modules")).size(), 2u);

	// Another module's binding of the class: its name is appended and only new fields are added.
	const SchemaClassFieldData_t fields[] = {
		{"m_bOn", GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32), 0, 0, nullptr},
		{"m_nExtra", GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32), 4, 0, nullptr},
	};
	// Value-initialised, so whatever is not set below stays zero or null. The two 32-bit fields
	// account for the size of 8.
	SchemaClassBinding other{};
	other.m_pszName = "CGenThing";
	other.m_nSize = 8;
	other.m_nFieldCount = 2;
	other.m_pFields = fields;
	// The class name matches the existing class and the module name does not, which is the case
	// under test: a known class seen from a new module.
	other.m_pszModuleName = "other_module";
	other.m_nFlags = SCHEMA_CF_ALLOW_ALLOC;
	g.m_Generator.PopulateClass(g.m_pThing, &other);
	EXPECT_EQ(g.m_pThing->GetVariableCount(), before + 1);
	// The second binding declares m_bOn as an int32, yet the variable stays boolean: the first
	// declaration wins and a later one does not retype it.
	EXPECT_EQ(g.m_pThing->FindVariable("m_bOn")->GetFullType().m_eType, GDVT_BOOLEAN);
	EXPECT_NE(g.m_pThing->FindVariable("m_nExtra"), nullptr);
	const std::vector<std::string> modules = Strings(Member(g.m_pThing->GetMetaData(), "__populated_from_schema_modules"));
	ASSERT_EQ(modules.size(), 3u);
	EXPECT_EQ(modules[2], "other_module");
}

TEST(FgdFromSchema, UnknownNamesAndFreedVariables)
{
	GameData data;
	CFgdFromSchema generator;
	generator.SetTarget(&data, "tests");
	// An unknown name must be ignored without leaving an empty class behind.
	generator.AddClassByName("CNoSuchSchemaClass", true);
	EXPECT_EQ(data.GetClassCount(), 0);
	generator.AddClassByName("CGenThing", false);
	// Every variable taken from the game data belongs to a class: failed fields were handed back.
	int held = 0;
	for (int i = 0; i < data.GetClassCount(); ++i)
		held += data.GetClass(i)->GetVariableCount();
	// A variable handed out but attached to no class would make the left side larger. One shared
	// between a base and a derived class would be counted twice in held, so equality also shows
	// that each class has its own.
	EXPECT_EQ(data.m_OwnedVariables.Count(), held);
}

TEST(FgdFromSchema, ScopedEmbeddedSubclassAndSubclassScopes)
{
	CToolServiceScope tools;
	GameData data;
	CFgdFromSchema generator;
	generator.SetTarget(&data, "");
	SchemaAtomicDecl_t decl;
	decl.m_pszName = "CGenScopedEmbedded";
	decl.m_nKind = SCHEMA_ATOMIC_I;
	decl.m_nRole = SCHEMA_ATOMIC_ROLE_SCOPED_EMBEDDED_SUBCLASS;
	// The scope number takes the place of a class name, so the generated class is called
	// EmbeddedSubClass_Scope_3 where the unscoped form uses a name such as
	// EmbeddedSubClass_CGenShape.
	decl.m_nIntArgument = SUBCLASS_SCOPE_WEAPONS;
	const CSchemaType* scoped = SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl);
	CGameDataClass* c = generator.GetEmbeddedSubclassClass(scoped, true);
	ASSERT_NE(c, nullptr);
	EXPECT_STREQ(c->GetName(), "EmbeddedSubClass_Scope_3");
	// For a scoped type the names are asked for by file, not by class, so the fake answers with
	// "pistol".
	EXPECT_EQ(tools.m_LastFile, "scripts/weapons.vdata");
	// Variable 1 is the class choice and its item 0 is the empty entry, which puts the first real
	// name at item 1.
	EXPECT_STREQ(c->GetVariable(1)->GetItemSet()->GetItem(1).m_Value.Get(), "pistol");

	EXPECT_STREQ(GetSubclassScopeFile(scoped), "scripts/weapons.vdata");
	// Only the number changes in the reused declaration, so the null result is due to the scope
	// and not to the kind of type.
	decl.m_nIntArgument = 7; // no such scope
	EXPECT_EQ(GetSubclassScopeFile(SchemaSystem()->GlobalTypeScope()->DeclareAtomicType(decl)), nullptr);
	// A type that is no scoped subclass at all gives null too, so callers have to check the
	// result.
	EXPECT_EQ(GetSubclassScopeFile(GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32)), nullptr);
}

TEST(FgdFromSchema, HelperTextSplitting)
{
	struct Case_t
	{
		const char* m_pszText;
		bool m_bOk;
		const char* m_pszName;
		int m_nMembers;
	};
	// Leading spaces are skipped and the brace may touch the name. A bare name succeeds with no
	// arguments, but an unclosed table, trailing text that is not a table, and empty text all
	// fail.
	const Case_t cases[] = {
		{"sphere { radius = 4 }", true, "sphere", 1},
		{"  box{ min = 1 max = 2 }", true, "box", 2},
		{"marker", true, "marker", 0},
		{"broken {", false, "", 0},
		{"name extra", false, "", 0},
		{"", false, "", 0},
	};
	for (const Case_t& c : cases)
	{
		// Fresh outputs for each row, so members of an earlier table cannot add to the count.
		CUtlString name;
		KeyValues3 arguments;
		EXPECT_EQ(SplitNameAndKV3Args(c.m_pszText, name, arguments), c.m_bOk) << c.m_pszText;
		// The outputs are compared on success only; what they hold after a failure is not promised
		// here.
		if (c.m_bOk)
		{
			EXPECT_STREQ(name.Get(), c.m_pszName) << c.m_pszText;
			EXPECT_EQ(arguments.GetMemberCount(), c.m_nMembers) << c.m_pszText;
		}
	}
}

TEST(SchemaTransfer, RecordsWithAtomicAndCharFields)
{
	// Text buffers transfer as their characters; atomic fields have no transfer and say so.
	testsupport::CLogCapture log;
	CGenThing thing;
	KeyValues3 tree(KV3_TYPE_TABLE);
	tree.SetMemberInt("m_nB", 12);
	// A null value is enough to provoke the error, because it is the field's type that has no
	// transfer, whatever the value.
	tree.SetMemberNull("m_Tint");
	KeyValues3* label = tree.FindOrCreateMember("m_szLabel");
	label->SetToEmptyArray();
	// The text is given as an array with one integer per character, not as a string.
	label->ArrayAddToTail()->SetInt('h');
	label->ArrayAddToTail()->SetInt('i');
	CUtlString error;
	// The load reports failure but is not undone: the fields that could be transferred keep their
	// new values, as the checks below show for m_nB and m_szLabel.
	EXPECT_FALSE(LoadKV3ObjectInPlace(&tree, &thing, &error));
	EXPECT_NE(std::string(error.Get()).find("No KeyValues3 transfer for atomic type 'Color'"), std::string::npos)
		<< error.Get();
	EXPECT_EQ(thing.m_nB, 12);
	EXPECT_EQ(thing.m_szLabel[0], 'h');
	EXPECT_EQ(thing.m_szLabel[1], 'i');
	// Two elements were given, so the slot after them must be zero for the buffer to read as "hi".
	EXPECT_EQ(thing.m_szLabel[2], '\0');

	const SchemaClassFieldData_t* field = CGenThing::Schema_StaticBinding()->FindField("m_szLabel", 0, nullptr);
	ASSERT_NE(field, nullptr);
	// The buffer's element type has to be the char builtin itself, and not merely some integer of
	// the same size.
	EXPECT_EQ(field->m_pType->GetElementType()->GetBuiltinKind(), SCHEMA_BUILTIN_CHAR);
	EXPECT_STREQ(field->m_pType->GetElementType()->GetName(), "char");
}
