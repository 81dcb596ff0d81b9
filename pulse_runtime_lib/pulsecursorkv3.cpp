// Saved cursors. A frame is stored by the editor node and port where it stopped, never by chunk and instruction
// numbers (they change when a graph is recompiled), with the registers that are live there.
#include <pulse_runtime_lib/pulsecursor.h>
#include "pulseframeplaces.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>

// The key under which a load finds a listener in its transfer context. The listener is optional:
// without one, a cursor that cannot be restored is only logged.
const KV3TransferInterfaceId_t KV3TI_PulseReloadListener = KV3_TRANSFER_INTERFACE_ID("IPulseReloadListener");

namespace
{
// What the frames of a loaded stack may hold in all. A stored frame is a few bytes naming a place, but it sets up
// its chunk's whole register block (up to 64 KB plus a record per register), so a small damaged file could
// otherwise ask for gigabytes. This admits about five hundred frames of a chunk with a full 64 KB block of int
// registers, and a few hundred thousand of an ordinary chunk; real call chains are tens of frames deep. The budget
// is the loader's only: a running cursor's calls are not limited.
constexpr size_t kMaxLoadedStackBytes = size_t(64) << 20;

// The position of a name is the number of its priority, and both directions rely on it: saving
// indexes this array, loading casts the found index back. A new name also needs the bound of 4 in
// SaveCursorFrame raised.
const char* const kCancelNames[] = {"None", "CancelOnSucceeded", "SoftCancel", "HardCancel"};
// Used for reading only: PulseCursorResultSet::Save writes results as numbers, and names occur in
// earlier saves.
const char* const kResultNames[] = {"Succeeded", "Canceled", "Failed", "OngoingNotify"};

template <size_t N>
int32 FindName(const char* const (&names)[N], const char* text)
{
	// N comes from the array itself, so the search follows the table when names are added.
	for (size_t i = 0; i < N; ++i)
		if (Z_stricmp_fast(names[i], text) == 0)
			return int32(i);
	return -1;
}

// The integer reading of a value: bools, integers and doubles (truncated toward zero, saturated).
int32 NumberOf(const KeyValues3& value)
{
	switch (value.GetType())
	{
	case KV3_TYPE_BOOL: return value.GetBool() ? 1 : 0;
	case KV3_TYPE_INT:
	case KV3_TYPE_UINT:
	{
		// Clamping in 64 bits keeps the sign of large numbers: 3000000000 becomes 2147483647,
		// where a plain cast would usually turn negative.
		const int64 n = value.GetInt();
		return n < INT32_MIN ? INT32_MIN : n > INT32_MAX ? INT32_MAX : int32(n);
	}
	case KV3_TYPE_DOUBLE:
	{
		const double d = value.GetDouble();
		// Only NaN differs from itself. It has to be caught here, since both range tests below are
		// false for it and converting it to int32 is undefined.
		if (!(d == d))
			return 0;
		// The limits are tested before the cast because converting a double outside the int32
		// range is undefined. For example, -2.9 gives -2 and 1e10 gives 2147483647.
		return d <= double(INT32_MIN) ? INT32_MIN : d >= double(INT32_MAX) ? INT32_MAX : int32(d);
	}
	// Strings read as 0, so callers that accept names must look for a string before they come
	// here.
	default: return 0;
	}
}

// A member of the current table, or null; a current value that is neither a table nor null is reported.
KeyValues3* Member(CKV3TransferLoadContext* context, const char* name)
{
	// The member is left again before returning, so the caller's current value is unchanged. To
	// read inside the member, the caller has to push it with PushLoaded.
	bool pushed = false;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), nullptr, &pushed);
	context->EndMember(pushed);
	return pushed ? const_cast<KeyValues3*>(value) : nullptr;
}

int32 MemberInt(CKV3TransferLoadContext* context, const char* name, int32 missing)
{
	// The fallback is for an absent member only; one that is present but holds no number gives 0
	// from NumberOf.
	const KeyValues3* value = Member(context, name);
	return value ? NumberOf(*value) : missing;
}

