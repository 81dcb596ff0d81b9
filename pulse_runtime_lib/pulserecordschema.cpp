// The fields of the graph definition and its records, the outflow records, the dynamic outflows, the execution
// history and the selector records, in the order of their stored forms. Runtime-only members are not fields.
#include "pulseschematypes.h"

#include <pulse_runtime_lib/pulseinstruction.h>

#include <map>

namespace
{
using DynamicOutflow_t = PulseNodeDynamicOutflows_t::DynamicOutflow_t;

// Builds the schema type for the map from node IDs to node descriptions. The row for m_mapCellDesc
// names this function explicitly through PULSE_FIELD_AS, while most rows take their type from the
// member alone.
const CSchemaType* HistoryCellDescMap()
{
	using Map = decltype(CPulseGraphExecutionHistory::m_mapCellDesc);
	// Size and alignment follow the member through decltype, but the key and value types are
	// spelled out by hand. If the member's key or value type changes, this line has to change with
	// it, or the schema would describe the old entries with the new size.
	return PulseOrderedMapType(PulseFieldType<PulseDocNodeID_t>(), PulseFieldType<PulseGraphExecutionHistoryNodeDesc_t*>(),
		int32(sizeof(Map)), int32(alignof(Map)));
}

// The counterpart for cursors, keyed by cursor ID. It is a separate function because a row takes a
// plain function without arguments, so each map needs its own.
const CSchemaType* HistoryCursorDescMap()
{
	using Map = decltype(CPulseGraphExecutionHistory::m_mapCursorDesc);
	// The mapped values are pointers to descriptions, not the descriptions themselves. The fields
	// behind the pointer come from the table of PulseGraphExecutionHistoryCursorDesc_t further
	// down. The key and value types have to be kept in step with the member by hand here as well.
	return PulseOrderedMapType(PulseFieldType<PulseCursorID_t>(), PulseFieldType<PulseGraphExecutionHistoryCursorDesc_t*>(),
		int32(sizeof(Map)), int32(alignof(Map)));
}

// Rows follow the stored order, so a new field belongs where its save routine writes it. A new
// table also needs an entry in k_RecordTables, since only that array is handed out. PULSE_FIELD_AS
// is for members whose described type is given explicitly, such as the blackboard handle or the
// two history maps. The register map, the outflow connection and the execution history tables have
// no defaults row. DynamicOutflow_t uses PULSE_TABLE because its qualified class name can't serve
// as a C++ identifier, so it gets a short one and the full name as a string.
SCHEMA_ROWS_BEGIN

// ---- graph definition ----

PULSE_CLASS_TABLE(CPulseGraphDef)
	PULSE_CLASS_DEFAULTS("CPulseGraphDef"),
	PULSE_FIELD(m_DomainIdentifier),
	PULSE_FIELD(m_DomainSubType),
	PULSE_FIELD(m_ParentMapName),
	PULSE_FIELD(m_ParentXmlName),
	PULSE_FIELD(m_Chunks),
	PULSE_FIELD(m_Cells),
	PULSE_FIELD(m_Vars),
	PULSE_FIELD(m_PublicOutputs),
	PULSE_FIELD(m_InvokeBindings),
	PULSE_FIELD(m_CallInfos),
	PULSE_FIELD(m_Constants),
	PULSE_FIELD(m_DomainValues),
	PULSE_FIELD(m_BlackboardReferences),
	PULSE_FIELD(m_OutputConnections),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_Chunk)
	PULSE_CLASS_DEFAULTS("CPulse_Chunk"),
	PULSE_FIELD(m_Instructions),
	PULSE_FIELD(m_Registers),
	PULSE_FIELD(m_InstructionEditorIDs),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_RegisterInfo)
	PULSE_CLASS_DEFAULTS("CPulse_RegisterInfo"),
	PULSE_FIELD(m_nReg),
	PULSE_FIELD(m_Type),
	PULSE_FIELD(m_OriginName),
	PULSE_FIELD(m_nWrittenByInstruction),
	PULSE_FIELD(m_nLastReadByInstruction),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_Variable)
	PULSE_CLASS_DEFAULTS("CPulse_Variable"),
	PULSE_FIELD(m_Name),
	PULSE_FIELD(m_Description),
	PULSE_FIELD(m_Type),
	PULSE_FIELD(m_DefaultValue),
	PULSE_FIELD(m_nKeysSource),
	PULSE_FIELD(m_bIsPublicBlackboardVariable),
	PULSE_FIELD(m_bIsObservable),
	PULSE_FIELD(m_nEditorNodeID),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_PublicOutput)
	PULSE_CLASS_DEFAULTS("CPulse_PublicOutput"),
	PULSE_FIELD(m_Name),
	PULSE_FIELD(m_Description),
	PULSE_FIELD(m_Args),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulseRuntimeMethodArg)
	PULSE_CLASS_DEFAULTS("CPulseRuntimeMethodArg"),
	PULSE_FIELD(m_Name),
	PULSE_FIELD(m_Description),
	PULSE_FIELD(m_Type),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_InvokeBinding)
	PULSE_CLASS_DEFAULTS("CPulse_InvokeBinding"),
	PULSE_FIELD(m_RegisterMap),
	PULSE_FIELD(m_FuncName),
	PULSE_FIELD(m_nCellIndex),
	PULSE_FIELD(m_nSrcChunk),
	PULSE_FIELD(m_nSrcInstruction),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_CallInfo)
	PULSE_CLASS_DEFAULTS("CPulse_CallInfo"),
	PULSE_FIELD(m_PortName),
	PULSE_FIELD(m_nEditorNodeID),
	PULSE_FIELD(m_RegisterMap),
	PULSE_FIELD(m_CallMethodID),
	PULSE_FIELD(m_nSrcChunk),
	PULSE_FIELD(m_nSrcInstruction),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_Constant)
	PULSE_CLASS_DEFAULTS("CPulse_Constant"),
	PULSE_FIELD(m_Type),
	PULSE_FIELD(m_Value),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_DomainValue)
	PULSE_CLASS_DEFAULTS("CPulse_DomainValue"),
	PULSE_FIELD(m_nType),
	PULSE_FIELD(m_Value),
	PULSE_FIELD(m_RequiredRuntimeType),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_BlackboardReference)
	PULSE_CLASS_DEFAULTS("CPulse_BlackboardReference"),
	PULSE_FIELD_AS(m_hBlackboardResource, &PulseGraphDefHandleType),
	PULSE_FIELD(m_BlackboardResource),
	PULSE_FIELD(m_nNodeID),
	PULSE_FIELD(m_NodeName),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_OutputConnection)
	PULSE_CLASS_DEFAULTS("CPulse_OutputConnection"),
	PULSE_FIELD(m_SourceOutput),
	PULSE_FIELD(m_TargetEntity),
	PULSE_FIELD(m_TargetInput),
	PULSE_FIELD(m_Param),
