// Curve and gradient value cells, and the fire-cursors, interval-timer and timeline cells.
#include <pulse_runtime_lib/pulsetimedcells.h>

#include "pulsecellbindinghelpers.h"
#include "pulseschematable.h"

#include <plinth0/uniformrandomstream.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <schemasystem/schemaregistration.h>

// These schema entries give base, metadata and module but no fields; the cells' members are
// written and read by hand in their Save and Load methods.
PULSE_BEGIN_CLASS(CPulseCell_Value_Curve)
SCHEMA_BASE(CPulseCell_BaseValue)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Curve"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Value_Gradient)
SCHEMA_BASE(CPulseCell_BaseValue)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Gradient"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_FireCursors)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_IntervalTimer)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Interval Timer"),
	SCHEMA_META("MPropertyDescription", "Wait for a duration, firing a child cursor at regular (or randomized) intervals"),
	SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/node_timer.png"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Timeline)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

using namespace pulsecells;

namespace
{
// A child carries its cell's tag with the parent's cursor id as the value, so two parents waiting
// in the same cell keep their children apart. Separate names keep the two kinds of cell apart.
constexpr const char* kFireCursorsTag = "__FireCursorsParent__";
constexpr const char* kTimelineTag = "__TimelineParent__";

float Now(CPulseExecCursor* cursor)
{
	// Without a cursor or a graph instance the time is 0, and callers go on calculating with that.
	CBasePulseGraphInstance* instance = cursor ? cursor->GetGraphInstance() : nullptr;
	return instance ? instance->GetCurrentTime(nullptr) : 0.0f;
}

void ScheduleWake(CPulseExecCursor* cursor, float seconds)
{
	// With no system nothing is scheduled, and a yielded cursor stays where it is until something
	// else resumes or cancels it.
	if (g_pPulseSystem)
		g_pPulseSystem->ScheduleCursorWake(cursor, seconds);
}

bool IsWakePending(CPulseExecCursor* cursor)
{
	return g_pPulseSystem && g_pPulseSystem->IsCursorWakePending(cursor, nullptr);
}

// A member holding a table (the current value is the cell being saved).
template <class Fill>
void SaveTableMember(CKV3TransferSaveContext* context, const char* name, Fill fill)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	// The member has to be a table before it is pushed and filled, as fill writes into it.
	member->SetToEmptyTable();
	context->PushValue(member);
	// Beyond the depth limit the member stays an empty table. The pop below runs in either case,
	// so that pushes and pops stay paired.
	if (context->CheckDepth())
		fill(member);
	context->PopValue();
}

// The member's table (from the defaults when missing); "Class data is ..." for a value that is neither.
const KeyValues3* TableMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults)
{
	bool pushed = false;
	// The scope is opened just to find the value and closed at once; EndMember needs the flag
	// exactly as BeginMember set it.
	const KeyValues3* value = context->BeginMember(name, defaults, &pushed);
	context->EndMember(pushed);
	// A missing or null value gives null without a report, and the caller keeps the empty object
	// it prepared. Another type that is not a table gives null too, but is reported.
	if (value && !value->IsNull() && !value->IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value->GetType()));
		return nullptr;
	}
	return value && value->IsTable() ? value : nullptr;
}

// Game times go through the context's game-time interfaces; without one (only for time 0 on save) the member is
// null, and a plain number is read as it stands.
void SaveGameTimeMember(CKV3TransferSaveContext* context, const char* name, float time)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	// What gets written is the interface's result and not the time itself, so loading needs the
	// matching interface to read it back.
	auto* save = static_cast<IKV3TransferInterface_GameTime_Save*>(context->FindInterface(KV3TI_GameTimeSave, true));
	if (save)
		member->SetDouble(save->SaveGameTime(time));
	else if (time != 0.0f)
		member->SetFloat(time);
	else
		member->SetToNull();
}

