/*
 * Gives Pulse graphs a set of functions for tagging cursors, querying tags and ending cursors, and
 * registers them as a binding class. A call starts at a row of kCursorFunctions, whose Invoke
 * adapter reads arguments from the argument list, calls the matching CPulseCursorFuncs method and,
 * for the two tag queries, writes a bool result. Those methods keep no state: they act on the
 * calling cursor directly, or reach other cursors through its graph instance. LinkPulseBaseCells
 * registers this class along with the runtime's other libraries and cells, once per process.
 */
#include <pulse_runtime_lib/pulsecursorfuncs.h>

#include "pulsecellbindinghelpers.h"

#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <schemasystem/schemaregistration.h>

#include <mutex>

// The cursor is used without a check, so it must not be null. A null tag becomes the empty name,
// as in the other tag methods here. The inherit flag decides whether cursors spawned from this one
// receive the tag too.
void CPulseCursorFuncs::TagCursor(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value, bool inherit)
{
	cursor->AddTag(tag ? tag : "", value, inherit ? 1 : 0);
}

bool CPulseCursorFuncs::CursorHasTag(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value)
{
	return cursor->HasTag(tag ? tag : "", value);
}

bool CPulseCursorFuncs::AnyOtherCursorsHaveTag(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value)
{
	// The search runs over the graph instance's cursors, so a cursor without an instance has no
	// others to find and the answer is false.
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	if (!instance)
		return false;
	// The handles are gathered only to see whether there are any; none of them is resolved.
	CUtlVector<PulseCursorHandle> handles;
	instance->CollectTaggedCursorHandles(tag ? tag : "", value, -1, handles);
	return !handles.IsEmpty();
}

void CPulseCursorFuncs::KillCursorsWithTag(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value,
	PulseCursorCancelPriority_t priority)
{
	// Without a graph instance there is nothing to cancel, and the call does nothing.
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelCursorsWithTag(tag ? tag : "", value, priority, -1);
}

void CPulseCursorFuncs::KillAllOtherCursors(IPulseHost_Cursor* cursor, PulseCursorCancelPriority_t priority)
{
	// Only suspended cursors are listed, so the calling one is never among them.
	if (CBasePulseGraphInstance* instance = cursor->GetGraphInstance())
		instance->CancelAllCursors(priority);
}

void CPulseCursorFuncs::RemoveTagFromCursor(IPulseHost_Cursor* cursor, const char* tag, const CPulseVariant& value)
{
	cursor->RemoveTag(tag ? tag : "", value);
}

void CPulseCursorFuncs::KillThisCursorAndCancel(IPulseHost_Cursor* cursor)
{
	// Ends the calling cursor with an explicit Canceled result, so that its observers do not take
	// a handled cancel for a success. KillThisCursorAndFail does the same with Failed.
	cursor->CompleteCursor(PulseCursorExecResult_t::Canceled);
}

void CPulseCursorFuncs::KillThisCursorAndFail(IPulseHost_Cursor* cursor)
{
	cursor->CompleteCursor(PulseCursorExecResult_t::Failed);
}

// ---- the library record ----

