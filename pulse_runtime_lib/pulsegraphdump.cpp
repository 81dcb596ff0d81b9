// The debugging text of a definition and the one-line texts of its records.
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <plinth0/bufferstring.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulseinstructiontext.h>

#include <map>

// Turns a graph definition into readable text. Small helpers each format one record, and
// AppendDumpText calls on them as it walks the cells, variables, outputs, connections, call infos,
// invoke bindings and chunks in that order. The cells come before the chunks because their walk
// gathers the method cells that the chunk headings and register notes need. Dump builds the
// complete text first and then logs it line by line. In a register map the arrow follows the data,
// so an in entry reads R3->name and an out entry name->R3.
void DescribeRegisterMap(CBufferString& out, const PulseRegisterMap_t& map)
{
	out.Append(" in {");
	// The casts only drop const so that the table accessors can be called; this function looks
	// values up and writes nothing to the map.
	KeyValues3& in = const_cast<KeyValues3&>(map.m_Inparams);
	KeyValues3& movable = const_cast<KeyValues3&>(map.m_InparamsWhichCanBeMoved);
	const int inCount = in.GetMemberCount();
	for (int i = 0; i < inCount; ++i)
	{
		const KV3MemberName_t name = in.GetMemberName(i);
		int hint = -1;
		// A parameter counts as movable when the second table has a member of the same name. With
		// register 3 and the name value, it prints R3*MOVE=>value if so and R3->value if not.
		const bool moved = movable.IsTable() && movable.FindMember(name, &hint) != nullptr;
		out.AppendFormat("%sR%d%s%s", i == 0 ? " " : ", ", ReadRegisterMapNumber(*in.GetMember(i)),
			moved ? "*MOVE=>" : "->", in.GetMemberNameText(i));
	}
	// The closing space is added only after at least one entry, so an empty map reads {} and a
	// filled one { R3->value }.
	if (inCount > 0)
		out.Append(" ");
	out.Append("}");
	out.Append(" out {");
	KeyValues3& outParams = const_cast<KeyValues3&>(map.m_Outparams);
	const int outCount = outParams.GetMemberCount();
	for (int i = 0; i < outCount; ++i)
		out.AppendFormat("%s%s->R%d", i == 0 ? " " : ", ", outParams.GetMemberNameText(i),
			ReadRegisterMapNumber(*outParams.GetMember(i)));
	if (outCount > 0)
		out.Append(" ");
	out.Append("}");
}

void DescribeCallInfo(const CPulse_CallInfo& info, CBufferString& out)
{
	out.Format("NodeID %d port '%s' called from C%d:I%d", info.m_nEditorNodeID.m_Value, info.m_PortName.Get(),
		info.m_nSrcChunk.m_Value, info.m_nSrcInstruction);
}

void DescribeInvokeBinding(const CPulse_InvokeBinding& binding, CBufferString& out)
{
	// The register map text begins with a space of its own, so it can follow the quoted name
	// directly.
	out.Format("'%s'", binding.m_FuncName.Get());
	DescribeRegisterMap(out, binding.m_RegisterMap);
}

void DescribeDomainValue(const CPulse_DomainValue& value, CBufferString& out)
{
	const char* kind = value.m_nType == PulseDomainValueType_t::ENTITY_NAME ? "EntityName"
					   : value.m_nType == PulseDomainValueType_t::PANEL_ID	? "PanelID"
																			: "UNKNOWN";
	// GetTypeName may return a pointer into this buffer, so the buffer has to live until Format
	// has read the name.
	CBufferString type;
	out.Format("%s '%s' (%s)", kind, value.m_Value.Get(), value.m_RequiredRuntimeType.GetTypeName(type));
}

void DescribeBlackboardReference(const CPulse_BlackboardReference& reference, CBufferString& out)
{
	// The node id is printed unsigned, so an id of -1 would show as 4294967295.
	out.Format("%s::%s (%u)", reference.m_BlackboardResource.Get(), reference.m_NodeName.Get(),
		uint32(reference.m_nNodeID.m_Value));
}

