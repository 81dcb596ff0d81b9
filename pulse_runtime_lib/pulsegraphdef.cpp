/*
 * Holds a Pulse graph's definition: it owns the cells, chunks, call sites, bindings and constant
 * values, and answers questions about them by index, node ID or name. Indexed lookups check the
 * range and give a neutral answer, such as null or an empty string, for a bad index. Several
 * searches use sorted tables once m_bPrepared is set and walk the lists before that. Those tables
 * hold indices into the lists, so lists and tables have to change together.
 */
#include <pulse_runtime_lib/pulsegraphdef.h>

#include "pulseschematable.h"

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandle.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemaregistration.h>

#include <algorithm>
#include <functional>
#include <unordered_set>

IResourceHandleService* g_pPulseResourceHandleUtils = nullptr;

PULSE_BEGIN_CLASS(CPulseGraphDef)
static_assert(std::is_polymorphic_v<SchemaThisClass>, "the definition answers its binding itself");
SCHEMA_END_CLASS()

namespace
{
template <class Vector>
bool InRange(const Vector& vector, int32 index)
{
	return index >= 0 && index < vector.Count();
}

const char* TextOrEmpty(const CUtlString& text)
{
	return text.Get() ? text.Get() : "";
}
} // namespace

// ---- records ----

bool CPulse_RegisterInfo::IsLiveAt(int32 instruction, bool ignoreLastRead) const
{
	// The live range starts after the write and includes the last read: written by 3 and last read
	// by 7, a register is live at 4 through 7. A last read of -1 sets no upper end, and
	// ignoreLastRead lifts that end too.
	if (!ignoreLastRead && m_nLastReadByInstruction != -1 && instruction > m_nLastReadByInstruction)
		return false;
	return instruction > m_nWrittenByInstruction;
}

// Works on a raw block in which each register sits at the offset its m_nReg selects.
// DestructRegisters skips the same registers as this loop, so the two match as long as the
// register and offset lists do not change in between.
void CPulse_Chunk::ConstructRegisters(void* block) const
{
	for (const CPulse_RegisterInfo& info : m_Registers)
		if (InRange(m_RegisterOffsets, info.m_nReg))
			info.m_Type.ConstructValue(static_cast<uint8*>(block) + m_RegisterOffsets[info.m_nReg].m_Value);
}

void CPulse_Chunk::DestructRegisters(void* block) const
{
	for (const CPulse_RegisterInfo& info : m_Registers)
		if (InRange(m_RegisterOffsets, info.m_nReg))
			info.m_Type.DestroyValue(static_cast<uint8*>(block) + m_RegisterOffsets[info.m_nReg].m_Value);
}

void CPulse_Chunk::CopyRegisters(const void* source, void* destination) const
{
	for (const CPulse_RegisterInfo& info : m_Registers)
		if (InRange(m_RegisterOffsets, info.m_nReg))
		{
			const uint16 offset = m_RegisterOffsets[info.m_nReg].m_Value;
			info.m_Type.CopyValue(static_cast<const uint8*>(source) + offset, static_cast<uint8*>(destination) + offset);
		}
}

CPulse_BlackboardReference::CPulse_BlackboardReference(const CPulse_BlackboardReference& other)
{
	*this = other;
}

CPulse_BlackboardReference& CPulse_BlackboardReference::operator=(const CPulse_BlackboardReference& other)
{
	if (this == &other)
		return *this;
	// The new reference is taken before the old one is dropped. If both objects hold the same
	// resource, releasing first could give up its last reference.
	AddResourceReference(other.m_hBlackboardResource);
	ReleaseResourceReference(g_pPulseResourceHandleUtils, m_hBlackboardResource);
	m_hBlackboardResource = other.m_hBlackboardResource;
	m_BlackboardResource = other.m_BlackboardResource;
	m_nNodeID = other.m_nNodeID;
	m_NodeName = other.m_NodeName;
	return *this;
}

CPulse_BlackboardReference::~CPulse_BlackboardReference()
{
	ReleaseResourceReference(g_pPulseResourceHandleUtils, m_hBlackboardResource);
}

// ---- the definition ----

