// A graph instance: one running copy of a graph definition. The definition is shared and read-only; the instance
// holds what changes while the graph runs - the instance data block (variables, cell state, domain values), the
// suspended cursors, its id, the execution history, the observable listeners and the poisoned flag - and saves
// and restores all of it.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsescope.h>

#include <memory>
#include <unordered_map>
#include <vector>

class CBufferString;
class CPulseArgumentList;
class CPulseGraphDef;
class CPulseGraphExecutionHistory;
class CPulseSuspendedCursorIndex;
class CPulseCell_Base;
class CPulseCell_BaseYieldingInflow;
class CPulse_Variable;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class KeyValues3;

// ---- the definition behind a "zpulse" resource handle ----
// The resource system keeps the loaded definition with the handle's binding record; hosts (and tests) bind it
// here once the definition is loaded and prepared. Unbound handles count as "not loaded".
void BindLoadedPulseGraph(ResourceHandle_t handle, const CPulseGraphDef* graph);
void UnbindLoadedPulseGraph(ResourceHandle_t handle);
const CPulseGraphDef* GetLoadedPulseGraph(ResourceHandle_t handle);

// How an instance is (re)initialised.
enum PulseInstanceInitMode : int32
{
	PULSE_INSTANCE_INIT_FRESH = 0,
	PULSE_INSTANCE_INIT_RESTORE = 1,
	PULSE_INSTANCE_INIT_RELOAD = 2,
};

// Where initial values come from: a load context and one key table per PulseVariableKeysSource_t (0..4); the
// PRIVATE table also carries the cells' saved state under "_cells". Any table may be absent.
struct PulseInstanceInitContext
{
	PulseInstanceInitContext() = default;
	~PulseInstanceInitContext();
	PulseInstanceInitContext(const PulseInstanceInitContext&) = delete;
	PulseInstanceInitContext& operator=(const PulseInstanceInitContext&) = delete;

	CKV3TransferLoadContext* m_pLoadContext = nullptr;
	bool m_bOwnsLoadContext = false;
	const KeyValues3* m_pKeyTables[5] = {};
};

// Told the id of a variable whose observable value changed.
class IPulseVariableChangeListener
{
public:
	virtual void OnObservableVariableChanged(int32 variableId) = 0;

protected:
	~IPulseVariableChangeListener() = default;
};


// A game blackboard's add-listener face (GetBlackboard answers one; the base answers none).
class IPulseBlackboardObject
{
public:
	virtual void AddObservableListener(PulseGraphInstanceID_t listener) = 0;

protected:
	~IPulseBlackboardObject() = default;
};

