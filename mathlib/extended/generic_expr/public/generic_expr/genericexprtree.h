// The tree of a parsed generic expression: plain data that knows its kind, operator or value and
// children, describes itself in one line and compares structurally. Evaluation lives elsewhere.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

// Each concrete node class passes its own value to the CGenericExprPart constructor, so code
// holding a base pointer can pick the right cast from GetKind.
enum GenericExprPartKind_t
{
	GENERIC_EXPR_UNARY = 0,
	GENERIC_EXPR_BINARY = 1,
	GENERIC_EXPR_TERNARY_CONDITIONAL = 2,
	GENERIC_EXPR_STRING_LITERAL = 3,
	GENERIC_EXPR_FLOAT_LITERAL = 4,
	GENERIC_EXPR_INT_LITERAL = 5,
	GENERIC_EXPR_BOOL_LITERAL = 6,
	GENERIC_EXPR_VARIABLE_REFERENCE = 7,
	GENERIC_EXPR_PROPERTY = 8,
	GENERIC_EXPR_FUNCTION_CALL = 9,
};

enum GenericExprUnaryOp_t
{
	UnInvalid = 0,
	UnNot = 1,
	UnNegate = 2,
};

// A binary node stores one of these as a plain int32, so a value outside the list can reach code
// that reads it. A switch over operators needs a path for that as well as for BinInvalid.
enum GenericExprBinaryOp_t
{
	BinInvalid = 0,
	BinMul = 1,
	BinDiv = 2,
	BinMod = 3,
	BinAdd = 4,
	BinSub = 5,
	BinLt = 6,
	BinGt = 7,
	BinLtE = 8,
	BinGtE = 9,
	BinEq = 10,
	BinNe = 11,
	BinLogAnd = 12,
	BinLogOr = 13,
};

// Name of an operator value as Describe writes it ("BinInvalid"/"UnInvalid" outside the range).
const char* GenericExprBinaryOpName(int32 op);
const char* GenericExprUnaryOpName(int32 op);

// Base of the nodes. Code that doesn't care about the kind can walk any tree with GetChildCount
// and GetChildRef alone; code that needs an operator, a value or a name casts by kind first.
class CGenericExprPart
{
public:
	explicit CGenericExprPart(int32 kind) : m_nKind(kind) {}
	// Virtual because children are held as CGenericExprPart pointers: deleting one through the
	// base must run the destructor of the concrete class.
	virtual ~CGenericExprPart() = default;
	// Nodes hold raw child pointers, so a member-wise copy would leave two parents pointing at the
	// same children.
	CGenericExprPart(const CGenericExprPart&) = delete;
	CGenericExprPart& operator=(const CGenericExprPart&) = delete;

	virtual void Describe(CBufferString& out) const = 0;
	virtual bool IsEqual(const CGenericExprPart* other) const = 0;
	virtual int GetChildCount() const { return 0; }
	// Gives the address of the parent's child pointer rather than the child, so a caller can swap
	// a subtree in place. This default serves the leaves, whose count is 0, and returns null for
	// any index.
	virtual CGenericExprPart** GetChildRef(int index)
	{
		(void)index;
		return nullptr;
	}

	int32 GetKind() const { return m_nKind; }

	int32 m_nKind;
};

class CGenericExpr_Unary : public CGenericExprPart
{
public:
	CGenericExpr_Unary(int32 op, CGenericExprPart* operand)
		: CGenericExprPart(GENERIC_EXPR_UNARY), m_nOperator(op), m_pOperand(operand)
	{
	}
	~CGenericExpr_Unary() override;
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;
	int GetChildCount() const override { return 1; }
	// The index is ignored: with one child, any value yields the operand slot. Bound loops by
	// GetChildCount, since a null return will not end them.
	CGenericExprPart** GetChildRef(int) override { return &m_pOperand; }

	int32 m_nOperator;
	CGenericExprPart* m_pOperand;
};

class CGenericExpr_Binary : public CGenericExprPart
{
public:
	CGenericExpr_Binary(int32 op, CGenericExprPart* left, CGenericExprPart* right)
		: CGenericExprPart(GENERIC_EXPR_BINARY), m_nOperator(op), m_pLeft(left), m_pRight(right)
	{
	}
	~CGenericExpr_Binary() override;
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;
	int GetChildCount() const override { return 2; }
	// Anything but 0 selects the right operand, so an index of 2 or -1 gives &m_pRight instead of
	// null.
	CGenericExprPart** GetChildRef(int index) override { return index == 0 ? &m_pLeft : &m_pRight; }

	int32 m_nOperator;
	CGenericExprPart* m_pLeft;
	CGenericExprPart* m_pRight;
};