namespace
{
using namespace pulsecells;

// Reads the tag value by name, with 1 as its position after the tag name. An argument that is not
// supplied still gives a valid variant, so tagging and matching use the same default value.
CPulseVariant TagValueArg(const CPulseArgumentList* in)
{
	CPulseVariant value = VariantArg(in, "tagValue", 1);
	// The default: a variant holding the empty string.
	if (!value.IsValid())
	{
		CUtlString empty;
		value.SetValue(CPulseValueFullType(PVAL_STRING), &empty);
	}
	return value;
}

constexpr const char* kCancelPriorityEnum = "PulseCursorCancelPriority_t";

// The kill priority arrives as a cancel-priority enumeration (64-bit storage); a plain int is read as well, and
// anything else, or nothing, means the default: at once.
PulseCursorCancelPriority_t PriorityArg(const CPulseArgumentList* in, int32 position)
{
	// No argument list at all means the default priority, before any slot is looked up.
	if (!in)
		return PulseCursorCancelPriority_t::HardCancel;
	// The name wins over the position. The position differs by function: 2 after tag and value in
	// KillCursorsWithTag, 0 in KillAllOtherCursors, so each adapter passes its own.
	int32 slot = in->FindSlotByName("nKillPriority");
	if (slot < 0)
		slot = position;
	// The bounds test covers a list shorter than the fallback position. With two slots and
	// position 2, the value stays null and the function ends at HardCancel.
	const void* value = slot >= 0 && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	CPulseValueFullType type;
	if (value)
		in->GetSlotType(slot, type);
	// The storage width depends on the slot type, so the type is tested before the pointer is
	// cast. An enumeration is read as eight bytes and then narrowed; reading a plain int that way
	// would run past its four bytes.
	if (value && type.IsType(PVAL_SCHEMA_ENUM))
		return PulseCursorCancelPriority_t(int32(*static_cast<const int64*>(value)));
	if (value && type.IsType(PVAL_INT))
		return PulseCursorCancelPriority_t(*static_cast<const int32*>(value));
	return PulseCursorCancelPriority_t::HardCancel;
}

const char* TagArg(const CPulseArgumentList* in)
{
	return StringArg(in, "pTagName", 0);
}

int32 InvokeTagCursor(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base*, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	// A missing bInherit argument reads as false, the same default that InheritParam declares.
	CPulseCursorFuncs::TagCursor(cursor, TagArg(in), TagValueArg(in), ArgOr<bool>(in, "bInherit", 2, false));
	return 0;
}

int32 InvokeCursorHasTag(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base*, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	// The type passed here must agree with the C++ result and with the retval declared by
	// CursorBoolResult, all of them bool.
	SetResult(out, CPulseValueFullType(PVAL_BOOL), CPulseCursorFuncs::CursorHasTag(cursor, TagArg(in), TagValueArg(in)));
	return 0;
}

int32 InvokeAnyOther(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base*, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList* out)
{
	SetResult(out, CPulseValueFullType(PVAL_BOOL),
		CPulseCursorFuncs::AnyOtherCursorsHaveTag(cursor, TagArg(in), TagValueArg(in)));
	return 0;
}

int32 InvokeKillWithTag(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base*, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	CPulseCursorFuncs::KillCursorsWithTag(cursor, TagArg(in), TagValueArg(in), PriorityArg(in, 2));
	return 0;
}

int32 InvokeKillAll(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base*, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	CPulseCursorFuncs::KillAllOtherCursors(cursor, PriorityArg(in, 0));
	return 0;
}

int32 InvokeRemoveTag(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base*, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	CPulseCursorFuncs::RemoveTagFromCursor(cursor, TagArg(in), TagValueArg(in));
	return 0;
}

// The method is a template argument because a binding row holds a plain function pointer with no
// room for extra data. Each instantiation is thus a separate adapter for one kill method.
template <void (*Kill)(IPulseHost_Cursor*)>
int32 InvokeKillThis(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base*, void*,
	CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	Kill(cursor);
	return 0;
}

// The two entries are counted by hand in InheritParam, so a change to this array needs the same
// change to m_nMetadataCount there.
const PulseBindingMetadata_t kInheritMeta[] = {
	{"MPropertyDescription", "If this cursor spawns other work via Fire And Forget, should this Tag be inherited?"},
	{"MPulseAdvanced", nullptr}};
const PulseBindingMetadata_t kPriorityMeta[] = {{"MPulseAdvanced", nullptr}};

PulseBindingParam_t InheritParam()
{
	PulseBindingParam_t p = MakeParam("bInherit", PVAL_BOOL);
	const bool no = false;
	p.m_DefaultValue.SetValue(CPulseValueFullType(PVAL_BOOL), &no);
	p.m_nMetadataCount = 2;
	p.m_pMetadata = kInheritMeta;
	return p;
}

// A cancel-priority enumeration that defaults to cancelling at once (its stored default is the enumerator's name).
PulseBindingParam_t PriorityParam()
{
	PulseBindingParam_t p = MakeParam("nKillPriority", PVAL_SCHEMA_ENUM, kCancelPriorityEnum);
	// The default is put in a 64-bit variable because SetValue gets only a type and an address,
	// and enumeration values are stored in 64 bits, the width PriorityArg reads back.
	const int64 hard = int64(PulseCursorCancelPriority_t::HardCancel);
	p.m_DefaultValue.SetValue(p.m_Type, &hard);
	p.m_nMetadataCount = 1;
	p.m_pMetadata = kPriorityMeta;
	return p;
}

// The parameter lists are function-local statics, built at the first call, and the binding rows
// hold the function's address instead of the array's. Building them is thereby put off until
// somebody asks for the parameters.
const PulseBindingParam_t* TagParams()
{
	static const PulseBindingParam_t s_Params[] = {TagNameParam(), TagValueParam(), InheritParam()};
	return s_Params;
}
const PulseBindingParam_t* KillWithTagParams()
{
	static const PulseBindingParam_t s_Params[] = {TagNameParam(), TagValueParam(), PriorityParam()};
	return s_Params;
}
const PulseBindingParam_t* KillAllParams()
{
	static const PulseBindingParam_t s_Params[] = {PriorityParam()};
	return s_Params;
}
const PulseBindingParam_t* CursorBoolResult()
{
	static const PulseBindingParam_t s_Params[] = {MakeParam("retval", PVAL_BOOL)};
	return s_Params;
}

// Rows that give a metadata count of 1 use only the icon. Tag Cursor and Remove Tag From Cursor
// give 2 and so also carry the control-flow entry; the order of the two entries therefore matters.
const PulseBindingMetadata_t kTagIcon[] = {{"MPulseEditorHeaderIcon", "tools/images/pulse_editor/cursor_tag.png"},
	{"MPulseEditorCanvasItemSpecKV3", "{ className = 'IsControlFlowNode' }"}};
const PulseBindingMetadata_t kKillTagIcon[] = {
	{"MPulseEditorHeaderIcon", "tools/images/pulse_editor/kill_cursor_with_tag.png"}};
const PulseBindingMetadata_t kKillIcon[] = {{"MPulseEditorHeaderIcon", "tools/images/pulse_editor/cursor_kill.png"}};

// The counts in a row limit how much of a shared list it uses. TagParams has three entries, but
// Cursor Has Tag gives 2 and so offers only the tag name and value, without bInherit. Parameter
// order must agree with the positions the adapters pass to their argument readers.
const PulseBindingFunction_t kCursorFunctions[] = {
	{"CPulseCursorFuncs::TagCursor", "Tag Cursor", "Save a named value of any type on the cursor.", 3, &TagParams, 0,
		nullptr, 2, kTagIcon, 1, 1, {0, 0}, 4, 0, &InvokeTagCursor},
	{"CPulseCursorFuncs::CursorHasTag", "Cursor Has Tag", "Check if the cursor already has the given tag.", 2,
		&TagParams, 1, &CursorBoolResult, 1, kTagIcon, 1, 1, {0, 0}, 4, 0, &InvokeCursorHasTag},
	{"CPulseCursorFuncs::AnyOtherCursorsHaveTag", "Any Other Cursors Have Tag",
		"Check if any yielded cursors on the graph already have the given tag.", 2, &TagParams, 1, &CursorBoolResult, 1,
		kTagIcon, 1, 1, {0, 0}, 4, 0, &InvokeAnyOther},
	{"CPulseCursorFuncs::KillCursorsWithTag", "Kill Cursors With Tag",
		"Find all the yielded cursors on this graph with the matching tag and cancel them.", 3, &KillWithTagParams, 0,
		nullptr, 1, kKillTagIcon, 1, 1, {0, 0}, 4, 0, &InvokeKillWithTag},
	{"CPulseCursorFuncs::KillAllOtherCursors", "Kill All Other Cursors",
		"Find all the yielded cursors on this graph and cancel them.", 1, &KillAllParams, 0, nullptr, 1, kKillIcon, 1,
		1, {0, 0}, 4, 0, &InvokeKillAll},
	{"CPulseCursorFuncs::RemoveTagFromCursor", "Remove Tag From Cursor",
		"Remove the given tag from this cursor. If other cursors are waiting on us, they will resume.", 2, &TagParams,
		0, nullptr, 2, kTagIcon, 1, 1, {0, 0}, 4, 0, &InvokeRemoveTag},
	{"CPulseCursorFuncs::KillThisCursorAndCancel", "Kill This Cursor And Cancel",
		"Optional. After taking an OnCanceled outflow, signal to any observers that this cursor is now canceled. "
		"Equivalent to not handling the original cancel outflow. If you don't use this, handling OnCanceled will be "
		"treated as success.",
		0, nullptr, 0, nullptr, 1, kKillIcon, 1, 1, {0, 0}, 4, 0,
		&InvokeKillThis<&CPulseCursorFuncs::KillThisCursorAndCancel>},
	{"CPulseCursorFuncs::KillThisCursorAndFail", "Kill This Cursor And Fail",
		"Optional. After taking an OnFailed outflow, signal to any observers that this cursor is now failed. "
		"Equivalent to not handling the original fail outflow. If you don't use this, handling OnFailed will be "
		"treated as success.",
		0, nullptr, 0, nullptr, 1, kKillIcon, 1, 1, {0, 0}, 4, 0,
		&InvokeKillThis<&CPulseCursorFuncs::KillThisCursorAndFail>},
};
// The 8 matches the number of rows in kCursorFunctions and has to change with them. The record is
// a global, so it stays in place after registration.
PulseBindingClass_t g_CursorFuncs = {nullptr, "BaseDomain", 0, 8, kCursorFunctions, {nullptr, nullptr}, "CPulseCursorFuncs",
	0, 0};
} // namespace

// Registers on every call; the once-only guard is in LinkPulseBaseCells.
void LinkPulseCursorFuncs()
{
	RegisterPulseBindingClass(&g_CursorFuncs);
}

void LinkPulseBaseCells()
{
	// Concurrent callers wait in call_once until the first has finished, so each returns with the
	// whole set registered.
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// The runtime's libraries first: the binding list reads newest first, so they end it.
		LinkPulseArraylib();
		LinkPulseMathlib();
		LinkPulseTestScriptLib();
		LinkPulseTimedCells();
		LinkPulseStateCells();
		CPulseCell_Inflow_Method::Schema_StaticBinding();
		CPulseCell_Inflow_EventHandler::Schema_StaticBinding();
		CPulseCell_Inflow_GraphHook::Schema_StaticBinding();
		CPulseCell_Inflow_EntOutputHandler::Schema_StaticBinding();
		CPulseCell_Inflow_ObservableVariableListener::Schema_StaticBinding();
		LinkPulseWaitCells();
		LinkPulseCycleCells();
		LinkPulseStepCells();
		LinkPulseExternalCallCell();
		LinkPulseSelectorCells();
		LinkPulseCursorFuncs();
		DeclarePulseRuntimeRecords();
	});
}