// Makes the member a table and makes it current; false (nothing pushed) past the depth limit.
bool PushNewTable(CKV3TransferSaveContext* context, KeyValues3* value)
{
	// A true result obliges the caller to call PopValue exactly once, a false one forbids it. The
	// null test lets callers pass the result of CreateMember straight in.
	if (!value || !context->CheckDepth())
		return false;
	value->SetToEmptyTable();
	context->PushValue(value);
	return true;
}

bool PushLoaded(CKV3TransferLoadContext* context, KeyValues3* value)
{
	// Same push and pop duty as PushNewTable, but the value is not tested for null. Callers with
	// an optional member either test it first or substitute the shared null value.
	if (!context->CheckDepth())
		return false;
	context->PushValue(value);
	return true;
}

// The yielding cell behind an instruction: a cell invoke of a yielding cell, with its function name.
const CPulse_InvokeBinding* YieldingInvokeAt(const CPulseGraphDef& graph, const PulseExecFrame& frame,
	CPulseCell_BaseYieldingInflow** cell)
{
	// The early returns leave the output cell untouched, so the caller must set it to null
	// beforehand.
	const CPulse_Chunk* chunk = frame.m_pChunk;
	if (!chunk || frame.m_nInstruction < 0 || frame.m_nInstruction >= chunk->m_Instructions.Count())
		return nullptr;
	const PGDInstruction_t& instruction = chunk->m_Instructions[frame.m_nInstruction];
	if (instruction.m_nCode != PulseInstructionCode_t::CELL_INVOKE)
		return nullptr;
	const CPulse_InvokeBinding* binding = graph.GetInvokeBinding(instruction.m_nInvokeBindingIndex);
	*cell = binding ? dynamic_cast<CPulseCell_BaseYieldingInflow*>(graph.GetCell(binding->m_nCellIndex)) : nullptr;
	// The cast gives null both for a missing cell and for a cell that does not yield, so this one
	// test covers both, as well as a missing binding.
	return *cell ? binding : nullptr;
}

// The reverse of YieldingInvokeAt, for loading: it turns a stored node and port into an invocation
// in the graph as it is now. The scan is linear and the first match wins.
const CPulse_InvokeBinding* FindYieldingInvoke(const CPulseGraphDef& graph, PulseDocNodeID_t node,
	const PulseSymbol_t& port, CPulseCell_BaseYieldingInflow** cell)
{
	for (const CPulse_InvokeBinding* binding : graph.m_InvokeBindings)
	{
		if (!binding || !PulseSymbolEquals(binding->m_FuncName, port))
			continue;
		auto* yielding = dynamic_cast<CPulseCell_BaseYieldingInflow*>(graph.GetCell(binding->m_nCellIndex));
		// The function name alone is not enough, because several cells may share it; the editor
		// node tells them apart.
		if (yielding && yielding->m_nEditorNodeID.m_Value == node.m_Value)
		{
			*cell = yielding;
			return binding;
		}
	}
	return nullptr;
}

void SaveTag(const PulseCursorTag& tag, CKV3TransferSaveContext* context)
{
	context->SaveMemberString("m_Name", tag.m_Name.Get() ? tag.m_Name.Get() : "");
	// At the depth limit the value is left out, while the name and inherit flag are still written.
	// LoadTag then resets the value.
	if (PushNewTable(context, context->CreateMember("m_Value")))
	{
		tag.m_Value.SaveToKV3(context);
		context->PopValue();
	}
	context->SaveMemberBool("m_bChildCursorsShouldInherit", tag.m_bChildCursorsShouldInherit);
}

void LoadTag(PulseCursorTag& tag, CKV3TransferLoadContext* context)
{
	const KeyValues3* name = Member(context, "m_Name");
	MakePulseSymbol(tag.m_Name, name ? name->GetString() : "");
	KeyValues3* value = Member(context, "m_Value");
	if (value && PushLoaded(context, value))
	{
		tag.m_Value.LoadFromKV3(context);
		context->PopValue();
	}
	else
		tag.m_Value.Reset();
	const KeyValues3* inherit = Member(context, "m_bChildCursorsShouldInherit");
	// An absent flag reads as false, so such a tag stays on its own cursor.
	tag.m_bChildCursorsShouldInherit = inherit && inherit->GetBool();
}