PULSE_END_TABLE

// ---- outflows ----

PULSE_CLASS_TABLE(PulseRegisterMap_t)
	PULSE_FIELD(m_Inparams),
	PULSE_FIELD_AS(m_InparamsWhichCanBeMoved, &PulseFieldType<KeyValues3>),
	PULSE_FIELD(m_Outparams),
PULSE_END_TABLE

PULSE_CLASS_TABLE(CPulse_OutflowConnection)
	PULSE_FIELD(m_SourceOutflowName),
	PULSE_FIELD(m_nDestChunk),
	PULSE_FIELD(m_nInstruction),
	PULSE_FIELD(m_OutflowRegisterMap),
PULSE_END_TABLE

PULSE_CLASS_TABLE(PulseNodeDynamicOutflows_t)
	PULSE_CLASS_DEFAULTS("PulseNodeDynamicOutflows_t::GetKV3ClassDefaults"),
	PULSE_FIELD(m_Outflows),
PULSE_END_TABLE

PULSE_TABLE(DynamicOutflow, DynamicOutflow_t, "PulseNodeDynamicOutflows_t::DynamicOutflow_t")
	PULSE_CLASS_DEFAULTS("PulseNodeDynamicOutflows_t::DynamicOutflow_t::GetKV3ClassDefaults"),
	PULSE_FIELD(m_OutflowID),
	PULSE_FIELD(m_Connection), PULSE_SKIP_IN_GAME_DATA,
