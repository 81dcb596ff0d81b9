// The runtime's class-description records run on fresh game data: every record makes its class, and the
// metadata of the described cells and of the base domain equals hand-checked text.
#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatavariable.h>
#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <pulse_gamedata/pulsegamedatadesc.h>

#include <string>

namespace
{
// Saves the value as KV3 text and folds each run of blanks, tabs and newlines into one blank. For
// example "{\n\ta = 1\n}\n" becomes "{ a = 1 }": the tab is dropped because a blank was just
// written, and the final newline is trimmed. Folding also happens inside quoted strings, so a
// doubled blank in a description would not show up in a comparison.
std::string Compact(const KeyValues3& value)
{
	CUtlString out;
	SaveKV3Text_NoHeader(&value, nullptr, &out);
	std::string compact;
	for (const char* p = out.Get(); *p; ++p)
	{
		const bool blank = *p == ' ' || *p == '\t' || *p == '\n';
		// A blank is added only after a non-blank character, which drops leading white space and
		// keeps two blanks from ever standing together.
		if (!blank)
			compact += *p;
		else if (!compact.empty() && compact.back() != ' ')
			compact += ' ';
	}
	// At most one trailing blank can exist here, since the loop above never appends a second one.
	while (!compact.empty() && compact.back() == ' ')
		compact.pop_back();
	return compact;
}

// The metadata without the populated-from list, whose text is the running program's path.
std::string Metadata(CGameDataClass* c)
{
	// Works on a copy, so the class keeps its module list and a test can go on using the same
	// metadata afterwards.
	KeyValues3 copy(c->GetMetaData());
	copy.RemoveMemberByName("__populated_from_schema_modules");
	return Compact(copy);
}

// Walks the registration list and builds each class in its own GameData. No class can then lean on
// something that an earlier record left behind; its bases have to come from its own lookup.
TEST(PulseClassDescriptions, EveryRecordMakesItsClassOnFreshGameData)
{
	// The list is read directly below, so the records have to be linked first.
	LinkPulseGameDataDescriptions();
	int count = 0;
	for (const PulseClassDescRegistration_t* r = GetPulseClassDescRegistrations(); r; r = r->m_pNext)
	{
		GameData gameData;
		CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, r->m_pszClassName);
		// A fatal check, because the next lines dereference the pointer. The class name is
		// streamed so that a failure tells which record was being built.
		ASSERT_NE(c, nullptr) << r->m_pszClassName;
		EXPECT_STREQ(c->GetName(), r->m_pszClassName);
		EXPECT_TRUE(c->GetMetaData().IsTable()) << r->m_pszClassName;
		// A second lookup finds the same class instead of describing it again.
		EXPECT_EQ(FindOrAddPulseGameDataClass(&gameData, r->m_pszClassName), c);
		++count;
	}
	// A lower bound and not an exact count, so adding a record does not break the test while
	// losing several does.
	EXPECT_GE(count, 13);
	// The list reads newest first: the base domain (linked last of the base records) comes before the base cells.
	const char* firstBase = nullptr;
	// Stops at the first of the two names it meets. Wrapping the name in std::string compares the
	// characters, where == on two char pointers would compare addresses.
	for (const PulseClassDescRegistration_t* r = GetPulseClassDescRegistrations(); r && !firstBase; r = r->m_pNext)
		if (std::string(r->m_pszClassName) == "BaseDomain" || std::string(r->m_pszClassName) == "CPulseCell_Base")
			firstBase = r->m_pszClassName;
	// If neither name was found, firstBase is still null, and EXPECT_STREQ reports that as a plain
	// failure.
	EXPECT_STREQ(firstBase, "BaseDomain");
}

// A domain is described with keys of its own: the expected text has none of the node type,
// category or inflow keys that the cells below carry.
TEST(PulseClassDescriptions, BaseDomain)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "BaseDomain");
	// The same class type number is expected of the cell base classes in the tests below, while
	// the finished Wait cell has 17.
	EXPECT_EQ(c->GetClassType(), 1);
	EXPECT_STREQ(c->GetDisplayName(), "Base Pulse Domain");
	EXPECT_STREQ(c->GetDescription(), "");
	EXPECT_EQ(Metadata(c), "{ is_pulse_domain = true debugger_can_create_instance = false is_game_blackboard = false "
						   "hidden_in_tool = true }");
}

