/*
 * Executes compiled expression programs on a small stack machine. The constructor copies callbacks
 * and parameter counts out of the context, and variables are reached through one pointer per slot,
 * which must be bound before a program uses that slot. Run decodes one instruction at a time,
 * checking operands, jump targets, slots and stack depth as it goes, and stops with a message at
 * the first problem. Value stack, temps and return addresses are local to Run, so nothing in them
 * carries over to the next run.
 */
#include <generic_expr/mathexpressionbuiltins.h>
#include <generic_expr/mathexpressioncontext.h>
#include <generic_expr/mathexpressionruntime.h>

#include <mathlib/saturate.h>
#include <plinth0/strtools_math.h>

#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>

// Takes a snapshot of the function table: functions registered in the context later are unknown to
// this runtime, and calling one is an error in Run.
CMathExpressionRuntime::CMathExpressionRuntime(const CMathExpressionContext& context) : m_pContext(&context)
{
	SetVariableCount(context.GetVariableCount());
	m_Functions.SetCount(context.GetFunctionCount());
	for (int i = 0; i < context.GetFunctionCount(); ++i)
	{
		const MathExpressionFunctionRecord_t* f = context.GetFunction(i);
		m_Functions[f->m_nIndex].m_pCallback = f->m_pCallback;
		m_Functions[f->m_nIndex].m_nParameterCount = f->m_nParameterCount;
	}
	if (!context.AreBuiltinsRegistered())
	{
		// Functions named like built-ins take the built-in callback (their own count stays), unless they
		// pass fewer arguments than it reads: it would read values beyond them, past the stack's top.
		for (const GenericExprFunction_t& row : GenericExprFunctionTable)
		{
			// For example, a function registered as "pow" with one parameter keeps its own
			// callback, because the built-in reads two.
			const MathExpressionFunctionRecord_t* f = context.FindFunction(CUtlStringToken(row.m_pName));
			if (f && f->m_nParameterCount >= row.m_nParameterCount)
				m_Functions[f->m_nIndex].m_pCallback = row.m_pCallback;
		}
	}
}

// Drops every binding, even if the count does not change, so variables have to be bound after this
// call. A slot still null makes Run fail when the program touches it.
void CMathExpressionRuntime::SetVariableCount(int count)
{
	m_Variables.SetCount(count);
	for (int i = 0; i < count; ++i)
		m_Variables[i] = nullptr;
}

namespace
{
bool RunError(CBufferString* error, const char* fmt, ...) PLINTH0_PRINTF(2, 3);
bool RunError(CBufferString* error, const char* fmt, ...)
{
	if (error)
	{
		error->Clear();
		va_list args;
		va_start(args, fmt);
		error->AppendFormatV(fmt, args);
		va_end(args);
	}
	return false;
}

inline bool IsTrue(float32 v)
{
	return v != 0.0f; // NaN is true
}

// The limits are 2^63 because INT64_MAX has no exact float. Exactly -2^63 is representable and
// goes through the normal conversion, hence < in one test and >= in the other. NaN becomes 0.
inline int64 SaturateToInt64(float32 f)
{
	if (!(f == f))
		return 0;
	if (f >= 9223372036854775808.0f)
		return INT64_MAX;
	if (f < -9223372036854775808.0f)
		return INT64_MIN;
	return int64(f);
}

// Operand size of each opcode.
constexpr uint8 OperandSize(uint8 op)
{
	// Must agree with what the compiler emits, or decoding drifts into the middle of an
	// instruction. It relies on the opcodes from EXPR_OP_OR upwards having no operand.
	switch (op)
	{
	case EXPR_OP_END:
	case EXPR_OP_RETURN:
		return 0;
	case EXPR_OP_PUSH_CONST:
	case EXPR_OP_LOAD_FLOAT_COMPONENT:
		return 4;
	default:
		return op >= EXPR_OP_OR ? 0 : 2;
	}
}

// Operands and host variables may be unaligned for T, so the bytes are copied instead of
// dereferenced.
template <typename T>
inline T ReadAt(const uint8* p)
{
	T v;
	std::memcpy(&v, p, sizeof(T));
	return v;
}
} // namespace