PULSE_END_TABLE

// ---- execution history ----

PULSE_CLASS_TABLE(CPulseGraphExecutionHistory)
	PULSE_FIELD(m_nInstanceID),
	PULSE_FIELD(m_strFileName),
	PULSE_FIELD(m_vecHistory),
	PULSE_FIELD_AS(m_mapCellDesc, &HistoryCellDescMap),
	PULSE_FIELD_AS(m_mapCursorDesc, &HistoryCursorDescMap),
PULSE_END_TABLE

PULSE_CLASS_TABLE(PulseGraphExecutionHistoryEntry_t)
	PULSE_FIELD(nCursorID),
	PULSE_FIELD(nEditorID),
	PULSE_FIELD(flExecTime),
	PULSE_FIELD(unFlags),
	PULSE_FIELD(tagName),
PULSE_END_TABLE

PULSE_CLASS_TABLE(PulseGraphExecutionHistoryNodeDesc_t)
	PULSE_FIELD(strCellDesc),
	PULSE_FIELD(strBindingName),
PULSE_END_TABLE

PULSE_CLASS_TABLE(PulseGraphExecutionHistoryCursorDesc_t)
	PULSE_FIELD(vecAncestorCursorIDs),
	PULSE_FIELD(nSpawnNodeID),
	PULSE_FIELD(nRetiredAtNodeID),
	PULSE_FIELD(flLastReferenced),
	PULSE_FIELD(nLastValidEntryIdx),
PULSE_END_TABLE

// ---- selector records ----

PULSE_CLASS_TABLE(OutflowWithRequirements_t)
	PULSE_CLASS_DEFAULTS("OutflowWithRequirements_t"),
	PULSE_FIELD(m_Connection),
	PULSE_FIELD(m_DestinationFlowNodeID),
	PULSE_FIELD(m_RequirementNodeIDs),
	PULSE_FIELD(m_nCursorStateBlockIndex),
PULSE_END_TABLE

PULSE_CLASS_TABLE(PulseSelectorOutflowList_t)
	PULSE_CLASS_DEFAULTS("PulseSelectorOutflowList_t"),
	PULSE_FIELD(m_Outflows),
PULSE_END_TABLE

SCHEMA_ROWS_END

const SchemaFieldTable_t k_RecordTables[] = {
	SCHEMA_FIELD_TABLE_ENTRY(CPulseGraphDef),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_Chunk),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_RegisterInfo),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_Variable),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_PublicOutput),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseRuntimeMethodArg),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_InvokeBinding),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_CallInfo),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_Constant),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_DomainValue),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_BlackboardReference),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_OutputConnection),
	SCHEMA_FIELD_TABLE_ENTRY(PulseRegisterMap_t),
	SCHEMA_FIELD_TABLE_ENTRY(CPulse_OutflowConnection),
	SCHEMA_FIELD_TABLE_ENTRY(PulseNodeDynamicOutflows_t),
	SCHEMA_FIELD_TABLE_ENTRY(DynamicOutflow),
	SCHEMA_FIELD_TABLE_ENTRY(CPulseGraphExecutionHistory),
	SCHEMA_FIELD_TABLE_ENTRY(PulseGraphExecutionHistoryEntry_t),
	SCHEMA_FIELD_TABLE_ENTRY(PulseGraphExecutionHistoryNodeDesc_t),
	SCHEMA_FIELD_TABLE_ENTRY(PulseGraphExecutionHistoryCursorDesc_t),
	SCHEMA_FIELD_TABLE_ENTRY(OutflowWithRequirements_t),
	SCHEMA_FIELD_TABLE_ENTRY(PulseSelectorOutflowList_t),
};
} // namespace

// The only way out of this file for the tables above, which sit in an unnamed namespace. The
// records are declared elsewhere, for example CPulse_Chunk in DeclarePulseRuntimeRecords, and that
// declaration and the table here have to use the same class name for the fields to be found.
SchemaFieldTableList_t GetPulseRecordSchemaTables()
{
	// The array has static storage, so the returned list stays valid after the call and nobody has
	// to free it.
	return SCHEMA_FIELD_TABLE_LIST(k_RecordTables);
}
