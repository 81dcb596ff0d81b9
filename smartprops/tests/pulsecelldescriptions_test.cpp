// The editor descriptions of the smart-prop cells, run on fresh game data.
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_gamedata/smartpropcelldescs.h>
#include <smartprops/smartproppulsefitonlinecell.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproppulseplaceinspherecell.h>

#include <string>

namespace
{
// Saves the value as KV3 text without a header and folds each run of spaces, tabs and newlines
// into one space, so an expected text fits on one line whatever the writer's indentation. "{\n\ta
// = 1\n}\n" becomes "{ a = 1 }". Blanks inside quoted strings are folded too.
std::string Compact(const KeyValues3& value)
{
	CUtlString out;
	SaveKV3Text_NoHeader(&value, nullptr, &out);
	std::string compact;
	for (const char* p = out.Get(); *p; ++p)
	{
		const bool blank = *p == ' ' || *p == '\t' || *p == '\n';
		// A blank is added only after a non-blank, so leading blanks vanish and a run of them
		// counts once.
		if (!blank)
			compact += *p;
		else if (!compact.empty() && compact.back() != ' ')
			compact += ' ';
	}
	while (!compact.empty() && compact.back() == ' ')
		compact.pop_back();
	return compact;
}

// The metadata without the populated-from list (its text is the running program's path) and without the
// described parameters and inflows, which the binding tests cover.
std::string Layout(CGameDataClass* c)
{
	// The members are removed from a copy, so the class keeps its parameters and inflows for later
	// readers.
	KeyValues3 copy(c->GetMetaData());
	copy.RemoveMemberByName("__populated_from_schema_modules");
	copy.RemoveMemberByName("pulse_inparams");
	copy.RemoveMemberByName("pulse_inflows");
	return Compact(copy);
}

// Both tests call this before their first class lookup, because the lookups go by name and depend
// on the cells and their descriptions being linked in.
void LinkAll()
{
	LinkSmartPropPlaceInSphereCell();
	LinkSmartPropFitOnLineCells();
	LinkSmartPropGroupCells();
	LinkSmartPropCellDescriptions();
}
} // namespace

TEST(SmartPropCellDescriptions, HandCheckedMetadata)
{
	LinkAll();
	// Closing part shared by the two selector rows, fit on line and group. Its last brace closes
	// the table that the flow text opens, so it has to come last in a row.
	const std::string selector =
	    "header_icon = \"tools/images/pulse_editor/requirements.png\" editor_canvas_item_spec = { className = "
	    "\"IsControlFlowNode AllOutflowsInSpecialSection IsSelectorNode\" create_special_outflows_section = true } "
	    "is_selector = true pulse_node_custom_attributes = [ { field_name = \"m_OutflowList\" attr_factory = "
	    "\"PulseSelectorOutflowList_t\" friendly_name = \"Outflow List\" description = \"\" }, ] }";
	// Opening part of each row, used directly or through the requirement text. It leaves its brace
	// open and ends in a space so that the next member can follow.
	const std::string flow =
	    "{ MZDataNodeType = 0 MZDataOverlayType = 0 hidden_in_tool = false selector_has_specificity = false ";
	// A whole table, closed at its end, which both requirement rows share. Unlike the flow cells'
	// tables it has no is_state_cell member, and its domain is BaseDomain instead of
	// SmartPropEval.
	const std::string requirement =
	    flow +
	    "expect_default_outflow = true generic_node_category = 7 requirement_pass = 1 requirement_summary_expr = \"\" "
	    "supported_domains = { BaseDomain = true } }";
	const struct
	{
		const char* m_pszClass;
		const char* m_pszDisplay;
		const char* m_pszDescription;
		// A std::string because the rows join shared parts at run time; the other columns are
		// plain literals.
		std::string m_Metadata;
	} rows[] = {
	    {"CSmartPropPulse_PlaceInSphere", "Place In Radius",
	     "An element which places multiple instances of its child elements within a radius.",
	     flow + "expect_default_outflow = true generic_node_category = 5 is_state_cell = false supported_domains = { "
	            "SmartPropEval = true } pulse_outflows = [ { name = \"m_Place\" is_default_outflow = false "
	            "backed_by_variable = true friendly_name = \"Place\" description = \"\" }, ] }"},
	    {"CSmartPropPulse_FitOnLine", "Fit on Line",
	     "An element which fits one or more instances of a set of choices on to a line.",
	     flow +
	         "expect_default_outflow = false generic_node_category = 5 is_state_cell = false allowed_requirements = { "
	         "CPulseCell_IsRequirementValid = true CSmartPropPulse_SelectionLinearLength = true "
	         "CSmartPropPulse_SelectionEndCap = true } supported_domains = { SmartPropEval = true } " +
	         selector},
	    {"CSmartPropPulse_SelectionEndCap", "End Cap Settings",
	     "Specifies that this is a special part that should be used at the start or end of the line.", requirement},
	    {"CSmartPropPulse_SelectionLinearLength", "Linear Length",
	     "Specifies the length of this element, used when fitting an element on to a line.", requirement},
	    {"CSmartPropPulse_Group", "Group", "",
	     flow +
	         "expect_default_outflow = false generic_node_category = 5 is_state_cell = false allowed_requirements = { "
	         "CPulseCell_IsRequirementValid = true } supported_domains = { SmartPropEval = true } " +
	         selector},
	    {"CSmartPropPulse_SmartProp", "Smart Prop Reference", "",
	     flow + "expect_default_outflow = true generic_node_category = 5 is_state_cell = false supported_domains = { "
	            "SmartPropEval = true } }"},
	};
	for (const auto& row : rows)
	{
		// Fresh game data for each row, so no class added for an earlier row can affect this one.
		GameData gameData;
		CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, row.m_pszClass);
		ASSERT_NE(c, nullptr) << row.m_pszClass;
		EXPECT_STREQ(c->GetDisplayName(), row.m_pszDisplay);
		EXPECT_STREQ(c->GetDescription(), row.m_pszDescription);
		EXPECT_EQ(c->GetClassType(), 17) << row.m_pszClass;
		// This is a plain text comparison, so the order of the members and the writer's number and
		// comma style count as well as the values.
		EXPECT_EQ(Layout(c), row.m_Metadata) << row.m_pszClass;
	}
}