// On failure *result is not written. A null error pointer is allowed and just drops the message.
bool CMathExpressionRuntime::Run(const CMathExpressionProgram& program, float32* result, CBufferString* error) const
{
	if (program.m_nTempCount > MATH_EXPR_MAX_TEMPS)
	{
		return RunError(error, "Program uses more temp variables than are supported. Needs %i, max is %i",
			program.m_nTempCount, MATH_EXPR_MAX_TEMPS);
	}

	float32 stack[MATH_EXPR_STACK_SIZE];
	// Zeroed, so a temp that is loaded before it is stored reads 0.
	float32 temps[MATH_EXPR_MAX_TEMPS] = {};
	int returns[MATH_EXPR_MAX_CALL_DEPTH];
	int depth = 0; // values on the stack
	int callDepth = 0;
	const uint8* code = program.m_Code.Base();
	const int size = program.m_Code.Count();
	int pc = 0;

// Both macros return from Run and use its locals, including the offset of the current instruction,
// so they work only inside the loop. EXPR_NEED goes before a pop and EXPR_ROOM before a push.
#define EXPR_NEED(n)                                                                                                  \
	if (depth < (n))                                                                                                  \
	return RunError(error, "Program pops an empty value stack at offset %i", at)
#define EXPR_ROOM()                                                                                                   \
	if (depth >= MATH_EXPR_STACK_SIZE)                                                                                \
	return RunError(error, "Program needs more than %i stack values at offset %i", MATH_EXPR_STACK_SIZE, at)

	while (pc < size)
	{
		const int at = pc;
		const uint8 op = code[pc++];
		// Rejecting unknown opcodes here lets the default cases further down assume one particular
		// opcode or group.
		if (op >= EXPR_OP_COUNT)
			return RunError(error, "Program has invalid instruction %i", int(op));
		const int operandSize = OperandSize(op);
		// Has to come before any operand is read; otherwise a cut-off last instruction would read
		// past the code.
		if (pc + operandSize > size)
			return RunError(error, "Program ends inside the instruction at offset %i", at);
		const uint8* operand = code + pc;
		pc += operandSize;
		const uint16 u16 = operandSize >= 2 ? ReadAt<uint16>(operand) : 0;

		auto jumpTo = [&](int target) -> bool {
			// A target equal to size is valid and ends the program. The compiler produces one when
			// a label falls at the end of the expression.
			if (target > size)
				return false;
			pc = target;
			return true;
		};
		auto variable = [&](uint16 slot) -> const uint8* {
			return slot < m_Variables.Count() ? static_cast<const uint8*>(m_Variables[slot]) : nullptr;
		};

		switch (op)
		{
		case EXPR_OP_END:
			// A break leaves only the switch, so the loop is ended by moving pc to the end.
			pc = size;
			break;
		case EXPR_OP_JUMP:
			if (!jumpTo(u16))
				return RunError(error, "Program jumps to %i, outside its %i bytes", int(u16), size);
			break;
		case EXPR_OP_JUMP_IF_TRUE:
		case EXPR_OP_JUMP_IF_FALSE:
		{
			EXPR_NEED(1);
			const float32 v = stack[--depth];
			// The two tests are exact opposites: NaN counts as true, and -0.0 as false.
			const bool jump = op == EXPR_OP_JUMP_IF_TRUE ? IsTrue(v) : v == 0.0f;
			if (jump && !jumpTo(u16))
				return RunError(error, "Program jumps to %i, outside its %i bytes", int(u16), size);
			break;
		}
		case EXPR_OP_JUMP_IF_TRUE_ELSE_POP:
		case EXPR_OP_JUMP_IF_FALSE_ELSE_POP:
		{
			EXPR_NEED(1);
			// Reads the value without popping it. For a && b with a = 0, the jump leaves 0 as the
			// result; with a = 2 and b = 5, the 2 is popped and b's 5 takes its place. Either way
			// the depth at the target is the same.
			const float32 v = stack[depth - 1];
			const bool jump = op == EXPR_OP_JUMP_IF_TRUE_ELSE_POP ? IsTrue(v) : v == 0.0f;
			if (jump)
			{
				if (!jumpTo(u16))
					return RunError(error, "Program jumps to %i, outside its %i bytes", int(u16), size);
			}
			else
				--depth;
			break;
		}
		case EXPR_OP_CALL:
			if (callDepth >= MATH_EXPR_MAX_CALL_DEPTH)
				return RunError(error, "Program calls deeper than %i levels", MATH_EXPR_MAX_CALL_DEPTH);
			// pc is already past the operand here, so it is the return address. It must be saved
			// before jumpTo overwrites it.
			returns[callDepth++] = pc;
			if (!jumpTo(u16))
				return RunError(error, "Program jumps to %i, outside its %i bytes", int(u16), size);
			break;
		case EXPR_OP_RETURN:
			if (callDepth <= 0)
				return RunError(error, "Program returns at offset %i without a call", at);
			pc = returns[--callDepth];
			break;
		case EXPR_OP_CALL_FUNCTION:
		{
			const MathExpressionRuntimeFunction_t* f = u16 < m_Functions.Count() ? &m_Functions[u16] : nullptr;
			if (!f || !f->m_pCallback || f->m_nParameterCount < 0)
				return RunError(error, "Program calls function %i, which has no callback", int(u16));
			const int n = f->m_nParameterCount;
			EXPR_NEED(n);
			// With one or more arguments the result reuses their space; only a call without
			// arguments makes the stack grow.
			if (n == 0)
				EXPR_ROOM();
			// The callback reads its arguments directly from the stack, first argument deepest.
			// For pow(2, 3) it sees a[0] = 2 and a[1] = 3, and the 8 it returns replaces both.
			const float32 value = f->m_pCallback(const_cast<CMathExpressionRuntime*>(this), stack + depth - n, n);
			depth -= n;
			stack[depth++] = value;
			break;
		}
		case EXPR_OP_PUSH_CONST:
			EXPR_ROOM();
			stack[depth++] = ReadAt<float32>(operand);
			break;
		case EXPR_OP_LOAD_TEMP:
			if (u16 >= MATH_EXPR_MAX_TEMPS)
				return RunError(error, "Program uses temp variable %i, max is %i", int(u16), MATH_EXPR_MAX_TEMPS);
			EXPR_ROOM();
			stack[depth++] = temps[u16];
			break;
		case EXPR_OP_STORE_TEMP:
			if (u16 >= MATH_EXPR_MAX_TEMPS)
				return RunError(error, "Program uses temp variable %i, max is %i", int(u16), MATH_EXPR_MAX_TEMPS);
			EXPR_NEED(1);
			temps[u16] = stack[--depth];
			break;
		case EXPR_OP_LOAD_BOOL:
		case EXPR_OP_LOAD_INT8:
		case EXPR_OP_LOAD_INT16:
		case EXPR_OP_LOAD_INT32:
		case EXPR_OP_LOAD_UINT8:
		case EXPR_OP_LOAD_UINT16:
		case EXPR_OP_LOAD_UINT32:
		case EXPR_OP_LOAD_FLOAT:
		case EXPR_OP_LOAD_FLOAT_COMPONENT:
		{
			// The opcode alone decides how many bytes are read and how, so the bound memory must
			// match the type the variable was registered with.
			const uint8* p = variable(u16);
			if (!p)
				return RunError(error, "Program reads variable slot %i, which is not bound", int(u16));
			EXPR_ROOM();
			float32 v = 0.0f;
			switch (op)
			{
			case EXPR_OP_LOAD_BOOL: v = *p ? 1.0f : 0.0f; break;
			case EXPR_OP_LOAD_INT8: v = float32(ReadAt<int8>(p)); break;
			case EXPR_OP_LOAD_INT16: v = float32(ReadAt<int16>(p)); break;
			case EXPR_OP_LOAD_INT32: v = float32(ReadAt<int32>(p)); break;
			case EXPR_OP_LOAD_UINT8: v = float32(ReadAt<uint8>(p)); break;
			case EXPR_OP_LOAD_UINT16: v = float32(ReadAt<uint16>(p)); break;
			case EXPR_OP_LOAD_UINT32: v = float32(ReadAt<uint32>(p)); break;
			case EXPR_OP_LOAD_FLOAT: v = ReadAt<float32>(p); break;
			// The component index is the byte after the 16-bit slot. Component 2 reads 8 bytes
			// past the slot's pointer.
			default: v = ReadAt<float32>(p + sizeof(float32) * operand[2]); break;
			}
			stack[depth++] = v;
			break;
		}
		case EXPR_OP_STORE_BOOL:
		case EXPR_OP_STORE_INT8:
		case EXPR_OP_STORE_INT16:
		case EXPR_OP_STORE_INT32:
		case EXPR_OP_STORE_UINT8:
		case EXPR_OP_STORE_UINT16:
		case EXPR_OP_STORE_UINT32:
		case EXPR_OP_STORE_FLOAT:
		{
			uint8* p = const_cast<uint8*>(variable(u16));
			if (!p)
				return RunError(error, "Program writes variable slot %i, which is not bound", int(u16));
			EXPR_NEED(1);
			const float32 v = stack[--depth];
			// Out-of-range conversions are undefined in C++: each store saturates to the integer it converts to
			// (32 bits, or 64 bits for the unsigned 32-bit store), then keeps as many low bits as it writes.
			switch (op)
			{
			case EXPR_OP_STORE_BOOL: *p = IsTrue(v) ? 1 : 0; break;
			case EXPR_OP_STORE_INT8:
			// 300 is stored as 44, its low byte, and -1 as 255. Signed and unsigned stores can
			// share this code because the low bits are the same.
			case EXPR_OP_STORE_UINT8: *p = uint8(uint32(SaturateToInt32(v))); break;
			case EXPR_OP_STORE_INT16:
			case EXPR_OP_STORE_UINT16:
			{
				const uint16 w = uint16(uint32(SaturateToInt32(v)));
				std::memcpy(p, &w, sizeof(w));
				break;
			}
			case EXPR_OP_STORE_INT32:
			{
				const int32 w = SaturateToInt32(v);
				std::memcpy(p, &w, sizeof(w));
				break;
			}
			case EXPR_OP_STORE_UINT32:
			{
				// Going through 64 bits keeps values above the int32 range: 3000000000 is stored
				// unchanged, while -1 becomes 4294967295.
				const uint32 w = uint32(uint64(SaturateToInt64(v)));
				std::memcpy(p, &w, sizeof(w));
				break;
			}
			default: std::memcpy(p, &v, sizeof(v)); break;
			}
			break;
		}
		case EXPR_OP_NOT:
			EXPR_NEED(1);
			stack[depth - 1] = stack[depth - 1] == 0.0f ? 1.0f : 0.0f;
			break;
		case EXPR_OP_NEG:
			EXPR_NEED(1);
			// Flips the sign bit, so 0 becomes -0.0, which still counts as false.
			stack[depth - 1] = std::bit_cast<float32>(std::bit_cast<uint32>(stack[depth - 1]) ^ 0x80000000u);
			break;
		default:
		{
			// Only the two-operand operators are left. The left operand was pushed first and so
			// lies below the right one.
			EXPR_NEED(2);
			const float32 a = stack[depth - 2];
			const float32 b = stack[depth - 1];
			const float32 tolerance = std::bit_cast<float32>(0x3A83126Fu);
			float32 r = 0.0f;
			switch (op)
			{
			case EXPR_OP_OR: r = (IsTrue(a) || IsTrue(b)) ? 1.0f : 0.0f; break;
			case EXPR_OP_AND: r = (IsTrue(a) && IsTrue(b)) ? 1.0f : 0.0f; break;
			// Equality allows for rounding error by accepting a small absolute difference. A NaN
			// operand fails the test, so EQ gives 0 and NE gives 1.
			case EXPR_OP_EQ: r = std::fabs(a - b) <= tolerance ? 1.0f : 0.0f; break;
			case EXPR_OP_NE: r = std::fabs(a - b) <= tolerance ? 0.0f : 1.0f; break;
			case EXPR_OP_GT: r = a > b ? 1.0f : 0.0f; break;
			case EXPR_OP_GE: r = a >= b ? 1.0f : 0.0f; break;
			case EXPR_OP_LT: r = a < b ? 1.0f : 0.0f; break;
			case EXPR_OP_LE: r = a <= b ? 1.0f : 0.0f; break;
			case EXPR_OP_ADD: r = a + b; break;
			case EXPR_OP_SUB: r = a - b; break;
			case EXPR_OP_MUL: r = a * b; break;
			case EXPR_OP_DIV: r = a / b; break;
			default: r = Z_fmodf(a, b); break;
			}
			// The result takes the left operand's place, a net change of one value fewer.
			--depth;
			stack[depth - 1] = r;
			break;
		}
		}
	}
#undef EXPR_NEED
#undef EXPR_ROOM

	// A compiled expression leaves exactly one value, at the bottom of the stack, and that is the
	// result. An empty program ends up here with none.
	if (depth <= 0)
		return RunError(error, "Program ended without a value");
	*result = stack[0];
	return true;
}
