// The stored form of a graph definition: one table, its records as nested tables in the order the writer keeps.
// Loading reads exactly what saving writes; a member a table lacks keeps the value of a default record.
#include <pulse_runtime_lib/pulsegraphdef.h>

#include "pulserecorddefaults.h"

#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsekv3.h>
#include <schemasystem/schemabinding.h>

namespace
{
// ---- saving ----

void SaveSymbol(CKV3TransferSaveContext* context, const char* name, const PulseSymbol_t& symbol)
{
	// A symbol is stored as its text, and LoadSymbol makes the symbol anew from that text, so
	// nothing of the running process's symbol numbering enters the stored form.
	context->SaveMemberString(name, symbol.Get());
}

// SaveTypeNameToKV3 is handed only the context, so the new member has to be the current value
// while it runs. The pop gives the record's table back to the caller, whose next SaveMember call
// would otherwise write into the type member.
void SaveType(CKV3TransferSaveContext* context, const char* name, const CPulseValueFullType& type)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	context->PushValue(member);
	type.SaveTypeNameToKV3(context);
	context->PopValue();
}

// A value that has an enumerator is stored by name, any other as a plain number. LoadEnum takes
// both forms, so a value of 7 with no enumerator is written as the number 7 and read back as 7
// instead of being lost.
void SaveEnum(CKV3TransferSaveContext* context, const char* name, int32 value, const SchemaEnumBinding* binding)
{
	const SchemaEnumeratorInfoData_t* enumerator = binding ? binding->FindEnumeratorByValue(value) : nullptr;
	if (enumerator)
		context->SaveMemberString(name, enumerator->m_pszName);
	else
		context->SaveMemberInt32(name, value);
}

void SaveCopy(CKV3TransferSaveContext* context, const char* name, const KeyValues3& value)
{
	if (KeyValues3* member = context->CreateMember(name))
		member->CopyFrom(value);
}

// Each element a table without "_class", filled by save(element) with the depth check.
template <class Vector, class Save>
void SaveRecordArray(CKV3TransferSaveContext* context, const char* name, const Vector& records, Save save)
{
	// The callback writes through the context, not through the element, which is why each element
	// is pushed before save runs.
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	// The array gets its full size first, and each null slot is then turned into a table in place.
	// Element i of the array is thus record i of the vector.
	member->SetArrayElementCount(records.Count(), KV3_TYPE_NULL);
	for (int i = 0; i < records.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		element->SetToEmptyTable();
		context->PushValue(element);
		// An element nested too deeply stays an empty table, and the array keeps its length. The
		// pop below stands outside the condition because the push was made whatever the check
		// says.
		if (context->CheckDepth())
			save(records[i]);
		context->PopValue();
	}
}

// Pointer elements: null stays a null value.
template <class Vector, class Save>
void SavePointerArray(CKV3TransferSaveContext* context, const char* name, const Vector& records, Save save)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	// Sizing the array with null values is what stores null pointers: the loop just passes over
	// them. A vector of {A, null, B} becomes table, null, table, and LoadPointerArray adds a null
	// pointer for the middle one, so B is still at index 2 after loading.
	member->SetArrayElementCount(records.Count(), KV3_TYPE_NULL);
	for (int i = 0; i < records.Count(); ++i)
	{
		if (!records[i])
			continue;
		KeyValues3* element = member->GetArrayElement(i);
		element->SetToEmptyTable();
		context->PushValue(element);
		// When the depth check fails the element goes back to null, unlike in SaveRecordArray. An
		// empty table would be read by LoadPointerArray as a record of default values, while null
		// is read as no record.
		if (context->CheckDepth())
			save(*records[i]);
		else
			element->SetToNull();
		context->PopValue();
	}
}

// The map is a nested table under a fixed member name, shared by invoke bindings and call infos.
// SaveRegisterMapMembers fills whatever table is current, so the push must come before it and the
// table must exist even when the map has no entries.
void SaveRegisterMapMember(CKV3TransferSaveContext* context, const PulseRegisterMap_t& map)
{
	KeyValues3* member = context->CreateMember("m_RegisterMap");
	if (!member)
		return;
	member->SetToEmptyTable();
	context->PushValue(member);
	if (context->CheckDepth())
		SaveRegisterMapMembers(map, context);
	context->PopValue();
}

void SaveRegisterInfo(const CPulse_RegisterInfo& info, CKV3TransferSaveContext* context)
{
	context->SaveMemberInt32("m_nReg", info.m_nReg.m_Value);
	SaveType(context, "m_Type", info.m_Type);
	context->SaveMemberString("m_OriginName", info.m_OriginName.Get());
	context->SaveMemberInt32("m_nWrittenByInstruction", info.m_nWrittenByInstruction);
	context->SaveMemberInt32("m_nLastReadByInstruction", info.m_nLastReadByInstruction);
}

