/*
 * Lets a cursor of one graph call a named method on another graph instance and, in the waiting
 * mode, sleep until the work started there has ended. Run finds the target, starts the method,
 * yields, then observes the child cursor and tags it with the caller's instance and cursor
 * numbers. The finish handler uses that tag to find work still running, and the abort handler to
 * cancel it. The yield state keeps just the target's instance ID, which is saved and loaded with
 * the cursor.
 */
#include <pulse_runtime_lib/pulseexternalcallcell.h>

#include "pulsecellbindinghelpers.h"
#include "pulseschematable.h"

#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <schemasystem/schemaregistration.h>

#include <cstdio>

PULSE_BEGIN_CLASS(CPulseCell_Step_CallExternalMethod)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_END_CLASS()

using namespace pulsecells;

// Instance 7 and cursor 12 give the text 7:12. Both numbers go in because cursors of different
// instances may share a number and would then match each other's tags. The longest pair takes 24
// characters with its terminator, so it fits the buffer.
CPulseVariant MakeExternalMethodParentTagValue(PulseGraphInstanceID_t instance, PulseCursorID_t cursor)
{
	char text[32];
	snprintf(text, sizeof(text), "%d:%d", int32(instance.m_Value), cursor.m_Value);
	CUtlString value(text);
	CPulseVariant out;
	out.SetValue(CPulseValueFullType(PVAL_STRING), &value);
	return out;
}

// ---- stored form ----

void CPulseCell_Step_CallExternalMethod::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	SaveSymbolMember("m_MethodName", m_MethodName, context);
	SaveSymbolMember("m_GameBlackboard", m_GameBlackboard, context);
	SaveMethodArgsMember("m_ExpectedArgs", m_ExpectedArgs, context);
	SaveEnumMember("m_nAsyncCallMode", int32(m_nAsyncCallMode),
		Schema_EnumBinding(static_cast<PulseMethodCallMode_t*>(nullptr)), context);
	SaveConnectionMember("m_OnFinished", m_OnFinished, context);
}

void CPulseCell_Step_CallExternalMethod::Load(CKV3TransferLoadContext* context)
{
	// The defaults are taken before any member is read and go to each loader below, the base
	// members' included.
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadSymbolMember("m_MethodName", m_MethodName, context, &defaults);
	LoadSymbolMember("m_GameBlackboard", m_GameBlackboard, context, &defaults);
	LoadMethodArgsMember("m_ExpectedArgs", m_ExpectedArgs, context, &defaults);
	int32 mode = int32(m_nAsyncCallMode);
	LoadEnumMember("m_nAsyncCallMode", mode, Schema_EnumBinding(static_cast<PulseMethodCallMode_t*>(nullptr)), context,
		&defaults);
	m_nAsyncCallMode = PulseMethodCallMode_t(mode);
	LoadConnectionMember("m_OnFinished", m_OnFinished, context, &defaults);
}

void CPulseCell_Step_CallExternalMethod::GetDebugDescription(const CPulseGraphDef*, CBufferString& out) const
{
	out.Format("CPulseCell_Step_CallExternalMethod '%s'", m_MethodName.Get() ? m_MethodName.Get() : "");
}

// ---- the call ----