// Checks a yielding cell from end to end: names, class types, single base, and the full metadata
// text. The text is compared as a whole, so the order in which keys are written counts as much as
// their values.
TEST(PulseClassDescriptions, Wait)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "CPulseCell_Inflow_Wait");
	EXPECT_STREQ(c->GetDisplayName(), "Wait");
	EXPECT_EQ(c->GetClassType(), 17);
	// Fatal, because GetBaseClass(0) below needs one base to exist.
	ASSERT_EQ(c->GetBaseClassCount(), 1);
	EXPECT_STREQ(c->GetBaseClass(0)->GetName(), "CPulseCell_BaseYieldingInflow");
	EXPECT_EQ(c->GetBaseClass(0)->GetClassType(), 1);
	// The three inflows show the flag combinations: Wait yields and is the default, while
	// ImmediateWake and Abort terminate without yielding. flDurationSec is tied to Wait alone, and
	// its PVAL_VOID default stands where no default value was given. The dependency text ends in
	// the class name, as in "@lib:[unknown]!CPulseCell_Inflow_Wait".
	EXPECT_EQ(Metadata(c),
		"{ MZDataNodeType = 0 MZDataOverlayType = 0 hidden_in_tool = false selector_has_specificity = false "
		"expect_default_outflow = true generic_node_category = 5 is_state_cell = false supported_domains = { "
		"BaseDomain = true } pulse_inparams = { flDurationSec = { friendly_name = \"Duration Sec\" description = "
		"\"\" advanced_view = false metadata = {} type = { m_Type = \"PVAL_FLOAT\" } default_value = [ \"PVAL_VOID\" ] "
		"associated_inflow_name = \"Wait\" } } pulse_inflows = [ { name = \"Wait\" friendly_name = \"Wait\" "
		"description = \"Pause the cursor at this point.\" yields = true terminates = false is_default_inflow = true "
		"scope_to_dependency_name = { \"[unknown]\" = \"@lib:[unknown]!CPulseCell_Inflow_Wait\" } }, { name = "
		"\"ImmediateWake\" friendly_name = \"Immediate Wake\" description = \"Immediately reactivate any waiting "
		"cursors regardless of how long they have been waiting.\" yields = false terminates = true "
		"is_default_inflow = false scope_to_dependency_name = { \"[unknown]\" = "
		"\"@lib:[unknown]!CPulseCell_Inflow_Wait\" } }, { name = \"Abort\" friendly_name = \"Abort\" description = "
		"\"Cancel any waiting cursors.\" yields = false terminates = true is_default_inflow = false "
		"scope_to_dependency_name = { \"[unknown]\" = \"@lib:[unknown]!CPulseCell_Inflow_Wait\" } }, ] header_icon = "
		"\"tools/images/pulse_editor/inflow_wait.png\" editor_canvas_item_spec = { className = \"IsWaitNode "
		"IsControlFlowNode\" } pulse_outflows = [ { name = \"m_WakeResume\" is_default_outflow = false "
		"backed_by_variable = true friendly_name = \"Wake Resume\" description = \"\" }, ] }");
}