// Writes a chunk without changing it, although the codes it stores may differ from those in
// m_Instructions. The codes come from m_StoredCodes, matched to the instructions by position.
void SaveChunk(const CPulse_Chunk& chunk, CKV3TransferSaveContext* context)
{
	// Preparation runs typed codes in place of generic ones; the stored form keeps the code that was loaded.
	const PGDInstruction_t* first = chunk.m_Instructions.Base();
	// SaveRecordArray passes the callback a record but no index, so the index is worked out from
	// the record's address. This holds only while the callback gets a reference into
	// m_Instructions itself; a copy passed by value would make the subtraction meaningless.
	SaveRecordArray(context, "m_Instructions", chunk.m_Instructions,
		[context, &chunk, first](const PGDInstruction_t& instruction) {
			const int32 index = int32(&instruction - first);
			// An instruction with no entry in m_StoredCodes is written with the code it has now.
			// With an empty list index 0 already fails the test, so the whole chunk is written as
			// it stands; with 3 entries and 5 instructions, indices 3 and 4 are.
			if (index >= chunk.m_StoredCodes.Count())
			{
				instruction.SaveToKV3(context);
				return;
			}
			// The chunk is const and may be in use with its present codes, so the stored code is
			// put into a local copy. All other operands are written just as the instruction holds
			// them.
			PGDInstruction_t stored = instruction;
			stored.m_nCode = chunk.m_StoredCodes[index];
			stored.SaveToKV3(context);
		});
	SaveRecordArray(context, "m_Registers", chunk.m_Registers,
		[context](const CPulse_RegisterInfo& info) { SaveRegisterInfo(info, context); });
	// The IDs are bare integers and not tables, so they are set on the elements directly and need
	// neither a push nor a depth check. LoadChunk reads them back the same way, through LoadArray
	// alone.
	if (KeyValues3* ids = context->CreateMember("m_InstructionEditorIDs"))
	{
		ids->SetArrayElementCount(chunk.m_InstructionEditorIDs.Count(), KV3_TYPE_NULL);
		for (int i = 0; i < chunk.m_InstructionEditorIDs.Count(); ++i)
			ids->GetArrayElement(i)->SetInt(chunk.m_InstructionEditorIDs[i].m_Value, KV3_SUBTYPE_INT32);
	}
}

void SaveVariable(const CPulse_Variable& variable, CKV3TransferSaveContext* context)
{
	SaveSymbol(context, "m_Name", variable.m_Name);
	// Get may give null for the description, and the string saver is then given empty text in its
	// place. The member is therefore written for every variable, with or without a description.
	context->SaveMemberString("m_Description", variable.m_Description.Get() ? variable.m_Description.Get() : "");
	SaveType(context, "m_Type", variable.m_Type);
	// The default value is copied as a whole KeyValues3 tree and is not interpreted by m_Type
	// here. LoadVariable does the same in reverse, so neither side checks that the value suits the
	// type.
	SaveCopy(context, "m_DefaultValue", variable.m_DefaultValue);
	SaveEnum(context, "m_nKeysSource", int32(variable.m_nKeysSource), GetEnumBinding_PulseVariableKeysSource_t());
	context->SaveMemberBool("m_bIsPublicBlackboardVariable", variable.m_bIsPublicBlackboardVariable);
	context->SaveMemberBool("m_bIsObservable", variable.m_bIsObservable);
	context->SaveMemberInt32("m_nEditorNodeID", variable.m_nEditorNodeID.m_Value);
}

void SavePublicOutput(const CPulse_PublicOutput& output, CKV3TransferSaveContext* context)
{
	SaveSymbol(context, "m_Name", output.m_Name);
	context->SaveMemberString("m_Description", output.m_Description.Get() ? output.m_Description.Get() : "");
	SaveRecordArray(context, "m_Args", output.m_Args,
		[context](const CPulseRuntimeMethodArg& arg) { SaveMethodArg(arg, context); });
}

// The order of these calls is the order of members in the stored table. LoadInvokeBinding looks
// members up by name, so a new order would still load but would change what is written for an
// unchanged graph.
void SaveInvokeBinding(const CPulse_InvokeBinding& binding, CKV3TransferSaveContext* context)
{
	SaveRegisterMapMember(context, binding.m_RegisterMap);
	SaveSymbol(context, "m_FuncName", binding.m_FuncName);
	context->SaveMemberInt32("m_nCellIndex", binding.m_nCellIndex.m_Value);
	context->SaveMemberInt32("m_nSrcChunk", binding.m_nSrcChunk.m_Value);
	context->SaveMemberInt32("m_nSrcInstruction", binding.m_nSrcInstruction);
}

