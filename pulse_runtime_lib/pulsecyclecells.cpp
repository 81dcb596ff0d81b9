/*
 * Saves, loads and runs three cells that hold a list of outflows, m_Outputs, and take one of them
 * per run: in order, at random, or from a shuffled deck. The list belongs to the cell and is
 * stored by the shared base. The ordered and shuffled cells keep their position in a separate
 * state block, which Run fetches from the cursor's graph instance. That block must be constructed
 * before it is loaded, run or saved, and loading repairs values that Run could not use as an
 * index. LinkPulseCycleCells registers the classes and the functions that lead from an executing
 * cursor to Run.
 */
#include <pulse_runtime_lib/pulsecyclecells.h>

#include "pulsecellbindinghelpers.h"
#include "pulserecorddefaults.h"
#include "pulseschematable.h"

#include <plinth0/logging.h>
#include <plinth0/uniformrandomstream.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <schemasystem/schemaregistration.h>

#include <new>

// These registrations name a base class and no fields, so the stored members are spelled out by
// hand in Save and Load below. A new stored member has to be added to both, under the same name.
PULSE_BEGIN_CLASS(CPulseCell_Outflow_CycleOrdered)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Outflow_CycleRandom)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

PULSE_BEGIN_CLASS(CPulseCell_Outflow_CycleShuffled)
SCHEMA_BASE(CPulseCell_BaseFlow)
SCHEMA_END_CLASS()

using namespace pulsecells;

// ---- stored form ----

void CPulseCell_BaseCycle::Save(CKV3TransferSaveContext* context) const
{
	CPulseCell_BaseFlow::Save(context);
	KeyValues3* member = context->CreateMember("m_Outputs");
	if (!member)
		return;
	// The array gets its full length first, filled with nulls, so that each connection can then be
	// written in place by index.
	member->SetArrayElementCount(m_Outputs.Count(), KV3_TYPE_NULL);
	for (int32 i = 0; i < m_Outputs.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		element->SetToEmptyTable();
		context->PushValue(element);
		// The check is made with the element already pushed, so the pop has to follow on both
		// branches. A connection nested too deep is stored as null and keeps its slot.
		if (context->CheckDepth())
			SaveOutflowConnection(m_Outputs[i], context);
		else
			element->SetToNull();
		context->PopValue();
	}
}

void CPulseCell_BaseCycle::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = DefaultsOf(*this);
	LoadBaseMembers(context, &defaults);
	// Cleared before the stored list is examined, so a value that is no array, or a list that is
	// rejected, leaves the cell without outputs instead of with those of an earlier load. Run then
	// returns without taking anything.
	m_Outputs.RemoveAll();
	bool pushed = false;
	const KeyValues3* outputs = context->BeginMember("m_Outputs", &defaults, &pushed);
	if (outputs && outputs->IsArray())
	{
		auto* array = const_cast<KeyValues3*>(outputs);
		const int32 count = array->GetArrayElementCount();
		// The shuffled deck holds 8-bit entries: more outputs than that cannot be played.
		if (IsSchemaClass("CPulseCell_Outflow_CycleShuffled") && count > CPulseCell_Outflow_CycleShuffled::kMaxOutputs)
			ReportTransferError(context, "A shuffled cycle has %d outputs; at most %d are supported", count,
				CPulseCell_Outflow_CycleShuffled::kMaxOutputs);
		else
			// An output that is no table is damaged data: reported, and left unconnected.
			LoadRecordArrayElements(array, m_Outputs, context, LoadOutflowConnection);
	}
	// Runs on every path, also when no list was found, because it needs the flag that BeginMember
	// set to undo what was pushed.
	context->EndMember(pushed);
}

namespace
{
// A state table read in place; problems are warned about with the context's text.
template <class Read>
void LoadStateTable(const KeyValues3& value, Read read)
{
	// The state is read with a context of its own, so problems are logged here and do not reach
	// the caller. Null counts as no saved state and passes silently. The callback runs for a table
	// only; with any other value the state keeps what it held before.
	CKV3TransferLoadContext context;
	context.PushValue(const_cast<KeyValues3*>(&value));
	if (value.IsTable())
		read(context, const_cast<KeyValues3&>(value));
	else if (!value.IsNull())
		ReportTransferError(&context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value.GetType()));
	context.PopValue();
	if (!context.IsOk() && LoggingSystem_IsChannelEnabled(GetPulseLogChannel(), LS_WARNING))
		Log_Warning(GetPulseLogChannel(), "LoadKV3ObjectInPlace error: %s\n", context.GetErrorText().Get());
}

