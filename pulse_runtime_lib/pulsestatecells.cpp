// Observable conditions, the Boolean Switch State cell and the Wait For Observable cell.
#include <pulse_runtime_lib/pulsestatecells.h>

#include "pulsecellbindinghelpers.h"
#include "pulseschematable.h"

#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetimedcells.h>
#include <schemasystem/schemaregistration.h>

namespace
{
constexpr const char* kSwitchDescription = "While active, activate a child state based on the results of a boolean "
										   "condition. Any referenced variables must be marked as observable.";
} // namespace

// Written out: a record without a base whose members transfer through Save and Load; its table describes them.
const SchemaClassBinding* PulseObservableBoolExpression_t::Schema_StaticBinding()
{
	// Built once, on whichever call comes first: the static registration below or
	// LinkPulseStateCells. Later calls return the same pointer.
	static const SchemaClassBinding* s_pBinding = Schema_BuildBinding();
	return s_pBinding;
}
static CSchemaStaticRegistration s_SchemaRegistration_ObservableBoolExpression(
	&PulseObservableBoolExpression_t::Schema_StaticBinding);
const SchemaClassBinding* PulseObservableBoolExpression_t::Schema_BuildBinding()
{
	// Size, alignment and the allocate-or-destroy function come from the C++ type itself, so they
	// follow any change to the struct. The members come from the schema table, which has to be
	// kept in step by hand.
	CSchemaClassBuilder builder("PulseObservableBoolExpression_t", int32(sizeof(PulseObservableBoolExpression_t)),
		int32(alignof(PulseObservableBoolExpression_t)), &SchemaAllocateOrDestroy<PulseObservableBoolExpression_t>,
		false);
	AddPulseSchemaTable(builder, "PulseObservableBoolExpression_t");
	return builder.Finish();
}

PULSE_BEGIN_CLASS(CPulseCell_BaseState)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/inflow_statecell.png"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_BooleanSwitchState)
SCHEMA_BASE(CPulseCell_BaseState)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Boolean Switch State"), SCHEMA_META("MPropertyDescription", kSwitchDescription),
	SCHEMA_META("MPulseEditorCanvasItemSpecKV3", "{ className = 'IsStateNode' item_factory = 'BooleanSwitchState' }"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_WaitForObservable)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/observable_variable_listener.png"),
	SCHEMA_META("MPropertyFriendlyName", "Wait For Observable Condition"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

using namespace pulsecells;

namespace
{
// Two separate tags let the cell end its children independently: a change of the condition cancels
// only the condition child, while the end of the state cancels both.
constexpr const char* kSubgraphTag = "__State_Child_Subgraph__";
constexpr const char* kConditionTag = "__State_Child_Condition__";

// The tag value is the cell's editor node id as an integer. Tag names are shared by every Boolean
// Switch State cell, so this value is what keeps one cell from cancelling another's children.
CPulseVariant CellIdValue(const CPulseCell_Base& cell)
{
	CPulseVariant value;
	const int32 id = cell.m_nEditorNodeID.m_Value;
	value.SetValue(CPulseValueFullType(PVAL_INT), &id);
	return value;
}

// Starts a child at the outflow and tags it (when it is still alive) with the cell's id.
void LaunchTagged(CPulseExecCursor* cursor, const CPulse_OutflowConnection& outflow, const char* tag,
	const CPulseCell_Base& cell)
{
	// The child may already have ended when this call returns, so a handle is kept and resolved
	// afterwards; a null result means there is nothing left to tag.
	const PulseCursorHandle handle = cursor->StartCursorAtOutflow(outflow, nullptr, nullptr);
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	if (CPulseExecCursor* child = instance ? instance->ResolveOwnCursor(handle) : nullptr)
		child->AddTag(tag, CellIdValue(cell), 0);
}

void SaveConditionMember(const PulseObservableBoolExpression_t& condition, CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember("m_Condition");
	if (!member)
		return;
	// The member becomes a table before the depth check, so it is saved as an empty table even
	// when the check fails. The pop must run in both cases to balance the push.
	member->SetToEmptyTable();
	context->PushValue(member);
	if (context->CheckDepth())
		condition.Save(context);
	context->PopValue();
}

void LoadConditionMember(PulseObservableBoolExpression_t& condition, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	// Reset first, so a missing, null or malformed member leaves a default condition and not the
	// remains of an earlier load.
	condition = PulseObservableBoolExpression_t();
	bool pushed = false;
	const KeyValues3* value = context->BeginMember("m_Condition", defaults, &pushed);
	// Null counts as absent and is passed over silently; any other value that is not a table is
	// reported as an error.
	if (value && !value->IsNull() && !value->IsTable())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value->GetType()));
	else if (value && value->IsTable())
	{
		// As in saving, the push is always matched by a pop, whether or not the depth check lets
		// the condition load.
		context->PushValue(const_cast<KeyValues3*>(value));
		if (context->CheckDepth())
			condition.Load(context);
		context->PopValue();
	}
	// Must receive the flag that BeginMember set, so that the scope is closed the way it was
	// opened.
	context->EndMember(pushed);
}
} // namespace

