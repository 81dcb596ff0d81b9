// The compiled, read-only definition of one Pulse graph: code chunks over typed registers, cells, variables,
// outputs, invoke bindings, call infos, constants, domain values, blackboard references and output connections.
// One definition is shared by every instance that runs it. It is loaded from its KeyValues3 form, then prepared
// once (layout and checks, see Prepare) before any instance uses it.
#pragma once

#include <keyvalues3/keyvalues3.h>
#include <plinth0/utlleanvector.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <pulse_runtime_lib/pulseinstruction.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

class CBufferString;
class CKV3TransferLoadContext;
class CKV3TransferSaveContext;
class CPulseGraphDef;
struct ResourceHandleRecord_t;
class IResourceHandleService;

// The resource-handle utilities ("ResourceHandleUtils001") that free a handle whose count reaches 0; null unless a
// host connects them (handles are then only counted down).
extern IResourceHandleService* g_pPulseResourceHandleUtils;

inline constexpr uint16 PULSE_NO_STATE_OFFSET = 0xFFFF;

class CPulse_RegisterInfo
{
public:
	// Whether the register holds a value at the instruction: written before it and, unless the last read is
	// ignored or never happens, not read for the last time before it.
	bool IsLiveAt(int32 instruction, bool ignoreLastRead) const;

	PulseRuntimeRegisterIndex_t m_nReg = -1;
	CPulseValueFullType m_Type;
	CKV3MemberNameWithStorage m_OriginName;
	int32 m_nWrittenByInstruction = -1;
	int32 m_nLastReadByInstruction = -1;
};

class CPulse_Chunk
{
public:
	CUtlLeanVector<PGDInstruction_t> m_Instructions;
	CUtlLeanVector<CPulse_RegisterInfo> m_Registers;
	CUtlLeanVector<PulseDocNodeID_t> m_InstructionEditorIDs;
	// Runtime: byte offset of each register (by register number) in a frame's block, and the block's size.
	CUtlVector<PulseRuntimeStateOffset_t> m_RegisterOffsets;
	int32 m_nRegisterBlockSize = 0;
	// Runtime: each instruction's code as stored, kept when preparation replaces generic codes by typed ones so
	// that a saved definition holds what was loaded; empty before preparation.
	CUtlVector<PulseInstructionCode_t> m_StoredCodes;

	// Each register's zero value at its offset / destroyed / copied from source to destination block.
	void ConstructRegisters(void* block) const;
	void DestructRegisters(void* block) const;
	void CopyRegisters(const void* source, void* destination) const;
};

class CPulse_Variable
{
public:
	PulseSymbol_t m_Name;
	CUtlString m_Description;
	CPulseValueFullType m_Type;
	KeyValues3 m_DefaultValue;
	PulseRuntimeStateOffset_t m_nInstanceDataOffset = PULSE_NO_STATE_OFFSET; // runtime
	PulseVariableKeysSource_t m_nKeysSource = PulseVariableKeysSource_t::PRIVATE;
	bool m_bIsPublicBlackboardVariable = false;
	bool m_bIsObservable = false;
	PulseDocNodeID_t m_nEditorNodeID = -1;
};

class CPulseRuntimeMethodArg
{
public:
	CKV3MemberNameWithStorage m_Name;
	CUtlString m_Description;
	CPulseValueFullType m_Type;
};

class CPulse_PublicOutput
{
public:
	PulseSymbol_t m_Name;
	CUtlString m_Description;
	CUtlLeanVector<CPulseRuntimeMethodArg> m_Args;
};

class CPulse_InvokeBinding
{
public:
	PulseRegisterMap_t m_RegisterMap;
	PulseSymbol_t m_FuncName;
	PulseRuntimeCellIndex_t m_nCellIndex = -1;
	PulseRuntimeChunkIndex_t m_nSrcChunk = -1;
	int32 m_nSrcInstruction = -1;
	// Runtime, filled when the graph is prepared: the bound function record; null when the registry has none of
	// that name (the invoke then reports the missing function when it runs).
	const struct PulseBindingFunction_t* m_pFunction = nullptr;
};

