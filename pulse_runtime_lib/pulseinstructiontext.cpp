/*
 * Turns one instruction of a chunk into readable text, appended to the caller's buffer.
 * AppendInstructionText first rejects numbers above the last known code, then folds the
 * type-specific opcodes into one generic code per operation. Operations with three registers get
 * their text from a format table, and the others from a switch that looks up names, constants,
 * bindings and cells in the graph. Register types come from the chunk, because a register number
 * means something only within it. Graph and chunk are only read, and lookups that find nothing
 * leave a gap or a marker in the text.
 */
#include <pulse_runtime_lib/pulseinstructiontext.h>

#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsegraphdef.h>

namespace
{
using Code = PulseInstructionCode_t;

// The type name of a register of the chunk (by register number); the invalid type's name when none matches.
const char* RegisterTypeName(const CPulse_Chunk& chunk, int32 reg, CBufferString& out)
{
	// The search compares the stored register number, not the position in the list, so the
	// registers may stand in any order; the first match wins.
	for (const CPulse_RegisterInfo& info : chunk.m_Registers)
		if (info.m_nReg.m_Value == reg)
			return info.m_Type.GetTypeName(out);
	return CPulseValueFullType().GetTypeName(out);
}

// The returned pointer belongs to the buffer, so it holds only until that buffer changes or goes
// away.
const char* ConstantText(const CPulseGraphDef& graph, int32 index, CBufferString& out)
{
	// Clearing first means that a missing constant gives empty text rather than what the buffer
	// held before.
	out.Clear();
	if (const CPulse_Constant* constant = graph.GetConstant(PulseRuntimeConstantIndex_t(int16(index))))
		constant->m_Value.ToString(out);
	return out.Get();
}

} // namespace

// Folds the opcodes that differ only in operand types into one operation: 52 lies in 49 to 58 and
// gives ADD, while 10 lies in no range and comes back as it is. Unknown numbers pass through too,
// so the caller has to check the upper bound itself.
PulseInstructionCode_t GetGenericInstructionCode(int32 code)
{
	struct Range_t
	{
		int32 m_nFirst, m_nLast;
		Code m_Generic;
	};
	// Both ends are inclusive, and the ranges follow each other from 44 to 123 without gap or
	// overlap. The numbers are literals, so they must change together with the enum whenever
	// opcodes are renumbered.
	static constexpr Range_t kRanges[] = {
		{44, 48, Code::NEGATE},
		{49, 58, Code::ADD},
		{59, 67, Code::SUB},
		{68, 69, Code::MUL},
		{70, 70, Code::DIV},
		{71, 72, Code::MOD},
		{73, 75, Code::LT},
		{76, 78, Code::LTE},
		{79, 95, Code::EQ},
		{96, 112, Code::NE},
		{113, 115, Code::SCALE},
		{116, 118, Code::SCALE_INV},
		{119, 123, Code::ELEMENT_ACCESS},
	};
	for (const Range_t& range : kRanges)
		if (code >= range.m_nFirst && code <= range.m_nLast)
			return range.m_Generic;
	return Code(code);
}

namespace
{
// Three-register operations: text format by generic code.
const char* ThreeRegisterFormat(Code code)
{
	// Each format must take exactly three integers in the order r0, r1, r2, since the caller
	// passes them without knowing which format it got. Null says that the code has another shape
	// and belongs in the caller's switch.
	switch (code)
	{
	case Code::ADD: return "Add R%d <- R%d + R%d";
	case Code::SUB: return "Sub R%d <- R%d - R%d";
	case Code::MUL: return "Mul R%d <- R%d * R%d";
	case Code::DIV: return "Div R%d <- R%d / R%d";
	// The doubled percent sign prints one, as in "Mod R1 <- R2 % R3".
	case Code::MOD: return "Mod R%d <- R%d %% R%d";
	case Code::LT: return "Less R%d <- R%d < R%d";
	case Code::LTE: return "LessEq R%d <- R%d <= R%d";
	case Code::EQ: return "Eq R%d <- R%d == R%d";
	case Code::NE: return "Neq R%d <- R%d != R%d";
	case Code::AND: return "And R%d <- R%d && R%d";
	case Code::OR: return "Or R%d <- R%d || R%d";
	case Code::SCALE: return "Scale R%d <- R%d * R%d";
	case Code::SCALE_INV: return "Scale INV R%d <- R%d / R%d";
	case Code::ELEMENT_ACCESS: return "Element Access R%d <- R%d[R%d]";
	case Code::GET_ARRAY_ELEMENT: return "GetArrayElement R%d <- R%d[ R%d ]";
	default: return nullptr;
	}
}
} // namespace

