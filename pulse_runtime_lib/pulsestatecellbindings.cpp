// Binding and host-binding records of the state, observable-wait, cursor-queue and tag-wait cells.
#include <pulse_runtime_lib/pulsequeuecells.h>
#include <pulse_runtime_lib/pulsestatecells.h>

#include "pulsecellbindinghelpers.h"

namespace
{
using namespace pulsecells;

// Unlike the other cells here, this one takes arguments, so it has its own invoker instead of a
// template instance. It returns -2 when the cell has another type or there is no cursor to park,
// and 0 once Wait has been called.
int32 InvokeTagWait(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = CellOf<CPulseCell_WaitForCursorsWithTag>(base);
	if (!cell || !cursor)
		return -2;
	// The names and positions passed here must agree with TagWaitParams: pTagName is 0 and
	// tagValue is 1.
	CPulseVariant value = VariantArg(in, "tagValue", 1);
	if (!value.IsValid())
	{
		// A missing tag value is replaced by a string-typed variant, so Wait is not handed an
		// invalid one.
		CUtlString empty;
		value.SetValue(CPulseValueFullType(PVAL_STRING), &empty);
	}
	cell->Wait(cursor, StringArg(in, "pTagName", 0), value);
	return 0;
}

// The array is built on the first call, and the binding record stores this function's address, so
// nothing here depends on static initialisation order.
const PulseBindingParam_t* TagWaitParams()
{
	static const PulseBindingParam_t s_Params[] = {TagNameParam(), TagValueParam()};
	return s_Params;
}

const PulseBindingMetadata_t kIsDefault[] = {{"MPulseCellInflow_IsDefault", nullptr}};
const PulseBindingMetadata_t kTerminates[] = {{"MPulseCursorTerminates", nullptr}};

// Counts and arrays in these records are written by hand and must agree: the 1 before kIsDefault
// is its number of entries. Activate needs a cursor that can park, hence InvokeYielding.
const PulseBindingFunction_t kSwitch[] = {{"CPulseCell_BooleanSwitchState::Activate", "Activate",
	"Begin testing a condition composed of Observable values. Continues checking until canceled.", 0, nullptr, 0,
	nullptr, 1, kIsDefault, 0, 0, {0, 0}, 8, 0,
	&InvokeYielding<CPulseCell_BooleanSwitchState, &CPulseCell_BooleanSwitchState::Activate>}};
// Start may park its cursor and goes through InvokeYielding. Cancel takes a plain cursor host and
// ends its flow, so it goes through InvokeFlow and carries the terminating metadata instead of the
// default-inflow one.
const PulseBindingFunction_t kObservable[] = {
	{"CPulseCell_WaitForObservable::Start", "Start",
		"Begin testing a condition composed of Observable variable references. Continues checking until true.", 0,
		nullptr, 0, nullptr, 1, kIsDefault, 0, 0, {0, 0}, 8, 0,
		&InvokeYielding<CPulseCell_WaitForObservable, &CPulseCell_WaitForObservable::Start>},
	{"CPulseCell_WaitForObservable::Cancel", "Cancel", "Cancel observing.", 0, nullptr, 0, nullptr, 1, kTerminates, 0,
		0, {0, 0}, 4, 0, &InvokeFlow<CPulseCell_WaitForObservable, &CPulseCell_WaitForObservable::Cancel>},
};
const PulseBindingFunction_t kQueue[] = {{"CPulseCell_CursorQueue::Wait", "Wait", "", 0, nullptr, 0, nullptr, 0,
	nullptr, 0, 0, {0, 0}, 8, 0, &InvokeYielding<CPulseCell_CursorQueue, &CPulseCell_CursorQueue::Wait>}};
// The 2 is the length of the array that TagWaitParams returns; change both together.
const PulseBindingFunction_t kTagWait[] = {{"CPulseCell_WaitForCursorsWithTag::Wait", "Wait", "", 2, &TagWaitParams, 0,
	nullptr, 0, nullptr, 0, 0, {0, 0}, 8, 0, &InvokeTagWait}};

// The class records are not const, because registration takes them by non-const pointer. The count
// before the function array must match it: 1 for kSwitch, 2 for kObservable.
PulseBindingClass_t g_Switch = {nullptr, "BaseDomain", 0, 1, kSwitch, {nullptr, nullptr},
	"CPulseCell_BooleanSwitchState", 1, 0};
PulseBindingClass_t g_Observable = {nullptr, "BaseDomain", 0, 2, kObservable, {nullptr, nullptr},
	"CPulseCell_WaitForObservable", 1, 0};
PulseBindingClass_t g_Queue = {nullptr, "BaseDomain", 0, 1, kQueue, {nullptr, nullptr}, "CPulseCell_CursorQueue", 1, 0};
PulseBindingClass_t g_TagWait = {nullptr, "BaseDomain", 0, 1, kTagWait, {nullptr, nullptr},
	"CPulseCell_WaitForCursorsWithTag", 1, 0};

// The cell name here repeats the one in the matching class record, so a renamed cell has to be
// changed in both.
PulseHostBindingRegistration_t g_SwitchHost{nullptr, "CBasePulseGraphInstance", 0, nullptr,
	"CPulseCell_BooleanSwitchState"};
PulseHostBindingRegistration_t g_ObservableHost{nullptr, "CBasePulseGraphInstance", 0, nullptr,
	"CPulseCell_WaitForObservable"};
PulseHostBindingRegistration_t g_QueueHost{nullptr, "CBasePulseGraphInstance", 0, nullptr, "CPulseCell_CursorQueue"};
PulseHostBindingRegistration_t g_TagWaitHost{nullptr, "CBasePulseGraphInstance", 0, nullptr,
	"CPulseCell_WaitForCursorsWithTag"};
} // namespace

// Host bindings of a group first, then its libraries, in start-up order.
void LinkPulseStateCells()
{
	// Schema bindings are requested before any registration, and each base cell declared for this
	// group comes before the cell derived from it.
	PulseObservableBoolExpression_t::Schema_StaticBinding();
	CPulseCell_BaseState::Schema_StaticBinding();
	CPulseCell_BooleanSwitchState::Schema_StaticBinding();
	CPulseCell_WaitForObservable::Schema_StaticBinding();
	CPulseCell_WaitForCursorsWithTagBase::Schema_StaticBinding();
	CPulseCell_WaitForCursorsWithTag::Schema_StaticBinding();
	CPulseCell_CursorQueue::Schema_StaticBinding();
	LinkPulseHostBindingRegistration(&g_SwitchHost);
	LinkPulseHostBindingRegistration(&g_ObservableHost);
	RegisterPulseBindingClass(&g_Switch);
	RegisterPulseBindingClass(&g_Observable);
	LinkPulseHostBindingRegistration(&g_QueueHost);
	LinkPulseHostBindingRegistration(&g_TagWaitHost);
	RegisterPulseBindingClass(&g_Queue);
	RegisterPulseBindingClass(&g_TagWait);
}