// Each element a class table written by save; a member that exists is reported and reused.
template <class T, class Save>
void SaveList(const T* items, int32 count, const char* name, CKV3TransferSaveContext* context, Save save)
{
	KeyValues3* array = context->CreateMember(KV3MemberName_t(name));
	if (!array)
		return;
	// The array gets its full size first, so an element that cannot be pushed keeps its place and
	// the later ones do not shift.
	array->SetArrayElementCount(count);
	for (int32 i = 0; i < count; ++i)
		if (PushNewTable(context, array->GetArrayElement(i)))
		{
			save(items[i], context);
			context->PopValue();
		}
}

// The number of elements of an array member (a member that is no array reads as empty).
int32 ArrayCount(KeyValues3* array)
{
	// Callers index the array only below this count, so a null array is never dereferenced.
	return array && array->IsArray() ? array->GetArrayElementCount() : 0;
}
} // namespace

// ---- handles ----

void LoadCancelPriority(const KeyValues3& value, PulseCursorCancelPriority_t* out)
{
	if (value.GetType() == KV3_TYPE_STRING)
	{
		// SaveCursorFrame writes a name for the four known priorities and a number for others, so
		// both forms must load. "HardCancel" is at index 3 and gives priority 3; an unknown name
		// gives 0, which is None.
		const int32 index = FindName(kCancelNames, value.GetString());
		*out = PulseCursorCancelPriority_t(index < 0 ? 0 : index);
		return;
	}
	*out = PulseCursorCancelPriority_t(NumberOf(value));
}

void SaveGraphInstanceHandle(const PulseGraphInstanceHandle& handle, CKV3TransferSaveContext* context)
{
	PulseGraphInstanceID_t id = handle.m_nGraphID;
	// When the context carries a save API, it may replace the id, and its answer is what gets
	// stored. Otherwise the live id is written as it is.
	if (auto* api = static_cast<IPulseInstanceSaveAPI*>(context->FindInterface(KV3TI_PulseInstanceSave, true)))
		id = api->MapGraphInstanceID(id);
	if (KeyValues3* member = context->CreateMember("m_nGraphID"))
		member->SetUInt64(id.m_Value, KV3_SUBTYPE_UINT32);
}

void SaveGraphInstanceHandleMember(const PulseGraphInstanceHandle& handle, const KV3MemberName_t& member,
	CKV3TransferSaveContext* context)
{
	if (PushNewTable(context, context->CreateMember(member)))
	{
		SaveGraphInstanceHandle(handle, context);
		context->PopValue();
	}
}

void LoadGraphInstanceHandle(PulseGraphInstanceHandle& handle, CKV3TransferLoadContext* context)
{
	// Cleared first, so that the early returns below leave an empty handle and not the previous
	// one. A null value is accepted silently; another non-table is reported.
	handle.m_nGraphID = 0u;
	const KeyValues3* value = context->GetCurrentValue();
	if (!value || value->IsNull())
		return;
	if (!value->IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(value->GetType()));
		return;
	}
	const KeyValues3* id = Member(context, "m_nGraphID");
	// Read directly and not through MemberInt, which would clamp at 2147483647. An unsigned id
	// such as 3000000000 comes through whole this way.
	handle.m_nGraphID = id ? uint32(id->GetInt()) : 0u;
	// The mapping is the counterpart of the one in SaveGraphInstanceHandle. It is also asked when
	// the id was missing, with 0.
	if (auto* api = static_cast<IPulseInstanceLoadAPI*>(context->FindInterface(KV3TI_PulseInstanceLoad, true)))
		handle.m_nGraphID = api->MapGraphInstanceID(handle.m_nGraphID);
}

