// Descriptions of the runtime's value, timer, state and tag-wait cells.
#include "pulsegamedatapopulates.h"

#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_runtime_lib/pulsebindings.h>

namespace
{
// Describes the runtime's curve, gradient, timer, state and waiting cells. Most functions build a
// PulseCellDescription_t limited to the base domain and hand it to DescribePulseCell, then add
// icons, variables, attributes and outflows to the same class. The two abstract-style bases, for
// state cells and tag waits, start with BeginPulseCellDescription instead and set their tool flags
// themselves. Variables take their defaults from the class defaults found under the game-data
// class's own name.
constexpr const char* kConditionDescription = "Condition to evaluate when any of its dependent values change.";

PulseCellDescription_t BaseDomainCell(const char* friendlyName, const char* description, const char* baseClass)
{
	// Sets only the names, the base class and the domain list; the remaining fields keep the
	// defaults of PulseCellDescription_t. The domain count must match the list it goes with.
	PulseCellDescription_t d;
	d.m_pszFriendlyName = friendlyName;
	d.m_pszDescription = description;
	d.m_pszBaseClass = baseClass;
	d.m_ppszSupportedDomains = g_pszPulseBaseDomainOnly;
	d.m_nSupportedDomainCount = 1;
	return d;
}

void DescribeValueCell(CGameDataClass* c, const char* friendlyName, const char* member, int32 type, const char* typeText)
{
	DescribePulseCell(c, BaseDomainCell(friendlyName, "", "CPulseCell_BaseValue"));
	// The cell's friendly name doubles as the label of its single variable. Defaults are looked up
	// by the name of the class being filled, so one helper serves each value cell.
	CGameDataVariable* variable =
		AddPulseCellVariable(c, member, friendlyName, type, FindPulseCellClassDefaults(c->GetName()));
	// The full type is added only if a variable came back. It repeats the basic type number and
	// adds the type text, which for the gradient is "Gradient()" and for the curve is empty.
	if (variable)
	{
		GameDataFullType full;
		full.m_eType = type;
		full.m_Data = typeText;
		variable->SetFullType(full);
	}
}
} // namespace

void PopulateCellCurve(CGameDataClass* c)
{
	DescribeValueCell(c, "Curve", "m_Curve", 64, ""); // "curve"
}

void PopulateCellGradient(CGameDataClass* c)
{
	DescribeValueCell(c, "Gradient", "m_Gradient", 65, "Gradient()"); // "kv3"
}

void PopulateCellIntervalTimer(CGameDataClass* c)
{
	DescribePulseCell(c, BaseDomainCell("Interval Timer",
							 "Wait for a duration, firing a child cursor at regular (or randomized) intervals",
							 "CPulseCell_BaseYieldingInflow"));
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/node_timer.png");
	// No host binding is passed, so this outflow gets no parameters of its own.
	AddPulseOutflow(c, "m_Completed", "Completed",
		"Called when timer reaches the duration OR is stopped. NOTE: This will run a little while AFTER the last "
		"interval fires unless they line up perfectly.",
		false, false, nullptr);
	// With the host binding, each signature whose metadata names "m_OnInterval" adds its
	// parameters to pulse_outparams, tagged with this outflow.
	AddPulseOutflow(c, "m_OnInterval", "On Interval", "New child cursor starts here every time the wait interval elapses",
		false, true, FindPulseHostBindingRegistration("CPulseCell_IntervalTimer"));
}

void PopulateCellBaseState(CGameDataClass* c)
{
	// The empty strings leave the base without a name or description of its own, and the null
	// pointer stands for absent class defaults.
	BeginPulseCellDescription(c, "", "", "CPulseCell_BaseYieldingInflow", nullptr); // no class defaults
	c->SetClassType(GDCT_BASECLASS);
	// Set outright: the flow base's false would otherwise hold.
	c->GetMetaData().SetMemberBool("is_state_cell", true);
	SetPulseCellToolFlags(c, false, false);
	// Concrete state cells name their own outflows, as the boolean switch does with its three, so
	// no default outflow is expected.
	c->GetMetaData().SetMemberBool("expect_default_outflow", false);
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/inflow_statecell.png");
}

