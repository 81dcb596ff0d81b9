// Execution cursors: one thread of execution inside a running graph instance. A cursor holds the frame it runs
// (a chunk, an instruction index and the chunk's registers), the caller frames below it, and, while it is
// suspended at a yielding cell, what it needs to be resumed later - also after the instance was saved and loaded.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsesystem.h>
#include <pulse_runtime_lib/pulsevariant.h>
#include <schemasystem/schemaregistration.h>

class CBasePulseGraphInstance;
class CPulseArgumentList;
class CPulseCell_BaseRequirement;
class CPulseCell_BaseYieldingInflow;
class CPulseExecCursor;
class CPulseGraphDef;
class CPulse_Chunk;
class CPulse_RegisterInfo;
class CPulse_DomainValue;
class CPulse_InvokeBinding;
class CPulseCell_Base;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
struct CPulse_OutflowConnection;
struct OutflowWithRequirements_t;
struct PulseRegisterMap_t;
struct PulseBreakpoint_t;
struct KV3MemberName_t;
struct KV3TransferInterfaceId_t;
class KeyValues3;
class IPulseCursorInstance;

// ---- handles ----

// A graph instance by id; 0 names none.
struct PulseGraphInstanceHandle
{
	PulseGraphInstanceID_t m_nGraphID = 0u;

	static PulseGraphInstanceHandle Make(const IPulseCursorInstance* instance);
	// The live instance through the Pulse system; null for id 0 or without a Pulse system.
	CBasePulseGraphInstance* Resolve() const;
	bool operator==(const PulseGraphInstanceHandle& other) const { return m_nGraphID == other.m_nGraphID; }
};

// A weak reference to a suspended cursor: it resolves only while the cursor is suspended with the same token.
struct PulseCursorHandle
{
	PulseGraphInstanceHandle m_hGraph;
	PulseCursorID_t m_nCursorID = -1;
	PulseCursorYieldToken_t m_nYieldToken = -1;

	// {instance id, cursor id, current token}; the empty handle {0, -1, -1} for none.
	static PulseCursorHandle Make(const CPulseExecCursor* cursor);
	bool operator==(const PulseCursorHandle& other) const
	{
		return m_hGraph == other.m_hGraph && m_nCursorID == other.m_nCursorID && m_nYieldToken == other.m_nYieldToken;
	}
	bool operator!=(const PulseCursorHandle& other) const { return !(*this == other); }
	// The suspended cursor, found through the Pulse system and its instance; null once it resumed or yielded again.
	CPulseExecCursor* ResolveCursor() const;
	bool IsValid() const { return ResolveCursor() != nullptr; }
};

// ---- the faces a cursor and a graph instance show to cells ----

class IPulseHost_Unknown
{
public:
	virtual void* GetHostInterface0() { return nullptr; }
	virtual void* GetHostInterface1() { return nullptr; }
	virtual void* GetHostInterface2() { return nullptr; }
	virtual void* GetHostInterface3() { return nullptr; }
	virtual void* GetHostInterface4() { return nullptr; }

protected:
	~IPulseHost_Unknown() = default;
};
inline constexpr int32 PULSE_HOST_QUERY_COUNT = 5;

// The cursor operations a cell method on the flow may call (host query 2).
class IPulseHost_Cursor
{
public:
	virtual void EndFlow() = 0;
	virtual void CompleteCursor(PulseCursorExecResult_t result) = 0;
	virtual void AddTag(const char* name, const CPulseVariant& value, int32 inherit) = 0;
	virtual bool HasTag(const char* name, const CPulseVariant& value) = 0;
	virtual void RemoveTag(const char* name, const CPulseVariant& value) = 0;
	virtual void TakeOutflow(const CPulse_OutflowConnection& to, CPulseArgumentList* values) = 0;
	virtual PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection& at, CPulseArgumentList* args,
		PulseCursorID_t* outChildId) = 0;
	virtual CBasePulseGraphInstance* GetGraphInstance() = 0;
	virtual CBasePulseGraphInstance* GetOwningGraphInstance() = 0;
	virtual CPulseExecCursor* GetExecCursor() = 0;

protected:
	~IPulseHost_Cursor() = default;
};