// The requirement keys depend on category 7, which this cell gets from its base. The first half
// checks the normal chain, the second repeats it with a base that lacks the category.
TEST(PulseClassDescriptions, LimitCountTakesRequirementInfoFromItsBase)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "CPulseCell_LimitCount");
	EXPECT_STREQ(c->GetDisplayName(), "Limit Count");
	EXPECT_STREQ(c->GetDescription(),
		"Skip this node after the limit. Check Type does not apply, the limit will always be checked.");
	// The summary expression is escaped twice, once for C++ and once for KV3. Unwrapped, the
	// stored value is "Limit Count: " + m_nLimitCount, with the inner quotes being part of the
	// value. Of the two inflows, CheckRequirement carries only the check flag and CommitStep only
	// the commit flag.
	EXPECT_EQ(Metadata(c),
		"{ MZDataNodeType = 0 MZDataOverlayType = 0 hidden_in_tool = false selector_has_specificity = false "
		"expect_default_outflow = true generic_node_category = 7 requirement_pass = 0 requirement_summary_expr = "
		"\"\\\"Limit Count: \\\" + m_nLimitCount\" supported_domains = { BaseDomain = true } pulse_inflows = [ { name = "
		"\"CheckRequirement\" friendly_name = \"Check Requirement\" description = \"\" yields = false terminates = "
		"false is_default_inflow = false requirement_check = true requirement_commit = false "
		"scope_to_dependency_name = { \"[unknown]\" = \"@lib:[unknown]!CPulseCell_LimitCount\" } }, { name = "
		"\"CommitStep\" friendly_name = \"Commit Step\" description = \"\" yields = false terminates = false "
		"is_default_inflow = false requirement_check = false requirement_commit = true scope_to_dependency_name = { "
		"\"[unknown]\" = \"@lib:[unknown]!CPulseCell_LimitCount\" } }, ] }");
	CGameDataVariable* limit = c->FindVariable("m_nLimitCount");
	ASSERT_NE(limit, nullptr);
	EXPECT_EQ(Compact(limit->GetMetadata()), "{ hidden = false propattr_flatten_into_parent_row = true }");
	EXPECT_STREQ(limit->GetLongName(), "Limit Count");
	EXPECT_EQ(limit->GetFullType().m_eType, 4); // int

	// Without category 7 on the base, the requirement keys are not written.
	GameData plain;
	// Puts a bare base class in place before the cell is asked for. The cell then builds on this
	// one, which has a class type but no category, instead of the described base.
	plain.FindOrAddClass("CPulseCell_BaseRequirement", [](CGameDataClass* base) { base->SetClassType(1); });
	CGameDataClass* unmarked = FindOrAddPulseGameDataClass(&plain, "CPulseCell_LimitCount");
	EXPECT_EQ(unmarked->GetMetaData().FindMemberNoHint("requirement_pass"), nullptr);
	EXPECT_EQ(unmarked->GetMetaData().FindMemberNoHint("requirement_summary_expr"), nullptr);
	// The inflow itself is still written without the category; only its requirement flags are left
	// out. That is why the test reads element 0 and looks for the missing key inside it.
	EXPECT_EQ(unmarked->GetMetaData().FindMemberNoHint("pulse_inflows")->GetArrayElement(0)->FindMemberNoHint(
				  "requirement_check"),
		nullptr);
}

// Covers a selector: no default outflow, a list of allowed requirements, the special outflow
// section and the custom attribute for m_OutflowList. The end of the test runs the populate
// function a second time on the same class.
TEST(PulseClassDescriptions, SelectBestExit)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "CPulseCell_PickBestOutflowSelector");
	EXPECT_STREQ(c->GetDisplayName(), "Select Best Exit");
	// The tail from "is_selector" on comes from the outflow list attribute: the flag first, then
	// one element in the attribute array.
	const std::string expected = "{ MZDataNodeType = 0 MZDataOverlayType = 0 hidden_in_tool = false selector_has_specificity = true "
		"expect_default_outflow = false generic_node_category = 5 is_state_cell = false allowed_requirements = { "
		"CPulseCell_IsRequirementValid = true CPulseCell_LimitCount = true } supported_domains = { BaseDomain = true } "
		"pulse_inflows = [ { name = \"ProcessSelector\" friendly_name = \"Process Selector\" description = \"\" "
		"yields = false terminates = false is_default_inflow = false scope_to_dependency_name = { \"[unknown]\" = "
		"\"@lib:[unknown]!CPulseCell_PickBestOutflowSelector\" } }, ] header_icon = "
		"\"tools/images/pulse_editor/requirements.png\" editor_canvas_item_spec = { className = \"IsControlFlowNode "
		"AllOutflowsInSpecialSection IsSelectorNode\" create_special_outflows_section = true } is_selector = true "
		"pulse_node_custom_attributes = [ { field_name = \"m_OutflowList\" attr_factory = "
		"\"PulseSelectorOutflowList_t\" friendly_name = \"Outflow List\" description = \"\" }, ] }";
	EXPECT_EQ(Metadata(c), expected);
	CGameDataVariable* check = c->FindVariable("m_nCheckType");
	ASSERT_NE(check, nullptr);
	EXPECT_EQ(check->GetFullType().m_eType, 7); // choices
	// Two fatal checks in this order: the item set has to exist before it can be counted, and hold
	// two items before items 0 and 1 are read.
	ASSERT_NE(check->GetItemSet(), nullptr);
	ASSERT_EQ(check->GetItemSet()->Count(), 2);
	EXPECT_STREQ(check->GetItemSet()->GetItem(0).m_Value.Get(), "SORT_BY_NUMBER_OF_VALID_CRITERIA");
	EXPECT_STREQ(check->GetItemSet()->GetItem(1).m_Value.Get(), "SORT_BY_OUTFLOW_INDEX");
	// Describing it again on the same class keeps one attribute element and "is_selector".
	const PulseClassDescRegistration_t* record = FindPulseClassDescRegistration("CPulseCell_PickBestOutflowSelector");
	ASSERT_NE(record, nullptr);
	// Cleared on purpose, so that the true value read after the second run can only have been
	// written by that run.
	c->GetMetaData().SetMemberBool("is_selector", false);
	record->m_pfnPopulate(c);
	EXPECT_TRUE(c->GetMetaData().GetMemberBool("is_selector"));
	// The second run finds the m_OutflowList element already present and adds no other, so the
	// count stays at 1.
	EXPECT_EQ(c->GetMetaData().FindMemberNoHint("pulse_node_custom_attributes")->GetArrayElementCount(), 1);
}