class CBasePulseGraphInstance : public IPulseCursorInstance
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CBasePulseGraphInstance);
	CBasePulseGraphInstance();
	virtual ~CBasePulseGraphInstance();
	CBasePulseGraphInstance(const CBasePulseGraphInstance&) = delete;
	CBasePulseGraphInstance& operator=(const CBasePulseGraphInstance&) = delete;

	// ---- domain ----
	virtual const SchemaClassBinding* GetSchemaBinding() const;
	virtual const char* GetDomainName() const { return "BaseDomain"; }
	virtual bool IsDomainSupported(const PulseSymbol_t& domain) const;
	PulseSymbol_t GetDomainIdentifier() override;
	CPulseExecCursor* CreateCursor(CPulseExecCursor* originator) override;

	// ---- lifecycle ----
	// Keeps the handle (a reference is taken before the old one is dropped), the id and the history identity,
	// then initialises fresh. An instance that is already initialised is shut down first.
	virtual bool InitInstance(ResourceHandle_t definition, PulseInstanceInitContext* context, PulseGraphInstanceID_t id);
	virtual bool InitInstanceWithoutGraph(PulseGraphInstanceID_t id);
	virtual void StartGraphReload(KeyValues3* table);
	virtual void EndGraphReload(KeyValues3* table, IPulseReloadListener* listener);
	bool InitInstance_Internal(PulseInstanceInitContext* context, PulseInstanceInitMode mode);
	void Shutdown(bool reloading);

	// ---- entry points ----
	virtual bool RunGraphHook(const PulseSymbol_t& hook, CPulseArgumentList* args, CPulseVariant* returnValue);
	virtual bool RunEventHandler(const PulseSymbol_t& event, CPulseArgumentList* args);
	virtual void CallMethod(const char* method, CPulseArgumentList* args);
	// 0 without a definition or the method; 1 otherwise. outHandle receives the cursor's handle while it is
	// suspended, the empty handle when it completed (untouched when the method has no code).
	int32 RunMethod(const PulseSymbol_t& method, CPulseArgumentList* args, CPulseVariant* returnValue,
		PulseCursorHandle* outHandle);
	PulseCursorHandle StartCursorAtEntry(PulseRuntimeChunkIndex_t chunk, PulseCursorRunArgs* args,
		CPulseExecCursor* cursor);

	// ---- host hooks ----
	virtual CBasePulseGraphInstance* FindEntityGraphInstance(const CPulseVariant& entity);
	IPulseGameBlackboard* FindGameBlackboard(const PulseSymbol_t& name) override;
	virtual IPulseBlackboardObject* GetBlackboard(const PulseSymbol_t& name);
	float GetCurrentTime(PulseSymbol_t* clockName) override;
	virtual void FirePublicOutput(PulseRuntimeOutputIndex_t output, CPulseArgumentList* args);
	virtual PulseDomainScope GetDomainScope() const { return PULSE_DOMAIN_SCOPE_UNKNOWN; }
	virtual bool FormatValue(const KeyValues3& value, CBufferString& out);
	bool ResolveDomainValue(const CPulse_DomainValue& value, void* storage) override;

	// ---- saved state ----
	virtual void SaveInstance(CKV3TransferSaveContext* context);
	// Rebuilds from the context's current value; an initialised instance is shut down first.
	virtual void LoadInstance(CKV3TransferLoadContext* context, bool restoringAfterReload);

	// ---- guards ----
	void OnRunawayCursorCreation(CPulseExecCursor* cursor, int32 count) override;
	void OnInfiniteLoop(CPulseExecCursor* cursor, int32 count) override;
	virtual void GetDebugName(CBufferString& out) const;
	bool IsPoisoned() const override { return m_bPoisoned; }

	// ---- variables ----
	void* GetVariableStorage(PulseRuntimeVarIndex_t var) override;
	bool ReadVariable(PulseRuntimeVarIndex_t var, CPulseVariant& out) override;
	bool ReadVariableByName(const char* name, CPulseVariant& out);
	bool ReadVariableRecord(const CPulse_Variable& var, CPulseVariant& out);
	void WriteVariable(PulseRuntimeVarIndex_t var, const void* value, CPulseExecCursor* cursor) override;
	void WriteVariableFromDiscarded(PulseRuntimeVarIndex_t var, void* value, CPulseExecCursor* cursor) override;
	void WriteVariableArrayElement(PulseRuntimeVarIndex_t var, const void* value, int32 index,
		CPulseExecCursor* cursor) override;
	void DetachVariable(PulseRuntimeVarIndex_t var) override;
	void DetachVariableInto(PulseRuntimeVarIndex_t var, void* destination) override;
	virtual bool GetVariableValueText(const char* name, CBufferString& out);
	void CheckDataBreakpoint(const CPulse_Variable& var, CPulseExecCursor* cursor);
	void* GetDomainValueStorage(const CPulse_DomainValue& value) override;
	void* GetCellInstanceState(const CPulseCell_Base* cell);

	// ---- observable notifications ----
	virtual bool OnObservableVariableChanged(int32 variable, const CPulseVariant& previous, const CPulseVariant& current);
	virtual bool NotifyObservableListeners(const PulseSymbol_t& blackboard, int32 variable,
		const CPulseVariant& previous, const CPulseVariant& current);
	bool DispatchObservableChange(const PulseSymbol_t& blackboard, int32 variable, const CPulseVariant& previous,
		const CPulseVariant& current);

	// ---- suspended cursors ----
	int32 CountCursorsWaitingIn(const CPulseCell_BaseYieldingInflow* cell) const;
	void CollectCursorHandles(CUtlVector<PulseCursorHandle>& out) const;
	void CollectTaggedCursorHandles(const char* tag, const CPulseVariant& value, PulseDocNodeID_t excludedNode,
		CUtlVector<PulseCursorHandle>& out) const;
	void CancelAllCursors(PulseCursorCancelPriority_t priority);
	void CancelCursorsWithTag(const char* tag, const CPulseVariant& value, PulseCursorCancelPriority_t priority,
		PulseDocNodeID_t excludedNode = -1);
	void CancelCursorsWaitingIn(const CPulseCell_BaseYieldingInflow* cell, PulseCursorCancelPriority_t priority);
	void ResumeCursorsWaitingIn(const CPulseCell_BaseYieldingInflow* cell, PulseCursorExecResult_t result,
		const CPulse_ResumePoint& resumeAt);
	// The suspended cursors in the order they suspended.
	std::vector<CPulseExecCursor*> GetSuspendedCursors() const;
	int32 GetSuspendedCursorCount() const { return int32(m_SuspendedSlots.size()); }
	// A handle of this instance's cursors resolves here even without a Pulse system; others through it.
	CPulseExecCursor* ResolveOwnCursor(const PulseCursorHandle& handle) const;
	// A suspended cursor's tags changed: the tag look-ups follow. Nothing for a cursor not suspended here.
	void RetagSuspendedCursor(CPulseExecCursor* cursor);

	// ---- IPulseCursorInstance ----
	CBasePulseGraphInstance* GetBaseGraphInstance() override { return this; }
	const CPulseGraphDef* GetGraphDef() const override;
	const void* GetDefinitionHandle() const override { return m_hDef; }
	PulseGraphInstanceID_t GetInstanceID() const override { return m_nInstanceID; }
	PulseCursorID_t AllocateCursorId() override { return PulseCursorID_t(m_nNextCursorId.m_Value++); }
	void AddSuspendedCursor(CPulseExecCursor* cursor) override;
	void RemoveSuspendedCursor(CPulseExecCursor* cursor) override;
	CPulseExecCursor* FindSuspendedCursor(PulseCursorID_t id) const override;
	IPulseDebugListener* GetDebugListener() const override { return m_pDebugListener; }
	void MarkCursorRetired(CPulseExecCursor* cursor) override;
	void MarkTagAdded(CPulseExecCursor* cursor, const char* tag) override;
	void MarkTagRemoved(CPulseExecCursor* cursor, const char* tag) override;
	void MarkRequirementResult(CPulseExecCursor* cursor, PulseDocNodeID_t node, bool passed) override;

	// ---- accessors ----
	ResourceHandle_t GetDefinitionResource() const { return m_hDef; }
	// The definition's resource name ("" without one).
	const char* GetResourceName() const;
	bool IsInitialized() const { return m_bInitialized; }
	bool IsRegistered() const { return m_bRegistered; }
	PulseCursorID_t GetNextCursorId() const { return m_nNextCursorId; }
	CPulseGraphExecutionHistory& GetExecutionHistory() { return *m_pHistory; }
	const CPulseGraphExecutionHistory& GetExecutionHistory() const { return *m_pHistory; }
	void SetDebugListener(IPulseDebugListener* listener) { m_pDebugListener = listener; }
	void SetVariableChangeListener(IPulseVariableChangeListener* listener) { m_pVariableChangeListener = listener; }
	CUtlVector<PulseGraphInstanceID_t>& GetObservableListeners() { return m_ObservableListeners; }
	void* GetInstanceDataBlock() { return m_InstanceData.empty() ? nullptr : m_InstanceData.data(); }
	int32 GetInstanceDataSize() const { return int32(m_InstanceData.size()); }