// What a cell that may suspend the calling cursor needs besides (host query 3).
class IPulseHost_YieldingCursor : public IPulseHost_Cursor
{
public:
	virtual CPulseExecCursor* GetYieldingExecCursor() = 0;
	virtual void CollectRequirementCriteria(const OutflowWithRequirements_t& outflow, const char* criteriaTypeName,
		CUtlVector<void*>* out) = 0;
	virtual void* CreateRequirementCriteria(CPulseCell_BaseRequirement* cell) = 0;
	virtual void YieldAt(CPulseCell_BaseYieldingInflow* cell) = 0;
	// Ends the suspension; false when the cursor completed at once instead of being resumed later.
	virtual bool CompleteYield(PulseCursorExecResult_t result, const CPulse_OutflowConnection& resumeAt,
		CPulseArgumentList* values) = 0;

protected:
	~IPulseHost_YieldingCursor() = default;
};

// How a cursor drives the yielding cell it is suspended at. Yielding cells implement it beside their cell base;
// a yielding cell that does not gets the base behaviour (an abort ends the suspension as Canceled, the rest do
// nothing and succeed).
class IPulseYieldingCellHooks
{
public:
	virtual void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t priority);
	virtual bool OnObservedCursorFinished(CPulseExecCursor* cursor, PulseCursorID_t subject,
		PulseCursorExecResult_t result);
	virtual void OnWake(CPulseExecCursor* cursor, int32 a, int32 b);
	virtual bool OnObservableChanged(CPulseExecCursor* cursor, const PulseSymbol_t& blackboard, int32 variable);
	virtual bool SaveCursorState(CPulseExecCursor* cursor, const void* state, CKV3TransferSaveContext* context);
	virtual bool LoadCursorState(CPulseExecCursor* cursor, void* state, CKV3TransferLoadContext* context);

protected:
	~IPulseYieldingCellHooks() = default;
};
// The hooks of a yielding cell (its own, or the base behaviour).
IPulseYieldingCellHooks& GetYieldingCellHooks(const CPulseCell_BaseYieldingInflow* cell);

// A method cell shows the map that places a call's values into the registers of the method's chunk.
class IPulseMethodCell
{
public:
	virtual const PulseRegisterMap_t& GetMethodRegisterMap() const = 0;

protected:
	~IPulseMethodCell() = default;
};

// ---- the debugger attachment (nothing in this system attaches one) ----

class IPulseDebugListener
{
public:
	virtual void OnNodeReached(CPulseExecCursor* cursor, PulseDocNodeID_t node) = 0;
	virtual void OnRequirementResult(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool passed) = 0;
	virtual void OnCursorRunEnded(CPulseExecCursor* cursor) = 0;
	// The step answer: 0 step into, 1 step over, 2 step out, 4 end the current flow, anything else run on.
	virtual int32 OnBreak(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool afterEvent, const char* text) = 0;
	virtual bool ShouldBreakOnWarnings() = 0;
	virtual void OnDebugLog(CPulseExecCursor* cursor, const char* text) = 0;
	virtual void OnWarningLog(CPulseExecCursor* cursor, const char* text) = 0;
	virtual void OnGraphReloaded(CBasePulseGraphInstance* instance) = 0;

protected:
	~IPulseDebugListener() = default;
};

// A host's game blackboard: named variables of another graph instance.
class IPulseGameBlackboard
{
public:
	// Whether the variable exists, with its type and the address of its value.
	virtual bool FindBlackboardVariable(PulseDocNodeID_t node, const char* name, const CPulseValueFullType** type,
		void** value) = 0;
	virtual IPulseCursorInstance* GetBlackboardGraphInstance() = 0;

protected:
	~IPulseGameBlackboard() = default;
};

// What the cursor and the interpreter ask of the graph instance they run in. The graph instance implements it.
class IPulseCursorInstance : public IPulseHost_Unknown
{
public:
	virtual CBasePulseGraphInstance* GetBaseGraphInstance() = 0;
	// The loaded definition, or null.
	virtual const CPulseGraphDef* GetGraphDef() const = 0;
	// What the Pulse system keys breakpoints by.
	virtual const void* GetDefinitionHandle() const = 0;
	virtual PulseGraphInstanceID_t GetInstanceID() const = 0;
	virtual PulseSymbol_t GetDomainIdentifier() = 0;
	virtual PulseCursorID_t AllocateCursorId() = 0;
	virtual CPulseExecCursor* CreateCursor(CPulseExecCursor* originator) = 0;

