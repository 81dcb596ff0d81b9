// Preparation of a loaded definition. Definitions are outside data: every index is checked before anything is
// laid out, and a definition with a bad one is refused with a message naming the first. Then the runtime fields
// are filled once: instance data, register blocks, constant values, typed instruction codes and invoke targets.
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulsestartup.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <functional>

namespace
{
using Code = PulseInstructionCode_t;

// Operands an instruction code reads (beyond these, any operand that is not -1 must still be in range).
enum OperandUse_t : uint32
{
	// The flags are bits of one mask, so a code that needs several operands is described by or-ing
	// them, and CheckInstruction tests them one at a time. A set flag turns the -1 that would
	// otherwise mean "no operand" into an error.
	USE_R0 = 1 << 0,
	USE_R1 = 1 << 1,
	USE_R2 = 1 << 2,
	USE_VAR = 1 << 3,
	USE_CHUNK = 1 << 4,
	USE_DEST = 1 << 5,		// m_nDestInstruction inside m_nChunk
	USE_LOCAL_DEST = 1 << 6, // m_nDestInstruction inside the own chunk
	USE_CALL = 1 << 7,
	USE_INVOKE = 1 << 8,
	USE_CONST = 1 << 9,
	USE_DOMAIN = 1 << 10,
	USE_BLACKBOARD = 1 << 11,
};

// Register 0 is part of the mask but plays no part in choosing a typed form: preparation looks at
// the kinds of registers 1 and 2.
constexpr uint32 kBinary = USE_R0 | USE_R1 | USE_R2;
constexpr uint32 kUnary = USE_R0 | USE_R1;

// Takes the raw number because the code comes from a loaded definition and need not be a named
// enumerator. The result says what must be present, and CheckInstruction does the checking.
uint32 OperandsOf(int32 code)
{
	// The typed codes are recognised by their place in the enum, so these two tests depend on its
	// order. A typed code added outside the matching range would reach the switch and, without a
	// case there, have no required operands.
	if (code >= int32(Code::NEGATE_INT) && code <= int32(Code::NEGATE_VEC4))
		return kUnary;
	if (code >= int32(Code::ADD_INT) && code <= int32(Code::ELEMENT_ACCESS_COLOR_RGB))
		return kBinary;
	switch (Code(code))
	{
	case Code::RETURN_VALUE:
	case Code::DETACH_REGISTER: return USE_R0;
	case Code::JUMP: return USE_LOCAL_DEST;
	case Code::JUMP_COND: return USE_R0 | USE_LOCAL_DEST;
	case Code::CHUNK_LEAP: return USE_CHUNK;
	case Code::CHUNK_LEAP_COND: return USE_R0 | USE_CHUNK;
	// A code with USE_DEST must carry USE_CHUNK as well, because the destination is checked
	// against the instruction count of the chunk it names.
	case Code::PULSE_CALL_SYNC: return USE_CHUNK | USE_DEST | USE_CALL;
	case Code::PULSE_CALL_ASYNC_FIRE: return USE_CHUNK | USE_DEST;
	case Code::CELL_INVOKE:
	case Code::LIBRARY_INVOKE: return USE_INVOKE;
	case Code::SET_VAR:
	case Code::SET_VAR_OBSERVABLE:
	case Code::GET_VAR:
	case Code::GET_VAR_DETACH: return USE_R0 | USE_VAR;
	// Register 1 is not required here, unlike in the three-register codes; if it is given anyway,
	// it must still be a described register.
	case Code::SET_VAR_ARRAY_ELEMENT_1D: return USE_R0 | USE_R2 | USE_VAR;
	case Code::GET_CONST:
	case Code::GET_CONST_INLINE_STORAGE: return USE_R0 | USE_CONST;
	case Code::GET_DOMAIN_VALUE: return USE_R0 | USE_DOMAIN;
	case Code::GET_BLACKBOARD_REFERENCE:
	case Code::SET_BLACKBOARD_REFERENCE: return USE_R0 | USE_BLACKBOARD;
	case Code::GET_ARRAY_ELEMENT:
	case Code::ADD:
	case Code::SUB:
	case Code::MUL:
	case Code::DIV:
	case Code::MOD:
	case Code::LT:
	case Code::LTE:
	case Code::EQ:
	case Code::NE:
	case Code::AND:
	case Code::OR:
	case Code::SCALE:
	case Code::SCALE_INV:
	case Code::ELEMENT_ACCESS: return kBinary;
	case Code::COPY:
	case Code::NOT:
	case Code::NEGATE:
	case Code::CONVERT_VALUE:
	case Code::REINTERPRET_INSTANCE: return kUnary;
	// Codes that reach this point require no operand, and their m_nDestInstruction is not looked
	// at, since that field is checked only under one of the two destination flags.
	default: return 0;
	}
}

// Typed forms of the generic codes, by the operand kinds (second kind -1: decided by the first alone).
struct TypedForm_t
{
	Code m_Generic;
	// Kind of the value in register 1; m_nKindB is that of register 2.
	int32 m_nKindA;
	int32 m_nKindB;
	Code m_Typed;
};

// At most one row fits a given code and pair of kinds, so the order of rows does not matter.
// Operand order does: ADD has rows for game time plus float and for float plus game time, while
// SUB has game time minus float but no float minus game time. A pair without a row makes
// preparation refuse the definition, as with DIV on two ints.
constexpr TypedForm_t kTypedForms[] = {
	{Code::NEGATE, PVAL_INT, -1, Code::NEGATE_INT},
	{Code::NEGATE, PVAL_FLOAT, -1, Code::NEGATE_FLOAT},
	{Code::NEGATE, PVAL_VEC2, -1, Code::NEGATE_VEC2},
	{Code::NEGATE, PVAL_VEC3, -1, Code::NEGATE_VEC3},
	{Code::NEGATE, PVAL_VEC4, -1, Code::NEGATE_VEC4},
	{Code::ADD, PVAL_INT, PVAL_INT, Code::ADD_INT},
	{Code::ADD, PVAL_FLOAT, PVAL_FLOAT, Code::ADD_FLOAT},
	{Code::ADD, PVAL_STRING, PVAL_STRING, Code::ADD_STRING},
	{Code::ADD, PVAL_VEC2, PVAL_VEC2, Code::ADD_VEC2},
	{Code::ADD, PVAL_VEC3, PVAL_VEC3, Code::ADD_VEC3},
	{Code::ADD, PVAL_VEC3_WORLDSPACE, PVAL_VEC3, Code::ADD_VEC3WS_VEC3},
	{Code::ADD, PVAL_VEC3, PVAL_VEC3_WORLDSPACE, Code::ADD_VEC3_VEC3WS},
	{Code::ADD, PVAL_VEC4, PVAL_VEC4, Code::ADD_VEC4},
	{Code::ADD, PVAL_GAMETIME, PVAL_FLOAT, Code::ADD_GAMETIME_FLOAT},
	{Code::ADD, PVAL_FLOAT, PVAL_GAMETIME, Code::ADD_FLOAT_GAMETIME},
	{Code::SUB, PVAL_INT, PVAL_INT, Code::SUB_INT},
	{Code::SUB, PVAL_FLOAT, PVAL_FLOAT, Code::SUB_FLOAT},
	{Code::SUB, PVAL_VEC2, PVAL_VEC2, Code::SUB_VEC2},
	{Code::SUB, PVAL_VEC3, PVAL_VEC3, Code::SUB_VEC3},
	{Code::SUB, PVAL_VEC3_WORLDSPACE, PVAL_VEC3, Code::SUB_VEC3WS_VEC3},
	{Code::SUB, PVAL_VEC3_WORLDSPACE, PVAL_VEC3_WORLDSPACE, Code::SUB_VEC3WS_VEC3WS},
	{Code::SUB, PVAL_VEC4, PVAL_VEC4, Code::SUB_VEC4},
	{Code::SUB, PVAL_GAMETIME, PVAL_FLOAT, Code::SUB_GAMETIME_FLOAT},
	{Code::SUB, PVAL_GAMETIME, PVAL_GAMETIME, Code::SUB_GAMETIME},
	{Code::MUL, PVAL_INT, PVAL_INT, Code::MUL_INT},
	{Code::MUL, PVAL_FLOAT, PVAL_FLOAT, Code::MUL_FLOAT},
	{Code::DIV, PVAL_FLOAT, PVAL_FLOAT, Code::DIV_FLOAT},
	{Code::MOD, PVAL_INT, PVAL_INT, Code::MOD_INT},
	{Code::MOD, PVAL_FLOAT, PVAL_FLOAT, Code::MOD_FLOAT},
	{Code::LT, PVAL_INT, PVAL_INT, Code::LT_INT},
	{Code::LT, PVAL_FLOAT, PVAL_FLOAT, Code::LT_FLOAT},
	{Code::LT, PVAL_GAMETIME, PVAL_GAMETIME, Code::LT_GAMETIME},
	{Code::LTE, PVAL_INT, PVAL_INT, Code::LTE_INT},
	{Code::LTE, PVAL_FLOAT, PVAL_FLOAT, Code::LTE_FLOAT},
	{Code::LTE, PVAL_GAMETIME, PVAL_GAMETIME, Code::LTE_GAMETIME},
	{Code::SCALE, PVAL_VEC3, -1, Code::SCALE_VEC3},
	{Code::SCALE, PVAL_VEC2, -1, Code::SCALE_VEC2},
	{Code::SCALE, PVAL_VEC4, -1, Code::SCALE_VEC4},
	{Code::SCALE_INV, PVAL_VEC3, -1, Code::SCALE_INV_VEC3},
	{Code::SCALE_INV, PVAL_VEC2, -1, Code::SCALE_INV_VEC2},
	{Code::SCALE_INV, PVAL_VEC4, -1, Code::SCALE_INV_VEC4},
	{Code::ELEMENT_ACCESS, PVAL_VEC2, -1, Code::ELEMENT_ACCESS_VEC2},
	{Code::ELEMENT_ACCESS, PVAL_VEC3, -1, Code::ELEMENT_ACCESS_VEC3},
	{Code::ELEMENT_ACCESS, PVAL_VEC3_WORLDSPACE, -1, Code::ELEMENT_ACCESS_VEC3WS},
	{Code::ELEMENT_ACCESS, PVAL_VEC4, -1, Code::ELEMENT_ACCESS_VEC4},
	{Code::ELEMENT_ACCESS, PVAL_COLOR_RGB, -1, Code::ELEMENT_ACCESS_COLOR_RGB},
};

// Equality and inequality: one typed form per kind, both operands of that kind.
struct EqualityForm_t
{
	int32 m_nKind;
	Code m_Eq;
	Code m_Ne;
};
// A kind left out of this table cannot be compared with EQ or NE: FindTypedForm answers INVALID
// and the definition is refused.
constexpr EqualityForm_t kEqualityForms[] = {
	{PVAL_BOOL, Code::EQ_BOOL, Code::NE_BOOL},
	{PVAL_INT, Code::EQ_INT, Code::NE_INT},
	{PVAL_FLOAT, Code::EQ_FLOAT, Code::NE_FLOAT},
	{PVAL_VEC2, Code::EQ_VEC2, Code::NE_VEC2},
	{PVAL_VEC3, Code::EQ_VEC3, Code::NE_VEC3},
	{PVAL_VEC3_WORLDSPACE, Code::EQ_VEC3WS, Code::NE_VEC3WS},
	{PVAL_VEC4, Code::EQ_VEC4, Code::NE_VEC4},
	{PVAL_STRING, Code::EQ_STRING, Code::NE_STRING},
	{PVAL_ENTITY_NAME, Code::EQ_ENTITY_NAME, Code::NE_ENTITY_NAME},
	{PVAL_SCHEMA_ENUM, Code::EQ_SCHEMA_ENUM, Code::NE_SCHEMA_ENUM},
	{PVAL_EHANDLE, Code::EQ_EHANDLE, Code::NE_EHANDLE},
	{PVAL_LUMIRA_PANEL_HANDLE, Code::EQ_PANEL_HANDLE, Code::NE_PANEL_HANDLE},
	{PVAL_OPAQUE_HANDLE, Code::EQ_OPAQUE_HANDLE, Code::NE_OPAQUE_HANDLE},
	{PVAL_TEST_HANDLE, Code::EQ_TEST_HANDLE, Code::NE_TEST_HANDLE},
	{PVAL_COLOR_RGB, Code::EQ_COLOR_RGB, Code::NE_COLOR_RGB},
	{PVAL_ARRAY, Code::EQ_ARRAY, Code::NE_ARRAY},
	{PVAL_GAMETIME, Code::EQ_GAMETIME, Code::NE_GAMETIME},
};

// Lists the codes that must be replaced by a typed form. A code named here needs rows in the form
// tables, or each use of it is refused; codes such as AND, COPY or CONVERT_VALUE stay out and keep
// their stored number.
bool IsGenericTypedOp(Code code)
{
	switch (code)
	{
	case Code::NEGATE:
	case Code::ADD:
	case Code::SUB:
	case Code::MUL:
	case Code::DIV:
	case Code::MOD:
	case Code::LT:
	case Code::LTE:
	case Code::EQ:
	case Code::NE:
	case Code::SCALE:
	case Code::SCALE_INV:
	case Code::ELEMENT_ACCESS: return true;
	default: return false;
	}
}

// The typed form, or INVALID when the operand kinds have none.
Code FindTypedForm(Code generic, int32 kindA, int32 kindB)
{
	// Equality never mixes kinds. Two floats give EQ_FLOAT or NE_FLOAT, while an int against a
	// float finds no row and ends as INVALID.
	if (generic == Code::EQ || generic == Code::NE)
	{
		for (const EqualityForm_t& form : kEqualityForms)
			if (form.m_nKind == kindA && kindB == kindA)
				return generic == Code::EQ ? form.m_Eq : form.m_Ne;
		return Code::INVALID;
	}
	// For rows with a second kind of -1 the second register is ignored. SCALE on a VEC3 therefore
	// becomes SCALE_VEC3 whatever register 2 holds, and NEGATE matches although it may have no
	// second register.
	for (const TypedForm_t& form : kTypedForms)
		if (form.m_Generic == generic && form.m_nKindA == kindA && (form.m_nKindB == -1 || form.m_nKindB == kindB))
			return form.m_Typed;
	return Code::INVALID;
}

// Register numbers that the chunks of one graph may leave undescribed, all chunks together: 32 chunks' worth of the
// largest number, so any single chunk may number its registers as it likes.
constexpr int32 kUnnumberedRegisterBudget = 32 * 32768;

// Registers of one chunk by number: the description of each, null where none.
struct ChunkRegisters_t
{
	// The pointers lead into the chunk's own m_Registers, so they hold only as long as that array
	// is not changed.
	CUtlVector<const CPulse_RegisterInfo*> m_ByNumber;