class CPulse_CallInfo
{
public:
	PulseSymbol_t m_PortName;
	PulseDocNodeID_t m_nEditorNodeID = -1;
	PulseRegisterMap_t m_RegisterMap;
	PulseDocNodeID_t m_CallMethodID = -1;
	PulseRuntimeChunkIndex_t m_nSrcChunk = -1;
	int32 m_nSrcInstruction = -1;
};

class CPulse_Constant
{
public:
	CPulseValueFullType m_Type;
	KeyValues3 m_Value;
	PulseRuntimeStateOffset_t m_nValueOffset = PULSE_NO_STATE_OFFSET; // runtime, in the definition's constant block
};

class CPulse_DomainValue
{
public:
	PulseDomainValueType_t m_nType = PulseDomainValueType_t::INVALID;
	CGlobalSymbolCaseSensitive m_Value;
	CPulseValueFullType m_RequiredRuntimeType;
	PulseRuntimeStateOffset_t m_nInstanceDataOffset = PULSE_NO_STATE_OFFSET; // runtime
};

class CPulse_BlackboardReference
{
public:
	CPulse_BlackboardReference() = default;
	CPulse_BlackboardReference(const CPulse_BlackboardReference& other);
	CPulse_BlackboardReference& operator=(const CPulse_BlackboardReference& other);
	~CPulse_BlackboardReference();

	// Counted handle of the definition that owns the blackboard (a "zpulse" resource); null when none.
	ResourceHandleRecord_t* m_hBlackboardResource = nullptr;
	PulseSymbol_t m_BlackboardResource;
	PulseDocNodeID_t m_nNodeID = -1;
	CGlobalSymbol m_NodeName;
};

class CPulse_OutputConnection
{
public:
	PulseSymbol_t m_SourceOutput;
	PulseSymbol_t m_TargetEntity;
	PulseSymbol_t m_TargetInput;
	PulseSymbol_t m_Param;
};

// The first field is the size of an instance's data block; the others are not read by the runtime.
struct PulseInstanceDataLayout_t
{
	int32 m_nSize = 0;
	int32 m_nAlignment = 0;
	int32 m_nVariableBytes = 0;
	int32 m_nCellStateBytes = 0;
};

// One thing a graph shows its host. Kinds: 0 method, 1 public output, 2 variable, 3 output connection, 4 entity
// output handler.
struct PulseGraphInterfaceEntry_t
{
	struct Arg_t
	{
		CKV3MemberNameWithStorage m_Name;
		const char* m_pszDescription = "";
		CPulseValueFullType m_Type;
	};

	PulseSymbol_t m_Name;
	const char* m_pszDescription = ""; // owned by the definition
	int32 m_nKind = -1;
	CPulseValueFullType m_Type;
	KeyValues3 m_DefaultValue;
	PulseVariableKeysSource_t m_nKeysSource = PulseVariableKeysSource_t::PRIVATE;
	bool m_bIsPublicBlackboard = false;
	bool m_bIsObservable = false;
	PulseDocNodeID_t m_nEditorNodeID = -1;
	CUtlLeanVector<Arg_t> m_Args;
	CPulseValueFullType m_ReturnType;
	bool m_bIsPublic = false;
	PulseSymbol_t m_SourceEntity;
	PulseSymbol_t m_SourceOutput;
	PulseSymbol_t m_TargetEntity;
	PulseSymbol_t m_TargetInput;
	PulseSymbol_t m_Param;
};