	virtual void AddSuspendedCursor(CPulseExecCursor* cursor) = 0;
	// Removes the first occurrence; the others keep their order.
	virtual void RemoveSuspendedCursor(CPulseExecCursor* cursor) = 0;
	virtual CPulseExecCursor* FindSuspendedCursor(PulseCursorID_t id) const = 0;

	virtual IPulseDebugListener* GetDebugListener() const = 0;
	bool HasDebugListener() const { return GetDebugListener() != nullptr; }
	// Seconds, and the name of the clock that gave them.
	virtual float GetCurrentTime(PulseSymbol_t* clockName) = 0;

	virtual void OnRunawayCursorCreation(CPulseExecCursor* cursor, int32 count) = 0;
	virtual void OnInfiniteLoop(CPulseExecCursor* cursor, int32 count) = 0;
	virtual bool IsPoisoned() const = 0;

	// ---- variables, domain values, blackboards ----
	virtual void* GetVariableStorage(PulseRuntimeVarIndex_t var) = 0;
	virtual void WriteVariable(PulseRuntimeVarIndex_t var, const void* value, CPulseExecCursor* cursor) = 0;
	// WriteVariable from a value that its owner is about to discard (a register detached by the next instruction):
	// an instance may take the value over instead of copying it, leaving any value of the type behind.
	virtual void WriteVariableFromDiscarded(PulseRuntimeVarIndex_t var, void* value, CPulseExecCursor* cursor)
	{
		WriteVariable(var, value, cursor);
	}
	virtual void WriteVariableArrayElement(PulseRuntimeVarIndex_t var, const void* value, int32 index,
		CPulseExecCursor* cursor) = 0;
	virtual void DetachVariable(PulseRuntimeVarIndex_t var) = 0;
	// Moves the variable's value into destination (constructed storage of the variable's own type) and leaves the
	// variable as DetachVariable does. The default copies, then detaches.
	virtual void DetachVariableInto(PulseRuntimeVarIndex_t var, void* destination);
	// The value with its type; false (out reset) without such a variable.
	virtual bool ReadVariable(PulseRuntimeVarIndex_t var, CPulseVariant& out) = 0;
	virtual void* GetDomainValueStorage(const CPulse_DomainValue& value) = 0;
	virtual bool ResolveDomainValue(const CPulse_DomainValue& value, void* storage) = 0;
	virtual IPulseGameBlackboard* FindGameBlackboard(const PulseSymbol_t& name) = 0;

	// ---- execution history (kept only while a debug listener is attached) ----
	virtual void MarkCursorRetired(CPulseExecCursor* cursor) = 0;
	virtual void MarkTagAdded(CPulseExecCursor* cursor, const char* tag) = 0;
	virtual void MarkTagRemoved(CPulseExecCursor* cursor, const char* tag) = 0;
	virtual void MarkRequirementResult(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool passed) = 0;

protected:
	~IPulseCursorInstance() = default;
};

// The cursor side of a graph instance found through the Pulse system. Defined with the graph instance class (its
// definition sees that class derive from IPulseCursorInstance); only handle resolution needs it.
IPulseCursorInstance* GetPulseCursorInstance(CBasePulseGraphInstance* instance);

// ---- cursor records ----

// One level of execution: a chunk, the instruction within it and the chunk's registers.
class PulseExecFrame
{
public:
	PulseExecFrame() = default;
	~PulseExecFrame();
	PulseExecFrame(const PulseExecFrame&) = delete;
	PulseExecFrame& operator=(const PulseExecFrame&) = delete;

