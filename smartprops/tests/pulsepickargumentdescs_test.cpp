// The editor descriptions of the Pick arguments of Select Single Child and Fit on Line, as the class's
// "pulse_inparams" carry them: friendly names (the authored one where an argument has it), descriptions, advanced
// view, groups, suppress and read-only expressions, and enum defaults by enumerator name. Each case runs on a fresh
// game data without the cells linked first, as a tool that only describes would.
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gtest/gtest.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <smartprops/smartpropgamedata.h>

#include <string>

namespace
{
struct Argument_t
{
	const char* m_pszClass;
	const char* m_pszName;
	const char* m_pszFriendlyName;
	bool m_bAdvanced;
	const char* m_pszGroup;	  // null: no "group"
	const char* m_pszExprKey; // "suppress_expr" or "readonly_expr"; null: neither
	const char* m_pszExpr;
	const char* m_pszEnumDefault; // enumerator name of the default; null: not an enum
};

const KeyValues3* Member(const KeyValues3* table, const char* name)
{
	return table ? const_cast<KeyValues3*>(table)->FindMemberNoHint(name) : nullptr;
}
} // namespace

TEST(SmartPropPickArgumentDescriptions, FriendlyNamesGroupsAndExpressions)
{
	const Argument_t cases[] = {
		{"CSmartPropPulse_PickOneSelector", "nSelectionMode", "Selection Mode", false, nullptr, nullptr, nullptr, "RANDOM"},
		{"CSmartPropPulse_PickOneSelector", "nSpecificChildIndex", "Specific Child Index", false, nullptr, "suppress_expr",
			"( nSelectionMode != SPECIFIC )", nullptr},
		{"CSmartPropPulse_PickOneSelector", "bConfigurable", "Configurable", true, nullptr, nullptr, nullptr, nullptr},
		{"CSmartPropPulse_PickOneSelector", "vHandleOffset", "Handle Offset", false, "Handle Settings", "readonly_expr",
			"bConfigurable == false", nullptr},
		{"CSmartPropPulse_PickOneSelector", "colHandleColor", "Col Handle Color", false, "Handle Settings", "readonly_expr",
			"bConfigurable == false", nullptr},
		{"CSmartPropPulse_PickOneSelector", "nHandleSize", "Handle Size", false, "Handle Settings", "readonly_expr",
			"bConfigurable == false", nullptr},
		{"CSmartPropPulse_FitOnLine", "vStart", "Start", false, nullptr, nullptr, nullptr, nullptr},
		{"CSmartPropPulse_FitOnLine", "nPointSpace", "Point Space", false, nullptr, nullptr, nullptr, "ELEMENT"},
		{"CSmartPropPulse_FitOnLine", "nUpDirectionSpace", "Up Direction Space", false, nullptr, nullptr, nullptr, "ELEMENT"},
		{"CSmartPropPulse_FitOnLine", "nScaleMode", "Scale Mode", false, nullptr, nullptr, nullptr, "NONE"},
		{"CSmartPropPulse_FitOnLine", "nPickMode", "Pick Mode", false, nullptr, nullptr, nullptr, "LARGEST_FIRST"},
	};
	LinkSmartPropGameDataDescriptions();
	for (const Argument_t& a : cases)
	{
		SCOPED_TRACE(std::string(a.m_pszClass) + "." + a.m_pszName);
		GameData gameData;
		CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, a.m_pszClass);
		ASSERT_NE(c, nullptr);
		const KeyValues3* entry = Member(Member(&c->GetMetaData(), "pulse_inparams"), a.m_pszName);
		ASSERT_NE(entry, nullptr);
		EXPECT_STREQ(Member(entry, "friendly_name")->GetString(""), a.m_pszFriendlyName);
		EXPECT_EQ(Member(entry, "advanced_view")->GetBool(), a.m_bAdvanced);
		EXPECT_STREQ(Member(entry, "associated_inflow_name")->GetString(""), "Pick");
		const KeyValues3* meta = Member(entry, "metadata");
		ASSERT_NE(meta, nullptr);
		if (a.m_pszGroup)
		{
			ASSERT_NE(Member(meta, "group"), nullptr);
			EXPECT_STREQ(Member(meta, "group")->GetString(""), a.m_pszGroup);
		}
		else
		{
			EXPECT_EQ(Member(meta, "group"), nullptr);
		}
		if (a.m_pszExprKey)
		{
			ASSERT_NE(Member(meta, a.m_pszExprKey), nullptr);
			EXPECT_STREQ(Member(meta, a.m_pszExprKey)->GetString(""), a.m_pszExpr);
		}
		if (a.m_pszEnumDefault)
		{
			// The stored default is [ type, value ].
			const KeyValues3* value = Member(entry, "default_value");
			ASSERT_NE(value, nullptr);
			ASSERT_EQ(const_cast<KeyValues3*>(value)->GetArrayElementCount(), 2);
			EXPECT_STREQ(const_cast<KeyValues3*>(value)->GetArrayElement(1)->GetString(""), a.m_pszEnumDefault);
		}
	}
}
