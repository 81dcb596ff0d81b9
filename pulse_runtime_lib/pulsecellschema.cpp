// The fields of the cells and of the records they keep as instance, cursor or criteria state, in the order of
// their stored forms (inherited members come from the base class's table). Members that only the running graph
// uses (state offsets and keys) are not fields.
#include "pulseschematypes.h"

#include <pulse_runtime_lib/pulsecyclecells.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulseexternalcallcell.h>
#include <pulse_runtime_lib/pulsequeuecells.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsestatecells.h>
#include <pulse_runtime_lib/pulsestepcells.h>
#include <pulse_runtime_lib/pulsetimedcells.h>
#include <pulse_runtime_lib/pulsewaitcells.h>

// Describes the stored fields of the cells and of their nested records as constant tables, and
// hands them to the schema code as one list through GetPulseCellSchemaTables. A table belongs to
// one class: usually a class-defaults row comes first, then one row per field, and a row that
// qualifies a field (a description, or the skip mark on m_nEditorNodeID) stands right after that
// field. The tables are private to this unit and reach callers through k_Tables alone, so a new
// cell or record needs both its rows and an entry there. Nothing here changes at run time.
PULSE_SCHEMA_CLASS(CPulseCell_Timeline::TimelineEvent_t, "CPulseCell_Timeline::TimelineEvent_t")

namespace
{
// Shared by the m_Condition rows of CPulseCell_WaitForObservable and
// CPulseCell_BooleanSwitchState, so that both show the same text; an edit here changes both. The
// aliases that follow give each nested record a one-word name. PULSE_TABLE and
// SCHEMA_FIELD_TABLE_ENTRY are both given that alias, while the full name with its "::" goes to
// PULSE_TABLE separately as a string. The alias has to be the same in both places, and the string
// has to be kept in step by hand when a nested type is renamed, because the compiler does not
// compare it with the type.
constexpr const char* kPulseConditionDescription = "Condition to evaluate when any of its dependent values change.";

using CycleOrderedState = CPulseCell_Outflow_CycleOrdered::InstanceState_t;
using CycleShuffledState = CPulseCell_Outflow_CycleShuffled::InstanceState_t;
using IntervalTimerState = CPulseCell_IntervalTimer::CursorState_t;
using LimitCountCriteria = CPulseCell_LimitCount::Criteria_t;
using LimitCountState = CPulseCell_LimitCount::InstanceState_t;
using IsValidCriteria = CPulseCell_IsRequirementValid::Criteria_t;
using TimelineEvent = CPulseCell_Timeline::TimelineEvent_t;
using WaitForTagState = CPulseCell_WaitForCursorsWithTagBase::CursorState_t;

// The order of rows inside a table carries meaning: fields follow the stored form, and a
// description applies to the field before it, so move the two together. In
// CPulseCell_IntervalTimer, for example, the "New child cursor" text belongs to m_OnInterval and
// not to m_Completed. PULSE_FIELD_AS names the field's schema type explicitly, as for m_OnInterval
// and for the start and end times of IntervalTimerState. A class without fields of its own, such
// as CPulseCell_Step_DebugLog, still has a table for its defaults row. CPulseCell_Unknown and
// several nested records, such as TimelineEvent and WaitForTagState, have fields but no defaults
// row.
SCHEMA_ROWS_BEGIN

// ---- bases ----

PULSE_CLASS_TABLE(CPulseCell_Base)
	PULSE_CLASS_DEFAULTS("CPulseCell_Base"),
	PULSE_FIELD(m_nEditorNodeID), PULSE_SKIP_IN_GAME_DATA,
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_BaseFlow) PULSE_CLASS_DEFAULTS("CPulseCell_BaseFlow"), PULSE_END_TABLE
PULSE_CLASS_TABLE(CPulseCell_BaseValue) PULSE_CLASS_DEFAULTS("CPulseCell_BaseValue"), PULSE_END_TABLE
PULSE_CLASS_TABLE(CPulseCell_BaseRequirement) PULSE_CLASS_DEFAULTS("CPulseCell_BaseRequirement"), PULSE_END_TABLE
// Abstract: the key is there, its table is none.
PULSE_CLASS_TABLE(CPulseCell_BaseYieldingInflow) PULSE_CLASS_DEFAULTS("CPulseCell_BaseYieldingInflow"), PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_BaseLerp)
	PULSE_CLASS_DEFAULTS("CPulseCell_BaseLerp"),
	PULSE_FIELD(m_WakeResume),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Unknown)
	PULSE_FIELD(m_UnknownKeys),
