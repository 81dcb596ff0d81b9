// The KeyValues3 form of game data.
#include <gamedata/gamedata.h>

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Loads game data written as KeyValues3 text and checks the classes it leaves in a GameData
// object, or the errors it reports. The text is parsed into a KeyValues3 tree, the tree is pushed
// onto a transfer context, and GameData reads itself from that context. The long text below mixes
// good entries with a null variable, an unknown base and unknown type names, so one load shows
// what is kept, dropped or replaced. The later tests use short texts for values of the wrong kind
// and for base classes that form loops.
const char* const kStored = R"kv3({
	m_Classes =
	{
		base_thing =
		{
			m_nClassType = "BaseClass"
			m_Description = "Base"
			m_Variables =
			[
				{
					m_Name = "health"
					m_FullType = "integer"
					m_LongName = "Health"
					m_bUsingLegacyDefault = true
					m_nLegacyDefaultInt = 100
					m_LegacyDefaultStr = "ignored"
				},
			]
		}
		Lamp =
		{
			m_FriendlyName = "Lamp"
			m_nClassType = "pointclass"
			m_rgbColor = [ 255, 128, 0 ]
			m_bmins = [ -1.0, -2.0, -3.0 ]
			m_bmaxs = [ 1.0, 2.0, 3.0 ]
			m_Tags = [ "point", "light" ]
			m_MetaData = { static_prop = true }
			m_HelpContextName = "mod/lamp_fgd"
			m_BaseClasses = [ "BASE_THING", "missing" ]
			m_Variables =
			[
				{
					m_Name = "health"
					m_FullType = "integer"
					m_bUsingLegacyDefault = true
					m_nLegacyDefaultInt = 100
				},
				null,
				{
					m_Name = "colour"
					m_FullType = "color255"
					m_DefaultKV3 = [ 255, 0, 0 ]
					m_KV3Metadata = { group = "Look" }
				},
				{
					m_Name = "mode"
					m_FullType = "choices"
					m_pItemSet =
					{
						m_eType = "CHOICES"
						m_Items =
						[
							{ m_iValue = 0 m_Value = "on" m_FriendlyName = "On" m_bDefault = true },
							{ m_Value = "off" m_FriendlyName = "Off" m_bCustom = true },
						]
					}
				},
				{
					m_Name = "broken"
					m_FullType = "integer:5"
					m_pItemSet = null
				},
			]
			m_Inputs =
			[
				{ m_sName = "TurnOn" m_eType = "void" m_Description = "Lights up" },
				{ m_sName = "Odd" m_eType = "nothing" m_PlugType = "plug_type_output" },
				{ m_sName = "Numbered" m_eType = "float" m_PlugType = 5 },
			]
			m_Outputs = [ { m_sName = "OnOn" } ]
			m_Helpers =
			[
				{ Name = "studio" Parameters = [ "a.zmdl", "b" ] },
				{ Name = "sphere" ParametersKV3 = { radius = 8 } Parameters = [ "x" ] },
			]
		}
	}
})kv3";

// Loads the stored form and returns the errors the load reported, one per line.
std::string LoadReporting(GameData& gameData, const char* text)
{
	// The context is given the address of this tree, so the tree has to stay alive until the value
	// is popped.
	KeyValues3 root;
	CUtlString error;
	// An ASSERT needs a function returning void, so a parse failure is only recorded here and the
	// load still runs.
	EXPECT_TRUE(LoadKV3Text_NoHeader(&root, &error, text, "generic")) << error.Get();
	CKV3TransferLoadContext context;
	// This name opens each reported line, before the bar and the path of the value, as in
	// "stored.kv3|m_Classes.c.m_BaseClasses: ...".
	context.SetSourceName("stored.kv3");
	context.PushValue(&root);
	gameData.LoadFromKV3(context);
	context.PopValue();
	// The text is copied into the returned std::string before the context is destroyed.
	return context.GetErrorText().Get();
}

// Drops the error text, so a test that loads through here judges only the resulting classes; a
// reported error does not fail it.
void Load(GameData& gameData, const char* text)
{
	LoadReporting(gameData, text);
}
} // namespace