CPulseGraphDef::CPulseGraphDef() = default;

CPulseGraphDef::~CPulseGraphDef()
{
	ReleaseConstantValues();
	m_Chunks.PurgeAndDeleteElements();
	// The definition owns what its pointer lists hold.
	m_Cells.PurgeAndDeleteElements();
	m_InvokeBindings.PurgeAndDeleteElements();
	m_CallInfos.PurgeAndDeleteElements();
	m_OutputConnections.PurgeAndDeleteElements();
}

// The values lie in one block at their constants' offsets, and purging the block alone would not
// destroy them one by one. This reads the types in m_Constants, so it has to run while that list
// is intact. The block is empty afterwards, which makes a second call do nothing.
void CPulseGraphDef::ReleaseConstantValues()
{
	if (!m_ConstantValues.IsEmpty())
		for (const CPulse_Constant& constant : m_Constants)
			if (constant.m_nValueOffset.m_Value != PULSE_NO_STATE_OFFSET)
				constant.m_Type.DestroyValue(m_ConstantValues.Base() + constant.m_nValueOffset.m_Value);
	m_ConstantValues.Purge();
}

const SchemaClassBinding* CPulseGraphDef::GetSchemaBinding() const
{
	return Schema_StaticBinding();
}

// Appends to out without clearing it, and filters repeats only among this graph's references.
// References to Alpha, beta and ALPHA add Alpha and beta: the first spelling stays, in the order
// of the references.
void CPulseGraphDef::GetGameBlackboards(CUtlVector<PulseSymbol_t>& out) const
{
	// Symbols are equal exactly when their case-blind interned texts are the same pointer: one set of those
	// pointers finds a repeated name in one step, however many references the graph holds.
	CUtlVector<PulseSymbol_t> seen;
	std::unordered_set<const char*> known;
	known.reserve(size_t(m_BlackboardReferences.Count()));
	for (const CPulse_BlackboardReference& reference : m_BlackboardReferences)
	{
		if (!reference.m_BlackboardResource.IsValid() || !*reference.m_BlackboardResource.Get())
			continue;
		if (known.insert(reference.m_BlackboardResource.m_CaseInsensitive.Get()).second)
			seen.AddToTail(reference.m_BlackboardResource);
	}
	out.EnsureCapacity(out.Count() + seen.Count());
	for (const PulseSymbol_t& name : seen)
		out.AddToTail(name);
}

// Appends the cells' own entries first, then public outputs as kind 1, variables as kind 2 and
// output connections as kind 3.
void CPulseGraphDef::GetGraphInterfaceEntries(CUtlVector<PulseGraphInterfaceEntry_t>& out) const
{
	for (const CPulseCell_Base* cell : m_Cells)
		if (cell)
			cell->AddGraphInterfaceEntries(out);
	for (const CPulse_PublicOutput& output : m_PublicOutputs)
	{
		// The reference points into out and may dangle once out grows, so it is not used after the
		// next entry is added. The arguments go to the entry's own list and do not move it.
		PulseGraphInterfaceEntry_t& entry = out[out.AddToTail()];
		entry.m_Name = output.m_Name;
		entry.m_pszDescription = TextOrEmpty(output.m_Description);
		entry.m_nKind = 1;
		entry.m_bIsPublic = true;
		for (const CPulseRuntimeMethodArg& arg : output.m_Args)
		{
			PulseGraphInterfaceEntry_t::Arg_t& a = entry.m_Args[entry.m_Args.AddToTail()];
			a.m_Name.Set(arg.m_Name.Get());
			a.m_pszDescription = TextOrEmpty(arg.m_Description);
			a.m_Type = arg.m_Type;
		}
	}
	for (const CPulse_Variable& variable : m_Vars)
	{
		PulseGraphInterfaceEntry_t& entry = out[out.AddToTail()];
		entry.m_Name = variable.m_Name;
		entry.m_pszDescription = TextOrEmpty(variable.m_Description);
		entry.m_nKind = 2;
		entry.m_Type = variable.m_Type;
		entry.m_DefaultValue.CopyFrom(variable.m_DefaultValue);
		entry.m_nKeysSource = variable.m_nKeysSource;
		entry.m_bIsPublicBlackboard = variable.m_bIsPublicBlackboardVariable;
		entry.m_bIsObservable = variable.m_bIsObservable;
		entry.m_nEditorNodeID = variable.m_nEditorNodeID;
	}
	for (const CPulse_OutputConnection* connection : m_OutputConnections)
	{
		if (!connection)
			continue;
		PulseGraphInterfaceEntry_t& entry = out[out.AddToTail()];
		entry.m_Name = connection->m_SourceOutput;
		entry.m_pszDescription = connection->m_SourceOutput.Get();
		entry.m_nKind = 3;
		entry.m_TargetEntity = connection->m_TargetEntity;
		entry.m_TargetInput = connection->m_TargetInput;
		entry.m_Param = connection->m_Param;
	}
}