float LoadGameTimeMember(CKV3TransferLoadContext* context, const KeyValues3* table, const char* name)
{
	const KeyValues3* member = table ? const_cast<KeyValues3*>(table)->FindMemberNoHint(name) : nullptr;
	// A null member reads as 0, which matches how a time of 0 is saved when there is no interface.
	if (!member || member->IsNull())
		return 0.0f;
	const double stored = member->GetDouble();
	auto* load = static_cast<IKV3TransferInterface_GameTime_Load*>(context->FindInterface(KV3TI_GameTimeLoad, true));
	return load ? load->LoadGameTime(stored) : float(stored);
}

// The cursor's "cell_info" value; null (and a report) when it is neither null nor a table.
const KeyValues3* CellInfo(CKV3TransferLoadContext* context)
{
	const KeyValues3* info = context->GetCurrentValue();
	if (info && !info->IsNull() && !info->IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(info->GetType()));
		return nullptr;
	}
	return info && info->IsTable() ? info : nullptr;
}

float FloatMember(const KeyValues3* table, const char* name)
{
	const KeyValues3* member = table ? const_cast<KeyValues3*>(table)->FindMemberNoHint(name) : nullptr;
	// A missing table or member gives 0, whatever default the field has in a fresh state.
	return member ? member->GetFloat() : 0.0f;
}

// Common ending for the fire-cursors and timeline waits. The cursor's own cancel request picks the
// outflow, not the caller, so an abort and the last child's report can both end here.
void ResumeOrCancel(CPulseExecCursor* cursor, const CPulse_ResumePoint& finished, const CPulse_ResumePoint& canceled)
{
	if (cursor->GetRequestedCancel(nullptr))
		cursor->CompleteYield(PulseCursorExecResult_t::Canceled, canceled, nullptr);
	else
		cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, finished, nullptr);
}
} // namespace

// The id is stored as an integer because the suspended-cursor index tells integer tags apart by
// value: looking up parent 7 does not bring up the children of parent 8. Tagging and searching
// both have to use this function.
CPulseVariant PulseParentTagValue(const CPulseExecCursor* cursor)
{
	CPulseVariant value;
	const int32 id = cursor->GetCursorID().m_Value;
	value.SetValue(CPulseValueFullType(PVAL_INT), &id);
	return value;
}

// Registers the cursor as an observer of each tagged child that still resolves and tells whether
// there was one. On true the caller keeps waiting and is called back through
// OnObservedCursorFinished; on false it may finish.
bool PulseObserveTaggedChildren(CPulseExecCursor* cursor, const char* tag, PulseDocNodeID_t node)
{
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	if (!instance)
		return false;
	CUtlVector<PulseCursorHandle> children;
	// Handles are gathered first and resolved one by one, so a child that has gone by then is
	// skipped and does not prolong the wait.
	instance->CollectTaggedCursorHandles(tag, PulseParentTagValue(cursor), node, children);
	bool any = false;
	for (const PulseCursorHandle& handle : children)
		if (CPulseExecCursor* child = instance->ResolveOwnCursor(handle))
		{
			// Later calls register again with the children that remain, so the same pair can come
			// through here more than once.
			child->RegisterObserver(*cursor);
			any = true;
		}
	return any;
}

// ---- curve and gradient ----

void CPulseCell_Value_Curve::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseValue::Save(context);
	SaveTableMember(context, "m_Curve", [&](KeyValues3* table) { m_Curve.SaveToKV3(table); });
}

void CPulseCell_Value_Curve::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	// Emptied before reading, so loading without a usable table leaves an empty curve and not the
	// one held before.
	m_Curve = CPiecewiseCurve();
	if (const KeyValues3* table = TableMember(context, "m_Curve", &defaults))
		m_Curve.LoadFromKV3(table);
}

float CPulseCell_Value_Curve::Eval(float t) const
{
	return m_Curve.Evaluate(t);
}

void CPulseCell_Value_Gradient::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseValue::Save(context);
	SaveTableMember(context, "m_Gradient", [&](KeyValues3* table) { m_Gradient.SaveToKV3(table); });
}

void CPulseCell_Value_Gradient::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	// Cleared for the same reason as the curve: a missing table must not leave the old gradient in
	// place.
	m_Gradient = CColorGradient();
	if (const KeyValues3* table = TableMember(context, "m_Gradient", &defaults))
		m_Gradient.LoadFromKV3(table);
}

