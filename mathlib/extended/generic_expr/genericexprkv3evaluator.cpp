/*
 * Computes the value of a parsed expression tree by recursive descent, one node kind per case, and
 * offers a one-call form that goes from text to a bool. That form parses the text, looks up each
 * variable name in a table, and hands the evaluator an array of pointers ordered by the parser's
 * symbol index. Variable nodes carry the same index, so evaluation does no lookup by variable
 * name. Failures travel up as a false return through each recursive call, with the message left in
 * the shared error string.
 */
#include <generic_expr/genericexprkv3evaluator.h>
#include <generic_expr/genericexprparser.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/strtools_math.h>

#include <cmath>
#include <cstring>

namespace
{
// Signed and unsigned both count; unary minus uses this to choose 64-bit integer arithmetic over
// floating point.
bool IsIntegral(const KeyValues3& v)
{
	return v.GetType() == KV3_TYPE_INT || v.GetType() == KV3_TYPE_UINT;
}

// The result points into the table, so it is valid only while the table lives unchanged. A value
// that is not a table gives null, just like a missing name.
KeyValues3* FindMemberOf(const KeyValues3& table, const char* name)
{
	if (!table.IsTable())
		return nullptr;
	return const_cast<KeyValues3&>(table).FindMemberNoHint(KV3MemberName_t(name));
}

// Equality of the "==" operator: strings by bytes, a string against the integer 0 by emptiness,
// otherwise numerically through the checked conversion, falling back to structural equality.
bool ValuesEqual(const KeyValues3& l, const KeyValues3& r)
{
	if (l.IsString())
	{
		if (r.IsString())
			return std::strcmp(l.GetString(), r.GetString()) == 0;
		// So '' == 0 holds and 'a' == 0 does not.
		if (r.GetType() == KV3_TYPE_INT && r.GetInt64() == 0)
			return l.GetString()[0] == '\0';
	}
	bool okL = true, okR = true;
	const float64 a = l.CastToFloat64(&okL);
	const float64 b = r.CastToFloat64(&okR);
	// Both conversions must succeed before the numbers count; integer 1 and double 1.0 then
	// compare as 1.0 == 1.0.
	if (okL && okR)
		return a == b;
	return l.IsEqual(r);
}
} // namespace