void SaveCallInfo(const CPulse_CallInfo& info, CKV3TransferSaveContext* context)
{
	SaveSymbol(context, "m_PortName", info.m_PortName);
	context->SaveMemberInt32("m_nEditorNodeID", info.m_nEditorNodeID.m_Value);
	SaveRegisterMapMember(context, info.m_RegisterMap);
	context->SaveMemberInt32("m_CallMethodID", info.m_CallMethodID.m_Value);
	context->SaveMemberInt32("m_nSrcChunk", info.m_nSrcChunk.m_Value);
	context->SaveMemberInt32("m_nSrcInstruction", info.m_nSrcInstruction);
}

// The type and the value are stored side by side as independent members. Nothing here converts the
// value to the type, so both must already agree in the record.
void SaveConstant(const CPulse_Constant& constant, CKV3TransferSaveContext* context)
{
	SaveType(context, "m_Type", constant.m_Type);
	SaveCopy(context, "m_Value", constant.m_Value);
}

void SaveDomainValue(const CPulse_DomainValue& value, CKV3TransferSaveContext* context)
{
	SaveEnum(context, "m_nType", int32(value.m_nType), GetEnumBinding_PulseDomainValueType_t());
	context->SaveMemberString("m_Value", value.m_Value.Get());
	SaveType(context, "m_RequiredRuntimeType", value.m_RequiredRuntimeType);
}

void SaveBlackboardReference(const CPulse_BlackboardReference& reference, CKV3TransferSaveContext* context)
{
	// The handle is stored as a string with the resource subtype, which marks it as a resource
	// name and not ordinary text. The symbol m_BlackboardResource is a separate member and is
	// written from its own field, not from this name.
	if (KeyValues3* member = context->CreateMember("m_hBlackboardResource"))
	{
		// Normalised as every stored resource name is: a name the fix-up refuses is stored empty, never as it came.
		CResourceNameTyped name;
		name.SetName(GetResourceHandleName(reference.m_hBlackboardResource));
		member->SetString(name.GetName(), KV3_SUBTYPE_RESOURCE);
	}
	SaveSymbol(context, "m_BlackboardResource", reference.m_BlackboardResource);
	context->SaveMemberInt32("m_nNodeID", reference.m_nNodeID.m_Value);
	context->SaveMemberString("m_NodeName", reference.m_NodeName.Get());
}

void SaveOutputConnection(const CPulse_OutputConnection& connection, CKV3TransferSaveContext* context)
{
	SaveSymbol(context, "m_SourceOutput", connection.m_SourceOutput);
	SaveSymbol(context, "m_TargetEntity", connection.m_TargetEntity);
	SaveSymbol(context, "m_TargetInput", connection.m_TargetInput);
	SaveSymbol(context, "m_Param", connection.m_Param);
}

// ---- loading ----

// The member of the current table, or null when it is missing (a current value that is neither a table nor null
// is reported). A found member is on the member path until EndMember.
const KeyValues3* BeginMember(CKV3TransferLoadContext* context, const char* name)
{
	// A null or absent current value counts as a table with no members and gives no error. A null
	// array element entered through LoadNested therefore leaves its record at the default values.
	KeyValues3* parent = context->GetCurrentValue();
	if (!parent || parent->IsNull())
		return nullptr;
	if (!parent->IsTable())
	{
		ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(parent->GetType()));
		return nullptr;
	}
	int hint = -1;
	KeyValues3* member = parent->FindMember(name, &hint);
	// The name is pushed only when the member was found. EndMember must therefore follow a
	// non-null result and no other, or it would take off a name that belongs to an enclosing
	// member.
	if (member)
		context->PushMemberName(name);
	return member;
}

void EndMember(CKV3TransferLoadContext* context)
{
	context->PopMemberName();
}

// Nearly all loading goes through here, and the rule about defaults rests on it: read is not
// called for a missing member, so the target keeps what its constructor or the caller put there. A
// member that is present but null does reach read, which has to deal with it.
template <class Read>
void ReadMember(CKV3TransferLoadContext* context, const char* name, Read read)
{
	if (const KeyValues3* value = BeginMember(context, name))
	{
		read(*value);
		EndMember(context);
	}
}

// The symbol is replaced whenever the member is present, whatever kind of value it holds. Only a
// missing member leaves the symbol as it was.
void LoadSymbol(CKV3TransferLoadContext* context, const char* name, PulseSymbol_t& out)
{
	ReadMember(context, name, [&](const KeyValues3& value) { MakePulseSymbol(out, value.GetString("")); });
}

void LoadInt32(CKV3TransferLoadContext* context, const char* name, int32& out)
{
	ReadMember(context, name, [&](const KeyValues3& value) { KV3ToInt32(context, value, &out); });
}

void LoadInt16(CKV3TransferLoadContext* context, const char* name, int16& out)
{
	ReadMember(context, name, [&](const KeyValues3& value) { KV3ToInt16(context, value, &out); });
}

