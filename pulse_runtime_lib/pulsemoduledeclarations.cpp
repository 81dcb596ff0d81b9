// The module's declarations of the records and library classes that transfer through their own routines: each is
// declared by name with its size, alignment, base and class metadata, so the module's class list is complete.
#include "pulserecorddefaults.h"
#include "pulseschematypes.h"

#include <pulse_runtime_lib/pulsearraylib.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsecyclecells.h>
#include <pulse_runtime_lib/pulseexecutionhistory.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsemathlib.h>
#include <pulse_runtime_lib/pulsequeuecells.h>
#include <pulse_runtime_lib/pulserequirementoutflow.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsetimedcells.h>
#include <schemasystem/schemaregistration.h>
#include <schemasystem/schemasystem.h>

#include <mutex>

namespace
{
// The per-cursor record of the lerp base: when the lerp started and ends.
struct BaseLerpCursorState_t
{
	// Both times start at 0, and the class-defaults table saved from a default record depends on
	// that: changing an initializer here changes the published defaults too.
	float m_StartTime = 0.0f;
	float m_EndTime = 0.0f;
};

// The explicit type on both rows matters: the members are plain floats in C++, and without it they
// would be described as ordinary numbers instead of the game times that SaveBaseLerpCursorState
// writes. The third table argument is the class name, and it is the same string that Declare
// receives for this record.
SCHEMA_ROWS_BEGIN
PULSE_TABLE(BaseLerpCursorState, BaseLerpCursorState_t, "CPulseCell_BaseLerp::CursorState_t")
	PULSE_CLASS_DEFAULTS("CPulseCell_BaseLerp::CursorState_t"),
	PULSE_FIELD_AS(m_StartTime, &PulseGameTimeType),
	PULSE_FIELD_AS(m_EndTime, &PulseGameTimeType),
PULSE_END_TABLE
SCHEMA_ROWS_END

const SchemaFieldTable_t k_ModuleTables[] = {
	SCHEMA_FIELD_TABLE_ENTRY(BaseLerpCursorState),
};

// Registers one class under the given name and returns its binding, so a caller can pass the
// result on as the base of a later declaration. T supplies only size, alignment and the
// allocate/destroy routine; the name is independent of it, which lets one empty struct stand
// behind several library names.
template <class T>
const SchemaClassBinding* Declare(const char* name, const SchemaClassBinding* base,
	std::initializer_list<SchemaMetaArg_t> metadata = {})
{
	// A class that is already registered wins: its binding is returned as it is, and the base and
	// metadata passed to this call are ignored.
	if (const SchemaClassBinding* existing = FindPulseSchemaClass(name))
		return existing;
	// Size and alignment are measured from T at compile time, so adding a member to a record
	// updates its declaration without an edit here.
	CSchemaClassBuilder builder(name, int32(sizeof(T)), int32(alignof(T)), &SchemaAllocateOrDestroy<T>, false);
	// The base is registered at offset 0, so a derived record must keep that base as its first
	// subobject.
	if (base)
		builder.AddBase(0, base);
	// Most declarations pass no metadata, and the builder is then left without a metadata call.
	if (metadata.size())
		builder.AddMetadata(metadata);
	// The field rows are attached by class name, not by T, and this has to happen before Finish
	// produces the binding.
	AddPulseSchemaTable(builder, name);
	return builder.Finish();
}

// A library: no fields, only its description.
struct PulseLibraryClass_t
{
};

// Game times in their KeyValues3 form: without a clock to convert them, a time of 0 is stored as null.
void SaveBaseLerpCursorState(const BaseLerpCursorState_t& state, CKV3TransferSaveContext* context)
{
	// One value type serves both members, since the start and the end are stored in the same form.
	const CPulseValueFullType gameTime(PVAL_GAMETIME);
	const char* const names[] = {"m_StartTime", "m_EndTime"};
	// This array runs parallel to the names above: index 0 is the start and index 1 the end. A
	// further time needs an entry in both arrays and a higher loop bound.
	const float* const times[] = {&state.m_StartTime, &state.m_EndTime};
	for (int32 i = 0; i < 2; ++i)
	{
		// A member that can't be created is skipped on its own; the loop still tries the other
		// one.
		KeyValues3* member = context->CreateMember(names[i]);
		if (!member)
			continue;
		// SaveValueToKV3 is given no target, so the new member has to be the context's current
		// value while it runs. The pop restores the record's table before the next member is
		// created.
		context->PushValue(member);
		gameTime.SaveValueToKV3(times[i], context);
		context->PopValue();
	}
}

// The name here has to equal the string in the record's PULSE_CLASS_DEFAULTS row. The getter saves
// a default record on its first call; both times are 0 there and no clock is set, so the table
// holds both members as null.
const PulseRecordDefaults_t k_ModuleRecordDefaults[] = {
	{"CPulseCell_BaseLerp::CursorState_t", &PulseRecordClassDefaults<BaseLerpCursorState_t, &SaveBaseLerpCursorState>},
};
} // namespace

PulseRecordDefaultsList_t GetPulseModuleRecordDefaults()
{
	// The list only points at the array, which has static storage, so callers may keep it for the
	// life of the process.
	return PULSE_RECORD_DEFAULTS_LIST(k_ModuleRecordDefaults);
}

// Hands out this file's single field table, the lerp cursor state; the fields of the other records
// declared below come from other tables.
SchemaFieldTableList_t GetPulseModuleRecordSchemaTables()
{
	return SCHEMA_FIELD_TABLE_LIST(k_ModuleTables);
}

