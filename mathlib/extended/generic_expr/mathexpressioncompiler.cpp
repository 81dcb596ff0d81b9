/*
 * Turns expression text into bytecode for the stack machine in CMathExpressionRuntime. Compile
 * parses the text, then tries to fold the whole tree to one constant; if that fails, Generate
 * walks the tree and emits code, using the constants that folding found on the way. Jumps are
 * first written with label numbers, and a last pass replaces these with code offsets. Code,
 * labels, fixups and folded values are members shared by the emit methods, so Compile resets them
 * before each run. The caller's program is filled in at the end, which leaves it untouched when
 * compiling fails.
 */
#include <generic_expr/genericexprparser.h>
#include <generic_expr/mathexpressioncompiler.h>

#include <plinth0/strtools_math.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace
{
inline bool IsTrue(float32 v)
{
	return v != 0.0f; // NaN counts as true
}

// The jump operands are 16-bit code offsets.
constexpr int MAX_CODE_BYTES = 65535;

// Bucket order depends on hashing, so the slots are sorted to give callers an ascending list.
// Clearing the output first drops slots left from an earlier compile into the same program.
void SortedSlots(const CUtlHashMap<CUtlStringToken, uint16>& map, CUtlVector<uint16>& out)
{
	out.RemoveAll();
	for (int i = 0; i < map.BucketCount(); ++i)
	{
		if (map.IsValidIndex(i))
			out.AddToTail(map.Element(i));
	}
	std::sort(out.begin(), out.end());
}
} // namespace

// Returns false so that callers can report and leave in one statement. The buffer is cleared
// first, so it holds one message and not a pile of them; with a null error pointer nothing is
// formatted.
bool CMathExpressionCompiler::Fail(const char* fmt, ...)
{
	if (m_pError)
	{
		m_pError->Clear();
		va_list args;
		va_start(args, fmt);
		m_pError->AppendFormatV(fmt, args);
		va_end(args);
	}
	return false;
}

void CMathExpressionCompiler::EmitOp(uint8 op)
{
	m_Code.AddToTail(op);
}

// Appends the value in the machine's own byte order, which is how the runtime reads it back.
// Operands follow a one-byte opcode and may be unaligned, hence the memcpy.
void CMathExpressionCompiler::EmitU16(uint16 value)
{
	const int at = m_Code.Count();
	m_Code.InsertMultipleBefore(at, 2);
	std::memcpy(m_Code.Base() + at, &value, 2);
}

void CMathExpressionCompiler::EmitFloat(float32 value)
{
	const int at = m_Code.Count();
	m_Code.InsertMultipleBefore(at, 4);
	std::memcpy(m_Code.Base() + at, &value, 4);
}

// The operand holds the label number for now. The fixup is recorded after the opcode is emitted,
// so it points at the operand; recorded earlier, the final pass would overwrite the opcode.
void CMathExpressionCompiler::EmitJump(uint8 op, uint16 label)
{
	EmitOp(op);
	m_Fixups.AddToTail(m_Code.Count());
	EmitU16(label);
}

// The label has no position (-1) until SetLabel is called, which must happen before Compile
// patches the jumps.
uint16 CMathExpressionCompiler::NewLabel()
{
	m_Labels.AddToTail(-1);
	return uint16(m_Labels.Count() - 1);
}

void CMathExpressionCompiler::NoteRead(uint16 slot)
{
	// Keyed by slot so each variable is listed once.
	m_ReadVariables.InsertOrReplace(CUtlStringToken(uint32(slot) + 1), slot);
}