void LoadBool(CKV3TransferLoadContext* context, const char* name, bool& out)
{
	ReadMember(context, name, [&](const KeyValues3& value) { out = value.GetBool(); });
}

void LoadString(CKV3TransferLoadContext* context, const char* name, CUtlString& out)
{
	ReadMember(context, name, [&](const KeyValues3& value) { out.Set(value.GetString("")); });
}

void LoadCopy(CKV3TransferLoadContext* context, const char* name, KeyValues3& out)
{
	ReadMember(context, name, [&](const KeyValues3& value) { out.CopyFrom(value); });
}

// A type name; null is the stored form of no type. A text that names no type is reported: a register, variable
// or constant of an unreadable type would otherwise load as one without value and the graph run silently wrong.
void LoadType(CKV3TransferLoadContext* context, const char* name, CPulseValueFullType& out)
{
	ReadMember(context, name, [&](const KeyValues3& value) {
		// LoadTypeNameFromKV3 reads the context's current value, so the member is pushed for the
		// length of that call. The cast is needed because PushValue takes a non-const pointer. The
		// result is kept in a local so that the pop comes before any of the exits below.
		context->PushValue(const_cast<KeyValues3*>(&value));
		const bool parsed = out.LoadTypeNameFromKV3(context);
		context->PopValue();
		if (parsed || value.IsNull())
			return;
		// Two messages are used because only a string has a text worth quoting; for a number or a
		// table the kind of value is what helps. Both are reported while the member name is still
		// on the path.
		if (value.IsString())
			ReportTransferError(context, "Unknown Pulse value type '%s'", value.GetString());
		else
			ReportTransferError(context, "Expected a Pulse value type name, found a '%s'",
				KV3BasicTypeToString(value.GetType()));
	});
}

// An enumerator name, or a number.
void LoadEnum(CKV3TransferLoadContext* context, const char* name, int32& out, const SchemaEnumBinding* binding)
{
	ReadMember(context, name, [&](const KeyValues3& value) {
		// Strings are looked up by name and leave this branch by the return, found or not. An
		// unknown name is reported and out keeps its earlier value; going on to KV3ToInt32 would
		// try to read the same text as a number.
		if (value.IsString())
		{
			const SchemaEnumeratorInfoData_t* enumerator = binding ? binding->FindEnumeratorByName(value.GetString())
																   : nullptr;
			if (enumerator)
				out = int32(enumerator->m_nValue);
			else
				ReportTransferError(context, "Unknown enumerator '%s' for enum '%s'", value.GetString(),
					binding ? binding->m_pszName : "");
			return;
		}
		KV3ToInt32(context, value, &out);
	});
}

// Enters one nested table (or null) with the depth check.
template <class Load>
void LoadNested(CKV3TransferLoadContext* context, const KeyValues3& value, Load load)
{
	// Makes the value current so that load can use the ordinary member readers on it. If it lies
	// too deep, load is not run and the record keeps the values it had. The push and the pop
	// enclose both outcomes.
	context->PushValue(const_cast<KeyValues3*>(&value));
	if (context->CheckDepth())
		load();
	context->PopValue();
}

// Calls load(index, element) for each element of an array member; a value that is not an array is reported.
template <class Load>
void LoadArray(CKV3TransferLoadContext* context, const char* name, Load load)
{
	ReadMember(context, name, [&](const KeyValues3& value) {
		// Null is accepted as a list without elements and nothing is reported. The target vector
		// is left as it is, since load is never called.
		if (value.IsNull())
			return;
		if (!value.IsArray())
		{
			ReportTransferError(context, "Expected an array, found a '%s'", KV3BasicTypeToString(value.GetType()));
			return;
		}
		KeyValues3& array = const_cast<KeyValues3&>(value);
		for (int i = 0; i < array.GetArrayElementCount(); ++i)
		{
			// The index goes on the same path as member names, which is why PopMemberName takes it
			// off. While the third element is being read, the path ends in the array's name and
			// index 2. The element is not made the current value here; callbacks that read members
			// from it do so through LoadNested.
			context->PushArrayIndex(i);
			load(i, *array.GetArrayElement(i));
			context->PopMemberName();
		}
	});
}

template <class Vector, class Load>
void LoadRecordArray(CKV3TransferLoadContext* context, const char* name, Vector& out, Load load)
{
	LoadArray(context, name, [&](int, const KeyValues3& element) {
		// The record is added before its element is looked at, so a null or too deeply nested
		// element still takes up a slot, with default values, and later records keep their index.
		// The reference stays good only as long as load adds nothing to this same vector, since
		// growth could move the records. Records are appended to what the vector already holds.
		auto& record = out[out.AddToTail()];
		LoadNested(context, element, [&] { load(record); });
	});
}