// Use out only after a true return: a failing call may already have written an operand's value
// into it.
bool CGenericExprKV3Evaluator::Evaluate(const CGenericExprPart* node, KeyValues3& out, CBufferString& error)
{
	if (!node)
	{
		error.Set("No expression!");
		return false;
	}
	switch (node->m_nKind)
	{
	case GENERIC_EXPR_BOOL_LITERAL:
		out.SetBool(static_cast<const CGenericExpr_BoolLiteral*>(node)->m_bValue);
		return true;
	case GENERIC_EXPR_INT_LITERAL:
		out.SetInt(static_cast<const CGenericExpr_IntLiteral*>(node)->m_nValue, KV3_SUBTYPE_INT32);
		return true;
	case GENERIC_EXPR_FLOAT_LITERAL:
		out.SetDouble(static_cast<const CGenericExpr_FloatLiteral*>(node)->m_flValue, KV3_SUBTYPE_FLOAT64);
		return true;
	case GENERIC_EXPR_STRING_LITERAL:
		out.SetString(static_cast<const CGenericExpr_StringLiteral*>(node)->m_Text.Get(), KV3_SUBTYPE_STRING);
		return true;
	case GENERIC_EXPR_VARIABLE_REFERENCE:
	{
		const auto* ref = static_cast<const CGenericExpr_VariableReference*>(node);
		const int i = ref->m_nSymbolIndex;
		// The index was given out by the parser's CollectNames, so the bound array must be in that
		// same order. An index out of range or a null entry both mean unbound.
		KeyValues3* bound = (m_ppBoundValues && i >= 0 && i < m_nBoundCount) ? m_ppBoundValues[i] : nullptr;
		if (bound)
		{
			// Copied because operators such as unary minus rewrite out in place, which must not
			// alter the caller's variable.
			out.CopyFrom(*bound);
			return true;
		}
		if (m_bUnknownNamesAreStrings)
		{
			// In this mode an unbound name stands for its own text: foo yields the string "foo".
			out.SetString(ref->m_Name.Get(), KV3_SUBTYPE_STRING);
			return true;
		}
		error.Format("Unknown variable %s", ref->m_Name.Get());
		return false;
	}
	case GENERIC_EXPR_PROPERTY:
	{
		const auto* prop = static_cast<const CGenericExpr_Property*>(node);
		KeyValues3 object;
		if (!Evaluate(prop->m_pObject, object, error))
			return false;
		KeyValues3* member = FindMemberOf(object, prop->m_PropertyName.Get());
		if (!member)
		{
			error.Format("Unknown property %s", prop->m_PropertyName.Get());
			return false;
		}
		KeyValues3 copy(*member); // the member lives inside object
		out.CopyFrom(copy);
		return true;
	}
	case GENERIC_EXPR_FUNCTION_CALL:
		error.Format("Functions not supported in this evaluator (%s)",
			static_cast<const CGenericExpr_FunctionCall*>(node)->m_Name.Get());
		return false;
	case GENERIC_EXPR_UNARY:
	{
		const auto* un = static_cast<const CGenericExpr_Unary*>(node);
		// The operand is evaluated straight into out and then replaced there, so no temporary is
		// needed.
		if (!Evaluate(un->m_pOperand, out, error))
			return false;
		if (un->m_nOperator == UnNot)
		{
			out.SetBool(!out.GetBool());
			return true;
		}
		if (un->m_nOperator == UnNegate)
		{
			if (IsIntegral(out))
			{
				// Negating the smallest integer wraps rather than overflowing.
				const int64 v = out.GetInt64();
				// For 5 the unsigned subtraction gives 2^64 - 5, which reads back as -5. The
				// result is signed even when the operand was unsigned.
				out.SetInt64(int64(0ull - uint64(v)), KV3_SUBTYPE_INT64);
			}
			else
				out.SetDouble(-out.GetDouble(), KV3_SUBTYPE_FLOAT64);
			return true;
		}
		return false;
	}
	case GENERIC_EXPR_TERNARY_CONDITIONAL:
	{
		const auto* t = static_cast<const CGenericExpr_TernaryConditional*>(node);
		KeyValues3 condition;
		if (!Evaluate(t->m_pCondition, condition, error))
			return false;
		// Only the chosen branch is evaluated, so an unknown name in the other one raises no
		// error.
		return Evaluate(condition.GetBool() ? t->m_pTrue : t->m_pFalse, out, error);
	}
	case GENERIC_EXPR_BINARY:
		return EvaluateBinary(static_cast<const CGenericExpr_Binary*>(node), out, error);
	default:
		return false;
	}
}