// Stores the three parts ResolveCursor needs: the graph instance, the cursor id and the yield
// token it compares.
void SaveCursorHandle(const PulseCursorHandle& handle, CKV3TransferSaveContext* context)
{
	SaveGraphInstanceHandleMember(handle.m_hGraph, "m_hGraph", context);
	context->SaveMemberInt32("m_nCursorID", handle.m_nCursorID.m_Value);
	context->SaveMemberInt32("m_nYieldToken", handle.m_nYieldToken.m_Value);
}

void LoadCursorHandle(PulseCursorHandle& handle, CKV3TransferLoadContext* context)
{
	KeyValues3* graph = Member(context, "m_hGraph");
	if (graph && PushLoaded(context, graph))
	{
		LoadGraphInstanceHandle(handle.m_hGraph, context);
		context->PopValue();
	}
	else
		handle.m_hGraph.m_nGraphID = 0u;
	// Missing numbers read as 0, so nothing of the handle's former contents remains after a load.
	handle.m_nCursorID = MemberInt(context, "m_nCursorID", 0);
	handle.m_nYieldToken = MemberInt(context, "m_nYieldToken", 0);
}

// ---- result set ----

void PulseCursorResultSet::Save(CKV3TransferSaveContext* context) const
{
	SaveList(m_Results.Base(), m_Results.Count(), "m_Results", context,
		[](const Result_t& result, CKV3TransferSaveContext* c) {
			c->SaveMemberInt32("m_nSubjectID", result.m_nCursorID.m_Value);
			c->SaveMemberInt32("m_nResult", int32(result.m_nResult));
		});
}

void PulseCursorResultSet::Load(CKV3TransferLoadContext* context)
{
	// Loading replaces the set; it does not merge with results already held.
	m_Results.RemoveAll();
	KeyValues3* array = Member(context, "m_Results");
	const int32 count = ArrayCount(array);
	for (int32 i = 0; i < count; ++i)
	{
		KeyValues3* element = array->GetArrayElement(i);
		// The remaining elements sit at the same depth and would be refused as well, so the loop
		// ends here.
		if (!PushLoaded(context, element))
			break;
		// Every element makes an entry; one that is no table stands for no subject.
		Result_t result{-1, PulseCursorExecResult_t::Succeeded};
		if (element->IsTable())
		{
			// Earlier saves named the subject "m_nCursorID" and the result by its name: both still read.
			const int32 older = MemberInt(context, "m_nCursorID", 0);
			// The newer name wins and the older one is its fallback. With only m_nCursorID = 5 the
			// subject is 5; if m_nSubjectID = 7 is there too, it is 7. A table with neither gives
			// 0.
			result.m_nCursorID = MemberInt(context, "m_nSubjectID", older);
		}
		if (const KeyValues3* value = Member(context, "m_nResult"))
		{
			// A number, or a string that matches no name, goes through NumberOf. An unknown string
			// thus ends as 0, the position of "Succeeded".
			const int32 named = value->GetType() == KV3_TYPE_STRING ? FindName(kResultNames, value->GetString()) : -1;
			result.m_nResult = PulseCursorExecResult_t(named >= 0 ? named : NumberOf(*value));
		}
		context->PopValue();
		m_Results.AddToTail(result);
	}
}

// ---- frames ----