Color CPulseCell_Value_Gradient::Eval(float t) const
{
	// The position is passed on unclamped; what happens outside 0 to 1 is up to the gradient.
	return m_Gradient.Evaluate(t);
}

// ---- fire cursors ----

void CPulseCell_FireCursors::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	SaveConnectionArrayMember("m_Outflows", m_Outflows, context);
	context->SaveMemberBool("m_bWaitForChildOutflows", m_bWaitForChildOutflows);
	SaveConnectionMember("m_OnFinished", m_OnFinished, context);
	SaveConnectionMember("m_OnCanceled", m_OnCanceled, context);
}

void CPulseCell_FireCursors::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadConnectionArrayMember("m_Outflows", m_Outflows, context, &defaults);
	context->LoadMemberBoolWithDefault("m_bWaitForChildOutflows", &defaults, &m_bWaitForChildOutflows);
	LoadConnectionMember("m_OnFinished", m_OnFinished, context, &defaults);
	LoadConnectionMember("m_OnCanceled", m_OnCanceled, context, &defaults);
}

// Starts a child at each outflow in array order, then either moves straight on to m_OnFinished or
// yields here until no tagged child is left.
void CPulseCell_FireCursors::Start(IPulseHost_YieldingCursor* host)
{
	CPulseExecCursor* cursor = host->GetYieldingExecCursor();
	const CPulseVariant parent = PulseParentTagValue(cursor);
	for (const CPulse_OutflowConnection& outflow : m_Outflows)
	{
		const PulseCursorHandle handle = host->StartCursorAtOutflow(outflow, nullptr, nullptr);
		// Children that are not waited for get no tag, so this cell has no means of finding or
		// canceling them later.
		if (!m_bWaitForChildOutflows)
			continue;
		// A handle that no longer resolves has no cursor to tag, and that child is not waited for.
		CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
		if (CPulseExecCursor* child = instance ? instance->ResolveOwnCursor(handle) : nullptr)
			child->AddTag(kFireCursorsTag, parent, 0);
	}
	// The cursor does not yield in this case, so the observer and abort callbacks below have no
	// part in it.
	if (!m_bWaitForChildOutflows)
	{
		host->TakeOutflow(m_OnFinished, nullptr);
		return;
	}
	// The yield has to come before TryFinish, which may call CompleteYield and needs a wait to
	// complete. With no outflows, or no child left to observe, the wait ends right here.
	host->YieldAt(this);
	TryFinish(cursor);
}

void CPulseCell_FireCursors::TryFinish(CPulseExecCursor* cursor) const
{
	// Looking for children and observing them is one step. With two children, the first report
	// finds the other still there and returns; once neither can be found the wait completes.
	if (m_bWaitForChildOutflows && PulseObserveTaggedChildren(cursor, kFireCursorsTag, m_nEditorNodeID))
		return;
	ResumeOrCancel(cursor, m_OnFinished, m_OnCanceled);
}

// The child's id and result are ignored: one that failed or was canceled counts as finished like
// one that succeeded.
bool CPulseCell_FireCursors::OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t,
	PulseCursorExecResult_t)
{
	TryFinish(cursor);
	return true;
}

// Cancels the children first, at the priority of the abort itself. Any that are still found
// afterwards keep the parent waiting, and their reports lead back to TryFinish.
void CPulseCell_FireCursors::OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority)
{
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWithTag(kFireCursorsTag, PulseParentTagValue(cursor), priority, -1);
	TryFinish(cursor);
}

void CPulseCell_FireCursors::Cancel(IPulseHost_Cursor* cursor)
{
	// Ends the flow of the cursor that called Cancel. The cancel below goes to the cursors waiting
	// in this cell, which are different ones.
	cursor->EndFlow();
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWaitingIn(this, PulseCursorCancelPriority_t::HardCancel);
}

// ---- interval timer ----

void CPulseCell_IntervalTimer::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	SaveConnectionMember("m_Completed", m_Completed, context);
	SaveConnectionMember("m_OnInterval", m_OnInterval, context);
}

