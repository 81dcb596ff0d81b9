// The execution cursor: frames, suspension and resumption, completion, cancellation, tags, observers and child
// cursors.
#include <pulse_runtime_lib/pulsecursor.h>

#include "pulseschematable.h"

#include <atomic>
#include <cstdarg>
#include <new>
#include <unordered_map>
#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <cstring>
#include <plinth0/strtools_format.h>
#include <plinth0/strtools_text.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulseinterpreter.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulsestartup.h>

namespace
{
// Tells successive suspensions apart, process-wide; the first token is 1.
std::atomic<int32> g_nNextYieldToken{1};

// Relaxed ordering is enough because callers need only a number different from earlier ones; no
// other memory is published through the counter.
PulseCursorYieldToken_t TakeYieldToken()
{
	return g_nNextYieldToken.fetch_add(1, std::memory_order_relaxed);
}

bool LogEnabled(LoggingSeverity_t severity)
{
	return LoggingSystem_IsChannelEnabled(GetPulseLogChannel(), severity);
}

// The observer handle as the Pulse system's notification carries it: instance id above, cursor id below.
uint64 PackObserverHandle(const PulseCursorHandle& handle)
{
	// The casts to uint32 stop a negative cursor id from sign-extending over the graph half. Graph
	// 3 with cursor 5 packs to 0x0000000300000005. The yield token is not part of the packed
	// value.
	return (uint64(handle.m_hGraph.m_nGraphID.m_Value) << 32) | uint32(handle.m_nCursorID.m_Value);
}

// Finds the description of a register, or null when the chunk is null, the number has no offset
// entry, or no description names it. Callers may index m_RegisterOffsets with reg once this
// returns non-null.
const CPulse_RegisterInfo* FindRegisterInfo(const CPulse_Chunk* chunk, int32 reg)
{
	if (!chunk || reg < 0 || reg >= chunk->m_RegisterOffsets.Count())
		return nullptr;
	const int32 count = chunk->m_Registers.Count();
	// Tries the slot with the register's own number first, which hits when the descriptions are
	// stored in register order; the scan below serves chunks that are ordered otherwise or have
	// gaps.
	if (reg < count && chunk->m_Registers[reg].m_nReg.m_Value == reg)
		return &chunk->m_Registers[reg];
	for (int32 i = 0; i < count; ++i)
		if (chunk->m_Registers[i].m_nReg.m_Value == reg)
			return &chunk->m_Registers[i];
	return nullptr;
}

// Kinds whose value is its bytes: any bit pattern is a valid value and nothing is owned.
bool IsPlainValueKind(int32 kind)
{
	// A kind that isn't listed counts as owning, so a new kind is treated with care until it is
	// added here. Listing a kind that holds a pointer or a count would wrongly mark its registers
	// as plain bytes in PulseExecFrame::SetUp.
	switch (kind)
	{
	case PVAL_BOOL:
	case PVAL_INT:
	case PVAL_FLOAT:
	case PVAL_VEC2:
	case PVAL_VEC3:
	case PVAL_QANGLE:
	case PVAL_VEC3_WORLDSPACE:
	case PVAL_VEC4:
	case PVAL_TRANSFORM:
	case PVAL_TRANSFORM_WORLDSPACE:
	case PVAL_COLOR_RGB:
	case PVAL_GAMETIME:
	case PVAL_EHANDLE:
	case PVAL_SNDEVT_GUID:
	case PVAL_OPAQUE_HANDLE:
	case PVAL_TYPESAFE_INT:
	case PVAL_SCHEMA_ENUM:
	case PVAL_LUMIRA_PANEL_HANDLE:
	case PVAL_TEST_HANDLE:
	case PVAL_TYPESAFE_INT64: return true;
	default: return false;
	}
}

// The base behaviour of a yielding cell that brings no hooks of its own.
class CBaseYieldingCellHooks final : public IPulseYieldingCellHooks
{
};
CBaseYieldingCellHooks g_DefaultYieldingHooks;
} // namespace

// ---- yielding-cell hooks ----

void IPulseYieldingCellHooks::OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t)
{
	// A Canceled result without a connected resume point makes CompleteYield complete the cursor
	// at once, and that can delete it. Code that triggers an abort must not touch the cursor
	// afterwards.
	cursor->CompleteYield(PulseCursorExecResult_t::Canceled, CPulse_ResumePoint(), nullptr);
}
bool IPulseYieldingCellHooks::OnObservedCursorFinished(CPulseExecCursor*, PulseCursorID_t, PulseCursorExecResult_t)
{
	return false;
}
void IPulseYieldingCellHooks::OnWake(CPulseExecCursor*, int32, int32) {}
bool IPulseYieldingCellHooks::OnObservableChanged(CPulseExecCursor*, const PulseSymbol_t&, int32)
{
	return false;
}
bool IPulseYieldingCellHooks::SaveCursorState(CPulseExecCursor*, const void*, CKV3TransferSaveContext*)
{
	return true;
}
bool IPulseYieldingCellHooks::LoadCursorState(CPulseExecCursor*, void*, CKV3TransferLoadContext*)
{
	return true;
}

// Saves the variable's value before cutting the variable loose. The copy is skipped when the type,
// the storage or the destination is missing, but the detach happens in every case.
void IPulseCursorInstance::DetachVariableInto(PulseRuntimeVarIndex_t var, void* destination)
{
	const CPulseGraphDef* graph = GetGraphDef();
	const CPulseValueFullType* type = graph ? graph->GetVariableType(var) : nullptr;
	const void* storage = GetVariableStorage(var);
	// The copy has to come before DetachVariable, while the storage looked up above is still the
	// variable's own.
	if (type && storage && destination)
		type->CopyValue(storage, destination);
	DetachVariable(var);
}

// Gives a usable hooks object for every input, a null cell included, so callers invoke hooks
// without testing. The fallback is one shared object, which works because it carries no state.
IPulseYieldingCellHooks& GetYieldingCellHooks(const CPulseCell_BaseYieldingInflow* cell)
{
	if (IPulseYieldingCellHooks* hooks = cell ? const_cast<CPulseCell_BaseYieldingInflow*>(cell)->GetOwnYieldingHooks()
											  : nullptr)
		return *hooks;
	return g_DefaultYieldingHooks;
}

