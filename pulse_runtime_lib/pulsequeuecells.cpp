// The tag waits: the shared wait of the base, "Wait For Cursors With Tag" and "Cursor Queue".
#include <pulse_runtime_lib/pulsequeuecells.h>

#include "pulsecellbindinghelpers.h"
#include "pulseschematable.h"

#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemaregistration.h>

// The shared base is registered with only a canvas hint; the friendly names, descriptions and
// icons belong to the two node classes that derive from it.
PULSE_BEGIN_CLASS(CPulseCell_WaitForCursorsWithTagBase)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPulseEditorCanvasItemSpecKV3", "{ className = 'IsControlFlowNode' }"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_WaitForCursorsWithTag)
SCHEMA_BASE(CPulseCell_WaitForCursorsWithTagBase)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Wait For Cursors With Tag"),
	SCHEMA_META("MPropertyDescription", "Causes this execution cursor to wait for the completion of other cursors with "
										"the given tag. Can optionally kill the tag while waiting."),
	SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/cursor_tag.png"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_CursorQueue)
SCHEMA_BASE(CPulseCell_WaitForCursorsWithTagBase)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Cursor Queue"),
	SCHEMA_META("MPropertyDescription",
		"Causes each execution cursor to wait for the completion of all prior cursors that have visited this node. Use "
		"this to safely support multiple triggers to areas of the graph that take time to complete."),
	SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/cursor_wait_zone.png"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

using namespace pulsecells;

namespace
{
// All queue nodes share this one tag name. What keeps them apart is the tag value, which
// CPulseCell_CursorQueue::Wait sets to the node's ID.
constexpr const char* kQueueTag = "__CursorQueue__";
} // namespace

// ---- stored form ----

void CPulseCell_WaitForCursorsWithTagBase::Save(CKV3TransferSaveContext* context) const
{
	// Inherited members are written first, then the wait's own, and LoadBaseWaitMembers reads them
	// in the same order.
	CPulseCell_BaseYieldingInflow::Save(context);
	context->SaveMemberInt32("m_nCursorsAllowedToWait", m_nCursorsAllowedToWait);
	SaveConnectionMember("m_WaitComplete", m_WaitComplete, context);
}

// Takes the defaults scope as a parameter so that a derived Load can build one scope for its own
// class and use it for inherited and own members alike. Derived classes call this instead of the
// base Load.
void CPulseCell_WaitForCursorsWithTagBase::LoadBaseWaitMembers(CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults)
{
	LoadBaseMembers(context, defaults);
	context->LoadMemberInt32WithDefault("m_nCursorsAllowedToWait", defaults, &m_nCursorsAllowedToWait);
	LoadConnectionMember("m_WaitComplete", m_WaitComplete, context, defaults);
}

void CPulseCell_WaitForCursorsWithTagBase::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseWaitMembers(context, &defaults);
}

void CPulseCell_WaitForCursorsWithTag::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_WaitForCursorsWithTagBase::Save(context);
	context->SaveMemberBool("m_bTagSelfWhenComplete", m_bTagSelfWhenComplete);
	SaveEnumMember("m_nDesiredKillPriority", int32(m_nDesiredKillPriority),
		GetEnumBinding_PulseCursorCancelPriority_t(), context);
}

void CPulseCell_WaitForCursorsWithTag::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseWaitMembers(context, &defaults);
	context->LoadMemberBoolWithDefault("m_bTagSelfWhenComplete", &defaults, &m_bTagSelfWhenComplete);
	// The enum travels as an int32 because LoadEnumMember fills an integer through the enum
	// binding; it is cast back once it has been read.
	int32 priority = 0;
	LoadEnumMember("m_nDesiredKillPriority", priority, GetEnumBinding_PulseCursorCancelPriority_t(), context,
		&defaults);
	m_nDesiredKillPriority = PulseCursorCancelPriority_t(priority);
}

void CPulseCell_CursorQueue::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_WaitForCursorsWithTagBase::Save(context);
	context->SaveMemberInt32("m_nCursorsAllowedToRunParallel", m_nCursorsAllowedToRunParallel);
}

void CPulseCell_CursorQueue::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseWaitMembers(context, &defaults);
	context->LoadMemberInt32WithDefault("m_nCursorsAllowedToRunParallel", &defaults, &m_nCursorsAllowedToRunParallel);
}

// ---- the wait ----

bool CPulseCell_WaitForCursorsWithTagBase::CheckTaggedCursors(CPulseExecCursor* cursor, const char* name,
	const CPulseVariant& value, bool observe) const
{
	// Without a graph instance there are no other cursors to look up, so the check counts as
	// passed.
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	if (!instance)
		return true;
	CUtlVector<PulseCursorHandle> handles;
	// Handles are collected first and resolved one by one afterwards. Those that no longer resolve
	// to a cursor are dropped, and so is the asking cursor, so carrying the tag itself never makes
	// a cursor wait for itself.
	instance->CollectTaggedCursorHandles(name, value, -1, handles);
	CUtlVector<CPulseExecCursor*> others;
	for (const PulseCursorHandle& handle : handles)
		if (CPulseExecCursor* other = instance->ResolveOwnCursor(handle); other && other != cursor)
			others.AddToTail(other);
	// The allowance is the number of others that may still be running: with an allowance of 1, one
	// other cursor passes and two block.
	const bool passes = others.Count() <= GetNumOtherCursorsAllowed();
	// The waiter observes every remaining cursor, not just the surplus, since whichever finishes
	// first may be the one that brings the count down.
	if (!passes && observe)
		for (CPulseExecCursor* other : others)
			other->RegisterObserver(*cursor);
	return passes;
}