template <class T, class Load>
void LoadPointerArray(CKV3TransferLoadContext* context, const char* name, CUtlVector<T*>& out, Load load)
{
	LoadArray(context, name, [&](int, const KeyValues3& element) {
		// A null element adds a null pointer instead of being skipped, so positions match the
		// stored array. Any other element gets a record from new, even when the depth check then
		// keeps it from being filled, and that record is reachable only through the pointer placed
		// in the vector.
		T* record = nullptr;
		if (!element.IsNull())
		{
			record = new T();
			LoadNested(context, element, [&] { load(*record); });
		}
		out.AddToTail(record);
	});
}

// The counterpart of SaveRegisterMapMember. If the member is missing, LoadRegisterMap is not
// called at all and the map stays as constructed.
void LoadRegisterMapMember(CKV3TransferLoadContext* context, PulseRegisterMap_t& map)
{
	ReadMember(context, "m_RegisterMap",
		[&](const KeyValues3& value) { LoadNested(context, value, [&] { LoadRegisterMap(map, context); }); });
}

void LoadInstruction(PGDInstruction_t& instruction, CKV3TransferLoadContext* context)
{
	// LoadEnum writes an int32, so the code passes through a wider local. It starts from the
	// instruction's own code, which is kept if the member is missing or names an unknown
	// enumerator.
	int32 code = int32(instruction.m_nCode);
	LoadEnum(context, "m_nCode", code, GetEnumBinding_PulseInstructionCode_t());
	// The test must come before the cast to uint16, which would silently wrap: 65537 would turn
	// into code 1 and -1 into 65535. The limit 0xFFFF itself is accepted. A code outside the range
	// is reported and replaced by 0, so the instruction keeps its place in the chunk.
	if (code < 0 || code > 0xFFFF)
	{
		ReportTransferError(context, "Instruction code %d is out of range", code);
		code = 0;
	}
	instruction.m_nCode = PulseInstructionCode_t(uint16(code));
	LoadInt32(context, "m_nVar", instruction.m_nVar.m_Value);
	LoadInt16(context, "m_nReg0", instruction.m_nReg0.m_Value);
	LoadInt16(context, "m_nReg1", instruction.m_nReg1.m_Value);
	LoadInt16(context, "m_nReg2", instruction.m_nReg2.m_Value);
	LoadInt32(context, "m_nInvokeBindingIndex", instruction.m_nInvokeBindingIndex.m_Value);
	LoadInt32(context, "m_nChunk", instruction.m_nChunk.m_Value);
	LoadInt32(context, "m_nDestInstruction", instruction.m_nDestInstruction);
	LoadInt32(context, "m_nCallInfoIndex", instruction.m_nCallInfoIndex.m_Value);
	LoadInt16(context, "m_nConstIdx", instruction.m_nConstIdx.m_Value);
	LoadInt16(context, "m_nDomainValueIdx", instruction.m_nDomainValueIdx.m_Value);
	LoadInt16(context, "m_nBlackboardReferenceIdx", instruction.m_nBlackboardReferenceIdx.m_Value);
}

void LoadRegisterInfo(CPulse_RegisterInfo& info, CKV3TransferLoadContext* context)
{
	LoadInt16(context, "m_nReg", info.m_nReg.m_Value);
	LoadType(context, "m_Type", info.m_Type);
	ReadMember(context, "m_OriginName", [&](const KeyValues3& value) { info.m_OriginName.Set(value.GetString("")); });
	LoadInt32(context, "m_nWrittenByInstruction", info.m_nWrittenByInstruction);
	LoadInt32(context, "m_nLastReadByInstruction", info.m_nLastReadByInstruction);
}

// m_StoredCodes is not filled here. Until something fills it, SaveChunk writes the instructions'
// own codes, which at this point are the loaded ones, so saving a freshly loaded chunk gives the
// same codes back.
void LoadChunk(CPulse_Chunk& chunk, CKV3TransferLoadContext* context)
{
	LoadRecordArray(context, "m_Instructions", chunk.m_Instructions,
		[context](PGDInstruction_t& instruction) { LoadInstruction(instruction, context); });
	LoadRecordArray(context, "m_Registers", chunk.m_Registers,
		[context](CPulse_RegisterInfo& info) { LoadRegisterInfo(info, context); });
	LoadArray(context, "m_InstructionEditorIDs", [&](int, const KeyValues3& element) {
		// The local starts at -1 for every element, so no ID can carry over from the element
		// before. One entry is added per stored element, which keeps the list as long as the
		// stored one.
		int32 id = -1;
		KV3ToInt32(context, element, &id);
		chunk.m_InstructionEditorIDs.AddToTail(PulseDocNodeID_t(id));
	});
}