// ---- the condition ----

void PulseObservableBoolExpression_t::Save(CKV3TransferSaveContext* context) const
{
	SaveConnectionMember("m_EvaluateConnection", m_EvaluateConnection, context);
	if (KeyValues3* vars = context->CreateMember("m_DependentObservableVars"))
	{
		// The array is sized first and its elements are then filled as plain integers, so the
		// indices 3 and 7 are stored as [3, 7].
		vars->SetArrayElementCount(m_DependentObservableVars.Count(), KV3_TYPE_NULL);
		for (int32 i = 0; i < m_DependentObservableVars.Count(); ++i)
			vars->GetArrayElement(i)->SetInt(m_DependentObservableVars[i].m_Value);
	}
	if (KeyValues3* refs = context->CreateMember("m_DependentObservableBlackboardReferences"))
	{
		refs->SetArrayElementCount(m_DependentObservableBlackboardReferences.Count(), KV3_TYPE_NULL);
		for (int32 i = 0; i < m_DependentObservableBlackboardReferences.Count(); ++i)
			refs->GetArrayElement(i)->SetInt(m_DependentObservableBlackboardReferences[i].m_Value);
	}
}

void PulseObservableBoolExpression_t::Load(CKV3TransferLoadContext* context)
{
	LoadConnectionMember("m_EvaluateConnection", m_EvaluateConnection, context, nullptr);
	KeyValues3* table = context->GetCurrentValue();
	// Emptied before the lookup, so an absent member gives an empty list. A member that is not an
	// array does the same, because the loop condition tests IsArray before each element.
	m_DependentObservableVars.RemoveAll();
	if (KeyValues3* vars = table ? table->FindMemberNoHint("m_DependentObservableVars") : nullptr)
		for (int32 i = 0; vars->IsArray() && i < vars->GetArrayElementCount(); ++i)
		{
			// Starts at -1, so an element whose conversion writes nothing is still added, as an
			// invalid index. The list keeps the length of the stored array.
			int32 index = -1;
			KV3ToInt32(context, *vars->GetArrayElement(i), &index);
			m_DependentObservableVars.AddToTail(PulseRuntimeVarIndex_t(index));
		}
	m_DependentObservableBlackboardReferences.RemoveAll();
	if (KeyValues3* refs = table ? table->FindMemberNoHint("m_DependentObservableBlackboardReferences") : nullptr)
		for (int32 i = 0; refs->IsArray() && i < refs->GetArrayElementCount(); ++i)
		{
			// Blackboard reference indices are read as 16-bit values, unlike the 32-bit variable
			// indices above.
			int16 index = -1;
			KV3ToInt16(context, *refs->GetArrayElement(i), &index);
			m_DependentObservableBlackboardReferences.AddToTail(PulseRuntimeBlackboardReferenceIndex_t(index));
		}
}

