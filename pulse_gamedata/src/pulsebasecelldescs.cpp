// Descriptions of the cell base classes and of the runtime's base cells (wait, random values, requirements and
// selectors).
#include "pulsegamedatapopulates.h"

#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <gamedata/schemaenumtext.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseschema.h>

namespace
{
// What every base class sets: friendly name and description empty, the base, the common flags.
void DescribeBaseClass(CGameDataClass* c, const char* baseClassName)
{
	// Defaults are looked up under the class's own name, not the base's, and serve as overrides on
	// what is inherited.
	BeginPulseCellDescription(c, "", "", baseClassName, FindPulseCellClassDefaults(c->GetName()));
	SetPulseCellToolFlags(c, false, false);
	c->SetMetaDataBool("expect_default_outflow", true);
}

// Users of this list pass its length as a literal 2, so adding a name means changing those counts
// too.
const char* const kRequirementCells[] = {"CPulseCell_IsRequirementValid", "CPulseCell_LimitCount"};
} // namespace

void PopulateCellBase(CGameDataClass* c)
{
	// The root of the hierarchy: with a null base the inheritance step returns early, so no class
	// defaults are applied as overrides here.
	DescribeBaseClass(c, nullptr);
}

void PopulateCellBaseFlow(CGameDataClass* c)
{
	// Naming the base is enough: it is found in the game data, or made through its record, so the
	// base need not be populated beforehand.
	DescribeBaseClass(c, "CPulseCell_Base");
	SetGenericNodeCategory(c, 5);
	c->SetMetaDataBool("is_state_cell", false);
}

void PopulateCellBaseValue(CGameDataClass* c)
{
	DescribeBaseClass(c, "CPulseCell_Base");
	SetGenericNodeCategory(c, 4);
}

void PopulateCellBaseRequirement(CGameDataClass* c)
{
	DescribeBaseClass(c, "CPulseCell_Base");
	// The category has to be set before the requirement info, which is written only on a class
	// whose category is 7. In the opposite order both requirement keys would be missing.
	SetGenericNodeCategory(c, 7);
	SetRequirementInfo(c, 1, "");
}

void PopulateCellBaseYieldingInflow(CGameDataClass* c)
{
	DescribeBaseClass(c, "CPulseCell_BaseFlow");
	c->SetClassType(GDCT_BASECLASS);
}

void PopulateCellBaseLerp(CGameDataClass* c)
{
	DescribeBaseClass(c, "CPulseCell_BaseYieldingInflow");
	c->SetClassType(GDCT_BASECLASS);
	// An outflow of the same name, ignoring case, is replaced, so running this again does not add
	// a second one. The null host binding means no outflow parameters are contributed.
	AddPulseOutflow(c, "m_WakeResume", "Wake Resume", "", false, false, nullptr);
}

void PopulateCellWait(CGameDataClass* c)
{
	PulseCellDescription_t d;
	d.m_pszFriendlyName = "Wait";
	d.m_pszDescription = "Causes each execution cursor to pause at this node for a fixed period of time. Each cursor "
						 "will wake up and resume execution when the time expires, unless aborted or early-woken.";
	d.m_pszBaseClass = "CPulseCell_BaseYieldingInflow";
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	d.m_nSupportedDomainCount = 1;
	// Runs before the icon, canvas and outflow steps, so that these add to a class that already
	// has its inheritance and common keys.
	DescribePulseCell(c, d);
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/inflow_wait.png");
	// Our KeyValues3 text has double-quoted strings only; the table is the same.
	SetPulseMetaKV3Text(c, "editor_canvas_item_spec", "{ className = \"IsWaitNode IsControlFlowNode\" }");
	// Declared here as well because this cell derives from the yielding base, not from the lerp
	// base that declares the same outflow.
	AddPulseOutflow(c, "m_WakeResume", "Wake Resume", "", false, false, nullptr);
}

namespace
{
// The shared description of both random cells, which differ only in their texts. The requirement
// pass and summary keep the struct's defaults.
void DescribeRandomValue(CGameDataClass* c, const char* friendlyName, const char* description)
{
	PulseCellDescription_t d;
	d.m_pszFriendlyName = friendlyName;
	d.m_pszDescription = description;
	d.m_pszBaseClass = "CPulseCell_BaseValue";
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	d.m_nSupportedDomainCount = 1;
	DescribePulseCell(c, d);
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/exit_cycle_random.png");
}
} // namespace