void CPulseCell_IntervalTimer::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadConnectionMember("m_Completed", m_Completed, context, &defaults);
	LoadConnectionMember("m_OnInterval", m_OnInterval, context, &defaults);
}

// Sets the wake for the next interval, or for the end if that comes first. Start 10, duration 5,
// wait 2: the end is 15, wakes come at 12 and 14, and at 14 the sum 16 passes the end, so the last
// wait is cut to 1.
void CPulseCell_IntervalTimer::ScheduleNextWake(CPulseExecCursor* cursor, CursorState_t& state, float now)
{
	float wait = state.m_flWaitInterval;
	// A negative upper bound means a fixed wait. Otherwise a new random wait is drawn each time a
	// wake is scheduled.
	if (state.m_flWaitIntervalHigh >= 0.0f)
		wait = RandomFloat(state.m_flWaitInterval, state.m_flWaitIntervalHigh);
	// An end time of 0 stands for no end. An interval that falls exactly on the end counts as the
	// end: it fires m_Completed and not m_OnInterval.
	if (state.m_EndTime != 0.0f && now + wait >= state.m_EndTime)
	{
		state.m_bCompleteOnNextWake = true;
		wait = state.m_EndTime - now;
	}
	ScheduleWake(cursor, wait);
}

void CPulseCell_IntervalTimer::Start(IPulseHost_YieldingCursor* host, float flDuration, float flWaitInterval,
	float flWaitIntervalHigh)
{
	// The state fetched below belongs to the yield, so the cursor has to yield first.
	host->YieldAt(this);
	CPulseExecCursor* cursor = host->GetYieldingExecCursor();
	auto* state = static_cast<CursorState_t*>(cursor->GetYieldCursorState());
	if (!state)
		return;
	const float now = Now(cursor);
	state->m_StartTime = now;
	// A negative duration is stored as 0, the mark for no end. Duration 0 at time 30 gives end 30,
	// and the timer completes on its first wake without firing an interval.
	state->m_EndTime = flDuration < 0.0f ? 0.0f : now + flDuration;
	state->m_flWaitInterval = flWaitInterval;
	state->m_flWaitIntervalHigh = flWaitIntervalHigh;
	// The first interval fires after one full wait, not at the start.
	ScheduleNextWake(cursor, *state, now);
}

void CPulseCell_IntervalTimer::OnWake(CPulseExecCursor* cursor, int32, int32)
{
	auto* state = static_cast<CursorState_t*>(cursor->GetYieldCursorState());
	if (!state)
		return;
	// The closing wake fires m_Completed alone. It returns straight after CompleteYield, since the
	// state belongs to the wait that has just ended.
	if (state->m_bCompleteOnNextWake)
	{
		cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, m_Completed, nullptr);
		return;
	}
	const float now = Now(cursor);
	const float elapsed = now - state->m_StartTime;
	float percentage = 0.0f;
	if (state->m_EndTime != 0.0f)
	{
		// Start 10, end 15, now 12 gives 2 / 5 = 0.4; a wake that comes late is held at 1. A timer
		// begun with duration 0 does not get this far, so the divisor is not 0 for it.
		percentage = (now - state->m_StartTime) / (state->m_EndTime - state->m_StartTime);
		percentage = percentage < 0.0f ? 0.0f : percentage > 1.0f ? 1.0f : percentage;
	}
	// Must list the same names in the same order as OnIntervalParams in the binding records, which
	// is the signature the graph is told about.
	static const PulseBindingParam_t s_Signature[] = {MakeParam("flElapsed", PVAL_FLOAT),
		MakeParam("flPercentage", PVAL_FLOAT)};
	const PulseArgumentDescriptors_t descriptors{2, s_Signature};
	CPulseArgumentList args;
	args.Init(&descriptors);
	const CPulseValueFullType floatType(PVAL_FLOAT);
	// A slot that cannot be had is skipped, and the child still starts, with that argument as Init
	// left it.
	if (void* slot = args.GetResultSlot("flElapsed", 0, floatType))
		*static_cast<float*>(slot) = elapsed;
	if (void* slot = args.GetResultSlot("flPercentage", 1, floatType))
		*static_cast<float*>(slot) = percentage;
	// The child may complete the timer's own cursor (a cancel through tags): only go on while it still waits here.
	const PulseCursorYieldToken_t token = cursor->GetYieldToken();
	cursor->StartCursorAtOutflow(m_OnInterval, &args, nullptr);
	// Waiting in this cell is not proof enough: the cursor may have left and yielded here again. A
	// changed token shows that, and state would then belong to the old wait.
	if (cursor->IsYieldedAtCell(this) && cursor->GetYieldToken() == token)
		ScheduleNextWake(cursor, *state, now);
}

