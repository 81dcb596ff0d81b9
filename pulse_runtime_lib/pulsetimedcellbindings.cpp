// Binding records of the curve, gradient, fire-cursors, interval-timer and timeline cells, and their host-binding
// records (the interval timer's "OnInterval" signature).
#include <pulse_runtime_lib/pulsetimedcells.h>

#include "pulsecellbindinghelpers.h"
#include "pulselibraryinvoke.h"

namespace
{
using pulselib::Param;
using pulselib::ReadSlot;
using pulselib::WriteSlot;
using pulsecells::CellOf;
using pulsecells::InvokeFlow;
using pulsecells::InvokeYielding;

int32 InvokeCurveEval(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base* base, void*, CPulseArgumentList* in,
	uint32, CPulseArgumentList* out)
{
	auto* cell = CellOf<CPulseCell_Value_Curve>(base);
	// Without a cell of the expected class the call returns -2 and leaves the output list
	// unwritten.
	if (!cell)
		return -2;
	// Input slot 0 is t and output slot 0 is "retval". EvalParams and TimedFloatResult describe
	// the same slots, so names, types and positions have to change together.
	WriteSlot(out, "retval", 0, PVAL_FLOAT, cell->Eval(ReadSlot<float>(in, 0)));
	return 0;
}

int32 InvokeGradientEval(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	auto* cell = CellOf<CPulseCell_Value_Gradient>(base);
	if (!cell)
		return -2;
	// The written type has to agree with the one ColorResult declares, as the value stored here is
	// a colour and not a float.
	WriteSlot(out, "retval", 0, PVAL_COLOR_RGB, cell->Eval(ReadSlot<float>(in, 0)));
	return 0;
}

// A slot without a value takes the parameter's default.
float FloatOr(const CPulseArgumentList* in, int32 slot, float missing)
{
	// A missing list, a slot past the end and an empty slot all give the default: with two slots
	// supplied, slot 2 yields missing. The slot's type is not looked at, so whatever it holds is
	// read as a float.
	const void* value = in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	return value ? *static_cast<const float*>(value) : missing;
}

// Unpacks the three floats that Start takes besides its host. The cursor itself is passed as that
// host, so a null cursor is refused together with a missing cell.
int32 InvokeTimerStart(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = CellOf<CPulseCell_IntervalTimer>(base);
	if (!cell || !cursor)
		return -2;
	// These fallbacks repeat the defaults declared in TimerStartParams and must be changed with
	// them. With no values at all the timer has no end, waits 1 between intervals and does not
	// randomize.
	cell->Start(cursor, FloatOr(in, 0, -1.0f), FloatOr(in, 1, 1.0f), FloatOr(in, 2, -1.0f));
	return 0;
}

const PulseBindingParam_t* EvalParams()
{
	// Built on the first call and kept until the program ends. The binding records store the
	// function's address, so the table need not exist yet while those records are initialized.
	static const PulseBindingParam_t s_Params[] = {Param("t", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* TimedFloatResult()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* ColorResult()
{
	static const PulseBindingParam_t s_Params[] = {Param("retval", PVAL_COLOR_RGB)};
	return s_Params;
}

// The key stands alone, without a value; each record that points here states the entry count of 1
// beside the pointer.
const PulseBindingMetadata_t kTimedIsDefault[] = {{"MPulseCellInflow_IsDefault", nullptr}};
const PulseBindingMetadata_t kTimedTerminates[] = {{"MPulseCursorTerminates", nullptr}};

// A float parameter shown in the advanced view, with its description and default.
template <int Index>
PulseBindingParam_t TimerParam(const char* name, float defaultValue, bool hasDefault, const char* description)
{
	// The returned parameter points at this array, and each Index has its own. Using an Index
	// twice would overwrite the description the earlier parameter still points to; 0 to 4 are
	// taken below.
	static PulseBindingMetadata_t s_Meta[2];
	s_Meta[0] = {"MPulseAdvanced", nullptr};
	s_Meta[1] = {"MPropertyDescription", description};
	PulseBindingParam_t p = Param(name, PVAL_FLOAT);
	// Without a description the count stops at 1, which keeps the second entry and its null text
	// out of the metadata.
	p.m_nMetadataCount = description ? 2 : 1;
	p.m_pMetadata = s_Meta;
	// When hasDefault is false, defaultValue is ignored and the parameter keeps whatever default
	// Param gave it, as for the two OnInterval parameters.
	if (hasDefault)
		p.m_DefaultValue.SetValue(CPulseValueFullType(PVAL_FLOAT), &defaultValue);
	return p;
}
// The order is the slot order InvokeTimerStart reads: duration in 0, wait in 1, upper wait in 2.
const PulseBindingParam_t* TimerStartParams()
{
	static const PulseBindingParam_t s_Params[] = {
		TimerParam<0>("flDuration", -1.0f, true, "If -1 timer will continue forever"),
		TimerParam<1>("flWaitInterval", 1.0f, true, nullptr),
		TimerParam<2>("flWaitIntervalHigh", -1.0f, true,
			"If specified, each wait interval will vary randomly between WaitInterval this value"),
	};
	return s_Params;
}
// Names and order match the arguments the timer's OnWake fills in: flElapsed in slot 0,
// flPercentage in slot 1.
const PulseBindingParam_t* OnIntervalParams()
{
	static const PulseBindingParam_t s_Params[] = {
		TimerParam<3>("flElapsed", 0.0f, false, "Time since the start of the timer"),
		TimerParam<4>("flPercentage", 0.0f, false, "Value 0-1 how far along duration (always 0 if duration is -1)"),
	};
	return s_Params;
}

// Fields are set by position. The number before each parameter or result function is the length of
// its table and is written by hand, so a new entry in EvalParams needs a new count here.
const PulseBindingFunction_t kCurve[] = {{"CPulseCell_Value_Curve::Eval", "Eval",
	"Evaluate the curve at the specified input position", 1, &EvalParams, 1, &TimedFloatResult, 0, nullptr, 0, 0, {0, 0}, 0,
	0, &InvokeCurveEval}};
const PulseBindingFunction_t kGradient[] = {{"CPulseCell_Value_Gradient::Eval", "Eval",
	"Evaluate the gradient at a position between 0 and 1", 1, &EvalParams, 1, &ColorResult, 0, nullptr, 0, 0, {0, 0},
	0, 0, &InvokeGradientEval}};
// The invoker follows the method's host type: Start takes a yielding cursor and goes through
// InvokeYielding, Cancel takes a plain one and goes through InvokeFlow.
const PulseBindingFunction_t kFireCursors[] = {
	{"CPulseCell_FireCursors::Start", "Start", "", 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 8, 0,
		&InvokeYielding<CPulseCell_FireCursors, &CPulseCell_FireCursors::Start>},
	{"CPulseCell_FireCursors::Cancel", "Cancel", "", 0, nullptr, 0, nullptr, 1, kTimedTerminates, 0, 0, {0, 0}, 4, 0,
		&InvokeFlow<CPulseCell_FireCursors, &CPulseCell_FireCursors::Cancel>},
};
// StopTimer is marked as terminating because its code ends the calling cursor's flow; the cursors
// waiting in the timer are the ones that go on.
const PulseBindingFunction_t kTimer[] = {
	{"CPulseCell_IntervalTimer::Start", "Start", "Start a timer with the specified duration, fire the OnInterval output ",
		3, &TimerStartParams, 0, nullptr, 1, kTimedIsDefault, 0, 0, {0, 0}, 8, 0, &InvokeTimerStart},
	{"CPulseCell_IntervalTimer::StopTimer", "Stop Timer", "Stop any active timers - the completed outflow will still fire",
		0, nullptr, 0, nullptr, 1, kTimedTerminates, 0, 0, {0, 0}, 4, 0,
		&InvokeFlow<CPulseCell_IntervalTimer, &CPulseCell_IntervalTimer::StopTimer>},
};
// The value names the outflow the signature belongs to, with the same text under which the timer
// saves that connection.
const PulseBindingMetadata_t kForOnInterval[] = {{"MPulseSignatureForOutflow", "m_OnInterval"}};
// Describes arguments and cannot be called: its invoke pointer is null.
const PulseBindingFunction_t kTimerSignatures[] = {{"CPulseCell_IntervalTimer::OnInterval", "OnInterval",
	"Signature hook to fill out arguments for OnInterval", 2, &OnIntervalParams, 0, nullptr, 1, kForOnInterval, 0, 0,
	{0, 0}, 0, 0, nullptr}};
const PulseBindingFunction_t kTimeline[] = {
	{"CPulseCell_Timeline::Start", "Start", "", 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, {0, 0}, 8, 0,
		&InvokeYielding<CPulseCell_Timeline, &CPulseCell_Timeline::Start>},
	{"CPulseCell_Timeline::Stop", "Stop", "", 0, nullptr, 0, nullptr, 1, kTimedTerminates, 0, 0, {0, 0}, 4, 0,
		&InvokeFlow<CPulseCell_Timeline, &CPulseCell_Timeline::Stop>},
};

// These records are handed out by address, so they live at namespace scope and outlast
// LinkPulseTimedCells. The function count in each must equal the length of its table.
PulseBindingClass_t g_Curve = {nullptr, "BaseDomain", 0, 1, kCurve, {nullptr, nullptr}, "CPulseCell_Value_Curve", 1, 0};
PulseBindingClass_t g_FireCursors = {nullptr, "BaseDomain", 0, 2, kFireCursors, {nullptr, nullptr},
	"CPulseCell_FireCursors", 1, 0};
PulseBindingClass_t g_Gradient = {nullptr, "BaseDomain", 0, 1, kGradient, {nullptr, nullptr},
	"CPulseCell_Value_Gradient", 1, 0};
PulseBindingClass_t g_Timer = {nullptr, "BaseDomain", 0, 2, kTimer, {nullptr, nullptr}, "CPulseCell_IntervalTimer", 1,
	0};
PulseBindingClass_t g_Timeline = {nullptr, "BaseDomain", 0, 2, kTimeline, {nullptr, nullptr}, "CPulseCell_Timeline",
	1, 0};

PulseHostBindingRegistration_t g_CurveHost{nullptr, "CBasePulseGraphInstance", 0, nullptr, "CPulseCell_Value_Curve"};
PulseHostBindingRegistration_t g_FireCursorsHost{nullptr, "CBasePulseGraphInstance", 0, nullptr,
	"CPulseCell_FireCursors"};
PulseHostBindingRegistration_t g_GradientHost{nullptr, "CBasePulseGraphInstance", 0, nullptr,
	"CPulseCell_Value_Gradient"};
// The one host record here with a function list: it carries the OnInterval signature, while the
// callable Start and StopTimer are in g_Timer.
PulseHostBindingRegistration_t g_TimerHost{nullptr, "CBasePulseGraphInstance", 1, kTimerSignatures,
	"CPulseCell_IntervalTimer"};
PulseHostBindingRegistration_t g_TimelineHost{nullptr, "CBasePulseGraphInstance", 0, nullptr, "CPulseCell_Timeline"};
} // namespace

// Rows in start-up order: each cell's host-binding record, then its library record.
void LinkPulseTimedCells()
{
	// The schema bindings of all five cells are requested before the first record is linked. A new
	// cell needs a line here as well as its pair of records below.
	CPulseCell_Value_Curve::Schema_StaticBinding();
	CPulseCell_FireCursors::Schema_StaticBinding();
	CPulseCell_Value_Gradient::Schema_StaticBinding();
	CPulseCell_IntervalTimer::Schema_StaticBinding();
	CPulseCell_Timeline::Schema_StaticBinding();
	LinkPulseHostBindingRegistration(&g_CurveHost);
	RegisterPulseBindingClass(&g_Curve);
	LinkPulseHostBindingRegistration(&g_FireCursorsHost);
	RegisterPulseBindingClass(&g_FireCursors);
	LinkPulseHostBindingRegistration(&g_GradientHost);
	RegisterPulseBindingClass(&g_Gradient);
	LinkPulseHostBindingRegistration(&g_TimerHost);
	RegisterPulseBindingClass(&g_Timer);
	LinkPulseHostBindingRegistration(&g_TimelineHost);
	RegisterPulseBindingClass(&g_Timeline);
}