	// Gives null alike for -1, for a number past the table and for a gap inside it, so callers
	// need one test. With registers 0 and 2 described, 1 and 3 both give null.
	const CPulse_RegisterInfo* Find(int32 reg) const
	{
		return reg >= 0 && reg < m_ByNumber.Count() ? m_ByNumber[reg] : nullptr;
	}
};

// Places items of given size and alignment one after the other in a block whose offsets must stay below 0xFFFF.
class CBlockLayout
{
public:
	// The item's offset, or -1 when it would start at 0xFFFF or later.
	int32 Place(int32 size, int32 alignment)
	{
		// An alignment of zero or less counts as 1, which also keeps the division below from
		// dividing by zero.
		alignment = alignment > 0 ? alignment : 1;
		// Rounds the end of the block up to the next multiple of the alignment: with 5 bytes used
		// and an alignment of 4, (5 + 3) / 4 * 4 gives 8. The sum is 64 bits wide, so large sizes
		// do not overflow it.
		const int64 offset = (m_nSize + alignment - 1) / alignment * alignment;
		// The limit applies to where an item starts, not where it ends. A 16-byte item may start
		// at 65534 and take the size to 65550; the next item is then refused. 0xFFFF itself stays
		// free as the mark for "no storage". A refused item leaves the layout unchanged.
		if (offset >= PULSE_NO_STATE_OFFSET)
			return -1;
		m_nSize = offset + size;
		// The block as a whole needs the strictest alignment of its items, since the offsets are
		// relative to its start.
		if (alignment > m_nAlignment)
			m_nAlignment = alignment;
		return int32(offset);
	}
	// The end of the last item, without padding up to Alignment().
	int32 Size() const { return int32(m_nSize); }
	int32 Alignment() const { return m_nAlignment; }

private:
	int64 m_nSize = 0;
	int32 m_nAlignment = 1;
};

// Checks the indices of a definition against its tables and stops at the first bad one. Along the
// way it builds the register tables by number, which preparation reuses for offsets and typed
// codes.
class CGraphChecker
{
public:
	CGraphChecker(const CPulseGraphDef& graph, CUtlString* error) : m_Graph(graph), m_pError(error) {}

