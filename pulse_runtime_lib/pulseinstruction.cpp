// The instruction record's schema registration, stored form and class defaults.
#include <pulse_runtime_lib/pulseinstruction.h>

#include "pulserecorddefaults.h"
#include "pulseschematable.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemasystem.h>

#include <cstddef>

namespace
{
// The record's own stored form, as the class-defaults table saves it.
template <class T>
void SaveRecord(const T& record, CKV3TransferSaveContext* context)
{
	// Wraps the member call in a free function, the form in which it can be handed to
	// PulseRecordClassDefaults as a template argument.
	record.SaveToKV3(context);
}
} // namespace

PULSE_BEGIN_CLASS(PGDInstruction_t)
SCHEMA_FIELD(m_nCode)
SCHEMA_FIELD(m_nVar)
SCHEMA_FIELD(m_nReg0)
SCHEMA_FIELD(m_nReg1)
SCHEMA_FIELD(m_nReg2)
SCHEMA_FIELD(m_nInvokeBindingIndex)
SCHEMA_FIELD(m_nChunk)
SCHEMA_FIELD(m_nDestInstruction)
SCHEMA_FIELD(m_nCallInfoIndex)
SCHEMA_FIELD(m_nConstIdx)
SCHEMA_FIELD(m_nDomainValueIdx)
SCHEMA_FIELD(m_nBlackboardReferenceIdx)
SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "PGDInstruction_t::GetKV3ClassDefaults"))
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

void PGDInstruction_t::SaveToKV3(CKV3TransferSaveContext* context) const
{
	// A known code is stored by name, so code 5 is written as "JUMP" and renumbering does not
	// alter the text. A code without a name is stored as its integer, which preserves the value.
	if (const char* name = PulseInstructionCodeName(int32(m_nCode)))
	{
		if (KeyValues3* code = context->CreateMember("m_nCode"))
			code->SetString(name, KV3_SUBTYPE_STRING);
	}
	else
		context->SaveMemberInt32("m_nCode", int32(m_nCode));
	// The int32 parameter converts the various index types and plain registers to one integer
	// form. All members are written, whatever the instruction code uses.
	const auto save = [context](const char* name, int32 value) { context->SaveMemberInt32(name, value); };
	save("m_nVar", m_nVar);
	save("m_nReg0", m_nReg0);
	save("m_nReg1", m_nReg1);
	save("m_nReg2", m_nReg2);
	save("m_nInvokeBindingIndex", m_nInvokeBindingIndex);
	save("m_nChunk", m_nChunk);
	save("m_nDestInstruction", m_nDestInstruction);
	save("m_nCallInfoIndex", m_nCallInfoIndex);
	save("m_nConstIdx", m_nConstIdx);
	save("m_nDomainValueIdx", m_nDomainValueIdx);
	save("m_nBlackboardReferenceIdx", m_nBlackboardReferenceIdx);
}

const KeyValues3* PGDInstruction_t::GetKV3ClassDefaults()
{
	return PulseRecordClassDefaults<PGDInstruction_t, &SaveRecord<PGDInstruction_t>>();
}

using DynamicOutflow_t = PulseNodeDynamicOutflows_t::DynamicOutflow_t;

// The outflow's connection and name transfer through their own routines below; the fields describe them.
// Written out rather than through SCHEMA_BEGIN_CLASS: the registered name is the nested one.
const SchemaClassBinding* DynamicOutflow_t::Schema_StaticBinding()
{
	// A function-local static is built on the first call, once, even if several threads arrive
	// together. Later calls return the same binding.
	static const SchemaClassBinding* s_pBinding = Schema_BuildBinding();
	return s_pBinding;
}
// Its constructor runs during static initialization and receives the function's address, not a
// finished binding.
static CSchemaStaticRegistration s_SchemaRegistration_DynamicOutflow(&DynamicOutflow_t::Schema_StaticBinding);
const SchemaClassBinding* DynamicOutflow_t::Schema_BuildBinding()
{
	// This qualified name also appears in the AddPulseSchemaTable call and in
	// k_InstructionRecordDefaults; the three spellings have to agree.
	CSchemaClassBuilder builder("PulseNodeDynamicOutflows_t::DynamicOutflow_t", int32(sizeof(DynamicOutflow_t)),
		int32(alignof(DynamicOutflow_t)), &SchemaAllocateOrDestroy<DynamicOutflow_t>, false);
	// The name and the connection transfer through the record's own routines; the fields describe them.
	AddPulseSchemaTable(builder, "PulseNodeDynamicOutflows_t::DynamicOutflow_t");
	return builder.Finish();
}

PULSE_BEGIN_CLASS(PulseNodeDynamicOutflows_t)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