// Tells whether a change can affect this condition, so that callers skip the evaluation when it
// cannot. What nodeId is matched against depends on resource: with a non-empty resource it is
// compared with the node ids of blackboard references, otherwise it names a graph variable.
bool PulseObservableBoolExpression_t::DependsOnChange(const CPulseGraphDef* graph, const PulseSymbol_t& resource,
	int32 nodeId) const
{
	if (!graph)
		return false;
	if (resource.Get() && resource.Get()[0])
	{
		for (PulseRuntimeBlackboardReferenceIndex_t index : m_DependentObservableBlackboardReferences)
		{
			const CPulse_BlackboardReference* reference = graph->GetBlackboardReference(index);
			if (reference && reference->m_nNodeID.m_Value == nodeId)
				return true;
		}
		// A blackboard change never falls through to the variable lookup, where the same node id
		// could match an unrelated variable.
		return false;
	}
	// The list holds variable indices, so the node id is translated first. If node 42 maps to
	// variable 3, a list of {1, 3} matches and {1, 2} does not.
	const PulseRuntimeVarIndex_t var = graph->FindVariableByEditorNodeID(nodeId);
	// An unknown node must be turned away here. Load can leave -1 in the list, and a -1 from the
	// lookup would then compare equal to it.
	if (var.m_Value < 0)
		return false;
	for (PulseRuntimeVarIndex_t dependent : m_DependentObservableVars)
		if (dependent.m_Value == var.m_Value)
			return true;
	return false;
}

// Runs the connected instructions on a cursor of their own and reads the value they return, so the
// calling cursor keeps its place. An unconnected condition, a missing cursor or instance, and a
// failed cursor creation all count as false.
bool PulseObservableBoolExpression_t::Evaluate(CPulseExecCursor* cursor) const
{
	if (!cursor || !m_EvaluateConnection.IsConnected())
		return false;
	IPulseCursorInstance* instance = cursor->GetCursorInstance();
	CPulseExecCursor* evaluator = instance ? instance->CreateCursor(cursor) : nullptr;
	if (!evaluator)
		return false;
	// The evaluator gets a copy of the caller's active frame, so the condition works with the
	// values the caller holds at this moment.
	evaluator->GetActiveFrame().CopyFrom(cursor->GetActiveFrame());
	CPulseVariant result;
	PulseCursorRunArgs args;
	args.m_pReturnValue = &result;
	evaluator->RunCursor(m_EvaluateConnection.m_nDestChunk, m_EvaluateConnection.m_nInstruction, &args);
	// The evaluator may be gone after this call and must not be touched again. The result lives in
	// a local variable and stays valid.
	evaluator->ReleaseIfFinished();
	// The type is tested before the value is read. A condition that returns nothing, or an integer
	// 1, is therefore false.
	return result.GetType().IsType(PVAL_BOOL) && result.As<bool>();
}

// ---- Boolean Switch State ----

void CPulseCell_BooleanSwitchState::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseState::Save(context);
	SaveConditionMember(m_Condition, context);
	SaveConnectionMember("m_SubGraph", m_SubGraph, context);
	SaveConnectionMember("m_WhenTrue", m_WhenTrue, context);
	SaveConnectionMember("m_WhenFalse", m_WhenFalse, context);
}

void CPulseCell_BooleanSwitchState::Load(CKV3TransferLoadContext* context)
{
	// Taken before the first member is loaded, and passed to each member load below.
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadConditionMember(m_Condition, context, &defaults);
	LoadConnectionMember("m_SubGraph", m_SubGraph, context, &defaults);
	LoadConnectionMember("m_WhenTrue", m_WhenTrue, context, &defaults);
	LoadConnectionMember("m_WhenFalse", m_WhenFalse, context, &defaults);
}

void CPulseCell_BooleanSwitchState::ConstructInstanceState(void* state) const
{
	*static_cast<InstanceState_t*>(state) = {true, false};
}

