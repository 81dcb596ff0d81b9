// Construction, destruction and transfer of the values in an instance's data block, at the offsets preparation
// gave them. Items without storage (offset 0xFFFF) are passed over.
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <keyvalues3/kv3transfercontext.h>

namespace
{
// The offset counts bytes from the start of the block. Callers compare it with
// PULSE_NO_STATE_OFFSET first, since that marker is not a position.
uint8* InstanceAt(void* block, uint16 offset)
{
	return static_cast<uint8*>(block) + offset;
}
const uint8* InstanceAt(const void* block, uint16 offset)
{
	return static_cast<const uint8*>(block) + offset;
}
} // namespace

// Brings raw memory to life: the block must already be allocated, large enough and aligned for the
// offsets in use. It has to run before the block's values are used or destroyed.
void CPulseGraphDef::ConstructInstanceData(void* block) const
{
	for (const CPulse_Variable& variable : m_Vars)
		if (variable.m_nInstanceDataOffset.m_Value != PULSE_NO_STATE_OFFSET)
			variable.m_Type.ConstructValue(InstanceAt(block, variable.m_nInstanceDataOffset.m_Value));
	for (const CPulseCell_Base* cell : m_CellsWithInstanceState)
		if (cell->m_nInstanceStateOffset.m_Value != PULSE_NO_STATE_OFFSET)
			cell->ConstructInstanceState(InstanceAt(block, cell->m_nInstanceStateOffset.m_Value));
	for (const CPulse_DomainValue& value : m_DomainValues)
		if (value.m_nInstanceDataOffset.m_Value != PULSE_NO_STATE_OFFSET)
			value.m_RequiredRuntimeType.ConstructValue(InstanceAt(block, value.m_nInstanceDataOffset.m_Value));
}

// Repeats the tests of ConstructInstanceData, so exactly the items built there are torn down. A
// change to one function's conditions needs the same change in the other. The block's memory
// itself stays with the caller.
void CPulseGraphDef::DestructInstanceData(void* block) const
{
	for (const CPulse_Variable& variable : m_Vars)
		if (variable.m_nInstanceDataOffset.m_Value != PULSE_NO_STATE_OFFSET)
			variable.m_Type.DestroyValue(InstanceAt(block, variable.m_nInstanceDataOffset.m_Value));
	for (const CPulseCell_Base* cell : m_CellsWithInstanceState)
		if (cell->m_nInstanceStateOffset.m_Value != PULSE_NO_STATE_OFFSET)
			cell->DestructInstanceState(InstanceAt(block, cell->m_nInstanceStateOffset.m_Value));
	for (const CPulse_DomainValue& value : m_DomainValues)
		if (value.m_nInstanceDataOffset.m_Value != PULSE_NO_STATE_OFFSET)
			value.m_RequiredRuntimeType.DestroyValue(InstanceAt(block, value.m_nInstanceDataOffset.m_Value));
}

void CPulseGraphDef::LoadInstanceData(void* block, const KeyValues3* const keyTables[5],
	CKV3TransferLoadContext* context) const
{
	for (const CPulse_Variable& variable : m_Vars)
	{
		if (variable.m_nInstanceDataOffset.m_Value == PULSE_NO_STATE_OFFSET)
			continue;
		// The keys source doubles as the index into the five tables. ZMAP (2) reads keyTables[2];
		// COUNT (5) or a negative number selects no table, and the variable takes its default.
		const int32 source = int32(variable.m_nKeysSource);
		KeyValues3* table = source >= 0 && source < 5 ? const_cast<KeyValues3*>(keyTables[source]) : nullptr;
		int hint = -1;
		KeyValues3* member = table && table->IsTable() ? table->FindMember(variable.m_Name.Get(), &hint) : nullptr;
		// A missing table, a table of the wrong kind and an absent key all end here with the
		// variable's default value.
		context->PushValue(member ? member : const_cast<KeyValues3*>(&variable.m_DefaultValue));
		variable.m_Type.LoadValueFromKV3(InstanceAt(block, variable.m_nInstanceDataOffset.m_Value), context);
		context->PopValue();
	}
	// Cell state is looked up only in the private table, index 0. Without a "_cells" table the
	// function returns and leaves the cells' state as it was.
	KeyValues3* privateKeys = const_cast<KeyValues3*>(keyTables[0]);
	int hint = -1;
	KeyValues3* cells = privateKeys && privateKeys->IsTable() ? privateKeys->FindMember("_cells", &hint) : nullptr;
	if (!cells || !cells->IsTable())
		return;
	for (const CPulseCell_Base* cell : m_CellsWithInstanceState)
	{
		if (cell->m_nInstanceStateOffset.m_Value == PULSE_NO_STATE_OFFSET)
			continue;
		int cellHint = -1;
		// Unlike variables, a cell without a stored entry gets no default written; its present
		// state remains.
		if (const KeyValues3* state = cells->FindMember(cell->m_InstanceStateKey.AsMemberName(), &cellHint))
			cell->LoadInstanceState(InstanceAt(block, cell->m_nInstanceStateOffset.m_Value), *state);
	}
}

void CPulseGraphDef::SaveInstanceData(const void* block, CKV3TransferSaveContext* context) const
{
	for (const CPulse_Variable& variable : m_Vars)
	{
		if (variable.m_nInstanceDataOffset.m_Value == PULSE_NO_STATE_OFFSET)
			continue;
		// A member that cannot be created skips this one variable, and the rest are still saved.
		KeyValues3* member = context->CreateMember(variable.m_Name.Get());
		if (!member)
			continue;
		context->PushValue(member);
		variable.m_Type.SaveValueToKV3(InstanceAt(block, variable.m_nInstanceDataOffset.m_Value), context);
		context->PopValue();
	}
	// Must stay the same key that LoadInstanceData looks up.
	KeyValues3* cells = context->CreateMember("_cells");
	if (!cells)
		return;
	for (const CPulseCell_Base* cell : m_CellsWithInstanceState)
	{
		if (cell->m_nInstanceStateOffset.m_Value == PULSE_NO_STATE_OFFSET)
			continue;
		KeyValues3* state = cells->FindOrCreateMember(cell->m_InstanceStateKey.AsMemberName());
		// A fresh member is not yet a table. One that already is keeps its contents, so cells with
		// equal keys write into the same table.
		if (!state->IsTable())
			state->SetToEmptyTable();
		cell->SaveInstanceState(InstanceAt(block, cell->m_nInstanceStateOffset.m_Value), state);
	}
}