void CPulseGraphDef::GetDomainValuesOfType(PulseDomainValueType_t type, CUtlVector<const char*>& out) const
{
	// A value without valid text is added as null, so out gains one element per match and its
	// readers must check for null.
	for (const CPulse_DomainValue& value : m_DomainValues)
		if (value.m_nType == type)
			out.AddToTail(value.m_Value.IsValid() ? value.m_Value.Get() : nullptr);
}

const char* CPulseGraphDef::GetPublicOutputName(PulseRuntimeOutputIndex_t index) const
{
	return InRange(m_PublicOutputs, index) ? m_PublicOutputs[index].m_Name.Get() : "";
}

PulseRuntimeVarIndex_t CPulseGraphDef::FindVariableByEditorNodeID(PulseDocNodeID_t id) const
{
	if (m_bPrepared)
	{
		const VarByEditorNodeID_t* begin = m_VarsByEditorNodeID.Base();
		const VarByEditorNodeID_t* end = begin + m_VarsByEditorNodeID.Count();
		// The search stops at the first ID not below the wanted one, hence the equality test after
		// it: among 2, 5 and 9, a search for 6 stops at 9 and gives -1. The result is the variable
		// index stored in the entry, not the position in the sorted table.
		const VarByEditorNodeID_t* found = std::lower_bound(begin, end, id.m_Value,
			[](const VarByEditorNodeID_t& entry, int32 value) { return entry.m_nEditorNodeID < value; });
		return found != end && found->m_nEditorNodeID == id.m_Value ? found->m_nVar : -1;
	}
	for (int i = 0; i < m_Vars.Count(); ++i)
		if (m_Vars[i].m_nEditorNodeID.m_Value == id.m_Value)
			return i;
	return -1;
}

PulseRuntimeVarIndex_t CPulseGraphDef::FindVariableByName(const char* name) const
{
	PulseSymbol_t symbol;
	MakePulseSymbol(symbol, name);
	if (m_bPrepared)
	{
		// Names equal ignoring case share one case-blind symbol, so its text is the key.
		const char* key = PulseSymbolKey(symbol);
		const VarByName_t* begin = m_VarsByName.Base();
		const VarByName_t* end = begin + m_VarsByName.Count();
		// The table is ordered by the address of the interned text, not by spelling. std::less
		// gives a total order for unrelated pointers, which a plain < does not promise, and the
		// table must be sorted by that same order.
		const VarByName_t* found = std::lower_bound(begin, end, key,
			[](const VarByName_t& entry, const char* value) { return std::less<const char*>()(entry.m_pName, value); });
		return found != end && found->m_pName == key ? found->m_nVar : -1;
	}
	for (int i = 0; i < m_Vars.Count(); ++i)
		if (PulseSymbolEquals(m_Vars[i].m_Name, symbol))
			return i;
	return -1;
}

// A bad index gives the address of the shared null value, so the returned pointer itself is never
// null.
const KeyValues3* CPulseGraphDef::GetVariableDefaultValue(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) ? &m_Vars[index].m_DefaultValue : &KV3SharedNullValue();
}

PulseVariableKeysSource_t CPulseGraphDef::GetVariableKeysSource(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) ? m_Vars[index].m_nKeysSource : PulseVariableKeysSource_t::PRIVATE;
}