int32 ReadStateInt(CKV3TransferLoadContext& context, KeyValues3& table, const char* name, int32 missing)
{
	KeyValues3* member = table.FindMemberNoHint(name);
	if (!member)
		return missing;
	// Starts as the fallback, so a conversion that writes nothing still returns a defined number.
	// The pushed name puts the member into the path of a reported error.
	int32 out = missing;
	context.PushMemberPathText(name);
	KV3ToInt32(&context, *member, &out);
	context.PopMemberName();
	return out;
}
} // namespace

// ---- ordered ----

PulseCellStateLayout_t CPulseCell_Outflow_CycleOrdered::GetInstanceStateLayout() const
{
	// Whoever provides the state memory has to honour this size and alignment, because
	// ConstructInstanceState builds the object directly in that memory.
	return {int32(sizeof(InstanceState_t)), int32(alignof(InstanceState_t))};
}

void CPulseCell_Outflow_CycleOrdered::ConstructInstanceState(void* state) const
{
	new (state) InstanceState_t();
}

void CPulseCell_Outflow_CycleOrdered::DestructInstanceState(void* state) const
{
	// Ends the object's life without freeing the block, which was not allocated here.
	static_cast<InstanceState_t*>(state)->~InstanceState_t();
}

void CPulseCell_Outflow_CycleOrdered::LoadInstanceState(void* state, const KeyValues3& value) const
{
	auto* own = static_cast<InstanceState_t*>(state);
	LoadStateTable(value, [&](CKV3TransferLoadContext& context, KeyValues3& table) {
		own->m_nNextIndex = ReadStateInt(context, table, "m_nNextIndex", 0);
	});
	// Saved state is outside data: a negative position would pick a negative output.
	if (own->m_nNextIndex < 0)
	{
		// Brings the position into 0..n-1, as Run does. With three outputs, -1 % 3 is -1 in C++,
		// and adding 3 gives 2, while -3 gives 0 and needs no correction. Without outputs the
		// position becomes 0, since a remainder by zero is undefined. Positions at or above n are
		// left for Run to reduce.
		const int32 n = m_Outputs.Count();
		int32 reduced = n ? int32(int64(own->m_nNextIndex) % n) : 0;
		own->m_nNextIndex = reduced < 0 ? reduced + n : reduced;
	}
}

void CPulseCell_Outflow_CycleOrdered::SaveInstanceState(const void* state, KeyValues3* value) const
{
	if (!state)
	{
		// LoadStateTable accepts null without a warning, so a missing state passes quietly through
		// a save and a load.
		value->SetToNull();
		return;
	}
	value->SetToEmptyTable();
	value->SetMemberInt("m_nNextIndex", static_cast<const InstanceState_t*>(state)->m_nNextIndex);
}

void CPulseCell_Outflow_CycleOrdered::Run(IPulseHost_Cursor* cursor)
{
	const int32 n = m_Outputs.Count();
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	auto* state = instance ? static_cast<InstanceState_t*>(instance->GetCellInstanceState(this)) : nullptr;
	// Both tests must come before the remainder below, which divides by n and reads the state.
	if (n == 0 || !state)
		return;
	// Reduced into [0, n-1] even for a position that came from outside (the stored form).
	int32 k = int32(int64(state->m_nNextIndex) % n);
	// A remainder takes the sign of the dividend: with n = 4, position -6 gives -2, which is
	// corrected to 2.
	if (k < 0)
		k += n;
	// The stored value is the position after this one and may equal n. With n = 3, playing output
	// 2 stores 3, which the next run reduces to 0. It is written before TakeOutflow, so if that
	// call led back to this cell, it would already see the advanced position.
	state->m_nNextIndex = int32(uint32(k) + 1u);
	cursor->TakeOutflow(m_Outputs[k], nullptr);
}

// ---- random ----

void CPulseCell_Outflow_CycleRandom::Run(IPulseHost_Cursor* cursor)
{
	const int32 n = m_Outputs.Count();
	if (n == 0)
		return;
	// Each run draws anew from 0..n-1, so the same output can come twice in a row. No state is
	// involved, so this cell also plays without a graph instance.
	cursor->TakeOutflow(m_Outputs[RandomInt(0, n - 1)], nullptr);
}

// ---- shuffled ----

PulseCellStateLayout_t CPulseCell_Outflow_CycleShuffled::GetInstanceStateLayout() const
{
	return {int32(sizeof(InstanceState_t)), int32(alignof(InstanceState_t))};
}

void CPulseCell_Outflow_CycleShuffled::ConstructInstanceState(void* state) const
{
	new (state) InstanceState_t();
}

void CPulseCell_Outflow_CycleShuffled::DestructInstanceState(void* state) const
{
	// m_Shuffle is a growable vector and may own heap memory once it outgrows its fixed room, so
	// this call must not be skipped.
	static_cast<InstanceState_t*>(state)->~InstanceState_t();
}

