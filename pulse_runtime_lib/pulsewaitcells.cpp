/*
 * Implements two graph nodes that park an execution cursor, and binds their methods so that a
 * graph can call them. A cursor entering Wait yields and asks the global Pulse system for a timed
 * wake, which OnWake completes; one entering Yield stays parked with no timer. The other inputs
 * are run by a different cursor, which ends its own flow and then resumes or cancels the cursors
 * parked in the same cell through the graph instance. Calls arrive through static function tables
 * whose invoke functions check the cell's type first.
 */
#include <pulse_runtime_lib/pulsewaitcells.h>

#include "pulsecellbindinghelpers.h"
#include "pulseschematable.h"

#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <schemasystem/schemaregistration.h>

PULSE_BEGIN_CLASS(CPulseCell_Inflow_Wait)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Wait"),
	SCHEMA_META("MPropertyDescription",
		"Causes each execution cursor to pause at this node for a fixed period of time. Each cursor will wake up and "
		"resume execution when the time expires, unless aborted or early-woken."),
	SCHEMA_META("MPulseEditorHeaderIcon", "tools/images/pulse_editor/inflow_wait.png"),
	SCHEMA_META("MPulseEditorCanvasItemSpecKV3", "{ className = 'IsWaitNode IsControlFlowNode' }"))
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Inflow_Yield)
SCHEMA_BASE(CPulseCell_BaseYieldingInflow)
SCHEMA_END_CLASS()

using namespace pulsecells;

// ---- Wait ----

void CPulseCell_Inflow_Wait::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	// The key has to match the one Load reads, or the connection is lost on a round trip.
	SaveConnectionMember("m_WakeResume", m_WakeResume, context);
}

void CPulseCell_Inflow_Wait::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadConnectionMember("m_WakeResume", m_WakeResume, context, &defaults);
}

void CPulseCell_Inflow_Wait::GetDebugDescription(const CPulseGraphDef*, CBufferString& out) const
{
	CBufferString resume;
	DescribeResumePoint(m_WakeResume, resume);
	out.Format("Wait, Resume=%s", resume.Get());
}

void CPulseCell_Inflow_Wait::OnWake(CPulseExecCursor* cursor, int32, int32)
{
	// A timed wake gives the same result and resume point as ImmediateWake, so the flow after the
	// node runs alike in both cases.
	cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, m_WakeResume, nullptr);
}

void CPulseCell_Inflow_Wait::Wait(IPulseHost_YieldingCursor* cursor, float durationSeconds)
{
	// The cursor is parked in this cell before its wake is requested, so the wake refers to a
	// yield that already exists. A zero duration takes the same route and still yields.
	cursor->YieldAt(this);
	// With no Pulse system installed no wake is requested, and the cursor stays parked until
	// ImmediateWake or Abort releases it.
	if (g_pPulseSystem)
		g_pPulseSystem->ScheduleCursorWake(cursor->GetYieldingExecCursor(), durationSeconds);
}

void CPulseCell_Inflow_Wait::ImmediateWake(IPulseHost_Cursor* cursor)
{
	// This ends the cursor that triggered the wake, not the waiting ones; it does not go on
	// through m_WakeResume itself. It is still asked for its instance afterwards, so EndFlow must
	// leave the object usable.
	cursor->EndFlow();
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->ResumeCursorsWaitingIn(this, PulseCursorExecResult_t::Succeeded, m_WakeResume);
}

void CPulseCell_Inflow_Wait::Abort(IPulseHost_Cursor* cursor)
{
	cursor->EndFlow();
	// No resume point is passed, so cancelled cursors are not sent on through m_WakeResume.
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWaitingIn(this, PulseCursorCancelPriority_t::HardCancel);
}

// ---- Yield ----

void CPulseCell_Inflow_Yield::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseYieldingInflow::Save(context);
	SaveConnectionMember("m_UnyieldResume", m_UnyieldResume, context);
}

void CPulseCell_Inflow_Yield::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	LoadConnectionMember("m_UnyieldResume", m_UnyieldResume, context, &defaults);
}

void CPulseCell_Inflow_Yield::GetDebugDescription(const CPulseGraphDef*, CBufferString& out) const
{
	CBufferString resume;
	DescribeResumePoint(m_UnyieldResume, resume);
	out.Format("Yield, Resume=%s", resume.Get());
}

void CPulseCell_Inflow_Yield::Pause(IPulseHost_YieldingCursor* cursor)
{
	// Nothing is scheduled here, so the pause has no time limit and lasts until Resume or Abort
	// runs on this cell.
	cursor->YieldAt(this);
}