// Evaluates a subtree at compile time and returns false if any needed part is not constant.
// Constant subtrees met before the failure stay in m_Folded: in (2 * 3) + x the product is kept as
// 6 although the sum cannot be folded. Evaluation stops at the first operand that fails, so
// operands to its right are not visited.
bool CMathExpressionCompiler::Fold(const CGenericExprPart* node, float32* value)
{
	if (!node)
		return false;
	float32 v = 0.0f;
	switch (node->m_nKind)
	{
	case GENERIC_EXPR_FLOAT_LITERAL:
		v = float32(static_cast<const CGenericExpr_FloatLiteral*>(node)->m_flValue);
		break;
	case GENERIC_EXPR_INT_LITERAL:
		v = float32(static_cast<const CGenericExpr_IntLiteral*>(node)->m_nValue);
		break;
	case GENERIC_EXPR_BOOL_LITERAL:
		v = static_cast<const CGenericExpr_BoolLiteral*>(node)->m_bValue ? 1.0f : 0.0f;
		break;
	case GENERIC_EXPR_VARIABLE_REFERENCE:
	{
		const auto* var = static_cast<const CGenericExpr_VariableReference*>(node);
		// Only registered constants fold. A variable's value is not known until the program runs.
		const MathExpressionConstant_t* c = m_pContext->FindConstant(CUtlStringToken(var->m_Name.Get()));
		if (!c)
			return false;
		v = c->m_flValue;
		break;
	}
	case GENERIC_EXPR_UNARY:
	{
		const auto* un = static_cast<const CGenericExpr_Unary*>(node);
		float32 a;
		if (!Fold(un->m_pOperand, &a))
			return false;
		if (un->m_nOperator == UnNot)
			v = a == 0.0f ? 1.0f : 0.0f;
		else if (un->m_nOperator == UnNegate)
			v = a * -1.0f;
		else
			return false;
		break;
	}
	case GENERIC_EXPR_BINARY:
	{
		const auto* bin = static_cast<const CGenericExpr_Binary*>(node);
		float32 a, b;
		if (!Fold(bin->m_pLeft, &a) || !Fold(bin->m_pRight, &b))
			return false;
		switch (bin->m_nOperator)
		{
		case BinMul: v = a * b; break;
		case BinDiv: v = a / b; break;
		case BinMod: v = Z_fmodf(a, b); break;
		case BinAdd: v = a + b; break;
		case BinSub: v = a - b; break;
		case BinLt: v = a < b ? 1.0f : 0.0f; break;
		case BinGt: v = a > b ? 1.0f : 0.0f; break;
		case BinLtE: v = a <= b ? 1.0f : 0.0f; break;
		case BinGtE: v = a >= b ? 1.0f : 0.0f; break;
		case BinEq: v = a == b ? 1.0f : 0.0f; break;
		case BinNe: v = a == b ? 0.0f : 1.0f; break;
		case BinLogAnd: v = IsTrue(a) && IsTrue(b) ? 1.0f : 0.0f; break;
		case BinLogOr: v = IsTrue(a) || IsTrue(b) ? 1.0f : 0.0f; break;
		default: return false;
		}
		break;
	}
	case GENERIC_EXPR_TERNARY_CONDITIONAL:
	{
		const auto* t = static_cast<const CGenericExpr_TernaryConditional*>(node);
		float32 c, a, b;
		// Both branches must be constant, even the one the condition would not pick.
		if (!Fold(t->m_pCondition, &c) || !Fold(t->m_pTrue, &a) || !Fold(t->m_pFalse, &b))
			return false;
		v = IsTrue(c) ? a : b;
		break;
	}
	case GENERIC_EXPR_FUNCTION_CALL:
	{
		const auto* call = static_cast<const CGenericExpr_FunctionCall*>(node);
		const MathExpressionFunctionRecord_t* f = m_pContext->FindFunction(CUtlStringToken(call->m_Name.Get()));
		// An impure function has to run each time the program does. A missing function or a wrong
		// argument count is not reported here; Generate finds it again and gives the message.
		if (!f || !f->m_bPure || !f->m_pCallback || f->m_nParameterCount != call->GetParameterCount())
			return false;
		CUtlVector<float32> args;
		args.SetCount(call->GetParameterCount());
		for (int i = 0; i < call->GetParameterCount(); ++i)
		{
			if (!Fold(call->GetParameter(i), &args[i]))
				return false;
		}
		// There is no runtime during compilation, so a function registered as pure must not use
		// its runtime pointer.
		v = f->m_pCallback(nullptr, args.Base(), args.Count());
		break;
	}
	default:
		return false;
	}
	// Keyed by node address, so EmitOperand can later find the value for this exact subtree.
	m_Folded.InsertOrReplace(node, v);
	*value = v;
	return true;
}

// Children go through here instead of straight to Generate, so that a folded subtree costs a
// single push however large it is.
bool CMathExpressionCompiler::EmitOperand(const CGenericExprPart* node)
{
	const int i = m_Folded.Find(node);
	if (i != m_Folded.InvalidIndex())
	{
		EmitOp(EXPR_OP_PUSH_CONST);
		EmitFloat(m_Folded.Element(i));
		return true;
	}
	return Generate(node);
}