// May be called repeatedly and from several threads: the first call does the work, and concurrent
// callers wait until it has finished.
void DeclarePulseRuntimeRecords()
{
	static std::once_flag s_Once;
	// The atomic types go in first, ahead of the records that have members of those types.
	std::call_once(s_Once, [] {
		// The atomic types the module's records hold.
		for (const SchemaAtomicDecl_t& atomic :
			{SchemaAtomicDecl_t{"PulseSymbol_t", int32(sizeof(PulseSymbol_t)), int32(alignof(PulseSymbol_t))},
				SchemaAtomicDecl_t{"CKV3MemberNameWithStorage", int32(sizeof(CKV3MemberNameWithStorage)),
					int32(alignof(CKV3MemberNameWithStorage))}})
			GetPulseRuntimeTypeScope()->DeclareAtomicType(atomic);
		Declare<CPulse_RegisterInfo>("CPulse_RegisterInfo", nullptr);
		Declare<CPulse_Chunk>("CPulse_Chunk", nullptr);
		Declare<CPulse_Variable>("CPulse_Variable", nullptr);
		Declare<CPulse_Constant>("CPulse_Constant", nullptr);
		Declare<CPulse_DomainValue>("CPulse_DomainValue", nullptr);
		Declare<CPulse_BlackboardReference>("CPulse_BlackboardReference", nullptr);
		Declare<CPulseRuntimeMethodArg>("CPulseRuntimeMethodArg", nullptr);
		Declare<CPulse_PublicOutput>("CPulse_PublicOutput", nullptr);
		Declare<CPulse_OutputConnection>("CPulse_OutputConnection", nullptr);
		Declare<CPulse_InvokeBinding>("CPulse_InvokeBinding", nullptr);
		Declare<CPulse_CallInfo>("CPulse_CallInfo", nullptr);
		Declare<PulseGraphExecutionHistoryEntry_t>("PulseGraphExecutionHistoryEntry_t", nullptr);
		Declare<PulseGraphExecutionHistoryNodeDesc_t>("PulseGraphExecutionHistoryNodeDesc_t", nullptr);
		Declare<PulseGraphExecutionHistoryCursorDesc_t>("PulseGraphExecutionHistoryCursorDesc_t", nullptr);
		Declare<CPulseGraphExecutionHistory>("CPulseGraphExecutionHistory", nullptr);
		// PulseLibraryClass_t is empty, so the library entries differ only in name and
		// description. An empty C++ struct still has a nonzero size, so the declared size is not
		// 0.
		Declare<PulseLibraryClass_t>("CPulseArraylib", nullptr, {SCHEMA_META("MPropertyDescription", "Array support.")});
		Declare<PulseLibraryClass_t>("CPulseMathlib", nullptr,
			{SCHEMA_META("MPropertyDescription", "Basic math support.")});
		Declare<PulseLibraryClass_t>("CPulseTestScriptLib", nullptr,
			{SCHEMA_META("MPropertyDescription", "Testing script helpers.")});
		Declare<PulseRegisterMap_t>("PulseRegisterMap_t", nullptr);
		// These bindings are kept because the declarations below derive from them. The order is
		// fixed by that chain: connection, then resume point, then the two signature outflows.
		const SchemaClassBinding* connection =
			Declare<CPulse_OutflowConnection>("CPulse_OutflowConnection", nullptr);
		const SchemaClassBinding* resume = Declare<CPulse_ResumePoint>("CPulse_ResumePoint", connection);
		Declare<SignatureOutflow_Continue>("SignatureOutflow_Continue", connection);
		// Derives from the resume point and not directly from the connection, so it sits two
		// levels below CPulse_OutflowConnection.
		Declare<SignatureOutflow_Resume>("SignatureOutflow_Resume", resume);
		// Nested records are registered under their qualified names. This one is declared through
		// the file's own BaseLerpCursorState_t, whose layout supplies the size and alignment.
		Declare<BaseLerpCursorState_t>("CPulseCell_BaseLerp::CursorState_t", nullptr);
		Declare<CPulseCell_Outflow_CycleOrdered::InstanceState_t>("CPulseCell_Outflow_CycleOrdered::InstanceState_t", nullptr);
		Declare<CPulseCell_Outflow_CycleShuffled::InstanceState_t>(
			"CPulseCell_Outflow_CycleShuffled::InstanceState_t", nullptr);
		Declare<CPulseCell_IntervalTimer::CursorState_t>("CPulseCell_IntervalTimer::CursorState_t", nullptr);
		Declare<OutflowWithRequirements_t>("OutflowWithRequirements_t", nullptr);
		Declare<PulseSelectorOutflowList_t>("PulseSelectorOutflowList_t", nullptr);
		Declare<CPulseCell_LimitCount::Criteria_t>("CPulseCell_LimitCount::Criteria_t", nullptr);
		Declare<CPulseCell_LimitCount::InstanceState_t>("CPulseCell_LimitCount::InstanceState_t", nullptr);
		Declare<CPulseCell_IsRequirementValid::Criteria_t>("CPulseCell_IsRequirementValid::Criteria_t", nullptr);
		Declare<CPulseCell_Timeline::TimelineEvent_t>("CPulseCell_Timeline::TimelineEvent_t", nullptr);
		Declare<PulseLibraryClass_t>("CPulseCursorFuncs", nullptr,
			{SCHEMA_META("MPropertyDescription", "Library for interacting with pulse cursors.")});
		Declare<CPulseCell_WaitForCursorsWithTagBase::CursorState_t>(
			"CPulseCell_WaitForCursorsWithTagBase::CursorState_t", nullptr);
	});
}