namespace
{
// The method's return values arrive through its in-map and its arguments leave through its out-map.
void AppendMethodRegisterNotes(const PulseRegisterMap_t& map, int32 reg, CBufferString& notes)
{
	// Each match adds a note, so a register named in both maps gets its Retval notes first and its
	// Arg notes after them. A register in neither map leaves the notes as they were.
	KeyValues3& in = const_cast<KeyValues3&>(map.m_Inparams);
	for (int m = 0; m < in.GetMemberCount(); ++m)
		if (ReadRegisterMapNumber(*in.GetMember(m)) == reg)
			notes.AppendFormat(" <-- Retval '%s'", in.GetMemberNameText(m));
	KeyValues3& outParams = const_cast<KeyValues3&>(map.m_Outparams);
	for (int m = 0; m < outParams.GetMemberCount(); ++m)
		if (ReadRegisterMapNumber(*outParams.GetMember(m)) == reg)
			notes.AppendFormat(" <-- Arg '%s'", outParams.GetMemberNameText(m));
}
} // namespace

// Appends to what the buffer already holds. Null entries still take a row under their own index,
// so numbers such as Cell4 or C2:I7 keep pointing at the right record.
void CPulseGraphDef::AppendDumpText(CBufferString& out) const
{
	out.Append("== PulseGraphDef ==\n");
	out.AppendFormat("Domain: %s\n", m_DomainIdentifier.Get());
	const char* parentMap = m_ParentMapName.Get();
	out.AppendFormat("Parent Map: %s\n", *parentMap ? parentMap : "<none>");
	out.Append("Game Blackboards: ");
	CUtlVector<PulseSymbol_t> blackboards;
	GetGameBlackboards(blackboards);
	if (blackboards.IsEmpty())
		out.Append("<none>\n");
	else
	{
		out.Append("[ ");
		for (int i = 0; i < blackboards.Count(); ++i)
			out.AppendFormat(i == 0 ? "%s" : ", %s", blackboards[i].Get());
		out.Append(" ]\n");
	}

	// The method cell that enters each chunk, so that the chunk can say whose entry it is and which of its
	// registers carry the method's arguments and return value; the lowest cell index wins.
	std::map<int32, const CPulseCell_Inflow_Method*> methodByChunk;
	out.AppendFormat("%d Cells:\n", m_Cells.Count());
	for (int i = 0; i < m_Cells.Count(); ++i)
	{
		const CPulseCell_Base* cell = m_Cells[i];
		if (!cell)
		{
			out.AppendFormat("  Cell%d - NULL\n", i);
			continue;
		}
		// emplace does nothing when the key exists: if cells 2 and 5 both enter chunk 0, cell 2
		// stays. A method with entry chunk -1 is stored too but never found, as chunks are looked
		// up from 0 upwards.
		if (const auto* method = dynamic_cast<const CPulseCell_Inflow_Method*>(cell))
			methodByChunk.emplace(method->m_EntryChunk.m_Value, method);
		CBufferString description;
		cell->GetDebugDescription(this, description);
		out.AppendFormat("  Cell%d EditorID:%d [%s]: %s\n", i, cell->m_nEditorNodeID.m_Value,
			cell->GetSchemaBinding()->m_pszName, description.Get());
	}

	CBufferString text;
	out.AppendFormat("%d Vars:\n", m_Vars.Count());
	for (int i = 0; i < m_Vars.Count(); ++i)
		out.AppendFormat("  V%d: '%s' (%s)\n", i, m_Vars[i].m_Name.Get(), m_Vars[i].m_Type.GetTypeName(text));
	out.AppendFormat("%d PublicOutputs:\n", m_PublicOutputs.Count());
	for (int i = 0; i < m_PublicOutputs.Count(); ++i)
		out.AppendFormat("  Output%d: '%s' (%s)\n", i, m_PublicOutputs[i].m_Name.Get(),
			m_PublicOutputs[i].m_Description.Get() ? m_PublicOutputs[i].m_Description.Get() : "");
	out.AppendFormat("%d OutputConnections:\n", m_OutputConnections.Count());
	for (int i = 0; i < m_OutputConnections.Count(); ++i)
	{
		// A null connection is printed from this default record, which keeps the row and its index
		// without a separate branch.
		static const CPulse_OutputConnection s_Empty;
		const CPulse_OutputConnection& c = m_OutputConnections[i] ? *m_OutputConnections[i] : s_Empty;
		out.AppendFormat("  Output Connection %d: '%s' -> '%s' : %s( %s )\n", i, c.m_SourceOutput.Get(),
			c.m_TargetEntity.Get(), c.m_TargetInput.Get(), c.m_Param.Get());
	}
	out.AppendFormat("%d CallInfos:\n", m_CallInfos.Count());
	for (int i = 0; i < m_CallInfos.Count(); ++i)
	{
		// Cleared before each record because the buffer is shared; otherwise a null record would
		// repeat the text of the one before it.
		text.Clear();
		if (m_CallInfos[i])
			DescribeCallInfo(*m_CallInfos[i], text);
		out.AppendFormat("  CallInfo%d: %s\n", i, text.Get());
	}
	out.AppendFormat("%d InvokeBindings:\n", m_InvokeBindings.Count());
	for (int i = 0; i < m_InvokeBindings.Count(); ++i)
	{
		text.Clear();
		const CPulse_InvokeBinding* binding = m_InvokeBindings[i];
		if (binding)
			DescribeInvokeBinding(*binding, text);
		// A null binding and one with cell index -1 share this branch; the null one shows no name
		// or register map after LibraryFunc.
		if (!binding || binding->m_nCellIndex.m_Value == -1)
			out.AppendFormat("  Invoke%d: LibraryFunc %s\n", i, text.Get());
		else
			out.AppendFormat("  Invoke%d: Cell%d %s\n", i, binding->m_nCellIndex.m_Value, text.Get());
	}

	out.AppendFormat("%d Chunks:\n", m_Chunks.Count());
	for (int i = 0; i < m_Chunks.Count(); ++i)
	{
		const auto entry = methodByChunk.find(i);
		const CPulseCell_Inflow_Method* method = entry != methodByChunk.end() ? entry->second : nullptr;
		out.AppendFormat("[ Chunk%d ]", i);
		if (method)
			out.AppendFormat(" ** Entrypoint For Method '%s'", method->m_MethodName.Get());
		out.Append("\n");
		const CPulse_Chunk* chunk = m_Chunks[i];
		if (!chunk)
		{
			out.Append("\n");
			continue;
		}
		out.AppendFormat("%d register(s) %d byte(s)\n", chunk->m_Registers.Count(), chunk->m_nRegisterBlockSize);
		for (int j = 0; j < chunk->m_Registers.Count(); ++j)
		{
			const CPulse_RegisterInfo& info = chunk->m_Registers[j];
			// The notes need a buffer apart from text, since text is given to GetTypeName inside
			// the same AppendFormat call that prints the notes.
			CBufferString notes;
			notes.Format("[ written by I%d last-read I%d ]", info.m_nWrittenByInstruction, info.m_nLastReadByInstruction);
			if (method)
				AppendMethodRegisterNotes(method->m_RegisterMap, j, notes);
			out.AppendFormat("  R%d: %15s %25s %s\n", j, info.m_Type.GetTypeName(text), info.m_OriginName.Get(),
				notes.Get());
		}
		out.AppendFormat("%d instruction(s)\n", chunk->m_Instructions.Count());
		for (int j = 0; j < chunk->m_Instructions.Count(); ++j)
		{
			// The list of editor ids may be shorter than the list of instructions. With 5
			// instructions and 3 ids, I3 and I4 print ID=-1.
			const int32 id = j < chunk->m_InstructionEditorIDs.Count() ? chunk->m_InstructionEditorIDs[j].m_Value : -1;
			text.Clear();
			AppendInstructionText(*this, *chunk, chunk->m_Instructions[j], text);
			out.AppendFormat("  C%d:I%d {ID=%-3d} %s\n", i, j, id, text.Get());
		}
		out.Append("\n");
	}
}

void CPulseGraphDef::Dump() const
{
	CBufferString text;
	AppendDumpText(text);
	// One message per line, as a reader of the log expects.
	const char* line = text.Get();
	while (*line)
	{
		// The newline stays with its line, and a last line without one is still sent. The text
		// "ab\ncd" gives one message with "ab\n" and one with "cd".
		const char* end = line;
		while (*end && *end != '\n')
			++end;
		if (*end == '\n')
			++end;
		// The precision stops the output at the end of this line, as the text is not terminated
		// there, and percent signs in graph text are not read as format codes.
		Msg("%.*s", int(end - line), line);
		line = end;
	}
}