// An abort leaves through the same m_Completed outflow as a normal end; only the Canceled result
// tells them apart. Interval children carry no tag and are left running.
void CPulseCell_IntervalTimer::OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t)
{
	cursor->CompleteYield(PulseCursorExecResult_t::Canceled, m_Completed, nullptr);
}

// Ends the caller's flow, then resumes the waiting timers as succeeded, where Cancel and Stop of
// the neighbouring cells cancel their waiters.
void CPulseCell_IntervalTimer::StopTimer(IPulseHost_Cursor* cursor)
{
	cursor->EndFlow();
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->ResumeCursorsWaitingIn(this, PulseCursorExecResult_t::Succeeded, m_Completed);
}

bool CPulseCell_IntervalTimer::SaveCursorState(CPulseExecCursor*, const void* state, CKV3TransferSaveContext* context)
{
	KeyValues3* member = context->CreateMember("state");
	if (!member)
		return true;
	const auto* own = static_cast<const CursorState_t*>(state);
	// A cursor without state is saved as an explicit null, which LoadCursorState reads as a
	// default state.
	if (!own)
	{
		member->SetToNull();
		return true;
	}
	member->SetToEmptyTable();
	context->PushValue(member);
	if (context->CheckDepth())
	{
		SaveGameTimeMember(context, "m_StartTime", own->m_StartTime);
		SaveGameTimeMember(context, "m_EndTime", own->m_EndTime);
		context->SaveMemberFloat32("m_flWaitInterval", own->m_flWaitInterval);
		context->SaveMemberFloat32("m_flWaitIntervalHigh", own->m_flWaitIntervalHigh);
		context->SaveMemberBool("m_bCompleteOnNextWake", own->m_bCompleteOnNextWake);
	}
	context->PopValue();
	return true;
}

bool CPulseCell_IntervalTimer::LoadCursorState(CPulseExecCursor*, void* state, CKV3TransferLoadContext* context)
{
	auto* own = static_cast<CursorState_t*>(state);
	if (!own)
		return true;
	*own = CursorState_t();
	// The state has been reset to its defaults by now, so the early return below leaves no old
	// values behind.
	const KeyValues3* info = CellInfo(context);
	KeyValues3* saved = info ? const_cast<KeyValues3*>(info)->FindMemberNoHint("state") : nullptr;
	if (saved && !saved->IsNull() && !saved->IsTable())
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(saved->GetType()));
	// A value of the wrong type was reported just above and is from here on treated like a missing
	// one.
	if (!saved || !saved->IsTable())
		return true;
	// Restores the stored values only; no wake is scheduled here.
	own->m_StartTime = LoadGameTimeMember(context, saved, "m_StartTime");
	own->m_EndTime = LoadGameTimeMember(context, saved, "m_EndTime");
	own->m_flWaitInterval = FloatMember(saved, "m_flWaitInterval");
	own->m_flWaitIntervalHigh = FloatMember(saved, "m_flWaitIntervalHigh");
	const KeyValues3* complete = saved->FindMemberNoHint("m_bCompleteOnNextWake");
	// A missing flag reads as false, so the next wake fires an interval and does not complete the
	// timer.
	own->m_bCompleteOnNextWake = complete && complete->GetBool();
	return true;
}

// ---- timeline ----