// Emits a short-circuit chain. For a && b && c, parsed as (a && b) && c, the result is: a, jump to
// L, b, jump to L, c, with L placed at the end by the caller. A jump taken keeps the operand that
// decided the outcome as the result; otherwise that operand is popped and the next one takes its
// place, so one value remains on either path.
bool CMathExpressionCompiler::GenerateLogical(const CGenericExprPart* node, int op, uint16 label)
{
	const auto* bin = static_cast<const CGenericExpr_Binary*>(node);
	const CGenericExprPart* left = bin->m_pLeft;
	// A chain of the same operator jumps to one label.
	if (left && left->m_nKind == GENERIC_EXPR_BINARY && static_cast<const CGenericExpr_Binary*>(left)->m_nOperator == op &&
		m_Folded.Find(left) == m_Folded.InvalidIndex())
	{
		if (!GenerateLogical(left, op, label))
			return false;
	}
	else if (!EmitOperand(left))
		return false;
	EmitJump(op == BinLogAnd ? EXPR_OP_JUMP_IF_FALSE_ELSE_POP : EXPR_OP_JUMP_IF_TRUE_ELSE_POP, label);
	return EmitOperand(bin->m_pRight);
}

bool CMathExpressionCompiler::Generate(const CGenericExprPart* node)
{
	if (!node)
		return Fail("Invalid expression");
	switch (node->m_nKind)
	{
	case GENERIC_EXPR_FLOAT_LITERAL:
	case GENERIC_EXPR_INT_LITERAL:
	case GENERIC_EXPR_BOOL_LITERAL:
	{
		// Reached when folding stopped before this literal, as for the 1 in x + 1, where x fails
		// first. Fold cannot fail on a literal, so v is set.
		float32 v;
		Fold(node, &v);
		EmitOp(EXPR_OP_PUSH_CONST);
		EmitFloat(v);
		return true;
	}
	case GENERIC_EXPR_UNARY:
	{
		const auto* un = static_cast<const CGenericExpr_Unary*>(node);
		if (un->m_nOperator != UnNot && un->m_nOperator != UnNegate)
			return Fail("Unknown unary operator");
		if (!EmitOperand(un->m_pOperand))
			return false;
		EmitOp(un->m_nOperator == UnNot ? EXPR_OP_NOT : EXPR_OP_NEG);
		return true;
	}
	case GENERIC_EXPR_BINARY:
	{
		const auto* bin = static_cast<const CGenericExpr_Binary*>(node);
		// Indexed by operator value, so the order must follow the operators from BinMul to BinNe;
		// entry 0 is a filler. The range check below has to come before the lookup.
		static const uint8 s_Ops[] = {0, EXPR_OP_MUL, EXPR_OP_DIV, EXPR_OP_MOD, EXPR_OP_ADD, EXPR_OP_SUB, EXPR_OP_LT,
			EXPR_OP_GT, EXPR_OP_LE, EXPR_OP_GE, EXPR_OP_EQ, EXPR_OP_NE};
		if (bin->m_nOperator == BinLogAnd || bin->m_nOperator == BinLogOr)
		{
			const uint16 label = NewLabel();
			if (!GenerateLogical(node, bin->m_nOperator, label))
				return false;
			SetLabel(label);
			return true;
		}
		if (bin->m_nOperator < BinMul || bin->m_nOperator > BinNe)
			return Fail("Unknown binary operator");
		if (!EmitOperand(bin->m_pLeft) || !EmitOperand(bin->m_pRight))
			return false;
		EmitOp(s_Ops[bin->m_nOperator]);
		return true;
	}
	case GENERIC_EXPR_TERNARY_CONDITIONAL:
	{
		// Only the chosen branch runs, and each leaves one value. For x ? 1 : 2 with a float x,
		// the load takes bytes 0-2, the conditional jump 3-5, the push of 1 bytes 6-10, the jump
		// 11-13 and the push of 2 bytes 14-18. The false label is then 14 and the end label 19,
		// just past the code.
		const auto* t = static_cast<const CGenericExpr_TernaryConditional*>(node);
		if (!EmitOperand(t->m_pCondition))
			return false;
		const uint16 labelFalse = NewLabel();
		const uint16 labelEnd = NewLabel();
		EmitJump(EXPR_OP_JUMP_IF_FALSE, labelFalse);
		if (!EmitOperand(t->m_pTrue))
			return false;
		EmitJump(EXPR_OP_JUMP, labelEnd);
		SetLabel(labelFalse);
		if (!EmitOperand(t->m_pFalse))
			return false;
		SetLabel(labelEnd);
		return true;
	}
	case GENERIC_EXPR_VARIABLE_REFERENCE:
	{
		const auto* ref = static_cast<const CGenericExpr_VariableReference*>(node);
		const CUtlStringToken token(ref->m_Name.Get());
		// Constants are looked up first, so a constant hides a variable registered under the same
		// name.
		if (const MathExpressionConstant_t* c = m_pContext->FindConstant(token))
		{
			EmitOp(EXPR_OP_PUSH_CONST);
			EmitFloat(c->m_flValue);
			return true;
		}
		const MathExpressionVariable_t* var = m_pContext->FindVariable(token);
		if (!var)
			return Fail("Unknown variable \"%s\"", ref->m_Name.Get());
		NoteRead(var->m_nSlot);
		if (var->m_nComponents != 1)
		{
			return Fail("Variable \"%s\" has %i components, a specific component must be specified, for example "
						"use: \"%s.x\"",
				ref->m_Name.Get(), int(var->m_nComponents), ref->m_Name.Get());
		}
		// The load opcodes must be numbered in the same order as the variable types, starting from
		// bool.
		EmitOp(uint8(EXPR_OP_LOAD_BOOL + (var->m_nType - EXPR_VAR_BOOL)));
		EmitU16(var->m_nSlot);
		return true;
	}
	case GENERIC_EXPR_PROPERTY:
	{
		const auto* prop = static_cast<const CGenericExpr_Property*>(node);
		if (!prop->m_pObject)
			return Fail("Invalid property specification");
		const MathExpressionVariable_t* var = nullptr;
		if (prop->m_pObject->m_nKind == GENERIC_EXPR_VARIABLE_REFERENCE)
		{
			const auto* ref = static_cast<const CGenericExpr_VariableReference*>(prop->m_pObject);
			var = m_pContext->FindVariable(CUtlStringToken(ref->m_Name.Get()));
		}
		if (!var)
		{
			CBufferString described;
			prop->m_pObject->Describe(described);
			return Fail("Unsupported use of property accessor \"%s.%s\", property accessors can only be used variables",
				described.Get(), prop->m_PropertyName.Get());
		}
		int component = -1;
		if (prop->m_PropertyName.Length() == 1)
		{
			// Setting bit 0x20 lowercases an ASCII letter, so .X and .x are the same. Position
			// names and colour names share the four indices.
			switch (prop->m_PropertyName.Get()[0] | 0x20)
			{
			case 'x':
			case 'r': component = 0; break;
			case 'y':
			case 'g': component = 1; break;
			case 'z':
			case 'b': component = 2; break;
			case 'w':
			case 'a': component = 3; break;
			default: break;
			}
		}
		// Scalars accept no component at all, not even .x. On a two-component variable .y passes
		// and .z fails.
		if (component < 0 || var->m_nComponents <= 1 || component >= var->m_nComponents)
		{
			return Fail("Invalid component specifier \".%s\" used on variable \"%s\"", prop->m_PropertyName.Get(),
				static_cast<const CGenericExpr_VariableReference*>(prop->m_pObject)->m_Name.Get());
		}
		NoteRead(var->m_nSlot);
		// A slot points at its first component, so that one can use the plain float load.
		// RegisterVariable allows several components for floats alone, so no other type gets here.
		if (component == 0)
		{
			EmitOp(EXPR_OP_LOAD_FLOAT);
			EmitU16(var->m_nSlot);
		}
		else
		{
			EmitOp(EXPR_OP_LOAD_FLOAT_COMPONENT);
			EmitU16(var->m_nSlot);
			EmitOp(uint8(component));
			// Pads the operand to the four bytes the runtime expects for this opcode: slot,
			// component, zero.
			EmitOp(0);
		}
		return true;
	}
	case GENERIC_EXPR_FUNCTION_CALL:
	{
		const auto* call = static_cast<const CGenericExpr_FunctionCall*>(node);
		const MathExpressionFunctionRecord_t* f = m_pContext->FindFunction(CUtlStringToken(call->m_Name.Get()));
		if (!f)
			return Fail("Unknown function \"%s\"", call->m_Name.Get());
		if (f->m_nParameterCount != call->GetParameterCount())
		{
			return Fail("Function \"%s\" takes %i parameters, but %i were given", call->m_Name.Get(),
				f->m_nParameterCount, call->GetParameterCount());
		}
		// Arguments are pushed left to right, which puts them in the stack in the order the
		// callback indexes them.
		for (int i = 0; i < call->GetParameterCount(); ++i)
		{
			if (!EmitOperand(call->GetParameter(i)))
				return false;
		}
		EmitOp(EXPR_OP_CALL_FUNCTION);
		EmitU16(f->m_nIndex);
		return true;
	}
	case GENERIC_EXPR_STRING_LITERAL:
	{
		const auto* str = static_cast<const CGenericExpr_StringLiteral*>(node);
		if (!m_bAllowStringLiterals)
			return Fail("Cannot parse %s: String Literals are not supported", str->m_Text.Get());
		// A string is represented by the bits of its token hash, stored as if they were a float.
		const uint32 bits = CUtlStringToken(str->m_Text.Get()).GetHashCode();
		// An exponent field of all ones would make the bits an infinity or a NaN, and a NaN does
		// not equal even itself, so such a string could not be compared.
		if (((bits >> 23) & 0xFF) == 0xFF)
			return Fail("Invalid string value %s -- pick another one!\n", str->m_Text.Get());
		EmitOp(EXPR_OP_PUSH_CONST);
		// Two halves, low first, fill the four-byte operand of the push without converting the
		// bits through a float.
		EmitU16(uint16(bits & 0xFFFF));
		EmitU16(uint16(bits >> 16));
		return true;
	}
	default:
		return Fail("Invalid expression");
	}
}