// What instances and cursors read of a definition.
class IPulseGraphDef
{
public:
	virtual PulseSymbol_t GetDomainIdentifier() const = 0;
	virtual CPulseValueFullType GetDomainSubType() const = 0;
	virtual PulseSymbol_t GetParentMapName() const = 0;
	virtual void GetGameBlackboards(CUtlVector<PulseSymbol_t>& out) const = 0;
	virtual void GetGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& out) const = 0;
	virtual void GetDomainValuesOfType(PulseDomainValueType_t type, CUtlVector<const char*>& out) const = 0;
	virtual const char* GetPublicOutputName(PulseRuntimeOutputIndex_t index) const = 0;
	virtual PulseInstanceDataLayout_t GetInstanceDataLayout() const = 0;
	virtual void Dump() const = 0;
	virtual PulseRuntimeVarIndex_t GetVariableCount() const = 0;
	virtual PulseRuntimeVarIndex_t FindVariableByEditorNodeID(PulseDocNodeID_t id) const = 0;
	virtual PulseRuntimeVarIndex_t FindVariableByName(const char* name) const = 0;
	virtual const KeyValues3* GetVariableDefaultValue(PulseRuntimeVarIndex_t index) const = 0;
	virtual PulseVariableKeysSource_t GetVariableKeysSource(PulseRuntimeVarIndex_t index) const = 0;
	virtual const char* GetVariableName(PulseRuntimeVarIndex_t index) const = 0;
	virtual const char* GetVariableDescription(PulseRuntimeVarIndex_t index) const = 0;
	virtual PulseDocNodeID_t GetVariableEditorNodeID(PulseRuntimeVarIndex_t index) const = 0;
	virtual bool IsVariablePublicBlackboard(PulseRuntimeVarIndex_t index) const = 0;
	virtual bool IsVariableObservable(PulseRuntimeVarIndex_t index) const = 0;
	virtual const CPulseValueFullType* GetVariableType(PulseRuntimeVarIndex_t index) const = 0;
	virtual void FindCellsOfClass(const char* className, CUtlVector<CPulseCell_Base*>& out) const = 0;
	virtual const SchemaClassBinding* GetSchemaBinding() const = 0;

protected:
	~IPulseGraphDef() = default;
};

class CPulseGraphDef : public IPulseGraphDef
{
public:
	DECLARE_SCHEMA_CLASS_POLYMORPHIC(CPulseGraphDef);
	CPulseGraphDef();
	virtual ~CPulseGraphDef();
	CPulseGraphDef(const CPulseGraphDef&) = delete;
	CPulseGraphDef& operator=(const CPulseGraphDef&) = delete;

	// ---- stored form ----
	// Fills an empty definition from its stored table. Transfer problems are reported and collected in error;
	// false when the context failed. Cells of unregistered classes load as CPulseCell_Unknown.
	bool LoadFromKV3(const KeyValues3& stored, CUtlString* error = nullptr);
	// The stored table; false (out null) when the save context reported a problem.
	bool SaveToKV3(KeyValues3* out, CUtlString* error = nullptr) const;
	void SaveGraphDef(CKV3TransferSaveContext* context) const;
	void LoadGraphDef(CKV3TransferLoadContext* context);

	// ---- preparation ----
	// Checks every index the definition holds and lays out instance data, registers and constants, turns
	// generic codes into typed ones and binds invokes. A definition that fails is refused: error names the first
	// bad index (also logged as a warning on the Pulse channel), and IsPrepared stays false so no instance may
	// start on it. Call once, after loading.
	bool Prepare(CUtlString* error = nullptr);
	bool IsPrepared() const { return m_bPrepared; }