	bool Check()
	{
		// CheckChunks has to come first: it proves that no chunk is null and fills m_Registers,
		// and the checks of bindings and call infos use both without testing again.
		return CheckChunks() && CheckInvokeBindings() && CheckCallInfos() && CheckCells();
	}

	// Complete only after Check() has returned true; indexed like the graph's chunks.
	const CUtlVector<ChunkRegisters_t>& Registers() const { return m_Registers; }

private:
	// The format is argument 2 for the attribute because the hidden this pointer counts as
	// argument 1. The result is always false, so a check can report and leave in one statement.
	bool Fail(const char* format, ...) PLINTH0_PRINTF(2, 3)
	{
		if (m_pError)
		{
			CBufferString text;
			va_list args;
			va_start(args, format);
			text.AppendFormatV(format, args);
			va_end(args);
			m_pError->Set(text.Get());
		}
		return false;
	}

	static bool InRange(int32 index, int32 count) { return index >= 0 && index < count; }

	bool CheckChunks()
	{
		// Sized once for all chunks, so the reference taken to an entry in the loop below stays
		// valid while that entry's own table grows.
		m_Registers.SetCount(m_Graph.m_Chunks.Count());
		for (int c = 0; c < m_Graph.m_Chunks.Count(); ++c)
		{
			const CPulse_Chunk* chunk = m_Graph.m_Chunks[c];
			if (!chunk)
				return Fail("chunk %d is missing", c);
			ChunkRegisters_t& registers = m_Registers[c];
			// A chunk's tables hold one entry per register number up to the largest, so numbers left out cost as much
			// as described ones. Gaps are allowed, but the graph as a whole may leave out only so many: past that a
			// file of one-line chunks each naming register 32,767 would cost gigabytes.
			const int32 described = chunk->m_Registers.Count();
			for (int r = 0; r < described; ++r)
			{
				const CPulse_RegisterInfo& info = chunk->m_Registers[r];
				const int32 reg = info.m_nReg.m_Value;
				if (reg < 0)
					return Fail("chunk %d register info %d: bad register index %d", c, r, reg);
				// The table grows to the largest number met so far, since descriptions need not
				// come in order of their register numbers.
				if (reg >= registers.m_ByNumber.Count())
				{
					const int old = registers.m_ByNumber.Count();
					// Tested before the table grows, so an excessive number costs no memory. The
					// budget is 1,048,576. A chunk whose single register is number 32,767 leaves
					// out 32,767 numbers: 32 such chunks leave out 1,048,544 and pass, and a 33rd
					// would bring the sum to 1,081,311 and is refused.
					if (m_nUnnumberedRegisters + (reg + 1 - described) > kUnnumberedRegisterBudget)
						return Fail("chunk %d register info %d: register index %d leaves the graph's chunks more than "
									"%d register numbers that no register describes",
							c, r, reg, kUnnumberedRegisterBudget);
					registers.m_ByNumber.SetCount(reg + 1);
					// New entries are cleared because null is what marks a number as undescribed,
					// both for the duplicate test below and for Find().
					for (int i = old; i <= reg; ++i)
						registers.m_ByNumber[i] = nullptr;
				}
				// Two descriptions of one number could differ in type, which would leave the
				// register's size and the typed codes ambiguous. Refusing them also keeps the
				// count of gaps exact, as it subtracts the number of descriptions.
				if (registers.m_ByNumber[reg])
					return Fail("chunk %d register info %d: register index %d is described twice", c, r, reg);
				registers.m_ByNumber[reg] = &info;
				const int32 count = chunk->m_Instructions.Count();
				// -1 stands for "no such instruction" here and in the next test; any other value
				// must name an instruction of this chunk.
				if (info.m_nWrittenByInstruction != -1 && !InRange(info.m_nWrittenByInstruction, count))
					return Fail("chunk %d register %d: bad instruction index %d (written by)", c, reg,
						info.m_nWrittenByInstruction);
				if (info.m_nLastReadByInstruction != -1 && !InRange(info.m_nLastReadByInstruction, count))
					return Fail("chunk %d register %d: bad instruction index %d (last read)", c, reg,
						info.m_nLastReadByInstruction);
			}
			m_nUnnumberedRegisters += registers.m_ByNumber.Count() - described;
		}
		// A second pass, because an instruction may refer to any chunk of the graph: the target
		// must already be known to exist before its instruction count is read.
		for (int c = 0; c < m_Graph.m_Chunks.Count(); ++c)
		{
			const CPulse_Chunk& chunk = *m_Graph.m_Chunks[c];
			for (int i = 0; i < chunk.m_Instructions.Count(); ++i)
				if (!CheckInstruction(c, i, chunk.m_Instructions[i]))
					return false;
		}
		return true;
	}