void CPulseCell_Inflow_Yield::Resume(IPulseHost_Cursor* cursor)
{
	cursor->EndFlow();
	// The parked cursors are addressed by cell, so the caller needs no handle to the cursor it
	// releases.
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->ResumeCursorsWaitingIn(this, PulseCursorExecResult_t::Succeeded, m_UnyieldResume);
}

void CPulseCell_Inflow_Yield::Abort(IPulseHost_Cursor* cursor)
{
	cursor->EndFlow();
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWaitingIn(this, PulseCursorCancelPriority_t::HardCancel);
}

// ---- bindings ----

namespace
{
int32 InvokeWait(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = CellOf<CPulseCell_Inflow_Wait>(base);
	// A cell of another type is refused with -2 before a method is called on it; 0 reports a
	// completed call.
	if (!cell)
		return -2;
	// The name and index 0 must agree with WaitParams. A missing argument becomes a wait of 0
	// seconds.
	cell->Wait(cursor, ArgOr<float>(in, "flDurationSec", 0, 0.0f));
	return 0;
}

// The method is a template argument, so each instantiation is a plain function whose address fits
// a table entry. It takes methods with an IPulseHost_Cursor parameter; Wait and Pause need the
// yielding interface and so have invoke functions of their own.
template <class Cell, void (Cell::*Method)(IPulseHost_Cursor*)>
int32 InvokeFlowMethod(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	auto* cell = CellOf<Cell>(base);
	if (!cell)
		return -2;
	(cell->*Method)(cursor);
	return 0;
}

int32 InvokePause(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	auto* cell = CellOf<CPulseCell_Inflow_Yield>(base);
	if (!cell)
		return -2;
	cell->Pause(cursor);
	return 0;
}

// The table stores this function rather than the array, which puts off building the parameter
// until the first call.
const PulseBindingParam_t* WaitParams()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("flDurationSec", PVAL_FLOAT)};
	return s_Params;
}

const PulseBindingMetadata_t kWaitIsDefault[] = {{"MPulseCellInflow_IsDefault", nullptr}};
const PulseBindingMetadata_t kWaitTerminates[] = {{"MPulseCursorTerminates", nullptr}};

// Counts stand next to the pointers they describe, here one parameter and one metadata entry for
// Wait, and must change together with those arrays.
const PulseBindingFunction_t kWaitFunctions[] = {
	{"CPulseCell_Inflow_Wait::Wait", "Wait", "Pause the cursor at this point.", 1, &WaitParams, 0, nullptr, 1,
		kWaitIsDefault, 0, 0, {0, 0}, 8, 0, &InvokeWait},
	{"CPulseCell_Inflow_Wait::ImmediateWake", "Immediate Wake",
		"Immediately reactivate any waiting cursors regardless of how long they have been waiting.", 0, nullptr, 0,
		nullptr, 1, kWaitTerminates, 0, 0, {0, 0}, 4, 0,
		&InvokeFlowMethod<CPulseCell_Inflow_Wait, &CPulseCell_Inflow_Wait::ImmediateWake>},
	{"CPulseCell_Inflow_Wait::Abort", "Abort", "Cancel any waiting cursors.", 0, nullptr, 0, nullptr, 1, kWaitTerminates,
		0, 0, {0, 0}, 4, 0, &InvokeFlowMethod<CPulseCell_Inflow_Wait, &CPulseCell_Inflow_Wait::Abort>},
};
const PulseBindingFunction_t kYieldFunctions[] = {
	{"CPulseCell_Inflow_Yield::Pause", "Pause", "", 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 8, 0,
		&InvokePause},
	{"CPulseCell_Inflow_Yield::Resume", "Resume", "", 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0,
		&InvokeFlowMethod<CPulseCell_Inflow_Yield, &CPulseCell_Inflow_Yield::Resume>},
	{"CPulseCell_Inflow_Yield::Abort", "Abort", "", 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0,
		&InvokeFlowMethod<CPulseCell_Inflow_Yield, &CPulseCell_Inflow_Yield::Abort>},
};
// The 3 is the length of kWaitFunctions; adding a function means raising it too.
PulseBindingClass_t g_WaitClass = {nullptr, "BaseDomain", 0, 3, kWaitFunctions, {nullptr, nullptr},
	"CPulseCell_Inflow_Wait", 1, 0};
PulseBindingClass_t g_YieldClass = {nullptr, "BaseDomain", 0, 3, kYieldFunctions, {nullptr, nullptr},
	"CPulseCell_Inflow_Yield", 1, 0};
} // namespace

void LinkPulseWaitCells()
{
	CPulseCell_Inflow_Wait::Schema_StaticBinding();
	CPulseCell_Inflow_Yield::Schema_StaticBinding();
	// The class records are passed by address, so they are static objects rather than locals.
	RegisterPulseBindingClass(&g_WaitClass);
	RegisterPulseBindingClass(&g_YieldClass);
}