bool SaveCursorFrame(const CPulseExecCursor& cursor, const PulseExecFrame& frame, CKV3TransferSaveContext* context)
{
	// The current table receives the frame. A false result can leave some members already written,
	// so the caller has to treat the whole cursor as not saved.
	const CPulseGraphDef* graph = cursor.GetGraphDef();
	if (!graph)
		return false;
	// Call sites are tried first, and LoadFrameOfCursor searches in the same order. Only a frame
	// that stands at no call site stores the suspension data below.
	if (const CPulse_CallInfo* call = graph->GetCallInfoForInstruction(frame.m_nChunkIndex, frame.m_nInstruction))
	{
		context->SaveMemberInt32("node_id", call->m_nEditorNodeID.m_Value);
		context->SaveMemberString("port_name", call->m_PortName.Get() ? call->m_PortName.Get() : "");
	}
	else
	{
		CPulseCell_BaseYieldingInflow* cell = nullptr;
		const CPulse_InvokeBinding* binding = YieldingInvokeAt(*graph, frame, &cell);
		if (!binding)
		{
			Warning("WARNING: Pulse failed to save yielded cursor - no yielding cell or landing pad (C%d:I%d)\n",
				frame.m_nChunkIndex.m_Value, frame.m_nInstruction);
			return false;
		}
		context->SaveMemberInt32("node_id", cell->m_nEditorNodeID.m_Value);
		context->SaveMemberString("port_name", binding->m_FuncName.Get() ? binding->m_FuncName.Get() : "");
		// Kept so that handles saved elsewhere still resolve: ResolveCursor rejects a cursor whose
		// token differs from the handle's.
		context->SaveMemberInt32("yield_token", cursor.GetYieldToken().m_Value);
		const int32 cancel =
			cursor.GetYieldState() ? int32(cursor.GetYieldState()->m_nRequestedCancel) : 0;
		if (cancel >= 0 && cancel < 4)
			context->SaveMemberString("requested_cancel", kCancelNames[cancel]);
		else
			context->SaveMemberInt32("requested_cancel", cancel);
		if (!PushNewTable(context, context->CreateMember("cell_info")))
			return false;
		const bool saved = GetYieldingCellHooks(cell).SaveCursorState(const_cast<CPulseExecCursor*>(&cursor),
			cursor.GetYieldCursorState(), context);
		// Popped before the result is looked at, so a failing cell does not leave its table as the
		// current value.
		context->PopValue();
		if (!saved)
			return false;
	}
	if (!PushNewTable(context, context->CreateMember("registers")))
		return false;
	const CPulse_Chunk* chunk = frame.m_pChunk;
	for (int32 i = 0; chunk && i < chunk->m_Registers.Count(); ++i)
	{
		const CPulse_RegisterInfo& info = chunk->m_Registers[i];
		const int32 reg = info.m_nReg.m_Value;
		// A register that is not live holds nothing the code after this point will read, and a
		// detached one or one without storage is skipped too. The load applies the same liveness
		// test, with the same arguments.
		if (!info.IsLiveAt(frame.m_nInstruction, false) || frame.IsDetached(reg) || !frame.GetRegister(reg))
			continue;
		// Stored under the origin name and not the register number, so the value finds its
		// register again after a recompile has renumbered them.
		KeyValues3* member = context->CreateMember(info.m_OriginName.AsMemberName());
		if (!member || !context->CheckDepth())
			continue;
		context->PushValue(member);
		info.m_Type.SaveValueToKV3(frame.GetRegister(reg), context);
		context->PopValue();
	}
	context->PopValue();
	return true;
}