	// A register must be described in the instruction's own chunk; being below the table's size is
	// not enough, since the number may be a gap. A required operand of -1 fails through Find().
	bool CheckRegister(int c, int i, const char* operand, int32 reg, bool required)
	{
		if (reg == -1 && !required)
			return true;
		if (!m_Registers[c].Find(reg))
			return Fail("C%d:I%d: bad register index %d (%s)", c, i, reg, operand);
		return true;
	}

	// The same rule for operands that index a table of the graph: -1 passes when the operand is
	// optional, otherwise the index must be from 0 to count - 1.
	bool CheckIndex(int c, int i, const char* what, int32 index, int32 count, bool required)
	{
		if (index == -1 && !required)
			return true;
		if (!InRange(index, count))
			return Fail("C%d:I%d: bad %s index %d", c, i, what, index);
		return true;
	}

	bool CheckInstruction(int c, int i, const PGDInstruction_t& instruction)
	{
		const int32 code = int32(instruction.m_nCode);
		// GET_CONST_INLINE_STORAGE is the highest code accepted, so a code added after it in the
		// enum needs this limit moved.
		if (code > int32(Code::GET_CONST_INLINE_STORAGE))
			return Fail("C%d:I%d: unknown instruction code %d", c, i, code);
		const uint32 use = OperandsOf(code);
		const CPulseGraphDef& g = m_Graph;
		// The chain stops at the first failure, so the error text is that of the first bad operand
		// in this order. The chunk index is among them and must be tested before the destination
		// check below uses it.
		if (!CheckRegister(c, i, "m_nReg0", instruction.m_nReg0.m_Value, (use & USE_R0) != 0) ||
			!CheckRegister(c, i, "m_nReg1", instruction.m_nReg1.m_Value, (use & USE_R1) != 0) ||
			!CheckRegister(c, i, "m_nReg2", instruction.m_nReg2.m_Value, (use & USE_R2) != 0) ||
			!CheckIndex(c, i, "variable", instruction.m_nVar.m_Value, g.m_Vars.Count(), (use & USE_VAR) != 0) ||
			!CheckIndex(c, i, "chunk", instruction.m_nChunk.m_Value, g.m_Chunks.Count(), (use & USE_CHUNK) != 0) ||
			!CheckIndex(c, i, "call info", instruction.m_nCallInfoIndex.m_Value, g.m_CallInfos.Count(),
				(use & USE_CALL) != 0) ||
			!CheckIndex(c, i, "invoke binding", instruction.m_nInvokeBindingIndex.m_Value, g.m_InvokeBindings.Count(),
				(use & USE_INVOKE) != 0) ||
			!CheckIndex(c, i, "constant", instruction.m_nConstIdx.m_Value, g.m_Constants.Count(),
				(use & USE_CONST) != 0) ||
			!CheckIndex(c, i, "domain value", instruction.m_nDomainValueIdx.m_Value, g.m_DomainValues.Count(),
				(use & USE_DOMAIN) != 0) ||
			!CheckIndex(c, i, "blackboard reference", instruction.m_nBlackboardReferenceIdx.m_Value,
				g.m_BlackboardReferences.Count(), (use & USE_BLACKBOARD) != 0))
			return false;
		// A destination is always required for these codes, so -1 fails, and so does a jump to the
		// instruction count itself: in a chunk of 10 instructions the last valid target is 9.
		if (use & USE_LOCAL_DEST)
			return CheckIndex(c, i, "destination instruction", instruction.m_nDestInstruction,
				g.m_Chunks[c]->m_Instructions.Count(), true);
		// m_nChunk is known to be in range at this point, because the codes with USE_DEST also
		// have USE_CHUNK.
		if (use & USE_DEST)
			return CheckIndex(c, i, "destination instruction", instruction.m_nDestInstruction,
				g.m_Chunks[instruction.m_nChunk.m_Value]->m_Instructions.Count(), true);
		return true;
	}