	// Enters the chunk at the instruction; staying in the same chunk keeps the registers.
	void SetUp(PulseRuntimeChunkIndex_t chunkIndex, int32 instruction, const CPulse_Chunk* chunk);
	// Becomes a copy of other, registers included.
	void CopyFrom(const PulseExecFrame& other);
	int32 GetRegisterCount() const;
	// The memory the frame holds for its chunk: the frame itself, the register block and the per-register records.
	size_t GetHeldBytes() const;
	bool IsValidRegister(int32 reg) const { return reg >= 0 && reg < GetRegisterCount(); }
	// Register storage, or null for a register the chunk lacks.
	void* GetRegister(int32 reg) const;
	const CPulseValueFullType* GetRegisterType(int32 reg) const;
	// The register's description, or null for a number the chunk does not describe.
	const CPulse_RegisterInfo* GetRegisterInfo(int32 reg) const;
	// The block that holds every register of the chunk at its offset.
	uint8* GetRegisterBlock() const { return m_pRegisters; }
	// A register by number as the interpreter reads it: its storage when its kind is `size` bytes wide, else null.
	// Writable only when its kind is a plain value (no text, array or other owned storage behind it).
	uint8* SizedRegister(int32 reg, int32 size, bool write) const
	{
		if (uint32(reg) >= uint32(m_nLayoutCount))
			return nullptr;
		const uint32 entry = m_pLayout[reg];
		const uint32 mask = write ? 0xFFFF0000u : 0x7FFF0000u;
		if ((entry & mask) != (uint32(size) << 16))
			return nullptr;
		return m_pRegisters + (entry & 0xFFFFu);
	}
	bool IsDetached(int32 reg) const;
	void SetDetached(int32 reg, bool detached);
	// Write access to a register the caller has checked: its detached bit is cleared.
	void ClearDetachedChecked(int32 reg)
	{
		if (reg < 64)
			m_InlineDetached &= ~(uint64(1) << reg);
		else
			SetDetached(reg, false);
	}

	PulseRuntimeChunkIndex_t m_nChunkIndex = -1;
	int32 m_nInstruction = 0;
	const CPulse_Chunk* m_pChunk = nullptr;
	CPulseVariant m_ReturnValue;

private:
	void Release();

	uint8* m_pRegisters = nullptr;
	alignas(8) uint8 m_InlineRegisters[8] = {};
	int32 m_nRegisterBytes = 0;
	uint64 m_InlineDetached = 0;
	CUtlVector<uint64> m_ExtraDetached;
	// Per register number: bit 31 set when the kind owns storage, the storage size in bits 16-30 (0x7FFF: the chunk
	// does not describe it), the offset below.
	CUtlVectorFixedGrowable<uint32, 16> m_Layout;
	const uint32* m_pLayout = nullptr; // m_Layout's elements, read without the vector's storage test
	int32 m_nLayoutCount = 0;
};

struct PulseCursorYieldState
{
	CPulseCell_BaseYieldingInflow* m_pCell = nullptr;
	void* m_pCellCursorState = nullptr;
	PulseCursorCancelPriority_t m_nRequestedCancel = PulseCursorCancelPriority_t::None;
	PulseCursorYieldToken_t m_nYieldToken = -1;
	bool m_bResumePending = false;
	PulseCursorExecResult_t m_nPendingResult = PulseCursorExecResult_t::Succeeded;
};

struct PulseCursorTag
{
	PulseSymbol_t m_Name;
	CPulseVariant m_Value;
	bool m_bChildCursorsShouldInherit = false;
};

// Results of child cursors started with a request for their id.
struct PulseCursorResultSet
{
	struct Result_t
	{
		PulseCursorID_t m_nCursorID;
		PulseCursorExecResult_t m_nResult;
	};
	CUtlVector<Result_t> m_Results;

	// OngoingNotify is no result and is ignored.
	void Add(PulseCursorID_t cursor, PulseCursorExecResult_t result);
	void Load(CKV3TransferLoadContext* context);
	void Save(CKV3TransferSaveContext* context) const;
};

// Where each registered observer sits in a cursor's list, so that registering a queue's many waiters does not
// walk the list once per waiter. Built on first use; a copy starts without one.
class CPulseObserverLookup;
struct PulseObserverLookupOwner_t
{
	CPulseObserverLookup* m_pLookup = nullptr;

	PulseObserverLookupOwner_t() = default;
	PulseObserverLookupOwner_t(const PulseObserverLookupOwner_t&) {}
	PulseObserverLookupOwner_t& operator=(const PulseObserverLookupOwner_t&)
	{
		Reset();
		return *this;
	}
	~PulseObserverLookupOwner_t() { Reset(); }
	void Reset();
};

struct PulseCursorControlStorage
{
	CUtlVectorFixedGrowable<PulseCursorTag, 4> m_Tags;
	CUtlVector<PulseCursorHandle> m_ObserverCursors;
	// Follows m_ObserverCursors; checked against the list on every use and rebuilt when they differ.
	PulseObserverLookupOwner_t m_ObserverLookup;
	PulseCursorResultSet m_ResultSet;
	PulseCursorExecResult_t m_nCompletionResult = PulseCursorExecResult_t::Succeeded;
};