TEST(GameDataKV3, LoadsClassesVariablesDeclarationsAndHelpers)
{
	GameData gameData;
	Load(gameData, kStored);
	ASSERT_EQ(gameData.GetClassCount(), 2);
	// The class is stored as "Lamp": lookup ignores case, while the display name keeps the stored
	// spelling.
	CGameDataClass* lamp = gameData.FindClass("lamp");
	ASSERT_NE(lamp, nullptr);
	EXPECT_STREQ(lamp->GetDisplayName(), "Lamp");
	EXPECT_EQ(lamp->GetClassType(), GDCT_POINTCLASS);
	// Three numbers are stored; the alpha is filled in as 255.
	EXPECT_EQ(lamp->GetColor().GetRawColor(), Color(255, 128, 0, 255).GetRawColor());
	EXPECT_EQ(lamp->m_bmins, Vector(-1, -2, -3));
	EXPECT_EQ(lamp->m_bmaxs, Vector(1, 2, 3));
	// Loading fills in the bounds and the colour but leaves both "set" flags false.
	EXPECT_FALSE(lamp->m_bBoundsSet);
	EXPECT_FALSE(lamp->m_bColorSet);
	ASSERT_EQ(lamp->GetTagCount(), 2);
	EXPECT_STREQ(lamp->GetTag(1), "light");
	EXPECT_TRUE(lamp->IsStaticProp());
	EXPECT_STREQ(lamp->GetHelpContextName(), "mod/lamp_fgd");
	// Two bases are named. "BASE_THING" finds base_thing in spite of its case, and "missing" is
	// dropped without leaving an empty slot.
	ASSERT_EQ(lamp->GetBaseClassCount(), 1);
	EXPECT_EQ(lamp->GetBaseClass(0), gameData.FindClass("base_thing"));

	// Five entries are stored and the null one is skipped, so the indices below close up: "colour"
	// is 1, "mode" 2 and "broken" 3.
	ASSERT_EQ(lamp->GetVariableCount(), 4);
	const CGameDataVariable* health = lamp->GetVariable(0);
	EXPECT_TRUE(health->IsUsingLegacyDefault());
	EXPECT_EQ(health->m_nLegacyDefaultInt, 100);
	EXPECT_TRUE(gameData.OwnsVariable(health));
	const CGameDataVariable* colour = lamp->GetVariable(1);
	EXPECT_EQ(colour->GetTypeAt(0), GDVT_COLOR255);
	EXPECT_EQ(colour->GetDefaultKV3().GetArrayElementCount(), 3);
	EXPECT_STREQ(colour->GetGroup(), "Look");
	const CGameDataItemSet* modes = lamp->GetVariable(2)->GetItemSet();
	ASSERT_NE(modes, nullptr);
	EXPECT_EQ(modes->m_eType, GDVT_CHOICES);
	ASSERT_EQ(modes->Count(), 2);
	EXPECT_TRUE(modes->GetItem(0).m_bDefault);
	EXPECT_STREQ(modes->GetItem(1).m_FriendlyName.Get(), "Off");
	EXPECT_TRUE(modes->GetItem(1).m_bCustom);
	// "integer:5" gives no usable type, yet the variable is kept with type -1 rather than dropped.
	EXPECT_EQ(lamp->GetVariable(3)->GetTypeAt(0), -1);
	EXPECT_EQ(lamp->GetVariable(3)->GetItemSet(), nullptr);

	ASSERT_EQ(lamp->GetInputCount(), 3);
	// Type names become numbers: "void" is 0 and "float" is 4, while the unknown "nothing" gives
	// -1 and the input stays.
	EXPECT_EQ(lamp->GetInput(0)->m_eType, 0);
	EXPECT_STREQ(lamp->GetInput(0)->GetDescription(), "Lights up");
	// The plug type may be absent, a name or a number: absent reads as unknown, a name is looked
	// up, and the number 5 is taken as it stands.
	EXPECT_EQ(lamp->GetInput(0)->m_PlugType, PLUG_TYPE_UNKNOWN);
	EXPECT_EQ(lamp->GetInput(1)->m_eType, -1);
	EXPECT_EQ(lamp->GetInput(1)->m_PlugType, PLUG_TYPE_OUTPUT);
	EXPECT_EQ(lamp->GetInput(2)->m_eType, 4);
	EXPECT_EQ(lamp->GetInput(2)->m_PlugType, 5);
	EXPECT_EQ(lamp->GetInput(2)->m_nOrigin, 0);
	ASSERT_EQ(lamp->GetOutputCount(), 1);
	EXPECT_EQ(lamp->GetOutput(0)->m_PlugType, PLUG_TYPE_UNKNOWN);

	ASSERT_EQ(lamp->GetHelperCount(), 2);
	EXPECT_FALSE(lamp->GetHelper(0)->m_bKV3Parameters);
	ASSERT_EQ(lamp->GetHelper(0)->m_Parameters.Count(), 2);
	// The second helper stores both forms. ParametersKV3 wins, and the plain list holding "x" is
	// left empty.
	EXPECT_TRUE(lamp->GetHelper(1)->m_bKV3Parameters);
	EXPECT_EQ(lamp->GetHelper(1)->m_Parameters.Count(), 0);
	EXPECT_EQ(lamp->GetHelper(1)->m_ParametersKV3.GetMemberInt("radius"), 8);

	// Loading again replaces everything.
	Load(gameData, "{ m_Classes = { only = { } } }");
	EXPECT_EQ(gameData.GetClassCount(), 1);
	EXPECT_EQ(gameData.FindClass("lamp"), nullptr);
	// An empty table still makes a class, with opaque black, zero bounds and null metadata as its
	// starting values.
	const CGameDataClass* only = gameData.FindClass("only");
	EXPECT_EQ(only->GetColor().GetRawColor(), Color(0, 0, 0, 255).GetRawColor());
	EXPECT_EQ(only->m_bmaxs, Vector(0, 0, 0));
	EXPECT_TRUE(only->GetMetaData().IsNull());
}