void PopulateCellBooleanSwitchState(CGameDataClass* c)
{
	DescribePulseCell(c, BaseDomainCell("Boolean Switch State",
							 "While active, activate a child state based on the results of a boolean condition. Any "
							 "referenced variables must be marked as observable.",
							 "CPulseCell_BaseState"));
	// Our KeyValues3 text has double-quoted strings only; the table is the same.
	SetPulseMetaKV3Text(c, "editor_canvas_item_spec", "{ className = \"IsStateNode\" item_factory = \"BooleanSwitchState\" }");
	// Stored as a custom attribute and not as a plain variable: the attribute factory named in the
	// element identifies it as an observable condition.
	AddObservableBoolExpressionAttribute(c, "m_Condition", "Condition", kConditionDescription);
	// Outflows are appended in call order, so the array lists Sub Graph, When True and When False
	// in that order. The names have to differ by more than case, or the later one would replace
	// the earlier.
	AddPulseOutflow(c, "m_SubGraph", "Sub Graph", "", false, false, nullptr);
	AddPulseOutflow(c, "m_WhenTrue", "When True", "", false, false, nullptr);
	AddPulseOutflow(c, "m_WhenFalse", "When False", "", false, false, nullptr);
}

void PopulateCellWaitForObservable(CGameDataClass* c)
{
	DescribePulseCell(c, BaseDomainCell("Wait For Observable Condition", "", "CPulseCell_BaseYieldingInflow"));
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/observable_variable_listener.png");
	// Uses the same field name and description text as the boolean switch. The attributes do not
	// collide, because each list belongs to its own class's metadata.
	AddObservableBoolExpressionAttribute(c, "m_Condition", "Condition", kConditionDescription);
	AddPulseOutflow(c, "m_OnTrue", "On True", "", false, false, nullptr);
}

void PopulateCellWaitForCursorsWithTagBase(CGameDataClass* c)
{
	// Looked up once and used twice: for the cell description itself and for the variable's
	// default below.
	const KeyValues3* defaults = FindPulseCellClassDefaults(c->GetName());
	BeginPulseCellDescription(c, "", "", "CPulseCell_BaseYieldingInflow", defaults);
	SetPulseCellToolFlags(c, false, false);
	// Both cells built on this base, the tag wait and the cursor queue, name it as their base
	// class and add no outflow themselves; m_WaitComplete is declared here.
	c->SetMetaDataBool("expect_default_outflow", true);
	SetPulseMetaKV3Text(c, "editor_canvas_item_spec", "{ className = \"IsControlFlowNode\" }");
	// -1 is a special value here meaning no limit; a limit of 3, by the description, lets three
	// cursors wait and ends further ones.
	AddPulseCellVariable(c, "m_nCursorsAllowedToWait", "Cursors Allowed To Wait", GDVT_INTEGER, defaults,
		"Any extra waiting cursors will be terminated. -1 for infinite cursors.");
	AddPulseOutflow(c, "m_WaitComplete", "Wait Complete", "", false, false, nullptr);
}

void PopulateCellWaitForCursorsWithTag(CGameDataClass* c)
{
	DescribePulseCell(c, BaseDomainCell("Wait For Cursors With Tag",
							 "Causes this execution cursor to wait for the completion of other cursors with the given "
							 "tag. Can optionally kill the tag while waiting.",
							 "CPulseCell_WaitForCursorsWithTagBase"));
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/cursor_tag.png");
	const KeyValues3* defaults = FindPulseCellClassDefaults(c->GetName());
	AddPulseCellVariable(c, "m_bTagSelfWhenComplete", "Tag Self When Complete", GDVT_BOOLEAN, defaults,
		"Apply the same tag we're waiting on to the resulting cursor upon wait completion. Can be used to wait on our "
		"result cursor with the same tag.");
	// The variable is created as a choice list first, and its choices are then taken from the enum
	// with the given name, so the options follow the enum's binding and are not repeated here.
	SetPulseVariableChoicesFromEnum(AddPulseCellVariable(c, "m_nDesiredKillPriority", "Desired Kill Priority",
										GDVT_CHOICES, defaults,
										"When we start waiting, how should we handle existing cursors?"),
		"PulseCursorCancelPriority_t");
}

void PopulateCellCursorQueue(CGameDataClass* c)
{
	DescribePulseCell(c, BaseDomainCell("Cursor Queue",
							 "Causes each execution cursor to wait for the completion of all prior cursors that have "
							 "visited this node. Use this to safely support multiple triggers to areas of the graph "
							 "that take time to complete.",
							 "CPulseCell_WaitForCursorsWithTagBase"));
	c->GetMetaData().SetMemberString("header_icon", "tools/images/pulse_editor/cursor_wait_zone.png");
	// Works together with the waiting limit declared on the base: cursors above this count wait,
	// and the base's m_nCursorsAllowedToWait bounds how many may do so.
	AddPulseCellVariable(c, "m_nCursorsAllowedToRunParallel", "Cursors Allowed To Run Parallel", GDVT_INTEGER,
		FindPulseCellClassDefaults(c->GetName()), "Any cursors above this count will wait, up to the limit.");
}