namespace
{
// A caller frame on the stack only ever waits at a call site. One stored at a yielding cell comes from damaged
// state: it is placed at the cell's invocation (no call site, so the stack is dropped) without suspending the
// cursor there, which would end the suspension the active frame has just restored.
bool LoadFrameOfCursor(CPulseExecCursor& cursor, PulseExecFrame& frame, CKV3TransferLoadContext* context, bool caller)
{
	const CPulseGraphDef* graph = cursor.GetGraphDef();
	if (!graph)
		return false;
	// A missing node reads as -1 and goes through the ordinary search; if nothing matches, the
	// failure path below reports it.
	const PulseDocNodeID_t node = MemberInt(context, "node_id", -1);
	const KeyValues3* portValue = Member(context, "port_name");
	PulseSymbol_t port;
	MakePulseSymbol(port, portValue ? portValue->GetString() : "");
	PulseRuntimeChunkIndex_t chunk = -1;
	int32 instruction = -1;
	// If the current scope has places for this graph, they are searched in place of the graph's
	// own lists. Both ways go from node and port to a call site first and a yielding cell second.
	const CPulseFramePlaces* places = CPulseFramePlacesScope::PlacesFor(*graph);
	if (const CPulse_CallInfo* call = places ? FindPlacedCallInfo(*places, node, port) : graph->FindCallInfo(node, port))
	{
		// The numbers are taken from the graph now loaded, which is why the save does not need to
		// hold any.
		chunk = call->m_nSrcChunk;
		instruction = call->m_nSrcInstruction;
	}
	else
	{
		// The listener is told of both failures below, so each path has to test it for null before
		// use.
		auto* listener = static_cast<IPulseReloadListener*>(context->FindInterface(KV3TI_PulseReloadListener, true));
		CPulseCell_BaseYieldingInflow* cell = nullptr;
		const CPulse_InvokeBinding* binding = places ? FindPlacedYieldingInvoke(*places, node, port, &cell)
												   : FindYieldingInvoke(*graph, node, port, &cell);
		if (!binding)
		{
			if (listener)
				listener->OnCursorRestoreFailed(cursor.GetGraphInstance(), node);
			Warning("WARNING: Pulse failed to restore yielded cursor - no yielding cell or landing pad (%d:%s)\n",
				node.m_Value, port.Get() ? port.Get() : "");
			return false;
		}
		if (caller)
		{
			// Registers are not read on this path: LoadCursor will find no call site here and
			// discard the frame.
			frame.SetUp(binding->m_nSrcChunk, binding->m_nSrcInstruction, graph->GetChunk(binding->m_nSrcChunk));
			return true;
		}
		// The cursor must be suspended first, because the yield state filled in below is used
		// without a null check.
		cursor.YieldAt(cell);
		PulseCursorYieldState* state = cursor.EditYieldState();
		// Replaces whatever token the new suspension had with the saved one, so that handles
		// stored with the cursor match it again.
		state->m_nYieldToken = MemberInt(context, "yield_token", 0);
		PulseCursorCancelPriority_t cancel = PulseCursorCancelPriority_t::None;
		if (const KeyValues3* value = Member(context, "requested_cancel"))
			LoadCancelPriority(*value, &cancel);
		state->m_nRequestedCancel = cancel;
		KeyValues3* cellInfo = Member(context, "cell_info");
		bool loaded = false;
		// Without cell_info the cell's hook still runs, on a null value, and decides itself
		// whether that is enough to restore from.
		if (PushLoaded(context, cellInfo ? cellInfo : const_cast<KeyValues3*>(&KV3SharedNullValue())))
		{
			loaded = GetYieldingCellHooks(cell).LoadCursorState(&cursor, state->m_pCellCursorState, context);
			context->PopValue();
		}
		if (!loaded)
		{
			Warning("WARNING: Pulse failed to restore yielded cursor - error with cell state (%d:%s)\n",
				cell->m_nEditorNodeID.m_Value, cell->GetClassNameText());
			if (listener)
				listener->OnCursorRestoreFailed(cursor.GetGraphInstance(), node);
			// Takes back the YieldAt above; otherwise the cursor would stay suspended at a cell
			// whose state was not read.
			cursor.EndYield();
			return false;
		}
		chunk = binding->m_nSrcChunk;
		instruction = binding->m_nSrcInstruction;
	}
	// This comes before the registers because it provides their storage and sets m_pChunk. If
	// there is no chunk, the loop below has nothing to do.
	frame.SetUp(chunk, instruction, graph->GetChunk(chunk));
	KeyValues3* registers = Member(context, "registers");
	const CPulse_Chunk* code = frame.m_pChunk;
	for (int32 i = 0; code && i < code->m_Registers.Count(); ++i)
	{
		const CPulse_RegisterInfo& info = code->m_Registers[i];
		void* storage = frame.GetRegister(info.m_nReg.m_Value);
		// Registers that are not live here keep what SetUp gave them.
		if (!storage || !info.IsLiveAt(instruction, false))
			continue;
		// A register table that is neither a table nor null is damaged: each register read from it is reported
		// and read as missing.
		KeyValues3* value = nullptr;
		if (registers && registers->IsTable())
		{
			int hint = -1;
			value = registers->FindMember(info.m_OriginName.AsMemberName(), &hint);
		}
		else if (registers && !registers->IsNull())
			ReportTransferError(context, "Class data is a '%s', not a table\n",
				KV3BasicTypeToString(registers->GetType()));
		// A register missing from the save, for instance one added to the graph since, is loaded
		// from null, so its own type decides the resulting value.
		if (!PushLoaded(context, value ? value : const_cast<KeyValues3*>(&KV3SharedNullValue())))
			continue;
		info.m_Type.LoadValueFromKV3(storage, context);
		context->PopValue();
	}
	return true;
}
} // namespace

