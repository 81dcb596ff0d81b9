// The editor descriptions of Select Single Child, Choice Weight, the manipulators, Place On Path and Valid Path
// Positions, each record run on a fresh game data.
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <gtest/gtest.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <smartprops/smartpropgamedata.h>

namespace
{
// One row of the table: what a record must put into the class entry and its metadata. m_bSelector
// stands for two flags, since expect_default_outflow must be its opposite.
struct Expected_t
{
	const char* m_pszClass;
	const char* m_pszFriendlyName;
	const char* m_pszBase;
	const char* m_pszDomain;
	bool m_bSelector;
	const char* m_pszInflow; // null: none
	const char* m_pszGroup;	 // "MZDataClassGroup", null when absent
};

// Answers null when the table has no such member, which the tests use both to require a key and to
// require its absence. The cast lets a const table reach the lookup.
KeyValues3* Member(const KeyValues3& table, const char* name)
{
	return const_cast<KeyValues3&>(table).FindMemberNoHint(name);
}
} // namespace

TEST(SmartPropPickAndPlaceDescriptions, EveryRecordDescribesItsCell)
{
	// Comes before any lookup by class name, so that the records are registered when the loop asks
	// for them.
	LinkSmartPropGameDataDescriptions();
	const Expected_t cases[] = {
		{"CSmartPropPulse_PickOneSelector", "Select Single Child", "CPulseCell_BaseFlow", "SmartPropEval", true, "Pick", nullptr},
		{"CSmartPropPulse_SelectionChoiceWeight", "Choice Weight", "CPulseCell_BaseRequirement", "BaseDomain", false,
			"CheckRequirement", nullptr},
		{"CSmartPropPulse_CreateLocator", "Create Locator", "CSmartPropPulse_BaseQueryableFlow", "SmartPropEval", false,
			"Run", "Manipulators"},
		{"CSmartPropPulse_CreateRotator", "Create Rotator", "CPulseCell_BaseFlow", "SmartPropEval", false, "Run",
			"Manipulators"},
		{"CSmartPropPulse_CreateSizer", "Create Sizer", "CPulseCell_BaseFlow", "SmartPropEval", false, "Run", "Manipulators"},
		{"CSmartPropPulse_PlaceOnPath", "Place On Path", "CSmartPropPulse_BaseQueryableFlow", "SmartPropEval", true, "Place",
			nullptr},
		{"CSmartPropPulse_CriteriaPathPosition", "Valid Path Positions", "CPulseCell_BaseRequirement", "BaseDomain", false,
			"CheckRequirement", nullptr},
	};
	for (const Expected_t& e : cases)
	{
		SCOPED_TRACE(e.m_pszClass);
		// Separates a record that was never registered from one with wrong contents. A failed
		// ASSERT leaves the whole test, so the rows after it are not run.
		ASSERT_NE(FindPulseClassDescRegistration(e.m_pszClass), nullptr);
		// Created inside the loop, so nothing that an earlier row added can satisfy the checks of
		// this one.
		GameData gameData;
		CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, e.m_pszClass);
		ASSERT_NE(c, nullptr);
		EXPECT_STREQ(c->GetDisplayName(), e.m_pszFriendlyName);
		EXPECT_EQ(c->GetClassType(), 17);
		// Must hold before GetBaseClass(0) is read below.
		ASSERT_EQ(c->GetBaseClassCount(), 1);
		EXPECT_STREQ(c->GetBaseClass(0)->GetName(), e.m_pszBase);
		KeyValues3& meta = c->GetMetaData();
		KeyValues3* domains = Member(meta, "supported_domains");
		ASSERT_NE(domains, nullptr);
		// The count and the name together say that the class supports this domain and no other.
		EXPECT_EQ(domains->GetMemberCount(), 1);
		EXPECT_NE(Member(*domains, e.m_pszDomain), nullptr);
		// The fallback is the failing value, so the key has to be present and false; a record that
		// leaves it out does not pass.
		EXPECT_FALSE(meta.GetMemberBool("hidden_in_tool", true));
		// Here the fallback is false, so a class that is not a selector may store false or leave
		// the key out.
		EXPECT_EQ(meta.GetMemberBool("is_selector", false), e.m_bSelector);
		// Selectors expect false and the others true. The fallback is false, so the others must
		// store the key.
		EXPECT_EQ(meta.GetMemberBool("expect_default_outflow", false), !e.m_bSelector);
		if (e.m_bSelector)
		{
			EXPECT_STREQ(meta.GetMemberString("header_icon"), "tools/images/pulse_editor/requirements.png");
			KeyValues3* allowed = Member(meta, "allowed_requirements");
			ASSERT_NE(allowed, nullptr);
			// Pins the list at two requirements, of which only the one shared by both selectors is
			// checked by name. Allowing another requirement means changing this count.
			EXPECT_EQ(allowed->GetMemberCount(), 2);
			EXPECT_NE(Member(*allowed, "CPulseCell_IsRequirementValid"), nullptr);
			KeyValues3* spec = Member(meta, "editor_canvas_item_spec");
			ASSERT_NE(spec, nullptr);
			EXPECT_STREQ(spec->GetMemberString("className"), "IsControlFlowNode AllOutflowsInSpecialSection IsSelectorNode");
		}
		KeyValues3* inflows = Member(meta, "pulse_inflows");
		ASSERT_NE(inflows, nullptr);
		ASSERT_EQ(inflows->GetArrayElementCount(), 1);
		EXPECT_STREQ(inflows->GetArrayElement(0)->GetMemberString("name"), e.m_pszInflow);
		if (e.m_pszGroup)
		{
			EXPECT_STREQ(meta.GetMemberString("MZDataClassGroup"), e.m_pszGroup);
		}
		else
		{
			// The key itself must be missing; an empty group name would fail here.
			EXPECT_EQ(Member(meta, "MZDataClassGroup"), nullptr);
		}
	}
}