namespace
{
// The text goes to stdout in any case, then to one more place: the active exec log if there is
// one, else the Pulse channel when it has warnings enabled.
void ReportNoTarget()
{
	const char* text = "PulseDebugLog: Calling external method on non-existent entity or game blackboard";
	printf("%s\n", text);
	if (IPulseExecLog* log = GetActivePulseExecLog())
	{
		log->Warning(text);
		return;
	}
	const LoggingChannelID_t channel = GetPulseLogChannel();
	if (!LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
		return;
	Log_Warning(channel, "%s", text);
	Log_Warning(channel, "\n");
}

// The state keeps an ID and not a pointer, so the target is looked up afresh each time and callers
// must be ready for null.
CBasePulseGraphInstance* TargetOf(const CPulseExecCursor* cursor)
{
	const auto* state = static_cast<const CPulseCell_Step_CallExternalMethod::CursorState_t*>(cursor->GetYieldCursorState());
	if (!state || !g_pPulseSystem)
		return nullptr;
	return g_pPulseSystem->FindGraphInstance(state->m_externalMethodTargetGraph.m_Value);
}

CPulseVariant ParentTagOf(CPulseExecCursor* cursor)
{
	return MakeExternalMethodParentTagValue(cursor->GetCursorInstance()->GetInstanceID(), cursor->GetCursorID());
}
} // namespace

// A named blackboard wins; if the name is empty or leads to no graph instance, the target argument
// decides. The returned value is what RunMethod had put in result when it came back, and nothing
// that finishes later during a wait changes it.
CPulseVariant CPulseCell_Step_CallExternalMethod::Run(IPulseHost_YieldingCursor* host, const CPulseVariant& target,
	CPulseArgumentList* args)
{
	CPulseVariant result;
	CBasePulseGraphInstance* caller = host->GetGraphInstance();
	if (!caller)
		return result;
	CBasePulseGraphInstance* instance = nullptr;
	if (m_GameBlackboard.Get() && *m_GameBlackboard.Get())
		if (IPulseGameBlackboard* board = caller->FindGameBlackboard(m_GameBlackboard))
			if (IPulseCursorInstance* face = board->GetBlackboardGraphInstance())
				instance = face->GetBaseGraphInstance();
	if (!instance)
		instance = caller->FindEntityGraphInstance(target);
	if (!instance)
	{
		ReportNoTarget();
		return result;
	}
	PulseCursorHandle started;
	instance->RunMethod(m_MethodName, args, &result, &started);
	// In the other modes the caller goes on at once, and the started cursor gets neither an
	// observer nor a tag.
	if (m_nAsyncCallMode != PulseMethodCallMode_t::SYNC_WAIT_FOR_COMPLETION)
		return result;
	// No cursor behind the handle means there is nothing to wait for. Yielding anyway would leave
	// the caller with nobody to wake it.
	CPulseExecCursor* child = instance->ResolveOwnCursor(started);
	if (!child)
		return result;
	CPulseExecCursor* cursor = host->GetYieldingExecCursor();
	// The yield comes first, since the state fetched next is the yield's own.
	host->YieldAt(this);
	if (auto* state = static_cast<CursorState_t*>(cursor->GetYieldCursorState()))
		state->m_externalMethodTargetGraph = instance->GetInstanceID();
	child->RegisterObserver(*cursor);
	child->AddTag(PULSE_EXTERNAL_METHOD_PARENT_TAG, ParentTagOf(cursor), 0);
	return result;
}

// One finished cursor need not end the call, as others in the target may carry the same tag. If
// two carry it and the first ends, the second is observed and the wait goes on; when a later
// search finds none, the caller resumes.
bool CPulseCell_Step_CallExternalMethod::OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t,
	PulseCursorExecResult_t result)
{
	CBasePulseGraphInstance* target = TargetOf(cursor);
	// With the target gone there is no work left to wait for, so m_OnFinished is taken whatever
	// result was reported.
	if (!target)
	{
		cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, m_OnFinished, nullptr);
		return true;
	}
	CUtlVector<PulseCursorHandle> tagged;
	target->CollectTaggedCursorHandles(PULSE_EXTERNAL_METHOD_PARENT_TAG, ParentTagOf(cursor), -1, tagged);
	bool waiting = false;
	for (const PulseCursorHandle& handle : tagged)
		if (CPulseExecCursor* other = target->ResolveOwnCursor(handle))
		{
			other->RegisterObserver(*cursor);
			waiting = true;
		}
	if (waiting)
		return true;
	// Only the result of the cursor that ended last counts; a failure reported while others still
	// ran has been passed over. Cancel and failure complete with an empty resume point, so
	// m_OnFinished is not taken.
	if (result == PulseCursorExecResult_t::Canceled || result == PulseCursorExecResult_t::Failed)
		cursor->CompleteYield(result, CPulse_ResumePoint(), nullptr);
	else
		cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, m_OnFinished, nullptr);
	return true;
}

// The remote cursors are cancelled first, while the yield state that names their instance is still
// in place.
void CPulseCell_Step_CallExternalMethod::OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority)
{
	if (CBasePulseGraphInstance* target = TargetOf(cursor))
		target->CancelCursorsWithTag(PULSE_EXTERNAL_METHOD_PARENT_TAG, ParentTagOf(cursor), priority);
	cursor->CompleteYield(PulseCursorExecResult_t::Canceled, CPulse_ResumePoint(), nullptr);
}