void LoadVariable(CPulse_Variable& variable, CKV3TransferLoadContext* context)
{
	LoadSymbol(context, "m_Name", variable.m_Name);
	LoadString(context, "m_Description", variable.m_Description);
	LoadType(context, "m_Type", variable.m_Type);
	LoadCopy(context, "m_DefaultValue", variable.m_DefaultValue);
	// The local is seeded with the record's present value because LoadEnum may leave it untouched.
	// The assignment after the call is then harmless: a missing member or an unknown enumerator
	// writes back the value the variable already had.
	int32 keys = int32(variable.m_nKeysSource);
	LoadEnum(context, "m_nKeysSource", keys, GetEnumBinding_PulseVariableKeysSource_t());
	variable.m_nKeysSource = PulseVariableKeysSource_t(keys);
	LoadBool(context, "m_bIsPublicBlackboardVariable", variable.m_bIsPublicBlackboardVariable);
	LoadBool(context, "m_bIsObservable", variable.m_bIsObservable);
	LoadInt32(context, "m_nEditorNodeID", variable.m_nEditorNodeID.m_Value);
}

void LoadPublicOutput(CPulse_PublicOutput& output, CKV3TransferLoadContext* context)
{
	LoadSymbol(context, "m_Name", output.m_Name);
	LoadString(context, "m_Description", output.m_Description);
	// Arguments are read by the same LoadMethodArg that is defined further down outside the
	// unnamed namespace, so a change to how an argument is stored affects public outputs as well.
	LoadRecordArray(context, "m_Args", output.m_Args,
		[context](CPulseRuntimeMethodArg& arg) { LoadMethodArg(arg, context); });
}

void LoadInvokeBinding(CPulse_InvokeBinding& binding, CKV3TransferLoadContext* context)
{
	LoadRegisterMapMember(context, binding.m_RegisterMap);
	LoadSymbol(context, "m_FuncName", binding.m_FuncName);
	LoadInt32(context, "m_nCellIndex", binding.m_nCellIndex.m_Value);
	LoadInt32(context, "m_nSrcChunk", binding.m_nSrcChunk.m_Value);
	LoadInt32(context, "m_nSrcInstruction", binding.m_nSrcInstruction);
}

void LoadCallInfo(CPulse_CallInfo& info, CKV3TransferLoadContext* context)
{
	LoadSymbol(context, "m_PortName", info.m_PortName);
	LoadInt32(context, "m_nEditorNodeID", info.m_nEditorNodeID.m_Value);
	LoadRegisterMapMember(context, info.m_RegisterMap);
	LoadInt32(context, "m_CallMethodID", info.m_CallMethodID.m_Value);
	LoadInt32(context, "m_nSrcChunk", info.m_nSrcChunk.m_Value);
	LoadInt32(context, "m_nSrcInstruction", info.m_nSrcInstruction);
}

void LoadConstant(CPulse_Constant& constant, CKV3TransferLoadContext* context)
{
	LoadType(context, "m_Type", constant.m_Type);
	LoadCopy(context, "m_Value", constant.m_Value);
}

void LoadDomainValue(CPulse_DomainValue& value, CKV3TransferLoadContext* context)
{
	int32 type = int32(value.m_nType);
	LoadEnum(context, "m_nType", type, GetEnumBinding_PulseDomainValueType_t());
	value.m_nType = PulseDomainValueType_t(type);
	// This text is made into a symbol by the case-sensitive call, while m_NodeName in
	// LoadBlackboardReference uses the other one. The two are not interchangeable where spellings
	// differ only in case.
	ReadMember(context, "m_Value",
		[&](const KeyValues3& v) { value.m_Value = _MakeGlobalSymbolCaseSensitive(v.GetString("")); });
	LoadType(context, "m_RequiredRuntimeType", value.m_RequiredRuntimeType);
}

void LoadBlackboardReference(CPulse_BlackboardReference& reference, CKV3TransferLoadContext* context)
{
	ReadMember(context, "m_hBlackboardResource", [&](const KeyValues3& value) {
		// Bound only where the loader offers resource handles; otherwise the reference keeps its name alone.
		auto* resolver =
			static_cast<IKV3TransferInterface_ResourceLoad*>(context->FindInterface(KV3TI_ResourceLoad, true));
		// Without a resolver the handle is simply not touched and no error is reported here. The
		// symbol below is read from its own member either way, so the name is known even when no
		// handle was bound.
		if (resolver)
			resolver->Resolve(context, value, ResourceTypeCodeFromExtension("zpulse"), reference.m_hBlackboardResource);
	});
	LoadSymbol(context, "m_BlackboardResource", reference.m_BlackboardResource);
	LoadInt32(context, "m_nNodeID", reference.m_nNodeID.m_Value);
	ReadMember(context, "m_NodeName", [&](const KeyValues3& v) { reference.m_NodeName = _MakeGlobalSymbol(v.GetString("")); });
}