// All three branches are ordinary children, so a generic walk visits both outcomes. Picking one
// from the condition is left to the code that evaluates the tree.
class CGenericExpr_TernaryConditional : public CGenericExprPart
{
public:
	CGenericExpr_TernaryConditional(CGenericExprPart* condition, CGenericExprPart* ifTrue, CGenericExprPart* ifFalse)
		: CGenericExprPart(GENERIC_EXPR_TERNARY_CONDITIONAL), m_pCondition(condition), m_pTrue(ifTrue),
		  m_pFalse(ifFalse)
	{
	}
	~CGenericExpr_TernaryConditional() override;
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;
	int GetChildCount() const override { return 3; }
	CGenericExprPart** GetChildRef(int index) override
	{
		// 0 is the condition, 1 the true branch, and every other index falls through to the false
		// branch; index 7 also returns &m_pFalse.
		return index == 0 ? &m_pCondition : index == 1 ? &m_pTrue : &m_pFalse;
	}

	CGenericExprPart* m_pCondition;
	CGenericExprPart* m_pTrue;
	CGenericExprPart* m_pFalse;
};

class CGenericExpr_StringLiteral : public CGenericExprPart
{
public:
	// tokenText is the literal as written, quotes included; the stored text is unquoted and unescaped.
	CGenericExpr_StringLiteral(const char* tokenText, int32 doubleQuoted);
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;

	CBufferString m_Text;
	int32 m_nDoubleQuoted;
};

class CGenericExpr_FloatLiteral : public CGenericExprPart
{
public:
	explicit CGenericExpr_FloatLiteral(float64 value) : CGenericExprPart(GENERIC_EXPR_FLOAT_LITERAL), m_flValue(value)
	{
	}
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;

	// Wider than the float32 values the compiled programs compute with, so a literal can lose
	// digits on its way from the tree into byte code.
	float64 m_flValue;
};

class CGenericExpr_IntLiteral : public CGenericExprPart
{
public:
	explicit CGenericExpr_IntLiteral(int32 value) : CGenericExprPart(GENERIC_EXPR_INT_LITERAL), m_nValue(value) {}
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;

	int32 m_nValue;
};

class CGenericExpr_BoolLiteral : public CGenericExprPart
{
public:
	explicit CGenericExpr_BoolLiteral(bool value) : CGenericExprPart(GENERIC_EXPR_BOOL_LITERAL), m_bValue(value) {}
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;

	bool m_bValue;
};

class CGenericExpr_VariableReference : public CGenericExprPart
{
public:
	explicit CGenericExpr_VariableReference(const char* name)
		: CGenericExprPart(GENERIC_EXPR_VARIABLE_REFERENCE), m_Name(name)
	{
	}
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;

	CBufferString m_Name;
	// The constructor sets only the name, so -1 means no index was assigned yet. Check for it
	// before using the field to index an array of bound values.
	int32 m_nSymbolIndex = -1;
};

// The object is itself an expression, so accessors nest: a.b.c is a property "c" whose object is a
// property "b" whose object is the variable a. The member name is text and not a node, which is
// why the child count is 1.
class CGenericExpr_Property : public CGenericExprPart
{
public:
	CGenericExpr_Property(CGenericExprPart* object, const char* name)
		: CGenericExprPart(GENERIC_EXPR_PROPERTY), m_pObject(object), m_PropertyName(name)
	{
	}
	~CGenericExpr_Property() override;
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;
	int GetChildCount() const override { return 1; }
	CGenericExprPart** GetChildRef(int) override { return &m_pObject; }

	CGenericExprPart* m_pObject;
	CBufferString m_PropertyName;
};

// Built in two steps: the constructor takes the name alone, and the arguments are then added to
// m_Parameters. Slots returned by GetChildRef point into that vector's storage, so adding an
// argument may move it and leave them dangling.
class CGenericExpr_FunctionCall : public CGenericExprPart
{
public:
	explicit CGenericExpr_FunctionCall(const char* name) : CGenericExprPart(GENERIC_EXPR_FUNCTION_CALL), m_Name(name) {}
	~CGenericExpr_FunctionCall() override;
	void Describe(CBufferString& out) const override;
	bool IsEqual(const CGenericExprPart* other) const override;
	int GetChildCount() const override { return GetParameterCount(); }
	// No range check: callers stay below the count.
	CGenericExprPart** GetChildRef(int index) override { return &m_Parameters[index]; }
	virtual int GetParameterCount() const { return m_Parameters.Count(); }
	// Indexes the vector directly, so the caller must stay below GetParameterCount. It returns the
	// node itself; use GetChildRef to replace an argument.
	virtual CGenericExprPart* GetParameter(int index) const { return m_Parameters[index]; }

	CBufferString m_Name;
	CUtlVector<CGenericExprPart*> m_Parameters;
	// Counts separately from the index of a variable reference, because the parser keeps function
	// and variable names in two tables: 0 here and 0 there name different things.
	int32 m_nSymbolIndex = -1;
};

// Literal as written (with its quotes) to its text: triple-quoted blocks keep their lines, other
// literals lose their outer quotes and resolve backslashes (\n and \t, anything else literal).
void UnescapeStringLiteral(const char* literal, CBufferString& out);