// Evaluates both operands before looking at the operator, left first. The logical operators
// therefore do not short-circuit: in false && x, an x that fails to evaluate fails the whole
// expression.
bool CGenericExprKV3Evaluator::EvaluateBinary(const CGenericExpr_Binary* node, KeyValues3& out, CBufferString& error)
{
	KeyValues3 l, r;
	if (!Evaluate(node->m_pLeft, l, error) || !Evaluate(node->m_pRight, r, error))
		return false;
	switch (node->m_nOperator)
	{
	case BinLt:
		out.SetBool(l.GetDouble() < r.GetDouble());
		return true;
	case BinGt:
		out.SetBool(l.GetDouble() > r.GetDouble());
		return true;
	case BinLtE:
		out.SetBool(l.GetDouble() <= r.GetDouble());
		return true;
	case BinGtE:
		out.SetBool(l.GetDouble() >= r.GetDouble());
		return true;
	case BinEq:
		out.SetBool(ValuesEqual(l, r));
		return true;
	case BinNe:
		out.SetBool(!ValuesEqual(l, r));
		return true;
	case BinLogAnd:
		out.SetBool(l.GetBool() && r.GetBool());
		return true;
	case BinLogOr:
		out.SetBool(l.GetBool() || r.GetBool());
		return true;
	case BinMod:
	{
		// One double operand is enough to select the floating-point remainder, as in 7.5 % 2.
		if (l.GetType() == KV3_TYPE_DOUBLE || r.GetType() == KV3_TYPE_DOUBLE)
		{
			out.SetDouble(Z_fmodd(l.GetDouble(), r.GetDouble()), KV3_SUBTYPE_FLOAT64);
			return true;
		}
		const int64 a = l.GetInt64();
		const int64 b = r.GetInt64();
		// Integer remainder by zero has no value; the smallest integer by -1 overflows in C++.
		if (b == 0)
		{
			error.Set("Integer modulo by zero");
			return false;
		}
		// The remainder takes the sign of the left operand: -7 % 3 is -1. Any integer divides
		// evenly by -1, so 0 is exact there.
		out.SetInt64(b == -1 ? 0 : a % b, KV3_SUBTYPE_INT64);
		return true;
	}
	case BinAdd:
		// Addition joins text when one side is a string and the other a string or simple value.
		// Other pairs drop through to the arithmetic below.
		if (l.IsString() && r.IsString())
		{
			CBufferString joined(l.GetString());
			joined.Append(r.GetString());
			out.SetString(joined.Get(), KV3_SUBTYPE_STRING);
			return true;
		}
		if (l.IsString() && r.IsSimpleValue())
		{
			CBufferString joined(l.GetString());
			// Append mode keeps the left text already in the buffer.
			r.ToString(joined, KV3_TO_STRING_APPEND);
			out.SetString(joined.Get(), KV3_SUBTYPE_STRING);
			return true;
		}
		if (r.IsString() && l.IsSimpleValue())
		{
			CBufferString joined;
			// The left value is written first so that operand order survives in the joined text.
			l.ToString(joined);
			joined.Append(r.GetString());
			out.SetString(joined.Get(), KV3_SUBTYPE_STRING);
			return true;
		}
		[[fallthrough]];
	case BinMul:
	case BinDiv:
	case BinSub:
	{
		const float64 a = l.GetDouble();
		const float64 b = r.GetDouble();
		float64 v = 0.0;
		switch (node->m_nOperator)
		{
		case BinMul: v = a * b; break;
		case BinDiv: v = a / b; break;
		case BinAdd: v = a + b; break;
		default: v = a - b; break;
		}
		out.SetDouble(v, KV3_SUBTYPE_FLOAT64);
		// The arithmetic was done in double, so 7 / 2 is 3.5 before this conversion. Only operands
		// of the same integer type convert back; a signed and unsigned pair stays double.
		if (l.GetType() == KV3_TYPE_INT && r.GetType() == KV3_TYPE_INT)
			out.ConvertToType(KV3_TYPE_INT, KV3_SUBTYPE_INT64);
		else if (l.GetType() == KV3_TYPE_UINT && r.GetType() == KV3_TYPE_UINT)
			out.ConvertToType(KV3_TYPE_UINT, KV3_SUBTYPE_UINT64);
		return true;
	}
	default:
		out.SetToNull();
		return false;
	}
}

// Returns true on failure and false on success. The result is written only on success, so the
// caller's earlier value survives an error. Names starting with '$' are refused by the parse.
bool EvaluateGenericExprAsBool(const char* text, KeyValues3* variables, bool* result, CBufferString& error)
{
	CGenericExprParser parse;
	if (!parse.Parse(text, &error, false))
		return true;
	const CUtlSymbolTable& names = parse.GetVariableNames();
	CUtlVector<KeyValues3*> bound;
	// One slot per distinct name: a + b * a has two, with a at 0 and b at 1.
	bound.SetCount(names.GetNumStrings());
	for (int i = 0; i < names.GetNumStrings(); ++i)
	{
		const char* name = names.String(CUtlSymbol(UtlSymId_t(i)));
		// A missing name is stored as null rather than skipped, which keeps the slots aligned with
		// the symbol indices.
		bound[i] = variables ? FindMemberOf(*variables, name) : nullptr;
	}
	CGenericExprKV3Evaluator evaluator(bound.Base(), bound.Count());
	KeyValues3 value;
	if (!parse.GetRoot())
	{
		error.Set("No expression!");
		return true;
	}
	if (!evaluator.Evaluate(parse.GetRoot(), value, error))
		return true;
	*result = value.GetBool();
	return false;
}
