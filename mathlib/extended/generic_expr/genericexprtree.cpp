/*
 * Gives the expression tree's nodes their ownership, one-line labels and structural comparison,
 * and turns quoted literals into plain text. A parent owns its children, so deleting the root
 * frees the whole tree. Comparison goes down through SubtreesEqual, which hands each pair of
 * children back to the node's own IsEqual. Both walks recurse once per tree level, so their stack
 * use depends on the depth bound the parser enforces.
 */
#include <generic_expr/genericexprtree.h>

#include <cstring>

// The operator number is the array index, so the table must stay in numbering order: 4 gives
// "BinAdd", while 0, 14 or a negative number gives "BinInvalid".
const char* GenericExprBinaryOpName(int32 op)
{
	static const char* const s_Names[] = {"BinInvalid", "BinMul", "BinDiv", "BinMod", "BinAdd", "BinSub", "BinLt",
		"BinGt", "BinLtE", "BinGtE", "BinEq", "BinNe", "BinLogAnd", "BinLogOr"};
	return op >= 1 && op <= 13 ? s_Names[op] : s_Names[0];
}

const char* GenericExprUnaryOpName(int32 op)
{
	return op == UnNot ? "UnNot" : op == UnNegate ? "UnNegate" : "UnInvalid";
}

// Compares lengths first, so the byte comparison never reads past the shorter text. Case matters.
static bool SameText(const CBufferString& a, const CBufferString& b)
{
	return a.Length() == b.Length() && std::memcmp(a.Get(), b.Get(), size_t(a.Length())) == 0;
}

// Two absent children are equal and an absent one never equals a present one; IsEqual is called
// only when both exist.
static bool SubtreesEqual(const CGenericExprPart* a, const CGenericExprPart* b)
{
	if (!a || !b)
		return a == b;
	return a->IsEqual(b);
}

// The operand may be null, which delete accepts.
CGenericExpr_Unary::~CGenericExpr_Unary()
{
	delete m_pOperand;
}

// The label covers this node alone; a caller that wants the operand must describe it separately.
void CGenericExpr_Unary::Describe(CBufferString& out) const
{
	out.Set(GenericExprUnaryOpName(m_nOperator));
}

bool CGenericExpr_Unary::IsEqual(const CGenericExprPart* other) const
{
	// The kind check must come before the cast below, which does no checking of its own.
	if (!other || other->m_nKind != m_nKind)
		return false;
	const auto* o = static_cast<const CGenericExpr_Unary*>(other);
	return o->m_nOperator == m_nOperator && SubtreesEqual(m_pOperand, o->m_pOperand);
}

CGenericExpr_Binary::~CGenericExpr_Binary()
{
	delete m_pLeft;
	delete m_pRight;
}

void CGenericExpr_Binary::Describe(CBufferString& out) const
{
	out.Set(GenericExprBinaryOpName(m_nOperator));
}

bool CGenericExpr_Binary::IsEqual(const CGenericExprPart* other) const
{
	if (!other || other->m_nKind != m_nKind)
		return false;
	const auto* o = static_cast<const CGenericExpr_Binary*>(other);
	// Operands are compared by position, so a + b and b + a are different trees.
	return o->m_nOperator == m_nOperator && SubtreesEqual(m_pLeft, o->m_pLeft) && SubtreesEqual(m_pRight, o->m_pRight);
}

CGenericExpr_TernaryConditional::~CGenericExpr_TernaryConditional()
{
	delete m_pCondition;
	delete m_pTrue;
	delete m_pFalse;
}

void CGenericExpr_TernaryConditional::Describe(CBufferString& out) const
{
	out.Set("TernaryConditional");
}

bool CGenericExpr_TernaryConditional::IsEqual(const CGenericExprPart* other) const
{
	if (!other || other->m_nKind != m_nKind)
		return false;
	const auto* o = static_cast<const CGenericExpr_TernaryConditional*>(other);
	return SubtreesEqual(m_pCondition, o->m_pCondition) && SubtreesEqual(m_pTrue, o->m_pTrue) &&
		   SubtreesEqual(m_pFalse, o->m_pFalse);
}

// Takes the token with its quotes and stores only the unescaped text, so later readers never see
// quotes or escapes that belong to the syntax.
CGenericExpr_StringLiteral::CGenericExpr_StringLiteral(const char* tokenText, int32 doubleQuoted)
	: CGenericExprPart(GENERIC_EXPR_STRING_LITERAL), m_nDoubleQuoted(doubleQuoted)
{
	UnescapeStringLiteral(tokenText, m_Text);
}

void CGenericExpr_StringLiteral::Describe(CBufferString& out) const
{
	out.Clear();
	out.AppendFormat("String( %s )", m_Text.Get());
}

bool CGenericExpr_StringLiteral::IsEqual(const CGenericExprPart* other) const
{
	if (!other || other->m_nKind != m_nKind)
		return false;
	const auto* o = static_cast<const CGenericExpr_StringLiteral*>(other);
	// The quote style is part of the identity: "a" and 'a' hold the same text but do not compare
	// equal.
	return SameText(m_Text, o->m_Text) && m_nDoubleQuoted == o->m_nDoubleQuoted;
}

void CGenericExpr_FloatLiteral::Describe(CBufferString& out) const
{
	out.Clear();
	out.AppendFormat("Float( %f )", m_flValue);
}