bool LoadCursorFrame(CPulseExecCursor& cursor, PulseExecFrame& frame, CKV3TransferLoadContext* context)
{
	// The active frame is the one that may suspend the cursor, hence caller is false.
	return LoadFrameOfCursor(cursor, frame, context, false);
}

// ---- the cursor ----

bool CPulseExecCursor::SaveCursor(CKV3TransferSaveContext* context) const
{
	// Only a suspended cursor has a place that can be stored, so a running one is refused before
	// anything is written.
	if (!IsYielded())
		return false;
	context->SaveMemberInt32("cursor_id", m_nCursorID.m_Value);
	context->SaveMemberInt32("parent_cursor_id", m_nParentCursorID.m_Value);
	if (!PushNewTable(context, context->CreateMember("active_frame")))
		return false;
	bool saved = SaveCursorFrame(*this, m_ActiveFrame, context);
	// Popped before the result is tested, to keep pushes and pops paired on failure. The stack
	// loop below does the same.
	context->PopValue();
	if (!saved)
		return false;
	KeyValues3* stack = context->CreateMember("stack");
	if (!stack)
		return false;
	stack->SetToEmptyArray();
	// Frames are written in stack order, and LoadCursor appends them in the order read, so the
	// order survives.
	for (const PulseExecFrame* frame : m_FrameStack)
	{
		if (!PushNewTable(context, stack->ArrayAddToTail()))
			return false;
		saved = SaveCursorFrame(*this, *frame, context);
		context->PopValue();
		if (!saved)
			return false;
	}
	// Unlike the frames, this part is optional: at the depth limit it is left out and the save
	// still succeeds.
	if (PushNewTable(context, context->CreateMember("system_state")))
	{
		if (g_pPulseSystem)
			g_pPulseSystem->SaveCursorSystemState(const_cast<CPulseExecCursor*>(this), context->GetCurrentValue());
		context->PopValue();
	}
	// Written only if the cursor has control storage. LoadCursor creates storage only when it
	// finds this member, so a cursor without it comes back without it.
	if (m_pControlStorage && PushNewTable(context, context->CreateMember("control_storage")))
	{
		SaveList(m_pControlStorage->m_ObserverCursors.Base(), m_pControlStorage->m_ObserverCursors.Count(),
			"observer_cursors", context, SaveCursorHandle);
		SaveList(m_pControlStorage->m_Tags.Base(), m_pControlStorage->m_Tags.Count(), "tags", context, SaveTag);
		if (PushNewTable(context, context->CreateMember("result_set")))
		{
			m_pControlStorage->m_ResultSet.Save(context);
			context->PopValue();
		}
		context->PopValue();
	}
	return true;
}