TEST(SmartPropPickAndPlaceDescriptions, MemberVariables)
{
	LinkSmartPropGameDataDescriptions();
	// All classes of this test are described into one game data, unlike the table test, which
	// takes a new one for each row.
	GameData gameData;
	CGameDataClass* pick = FindOrAddPulseGameDataClass(&gameData, "CSmartPropPulse_PickOneSelector");
	CGameDataVariable* shape = pick->FindVariable("m_HandleShape");
	ASSERT_NE(shape, nullptr);
	EXPECT_STREQ(shape->GetDescription(), "Shape of the configuration handle to display.");
	EXPECT_STREQ(shape->GetMetadata().GetMemberString("group"), "Handle Settings");
	// The expression names the Pick argument bConfigurable, so renaming that argument means
	// changing this text as well.
	EXPECT_STREQ(shape->GetMetadata().GetMemberString("readonly_expr"), "bConfigurable == false");

	CGameDataClass* sizer = FindOrAddPulseGameDataClass(&gameData, "CSmartPropPulse_CreateSizer");
	// A minimum and a maximum flag for each of the three axes. They are looked up by name, so a
	// renamed member fails with its old name in the message.
	const char* const flags[] = {"m_bHACK_ProvideResultMinX", "m_bHACK_ProvideResultMaxX", "m_bHACK_ProvideResultMinY",
		"m_bHACK_ProvideResultMaxY", "m_bHACK_ProvideResultMinZ", "m_bHACK_ProvideResultMaxZ"};
	for (const char* flag : flags)
	{
		CGameDataVariable* v = sizer->FindVariable(flag);
		ASSERT_NE(v, nullptr) << flag;
		EXPECT_EQ(v->GetType(), GDVT_BOOLEAN) << flag;
	}
	ASSERT_NE(sizer->FindVariable("m_Name"), nullptr);
	// Compares the complete text, so any edit of the description in the record has to be repeated
	// here.
	EXPECT_STREQ(sizer->FindVariable("m_Name")->GetDescription(),
		"Name used to identify the sizer. Must be unique within the paraent element.");

	CGameDataClass* path = FindOrAddPulseGameDataClass(&gameData, "CSmartPropPulse_PlaceOnPath");
	ASSERT_NE(path->FindVariable("m_PathName"), nullptr);
	// The queryable base is hidden from the tool.
	CGameDataClass* base = FindOrAddPulseGameDataClass(&gameData, "CSmartPropPulse_BaseQueryableFlow");
	// The fallback is false, the reverse of the check in the table test, so a missing key fails
	// here too.
	EXPECT_TRUE(base->GetMetaData().GetMemberBool("hidden_in_tool", false));
}