// Reaches only the calling cursor's own instance, so cursors waiting in this cell for other
// instances are not affected.
void CPulseCell_Step_CallExternalMethod::StopWaiting(IPulseHost_Cursor* cursor)
{
	cursor->EndFlow();
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWaitingIn(this, PulseCursorCancelPriority_t::SoftCancel);
}

// ---- cursor state ----

bool CPulseCell_Step_CallExternalMethod::SaveCursorState(CPulseExecCursor*, const void* state,
	CKV3TransferSaveContext* context)
{
	if (!state)
	{
		if (KeyValues3* member = context->CreateMember("m_externalMethodTargetGraph"))
			member->SetToNull();
		return true;
	}
	PulseGraphInstanceHandle handle;
	handle.m_nGraphID = static_cast<const CursorState_t*>(state)->m_externalMethodTargetGraph;
	SaveGraphInstanceHandleMember(handle, "m_externalMethodTargetGraph", context);
	return true;
}

bool CPulseCell_Step_CallExternalMethod::LoadCursorState(CPulseExecCursor*, void* state,
	CKV3TransferLoadContext* context)
{
	auto* own = static_cast<CursorState_t*>(state);
	if (!own)
		return true;
	// Zero is set first so that a missing or null member leaves no earlier ID behind.
	own->m_externalMethodTargetGraph = 0u;
	KeyValues3* info = context->GetCurrentValue();
	KeyValues3* member = info && info->IsTable() ? info->FindMemberNoHint("m_externalMethodTargetGraph") : nullptr;
	if (!member || member->IsNull())
		return true;
	PulseGraphInstanceHandle handle;
	// Both pushes are undone below whether or not the depth check passes; a return in between
	// would leave the context at this member.
	context->PushMemberPathText("m_externalMethodTargetGraph");
	context->PushValue(member);
	if (context->CheckDepth())
		LoadGraphInstanceHandle(handle, context);
	context->PopValue();
	context->PopMemberName();
	own->m_externalMethodTargetGraph = handle.m_nGraphID;
	return true;
}

// ---- bindings ----

namespace
{
// Returns 0 even when no target was found. The whole argument list goes on to the method, hTarget
// included.
int32 InvokeExternalRun(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	auto* cell = dynamic_cast<CPulseCell_Step_CallExternalMethod*>(base);
	if (!cell)
		return -2;
	const CPulseVariant result = cell->Run(cursor, VariantArg(in, "hTarget", -1), in);
	if (void* slot = out ? out->GetResultSlot("retval", 0, CPulseValueFullType(PVAL_VARIANT)) : nullptr)
		*static_cast<CPulseVariant*>(slot) = result;
	return 0;
}

int32 InvokeStopWaiting(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CPulseCell_Step_CallExternalMethod*>(base);
	if (!cell)
		return -2;
	cell->StopWaiting(cursor);
	return 0;
}

const PulseBindingParam_t* VariantResult()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("retval", PVAL_VARIANT)};
	return s_Params;
}

// Run takes open arguments (no parameter list): the target and every value for the method arrive by name.
const PulseBindingFunction_t kExternalCallFunctions[] = {
	{"CPulseCell_Step_CallExternalMethod::Run", "Run", "", 0, nullptr, 1, &VariantResult, 0, nullptr, 0, 0, {0, 0},
		8, 1, &InvokeExternalRun},
	{"CPulseCell_Step_CallExternalMethod::StopWaiting", "Stop Waiting", "", 0, nullptr, 0, nullptr, 0, nullptr, 0, 0,
		{0, 0}, 4, 0, &InvokeStopWaiting},
};
PulseBindingClass_t g_Class = {nullptr, "BaseDomain", 0, 2, kExternalCallFunctions, {nullptr, nullptr},
	"CPulseCell_Step_CallExternalMethod", 1, 0};
} // namespace

void LinkPulseExternalCallCell()
{
	CPulseCell_Step_CallExternalMethod::Schema_StaticBinding();
	RegisterPulseBindingClass(&g_Class);
}