namespace
{
// Whether the deck holds each of 0..n-1 exactly once.
bool IsPermutation(const CUtlVectorFixedGrowable<uint8, 8>& deck, int32 n)
{
	// The right length, entries below n and no repeats together mean that nothing is missing. For
	// n = 3, the deck 2, 0, 1 passes, and 0, 2, 2 fails at the second 2.
	if (deck.Count() != n)
		return false;
	// Indexed by a byte, so 256 flags cover every value an entry can have.
	bool seen[256] = {};
	for (uint8 entry : deck)
	{
		if (entry >= n || seen[entry])
			return false;
		seen[entry] = true;
	}
	return true;
}
} // namespace

void CPulseCell_Outflow_CycleShuffled::LoadInstanceState(void* state, const KeyValues3& value) const
{
	auto* own = static_cast<InstanceState_t*>(state);
	LoadStateTable(value, [&](CKV3TransferLoadContext& context, KeyValues3& table) {
		// Cleared inside the callback, so only a real table replaces the deck. A table without
		// m_Shuffle leaves it empty.
		own->m_Shuffle.RemoveAll();
		KeyValues3* deck = table.FindMemberNoHint("m_Shuffle");
		if (deck && (deck->IsArray() || deck->IsTypedArray()))
		{
			context.PushMemberPathText("m_Shuffle");
			// Deck entries are bytes: a number that does not fit is narrowed with the cast report.
			for (int32 i = 0; i < deck->GetArrayElementCount(); ++i)
			{
				uint8 entry = 0;
				KV3ToUInt8(&context, *deck->GetArrayElement(i), &entry);
				own->m_Shuffle.AddToTail(entry);
			}
			context.PopMemberName();
		}
		own->m_nNextShuffle = ReadStateInt(context, table, "m_nNextShuffle", 0);
	});
	// Saved state is outside data: a deck that is no permutation of the outputs is refilled, and a negative pass
	// position starts the pass again. A position at or past the count is kept: the state may come from the graph
	// before a reload with fewer outputs, and the next run starts a new pass from it as it does after every pass.
	const int32 n = m_Outputs.Count();
	// An empty deck is left alone because Run fills it when the count differs from n. A damaged
	// one such as 0, 0, 1 for three outputs becomes 0, 1, 2, and with no outputs the deck is
	// emptied.
	if (!own->m_Shuffle.IsEmpty() && !IsPermutation(own->m_Shuffle, n))
	{
		own->m_Shuffle.SetCount(n);
		for (int32 i = 0; i < n; ++i)
			own->m_Shuffle[i] = uint8(i);
	}
	if (own->m_nNextShuffle < 0)
		own->m_nNextShuffle = 0;
}

void CPulseCell_Outflow_CycleShuffled::SaveInstanceState(const void* state, KeyValues3* value) const
{
	if (!state)
	{
		value->SetToNull();
		return;
	}
	const auto* own = static_cast<const InstanceState_t*>(state);
	value->SetToEmptyTable();
	KeyValues3* deck = value->SetMemberEmptyTable("m_Shuffle");
	deck->SetArrayElementCount(own->m_Shuffle.Count(), KV3_TYPE_NULL);
	for (int32 i = 0; i < own->m_Shuffle.Count(); ++i)
		deck->GetArrayElement(i)->SetUInt64(own->m_Shuffle[i], KV3_SUBTYPE_UINT32);
	value->SetMemberInt("m_nNextShuffle", own->m_nNextShuffle);
}

void CPulseCell_Outflow_CycleShuffled::Run(IPulseHost_Cursor* cursor)
{
	const int32 n = m_Outputs.Count();
	if (n == 0)
		return;
	// Handled apart because a new pass draws from 0..n-2, which is an empty range for a single
	// output. This branch also plays without any state.
	if (n == 1)
	{
		cursor->TakeOutflow(m_Outputs[0], nullptr);
		return;
	}
	CBasePulseGraphInstance* instance = cursor->GetGraphInstance();
	auto* state = instance ? static_cast<InstanceState_t*>(instance->GetCellInstanceState(this)) : nullptr;
	if (!state)
		return;
	// Covers an empty deck and a graph whose number of outputs has changed. The ascending order is
	// only a starting point, since the swaps below do the shuffling.
	if (state->m_Shuffle.Count() != n)
	{
		state->m_Shuffle.SetCount(n);
		for (int32 i = 0; i < n; ++i)
			state->m_Shuffle[i] = uint8(i);
	}
	int32 last = n - 1;
	if (state->m_nNextShuffle < 0 || state->m_nNextShuffle >= n)
	{
		// A new pass: the output played last sits at the end and cannot come first.
		state->m_nNextShuffle = 0;
		last = n - 2;
	}
	// One step of a Fisher-Yates shuffle: played entries stay in front of m_nNextShuffle and the
	// next is drawn from the rest. With deck 2, 0, 1 and a pass finished at 3, the position
	// returns to 0 and the draw covers slots 0 and 1, so output 1, played last, has to wait.
	// Drawing slot 1 turns the deck into 0, 2, 1, plays output 0 and leaves the position at 1.
	const int32 pick = RandomInt(state->m_nNextShuffle, last);
	const uint8 swapped = state->m_Shuffle[state->m_nNextShuffle];
	state->m_Shuffle[state->m_nNextShuffle] = state->m_Shuffle[pick];
	state->m_Shuffle[pick] = swapped;
	const int32 output = state->m_Shuffle[state->m_nNextShuffle];
	++state->m_nNextShuffle;
	cursor->TakeOutflow(m_Outputs[output], nullptr);
}