struct PulseHostInterfaceSet
{
	uint32 m_nPresentMask = 0;
	void* m_pInterfaces[PULSE_HOST_QUERY_COUNT] = {};
};

// The requirement criteria a cursor created: node ids of the requirement cells and the blocks, side by side, and
// the cell that made each block. A block is read and freed only as its own cell's: node ids and block positions
// come from stored data, which may name another cell's block or share one id between cells.
struct PulseCursorRequirementCriteria
{
	CUtlVector<PulseDocNodeID_t> m_NodeIds;
	CUtlVector<void*> m_Blocks;
	CUtlVector<const CPulseCell_BaseRequirement*> m_Cells;
};

// What a run starts with: values for the entry, where the return value goes, and the map that places the values.
struct PulseCursorRunArgs
{
	CPulseArgumentList* m_pArgs = nullptr;
	CPulseVariant* m_pReturnValue = nullptr;
	const PulseRegisterMap_t* m_pRegisterMap = nullptr;
};

enum PulseCursorState_t : int32
{
	PULSE_CURSOR_READY = 0,
	PULSE_CURSOR_YIELDED = 1,
	PULSE_CURSOR_COMPLETED = 2,
};

// ---- the cursor ----

class CPulseExecCursor : public IPulseExecLog, public IPulseHost_Unknown, public IPulseHost_YieldingCursor
{
public:
	DECLARE_SCHEMA_CLASS(CPulseExecCursor);
	// The instruction budget of one run: the next one is never executed.
	static constexpr int32 kMaxInstructionsPerRun = 10000;
	// Runs nested on one thread (a cursor started inside another's run runs at once, on the same stack): the
	// next one counts as run-away cursor creation.
	static constexpr int32 kMaxNestedRuns = 128;

	CPulseExecCursor(IPulseCursorInstance* instance, const CPulseExecCursor* startedBy = nullptr);
	virtual ~CPulseExecCursor();
	CPulseExecCursor(const CPulseExecCursor&) = delete;
	CPulseExecCursor& operator=(const CPulseExecCursor&) = delete;

	// ---- the log face ----
	void PulseDebugLog(const char* format, ...) PLINTH0_PRINTF(2, 3);
	void PulseWarningLog(const char* format, ...) PLINTH0_PRINTF(2, 3);
	void Warning(const char* text) override;
	void Debug(const char* text) override;
	const SchemaClassBinding* GetSchemaBinding() const;
	bool SaveCursor(CKV3TransferSaveContext* context) const;
	bool LoadCursor(CKV3TransferLoadContext* context);
	bool NotifyObserver(PulseCursorID_t subject, PulseCursorExecResult_t result);
	// Delivery of a scheduled resume.
	void Resume(const CPulse_OutflowConnection& at);
	void WakeYieldingCell(int32 a, int32 b);
	PulseSymbol_t GetClockName();

	// ---- the host-query face: the cursor answers queries 2 and 3 with its cursor-host face ----
	void* GetHostInterface2() override { return static_cast<IPulseHost_YieldingCursor*>(this); }
	void* GetHostInterface3() override { return static_cast<IPulseHost_YieldingCursor*>(this); }