// ---- handles ----

PulseGraphInstanceHandle PulseGraphInstanceHandle::Make(const IPulseCursorInstance* instance)
{
	PulseGraphInstanceHandle handle;
	if (instance)
		handle.m_nGraphID = instance->GetInstanceID();
	return handle;
}

CBasePulseGraphInstance* PulseGraphInstanceHandle::Resolve() const
{
	// Graph id 0 stands for no graph. The handle keeps an id and no pointer, so the instance is
	// looked up again on each call and the result should be tested for null.
	if (m_nGraphID.m_Value == 0 || !g_pPulseSystem)
		return nullptr;
	return g_pPulseSystem->FindGraphInstance(m_nGraphID.m_Value);
}

PulseCursorHandle PulseCursorHandle::Make(const CPulseExecCursor* cursor)
{
	PulseCursorHandle handle;
	if (!cursor)
		return handle;
	handle.m_hGraph = PulseGraphInstanceHandle::Make(cursor->GetCursorInstance());
	handle.m_nCursorID = cursor->GetCursorID();
	// YieldAt and CompleteYield each draw a new token, so a handle made during an earlier wait
	// carries a different token from one made now, even for the same cursor id.
	handle.m_nYieldToken = cursor->GetYieldToken();
	return handle;
}

// ---- frames ----

PulseExecFrame::~PulseExecFrame()
{
	Release();
}

// Destroys the register values, then frees the block if it came from the heap. m_pChunk must still
// be the chunk that constructed the registers, which is why SetUp calls this before it changes the
// chunk.
void PulseExecFrame::Release()
{
	if (m_pChunk && m_pRegisters)
		m_pChunk->DestructRegisters(m_pRegisters);
	// Small blocks live inside the frame and must not be deleted. The alignment given here has to
	// match the one used by the allocation in SetUp.
	if (m_pRegisters && m_pRegisters != m_InlineRegisters)
		::operator delete(m_pRegisters, std::align_val_t(16));
	m_pRegisters = nullptr;
	m_nRegisterBytes = 0;
}

// Points the frame at an instruction and makes its registers fit the chunk. A change of chunk
// destroys the old values and constructs new ones; a null chunk leaves the frame with no
// registers.
void PulseExecFrame::SetUp(PulseRuntimeChunkIndex_t chunkIndex, int32 instruction, const CPulse_Chunk* chunk)
{
	m_nInstruction = instruction;
	// Staying in the same chunk moves only the instruction: register values, detached bits and the
	// return value are kept. CompleteYield and CopyFrom rely on this early exit being harmless.
	// Chunk index -1 never takes it.
	if (chunkIndex.m_Value != -1 && chunkIndex.m_Value == m_nChunkIndex.m_Value && chunk == m_pChunk)
		return;
	m_ReturnValue.Reset();
	Release();
	m_nChunkIndex = chunkIndex;
	m_pChunk = chunk;
	m_InlineDetached = 0;
	m_ExtraDetached.RemoveAll();
	m_Layout.RemoveAll();
	m_pLayout = nullptr;
	m_nLayoutCount = 0;
	if (!chunk)
		return;
	const int32 bytes = chunk->m_nRegisterBlockSize;
	// A block that fits the inline array needs no allocation; a larger one comes from the heap
	// with 16-byte alignment. Release tells the two apart by comparing the pointer with the inline
	// array.
	m_pRegisters = bytes <= int32(sizeof(m_InlineRegisters))
		? m_InlineRegisters
		: static_cast<uint8*>(::operator new(size_t(bytes), std::align_val_t(16)));
	m_nRegisterBytes = bytes;
	chunk->ConstructRegisters(m_pRegisters);
	const int32 count = GetRegisterCount();
	// Each register gets one packed word, so its offset, size and ownership can be read without
	// searching the descriptions again.
	m_Layout.SetCount(count);
	for (int32 reg = 0; reg < count; ++reg)
	{
		const CPulse_RegisterInfo* info = FindRegisterInfo(chunk, reg);
		const PulseValueTypeInfo_t* kind = info ? GetPulseValueTypeInfo(info->m_Type.GetType()) : nullptr;
		// An unknown register or kind gets the size 0x7FFF, the largest value that the 15-bit
		// field can hold.
		const uint32 size = kind ? uint32(kind->m_nSize) & 0x7FFFu : 0x7FFFu;
		const uint32 owning = info && !IsPlainValueKind(info->m_Type.GetType()) ? 0x80000000u : 0u;
		// Bit 31 marks an owning kind, bits 16 to 30 hold the size and the low 16 bits the offset.
		// A plain 8-byte value at offset 24 gives 0x00080018; an owning one of the same size and
		// place gives 0x80080018.
		m_Layout[reg] = owning | (size << 16) | chunk->m_RegisterOffsets[reg].m_Value;
	}
	m_pLayout = m_Layout.Base();
	m_nLayoutCount = count;
	// The first 64 detached bits sit in m_InlineDetached and the rest in whole extra words,
	// rounded up: 65 registers need (1 + 63) / 64 = 1 word, 128 still need 1, and 129 need 2.
	if (count > 64)
	{
		m_ExtraDetached.SetCount((count - 64 + 63) / 64);
		for (uint64& word : m_ExtraDetached)
			word = 0;
	}
}

// Makes this frame a separate copy of another's position, registers and detached bits. SetUp runs
// first so that the target registers are constructed before values are copied over them. The
// return value is not carried over.
void PulseExecFrame::CopyFrom(const PulseExecFrame& other)
{
	if (&other == this)
		return;
	SetUp(other.m_nChunkIndex, other.m_nInstruction, other.m_pChunk);
	if (m_pChunk && other.m_pRegisters)
		m_pChunk->CopyRegisters(other.m_pRegisters, m_pRegisters);
	m_InlineDetached = other.m_InlineDetached;
	m_ExtraDetached.CopyArray(other.m_ExtraDetached.Base(), other.m_ExtraDetached.Count());
}