TEST(GameDataKV3, TablesOfTheWrongKindReadAsMissing)
{
	GameData gameData;
	Load(gameData, "{ m_Classes = { a = 5 b = { m_Variables = { } m_Inputs = \"x\" m_Tags = 3 } } }");
	// "a = 5" still counts as a class. Inside "b", a table or a string where a list belongs reads
	// as an empty list.
	ASSERT_EQ(gameData.GetClassCount(), 2);
	EXPECT_EQ(gameData.FindClass("b")->GetVariableCount(), 0);
	EXPECT_EQ(gameData.FindClass("b")->GetInputCount(), 0);
	// An array has no member names to serve as class names, so no class is made, and the two from
	// the load before are gone.
	Load(gameData, "{ m_Classes = [ 1, 2 ] }");
	EXPECT_EQ(gameData.GetClassCount(), 0);
}

// Bases named in stored game data may loop; walks over the bases end.
TEST(GameDataKV3, BasesThatLoopEndEveryWalk)
{
	GameData gameData;
	Load(gameData, R"({ m_Classes = {
		a = { m_BaseClasses = [ "b", "c", "a" ] }
		b = { m_BaseClasses = [ "a", "c" ] }
		c = { m_BaseClasses = [ "a", "b" ] m_Variables = [ { m_Name = "deep" m_FullType = "string" } ] }
		d = { m_BaseClasses = [ "a" ] }
	} })");
	CGameDataClass* a = gameData.FindClass("a");
	CGameDataClass* d = gameData.FindClass("d");
	// All three bases are kept, even "a" naming itself, so the walks have to stop by themselves.
	ASSERT_EQ(a->GetBaseClassCount(), 3);
	EXPECT_TRUE(a->IsA("c"));
	EXPECT_TRUE(gameData.FindClass("c")->IsA("b"));
	// A false answer is the harder case: the whole loop of a, b and c has to be searched before
	// the walk can give up.
	EXPECT_FALSE(a->IsA("d"));
	EXPECT_EQ(d->FindDeclaringClass("deep"), gameData.FindClass("c"));
	EXPECT_EQ(a->FindDeclaringClass("nothing"), nullptr);
	CUtlVector<CUtlString> names;
	// From d the walk goes to a, then b, then c, where a and b are already on the path and are
	// skipped. Back in a, the next base c is listed again, followed by its base b, and a itself is
	// skipped. That gives d, a, b, c, c, b.
	d->GetHierarchyNames(names);
	std::vector<std::string> listed;
	for (const CUtlString& name : names)
		listed.emplace_back(name.Get());
	// Depth first, a class listed again when reached by another path, never below itself.
	EXPECT_EQ(listed, (std::vector<std::string>{"d", "a", "b", "c", "c", "b"}));
}

// A loop of bases is damage: each base that closes one is reported with the class that names it; the classes and
// their bases stay as stored. Bases that meet again without a loop are no error.
TEST(GameDataKV3, BasesThatLoopAreReportedOncePerClosingBase)
{
	GameData gameData;
	// Classes may name bases stored further down, as "left" does with "top", so the order of the
	// classes does not matter.
	const std::string errors = LoadReporting(gameData, R"({ m_Classes = {
		a = { m_BaseClasses = [ "b" ] }
		b = { m_BaseClasses = [ "c" ] }
		c = { m_BaseClasses = [ "A" ] }
		self = { m_BaseClasses = [ "self" ] }
		left = { m_BaseClasses = [ "top" ] }
		right = { m_BaseClasses = [ "top" ] }
		bottom = { m_BaseClasses = [ "left", "right", "top" ] }
		top = {}
	} })");
	// The loop through a, b and c gives one line, at c, whose base leads back to a. The text says
	// "A" but the message uses the class's own name. Lines are joined by a newline, with none
	// after the last.
	EXPECT_EQ(errors,
		"stored.kv3|m_Classes.c.m_BaseClasses: Class 'c' names 'a' as a base class, which derives from 'c': the base "
		"classes loop\n"
		"stored.kv3|m_Classes.self.m_BaseClasses: Class 'self' names itself as a base class: the base classes loop");
	EXPECT_EQ(gameData.FindClass("c")->GetBaseClass(0), gameData.FindClass("a"));
	EXPECT_EQ(gameData.FindClass("self")->GetBaseClassCount(), 1);
	EXPECT_TRUE(gameData.FindClass("a")->IsA("c"));

	// Neither the unknown base "missing" nor reaching "top" by three paths gives an error.
	GameData clean;
	EXPECT_EQ(LoadReporting(clean, R"({ m_Classes = {
		top = {}
		left = { m_BaseClasses = [ "top" ] }
		right = { m_BaseClasses = [ "top", "missing" ] }
		bottom = { m_BaseClasses = [ "left", "right", "top" ] }
	} })"),
		"");
}