// The inline selector has category 5, so its ProcessSelector inflow carries no requirement_check
// or requirement_commit. Compared with the previous selector it is hidden in the tool, keeps its
// default outflow expectation and has no icon or canvas text of its own.
TEST(PulseClassDescriptions, InlineSelectorHasNoRequirementFlags)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "CPulseCell_InlineNodeSkipSelector");
	EXPECT_STREQ(c->GetDisplayName(), "InlineNodeSkipSelector");
	// The two outflows are recorded differently: m_PassOutflow is a custom attribute using the
	// selector list factory, while m_FailOutflow is an ordinary entry in pulse_outflows.
	EXPECT_EQ(Metadata(c),
		"{ MZDataNodeType = 0 MZDataOverlayType = 0 hidden_in_tool = true selector_has_specificity = false "
		"expect_default_outflow = true generic_node_category = 5 is_state_cell = false allowed_requirements = { "
		"CPulseCell_IsRequirementValid = true CPulseCell_LimitCount = true } supported_domains = { BaseDomain = true } "
		"pulse_inflows = [ { name = \"ProcessSelector\" friendly_name = \"Process Selector\" description = \"\" "
		"yields = false terminates = false is_default_inflow = false scope_to_dependency_name = { \"[unknown]\" = "
		"\"@lib:[unknown]!CPulseCell_InlineNodeSkipSelector\" } }, ] is_selector = true pulse_node_custom_attributes "
		"= [ { field_name = \"m_PassOutflow\" attr_factory = \"PulseSelectorOutflowList_t\" friendly_name = \"Pass "
		"Outflow\" description = \"\" }, ] pulse_outflows = [ { name = \"m_FailOutflow\" is_default_outflow = false "
		"backed_by_variable = true friendly_name = \"Fail Outflow\" description = \"\" }, ] }");
	ASSERT_NE(c->FindVariable("m_nFlowNodeID"), nullptr);
	EXPECT_EQ(c->FindVariable("m_bAnd")->GetFullType().m_eType, 29); // bool
}
} // namespace