	// The source instruction of a binding or call info, and the register numbers of its map.
	bool CheckSource(const char* what, int index, int32 chunk, int32 instruction, const PulseRegisterMap_t& map)
	{
		// Unlike a binding's cell, the source may not be left out: -1 fails both this test and the
		// one for the instruction.
		if (!InRange(chunk, m_Graph.m_Chunks.Count()))
			return Fail("%s %d: bad source chunk index %d", what, index, chunk);
		if (!InRange(instruction, m_Graph.m_Chunks[chunk]->m_Instructions.Count()))
			return Fail("%s %d: bad source instruction index %d", what, index, instruction);
		const KeyValues3* tables[] = {&map.m_Inparams, &map.m_Outparams};
		for (const KeyValues3* table : tables)
		{
			KeyValues3& t = const_cast<KeyValues3&>(*table);
			// A map may be null, for a call without parameters on that side; any other type that
			// is not a table is refused before its members are read.
			if (!t.IsNull() && !t.IsTable())
				return Fail("%s %d: register map member is a '%s', not a table", what, index,
					KV3BasicTypeToString(t.GetType()));
			for (int m = 0; m < t.GetMemberCount(); ++m)
			{
				// The register numbers belong to the source chunk, so they are looked up there,
				// and a number that falls in a gap is refused like one out of range.
				const int32 reg = ReadRegisterMapNumber(*t.GetMember(m));
				if (!m_Registers[chunk].Find(reg))
					return Fail("%s %d: bad register index %d for '%s'", what, index, reg, t.GetMemberNameText(m));
			}
		}
		return true;
	}

	bool CheckInvokeBindings()
	{
		for (int b = 0; b < m_Graph.m_InvokeBindings.Count(); ++b)
		{
			const CPulse_InvokeBinding* binding = m_Graph.m_InvokeBindings[b];
			if (!binding)
				return Fail("invoke binding %d is missing", b);
			const int32 cell = binding->m_nCellIndex.m_Value;
			// -1 is allowed: such a binding has no cell, and its function can then be found only
			// by its qualified name.
			if (cell != -1 && !InRange(cell, m_Graph.m_Cells.Count()))
				return Fail("invoke binding %d: bad cell index %d", b, cell);
			if (!CheckSource("invoke binding", b, binding->m_nSrcChunk.m_Value, binding->m_nSrcInstruction,
					binding->m_RegisterMap))
				return false;
		}
		return true;
	}

	bool CheckCallInfos()
	{
		for (int i = 0; i < m_Graph.m_CallInfos.Count(); ++i)
		{
			const CPulse_CallInfo* info = m_Graph.m_CallInfos[i];
			if (!info)
				return Fail("call info %d is missing", i);
			if (!CheckSource("call info", i, info->m_nSrcChunk.m_Value, info->m_nSrcInstruction, info->m_RegisterMap))
				return false;
		}
		return true;
	}

	bool CheckCells()
	{
		for (int i = 0; i < m_Graph.m_Cells.Count(); ++i)
		{
			const CPulseCell_Base* cell = m_Graph.m_Cells[i];
			// A null cell is accepted, as positions in m_Cells must be kept for the indices that
			// refer to them. Preparation skips null cells in the same way.
			if (!cell)
				continue;
			const PulseCellStateLayout_t layout = cell->GetInstanceStateLayout();
			// The last term is zero only for a power of two: 8 & 7 is 0, but 12 & 11 is 8 and is
			// refused. A size of 0 is valid and means the cell has no instance state.
			if (layout.m_nSize < 0 || layout.m_nAlignment <= 0 || (layout.m_nAlignment & (layout.m_nAlignment - 1)))
				return Fail("cell %d: bad instance state layout (%d bytes, alignment %d)", i, layout.m_nSize,
					layout.m_nAlignment);
		}
		return true;
	}

