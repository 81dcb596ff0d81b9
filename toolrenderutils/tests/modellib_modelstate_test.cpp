// Model states: parsing "model_state" texts, body-group choices from KeyValues3 values and text, and assignment
// with change bits.
#include <toolrenderutils/modellib/modelstate.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/globalsymbol.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace modellib_modelstate_test
{
using Choices_t = std::vector<std::pair<std::string, int32>>;

Choices_t ChoicesOf(const CUtlVector<BodyGroupChoice_t>& list)
{
	Choices_t out;
	for (const BodyGroupChoice_t& entry : list)
		out.emplace_back(entry.m_Name.Get(), entry.m_nChoice);
	return out;
}

CBodyGroupChoices MakeChoices(const Choices_t& choices)
{
	CBodyGroupChoices list;
	for (const auto& [name, choice] : choices)
		list.Set(MakeGlobalSymbol(name.c_str()), choice);
	return list;
}

TEST(ModelState, Defaults)
{
	const CModelState state;
	EXPECT_STREQ(state.m_sMaterialGroup.Get(), "default");
	CUtlStringToken token;
	state.GetMaterialGroupToken(token);
	EXPECT_EQ(token.GetHashCode(), 0x75DE364Eu);
	uint32 word = 0;
	state.GetStateWord(word);
	EXPECT_EQ(word, 0xFFFFFFFFu);
	EXPECT_TRUE(state.m_ConfigValues.IsNull());
	EXPECT_EQ(state.m_BodyGroupChoices.Count(), 0);
}

TEST(ModelState, ParsesModelStateTexts)
{
	struct Case_t
	{
		const char* m_pText;
		bool m_bParses;
		const char* m_pMaterialGroup;
		Choices_t m_Choices;
		bool m_bConfig;
	};
	const Case_t cases[] = {
		{"{ material_group = \"skin2\" body_groups = { head = 1 body = \"2\" arms = [1] legs = true feet = 2.9 } }",
			true, "skin2", {{"head", 1}, {"body", 2}, {"arms", 0}, {"legs", 1}, {"feet", 2}}, false},
		{"{ config_state = { colour = 3 } }", true, "default", {}, true},
		{"{ material_group = 5 }", true, "default", {}, false},
		{"{ body_groups = \"x\" }", true, "default", {}, false},
		{"{ material_group = ", false, "default", {}, false},
		{"", false, "default", {}, false},
	};
	for (const Case_t& c : cases)
	{
		CModelState state;
		state.m_BodyGroupChoices.Set(MakeGlobalSymbol("old"), 4);
		state.m_ConfigValues.SetInt(9);
		state.SetMaterialGroup("previous");
		EXPECT_EQ(state.Parse(c.m_pText), c.m_bParses) << c.m_pText;
		EXPECT_STREQ(state.m_sMaterialGroup.Get(), c.m_pMaterialGroup) << c.m_pText;
		EXPECT_EQ(ChoicesOf(state.m_BodyGroupChoices), c.m_Choices) << c.m_pText;
		EXPECT_EQ(state.m_ConfigValues.IsTable(), c.m_bConfig) << c.m_pText;
		EXPECT_EQ(state.m_ConfigValues.IsNull(), !c.m_bConfig) << c.m_pText;
		CUtlStringToken token;
		state.GetMaterialGroupToken(token);
		EXPECT_EQ(token, CUtlStringToken("previous")) << "parsing leaves the token";
	}
	CModelState state;
	ASSERT_TRUE(state.Parse("{ config_state = { colour = 3 } }"));
	EXPECT_EQ(state.m_ConfigValues.GetMemberInt("colour"), 3);
}

TEST(BodyGroupChoices, ValuesByType)
{
	KeyValues3 table;
	table.SetToEmptyTable();
	struct Case_t
	{
		const char* m_pName;
		void (*m_Fill)(KeyValues3&);
		int32 m_nChoice;
	};
	const Case_t cases[] = {
		{"false", [](KeyValues3& v) { v.SetBool(false); }, 0},
		{"true", [](KeyValues3& v) { v.SetBool(true); }, 1},
		{"int", [](KeyValues3& v) { v.SetInt(-7); }, -7},
		{"int64 low bits", [](KeyValues3& v) { v.SetInt64(0x100000005ll); }, 5},
		{"uint", [](KeyValues3& v) { v.SetUInt64(0x1FFFFFFFFull); }, -1},
		{"pointer", [](KeyValues3& v) { v.SetPointer(reinterpret_cast<void*>(0x1234)); }, 0},
		{"double", [](KeyValues3& v) { v.SetDouble(-3.7); }, -3},
		{"huge double", [](KeyValues3& v) { v.SetDouble(1e20); }, std::numeric_limits<int32>::max()},
		{"huge negative double", [](KeyValues3& v) { v.SetDouble(-1e20); }, std::numeric_limits<int32>::min()},
		{"NaN", [](KeyValues3& v) { v.SetDouble(std::nan("")); }, 0},
		{"text 2", [](KeyValues3& v) { v.SetString("2"); }, 2},
		{"text not a number", [](KeyValues3& v) { v.SetString("two"); }, 0},
		{"array", [](KeyValues3& v) { v.SetToEmptyArray(); }, 0},
		{"table", [](KeyValues3& v) { v.SetToEmptyTable(); }, 0},
		{"null", [](KeyValues3& v) { v.SetToNull(); }, 0},
	};
	Choices_t expected;
	for (const Case_t& c : cases)
	{
		c.m_Fill(*table.FindOrCreateMember(c.m_pName));
		expected.emplace_back(c.m_pName, c.m_nChoice);
	}
	CBodyGroupChoices list;
	list.Set(MakeGlobalSymbol("stale"), 1);
	list.FromKeyValues3(table);
	EXPECT_EQ(ChoicesOf(list), expected);

	KeyValues3 notATable;
	notATable.SetInt(3);
	list.FromKeyValues3(notATable);
	EXPECT_EQ(list.Count(), 0);
}

TEST(BodyGroupChoices, FromText)
{
	CBodyGroupChoices list;
	ASSERT_TRUE(list.FromText("{ Crest = 2 body = \"1\" tail = 1e12 }"));
	EXPECT_EQ(ChoicesOf(list), (Choices_t{{"Crest", 2}, {"body", 1}, {"tail", std::numeric_limits<int32>::max()}}));
	EXPECT_EQ(list.GetChoice(MakeGlobalSymbol("CREST")), 2) << "names are case-blind symbols";
	EXPECT_FALSE(list.FromText("{ head = "));
	EXPECT_EQ(list.Count(), 0);
	EXPECT_FALSE(list.FromText(nullptr));
}

TEST(BodyGroupChoices, SetAndAssignReportChanges)
{
	CBodyGroupChoices list;
	EXPECT_TRUE(list.Set(MakeGlobalSymbol("head"), 1));
	EXPECT_FALSE(list.Set(MakeGlobalSymbol("head"), 1));
	EXPECT_TRUE(list.Set(MakeGlobalSymbol("head"), 2));
	EXPECT_EQ(list.Count(), 1);

	struct Case_t
	{
		Choices_t m_Before;
		Choices_t m_Other;
		bool m_bChanges;
	};
	const Case_t cases[] = {
		{{{"head", 1}, {"body", 0}}, {{"head", 1}}, true},
		{{{"head", 1}}, {{"head", 1}}, false},
		{{{"head", 1}, {"body", 2}}, {{"body", 2}, {"head", 1}}, false},
		{{{"head", 1}}, {{"head", 3}}, true},
		{{{"head", 0}}, {{"body", 0}}, false},
		{{{"head", 1}, {"body", 0}}, {{"head", 1}, {"arms", 0}}, false},
		// The other holds a symbol this list lacks, with a choice of its own: it must be taken.
		{{{"head", 1}, {"body", 0}}, {{"head", 1}, {"arms", 5}}, true},
		{{{"head", 1}, {"head", 1}}, {{"head", 1}, {"body", 3}}, true},
		{{{"head", 0}}, {{"body", 2}}, true},
		{{}, {}, false},
	};
	for (const Case_t& c : cases)
	{
		CBodyGroupChoices before = MakeChoices(c.m_Before);
		const CBodyGroupChoices other = MakeChoices(c.m_Other);
		EXPECT_EQ(before.Assign(other), c.m_bChanges) << c.m_Before.size() << " " << c.m_Other.size();
		EXPECT_EQ(ChoicesOf(before), c.m_bChanges ? c.m_Other : c.m_Before);
	}
}

TEST(ModelState, AssignmentReportsWhatChanged)
{
	CModelState state;
	CModelState other;
	EXPECT_EQ(state.Assign(other), 0u);

	other.m_sMaterialGroup = "DEFAULT";
	EXPECT_EQ(state.Assign(other), 0u) << "tokens are case-blind";
	other.m_sMaterialGroup = "red";
	other.m_BodyGroupChoices.Set(MakeGlobalSymbol("head"), 1);
	other.m_ConfigValues.SetToEmptyTable();
	other.m_ConfigValues.SetMemberInt("a", 1);
	other.m_TintColor = 0xFF0000FFu;
	EXPECT_EQ(state.Assign(other), 1u | 2u | 4u | 8u);
	EXPECT_STREQ(state.m_sMaterialGroup.Get(), "red");
	CUtlStringToken token;
	state.GetMaterialGroupToken(token);
	EXPECT_EQ(token, CUtlStringToken("red"));
	EXPECT_EQ(state.GetBodyGroupChoice("head"), 1);
	EXPECT_EQ(state.m_ConfigValues.GetMemberInt("a"), 1);
	EXPECT_EQ(state.Assign(other), 0u);

	other.m_ConfigValues.SetMemberInt("a", 2);
	EXPECT_EQ(state.Assign(other), 1u);
	other.m_TintColor = 0x00FF00FFu;
	EXPECT_EQ(state.Assign(other), 8u);

	// A parsed state carries its name only; assignment gives the token.
	CModelState parsed;
	ASSERT_TRUE(parsed.Parse("{ material_group = \"blue\" }"));
	EXPECT_EQ(state.Assign(parsed) & 4u, 4u);
	state.GetMaterialGroupToken(token);
	EXPECT_EQ(token, CUtlStringToken("blue"));
}

TEST(ModelState, SettersReportTheirBit)
{
	CModelState state;
	EXPECT_EQ(state.SetMaterialGroup("DEFAULT"), 0u) << "the same token";
	EXPECT_EQ(state.SetMaterialGroup("red"), 4u);
	EXPECT_EQ(state.SetMaterialGroup("Red"), 0u);
	EXPECT_EQ(state.SetStateWord(0xFFFFFFFFu), 0u);
	EXPECT_EQ(state.SetStateWord(0x80808080u), 8u);

	const CBodyGroupChoices head = MakeChoices({{"head", 1}});
	EXPECT_EQ(state.SetBodyGroupChoices(head), 2u);
	EXPECT_EQ(state.SetBodyGroupChoices(head), 0u);
	EXPECT_EQ(state.SetBodyGroupChoices(MakeChoices({{"body", 0}})), 2u) << "a new entry";
	EXPECT_EQ(state.m_BodyGroupChoices.Count(), 2);
	EXPECT_EQ(state.AssignBodyGroupChoices(head), 2u) << "counts differ";
	EXPECT_EQ(state.AssignBodyGroupChoices(head), 0u);
	EXPECT_EQ(state.GetBodyGroupChoice("HEAD"), 1);
	EXPECT_EQ(state.GetBodyGroupChoice("body"), 0);
	EXPECT_EQ(state.GetBodyGroupChoice("never interned anywhere"), 0);
}
} // namespace modellib_modelstate_test