// Looks into the parameter table that Layout strips, and at a value that the cell stores itself
// instead of taking as an argument.
TEST(SmartPropCellDescriptions, FitOnLineArgumentsAndTheReferenceVariable)
{
	LinkAll();
	GameData gameData;
	CGameDataClass* fit = FindOrAddPulseGameDataClass(&gameData, "CSmartPropPulse_FitOnLine");
	ASSERT_NE(fit, nullptr);
	KeyValues3* inparams = fit->GetMetaData().FindMemberNoHint("pulse_inparams");
	ASSERT_NE(inparams, nullptr);
	KeyValues3* pickMode = inparams->FindMemberNoHint("nPickMode");
	ASSERT_NE(pickMode, nullptr);
	// A default value is a pair of a type tag and a value. The enum's tag carries the enum's name,
	// and its value is the enumerator's name, not its number.
	EXPECT_EQ(Compact(*pickMode->FindMemberNoHint("default_value")),
	          "[ \"PVAL_SCHEMA_ENUM:PickMode_t\", \"LARGEST_FIRST\" ]");
	// A parameter names the inflow it belongs to, here the Pick method that the cell is invoked
	// through.
	EXPECT_STREQ(pickMode->FindMemberNoHint("associated_inflow_name")->GetString(), "Pick");
	KeyValues3* up = inparams->FindMemberNoHint("vUpDirection");
	ASSERT_NE(up, nullptr);
	// The writer puts a comma after a nested array even when it is the last element, so the
	// expected text ends in "], ]".
	EXPECT_EQ(Compact(*up->FindMemberNoHint("default_value")), "[ \"PVAL_VEC3\", [ 0.0, 0.0, 1.0 ], ]");

	CGameDataClass* reference = FindOrAddPulseGameDataClass(&gameData, "CSmartPropPulse_SmartProp");
	ASSERT_NE(reference, nullptr);
	// The reference's target is a member of the cell, so it is described as a class variable and
	// not under pulse_inparams.
	const CGameDataVariable* variable = reference->FindVariable("m_hSmartProp");
	ASSERT_NE(variable, nullptr);
	EXPECT_STREQ(variable->GetLongName(), "Smart Prop");
	EXPECT_EQ(variable->GetFullType().m_eType, GDVT_RESOURCE);
	EXPECT_STREQ(variable->GetFullType().m_Data.Get(), "zsmart");
	EXPECT_STREQ(variable->GetDescription(), "Name of the target smart prop resource (.zsmart) to evaluate.");
}