	const CPulseGraphDef& m_Graph;
	CUtlString* m_pError;
	CUtlVector<ChunkRegisters_t> m_Registers;
	int64 m_nUnnumberedRegisters = 0; // register numbers of the chunks so far that no register describes
};
bool Refuse(CUtlString* error, const char* format, ...) PLINTH0_PRINTF(2, 3);
// The counterpart of CGraphChecker::Fail for the layout and typing steps, which run outside the
// checker.
bool Refuse(CUtlString* error, const char* format, ...)
{
	if (error)
	{
		CBufferString text;
		va_list args;
		va_start(args, format);
		text.AppendFormatV(format, args);
		va_end(args);
		error->Set(text.Get());
	}
	return false;
}
} // namespace

// Does its work once: after a success, further calls return at once. After a refusal m_bPrepared
// stays false, so the next call tries again and logs again.
bool CPulseGraphDef::Prepare(CUtlString* error)
{
	if (m_bPrepared)
		return true;
	CUtlString local;
	// With a local string in place of a missing one, the reason can be logged even when the caller
	// did not ask for it.
	CUtlString* reason = error ? error : &local;
	if (PrepareOrRefuse(reason))
		return true;
	LoggingSystem_Log(GetPulseLogChannel(), LS_WARNING, "Pulse graph definition refused: %s\n", reason->Get());
	return false;
}