// Shared by the plain and the observable store, so that the second differs only by the marker
// added after it.
void AppendSetVarText(const CPulseGraphDef& graph, const CPulse_Chunk& /*chunk*/, const PGDInstruction_t& instruction,
	CBufferString& out)
{
	out.AppendFormat("SetVar V%d (%s) <- R%d", instruction.m_nVar.m_Value, graph.GetVariableName(instruction.m_nVar),
		instruction.m_nReg0.m_Value);
}

void AppendInstructionText(const CPulseGraphDef& graph, const CPulse_Chunk& chunk, const PGDInstruction_t& instruction,
	CBufferString& out)
{
	const int32 rawCode = int32(instruction.m_nCode);
	const int32 r0 = instruction.m_nReg0.m_Value, r1 = instruction.m_nReg1.m_Value, r2 = instruction.m_nReg2.m_Value;
	const int32 var = instruction.m_nVar.m_Value;
	// This runs for every instruction, even those that use no variable, so the lookup has to cope
	// with whatever index the instruction holds.
	const char* varName = graph.GetVariableName(instruction.m_nVar);
	// Two buffers, because the conversion cases need two type names alive in one format call; with
	// a single buffer one name would overwrite the other.
	CBufferString text, text2;

	// The raw number is tested before folding, as folding lets unknown numbers through.
	if (rawCode > int32(Code::GET_CONST_INLINE_STORAGE))
	{
		const char* name = PulseInstructionCodeName(rawCode);
		out.AppendFormat("[***INVALID INSTRUCTION %d (%s)***]\n", rawCode, name ? name : "[unknown]");
		return;
	}
	const Code code = GetGenericInstructionCode(rawCode);
	if (const char* format = ThreeRegisterFormat(code))
	{
		out.AppendFormat(format, r0, r1, r2);
		return;
	}
	switch (code)
	{
	case Code::INVALID:
	case Code::LAST_SERIALIZED_CODE: out.Append("[INVALID]"); break;
	case Code::IMMEDIATE_HALT: out.Append("[IMMEDIATE_HALT]"); break;
	case Code::RETURN_VOID: out.Append("[RETURN]"); break;
	case Code::RETURN_VALUE: out.AppendFormat("[RETURN R%d]", r0); break;
	case Code::NOP: out.Append("[NOP]"); break;
	case Code::JUMP: out.AppendFormat("Jump to Instr I%d", instruction.m_nDestInstruction); break;
	case Code::JUMP_COND: out.AppendFormat("If (R%d) Jump to Instr I%d", r0, instruction.m_nDestInstruction); break;
	case Code::CHUNK_LEAP: out.AppendFormat("Leap to Chunk C%d", instruction.m_nChunk.m_Value); break;
	case Code::CHUNK_LEAP_COND: out.AppendFormat("If (R%d) Leap to Chunk C%d", r0, instruction.m_nChunk.m_Value); break;
	// Without call info the text stays empty and the line ends in "()".
	case Code::PULSE_CALL_SYNC:
		if (const CPulse_CallInfo* info = graph.GetCallInfo(instruction.m_nCallInfoIndex))
			DescribeCallInfo(*info, text);
		out.AppendFormat("Call C%d:I%d (%s)", instruction.m_nChunk.m_Value, instruction.m_nDestInstruction, text.Get());
		break;
	case Code::PULSE_CALL_ASYNC_FIRE:
		out.AppendFormat("Async Fire C%d:I%d", instruction.m_nChunk.m_Value, instruction.m_nDestInstruction);
		break;
	case Code::CELL_INVOKE:
	{
		const CPulse_InvokeBinding* binding = graph.GetInvokeBinding(instruction.m_nInvokeBindingIndex);
		// With no binding the index is -1 and the cell lookup still runs with it; when no cell is
		// found the line shows eid=-1 and NULL CELL.
		const int32 cellIndex = binding ? binding->m_nCellIndex.m_Value : -1;
		const CPulseCell_Base* cell = graph.GetCell(cellIndex);
		if (binding)
			DescribeInvokeBinding(*binding, text);
		out.AppendFormat("Invoke Cell%d [eid=%d] %s%s", cellIndex, cell ? cell->m_nEditorNodeID.m_Value : -1,
			cell ? "" : "NULL CELL ", text.Get());
		break;
	}
	case Code::LIBRARY_INVOKE:
		if (const CPulse_InvokeBinding* binding = graph.GetInvokeBinding(instruction.m_nInvokeBindingIndex))
			DescribeInvokeBinding(*binding, text);
		out.AppendFormat("Invoke Lib %s", text.Get());
		break;
	case Code::SET_VAR: AppendSetVarText(graph, chunk, instruction, out); break;
	case Code::GET_VAR: out.AppendFormat("GetVar R%d <- V%d (%s)", r0, var, varName); break;
	case Code::GET_VAR_DETACH: out.AppendFormat("GetVar R%d <=MOVE*V%d (%s)", r0, var, varName); break;
	case Code::DETACH_REGISTER: out.AppendFormat("Detach R%d", r0); break;
	// The operands are not printed in register order: with r0=1, r1=2, r2=3 the line reads "[ R3 ]
	// <- R1 R2".
	case Code::SET_VAR_ARRAY_ELEMENT_1D:
		out.AppendFormat("SetVarArrayElement1D V%d (%s) [ R%d ] <- R%d R%d", var, varName, r2, r0, r1);
		break;
	case Code::SET_VAR_OBSERVABLE:
		AppendSetVarText(graph, chunk, instruction, out);
		out.Append(" [*OBSERVABLE*]");
		break;
	case Code::GET_CONST:
		out.AppendFormat("GetConst R%d <- C%d (%s)", r0, instruction.m_nConstIdx.m_Value,
			ConstantText(graph, instruction.m_nConstIdx.m_Value, text));
		break;
	case Code::GET_CONST_INLINE_STORAGE:
		out.AppendFormat("GetInlineConst R%d <- C%d (%s)", r0, instruction.m_nConstIdx.m_Value,
			ConstantText(graph, instruction.m_nConstIdx.m_Value, text));
		break;
	case Code::GET_DOMAIN_VALUE:
		if (const CPulse_DomainValue* value = graph.GetDomainValue(instruction.m_nDomainValueIdx))
			DescribeDomainValue(*value, text);
		out.AppendFormat("GetDomainValue R%d <- DV%d (%s)", r0, instruction.m_nDomainValueIdx.m_Value, text.Get());
		break;
	case Code::COPY: out.AppendFormat("Copy R%d <- R%d", r0, r1); break;
	case Code::NOT: out.AppendFormat("Not R%d <- !R%d", r0, r1); break;
	// Negation has a single source and so is not in the three-register table; the folded codes 44
	// to 48 arrive here.
	case Code::NEGATE: out.AppendFormat("Neg R%d <- -R%d", r0, r1); break;
	case Code::CONVERT_VALUE:
		out.AppendFormat("Convert %s R%d <- %s R%d", RegisterTypeName(chunk, r0, text), r0,
			RegisterTypeName(chunk, r1, text2), r1);
		break;
	case Code::REINTERPRET_INSTANCE:
		out.AppendFormat("Reinterpret Instance %s R%d <- %s R%d", RegisterTypeName(chunk, r0, text), r0,
			RegisterTypeName(chunk, r1, text2), r1);
		break;
	case Code::GET_BLACKBOARD_REFERENCE:
		if (const CPulse_BlackboardReference* reference = graph.GetBlackboardReference(instruction.m_nBlackboardReferenceIdx))
			DescribeBlackboardReference(*reference, text);
		out.AppendFormat("GetBlackboardReference R%d <- BR%d (%s)", r0, instruction.m_nBlackboardReferenceIdx.m_Value,
			text.Get());
		break;
	case Code::SET_BLACKBOARD_REFERENCE:
		if (const CPulse_BlackboardReference* reference = graph.GetBlackboardReference(instruction.m_nBlackboardReferenceIdx))
			DescribeBlackboardReference(*reference, text);
		out.AppendFormat("SetBlackboardReference BR%d (%s) <- R%d ", instruction.m_nBlackboardReferenceIdx.m_Value,
			text.Get(), r0);
		break;
	// A number that passes the bound check but has no case, such as a gap in the enum, ends here.
	default: out.Append("[INVALID]"); break;
	}
}