bool CGenericExpr_FloatLiteral::IsEqual(const CGenericExprPart* other) const
{
	// This is an exact comparison with no tolerance, so a NaN literal would not even equal itself.
	return other && other->m_nKind == m_nKind && static_cast<const CGenericExpr_FloatLiteral*>(other)->m_flValue == m_flValue;
}

void CGenericExpr_IntLiteral::Describe(CBufferString& out) const
{
	out.Clear();
	out.AppendFormat("Int( %d )", m_nValue);
}

bool CGenericExpr_IntLiteral::IsEqual(const CGenericExprPart* other) const
{
	return other && other->m_nKind == m_nKind && static_cast<const CGenericExpr_IntLiteral*>(other)->m_nValue == m_nValue;
}

void CGenericExpr_BoolLiteral::Describe(CBufferString& out) const
{
	out.Clear();
	out.AppendFormat("Bool( %s )", m_bValue ? "true" : "false");
}

bool CGenericExpr_BoolLiteral::IsEqual(const CGenericExprPart* other) const
{
	return other && other->m_nKind == m_nKind && static_cast<const CGenericExpr_BoolLiteral*>(other)->m_bValue == m_bValue;
}

void CGenericExpr_VariableReference::Describe(CBufferString& out) const
{
	out.Clear();
	out.AppendFormat("Var( %s )", m_Name.Get());
}

bool CGenericExpr_VariableReference::IsEqual(const CGenericExprPart* other) const
{
	// Compares names and ignores the symbol index, which depends on the order names were met in a
	// particular parse. Trees from separate parses can therefore match.
	return other && other->m_nKind == m_nKind &&
		   SameText(m_Name, static_cast<const CGenericExpr_VariableReference*>(other)->m_Name);
}

CGenericExpr_Property::~CGenericExpr_Property()
{
	delete m_pObject;
}

void CGenericExpr_Property::Describe(CBufferString& out) const
{
	out.Clear();
	out.AppendFormat("Prop( %s )", m_PropertyName.Get());
}

bool CGenericExpr_Property::IsEqual(const CGenericExprPart* other) const
{
	if (!other || other->m_nKind != m_nKind)
		return false;
	const auto* o = static_cast<const CGenericExpr_Property*>(other);
	return SameText(m_PropertyName, o->m_PropertyName) && SubtreesEqual(m_pObject, o->m_pObject);
}

// Arguments belong to the call once added, so they are freed here and nowhere else.
CGenericExpr_FunctionCall::~CGenericExpr_FunctionCall()
{
	for (CGenericExprPart* p : m_Parameters)
		delete p;
}

void CGenericExpr_FunctionCall::Describe(CBufferString& out) const
{
	out.Clear();
	out.AppendFormat("Func( %s )", m_Name.Get());
}

bool CGenericExpr_FunctionCall::IsEqual(const CGenericExprPart* other) const
{
	if (!other || other->m_nKind != m_nKind)
		return false;
	const auto* o = static_cast<const CGenericExpr_FunctionCall*>(other);
	// Equal counts are needed before the loop, which uses one index for both lists; f(a) and f(a,
	// b) part here.
	if (!SameText(m_Name, o->m_Name) || GetParameterCount() != o->GetParameterCount())
		return false;
	for (int i = 0; i < GetParameterCount(); ++i)
	{
		if (!SubtreesEqual(GetParameter(i), o->GetParameter(i)))
			return false;
	}
	return true;
}

// Handles two forms: a triple-quoted block, where only the escaped triple quote is special, and a
// plain literal with backslash escapes. A null literal gives empty text.
void UnescapeStringLiteral(const char* literal, CBufferString& out)
{
	out.Clear();
	if (!literal)
		return;
	const int len = int(std::strlen(literal));
	// At least six characters are required so that the opening and closing quotes cannot be the
	// same characters.
	if (len > 5 && std::strncmp(literal, "\"\"\"", 3) == 0 && std::strcmp(literal + len - 3, "\"\"\"") == 0)
	{
		// Between the triple quotes; CR LF to LF; the first and last character (the line ends next
		// to the quotes) dropped; an escaped triple quote restored.
		CBufferString inner;
		inner.Set(literal + 3, len - 6);
		// This must precede the trimming below, so that a CR LF next to the quotes counts as one
		// character. With abc on its own line, the five characters LF abc LF become abc.
		inner.Replace("\r\n", "\n");
		// With fewer than two characters inside there is nothing between the line ends, and out
		// stays empty from the Clear above.
		if (inner.Length() >= 2)
			out.Set(inner.Get() + 1, inner.Length() - 2);
		out.Replace("\\\"\"\"", "\"\"\"");
		return;
	}
	int begin = 0;
	int end = len;
	if (end > begin && (literal[begin] == '"' || literal[begin] == '\''))
		++begin;
	// Rechecking the range matters for a lone quote: begin is already 1 and equals end, so the
	// same character is not removed twice and the result is empty.
	if (end > begin && (literal[end - 1] == '"' || literal[end - 1] == '\''))
		--end;
	for (int i = begin; i < end; ++i)
	{
		char c = literal[i];
		// A backslash that is the last character in the range has nothing to escape and is kept as
		// it is.
		if (c == '\\' && i + 1 < end)
		{
			// Advancing i consumes the escaped character, so two backslashes followed by n give
			// one backslash and a plain n, not a line feed. Characters other than n and t stand
			// for themselves, which is how an escaped quote gets through.
			c = literal[++i];
			if (c == 'n')
				c = '\n';
			else if (c == 't')
				c = '\t';
		}
		out.AppendChar(c);
	}
}