void CPulseCell_Timeline::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	// The order of the events is part of the data, since each time counts from the event before
	// it.
	SaveRecordArrayMember("m_TimelineEvents", m_TimelineEvents, context,
		[](const TimelineEvent_t& event, CKV3TransferSaveContext* c) {
			c->SaveMemberFloat32("m_flTimeFromPrevious", event.m_flTimeFromPrevious);
			SaveConnectionMember("m_EventOutflow", event.m_EventOutflow, c);
		});
	context->SaveMemberBool("m_bWaitForChildOutflows", m_bWaitForChildOutflows);
	SaveConnectionMember("m_OnFinished", m_OnFinished, context);
	SaveConnectionMember("m_OnCanceled", m_OnCanceled, context);
}

void CPulseCell_Timeline::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadRecordArrayMember("m_TimelineEvents", m_TimelineEvents, context, &defaults,
		[](TimelineEvent_t& event, CKV3TransferLoadContext* c) {
			// Event members are read without defaults, because the scope in defaults describes the
			// cell and not a single event record.
			c->LoadMemberFloat32WithDefault("m_flTimeFromPrevious", nullptr, &event.m_flTimeFromPrevious);
			LoadConnectionMember("m_EventOutflow", event.m_EventOutflow, c, nullptr);
		});
	context->LoadMemberBoolWithDefault("m_bWaitForChildOutflows", &defaults, &m_bWaitForChildOutflows);
	LoadConnectionMember("m_OnFinished", m_OnFinished, context, &defaults);
	LoadConnectionMember("m_OnCanceled", m_OnCanceled, context, &defaults);
}

void CPulseCell_Timeline::Start(IPulseHost_YieldingCursor* host)
{
	// An empty timeline must leave before the yield, as the first wake below reads event 0.
	if (m_TimelineEvents.IsEmpty())
	{
		host->TakeOutflow(m_OnFinished, nullptr);
		return;
	}
	host->YieldAt(this);
	CPulseExecCursor* cursor = host->GetYieldingExecCursor();
	if (auto* state = static_cast<CursorState_t*>(cursor->GetYieldCursorState()))
	{
		state->m_flStartTime = Now(cursor);
		// The index names the event to fire next and runs from 0 to the event count; at the count
		// all have fired and only children may be left to wait for.
		state->m_nCurrentWakeIndex = 0;
	}
	// Delays of 1, 2 and 2 put the events at about 1, 3 and 5 after the start, since each wake is
	// scheduled when the previous event has fired.
	ScheduleWake(cursor, m_TimelineEvents[0].m_flTimeFromPrevious);
}

// Serves both the cursor's own wakes and the reports of finished children: fires the event that is
// due, schedules the next, and after the last one tries to finish.
void CPulseCell_Timeline::Advance(CPulseExecCursor* cursor) const
{
	auto* state = static_cast<CursorState_t*>(cursor->GetYieldCursorState());
	if (!state)
		return;
	const int32 index = state->m_nCurrentWakeIndex;
	if (index >= 0 && index < m_TimelineEvents.Count())
	{
		// A child that finishes between two events also leads here. While the wake is still
		// pending, the next event is not due and must not fire early.
		if (IsWakePending(cursor))
			return;
		// Taken before the child starts, so that the test below can tell this wait from a later
		// one in the same cell.
		const PulseCursorYieldToken_t token = cursor->GetYieldToken();
		PulseCursorID_t childId = -1;
		const PulseCursorHandle handle = cursor->StartCursorAtOutflow(m_TimelineEvents[index].m_EventOutflow, nullptr,
			&childId);
		// The child may have ended this cursor's wait (a cancel through tags): nothing more to do then.
		if (!cursor->IsYieldedAtCell(this) || cursor->GetYieldToken() != token)
			return;
		CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
		// Tagged even when the cell does not wait for its children, so that an abort can cancel
		// them while the timeline still runs.
		if (CPulseExecCursor* child = instance ? instance->ResolveOwnCursor(handle) : nullptr)
			child->AddTag(kTimelineTag, PulseParentTagValue(cursor), 0);
		// With three events the index becomes 3 after the last, the test below fails and control
		// falls through to TryFinish.
		state->m_nCurrentWakeIndex = index + 1;
		if (state->m_nCurrentWakeIndex < m_TimelineEvents.Count())
		{
			ScheduleWake(cursor, m_TimelineEvents[state->m_nCurrentWakeIndex].m_flTimeFromPrevious);
			return;
		}
	}
	TryFinish(cursor);
}

