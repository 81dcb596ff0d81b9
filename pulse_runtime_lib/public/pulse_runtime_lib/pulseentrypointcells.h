// Entry points: the cells at which execution enters a graph from outside - a method of the graph, a named event,
// a graph hook, an entity output, or a change of an observable blackboard variable. Each names the chunk where a
// new cursor starts and the map that places the entry's values into that chunk's registers.
#pragma once

#include <plinth0/utlleanvector.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

class CPulseCell_Inflow_BaseEntrypoint : public CPulseCell_BaseFlow, public IPulseMethodCell
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_BaseEntrypoint);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_BaseEntrypoint"; }
	const PulseRegisterMap_t& GetMethodRegisterMap() const override { return m_RegisterMap; }

	PulseRuntimeChunkIndex_t m_EntryChunk = -1;
	PulseRegisterMap_t m_RegisterMap;

protected:
	// The base members and the two entry members against the class defaults of the most derived class.
	void LoadEntryMembers(CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
	void AppendEntryText(CBufferString& out) const;
};

class CPulseCell_Inflow_Method : public CPulseCell_Inflow_BaseEntrypoint
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_Method);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_Method"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;
	void AddGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& entries) const override;

	PulseSymbol_t m_MethodName;
	CUtlString m_Description;
	bool m_bIsPublic = false;
	CPulseValueFullType m_ReturnType;
	CUtlLeanVector<CPulseRuntimeMethodArg> m_Args;
};

class CPulseCell_Inflow_EventHandler : public CPulseCell_Inflow_BaseEntrypoint
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_EventHandler);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_EventHandler"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;

	PulseSymbol_t m_EventName;
};

class CPulseCell_Inflow_GraphHook : public CPulseCell_Inflow_BaseEntrypoint
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_GraphHook);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_GraphHook"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;

	PulseSymbol_t m_HookName;
};

class CPulseCell_Inflow_EntOutputHandler : public CPulseCell_Inflow_BaseEntrypoint
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_EntOutputHandler);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_EntOutputHandler"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;
	void AddGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& entries) const override;

	PulseSymbol_t m_SourceEntity;
	PulseSymbol_t m_SourceOutput;
	CPulseValueFullType m_ExpectedParamType;
};

class CPulseCell_Inflow_ObservableVariableListener : public CPulseCell_Inflow_BaseEntrypoint
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseCell_Inflow_ObservableVariableListener);
	void Save(CKV3TransferSaveContext* context) const override;
	void Load(CKV3TransferLoadContext* context) override;
	const char* GetClassNameText() const override { return "CPulseCell_Inflow_ObservableVariableListener"; }
	void GetDebugDescription(const CPulseGraphDef* graph, CBufferString& out) const override;

	PulseRuntimeBlackboardReferenceIndex_t m_nBlackboardReference = -1;
	bool m_bSelfReference = false;
};

// The class whose cells (and those of derived classes) listen for changes of observable variables.
inline constexpr const char* kPulseObservableListenerClassName = "CPulseCell_Inflow_ObservableVariableListener";

// The kinds of entry cell that graphs are entered through by name.
enum PulseEntryKind_t : int32
{
	PULSE_ENTRY_METHOD = 0,
	PULSE_ENTRY_EVENT_HANDLER,
	PULSE_ENTRY_GRAPH_HOOK,
	PULSE_ENTRY_KIND_COUNT
};

// A cell that the entry lookups below can find: its kind, its name and its position among the cells.
struct PulseEntryCellRecord_t
{
	PulseEntryKind_t m_nKind;
	PulseSymbol_t m_Name;
	int32 m_nCell;
};
// Every cell the entry lookups can find, in cell order (a cell of several kinds once per kind); Prepare indexes a
// definition by it, so that the lookups of a prepared definition do not walk its cells.
void CollectPulseEntryCells(const CUtlVector<CPulseCell_Base*>& cells, CUtlVector<PulseEntryCellRecord_t>& out);

// The definition's entry lookups: the first cell of the class, in cell order, whose name equals the given one
// (ignoring case); null when there is none.
const CPulseCell_Inflow_Method* FindPulseMethodCell(const CPulseGraphDef& graph, const PulseSymbol_t& name);
const CPulseCell_Inflow_EventHandler* FindPulseEventHandlerCell(const CPulseGraphDef& graph, const PulseSymbol_t& name);
const CPulseCell_Inflow_GraphHook* FindPulseGraphHookCell(const CPulseGraphDef& graph, const PulseSymbol_t& name);