bool CMathExpressionCompiler::Compile(const char* text, const CMathExpressionContext& context,
	CMathExpressionProgram& program, CBufferString* error)
{
	// m_Folded above all must start empty: its keys are node addresses, and a new tree may reuse
	// one from an earlier parse and pick up a stale value.
	m_NamedTemps.RemoveAll();
	m_ReadVariables.RemoveAll();
	m_WrittenVariables.RemoveAll();
	m_Folded.RemoveAll();
	m_Labels.RemoveAll();
	m_Fixups.RemoveAll();
	m_Code.RemoveAll();
	m_pContext = &context;
	m_pError = error;

	CGenericExprParser parse;
	if (!parse.Parse(text, error, false))
		return false;
	if (!parse.GetRoot())
		return Fail("No expression!");

	float32 value;
	// A fully constant expression becomes one push and has no jumps to patch.
	if (Fold(parse.GetRoot(), &value))
	{
		EmitOp(EXPR_OP_PUSH_CONST);
		EmitFloat(value);
	}
	else
	{
		if (!Generate(parse.GetRoot()))
			return false;
		// Checked before patching, because a larger offset would be cut to 16 bits. A label may
		// sit at the end of the code, so the code size itself must fit as well.
		if (m_Code.Count() > MAX_CODE_BYTES)
			return Fail("Expression is too long: %i bytes of code, at most %i can be addressed", m_Code.Count(),
				MAX_CODE_BYTES);
		// Each operand still holds its label number; swap it for the offset where that label was
		// placed.
		for (int offset : m_Fixups)
		{
			uint16 label;
			std::memcpy(&label, m_Code.Base() + offset, 2);
			const uint16 target = uint16(m_Labels[label]);
			std::memcpy(m_Code.Base() + offset, &target, 2);
		}
	}

	SortedSlots(m_ReadVariables, program.m_ReadVariables);
	SortedSlots(m_WrittenVariables, program.m_WrittenVariables);
	program.m_Code.SetCount(m_Code.Count());
	if (m_Code.Count())
		std::memcpy(program.m_Code.Base(), m_Code.Base(), size_t(m_Code.Count()));
	program.m_nTempCount = m_NamedTemps.Count();
	return true;
}