void LoadOutputConnection(CPulse_OutputConnection& connection, CKV3TransferLoadContext* context)
{
	LoadSymbol(context, "m_SourceOutput", connection.m_SourceOutput);
	LoadSymbol(context, "m_TargetEntity", connection.m_TargetEntity);
	LoadSymbol(context, "m_TargetInput", connection.m_TargetInput);
	LoadSymbol(context, "m_Param", connection.m_Param);
}
} // namespace

// The argument saver and its loader have external linkage, unlike the other record functions, and
// SavePublicOutput uses this one ahead of its definition. Its member names must stay in step with
// LoadMethodArg.
void SaveMethodArg(const CPulseRuntimeMethodArg& arg, CKV3TransferSaveContext* context)
{
	context->SaveMemberString("m_Name", arg.m_Name.Get());
	context->SaveMemberString("m_Description", arg.m_Description.Get() ? arg.m_Description.Get() : "");
	SaveType(context, "m_Type", arg.m_Type);
}

void LoadMethodArg(CPulseRuntimeMethodArg& arg, CKV3TransferLoadContext* context)
{
	ReadMember(context, "m_Name", [&](const KeyValues3& value) { arg.m_Name.Set(value.GetString("")); });
	LoadString(context, "m_Description", arg.m_Description);
	LoadType(context, "m_Type", arg.m_Type);
}

// Writes into the table that is current in the context and does not create one, so the caller must
// have pushed an empty table and checked the depth, as SaveToKV3 does. The order of the calls
// fixes the order of the stored members.
void CPulseGraphDef::SaveGraphDef(CKV3TransferSaveContext* context) const
{
	SaveSymbol(context, "m_DomainIdentifier", m_DomainIdentifier);
	SaveType(context, "m_DomainSubType", m_DomainSubType);
	SaveSymbol(context, "m_ParentMapName", m_ParentMapName);
	SaveSymbol(context, "m_ParentXmlName", m_ParentXmlName);
	SavePointerArray(context, "m_Chunks", m_Chunks, [context](const CPulse_Chunk& chunk) { SaveChunk(chunk, context); });
	// Cells are held by base pointer and may be of different classes, so they go through the
	// context's polymorphic saver and not through SavePointerArray, which knows just one record
	// type. CreatePulseCellFromKV3 is the matching step on loading.
	if (KeyValues3* cells = context->CreateMember("m_Cells"))
		context->SavePolymorphicPointerVector(cells, m_Cells.Count(), m_Cells.Base());
	SaveRecordArray(context, "m_Vars", m_Vars, [context](const CPulse_Variable& v) { SaveVariable(v, context); });
	SaveRecordArray(context, "m_PublicOutputs", m_PublicOutputs,
		[context](const CPulse_PublicOutput& o) { SavePublicOutput(o, context); });
	SavePointerArray(context, "m_InvokeBindings", m_InvokeBindings,
		[context](const CPulse_InvokeBinding& b) { SaveInvokeBinding(b, context); });
	SavePointerArray(context, "m_CallInfos", m_CallInfos, [context](const CPulse_CallInfo& c) { SaveCallInfo(c, context); });
	SaveRecordArray(context, "m_Constants", m_Constants, [context](const CPulse_Constant& c) { SaveConstant(c, context); });
	SaveRecordArray(context, "m_DomainValues", m_DomainValues,
		[context](const CPulse_DomainValue& d) { SaveDomainValue(d, context); });
	SaveRecordArray(context, "m_BlackboardReferences", m_BlackboardReferences,
		[context](const CPulse_BlackboardReference& b) { SaveBlackboardReference(b, context); });
	SavePointerArray(context, "m_OutputConnections", m_OutputConnections,
		[context](const CPulse_OutputConnection& c) { SaveOutputConnection(c, context); });
}