	// ---- the cursor-host face ----
	void EndFlow() override;
	void CompleteCursor(PulseCursorExecResult_t result) override;
	void AddTag(const char* name, const CPulseVariant& value, int32 inherit) override;
	bool HasTag(const char* name, const CPulseVariant& value) override;
	void RemoveTag(const char* name, const CPulseVariant& value) override;
	void TakeOutflow(const CPulse_OutflowConnection& to, CPulseArgumentList* values) override;
	PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection& at, CPulseArgumentList* args,
		PulseCursorID_t* outChildId) override;
	CBasePulseGraphInstance* GetGraphInstance() override;
	CBasePulseGraphInstance* GetOwningGraphInstance() override;
	CPulseExecCursor* GetExecCursor() override { return this; }
	CPulseExecCursor* GetYieldingExecCursor() override { return this; }
	void CollectRequirementCriteria(const OutflowWithRequirements_t& outflow, const char* criteriaTypeName,
		CUtlVector<void*>* out) override;
	void* CreateRequirementCriteria(CPulseCell_BaseRequirement* cell) override;
	void YieldAt(CPulseCell_BaseYieldingInflow* cell) override;
	bool CompleteYield(PulseCursorExecResult_t result, const CPulse_OutflowConnection& resumeAt,
		CPulseArgumentList* values) override;

	// ---- running (the interpreter) ----
	void RunCursor(PulseRuntimeChunkIndex_t chunk, int32 instruction, PulseCursorRunArgs* args = nullptr);
	// Deletes the cursor when it is neither suspended nor running; true when it did.
	bool ReleaseIfFinished();
	void EndYield();
	void RequestCancel(PulseCursorCancelPriority_t priority);
	bool GetRequestedCancel(PulseCursorCancelPriority_t* out) const;
	void InheritTags(const CPulseExecCursor& from, bool onlyInheritable);
	// HasTag with the name already interned (a caller testing many cursors interns it once).
	bool HasTagSymbol(const PulseSymbol_t& name, const CPulseVariant& value) const;
	void RegisterObserver(CPulseExecCursor& observer);
	bool IsYieldedAtCell(const CPulseCell_BaseYieldingInflow* cell) const;
	bool IsYieldedAtCellId(PulseDocNodeID_t node) const;
	int32 GetCursorState() const { return m_nState; }
	bool IsReady() const { return m_nState == PULSE_CURSOR_READY; }
	bool IsYielded() const { return m_nState == PULSE_CURSOR_YIELDED; }
	bool IsCompleted() const { return m_nState == PULSE_CURSOR_COMPLETED; }
	bool IsRunning() const { return (m_nFlags & kFlagRunning) != 0; }
	CPulseCell_BaseYieldingInflow* GetYieldingCell() const { return m_pYieldState ? m_pYieldState->m_pCell : nullptr; }
	void* GetYieldCursorState() const { return m_pYieldState ? m_pYieldState->m_pCellCursorState : nullptr; }
	PulseCursorYieldToken_t GetYieldToken() const { return m_pYieldState ? m_pYieldState->m_nYieldToken : PulseCursorYieldToken_t(-1); }
	PulseCursorResultSet& GetResultSet();
	PulseDocNodeID_t GetFrameNodeId(const PulseExecFrame& frame) const;
	void SetPendingWarning(int32 nodeId, const char* text);
	void SetPendingDataBreakpoint(int32 nodeId) { m_nPendingDataBreakpointNode = nodeId; }
	void ReportCriteriaResult(void* block, bool value);
	void ReportNodeResult(PulseDocNodeID_t node, bool passed);
	void ReleaseRequirementCriteria();
	// Debugger: whether the cursor stops at a breakpoint / at a data breakpoint on a variable write.
	bool EvaluateBreakpoint(const PulseBreakpoint_t& breakpoint);
	bool EvaluateDataBreakpoint(const PulseBreakpoint_t& breakpoint, PulseRuntimeVarIndex_t var);

	// ---- accessors ----
	PulseCursorID_t GetCursorID() const { return m_nCursorID; }
	PulseCursorID_t GetParentCursorID() const { return m_nParentCursorID; }
	IPulseCursorInstance* GetCursorInstance() const { return m_pInstance; }
	const CPulseGraphDef* GetGraphDef() const;
	PulseExecFrame& GetActiveFrame() { return m_ActiveFrame; }
	const PulseExecFrame& GetActiveFrame() const { return m_ActiveFrame; }
	const CUtlVector<PulseExecFrame*>& GetFrameStack() const { return m_FrameStack; }
	const PulseCursorControlStorage* GetControlStorage() const { return m_pControlStorage; }
	PulseCursorControlStorage& EnsureControlStorage();
	const PulseCursorYieldState* GetYieldState() const { return m_pYieldState; }
	PulseCursorYieldState* EditYieldState() { return m_pYieldState; }
	const PulseHostInterfaceSet* GetHostInterfaceSet() const { return m_pHostInterfaces; }
	const PulseCursorRequirementCriteria* GetRequirementCriteria() const { return m_pCriteria; }
	int32 GetStepMode() const { return m_nStepMode; }
	int32 GetStepDepth() const { return m_nStepDepth; }
	int32 GetLastNodeId() const { return m_nLastNodeId; }
	int32 GetPendingWarningNode() const { return m_nPendingWarningNode; }
	const char* GetPendingWarningText() const { return m_PendingWarningText.Get(); }
	int32 GetPendingDataBreakpointNode() const { return m_nPendingDataBreakpointNode; }
	void SetLastNodeId(int32 node) { m_nLastNodeId = node; }

	// ---- used by the interpreter's instructions ----
	// Jumps the active frame (a call when callInfo is not -1); both -1 ends the current flow.
	void Jump(PulseRuntimeChunkIndex_t chunk, int32 instruction, PulseRuntimeCallInfoIndex_t callInfo);
	// Starts a new cursor at a method's chunk with values read from this cursor's registers; does not wait.
	void FireAsync(PulseRuntimeCallInfoIndex_t callInfo, PulseRuntimeChunkIndex_t chunk, int32 instruction);
	void ClearAdvance() { m_nFlags &= uint8(~kFlagAdvance); }
	void SetAdvance() { m_nFlags |= kFlagAdvance; }
	// Calls the binding's function for this cursor (cell null for a library function).
	void Invoke(const CPulse_InvokeBinding& binding, CPulseCell_Base* cell);
	// Debugger stepping state, answered by the listener at a stop.
	void ApplyStepAnswer(int32 answer, int32 depth);
	void MarkFlowChangedWhileInvoking();
	uint8 GetFlags() const { return m_nFlags; }

	static constexpr uint8 kFlagRunning = 1;
	static constexpr uint8 kFlagAdvance = 2;
	static constexpr uint8 kFlagInvoking = 4;
	static constexpr uint8 kFlagFlowChanged = 8;