void PopulateCellRandomInt(CGameDataClass* c)
{
	DescribeRandomValue(c, "Random Integer", "Generate a random integer between min and max (inclusive)");
}

void PopulateCellRandomFloat(CGameDataClass* c)
{
	DescribeRandomValue(c, "Random Float", "Generate a random float between min and max (inclusive)");
}

void PopulateCellInlineNodeSkipSelector(CGameDataClass* c)
{
	PulseCellDescription_t d;
	d.m_pszBaseClass = "CPulseCell_BaseFlow";
	d.m_bHiddenInTool = true;
	d.m_ppszAllowedRequirements = kRequirementCells;
	d.m_nAllowedRequirementCount = 2;
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	d.m_nSupportedDomainCount = 1;
	DescribePulseCell(c, d);
	// Fetched once for both variables; null when the class has no registered schema binding.
	const KeyValues3* defaults = FindPulseCellClassDefaults(c->GetName());
	AddPulseCellVariable(c, "m_nFlowNodeID", "Flow Node ID", GDVT_INTEGER, defaults);
	AddPulseCellVariable(c, "m_bAnd", "And", GDVT_BOOLEAN, defaults);
	// Passing goes through a selector attribute, which also marks the class as a selector, while
	// failing is an ordinary outflow.
	AddSelectorOutflowListAttribute(c, "m_PassOutflow", "Pass Outflow", "");
	AddPulseOutflow(c, "m_FailOutflow", "Fail Outflow", "", false, false, nullptr);
}

void PopulateCellLimitCount(CGameDataClass* c)
{
	PulseCellDescription_t d;
	d.m_pszFriendlyName = "Limit Count";
	d.m_pszDescription = "Skip this node after the limit. Check Type does not apply, the limit will always be checked.";
	d.m_pszBaseClass = "CPulseCell_BaseRequirement";
	// Replaces the struct's default pass of 1. No category is set here, so the 7 that lets the
	// pass and summary be written has to come from CPulseCell_BaseRequirement, which is inherited
	// first.
	d.m_nRequirementPass = 0;
	// This is expression text rather than a finished label: the inner quotes are part of it, and
	// m_nLimitCount names the field. Renaming the field means changing this string too.
	d.m_pszRequirementSummary = "\"Limit Count: \" + m_nLimitCount";
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	d.m_nSupportedDomainCount = 1;
	DescribePulseCell(c, d);
	CGameDataVariable* limit = AddPulseCellVariable(c, "m_nLimitCount", "Limit Count", GDVT_INTEGER,
		FindPulseCellClassDefaults(c->GetName()));
	// Null when no variable could be made from the schema field.
	if (limit)
		limit->GetMetadata().SetMemberBool("propattr_flatten_into_parent_row", true);
}

void PopulateCellPickBestOutflowSelector(CGameDataClass* c)
{
	PulseCellDescription_t d;
	d.m_pszFriendlyName = "Select Best Exit";
	d.m_pszDescription = "Evaluate the requirements of each connected node";
	d.m_pszBaseClass = "CPulseCell_BaseFlow";
	d.m_bSelectorHasSpecificity = true;
	d.m_ppszAllowedRequirements = kRequirementCells;
	d.m_nAllowedRequirementCount = 2;
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	d.m_nSupportedDomainCount = 1;
	// Overrides the struct's default of true; the exits of this cell come from the outflow list
	// attribute added at the end.
	d.m_bExpectDefaultOutflow = false;
	DescribePulseCell(c, d);
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/requirements.png");
	SetPulseMetaKV3Text(c, "editor_canvas_item_spec",
		"{ className=\"IsControlFlowNode AllOutflowsInSpecialSection IsSelectorNode\" "
		"create_special_outflows_section=true }");
	// The type has to agree with the item set attached next, which is also created as
	// GDVT_CHOICES.
	CGameDataVariable* check = AddPulseCellVariable(c, "m_nCheckType", "Check Type", GDVT_CHOICES,
		FindPulseCellClassDefaults(c->GetName()));
	// A null variable is accepted and leaves the choices unset.
	SetPulseVariableChoicesFromEnum(check, "PulseBestOutflowRules_t");
	AddSelectorOutflowListAttribute(c, "m_OutflowList", "Outflow List", "");
}