size_t PulseExecFrame::GetHeldBytes() const
{
	// An inline register block is already counted in sizeof(*this), so only a heap block is added.
	const size_t block = m_pRegisters && m_pRegisters != m_InlineRegisters ? size_t(m_nRegisterBytes) : 0;
	return sizeof(*this) + block + size_t(m_nLayoutCount) * sizeof(uint32) +
		size_t(m_ExtraDetached.Count()) * sizeof(uint64);
}

int32 PulseExecFrame::GetRegisterCount() const
{
	return m_pChunk ? m_pChunk->m_RegisterOffsets.Count() : 0;
}

// Gives the address of a register's value, or null for a register without a description. The
// address holds only until SetUp moves the frame to another chunk or the frame is released.
void* PulseExecFrame::GetRegister(int32 reg) const
{
	if (!FindRegisterInfo(m_pChunk, reg))
		return nullptr;
	return m_pRegisters + m_pChunk->m_RegisterOffsets[reg].m_Value;
}

const CPulse_RegisterInfo* PulseExecFrame::GetRegisterInfo(int32 reg) const
{
	return FindRegisterInfo(m_pChunk, reg);
}

const CPulseValueFullType* PulseExecFrame::GetRegisterType(int32 reg) const
{
	const CPulse_RegisterInfo* info = FindRegisterInfo(m_pChunk, reg);
	return info ? &info->m_Type : nullptr;
}

bool PulseExecFrame::IsDetached(int32 reg) const
{
	if (!IsValidRegister(reg))
		return false;
	if (reg < 64)
		return (m_InlineDetached >> reg) & 1;
	// Register 70 becomes bit 6 of the first extra word; register 128 becomes bit 0 of the second.
	// SetDetached uses the same split, and the two must stay in step.
	const int32 bit = reg - 64;
	return (m_ExtraDetached[bit / 64] >> (bit % 64)) & 1;
}

void PulseExecFrame::SetDetached(int32 reg, bool detached)
{
	if (!IsValidRegister(reg))
		return;
	uint64* word = &m_InlineDetached;
	int32 bit = reg;
	if (reg >= 64)
	{
		word = &m_ExtraDetached[(reg - 64) / 64];
		bit = (reg - 64) % 64;
	}
	// The 1 is widened to 64 bits before the shift, since bit can be as high as 63.
	if (detached)
		*word |= uint64(1) << bit;
	else
		*word &= ~(uint64(1) << bit);
}

// ---- result set ----

void PulseCursorResultSet::Add(PulseCursorID_t cursor, PulseCursorExecResult_t result)
{
	// OngoingNotify says that something changed on a cursor that is still going, so it is not an
	// outcome and is not recorded.
	if (result == PulseCursorExecResult_t::OngoingNotify)
		return;
	m_Results.AddToTail(Result_t{cursor, result});
}

// Its stored form is its own (SaveCursor, LoadCursor); the class is known by name and never made by it.
PULSE_BEGIN_CLASS(CPulseExecCursor)
SCHEMA_CLASS_FLAGS(0, SCHEMA_CF_ALLOW_ALLOC)
SCHEMA_END_CLASS()

const SchemaClassBinding* CPulseExecCursor::GetSchemaBinding() const
{
	return Schema_StaticBinding();
}

// ---- construction ----