private:
	friend struct CPulseCursorAccess;
	void AnnounceCompletion(PulseCursorExecResult_t result);
	// Tells the graph instance when the tags of a suspended cursor changed, for its look-ups by tag.
	void OnTagsChanged();
	void RetireIfDone();
	void FillHostInterfaces();

	PulseCursorYieldState* m_pYieldState = nullptr;
	PulseCursorControlStorage* m_pControlStorage = nullptr;
	PulseHostInterfaceSet* m_pHostInterfaces = nullptr;
	PulseCursorRequirementCriteria* m_pCriteria = nullptr;
	CUtlVector<PulseExecFrame*> m_FrameStack;
	PulseExecFrame m_ActiveFrame;
	int32 m_nLastNodeId = -1;
	int32 m_nStepDepth = -1;
	int32 m_nStepMode = -1;
	int32 m_nPendingWarningNode = -1;
	int32 m_nPendingDataBreakpointNode = -1;
	CUtlString m_PendingWarningText;
	IPulseCursorInstance* m_pInstance;
	int32 m_nState = PULSE_CURSOR_READY;
	PulseCursorID_t m_nCursorID;
	PulseCursorID_t m_nParentCursorID = -1;
	uint8 m_nFlags = kFlagAdvance;
};

// ---- stored forms ----

// Told, through the load context's "IPulseReloadListener", of a saved cursor that found no place to go back to.
class IPulseReloadListener
{
public:
	virtual void OnCursorRestoreFailed(CBasePulseGraphInstance* instance, PulseDocNodeID_t node) = 0;

protected:
	~IPulseReloadListener() = default;
};
extern const KV3TransferInterfaceId_t KV3TI_PulseReloadListener;

// One frame: where it stopped (a call site or a yielding cell, by editor node id and port name) and its live
// registers by their origin names.
bool SaveCursorFrame(const CPulseExecCursor& cursor, const PulseExecFrame& frame, CKV3TransferSaveContext* context);
bool LoadCursorFrame(CPulseExecCursor& cursor, PulseExecFrame& frame, CKV3TransferLoadContext* context);

void SaveGraphInstanceHandle(const PulseGraphInstanceHandle& handle, CKV3TransferSaveContext* context);
void LoadGraphInstanceHandle(PulseGraphInstanceHandle& handle, CKV3TransferLoadContext* context);
// Writes the member as a class table holding "m_nGraphID".
void SaveGraphInstanceHandleMember(const PulseGraphInstanceHandle& handle, const KV3MemberName_t& member,
	CKV3TransferSaveContext* context);
void SaveCursorHandle(const PulseCursorHandle& handle, CKV3TransferSaveContext* context);
void LoadCursorHandle(PulseCursorHandle& handle, CKV3TransferLoadContext* context);
// A string by enumerator name, else the numeric reading; null gives None.
void LoadCancelPriority(const KeyValues3& value, PulseCursorCancelPriority_t* out);