// ---- bindings ----

namespace
{
template <class Cell>
int32 InvokeRun(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	// The cast yields null for a null cell or one of another class, and the call then returns -2
	// without running anything. A result of 0 means that Run was called, not that an output was
	// taken.
	auto* cell = dynamic_cast<Cell*>(base);
	if (!cell)
		return -2;
	cell->Run(cursor);
	return 0;
}

// The class name in the text and the template argument of InvokeRun must name the same class, or
// the cast in InvokeRun refuses the cell.
const PulseBindingFunction_t kOrdered[] = {{"CPulseCell_Outflow_CycleOrdered::Run", "Run", "", 0, nullptr, 0, nullptr,
	0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokeRun<CPulseCell_Outflow_CycleOrdered>}};
const PulseBindingFunction_t kRandom[] = {{"CPulseCell_Outflow_CycleRandom::Run", "Run", "", 0, nullptr, 0, nullptr,
	0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokeRun<CPulseCell_Outflow_CycleRandom>}};
const PulseBindingFunction_t kShuffled[] = {{"CPulseCell_Outflow_CycleShuffled::Run", "Run", "", 0, nullptr, 0,
	nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokeRun<CPulseCell_Outflow_CycleShuffled>}};
PulseBindingClass_t g_Ordered = {nullptr, "BaseDomain", 0, 1, kOrdered, {nullptr, nullptr},
	"CPulseCell_Outflow_CycleOrdered", 1, 0};
PulseBindingClass_t g_Random = {nullptr, "BaseDomain", 0, 1, kRandom, {nullptr, nullptr},
	"CPulseCell_Outflow_CycleRandom", 1, 0};
PulseBindingClass_t g_Shuffled = {nullptr, "BaseDomain", 0, 1, kShuffled, {nullptr, nullptr},
	"CPulseCell_Outflow_CycleShuffled", 1, 0};
} // namespace

void LinkPulseCycleCells()
{
	// The schema bindings are touched before the function tables are registered, as those tables
	// refer to their classes by name only.
	CPulseCell_Outflow_CycleOrdered::Schema_StaticBinding();
	CPulseCell_Outflow_CycleRandom::Schema_StaticBinding();
	CPulseCell_Outflow_CycleShuffled::Schema_StaticBinding();
	RegisterPulseBindingClass(&g_Ordered);
	RegisterPulseBindingClass(&g_Random);
	RegisterPulseBindingClass(&g_Shuffled);
}

namespace
{
void SaveCycleOrderedState(const CPulseCell_Outflow_CycleOrdered::InstanceState_t& state, CKV3TransferSaveContext* context)
{
	// SaveInstanceState reads the state and nothing of the cell, so a temporary cell without
	// outputs is enough to call it.
	CPulseCell_Outflow_CycleOrdered().SaveInstanceState(&state, context->GetCurrentValue());
}

void SaveCycleShuffledState(const CPulseCell_Outflow_CycleShuffled::InstanceState_t& state, CKV3TransferSaveContext* context)
{
	CPulseCell_Outflow_CycleShuffled().SaveInstanceState(&state, context->GetCurrentValue());
}

// Rows exist for the two cells that keep instance state. The random cell has none to describe.
const PulseRecordDefaults_t k_CycleRecordDefaults[] = {
	{"CPulseCell_Outflow_CycleOrdered::InstanceState_t",
		&PulseRecordClassDefaults<CPulseCell_Outflow_CycleOrdered::InstanceState_t, &SaveCycleOrderedState>},
	{"CPulseCell_Outflow_CycleShuffled::InstanceState_t",
		&PulseRecordClassDefaults<CPulseCell_Outflow_CycleShuffled::InstanceState_t, &SaveCycleShuffledState>},
};
} // namespace

PulseRecordDefaultsList_t GetPulseCycleRecordDefaults()
{
	return PULSE_RECORD_DEFAULTS_LIST(k_CycleRecordDefaults);
}