CPulseExecCursor::CPulseExecCursor(IPulseCursorInstance* instance, const CPulseExecCursor* startedBy)
	: m_pInstance(instance), m_nCursorID(instance->AllocateCursorId())
{
	// The parent is kept by id, not by pointer, so it may be deleted while the child lives on.
	if (startedBy)
		m_nParentCursorID = startedBy->m_nCursorID;
	if (LogEnabled(LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(), "Cursor[ ptr:%p | id:%d | graph:%p ]: CPulseExecCursor()\n",
			static_cast<void*>(this), m_nCursorID.m_Value, static_cast<void*>(m_pInstance));
}

CPulseExecCursor::~CPulseExecCursor()
{
	// Ending a wait comes first: it takes the cursor off the instance's suspended list and gives
	// the cell its state back. This and the criteria release go through m_pInstance, so the
	// instance must outlive its cursors.
	EndYield();
	// Criteria blocks still pending go back to the cells that made them.
	ReleaseRequirementCriteria();
	delete m_pControlStorage;
	m_pControlStorage = nullptr;
	if (LogEnabled(LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(), "Cursor[ ptr:%p | id:%d | graph:%p ]: ~CPulseExecCursor()\n",
			static_cast<void*>(this), m_nCursorID.m_Value, static_cast<void*>(m_pInstance));
	delete m_pHostInterfaces;
	for (PulseExecFrame* frame : m_FrameStack)
		delete frame;
	m_FrameStack.RemoveAll();
}

const CPulseGraphDef* CPulseExecCursor::GetGraphDef() const
{
	return m_pInstance->GetGraphDef();
}

CBasePulseGraphInstance* CPulseExecCursor::GetGraphInstance()
{
	return m_pInstance->GetBaseGraphInstance();
}

CBasePulseGraphInstance* CPulseExecCursor::GetOwningGraphInstance()
{
	return m_pInstance->GetBaseGraphInstance();
}

// The storage for tags, observers and results is made on first use. Other methods read a null
// pointer as no tags and no observers, so code that only asks should test the pointer and not call
// this.
PulseCursorControlStorage& CPulseExecCursor::EnsureControlStorage()
{
	if (!m_pControlStorage)
		m_pControlStorage = new PulseCursorControlStorage();
	return *m_pControlStorage;
}

PulseCursorResultSet& CPulseExecCursor::GetResultSet()
{
	return EnsureControlStorage().m_ResultSet;
}

// ---- the log face ----

namespace
{
// "(debug)" in grey, carrying the editor link of the node as log metadata.
void LogWithLink(CPulseExecCursor* cursor, LoggingSeverity_t severity, const char* prefix, const char* text)
{
	const LoggingChannelID_t channel = GetPulseLogChannel();
	if (!LoggingSystem_IsChannelEnabled(channel, severity))
		return;
	const PulseGraphInstanceID_t graph = cursor->GetCursorInstance()->GetInstanceID();
	// A frame without a valid instruction gives node -1, which the unsigned format below prints as
	// 4294967295.
	const PulseDocNodeID_t node = cursor->GetFrameNodeId(cursor->GetActiveFrame());
	char command[96];
	Z_snprintf(command, int(sizeof(command)), "pulse_open_graph_id %u %u", graph.m_Value, uint32(node.m_Value));
	uint8 payload[4 + sizeof(command)];
	const uint32 kind = 0x2000000u;
	// The payload is a 4-byte kind followed by the command with its terminating zero. For graph 7
	// and node 12 the command "pulse_open_graph_id 7 12" has 24 characters, so 4 + 25 = 29 bytes
	// are handed over.
	std::memcpy(payload, &kind, 4);
	const size_t length = std::strlen(command) + 1;
	std::memcpy(payload + 4, command, length);
	LoggingMetaData_t meta;
	meta.SetTypeTag("CmdLinkA");
	meta.SetData(payload, uint32(4 + length));
	// One visible line is logged in four pieces so that the link metadata covers only "(debug)".
	// The text goes in as an argument to "%s", so percent signs in it are printed as they are.
	LoggingSystem_LogDirect(channel, severity, prefix);
	LoggingSystem_LogEx(channel, severity, __FILE__, __LINE__, __func__, &meta, Color(127, 127, 127, 255), "(debug)");
	LoggingSystem_LogEx(channel, severity, __FILE__, __LINE__, __func__, nullptr, Color(), ": %s", text);
	LoggingSystem_LogDirect(channel, severity, "\n");
}
} // namespace

void CPulseExecCursor::PulseDebugLog(const char* format, ...)
{
	CBufferString text;
	va_list args;
	va_start(args, format);
	text.AppendFormatV(format, args);
	va_end(args);
	// The debug listener hears the message even when the log channel is switched off, because the
	// channel test is made later, in LogWithLink.
	if (IPulseDebugListener* listener = m_pInstance->GetDebugListener())
		listener->OnDebugLog(this, text.Get());
	LogWithLink(this, LS_MESSAGE, "PulseDebugLog ", text.Get());
}

void CPulseExecCursor::PulseWarningLog(const char* format, ...)
{
	CBufferString text;
	va_list args;
	va_start(args, format);
	text.AppendFormatV(format, args);
	va_end(args);
	// The text is fully formatted by now; Warning takes it as plain text and formats nothing
	// again.
	Warning(text.Get());
}

void CPulseExecCursor::Warning(const char* text)
{
	if (IPulseDebugListener* listener = m_pInstance->GetDebugListener())
		listener->OnWarningLog(this, text);
	LogWithLink(this, LS_WARNING, "PulseWarningLog ", text);
	// The last warning is kept with the node that was active when it was raised; a later one
	// replaces it.
	SetPendingWarning(GetFrameNodeId(m_ActiveFrame), text);
}

void CPulseExecCursor::Debug(const char* text)
{
	// Passing the text through "%s" keeps percent signs in it from being read as format
	// directives.
	PulseDebugLog("%s", text);
}

void CPulseExecCursor::SetPendingWarning(int32 nodeId, const char* text)
{
	m_nPendingWarningNode = nodeId;
	m_PendingWarningText.Set(text ? text : "");
}

// Maps a frame's current instruction to the editor node it came from. The result is -1 when the
// frame has no chunk or the instruction lies outside the table; ReportNodeResult ignores that
// value.
PulseDocNodeID_t CPulseExecCursor::GetFrameNodeId(const PulseExecFrame& frame) const
{
	const CPulse_Chunk* chunk = frame.m_pChunk;
	if (!chunk || frame.m_nInstruction < 0 || frame.m_nInstruction >= chunk->m_InstructionEditorIDs.Count())
		return -1;
	return chunk->m_InstructionEditorIDs[frame.m_nInstruction];
}

bool CPulseExecCursor::NotifyObserver(PulseCursorID_t subject, PulseCursorExecResult_t result)
{
	// A cursor that isn't waiting at a cell has nobody to pass the news to, so the notification is
	// dropped and false is returned.
	CPulseCell_BaseYieldingInflow* cell = GetYieldingCell();
	if (!cell)
		return false;
	if (LogEnabled(LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(),
			"Cursor[ ptr:%p | id:%d | graph:%p ]: Observer notifying cell ptr:%p id:%d of result:%d from Subject:%d\n",
			static_cast<void*>(this), m_nCursorID.m_Value, static_cast<void*>(m_pInstance),
			static_cast<void*>(cell), cell->m_nEditorNodeID.m_Value, int32(result), subject.m_Value);
	return GetYieldingCellHooks(cell).OnObservedCursorFinished(this, subject, result);
}

void CPulseExecCursor::WakeYieldingCell(int32 a, int32 b)
{
	if (CPulseCell_BaseYieldingInflow* cell = GetYieldingCell())
		GetYieldingCellHooks(cell).OnWake(this, a, b);
}

PulseSymbol_t CPulseExecCursor::GetClockName()
{
	PulseSymbol_t clock;
	// The call is made only for its out parameter; the time that it returns is ignored.
	m_pInstance->GetCurrentTime(&clock);
	return clock;
}

// ---- suspension ----

void CPulseExecCursor::YieldAt(CPulseCell_BaseYieldingInflow* cell)
{
	// A wait that is still open is closed first; otherwise its yield state and the old cell's
	// state would leak when m_pYieldState is overwritten.
	if (IsYielded())
		EndYield();
	m_nState = PULSE_CURSOR_YIELDED;
	m_pYieldState = new PulseCursorYieldState();
	m_pYieldState->m_pCell = cell;
	m_pYieldState->m_pCellCursorState = cell ? cell->CreateCursorState() : nullptr;
	m_pYieldState->m_nYieldToken = TakeYieldToken();
	// The cursor is registered only once its cell, cell state and token are in place, so the
	// instance never receives a half-built wait.
	m_pInstance->AddSuspendedCursor(this);
	if (LogEnabled(LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(), "Cursor[ ptr:%p | id:%d | graph:%p ]: Yielded at cell ptr:%p id:%d\n",
			static_cast<void*>(this), m_nCursorID.m_Value, static_cast<void*>(m_pInstance), static_cast<void*>(cell),
			cell ? cell->m_nEditorNodeID.m_Value : -1);
}

// Tears down the wait and leaves the cursor ready. It does nothing when the cursor isn't
// suspended, so the destructor, Resume and CompleteCursor can call it freely.
void CPulseExecCursor::EndYield()
{
	if (!IsYielded())
		return;
	// The system and the instance are told while the yield state is still attached, so they can
	// still read the cell and token of the wait that is ending.
	if (g_pPulseSystem)
		g_pPulseSystem->OnCursorYieldEnded(this);
	m_pInstance->RemoveSuspendedCursor(this);
	PulseCursorYieldState* state = m_pYieldState;
	// The pointer is cleared before the cell's DestroyCursorState runs, so code reached from there
	// can't find state that is being destroyed. The cell must get back exactly what its
	// CreateCursorState gave.
	m_pYieldState = nullptr;
	if (state->m_pCell)
		state->m_pCell->DestroyCursorState(state->m_pCellCursorState);
	delete state;
	m_nState = PULSE_CURSOR_READY;
}

// Ends a wait in one of two ways: it completes the cursor at once, or it leaves the cursor
// suspended with a resume pending. True means a resume is pending. After false the cursor may
// already be deleted, so the caller must not use it.
bool CPulseExecCursor::CompleteYield(PulseCursorExecResult_t result, const CPulse_OutflowConnection& resumeAt,
	CPulseArgumentList* values)
{
	if (!m_pYieldState)
		return false;
	// CancelOnSucceeded lets the cell work undisturbed and takes effect here, turning its success
	// into a cancellation. A failure isn't touched by it.
	if (result == PulseCursorExecResult_t::Succeeded &&
		m_pYieldState->m_nRequestedCancel == PulseCursorCancelPriority_t::CancelOnSucceeded)
	{
		CompleteCursor(PulseCursorExecResult_t::Canceled);
		return false;
	}
	// Canceled or failed work with no outflow to follow has nothing left to run. With a connected
	// outflow the cursor carries on there instead, so a graph can react to the outcome.
	if ((result == PulseCursorExecResult_t::Canceled || result == PulseCursorExecResult_t::Failed) &&
		!resumeAt.IsConnected())
	{
		CompleteCursor(result);
		return false;
	}
	// The values are written into the destination's registers now, because the resume scheduled
	// below carries only the connection. SetUp must come first, so that the write lands in the
	// registers of the destination chunk.
	if (resumeAt.IsConnected() && values && !resumeAt.m_OutflowRegisterMap.m_Outparams.IsNull())
	{
		const CPulseGraphDef* graph = GetGraphDef();
		m_ActiveFrame.SetUp(resumeAt.m_nDestChunk, resumeAt.m_nInstruction,
			graph ? graph->GetChunk(resumeAt.m_nDestChunk) : nullptr);
		WriteArgumentsToRegisters(m_ActiveFrame, resumeAt.m_OutflowRegisterMap.m_Outparams, values);
	}
	// The fresh token tells the pending resume apart from the wait that just ended. The stored
	// result lets RequestCancel decide whether a late cancel still matters.
	m_pYieldState->m_nYieldToken = TakeYieldToken();
	m_pYieldState->m_bResumePending = true;
	m_pYieldState->m_nPendingResult = result;
	if (g_pPulseSystem)
	{
		CPulse_ResumePoint point;
		static_cast<CPulse_OutflowConnection&>(point) = resumeAt;
		g_pPulseSystem->ScheduleCursorResume(this, point);
	}
	return true;
}

// Continues a suspended cursor, at the connection if there is one and otherwise after the flow
// that ended. The cursor can be deleted before this returns.
void CPulseExecCursor::Resume(const CPulse_OutflowConnection& at)
{
	if (LogEnabled(LS_DETAILED))
	{
		CPulseCell_BaseYieldingInflow* cell = GetYieldingCell();
		Log_Detailed(GetPulseLogChannel(), "Cursor[ ptr:%p | id:%d | graph:%p ]: Resumed from cell ptr:%p id:%d\n",
			static_cast<void*>(this), m_nCursorID.m_Value, static_cast<void*>(m_pInstance), static_cast<void*>(cell),
			cell ? cell->m_nEditorNodeID.m_Value : -1);
	}
	EndYield();
	if (!at.IsConnected())
	{
		// If EndFlow leaves the cursor ready, the active frame is read after it and running goes
		// on one instruction further: a frame standing at 7 continues at 8.
		EndFlow();
		if (IsReady())
			RunCursor(m_ActiveFrame.m_nChunkIndex, m_ActiveFrame.m_nInstruction + 1);
	}
	else
		RunCursor(at.m_nDestChunk, at.m_nInstruction);
	// This must stay the last statement, since it deletes the cursor unless it yielded again or is
	// still running.
	RetireIfDone();
}

// ---- completion ----

void CPulseExecCursor::AnnounceCompletion(PulseCursorExecResult_t result)
{
	if (LogEnabled(LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(), "Cursor[ ptr:%p | id:%d | graph:%p ]: Completed with result:%d\n",
			static_cast<void*>(this), m_nCursorID.m_Value, static_cast<void*>(m_pInstance), int32(result));
	if (!m_pControlStorage)
		return;
	m_pControlStorage->m_nCompletionResult = result;
	if (!g_pPulseSystem)
		return;
	// A copy: an observer may change this cursor's list while it is told.
	CUtlVector<PulseCursorHandle> observers;
	observers.CopyArray(m_pControlStorage->m_ObserverCursors.Base(), m_pControlStorage->m_ObserverCursors.Count());
	for (const PulseCursorHandle& observer : observers)
		g_pPulseSystem->NotifyCursorObserver(m_nCursorID.m_Value, PackObserverHandle(observer), int32(result));
}

// Marks the cursor completed and announces it, once; later calls do nothing. Only a cursor that
// was suspended is released here, so a caller holding a suspended cursor must treat its pointer as
// gone.
void CPulseExecCursor::CompleteCursor(PulseCursorExecResult_t result)
{
	if (IsCompleted())
		return;
	if (!IsYielded())
	{
		// The cursor isn't released on this path because the code that drives it still uses it:
		// StartCursorAtOutflow reads the result and then releases the child, and Resume retires
		// the cursor itself.
		m_nState = PULSE_CURSOR_COMPLETED;
		AnnounceCompletion(result);
		return;
	}
	EndYield();
	// EndYield leaves the state at ready, so the completed state has to be set after it.
	m_nState = PULSE_CURSOR_COMPLETED;
	AnnounceCompletion(result);
	RetireIfDone();
}

void CPulseExecCursor::RetireIfDone()
{
	ReleaseIfFinished();
}

// Deletes the cursor unless it is suspended or running; a cursor that is merely ready counts as
// finished too. After true the pointer is dead. Cursors must therefore be allocated with new.
bool CPulseExecCursor::ReleaseIfFinished()
{
	if (IsYielded() || IsRunning())
		return false;
	// The retirement is recorded before the delete, while the cursor can still be read.
	if (m_pInstance->HasDebugListener())
		m_pInstance->MarkCursorRetired(this);
	delete this;
	return true;
}

// ---- cancellation ----

void CPulseExecCursor::RequestCancel(PulseCursorCancelPriority_t priority)
{
	if (!m_pYieldState || priority == PulseCursorCancelPriority_t::None)
		return;
	// The cell has already finished, so its abort hook isn't asked. A pending success is turned
	// into a cancellation, while a pending failure or cancellation is left to run its outflow.
	if (m_pYieldState->m_bResumePending)
	{
		if (m_pYieldState->m_nPendingResult == PulseCursorExecResult_t::Succeeded)
			CompleteCursor(PulseCursorExecResult_t::Canceled);
		return;
	}
	// A request can only rise in priority by numeric value. Repeating the same one or sending a
	// lower one does nothing, so the cell isn't aborted twice for one level.
	if (int32(priority) <= int32(m_pYieldState->m_nRequestedCancel))
		return;
	// The priority is stored before the hook runs, so the hook can read it through
	// GetRequestedCancel.
	m_pYieldState->m_nRequestedCancel = priority;
	if (priority != PulseCursorCancelPriority_t::CancelOnSucceeded)
		GetYieldingCellHooks(m_pYieldState->m_pCell).OnCursorAbort(this, priority);
}

bool CPulseExecCursor::GetRequestedCancel(PulseCursorCancelPriority_t* out) const
{
	if (!m_pYieldState)
		return false;
	const PulseCursorCancelPriority_t priority = m_pYieldState->m_nRequestedCancel;
	// CancelOnSucceeded is reported as no request, because the cell is meant to go on with its
	// work. The out value is left untouched whenever false is returned.
	if (priority != PulseCursorCancelPriority_t::SoftCancel && priority != PulseCursorCancelPriority_t::HardCancel)
		return false;
	if (out)
		*out = priority;
	return true;
}

bool CPulseExecCursor::IsYieldedAtCell(const CPulseCell_BaseYieldingInflow* cell) const
{
	// Compares the cell's address. IsYieldedAtCellId compares editor node ids instead, which two
	// cells may share, so it can match more than one cell.
	return IsYielded() && m_pYieldState && m_pYieldState->m_pCell == cell;
}

bool CPulseExecCursor::IsYieldedAtCellId(PulseDocNodeID_t node) const
{
	return IsYielded() && m_pYieldState && m_pYieldState->m_pCell &&
		m_pYieldState->m_pCell->m_nEditorNodeID.m_Value == node.m_Value;
}

// ---- tags ----

void CPulseExecCursor::AddTag(const char* name, const CPulseVariant& value, int32 inherit)
{
	PulseCursorControlStorage& storage = EnsureControlStorage();
	PulseSymbol_t symbol;
	MakePulseSymbol(symbol, name);
	for (PulseCursorTag& tag : storage.m_Tags)
		if (PulseSymbolEquals(tag.m_Name, symbol) && tag.m_Value.Equals(value, false))
		{
			// The inherit flag can be switched on by a repeated add but never off: adding the same
			// pair with 0 and then 1 leaves one inheritable tag, and so does 1 and then 0.
			tag.m_bChildCursorsShouldInherit = tag.m_bChildCursorsShouldInherit || inherit != 0;
			return;
		}
	PulseCursorTag& tag = storage.m_Tags[storage.m_Tags.AddToTail()];
	tag.m_Name = symbol;
	tag.m_Value = value;
	tag.m_bChildCursorsShouldInherit = inherit != 0;
	OnTagsChanged();
	if (m_pInstance->HasDebugListener())
		m_pInstance->MarkTagAdded(this, symbol.Get());
}

bool CPulseExecCursor::HasTag(const char* name, const CPulseVariant& value)
{
	if (!m_pControlStorage)
		return false;
	PulseSymbol_t symbol;
	MakePulseSymbol(symbol, name);
	return HasTagSymbol(symbol, value);
}

bool CPulseExecCursor::HasTagSymbol(const PulseSymbol_t& name, const CPulseVariant& value) const
{
	if (!m_pControlStorage)
		return false;
	for (const PulseCursorTag& tag : m_pControlStorage->m_Tags)
		if (PulseSymbolEquals(tag.m_Name, name) && tag.m_Value.Equals(value, false))
			return true;
	return false;
}

void CPulseExecCursor::OnTagsChanged()
{
	// Only a suspended cursor is registered with its instance, so tag changes at other times have
	// nothing to update.
	if (!IsYielded())
		return;
	if (CBasePulseGraphInstance* instance = m_pInstance->GetBaseGraphInstance())
		instance->RetagSuspendedCursor(this);
}

void CPulseExecCursor::RemoveTag(const char* name, const CPulseVariant& value)
{
	if (!m_pControlStorage)
		return;
	PulseSymbol_t symbol;
	MakePulseSymbol(symbol, name);
	CUtlVectorFixedGrowable<PulseCursorTag, 4>& tags = m_pControlStorage->m_Tags;
	// The search runs from the tail and stops at the first match, so one call removes one tag, the
	// latest. Equal copies can exist, since InheritTags appends without looking for duplicates.
	for (int32 i = tags.Count() - 1; i >= 0; --i)
	{
		if (!PulseSymbolEquals(tags[i].m_Name, symbol) || !tags[i].m_Value.Equals(value, false))
			continue;
		// The name is copied out because the list entry is gone by the time the debug listener's
		// mark is made.
		const PulseSymbol_t removed = tags[i].m_Name;
		tags.Remove(i);
		OnTagsChanged();
		// Observers are told of the change with OngoingNotify, which doesn't count as this cursor
		// finishing.
		AnnounceCompletion(PulseCursorExecResult_t::OngoingNotify);
		if (m_pInstance->HasDebugListener())
			m_pInstance->MarkTagRemoved(this, removed.Get());
		return;
	}
}

// Appends the other cursor's tags, or only the inheritable ones. The source must be a different
// cursor, because the loop would otherwise grow the list that it is walking.
void CPulseExecCursor::InheritTags(const CPulseExecCursor& from, bool onlyInheritable)
{
	if (!from.m_pControlStorage)
		return;
	for (const PulseCursorTag& tag : from.m_pControlStorage->m_Tags)
	{
		if (onlyInheritable && !tag.m_bChildCursorsShouldInherit)
			continue;
		PulseCursorControlStorage& storage = EnsureControlStorage();
		PulseCursorTag& copy = storage.m_Tags[storage.m_Tags.AddToTail()];
		copy.m_Name = tag.m_Name;
		copy.m_Value = tag.m_Value;
		// An inherited tag is always inheritable in turn, so it reaches the children of the child
		// as well.
		copy.m_bChildCursorsShouldInherit = true;
	}
	OnTagsChanged();
}

// ---- observers ----

class CPulseObserverLookup
{
public:
	// All three parts of a handle go into the hash, so entries for one cursor from different waits
	// spread out too.
	struct KeyHash_t
	{
		size_t operator()(const PulseCursorHandle& handle) const
		{
			uint64 key = uint64(handle.m_hGraph.m_nGraphID);
			key = key * 0x9E3779B97F4A7C15ull ^ uint32(handle.m_nCursorID.m_Value);
			key = key * 0x9E3779B97F4A7C15ull ^ uint32(handle.m_nYieldToken);
			// High bits are folded down because the multiplications push the mixing upwards, while
			// a hash table may pick its bucket from the low bits.
			return size_t(key ^ (key >> 29));
		}
	};
	// The first place of each handle in the list, for the list's first m_nCovered entries.
	std::unordered_map<PulseCursorHandle, int32, KeyHash_t> m_FirstPlace;
	int32 m_nCovered = 0;

	void Cover(const CUtlVector<PulseCursorHandle>& list)
	{
		// emplace leaves an existing key alone, so the first place wins: the list A, B, A gives A
		// at 0 and B at 1, with m_nCovered at 3.
		for (; m_nCovered < list.Count(); ++m_nCovered)
			m_FirstPlace.emplace(list[m_nCovered], m_nCovered);
	}
	void Rebuild(const CUtlVector<PulseCursorHandle>& list)
	{
		m_FirstPlace.clear();
		m_nCovered = 0;
		Cover(list);
	}
};

// The lookup is deleted here, where its class is complete; deleting it through a mere forward
// declaration would not run the map's destructor.
void PulseObserverLookupOwner_t::Reset()
{
	delete m_pLookup;
	m_pLookup = nullptr;
}

// The list stays the record (saved, loaded, told in order); the lookup only answers whether a handle is in it. The
// list only grows at its tail between loads, which drop the lookup; a list that shrank, or a place that no longer
// holds what the lookup says, makes it start again from the list.
static bool AddObserverOnce(PulseCursorControlStorage& storage, const PulseCursorHandle& handle)
{
	CUtlVector<PulseCursorHandle>& list = storage.m_ObserverCursors;
	CPulseObserverLookup*& lookup = storage.m_ObserverLookup.m_pLookup;
	if (!lookup)
		lookup = new CPulseObserverLookup();
	if (lookup->m_nCovered > list.Count())
		lookup->Rebuild(list);
	else
		lookup->Cover(list);
	auto found = lookup->m_FirstPlace.find(handle);
	// After the step above every stored place lies below the list's length, so this index is in
	// range. A mismatch means that the list was changed behind the lookup.
	if (found != lookup->m_FirstPlace.end() && !(list[found->second] == handle))
	{
		lookup->Rebuild(list);
		// Rebuilding clears the map and invalidates the old iterator, so the search has to be
		// repeated.
		found = lookup->m_FirstPlace.find(handle);
	}
	if (found != lookup->m_FirstPlace.end())
		return false;
	// AddToTail returns the new entry's index, so list and lookup grow together and the next call
	// has nothing to catch up on.
	lookup->m_FirstPlace.emplace(handle, list.AddToTail(handle));
	lookup->m_nCovered = list.Count();
	return true;
}

// Adds the other cursor to those told when this one completes or loses a tag. A cursor can't
// observe itself, and both must belong to the same domain.
void CPulseExecCursor::RegisterObserver(CPulseExecCursor& observer)
{
	if (&observer == this)
		return;
	const PulseSymbol_t mine = m_pInstance->GetDomainIdentifier();
	const PulseSymbol_t theirs = observer.m_pInstance->GetDomainIdentifier();
	if (!(mine == theirs))
	{
		if (LogEnabled(LS_MESSAGE))
			Log_Msg(GetPulseLogChannel(), "Cannot reference domain '%s' from '%s'\n", mine.Get() ? mine.Get() : "",
				theirs.Get() ? theirs.Get() : "");
		return;
	}
	const PulseCursorHandle handle = PulseCursorHandle::Make(&observer);
	PulseCursorControlStorage& storage = EnsureControlStorage();
	if (!AddObserverOnce(storage, handle))
		return;
	if (LogEnabled(LS_DETAILED))
		Log_Detailed(GetPulseLogChannel(), "Cursor[ ptr:%p | id:%d | graph:%p ]: Register observer:%d\n",
			static_cast<void*>(this), m_nCursorID.m_Value, static_cast<void*>(m_pInstance),
			observer.m_nCursorID.m_Value);
}

// ---- flow ----

void CPulseExecCursor::TakeOutflow(const CPulse_OutflowConnection& to, CPulseArgumentList* values)
{
	// The jump comes first because it makes the destination's frame active; the values would
	// otherwise go into the registers of the frame being left. If the cursor isn't ready after the
	// jump, nothing is written.
	Jump(to.m_nDestChunk, to.m_nInstruction, -1);
	if (values && !to.m_OutflowRegisterMap.m_Outparams.IsNull() && IsReady())
		WriteArgumentsToRegisters(m_ActiveFrame, to.m_OutflowRegisterMap.m_Outparams, values);
}

// Runs a child cursor at the connection until it finishes or suspends. The returned handle is
// filled only for a suspended child. Passing outChildId also asks for the child's outcome, which
// reaches this cursor either at once or later.
PulseCursorHandle CPulseExecCursor::StartCursorAtOutflow(const CPulse_OutflowConnection& at,
	CPulseArgumentList* args, PulseCursorID_t* outChildId)
{
	PulseCursorHandle result;
	if (!at.IsConnected())
		return result;
	CPulseExecCursor* child = m_pInstance->CreateCursor(this);
	if (!child)
		return result;
	if (outChildId)
	{
		*outChildId = child->GetCursorID();
		// The storage must exist before the child runs, because AnnounceCompletion drops the
		// result when there is none and the outcome would then be read below as Succeeded.
		child->EnsureControlStorage();
	}
	// The child gets its own copy of the registers, so it starts with this cursor's values and its
	// later writes don't change them here.
	child->m_ActiveFrame.CopyFrom(m_ActiveFrame);
	child->InheritTags(*this, true);
	PulseCursorRunArgs runArgs;
	runArgs.m_pArgs = args;
	if (!at.m_OutflowRegisterMap.m_Outparams.IsNull())
		runArgs.m_pRegisterMap = &at.m_OutflowRegisterMap;
	child->RunCursor(at.m_nDestChunk, at.m_nInstruction, &runArgs);
	// A suspended child reports later through its observer list, and a finished one goes straight
	// into the result set. Registering only after the run keeps a child that finishes at once from
	// being reported in both ways.
	if (child->IsYielded())
	{
		result = PulseCursorHandle::Make(child);
		if (outChildId)
			child->RegisterObserver(*this);
	}
	else if (outChildId)
	{
		const PulseCursorExecResult_t childResult = child->m_pControlStorage
			? child->m_pControlStorage->m_nCompletionResult
			: PulseCursorExecResult_t::Succeeded;
		GetResultSet().Add(child->GetCursorID(), childResult);
	}
	// The child's id and result have been read by now; a finished child is deleted here, while a
	// suspended one stays alive.
	child->ReleaseIfFinished();
	return result;
}

// ---- requirement criteria ----

void CPulseExecCursor::CollectRequirementCriteria(const OutflowWithRequirements_t& outflow,
	const char* criteriaTypeName, CUtlVector<void*>* out)
{
	if (!m_pCriteria || !out)
		return;
	const CPulseGraphDef* graph = GetGraphDef();
	if (!graph)
		return;
	// Positions come from stored data: those outside either list are skipped.
	const int32 count = outflow.m_RequirementNodeIDs.Count() < outflow.m_nCursorStateBlockIndex.Count()
		? outflow.m_RequirementNodeIDs.Count()
		: outflow.m_nCursorStateBlockIndex.Count();
	for (int32 i = 0; i < count; ++i)
	{
		CPulseCell_Base* cell = graph->FindCellByEditorNodeID(outflow.m_RequirementNodeIDs[i]);
		// A node that wasn't found gives null here too, so one test covers both a missing cell and
		// one that isn't a requirement.
		auto* requirement = dynamic_cast<CPulseCell_BaseRequirement*>(cell);
		if (!requirement || Z_stricmp_fast(requirement->GetCriteriaClassName(), criteriaTypeName ? criteriaTypeName : "") != 0)
			continue;
		const int32 position = outflow.m_nCursorStateBlockIndex[i];
		if (position < 0 || position >= m_pCriteria->m_Blocks.Count())
			continue;
		// The block there must be of the asked type, whichever cell the stored position says made it.
		const CPulseCell_BaseRequirement* maker = m_pCriteria->m_Cells[position];
		if (Z_stricmp_fast(maker->GetCriteriaClassName(), criteriaTypeName ? criteriaTypeName : "") != 0)
			continue;
		out->AddToTail(m_pCriteria->m_Blocks[position]);
	}
}

void* CPulseExecCursor::CreateRequirementCriteria(CPulseCell_BaseRequirement* cell)
{
	if (!cell)
		return nullptr;
	// A cell that gives no block takes up no position in the lists.
	void* block = cell->CreateCriteria();
	if (!block)
		return nullptr;
	if (!m_pCriteria)
		m_pCriteria = new PulseCursorRequirementCriteria();
	// The three lists are parallel, and a block's index in them is the position that
	// CollectRequirementCriteria looks up. They must always grow together, and entries must not be
	// reordered.
	m_pCriteria->m_NodeIds.AddToTail(cell->m_nEditorNodeID);
	m_pCriteria->m_Blocks.AddToTail(block);
	m_pCriteria->m_Cells.AddToTail(cell);
	return block;
}

void CPulseExecCursor::ReportCriteriaResult(void* block, bool value)
{
	if (!m_pCriteria)
		return;
	// The block's address identifies the node that made it; an unknown block is ignored.
	for (int32 i = 0; i < m_pCriteria->m_Blocks.Count(); ++i)
		if (m_pCriteria->m_Blocks[i] == block)
		{
			ReportNodeResult(m_pCriteria->m_NodeIds[i], value);
			return;
		}
}

void CPulseExecCursor::ReportNodeResult(PulseDocNodeID_t node, bool passed)
{
	if (node.m_Value == -1)
		return;
	IPulseDebugListener* listener = m_pInstance->GetDebugListener();
	if (!listener)
		return;
	listener->OnRequirementResult(this, node, passed);
	m_pInstance->MarkRequirementResult(this, node, passed);
}

void CPulseExecCursor::ReleaseRequirementCriteria()
{
	// Without a definition the cells can no longer be counted on, so the blocks are then left
	// alone and only the lists are freed.
	if (!m_pCriteria)
		return;
	// Each block goes back to the cell that made it (two cells may share an editor node id); the cells live as
	// long as the cursor's definition.
	if (GetGraphDef())
		for (int32 i = 0; i < m_pCriteria->m_Blocks.Count(); ++i)
			m_pCriteria->m_Cells[i]->DestroyCriteria(m_pCriteria->m_Blocks[i]);
	delete m_pCriteria;
	m_pCriteria = nullptr;
}