PULSE_END_TABLE

// ---- entry points ----

PULSE_CLASS_TABLE(CPulseCell_Inflow_BaseEntrypoint)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_BaseEntrypoint"),
	PULSE_FIELD(m_EntryChunk),
	PULSE_FIELD(m_RegisterMap),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Inflow_Method)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_Method"),
	PULSE_FIELD(m_MethodName),
	PULSE_FIELD(m_Description),
	PULSE_FIELD(m_bIsPublic),
	PULSE_FIELD(m_ReturnType),
	PULSE_FIELD(m_Args),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Inflow_EventHandler)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_EventHandler"),
	PULSE_FIELD(m_EventName),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Inflow_GraphHook)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_GraphHook"),
	PULSE_FIELD(m_HookName),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Inflow_EntOutputHandler)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_EntOutputHandler"),
	PULSE_FIELD(m_SourceEntity),
	PULSE_FIELD(m_SourceOutput),
	PULSE_FIELD(m_ExpectedParamType),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Inflow_ObservableVariableListener)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_ObservableVariableListener"),
	PULSE_FIELD(m_nBlackboardReference),
	PULSE_FIELD(m_bSelfReference),
PULSE_END_TABLE

// ---- waiting, steps and values ----

PULSE_CLASS_TABLE(CPulseCell_Inflow_Wait)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_Wait"),
	PULSE_FIELD(m_WakeResume),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Inflow_Yield)
	PULSE_CLASS_DEFAULTS("CPulseCell_Inflow_Yield"),
	PULSE_FIELD(m_UnyieldResume),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Step_PublicOutput)
	PULSE_CLASS_DEFAULTS("CPulseCell_Step_PublicOutput"),
	PULSE_FIELD(m_OutputIndex),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Step_DebugLog) PULSE_CLASS_DEFAULTS("CPulseCell_Step_DebugLog"), PULSE_END_TABLE
PULSE_CLASS_TABLE(CPulseCell_Value_RandomInt) PULSE_CLASS_DEFAULTS("CPulseCell_Value_RandomInt"), PULSE_END_TABLE
PULSE_CLASS_TABLE(CPulseCell_Value_RandomFloat) PULSE_CLASS_DEFAULTS("CPulseCell_Value_RandomFloat"), PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Step_CallExternalMethod)
	PULSE_CLASS_DEFAULTS("CPulseCell_Step_CallExternalMethod"),
	PULSE_FIELD(m_MethodName),
	PULSE_FIELD(m_GameBlackboard),
	PULSE_FIELD(m_ExpectedArgs),
	PULSE_FIELD(m_nAsyncCallMode),
	PULSE_FIELD(m_OnFinished),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Value_Curve)
	PULSE_CLASS_DEFAULTS("CPulseCell_Value_Curve"),
	PULSE_FIELD(m_Curve),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Value_Gradient)
	PULSE_CLASS_DEFAULTS("CPulseCell_Value_Gradient"),
	PULSE_FIELD(m_Gradient),
PULSE_END_TABLE

// ---- cycles ----

PULSE_CLASS_TABLE(CPulseCell_Outflow_CycleOrdered)
	PULSE_CLASS_DEFAULTS("CPulseCell_Outflow_CycleOrdered"),
	PULSE_FIELD(m_Outputs),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Outflow_CycleRandom)
	PULSE_CLASS_DEFAULTS("CPulseCell_Outflow_CycleRandom"),
	PULSE_FIELD(m_Outputs),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Outflow_CycleShuffled)
	PULSE_CLASS_DEFAULTS("CPulseCell_Outflow_CycleShuffled"),
	PULSE_FIELD(m_Outputs),
PULSE_END_TABLE

PULSE_TABLE(CycleOrderedState, CycleOrderedState, "CPulseCell_Outflow_CycleOrdered::InstanceState_t")
	PULSE_CLASS_DEFAULTS("CPulseCell_Outflow_CycleOrdered::InstanceState_t"),
	PULSE_FIELD(m_nNextIndex),
PULSE_END_TABLE

PULSE_TABLE(CycleShuffledState, CycleShuffledState, "CPulseCell_Outflow_CycleShuffled::InstanceState_t")
	PULSE_CLASS_DEFAULTS("CPulseCell_Outflow_CycleShuffled::InstanceState_t"),
	PULSE_FIELD(m_Shuffle),
	PULSE_FIELD(m_nNextShuffle),
PULSE_END_TABLE

// ---- timed cells ----