// Members are found by name, so these calls need not follow the stored order. The lists are
// appended to and never emptied first, so a graph that already holds records would end up with
// both sets.
void CPulseGraphDef::LoadGraphDef(CKV3TransferLoadContext* context)
{
	LoadSymbol(context, "m_DomainIdentifier", m_DomainIdentifier);
	LoadType(context, "m_DomainSubType", m_DomainSubType);
	LoadSymbol(context, "m_ParentMapName", m_ParentMapName);
	LoadSymbol(context, "m_ParentXmlName", m_ParentXmlName);
	LoadPointerArray(context, "m_Chunks", m_Chunks, [context](CPulse_Chunk& chunk) { LoadChunk(chunk, context); });
	LoadArray(context, "m_Cells", [&](int, const KeyValues3& element) {
		// The pointer stays null if the depth check stops the cell from being created, and it is
		// added in either case. Cell i in the vector is therefore always element i of the stored
		// array.
		CPulseCell_Base* cell = nullptr;
		LoadNested(context, element, [&] { cell = CreatePulseCellFromKV3(context); });
		m_Cells.AddToTail(cell);
	});
	LoadRecordArray(context, "m_Vars", m_Vars, [context](CPulse_Variable& v) { LoadVariable(v, context); });
	LoadRecordArray(context, "m_PublicOutputs", m_PublicOutputs,
		[context](CPulse_PublicOutput& o) { LoadPublicOutput(o, context); });
	LoadPointerArray(context, "m_InvokeBindings", m_InvokeBindings,
		[context](CPulse_InvokeBinding& b) { LoadInvokeBinding(b, context); });
	LoadPointerArray(context, "m_CallInfos", m_CallInfos, [context](CPulse_CallInfo& c) { LoadCallInfo(c, context); });
	LoadRecordArray(context, "m_Constants", m_Constants, [context](CPulse_Constant& c) { LoadConstant(c, context); });
	LoadRecordArray(context, "m_DomainValues", m_DomainValues,
		[context](CPulse_DomainValue& d) { LoadDomainValue(d, context); });
	LoadRecordArray(context, "m_BlackboardReferences", m_BlackboardReferences,
		[context](CPulse_BlackboardReference& b) { LoadBlackboardReference(b, context); });
	LoadPointerArray(context, "m_OutputConnections", m_OutputConnections,
		[context](CPulse_OutputConnection& c) { LoadOutputConnection(c, context); });
}

// Loading goes on after an error, so a false result can leave the graph partly filled; nothing is
// rolled back. The error argument may be null, and when given it is overwritten on success too.
bool CPulseGraphDef::LoadFromKV3(const KeyValues3& stored, CUtlString* error)
{
	CKV3TransferLoadContext context;
	context.PushValue(const_cast<KeyValues3*>(&stored));
	if (context.CheckDepth())
		LoadGraphDef(&context);
	context.PopValue();
	if (error)
		error->Set(context.GetErrorText().Get());
	return context.IsOk();
}

// The output pointer must not be null, and whatever it held is discarded at the start. After a
// failure it is set to null, so a caller never finds a half-written table there. The error text is
// copied out before that, and on success as well.
bool CPulseGraphDef::SaveToKV3(KeyValues3* out, CUtlString* error) const
{
	CKV3TransferSaveContext context;
	out->SetToEmptyTable();
	context.PushValue(out);
	if (context.CheckDepth())
		SaveGraphDef(&context);
	context.PopValue();
	if (error)
		error->Set(context.GetErrorText().Get());
	if (context.IsOk())
		return true;
	out->SetToNull();
	return false;
}

namespace
{
// Gives the member function SaveGraphDef the shape of the other savers, a record and a context, so
// that it can serve as the template argument in the table below.
void SaveGraphDefRecord(const CPulseGraphDef& graph, CKV3TransferSaveContext* context)
{
	graph.SaveGraphDef(context);
}

// Each row ties a record's name to a function built from its class and the very saver that writes
// it in a graph. A member added to a saver thus needs no second entry here, while a new record
// class needs a row of its own.
const PulseRecordDefaults_t k_GraphRecordDefaults[] = {
	{"CPulseGraphDef", &PulseRecordClassDefaults<CPulseGraphDef, &SaveGraphDefRecord>},
	{"CPulse_Chunk", &PulseRecordClassDefaults<CPulse_Chunk, &SaveChunk>},
	{"CPulse_RegisterInfo", &PulseRecordClassDefaults<CPulse_RegisterInfo, &SaveRegisterInfo>},
	{"CPulse_Variable", &PulseRecordClassDefaults<CPulse_Variable, &SaveVariable>},
	{"CPulse_PublicOutput", &PulseRecordClassDefaults<CPulse_PublicOutput, &SavePublicOutput>},
	{"CPulseRuntimeMethodArg", &PulseRecordClassDefaults<CPulseRuntimeMethodArg, &SaveMethodArg>},
	{"CPulse_InvokeBinding", &PulseRecordClassDefaults<CPulse_InvokeBinding, &SaveInvokeBinding>},
	{"CPulse_CallInfo", &PulseRecordClassDefaults<CPulse_CallInfo, &SaveCallInfo>},
	{"CPulse_Constant", &PulseRecordClassDefaults<CPulse_Constant, &SaveConstant>},
	{"CPulse_DomainValue", &PulseRecordClassDefaults<CPulse_DomainValue, &SaveDomainValue>},
	{"CPulse_BlackboardReference", &PulseRecordClassDefaults<CPulse_BlackboardReference, &SaveBlackboardReference>},
	{"CPulse_OutputConnection", &PulseRecordClassDefaults<CPulse_OutputConnection, &SaveOutputConnection>},
};
} // namespace

// The table is local to this source file, and this function is the way to it from elsewhere. The
// array has static storage, so it outlives every call.
PulseRecordDefaultsList_t GetPulseGraphRecordDefaults()
{
	return PULSE_RECORD_DEFAULTS_LIST(k_GraphRecordDefaults);
}
