// CInlineExpressionCalculator: small float formulas over named variables, such as
// "clamp(a * 2, 0, 1)". Tokenized once by SetExpression, evaluated by a backtracking recursive
// descent that computes while it parses. Names are case-blind (string tokens) and variables persist
// across expressions. All binary operators are right-associative.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>
#include <plinth0/utlvector.h>

enum InlineExprTokenKind_t
{
	INLINE_EXPR_OPEN_PAREN = 0,
	INLINE_EXPR_CLOSE_PAREN = 1,
	INLINE_EXPR_EQUAL = 2,
	INLINE_EXPR_NOT_EQUAL = 3,
	INLINE_EXPR_GREATER_EQUAL = 4,
	INLINE_EXPR_LESS_EQUAL = 5,
	INLINE_EXPR_GREATER = 6,
	INLINE_EXPR_LESS = 7,
	INLINE_EXPR_OR = 8,
	INLINE_EXPR_AND = 9,
	INLINE_EXPR_NOT = 10,
	INLINE_EXPR_PLUS = 11,
	INLINE_EXPR_MINUS = 12,
	INLINE_EXPR_MULTIPLY = 13,
	INLINE_EXPR_DIVIDE = 14,
	INLINE_EXPR_MODULO = 15,
	INLINE_EXPR_QUESTION = 16,
	INLINE_EXPR_COLON = 17,
	INLINE_EXPR_COMMA = 18,
	INLINE_EXPR_NUMBER = 19,
	INLINE_EXPR_FUNCTION1 = 20,
	INLINE_EXPR_FUNCTION2 = 21,
	INLINE_EXPR_FUNCTION3 = 22,
	INLINE_EXPR_FUNCTION4 = 23,
	INLINE_EXPR_FUNCTION5 = 24,
	INLINE_EXPR_IDENTIFIER = 25,
};

// Deepest recursion of one evaluation; deeper formulas fail instead of exhausting the stack.
constexpr int INLINE_EXPR_MAX_DEPTH = 1024;

class CInlineExpressionCalculator
{
public:
	struct Token_t
	{
		int32 m_nKind;
		union
		{
			float32 m_flValue; // numbers
			uint32 m_nValue;   // function index or identifier token
		};
	};

	CInlineExpressionCalculator() = default;
	~CInlineExpressionCalculator();
	CInlineExpressionCalculator(const CInlineExpressionCalculator&) = delete;
	CInlineExpressionCalculator& operator=(const CInlineExpressionCalculator&) = delete;

	// Replaces the tokens; with collectNames, starts a new list of the names the text introduces.
	void SetExpression(const char* text, bool collectNames = false);
	void SetVariable(const char* name, float32 value);
	// The value, or 0 and false when the tokens do not form one expression.
	bool Evaluate(float32* result) const;

	int GetNameCount() const { return m_pNames ? m_pNames->Count() : 0; }
	const char* GetName(int index) const;

	int GetTokenCount() const { return m_Tokens.Count(); }
	const Token_t& GetToken(int index) const { return m_Tokens[index]; }

private:
	CUtlVector<Token_t> m_Tokens;
	CUtlHashMap<CUtlStringToken, float32> m_Variables;
	CUtlVector<CUtlString>* m_pNames = nullptr;
};