const char* CPulseGraphDef::GetVariableName(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) ? m_Vars[index].m_Name.Get() : "";
}

const char* CPulseGraphDef::GetVariableDescription(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) ? TextOrEmpty(m_Vars[index].m_Description) : "";
}

PulseDocNodeID_t CPulseGraphDef::GetVariableEditorNodeID(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) ? m_Vars[index].m_nEditorNodeID : PulseDocNodeID_t(-1);
}

bool CPulseGraphDef::IsVariablePublicBlackboard(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) && m_Vars[index].m_bIsPublicBlackboardVariable;
}

bool CPulseGraphDef::IsVariableObservable(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) && m_Vars[index].m_bIsObservable;
}

const CPulseValueFullType* CPulseGraphDef::GetVariableType(PulseRuntimeVarIndex_t index) const
{
	static const CPulseValueFullType s_Invalid;
	return InRange(m_Vars, index) ? &m_Vars[index].m_Type : &s_Invalid;
}

// An unknown class leaves out as it was. Otherwise cells whose binding passes the first-base test
// are appended in list order.
void CPulseGraphDef::FindCellsOfClass(const char* className, CUtlVector<CPulseCell_Base*>& out) const
{
	const SchemaClassBinding* target = FindPulseSchemaClass(className ? className : "");
	if (!target)
		return;
	for (CPulseCell_Base* cell : m_Cells)
		if (cell && cell->GetSchemaBinding()->IsDerivedFromFirstBases(target))
			out.AddToTail(cell);
}

// ---- lookups ----

const CPulse_Chunk* CPulseGraphDef::GetChunk(PulseRuntimeChunkIndex_t index) const
{
	return InRange(m_Chunks, index) ? m_Chunks[index] : nullptr;
}

CPulseCell_Base* CPulseGraphDef::GetCell(PulseRuntimeCellIndex_t index) const
{
	return InRange(m_Cells, index) ? m_Cells[index] : nullptr;
}

const CPulse_Variable* CPulseGraphDef::GetVariable(PulseRuntimeVarIndex_t index) const
{
	return InRange(m_Vars, index) ? &m_Vars[index] : nullptr;
}

const CPulse_InvokeBinding* CPulseGraphDef::GetInvokeBinding(PulseRuntimeInvokeIndex_t index) const
{
	return InRange(m_InvokeBindings, index) ? m_InvokeBindings[index] : nullptr;
}

const CPulse_CallInfo* CPulseGraphDef::GetCallInfo(PulseRuntimeCallInfoIndex_t index) const
{
	return InRange(m_CallInfos, index) ? m_CallInfos[index] : nullptr;
}

const CPulse_Constant* CPulseGraphDef::GetConstant(PulseRuntimeConstantIndex_t index) const
{
	return InRange(m_Constants, index) ? &m_Constants[index] : nullptr;
}

const CPulse_DomainValue* CPulseGraphDef::GetDomainValue(PulseRuntimeDomainValueIndex_t index) const
{
	return InRange(m_DomainValues, index) ? &m_DomainValues[index] : nullptr;
}

const CPulse_BlackboardReference* CPulseGraphDef::GetBlackboardReference(
	PulseRuntimeBlackboardReferenceIndex_t index) const
{
	return InRange(m_BlackboardReferences, index) ? &m_BlackboardReferences[index] : nullptr;
}

// The call info index is read for PULSE_CALL_SYNC alone; other instruction codes give null, as a
// bad chunk or instruction does.
const CPulse_CallInfo* CPulseGraphDef::GetCallInfoForInstruction(PulseRuntimeChunkIndex_t chunkIndex,
	int32 instruction) const
{
	const CPulse_Chunk* chunk = GetChunk(chunkIndex);
	if (!chunk || instruction < 0 || instruction >= chunk->m_Instructions.Count())
		return nullptr;
	const PGDInstruction_t& code = chunk->m_Instructions[instruction];
	if (code.m_nCode != PulseInstructionCode_t::PULSE_CALL_SYNC)
		return nullptr;
	return GetCallInfo(code.m_nCallInfoIndex);
}