void CPulseCell_BooleanSwitchState::LoadInstanceState(void* state, const KeyValues3& value) const
{
	auto* own = static_cast<InstanceState_t*>(state);
	if (!own || value.IsNull())
		return;
	if (!value.IsTable())
	{
		// Saved state is outside data: a value that is no table is reported like every cell's, and the state stays.
		CKV3TransferLoadContext context;
		ReportTransferError(&context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value.GetType()));
		if (LoggingSystem_IsChannelEnabled(GetPulseLogChannel(), LS_WARNING))
			Log_Warning(GetPulseLogChannel(), "LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get());
		return;
	}
	// Each member is optional: one that is absent keeps the value the state already has.
	KeyValues3& table = const_cast<KeyValues3&>(value);
	if (const KeyValues3* first = table.FindMemberNoHint("m_bFirstEvaluate"))
		own->m_bFirstEvaluate = first->GetBool();
	if (const KeyValues3* condition = table.FindMemberNoHint("m_bConditionValue"))
		own->m_bConditionValue = condition->GetBool();
}

void CPulseCell_BooleanSwitchState::SaveInstanceState(const void* state, KeyValues3* value) const
{
	const auto* own = static_cast<const InstanceState_t*>(state);
	if (!own)
	{
		// A missing state is written as null, which LoadInstanceState ignores when it is read
		// back.
		value->SetToNull();
		return;
	}
	value->SetToEmptyTable();
	value->SetMemberBool("m_bFirstEvaluate", own->m_bFirstEvaluate);
	value->SetMemberBool("m_bConditionValue", own->m_bConditionValue);
}

// Parks each arriving cursor, but only an arrival that finds the state armed starts the children.
// Further cursors just wait beside the first and keep the state alive, since OnCursorAbort ends it
// only with the last one.
void CPulseCell_BooleanSwitchState::Activate(IPulseHost_YieldingCursor* host)
{
	// Parking has to come first: stillParked tests for it, and OnCursorAbort counts the cursors
	// waiting in this cell.
	host->YieldAt(this);
	CPulseExecCursor* cursor = host->GetYieldingExecCursor();
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	auto* state = instance ? static_cast<InstanceState_t*>(instance->GetCellInstanceState(this)) : nullptr;
	if (!state || !state->m_bFirstEvaluate)
		return;
	// A child may cancel this cursor at once (a kill through tags): the cancel of the last parked cursor has then
	// ended the state and re-armed it, and nothing more may start for it or mark it active.
	const PulseCursorYieldToken_t token = cursor->GetYieldToken();
	// The cell alone is not enough to compare. The cursor could have been cancelled and have
	// parked here again in the meantime, which the yield token reveals.
	const auto stillParked = [&] { return cursor->IsYieldedAtCell(this) && cursor->GetYieldToken() == token; };
	LaunchTagged(cursor, m_SubGraph, kSubgraphTag, *this);
	if (!stillParked())
		return;
	// Passing the cell's own node id skips the dependency test and forces an evaluation. The
	// first-evaluate flag is still set at this point, so even a false result that equals the
	// stored false starts the m_WhenFalse child.
	OnObservableChanged(cursor, PulseSymbol_t(), m_nEditorNodeID.m_Value);
	// Cleared only now, because the call above relies on the flag. If the cursor is no longer
	// parked, the flag is left alone, so a re-arming by OnCursorAbort is not undone.
	if (stillParked())
		state->m_bFirstEvaluate = false;
}