void DynamicOutflow_t::SaveToKV3(CKV3TransferSaveContext* context) const
{
	if (KeyValues3* name = context->CreateMember("m_OutflowID"))
		name->SetString(m_OutflowID.Get(), KV3_SUBTYPE_STRING);
	KeyValues3* connection = context->CreateMember("m_Connection");
	if (!connection)
		return;
	// The member is made a table before it becomes the current value, so that the connection's
	// members have somewhere to go.
	connection->SetToEmptyTable();
	context->PushValue(connection);
	if (context->CheckDepth())
		SaveOutflowConnection(m_Connection, context);
	context->PopValue();
	// If the context is in an error state, the connection is replaced by null, so no half-written
	// table is left behind. At this point the push has already been undone.
	if (!context->IsOk())
		connection->SetToNull();
}

void DynamicOutflow_t::LoadFromKV3(CKV3TransferLoadContext* context)
{
	KeyValues3* table = context->GetCurrentValue();
	KeyValues3* name = table && table->IsTable() ? table->FindMemberNoHint("m_OutflowID") : nullptr;
	m_OutflowID = _MakeGlobalSymbol(name && name->IsString() ? name->GetString() : "");
	KeyValues3* connection = table && table->IsTable() ? table->FindMemberNoHint("m_Connection") : nullptr;
	// Reset before reading, so a reused record does not keep its old connection when the member is
	// absent or the depth check fails.
	m_Connection = CPulse_OutflowConnection();
	if (!connection)
		return;
	context->PushValue(connection);
	if (context->CheckDepth())
		LoadOutflowConnection(m_Connection, context);
	context->PopValue();
}

const KeyValues3* DynamicOutflow_t::GetKV3ClassDefaults()
{
	return PulseRecordClassDefaults<DynamicOutflow_t, &SaveRecord<DynamicOutflow_t>>();
}

void PulseNodeDynamicOutflows_t::SaveToKV3(CKV3TransferSaveContext* context) const
{
	KeyValues3* array = context->CreateMember("m_Outflows");
	if (!array)
		return;
	// The array gets its full length first, and the loop then fills the elements in place. An
	// element that fails the depth check stays an empty table, which keeps later indices lined up.
	array->SetArrayElementCount(m_Outflows.Count());
	for (int32 i = 0; i < m_Outflows.Count(); ++i)
	{
		KeyValues3* element = array->GetArrayElement(i);
		element->SetToEmptyTable();
		context->PushValue(element);
		if (context->CheckDepth())
			m_Outflows[i].SaveToKV3(context);
		context->PopValue();
	}
}

void PulseNodeDynamicOutflows_t::LoadFromKV3(CKV3TransferLoadContext* context)
{
	KeyValues3* table = context->GetCurrentValue();
	KeyValues3* array = table && table->IsTable() ? table->FindMemberNoHint("m_Outflows") : nullptr;
	const int32 count = array && array->IsArray() ? array->GetArrayElementCount() : 0;
	// Loading replaces the list: a missing or non-array member gives a count of 0 and empties it.
	m_Outflows.SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		// Two pushes per element, the index and the value. They are undone in reverse order below
		// on both branches, and leaving one out would shift the context for the next element.
		context->PushArrayIndex(i);
		context->PushValue(array->GetArrayElement(i));
		// An element beyond the depth limit is set to a default outflow, so it holds no leftover
		// data and the count still matches the source array.
		if (context->CheckDepth())
			m_Outflows[i].LoadFromKV3(context);
		else
			m_Outflows[i] = DynamicOutflow_t();
		context->PopValue();
		context->PopMemberName();
	}
}

const KeyValues3* PulseNodeDynamicOutflows_t::GetKV3ClassDefaults()
{
	return PulseRecordClassDefaults<PulseNodeDynamicOutflows_t, &SaveRecord<PulseNodeDynamicOutflows_t>>();
}

namespace
{
// Pairs each registered class name with the function that produces its defaults. A name must match
// its registration exactly, including the nested "::" form.
const PulseRecordDefaults_t k_InstructionRecordDefaults[] = {
	{"PGDInstruction_t", &PGDInstruction_t::GetKV3ClassDefaults},
	{"PulseNodeDynamicOutflows_t", &PulseNodeDynamicOutflows_t::GetKV3ClassDefaults},
	{"PulseNodeDynamicOutflows_t::DynamicOutflow_t", &DynamicOutflow_t::GetKV3ClassDefaults},
};
} // namespace

PulseRecordDefaultsList_t GetPulseInstructionRecordDefaults()
{
	// The array has static storage duration, so the list can refer to it after this function
	// returns.
	return PULSE_RECORD_DEFAULTS_LIST(k_InstructionRecordDefaults);
}