	// ---- IPulseGraphDef ----
	PulseSymbol_t GetDomainIdentifier() const override { return m_DomainIdentifier; }
	CPulseValueFullType GetDomainSubType() const override { return m_DomainSubType; }
	PulseSymbol_t GetParentMapName() const override { return m_ParentMapName; }
	void GetGameBlackboards(CUtlVector<PulseSymbol_t>& out) const override;
	void GetGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& out) const override;
	void GetDomainValuesOfType(PulseDomainValueType_t type, CUtlVector<const char*>& out) const override;
	const char* GetPublicOutputName(PulseRuntimeOutputIndex_t index) const override;
	PulseInstanceDataLayout_t GetInstanceDataLayout() const override { return m_InstanceDataLayout; }
	void Dump() const override;
	// The text Dump prints.
	void AppendDumpText(CBufferString& out) const;
	PulseRuntimeVarIndex_t GetVariableCount() const override { return m_Vars.Count(); }
	PulseRuntimeVarIndex_t FindVariableByEditorNodeID(PulseDocNodeID_t id) const override;
	PulseRuntimeVarIndex_t FindVariableByName(const char* name) const override;
	const KeyValues3* GetVariableDefaultValue(PulseRuntimeVarIndex_t index) const override;
	PulseVariableKeysSource_t GetVariableKeysSource(PulseRuntimeVarIndex_t index) const override;
	const char* GetVariableName(PulseRuntimeVarIndex_t index) const override;
	const char* GetVariableDescription(PulseRuntimeVarIndex_t index) const override;
	PulseDocNodeID_t GetVariableEditorNodeID(PulseRuntimeVarIndex_t index) const override;
	bool IsVariablePublicBlackboard(PulseRuntimeVarIndex_t index) const override;
	bool IsVariableObservable(PulseRuntimeVarIndex_t index) const override;
	const CPulseValueFullType* GetVariableType(PulseRuntimeVarIndex_t index) const override;
	void FindCellsOfClass(const char* className, CUtlVector<CPulseCell_Base*>& out) const override;
	const SchemaClassBinding* GetSchemaBinding() const override;

	// ---- lookups of the interpreter, the cursor and the instance; bad indices give null ----
	const CPulse_Chunk* GetChunk(PulseRuntimeChunkIndex_t index) const;
	CPulseCell_Base* GetCell(PulseRuntimeCellIndex_t index) const;
	const CPulse_Variable* GetVariable(PulseRuntimeVarIndex_t index) const;
	const CPulse_InvokeBinding* GetInvokeBinding(PulseRuntimeInvokeIndex_t index) const;
	const CPulse_CallInfo* GetCallInfo(PulseRuntimeCallInfoIndex_t index) const;
	const CPulse_Constant* GetConstant(PulseRuntimeConstantIndex_t index) const;
	const CPulse_DomainValue* GetDomainValue(PulseRuntimeDomainValueIndex_t index) const;
	const CPulse_BlackboardReference* GetBlackboardReference(PulseRuntimeBlackboardReferenceIndex_t index) const;
	const CPulse_CallInfo* GetCallInfoForInstruction(PulseRuntimeChunkIndex_t chunk, int32 instruction) const;
	const CPulse_CallInfo* FindCallInfo(PulseDocNodeID_t id, const PulseSymbol_t& port) const;
	CPulseCell_Base* FindCellByEditorNodeID(PulseDocNodeID_t id) const;
	// Of a prepared definition: the first cell in cell order of an entry kind (PulseEntryKind_t) whose name equals
	// this one ignoring case, null for none; and the observable-variable listener cells in cell order. Before
	// Prepare both answer null, and callers look through the cells themselves.
	CPulseCell_Base* FindPreparedEntryCell(int32 kind, const PulseSymbol_t& name, bool* prepared) const;
	const CUtlVector<CPulseCell_Base*>* GetPreparedObservableListeners() const;
	// Address of a prepared constant's run-time value; null when it has none.
	const void* GetConstantValue(PulseRuntimeConstantIndex_t index) const;

	// ---- instance data (sized by GetInstanceDataLayout) ----
	void ConstructInstanceData(void* block) const;
	void DestructInstanceData(void* block) const;
	// Key tables by PulseVariableKeysSource_t 0..4 (null where missing); table 0 carries the cells under "_cells".
	void LoadInstanceData(void* block, const KeyValues3* const keyTables[5], CKV3TransferLoadContext* context) const;
	void SaveInstanceData(const void* block, CKV3TransferSaveContext* context) const;

	// Stored fields.
	PulseSymbol_t m_DomainIdentifier;
	CPulseValueFullType m_DomainSubType;
	PulseSymbol_t m_ParentMapName;
	PulseSymbol_t m_ParentXmlName;
	CUtlVector<CPulse_Chunk*> m_Chunks;
	CUtlVector<CPulseCell_Base*> m_Cells; // owned; an element may be null
	CUtlVector<CPulse_Variable> m_Vars;
	CUtlVector<CPulse_PublicOutput> m_PublicOutputs;
	CUtlVector<CPulse_InvokeBinding*> m_InvokeBindings; // owned
	CUtlVector<CPulse_CallInfo*> m_CallInfos;			// owned
	CUtlVector<CPulse_Constant> m_Constants;
	CUtlVector<CPulse_DomainValue> m_DomainValues;
	CUtlVector<CPulse_BlackboardReference> m_BlackboardReferences;
	CUtlVector<CPulse_OutputConnection*> m_OutputConnections; // owned

	// Runtime fields, filled by Prepare.
	PulseInstanceDataLayout_t m_InstanceDataLayout;
	CUtlVector<CPulseCell_Base*> m_CellsWithInstanceState;
	CUtlVector<uint8> m_ConstantValues;