void CPulseCell_Timeline::TryFinish(CPulseExecCursor* cursor) const
{
	// Without waiting, the timeline ends right after its last event, even if children are still
	// running.
	if (m_bWaitForChildOutflows && PulseObserveTaggedChildren(cursor, kTimelineTag, m_nEditorNodeID))
		return;
	ResumeOrCancel(cursor, m_OnFinished, m_OnCanceled);
}

void CPulseCell_Timeline::OnWake(CPulseExecCursor* cursor, int32, int32)
{
	Advance(cursor);
}

bool CPulseCell_Timeline::OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t subject,
	PulseCursorExecResult_t result)
{
	// Recorded before Advance, which may complete the yield and so end the wait this result
	// belongs to.
	cursor->GetResultSet().Add(subject, result);
	Advance(cursor);
	return true;
}

void CPulseCell_Timeline::OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority)
{
	// The pending wake is dropped before the children are canceled, so it cannot fire a further
	// event for a timeline that is being aborted.
	if (g_pPulseSystem)
		g_pPulseSystem->CancelCursorWake(cursor);
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWithTag(kTimelineTag, PulseParentTagValue(cursor), priority, -1);
	// Canceling the children can report back through OnObservedCursorFinished and end this wait
	// already; it must not be completed a second time.
	if (cursor->IsYieldedAtCell(this))
		TryFinish(cursor);
}

void CPulseCell_Timeline::Stop(IPulseHost_Cursor* cursor)
{
	// As in the fire-cursors cell, the caller's flow ends here, and the cancel is for the cursors
	// waiting in the timeline.
	cursor->EndFlow();
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWaitingIn(this, PulseCursorCancelPriority_t::HardCancel);
}

bool CPulseCell_Timeline::SaveCursorState(CPulseExecCursor*, const void* state, CKV3TransferSaveContext* context)
{
	// Writes straight into the cursor's current value, where the interval timer nests its state
	// under "state"; each LoadCursorState reads from its own place.
	KeyValues3* info = context->GetCurrentValue();
	const auto* own = static_cast<const CursorState_t*>(state);
	if (!info)
		return true;
	if (!own)
	{
		info->SetToNull();
		return true;
	}
	// An existing table is kept with its members; a value of another kind is replaced, since
	// members can only go into a table.
	if (!info->IsTable())
		info->SetToEmptyTable();
	context->SaveMemberInt32("m_nCurrentWakeIndex", own->m_nCurrentWakeIndex);
	SaveGameTimeMember(context, "m_flStartTime", own->m_flStartTime);
	return true;
}

bool CPulseCell_Timeline::LoadCursorState(CPulseExecCursor*, void* state, CKV3TransferLoadContext* context)
{
	auto* own = static_cast<CursorState_t*>(state);
	if (!own)
		return true;
	*own = CursorState_t();
	const KeyValues3* info = CellInfo(context);
	if (!info)
		return true;
	const KeyValues3* index = const_cast<KeyValues3*>(info)->FindMemberNoHint("m_nCurrentWakeIndex");
	// A missing index leaves 0, which starts again from the first event.
	int32 loaded = 0;
	if (index)
		KV3ToInt32(context, *index, &loaded);
	// A saved index outside [0, event count] would address no event: clamp it into the range.
	const int32 count = m_TimelineEvents.Count();
	// With three events, -2 becomes 0 and 7 becomes 3, which Advance takes as all fired. The count
	// comes from the cell, so its events have to be loaded before its cursors.
	own->m_nCurrentWakeIndex = loaded < 0 ? 0 : loaded > count ? count : loaded;
	own->m_flStartTime = LoadGameTimeMember(context, info, "m_flStartTime");
	return true;
}