protected:
	// Warnings of the instance: the active execution log first, else the "Pulse" channel and a line end.
	void InstanceWarning(const char* format, ...) const PLINTH0_PRINTF(2, 3);

private:
	void SetInstanceDataSize(size_t size);
	void CancelHandles(const CUtlVector<PulseCursorHandle>& handles, PulseCursorCancelPriority_t priority);
	void CollectHandlesWaitingIn(const CPulseCell_BaseYieldingInflow* cell, CUtlVector<PulseCursorHandle>& out) const;
	bool IsDefinitionLoaded() const { return GetGraphDef() != nullptr; }

	ResourceHandle_t m_hDef = nullptr;
	CUtlVector<CPulseExecCursor*> m_SuspendedCursors; // in suspension order; null where a cursor left
	std::unordered_map<CPulseExecCursor*, int32> m_SuspendedSlots;
	int32 m_nSuspendedHoles = 0;
	std::unique_ptr<CPulseSuspendedCursorIndex> m_pSuspendedIndex; // the same cursors by tag and by id
	bool m_bInitialized = false;
	bool m_bRegistered = false;
	PulseGraphInstanceID_t m_nInstanceID = 0u;
	PulseCursorID_t m_nNextCursorId = 1;
	IPulseDebugListener* m_pDebugListener = nullptr;
	std::vector<uint8> m_InstanceData; // 16-byte aligned by its allocator for every supported value type
	std::unique_ptr<CPulseGraphExecutionHistory> m_pHistory;
	CUtlVector<PulseGraphInstanceID_t> m_ObservableListeners;
	IPulseVariableChangeListener* m_pVariableChangeListener = nullptr;
	bool m_bPoisoned = false;
};