// Works in two halves. Offsets, sizes and typed codes are first gathered in local arrays, where a
// refusal costs nothing; the constants are then read, the last step that can refuse, and after
// that the results are copied into the definition.
bool CPulseGraphDef::PrepareOrRefuse(CUtlString* error)
{
	CGraphChecker checker(*this, error);
	if (!checker.Check())
		return false;

	// Instance data: variables, then cell states, then domain values.
	CBlockLayout instance;
	CUtlVector<int32> varOffsets, cellOffsets, domainOffsets;
	for (int i = 0; i < m_Vars.Count(); ++i)
	{
		int32 size, alignment;
		m_Vars[i].m_Type.GetStorageSize(&size, &alignment);
		// An item without size takes no room and gets 65535 as its mark. That is positive as an
		// int32, so it is not mistaken for the -1 of a full block.
		const int32 offset = size > 0 ? instance.Place(size, alignment) : int32(PULSE_NO_STATE_OFFSET);
		if (offset < 0)
			return Refuse(error, "variable %d: instance data offsets end at 65534", i);
		varOffsets.AddToTail(offset);
	}
	// Read before any cell is placed. Padding in front of the first cell state counts towards the
	// cells: if variables end at 5 and an 8-byte state aligned to 8 follows, it lies at 8 to 16,
	// and cellBytes is 11.
	const int32 variableBytes = instance.Size();
	for (int i = 0; i < m_Cells.Count(); ++i)
	{
		const PulseCellStateLayout_t layout = m_Cells[i] ? m_Cells[i]->GetInstanceStateLayout() : PulseCellStateLayout_t();
		const int32 offset = layout.m_nSize > 0 ? instance.Place(layout.m_nSize, layout.m_nAlignment)
												: int32(PULSE_NO_STATE_OFFSET);
		if (offset < 0)
			return Refuse(error, "cell %d: instance data offsets end at 65534", i);
		cellOffsets.AddToTail(offset);
	}
	const int32 cellBytes = instance.Size() - variableBytes;
	for (int i = 0; i < m_DomainValues.Count(); ++i)
	{
		int32 size, alignment;
		m_DomainValues[i].m_RequiredRuntimeType.GetStorageSize(&size, &alignment);
		// Domain values add to the total size of the block but to neither of the two byte counts.
		const int32 offset = size > 0 ? instance.Place(size, alignment) : int32(PULSE_NO_STATE_OFFSET);
		if (offset < 0)
			return Refuse(error, "domain value %d: instance data offsets end at 65534", i);
		domainOffsets.AddToTail(offset);
	}

	// Register blocks.
	CUtlVector<CUtlVector<int32>> registerOffsets;
	CUtlVector<int32> registerSizes;
	for (int c = 0; c < m_Chunks.Count(); ++c)
	{
		CBlockLayout frame;
		// One entry per chunk, added even for a chunk without registers, so that the index c fits
		// registerOffsets, registerSizes and m_Chunks alike.
		CUtlVector<int32>& offsets = registerOffsets[registerOffsets.AddToTail()];
		const ChunkRegisters_t& registers = checker.Registers()[c];
		for (int r = 0; r < registers.m_ByNumber.Count(); ++r)
		{
			// An undescribed number gets offset 0, which a real register may have too; that is
			// harmless for instructions, as the checker refuses any that name a gap. With register
			// 0 of 4 bytes, 1 undescribed and 2 of 8 bytes aligned to 8, the offsets are 0, 0 and
			// 8 and the block takes 16 bytes.
			int32 offset = 0;
			if (const CPulse_RegisterInfo* info = registers.m_ByNumber[r])
			{
				int32 size, alignment;
				info->m_Type.GetStorageSize(&size, &alignment);
				offset = frame.Place(size, alignment);
				if (offset < 0)
					return Refuse(error, "chunk %d register %d: register offsets end at 65534", c, r);
			}
			offsets.AddToTail(offset);
		}
		registerSizes.AddToTail(frame.Size());
	}

	// Constants: their run-time values, read from their stored form.
	CBlockLayout constants;
	CUtlVector<int32> constantOffsets;
	for (int i = 0; i < m_Constants.Count(); ++i)
	{
		int32 size, alignment;
		m_Constants[i].m_Type.GetStorageSize(&size, &alignment);
		const int32 offset = size > 0 ? constants.Place(size, alignment) : int32(PULSE_NO_STATE_OFFSET);
		if (offset < 0)
			return Refuse(error, "constant %d: constant offsets end at 65534", i);
		constantOffsets.AddToTail(offset);
	}

	// Typed codes, decided before anything is changed so that a refusal leaves the definition as loaded.
	CUtlVector<CUtlVector<Code>> typedCodes;
	for (int c = 0; c < m_Chunks.Count(); ++c)
	{
		CUtlVector<Code>& codes = typedCodes[typedCodes.AddToTail()];
		const CPulse_Chunk& chunk = *m_Chunks[c];
		const ChunkRegisters_t& registers = checker.Registers()[c];
		for (int i = 0; i < chunk.m_Instructions.Count(); ++i)
		{
			const PGDInstruction_t& instruction = chunk.m_Instructions[i];
			Code code = instruction.m_nCode;
			if (IsGenericTypedOp(code))
			{
				const CPulse_RegisterInfo* a = registers.Find(instruction.m_nReg1.m_Value);
				// Register 2 may be absent for NEGATE; its kind then becomes -1, which suits the
				// rows that ignore the second kind.
				const CPulse_RegisterInfo* b = registers.Find(instruction.m_nReg2.m_Value);
				const int32 kindA = a ? a->m_Type.GetType() : -1;
				const int32 kindB = b ? b->m_Type.GetType() : -1;
				const Code typed = FindTypedForm(code, kindA, kindB);
				if (typed == Code::INVALID)
				{
					if (error)
					{
						// Each type name has its own buffer because both are in use in the same
						// Format call.
						CBufferString text, typeA, typeB;
						text.Format("C%d:I%d: %s has no typed form for %s and %s", c, i,
							PulseInstructionCodeName(int32(code)),
							a ? a->m_Type.GetTypeName(typeA) : "no register", b ? b->m_Type.GetTypeName(typeB) : "no register");
						error->Set(text.Get());
					}
					return false;
				}
				code = typed;
			}
			if (code == Code::GET_CONST_INLINE_STORAGE)
			{
				int32 size, alignment;
				m_Constants[instruction.m_nConstIdx.m_Value].m_Type.GetStorageSize(&size, &alignment);
				// Inline constants are later copied into the instruction itself, size bytes at a
				// time, so this limit is what bounds that copy.
				if (size > 8)
					return Refuse(error, "C%d:I%d: constant %d is too large for inline storage", c, i,
						instruction.m_nConstIdx.m_Value);
			}
			codes.AddToTail(code);
		}
	}

	// Constant values (a stored value that does not read refuses the definition).
	m_ConstantValues.SetCount(constants.Size());
	// Gives the padding between values a defined content as well. The test avoids handing memset
	// the base of an empty vector.
	if (!m_ConstantValues.IsEmpty())
		std::memset(m_ConstantValues.Base(), 0, m_ConstantValues.Count());
	for (int i = 0; i < m_Constants.Count(); ++i)
	{
		CPulse_Constant& constant = m_Constants[i];
		if (constantOffsets[i] == PULSE_NO_STATE_OFFSET)
			continue;
		void* value = m_ConstantValues.Base() + constantOffsets[i];
		// The value must exist before it is loaded, because the load writes into a constructed
		// object.
		constant.m_Type.ConstructValue(value);
		// Recorded before the load, so that on a failure the offset of this constant is in place
		// when ReleaseConstantValues runs.
		constant.m_nValueOffset = uint16(constantOffsets[i]);
		// Constants of host kinds (entity handles, game times, world-space values) read through the do-nothing
		// host faces, as a standalone variant does: the definition has no host to map them.
		CKV3TransferLoadContext context;
		CPulseInterfaceHelpers_Load_NoOp interfaces(&context, false);
		context.PushValue(&constant.m_Value);
		constant.m_Type.LoadValueFromKV3(value, &context);
		context.PopValue();
		if (!context.IsOk())
		{
			// The release comes before the offsets are reset, while they still tell which
			// constants have a place in the block.
			ReleaseConstantValues();
			for (CPulse_Constant& c : m_Constants)
				c.m_nValueOffset = PULSE_NO_STATE_OFFSET;
			return Refuse(error, "constant %d: %s", i, context.GetErrorText().Get());
		}
	}

	// Nothing can fail from here on: fill the runtime fields.
	for (int i = 0; i < m_Vars.Count(); ++i)
		m_Vars[i].m_nInstanceDataOffset = uint16(varOffsets[i]);
	m_CellsWithInstanceState.RemoveAll();
	for (int i = 0; i < m_Cells.Count(); ++i)
	{
		if (!m_Cells[i])
			continue;
		// The cast loses nothing: real offsets are below 0xFFFF, and the mark for "no state" is
		// 0xFFFF itself.
		m_Cells[i]->m_nInstanceStateOffset = uint16(cellOffsets[i]);
		if (cellOffsets[i] == PULSE_NO_STATE_OFFSET)
			continue;
		CBufferString key;
		// The number is the cell's position in m_Cells, null cells included, so the third cell
		// gets "Cell2" and reordering cells changes their keys.
		key.Format("Cell%d", i);
		m_Cells[i]->m_InstanceStateKey.Set(key.Get());
		m_CellsWithInstanceState.AddToTail(m_Cells[i]);
	}
	// Stable by position, so that of cells sharing an id the first is the one found.
	m_CellsByEditorNodeID.RemoveAll();
	for (int i = 0; i < m_Cells.Count(); ++i)
		if (m_Cells[i])
			m_CellsByEditorNodeID.AddToTail(CellByEditorNodeID_t{m_Cells[i]->m_nEditorNodeID.m_Value, i});
	// Ids 7, 3, 7 at positions 0, 1, 2 become (3, 1), (7, 0), (7, 2): the equal ids keep their
	// order, which a plain sort would not promise.
	std::stable_sort(m_CellsByEditorNodeID.begin(), m_CellsByEditorNodeID.end(),
		[](const CellByEditorNodeID_t& a, const CellByEditorNodeID_t& b)
		{ return a.m_nEditorNodeID < b.m_nEditorNodeID; });
	// Entry cells by kind, name and position, so that of cells sharing a name the first is the one found.
	CUtlVector<PulseEntryCellRecord_t> entries;
	CollectPulseEntryCells(m_Cells, entries);
	m_EntryCellsByName.RemoveAll();
	m_EntryCellsByName.EnsureCapacity(entries.Count());
	for (const PulseEntryCellRecord_t& entry : entries)
		m_EntryCellsByName.AddToTail(
			EntryCellByName_t{int32(entry.m_nKind), PulseSymbolKey(entry.m_Name), entry.m_nCell});
	std::stable_sort(m_EntryCellsByName.begin(), m_EntryCellsByName.end(),
		[](const EntryCellByName_t& a, const EntryCellByName_t& b)
		{
			if (a.m_nKind != b.m_nKind)
				return a.m_nKind < b.m_nKind;
			// Compares the addresses of the keys, not their letters, so the order is not
			// alphabetical and a lookup has to use a key from PulseSymbolKey too. std::less is
			// used because the built-in < gives no guaranteed order for unrelated pointers.
			return std::less<const char*>()(a.m_pName, b.m_pName);
		});
	m_ObservableListenerCells.RemoveAll();
	FindCellsOfClass(kPulseObservableListenerClassName, m_ObservableListenerCells);
	// Variables by id and by name, stable by position, so that of variables sharing a key the first is found.
	m_VarsByEditorNodeID.RemoveAll();
	m_VarsByName.RemoveAll();
	m_VarsByEditorNodeID.EnsureCapacity(m_Vars.Count());
	m_VarsByName.EnsureCapacity(m_Vars.Count());
	for (int i = 0; i < m_Vars.Count(); ++i)
	{
		m_VarsByEditorNodeID.AddToTail(VarByEditorNodeID_t{m_Vars[i].m_nEditorNodeID.m_Value, i});
		m_VarsByName.AddToTail(VarByName_t{PulseSymbolKey(m_Vars[i].m_Name), i});
	}
	std::stable_sort(m_VarsByEditorNodeID.begin(), m_VarsByEditorNodeID.end(),
		[](const VarByEditorNodeID_t& a, const VarByEditorNodeID_t& b) { return a.m_nEditorNodeID < b.m_nEditorNodeID; });
	std::stable_sort(m_VarsByName.begin(), m_VarsByName.end(),
		[](const VarByName_t& a, const VarByName_t& b) { return std::less<const char*>()(a.m_pName, b.m_pName); });
	for (int i = 0; i < m_DomainValues.Count(); ++i)
		m_DomainValues[i].m_nInstanceDataOffset = uint16(domainOffsets[i]);
	// The total includes the domain values, so it can exceed the sum of the two byte counts below.
	m_InstanceDataLayout.m_nSize = instance.Size();
	m_InstanceDataLayout.m_nAlignment = instance.Alignment();
	m_InstanceDataLayout.m_nVariableBytes = variableBytes;
	m_InstanceDataLayout.m_nCellStateBytes = cellBytes;

	for (int c = 0; c < m_Chunks.Count(); ++c)
	{
		CPulse_Chunk& chunk = *m_Chunks[c];
		chunk.m_RegisterOffsets.SetCount(registerOffsets[c].Count());
		for (int r = 0; r < registerOffsets[c].Count(); ++r)
			chunk.m_RegisterOffsets[r] = uint16(registerOffsets[c][r]);
		chunk.m_nRegisterBlockSize = registerSizes[c];
		chunk.m_StoredCodes.SetCount(chunk.m_Instructions.Count());
		for (int i = 0; i < chunk.m_Instructions.Count(); ++i)
		{
			PGDInstruction_t& instruction = chunk.m_Instructions[i];
			// The code as loaded is kept, since the next line overwrites it and an ADD that became
			// ADD_FLOAT no longer shows its generic form.
			chunk.m_StoredCodes[i] = instruction.m_nCode;
			instruction.m_nCode = typedCodes[c][i];
			if (instruction.m_nCode == Code::GET_CONST)
			{
				// The instruction holds the address of the value, not a copy, so m_ConstantValues
				// must not be resized or moved while the prepared instructions are in use. The
				// block got its final size before the constants were read.
				const void* address = GetConstantValue(instruction.m_nConstIdx);
				std::memcpy(instruction.m_ConstantStorage, &address, sizeof(address));
			}
			else if (instruction.m_nCode == Code::GET_CONST_INLINE_STORAGE)
			{
				int32 size, alignment;
				const CPulse_Constant& constant = m_Constants[instruction.m_nConstIdx.m_Value];
				constant.m_Type.GetStorageSize(&size, &alignment);
				// Here the value itself is copied, byte for byte; its size was limited to 8 when
				// the typed codes were decided. A constant without a stored value is skipped.
				if (const void* value = GetConstantValue(instruction.m_nConstIdx))
					std::memcpy(instruction.m_ConstantStorage, value, size_t(size));
			}
			else if (instruction.m_nCode == Code::CELL_INVOKE || instruction.m_nCode == Code::LIBRARY_INVOKE)
			{
				CPulse_InvokeBinding& binding = *m_InvokeBindings[instruction.m_nInvokeBindingIndex.m_Value];
				const CPulseCell_Base* cell = GetCell(binding.m_nCellIndex);
				// Library functions by qualified name; cell methods by the cell's class and the method name.
				binding.m_pFunction = FindPulseBindingFunction(binding.m_FuncName.Get());
				// The cell's class is tried only when no function has the full name, so a function
				// takes precedence over a method. If neither is found the target is null, and
				// preparation still goes on.
				if (!binding.m_pFunction && cell)
					binding.m_pFunction = FindPulseBindingMethod(cell->GetClassNameText(), binding.m_FuncName.Get());
				instruction.m_pInvokeTarget = binding.m_pFunction;
			}
		}
	}
	// Set last, so that the early return in Prepare() applies only to a definition whose runtime
	// fields are all filled.
	m_bPrepared = true;
	return true;
}