namespace
{
// Covers parameters with real defaults, and output parameters that belong to one outflow.
TEST(PulseClassDescriptions, IntervalTimer)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "CPulseCell_IntervalTimer");
	EXPECT_STREQ(c->GetDisplayName(), "Interval Timer");
	// The three inputs belong to Start and carry float defaults: -1.0, 1.0 and -1.0. The two
	// outputs are tied to m_OnInterval, so m_Completed delivers no values. Their default is
	// PVAL_VOID, since none is given for an output.
	EXPECT_EQ(Metadata(c),
		"{ MZDataNodeType = 0 MZDataOverlayType = 0 hidden_in_tool = false selector_has_specificity = false "
		"expect_default_outflow = true generic_node_category = 5 is_state_cell = false supported_domains = { "
		"BaseDomain = true } pulse_inparams = { flDuration = { friendly_name = \"Duration\" description = \"If -1 "
		"timer will continue forever\" advanced_view = true metadata = {} type = { m_Type = \"PVAL_FLOAT\" } "
		"default_value = [ \"PVAL_FLOAT\", -1.0 ] associated_inflow_name = \"Start\" } flWaitInterval = { "
		"friendly_name = \"Wait Interval\" description = \"\" advanced_view = true metadata = {} type = { m_Type "
		"= \"PVAL_FLOAT\" } default_value = [ \"PVAL_FLOAT\", 1.0 ] associated_inflow_name = \"Start\" } "
		"flWaitIntervalHigh = { friendly_name = \"Wait Interval High\" description = \"If specified, each wait "
		"interval will vary randomly between WaitInterval this value\" advanced_view = true metadata = {} type = { "
		"m_Type = \"PVAL_FLOAT\" } default_value = [ \"PVAL_FLOAT\", -1.0 ] associated_inflow_name = \"Start\" } } "
		"pulse_inflows = [ { name = \"Start\" friendly_name = \"Start\" description = \"Start a timer with the "
		"specified duration, fire the OnInterval output \" yields = true terminates = false is_default_inflow = true "
		"scope_to_dependency_name = { \"[unknown]\" = \"@lib:[unknown]!CPulseCell_IntervalTimer\" } }, { name = "
		"\"StopTimer\" friendly_name = \"Stop Timer\" description = \"Stop any active timers - the completed outflow "
		"will still fire\" yields = false terminates = true is_default_inflow = false scope_to_dependency_name = { "
		"\"[unknown]\" = \"@lib:[unknown]!CPulseCell_IntervalTimer\" } }, ] header_icon = "
		"\"tools/images/pulse_editor/node_timer.png\" pulse_outflows = [ { name = \"m_Completed\" is_default_outflow "
		"= false backed_by_variable = true friendly_name = \"Completed\" description = \"Called when timer reaches the "
		"duration OR is stopped. NOTE: This will run a little while AFTER the last interval fires unless they line up "
		"perfectly.\" }, { name = \"m_OnInterval\" is_default_outflow = false backed_by_variable = true friendly_name "
		"= \"On Interval\" description = \"New child cursor starts here every time the wait interval elapses\" }, ] "
		"pulse_outparams = { flElapsed = { friendly_name = \"Elapsed\" description = \"Time since the start of "
		"the timer\" advanced_view = true metadata = {} type = { m_Type = \"PVAL_FLOAT\" } default_value = [ "
		"\"PVAL_VOID\" ] associated_outflow_name = \"m_OnInterval\" } flPercentage = { friendly_name = \""
		"Percentage\" description = \"Value 0-1 how far along duration (always 0 if duration is -1)\" advanced_view "
		"= true metadata = {} type = { m_Type = \"PVAL_FLOAT\" } default_value = [ \"PVAL_VOID\" ] "
		"associated_outflow_name = \"m_OnInterval\" } } }");
}

// Covers a state cell, where part of the metadata arrives from the base before the cell adds its
// own.
TEST(PulseClassDescriptions, BooleanSwitchState)
{
	GameData gameData;
	CGameDataClass* c = FindOrAddPulseGameDataClass(&gameData, "CPulseCell_BooleanSwitchState");
	EXPECT_STREQ(c->GetDisplayName(), "Boolean Switch State");
	// "expect_default_outflow" stays false as its state base set it; the base's icon is inherited.
	EXPECT_EQ(Metadata(c),
		"{ MZDataNodeType = 0 MZDataOverlayType = 0 hidden_in_tool = false selector_has_specificity = false "
		"expect_default_outflow = false generic_node_category = 5 is_state_cell = true header_icon = "
		"\"tools/images/pulse_editor/inflow_statecell.png\" supported_domains = { BaseDomain = true } pulse_inflows "
		"= [ { name = \"Activate\" friendly_name = \"Activate\" description = \"Begin testing a condition composed of "
		"Observable values. Continues checking until canceled.\" yields = true terminates = false is_default_inflow "
		"= true scope_to_dependency_name = { \"[unknown]\" = \"@lib:[unknown]!CPulseCell_BooleanSwitchState\" } }, ] "
		"editor_canvas_item_spec = { className = \"IsStateNode\" item_factory = \"BooleanSwitchState\" } "
		"pulse_node_custom_attributes = [ { field_name = \"m_Condition\" attr_factory = "
		"\"PulseObservableBoolExpression_t\" friendly_name = \"Condition\" description = \"Condition to evaluate "
		"when any of its dependent values change.\" }, ] pulse_outflows = [ { name = \"m_SubGraph\" "
		"is_default_outflow = false backed_by_variable = true friendly_name = \"Sub Graph\" description = \"\" }, { "
		"name = \"m_WhenTrue\" is_default_outflow = false backed_by_variable = true friendly_name = \"When True\" "
		"description = \"\" }, { name = \"m_WhenFalse\" is_default_outflow = false backed_by_variable = true "
		"friendly_name = \"When False\" description = \"\" }, ] }");
	// Guards the base access that follows.
	ASSERT_EQ(c->GetBaseClassCount(), 1);
	EXPECT_EQ(c->GetBaseClass(0)->GetClassType(), 1);
}
} // namespace