// Re-evaluates the condition and swaps the condition child when the result changes. Returns true
// only when a branch was switched or started for the first time; the waiting cursor stays parked
// either way.
bool CPulseCell_BooleanSwitchState::OnObservableChanged(CPulseExecCursor* cursor, const PulseSymbol_t& blackboard,
	int32 nodeId)
{
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	auto* state = instance ? static_cast<InstanceState_t*>(instance->GetCellInstanceState(this)) : nullptr;
	if (!state)
		return false;
	// The cell's own node id is Activate's request for a first evaluation; any other id has to be
	// one the condition depends on.
	if (nodeId != m_nEditorNodeID.m_Value && !m_Condition.DependsOnChange(instance->GetGraphDef(), blackboard, nodeId))
		return false;
	const bool value = m_Condition.Evaluate(cursor);
	// With true stored, another true leaves the running child alone, while a false goes on to
	// cancel it and launch m_WhenFalse.
	if (value == state->m_bConditionValue && !state->m_bFirstEvaluate)
		return false;
	// Stored before any child is cancelled or started, so if one of them leads back into this
	// method, the comparison is made with the new value.
	state->m_bConditionValue = value;
	// The old child must be cancelled before the new one is launched. Both carry the same tag and
	// value, so in the reverse order the new child would be cancelled as well.
	instance->CancelCursorsWithTag(kConditionTag, CellIdValue(*this), PulseCursorCancelPriority_t::HardCancel,
		m_nEditorNodeID);
	LaunchTagged(cursor, value ? m_WhenTrue : m_WhenFalse, kConditionTag, *this);
	return true;
}

void CPulseCell_BooleanSwitchState::OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t)
{
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	// The aborting cursor is still counted, because its yield is completed only at the end. A
	// count of 1 therefore means it is the last; with two cursors parked, the first abort sees 2
	// and leaves the children running.
	if (instance && instance->CountCursorsWaitingIn(this) == 1)
	{
		const CPulseVariant id = CellIdValue(*this);
		instance->CancelCursorsWithTag(kSubgraphTag, id, PulseCursorCancelPriority_t::HardCancel, m_nEditorNodeID);
		instance->CancelCursorsWithTag(kConditionTag, id, PulseCursorCancelPriority_t::HardCancel, m_nEditorNodeID);
		// Re-arms the state for the next Activate. The stored condition value can stay as it is,
		// since a first evaluation goes ahead whatever it holds.
		if (auto* state = static_cast<InstanceState_t*>(instance->GetCellInstanceState(this)))
			state->m_bFirstEvaluate = true;
	}
	// Done for every aborted cursor, last or not. The default resume point names no outflow to
	// continue at.
	cursor->CompleteYield(PulseCursorExecResult_t::Canceled, CPulse_ResumePoint(), nullptr);
}

// ---- Wait For Observable ----

void CPulseCell_WaitForObservable::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	SaveConditionMember(m_Condition, context);
	SaveConnectionMember("m_OnTrue", m_OnTrue, context);
}

void CPulseCell_WaitForObservable::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadConditionMember(m_Condition, context, &defaults);
	LoadConnectionMember("m_OnTrue", m_OnTrue, context, &defaults);
}

// Tests the condition before parking. If it already holds, no change may ever come to wake the
// cursor, so it takes the outflow at once.
void CPulseCell_WaitForObservable::Start(IPulseHost_YieldingCursor* host)
{
	if (m_Condition.Evaluate(host->GetYieldingExecCursor()))
		host->TakeOutflow(m_OnTrue, nullptr);
	else
		host->YieldAt(this);
}

// Called for a cursor parked by Start. An unrelated change is dropped before the costlier
// evaluation, and a condition that is still false leaves the cursor waiting. Once it is true the
// cursor resumes at m_OnTrue, and the result tells the caller that the wait is over.
bool CPulseCell_WaitForObservable::OnObservableChanged(CPulseExecCursor* cursor, const PulseSymbol_t& blackboard,
	int32 nodeId)
{
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	if (!instance || !m_Condition.DependsOnChange(instance->GetGraphDef(), blackboard, nodeId))
		return false;
	if (!m_Condition.Evaluate(cursor))
		return false;
	cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, m_OnTrue, nullptr);
	return true;
}

// Ends the calling cursor's own flow, then cancels all cursors waiting in this cell within the
// same graph instance, not just one of them.
void CPulseCell_WaitForObservable::Cancel(IPulseHost_Cursor* cursor)
{
	cursor->EndFlow();
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWaitingIn(this, PulseCursorCancelPriority_t::HardCancel);
}