// The first match in list order wins. CPulseFramePlaces keeps the first of equal keys as well, and
// the two must go on agreeing to give the same call site.
const CPulse_CallInfo* CPulseGraphDef::FindCallInfo(PulseDocNodeID_t id, const PulseSymbol_t& port) const
{
	for (const CPulse_CallInfo* info : m_CallInfos)
		if (info && info->m_nEditorNodeID.m_Value == id.m_Value && PulseSymbolEquals(info->m_PortName, port))
			return info;
	return nullptr;
}

CPulseCell_Base* CPulseGraphDef::FindCellByEditorNodeID(PulseDocNodeID_t id) const
{
	if (m_bPrepared)
	{
		const CellByEditorNodeID_t* begin = m_CellsByEditorNodeID.Base();
		const CellByEditorNodeID_t* end = begin + m_CellsByEditorNodeID.Count();
		const CellByEditorNodeID_t* found = std::lower_bound(begin, end, id.m_Value,
			[](const CellByEditorNodeID_t& entry, int32 value) { return entry.m_nEditorNodeID < value; });
		// Several entries may share an ID, and the first may lead to an empty slot. The loop goes
		// through the run of equal IDs until one gives a cell, just as the walk below passes over
		// null cells.
		for (; found != end && found->m_nEditorNodeID == id.m_Value; ++found)
			if (CPulseCell_Base* cell = InRange(m_Cells, found->m_nCell) ? m_Cells[found->m_nCell] : nullptr)
				return cell;
		return nullptr;
	}
	for (CPulseCell_Base* cell : m_Cells)
		if (cell && cell->m_nEditorNodeID.m_Value == id.m_Value)
			return cell;
	return nullptr;
}

namespace
{
// Orders by kind and then by name address, so entries of one kind lie together. The table must be
// sorted by this same rule for FindPreparedEntryCell to work.
bool EntryCellBefore(int32 kind, const char* name, int32 otherKind, const char* otherName)
{
	if (kind != otherKind)
		return kind < otherKind;
	return std::less<const char*>()(name, otherName);
}
} // namespace

// Null has two meanings, which *prepared tells apart: with true the table has no usable cell for
// the name, with false there is no table yet and the caller has to search in another way.
CPulseCell_Base* CPulseGraphDef::FindPreparedEntryCell(int32 kind, const PulseSymbol_t& name, bool* prepared) const
{
	if (prepared)
		*prepared = m_bPrepared;
	if (!m_bPrepared)
		return nullptr;
	const char* key = PulseSymbolKey(name);
	const EntryCellByName_t* begin = m_EntryCellsByName.Base();
	const EntryCellByName_t* end = begin + m_EntryCellsByName.Count();
	// The wanted kind and key reach the comparison through the capture; the 0 only fills the value
	// argument of lower_bound, and the lambda ignores it.
	const EntryCellByName_t* found = std::lower_bound(begin, end, 0,
		[kind, key](const EntryCellByName_t& entry, int)
		{ return EntryCellBefore(entry.m_nKind, entry.m_pName, kind, key); });
	if (found == end || found->m_nKind != kind || found->m_pName != key)
		return nullptr;
	return InRange(m_Cells, found->m_nCell) ? m_Cells[found->m_nCell] : nullptr;
}

// Null means the list has not been prepared, while an empty list means there are no listeners.
const CUtlVector<CPulseCell_Base*>* CPulseGraphDef::GetPreparedObservableListeners() const
{
	return m_bPrepared ? &m_ObservableListenerCells : nullptr;
}

// The pointer leads into the shared constant block and becomes invalid with ReleaseConstantValues.
// It is null for a bad index, for a constant without an offset and while the block is empty.
const void* CPulseGraphDef::GetConstantValue(PulseRuntimeConstantIndex_t index) const
{
	const CPulse_Constant* constant = GetConstant(index);
	if (!constant || constant->m_nValueOffset.m_Value == PULSE_NO_STATE_OFFSET || m_ConstantValues.IsEmpty())
		return nullptr;
	return m_ConstantValues.Base() + constant->m_nValueOffset.m_Value;
}