PULSE_CLASS_TABLE(CPulseCell_FireCursors)
	PULSE_CLASS_DEFAULTS("CPulseCell_FireCursors"),
	PULSE_FIELD(m_Outflows),
	PULSE_FIELD(m_bWaitForChildOutflows),
	PULSE_FIELD(m_OnFinished),
	PULSE_FIELD(m_OnCanceled),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_IntervalTimer)
	PULSE_CLASS_DEFAULTS("CPulseCell_IntervalTimer"),
	PULSE_FIELD(m_Completed), PULSE_FIELD_DESCRIPTION("Called when timer reaches the duration OR is stopped. NOTE: This "
								  "will run a little while AFTER the last interval fires unless they line up perfectly."),
	PULSE_FIELD_AS(m_OnInterval, &PulseFieldType<SignatureOutflow_Continue>),
	PULSE_FIELD_DESCRIPTION("New child cursor starts here every time the wait interval elapses"),
PULSE_END_TABLE

PULSE_TABLE(IntervalTimerState, IntervalTimerState, "CPulseCell_IntervalTimer::CursorState_t")
	PULSE_FIELD_AS(m_StartTime, &PulseGameTimeType),
	PULSE_FIELD_AS(m_EndTime, &PulseGameTimeType),
	PULSE_FIELD(m_flWaitInterval),
	PULSE_FIELD(m_flWaitIntervalHigh),
	PULSE_FIELD(m_bCompleteOnNextWake),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_Timeline)
	PULSE_CLASS_DEFAULTS("CPulseCell_Timeline"),
	PULSE_FIELD(m_TimelineEvents),
	PULSE_FIELD(m_bWaitForChildOutflows),
	PULSE_FIELD(m_OnFinished),
	PULSE_FIELD(m_OnCanceled),
PULSE_END_TABLE

PULSE_TABLE(TimelineEvent, TimelineEvent, "CPulseCell_Timeline::TimelineEvent_t")
	PULSE_FIELD(m_flTimeFromPrevious),
	PULSE_FIELD(m_EventOutflow),
PULSE_END_TABLE

// ---- requirements and selectors ----

PULSE_CLASS_TABLE(CPulseCell_LimitCount)
	PULSE_CLASS_DEFAULTS("CPulseCell_LimitCount"),
	PULSE_FIELD(m_nLimitCount),
PULSE_END_TABLE

PULSE_TABLE(LimitCountCriteria, LimitCountCriteria, "CPulseCell_LimitCount::Criteria_t")
	PULSE_FIELD(m_bLimitCountPasses),
PULSE_END_TABLE

PULSE_TABLE(LimitCountState, LimitCountState, "CPulseCell_LimitCount::InstanceState_t")
	PULSE_CLASS_DEFAULTS("CPulseCell_LimitCount::InstanceState_t"),
	PULSE_FIELD(m_nCurrentCount),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_IsRequirementValid) PULSE_CLASS_DEFAULTS("CPulseCell_IsRequirementValid"), PULSE_END_TABLE

PULSE_TABLE(IsValidCriteria, IsValidCriteria, "CPulseCell_IsRequirementValid::Criteria_t")
	PULSE_FIELD(m_bIsValid),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_InlineNodeSkipSelector)
	PULSE_CLASS_DEFAULTS("CPulseCell_InlineNodeSkipSelector"),
	PULSE_FIELD(m_nFlowNodeID),
	PULSE_FIELD(m_bAnd),
	PULSE_FIELD(m_PassOutflow),
	PULSE_FIELD(m_FailOutflow),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_PickBestOutflowSelector)
	PULSE_CLASS_DEFAULTS("CPulseCell_PickBestOutflowSelector"),
	PULSE_FIELD(m_nCheckType),
	PULSE_FIELD(m_OutflowList),
PULSE_END_TABLE

// ---- observable state ----

PULSE_CLASS_TABLE(PulseObservableBoolExpression_t)
	PULSE_CLASS_DEFAULTS("PulseObservableBoolExpression_t"),
	PULSE_FIELD(m_EvaluateConnection),
	PULSE_FIELD(m_DependentObservableVars),
	PULSE_FIELD(m_DependentObservableBlackboardReferences),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_WaitForObservable)
	PULSE_CLASS_DEFAULTS("CPulseCell_WaitForObservable"),
	PULSE_FIELD(m_Condition), PULSE_FIELD_DESCRIPTION(kPulseConditionDescription),
	PULSE_FIELD(m_OnTrue),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_BooleanSwitchState)
	PULSE_CLASS_DEFAULTS("CPulseCell_BooleanSwitchState"),
	PULSE_FIELD(m_Condition), PULSE_FIELD_DESCRIPTION(kPulseConditionDescription),
	PULSE_FIELD(m_SubGraph),
	PULSE_FIELD(m_WhenTrue),
	PULSE_FIELD(m_WhenFalse),