private:
	bool PrepareOrRefuse(CUtlString* error);
	void ReleaseConstantValues();

	bool m_bPrepared = false;
	// Cells by editor node id, in order of id then position, filled by Prepare: calls, returns and outflow
	// requirements look cells up by id, so the look-up must not walk every cell of a large graph.
	struct CellByEditorNodeID_t
	{
		int32 m_nEditorNodeID;
		int32 m_nCell;
	};
	CUtlVector<CellByEditorNodeID_t> m_CellsByEditorNodeID;
	// Entry cells by kind and name (the case-blind symbol's text, shared by names equal ignoring case), in order of
	// kind, name and position, filled by Prepare: every event, method call or hook entering an instance looks its
	// cell up, and each change of an observable variable gathers the listeners.
	struct EntryCellByName_t
	{
		int32 m_nKind;
		const char* m_pName;
		int32 m_nCell;
	};
	CUtlVector<EntryCellByName_t> m_EntryCellsByName;
	CUtlVector<CPulseCell_Base*> m_ObservableListenerCells;
	// Variables by editor node id and by name (the case-blind symbol's text), each in order of key then position,
	// filled by Prepare: each change of an observable variable looks its variable up for every cursor waiting on a
	// condition, and hosts read variables by name.
	struct VarByEditorNodeID_t
	{
		int32 m_nEditorNodeID;
		int32 m_nVar;
	};
	struct VarByName_t
	{
		const char* m_pName;
		int32 m_nVar;
	};
	CUtlVector<VarByEditorNodeID_t> m_VarsByEditorNodeID;
	CUtlVector<VarByName_t> m_VarsByName;
};

// One-line texts of the definition's records, shared by the dump, the instruction text and cell descriptions.
void DescribeRegisterMap(CBufferString& out, const PulseRegisterMap_t& map);
void DescribeCallInfo(const CPulse_CallInfo& info, CBufferString& out);
void DescribeInvokeBinding(const CPulse_InvokeBinding& binding, CBufferString& out);
void DescribeDomainValue(const CPulse_DomainValue& value, CBufferString& out);
void DescribeBlackboardReference(const CPulse_BlackboardReference& reference, CBufferString& out);

// The stored form of a method argument (the argument lists of cells use it).
void SaveMethodArg(const CPulseRuntimeMethodArg& arg, CKV3TransferSaveContext* context);
void LoadMethodArg(CPulseRuntimeMethodArg& arg, CKV3TransferLoadContext* context);