void CPulseCell_WaitForCursorsWithTagBase::WaitForTag(IPulseHost_YieldingCursor* host, const char* name,
	const CPulseVariant& value)
{
	CPulseExecCursor* cursor = host->GetYieldingExecCursor();
	// The first check does not observe, because the cursor may go straight on or be turned away
	// below and would then have nothing to be notified about.
	if (CheckTaggedCursors(cursor, name, value, false))
	{
		// The tag is added before the outflow is taken, so the cursor already carries it when the
		// following nodes run and later arrivals can find it.
		if (ShouldTagSelfWhenComplete())
			cursor->AddTag(name, value, 0);
		host->TakeOutflow(m_WaitComplete, nullptr);
		return;
	}
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	// A negative limit means any number may wait, and 0 means none may. The count is taken before
	// this cursor yields: with a limit of 3, the third waiter is accepted at a count of 2, and a
	// fourth arriving at a count of 3 has its flow ended.
	if (m_nCursorsAllowedToWait >= 0 && instance && instance->CountCursorsWaitingIn(this) >= m_nCursorsAllowedToWait)
	{
		host->EndFlow();
		return;
	}
	// The yield comes first because the cursor state filled in below belongs to it.
	host->YieldAt(this);
	// Called for its side effect: with observe set, it registers this cursor with the ones that
	// block it. The result is not used.
	CheckTaggedCursors(cursor, name, value, true);
	if (auto* state = static_cast<CursorState_t*>(cursor->GetYieldCursorState()))
	{
		// The name and value are kept in the cursor state because OnObservedCursorFinished has to
		// repeat the check later, without the arguments of the original call.
		MakePulseSymbol(state->m_TagName, name);
		state->m_TagValue = value;
	}
}

// Runs the check again each time an observed cursor finishes. It returns false only when the
// cursor has no yield state; true covers both a wait that goes on and one that has just completed.
bool CPulseCell_WaitForCursorsWithTagBase::OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t,
	PulseCursorExecResult_t)
{
	auto* state = static_cast<CursorState_t*>(cursor->GetYieldCursorState());
	if (!state)
		return false;
	const char* name = state->m_TagName.Get() ? state->m_TagName.Get() : "";
	// With an allowance of 1 and three others collected, the cursor keeps waiting; once the count
	// is down to 1 it falls through and completes.
	if (!CheckTaggedCursors(cursor, name, state->m_TagValue, true))
		return true;
	// Same order as in WaitForTag: tag first, then continue, so both ways out leave the cursor in
	// the same state.
	if (ShouldTagSelfWhenComplete())
		cursor->AddTag(name, state->m_TagValue, 0);
	cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, m_WaitComplete, nullptr);
	return true;
}

void CPulseCell_WaitForCursorsWithTag::Wait(IPulseHost_YieldingCursor* host, const char* pTagName,
	const CPulseVariant& tagValue)
{
	// A null tag name is treated as the empty name, so the cancel and the wait below use the same
	// text.
	const char* name = pTagName ? pTagName : "";
	// The cancel request goes out before the wait, so WaitForTag looks at the tag's cursors after
	// it. Cancelling does not replace waiting: cursors still found under the tag hold this one
	// back.
	if (CBasePulseGraphInstance* instance = host->GetGraphInstance())
		instance->CancelCursorsWithTag(name, tagValue, m_nDesiredKillPriority, m_nEditorNodeID);
	WaitForTag(host, name, tagValue);
}

void CPulseCell_CursorQueue::Wait(IPulseHost_YieldingCursor* host)
{
	// The node's ID serves as the tag value. Queue nodes 12 and 15 share the tag name but look for
	// values 12 and 15, so a cursor in one queue does not wait for those in the other.
	CPulseVariant id;
	const int32 value = m_nEditorNodeID.m_Value;
	id.SetValue(CPulseValueFullType(PVAL_INT), &value);
	WaitForTag(host, kQueueTag, id);
}

// ---- cursor state ----

bool CPulseCell_WaitForCursorsWithTagBase::SaveCursorState(CPulseExecCursor*, const void* state,
	CKV3TransferSaveContext* context)
{
	const auto* own = static_cast<const CursorState_t*>(state);
	// A missing state is not an error: nothing is written and the save still reports success.
	if (!own)
		return true;
	context->SaveMemberString("m_TagName", own->m_TagName.Get() ? own->m_TagName.Get() : "");
	if (KeyValues3* value = context->CreateMember("m_TagValue"))
	{
		context->PushValue(value);
		// If the depth check fails, the member exists but the value is not written into it; the
		// pop below still runs.
		if (context->CheckDepth())
			own->m_TagValue.SaveToKV3(context);
		context->PopValue();
	}
	return true;
}

bool CPulseCell_WaitForCursorsWithTagBase::LoadCursorState(CPulseExecCursor*, void* state,
	CKV3TransferLoadContext* context)
{
	auto* own = static_cast<CursorState_t*>(state);
	if (!own)
		return true;
	KeyValues3* info = context->GetCurrentValue();
	// A current value that is null or not a table is handled as if both members were missing,
	// which gives an empty tag name.
	KeyValues3* name = info && info->IsTable() ? info->FindMemberNoHint("m_TagName") : nullptr;
	MakePulseSymbol(own->m_TagName, name && name->IsString() ? name->GetString() : "");
	KeyValues3* value = info && info->IsTable() ? info->FindMemberNoHint("m_TagValue") : nullptr;
	// Stands in for a missing tag value, so the load below always has a current value and the push
	// and pop stay paired. It must outlive the pop, hence its place at function level.
	KeyValues3 empty;
	context->PushValue(value ? value : &empty);
	if (context->CheckDepth())
		own->m_TagValue.LoadFromKV3(context);
	context->PopValue();
	return true;
}