PULSE_END_TABLE

// ---- cursor tags and queues ----

PULSE_CLASS_TABLE(CPulseCell_WaitForCursorsWithTagBase)
	PULSE_CLASS_DEFAULTS("CPulseCell_WaitForCursorsWithTagBase"),
	PULSE_FIELD(m_nCursorsAllowedToWait),
	PULSE_FIELD_DESCRIPTION("Any extra waiting cursors will be terminated. -1 for infinite cursors."),
	PULSE_FIELD(m_WaitComplete),
PULSE_END_TABLE

PULSE_TABLE(WaitForTagState, WaitForTagState, "CPulseCell_WaitForCursorsWithTagBase::CursorState_t")
	PULSE_FIELD(m_TagName),
	PULSE_FIELD(m_TagValue),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_WaitForCursorsWithTag)
	PULSE_CLASS_DEFAULTS("CPulseCell_WaitForCursorsWithTag"),
	PULSE_FIELD(m_bTagSelfWhenComplete),
	PULSE_FIELD_DESCRIPTION("Apply the same tag we're waiting on to the resulting cursor upon wait completion. Can be used "
							"to wait on our result cursor with the same tag."),
	PULSE_FIELD(m_nDesiredKillPriority),
	PULSE_FIELD_DESCRIPTION("When we start waiting, how should we handle existing cursors?"),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseCell_CursorQueue)
	PULSE_CLASS_DEFAULTS("CPulseCell_CursorQueue"),
	PULSE_FIELD(m_nCursorsAllowedToRunParallel),
	PULSE_FIELD_DESCRIPTION("Any cursors above this count will wait, up to the limit."),
PULSE_END_TABLE

SCHEMA_ROWS_END

const SchemaFieldTable_t k_Tables[] = {
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Base),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_BaseFlow),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_BaseValue),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_BaseRequirement),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_BaseYieldingInflow),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_BaseLerp),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Unknown),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_BaseEntrypoint),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_Method),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_EventHandler),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_GraphHook),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_EntOutputHandler),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_ObservableVariableListener),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_Wait),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Inflow_Yield),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Step_PublicOutput),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Step_DebugLog),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Value_RandomInt),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Value_RandomFloat),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Step_CallExternalMethod),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Value_Curve),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Value_Gradient),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Outflow_CycleOrdered),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Outflow_CycleRandom),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Outflow_CycleShuffled),
	SCHEMA_FIELD_TABLE_ENTRY(CycleOrderedState),
	SCHEMA_FIELD_TABLE_ENTRY(CycleShuffledState),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_FireCursors),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_IntervalTimer),
	SCHEMA_FIELD_TABLE_ENTRY(IntervalTimerState),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_Timeline),
	SCHEMA_FIELD_TABLE_ENTRY(TimelineEvent),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_LimitCount),
	SCHEMA_FIELD_TABLE_ENTRY(LimitCountCriteria),
	SCHEMA_FIELD_TABLE_ENTRY(LimitCountState),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_IsRequirementValid),
	SCHEMA_FIELD_TABLE_ENTRY(IsValidCriteria),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_InlineNodeSkipSelector),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_PickBestOutflowSelector),
	SCHEMA_FIELD_TABLE_ENTRY(PulseObservableBoolExpression_t),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_WaitForObservable),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_BooleanSwitchState),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_WaitForCursorsWithTagBase),
	SCHEMA_FIELD_TABLE_ENTRY(WaitForTagState),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_WaitForCursorsWithTag),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseCell_CursorQueue),
};
} // namespace

// The one way to these tables from other source files, since the rows and k_Tables sit in an
// unnamed namespace. The list follows the order of k_Tables, which repeats the order of the
// definitions above; keeping the two alike makes a forgotten entry easy to spot. A table without
// an entry still compiles but is not part of the returned list, so its fields would not be
// reported from here.
SchemaFieldTableList_t GetPulseCellSchemaTables()
{
	// k_Tables has static storage, so a list that refers to it stays valid after the return, and
	// callers have nothing to free. The array takes its length from its initializer, so adding or
	// removing an entry needs no count to be updated by hand.
	return SCHEMA_FIELD_TABLE_LIST(k_Tables);
}