bool CPulseExecCursor::LoadCursor(CKV3TransferLoadContext* context)
{
	// A cursor that is not ready is left unchanged. Later failures can leave it partly filled, so
	// a false result means it must not be resumed.
	if (!IsReady())
		return false;
	m_nCursorID = MemberInt(context, "cursor_id", 0);
	m_nParentCursorID = MemberInt(context, "parent_cursor_id", 0);
	KeyValues3* active = Member(context, "active_frame");
	if (!PushLoaded(context, active ? active : const_cast<KeyValues3*>(&KV3SharedNullValue())))
		return false;
	const bool loaded = LoadCursorFrame(*this, m_ActiveFrame, context);
	context->PopValue();
	// Both tests are needed. An active frame stored at a call site loads successfully but never
	// suspends the cursor, and only the second test catches that.
	if (!loaded || !IsYielded())
		return false;
	KeyValues3* stack = Member(context, "stack");
	const int32 depth = ArrayCount(stack);
	const CPulseGraphDef* graph = GetGraphDef();
	// The list holds plain pointers, so the frames must be deleted before the list is emptied.
	const auto dropStack = [this]
	{
		for (PulseExecFrame* dropped : m_FrameStack)
			delete dropped;
		m_FrameStack.RemoveAll();
	};
	size_t stackBytes = 0;
	for (int32 i = 0; i < depth; ++i)
	{
		auto* frame = new PulseExecFrame();
		// Added before it is read, so that on an early return the frame is still held by the
		// cursor and not lost.
		m_FrameStack.AddToTail(frame);
		if (!PushLoaded(context, stack->GetArrayElement(i)))
			return false;
		const bool ok = LoadFrameOfCursor(*this, *frame, context, true);
		context->PopValue();
		if (!ok)
			return false;
		// A stacked frame must wait at a call site; otherwise the stack read so far is dropped.
		if (!graph->GetCallInfoForInstruction(frame->m_nChunkIndex, frame->m_nInstruction))
		{
			dropStack();
			// The count follows the frames actually held. Reading goes on after the drop: with
			// four frames and a bad one at index 1, those at 2 and 3 remain.
			stackBytes = 0;
			continue;
		}
		stackBytes += frame->GetHeldBytes();
		// Checked after each frame, so the excess is never more than one frame. With frames of 128
		// KB, 512 of them make exactly 64 MB and pass; the next one is refused.
		if (stackBytes > kMaxLoadedStackBytes)
		{
			::Warning("WARNING: Pulse failed to restore yielded cursor - stack frames need more than %d MB of "
					"registers (frame %d of %d)\n",
				int32(kMaxLoadedStackBytes >> 20), i, depth);
			dropStack();
			return false;
		}
	}
	if (g_pPulseSystem)
		g_pPulseSystem->LoadCursorSystemState(this, Member(context, "system_state"));
	KeyValues3* control = Member(context, "control_storage");
	if (control && PushLoaded(context, control))
	{
		PulseCursorControlStorage& storage = EnsureControlStorage();
		KeyValues3* observers = Member(context, "observer_cursors");
		const int32 observerCount = ArrayCount(observers);
		// Sized once, then each slot is cleared and read. An element that cannot be pushed stays
		// an empty handle, and the others keep their positions.
		storage.m_ObserverCursors.SetCount(observerCount);
		storage.m_ObserverLookup.Reset(); // the places are rewritten below
		for (int32 i = 0; i < observerCount; ++i)
		{
			storage.m_ObserverCursors[i] = PulseCursorHandle();
			if (PushLoaded(context, observers->GetArrayElement(i)))
			{
				LoadCursorHandle(storage.m_ObserverCursors[i], context);
				context->PopValue();
			}
		}
		KeyValues3* tags = Member(context, "tags");
		const int32 tagCount = ArrayCount(tags);
		storage.m_Tags.RemoveAll();
		for (int32 i = 0; i < tagCount; ++i)
		{
			// The reference is taken anew for each tag because adding another may move the array's
			// storage.
			PulseCursorTag& tag = storage.m_Tags[storage.m_Tags.AddToTail()];
			if (PushLoaded(context, tags->GetArrayElement(i)))
			{
				LoadTag(tag, context);
				context->PopValue();
			}
		}
		// The tags were written straight into the storage, so this call has to follow to announce
		// the change.
		OnTagsChanged();
		KeyValues3* results = Member(context, "result_set");
		// A missing result set is read as null, so Load still runs and empties the set.
		if (PushLoaded(context, results ? results : const_cast<KeyValues3*>(&KV3SharedNullValue())))
		{
			storage.m_ResultSet.Load(context);
			context->PopValue();
		}
		context->PopValue();
	}
	return true;
}
