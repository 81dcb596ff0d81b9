// Parse result of one generic expression: the tree, the names it uses, and the parse step.
#pragma once

#include <generic_expr/genericexprtree.h>
#include <plinth0/utlsymbol.h>

// Deepest nesting of parenthesised expressions and call arguments a parse accepts; deeper input is
// refused with a parse error rather than exhausting the stack of the recursive parser.
constexpr int GENERIC_EXPR_MAX_NESTING = 128;
// Deepest tree a parse accepts (a leaf is one level): the tree's users walk it recursively, and a long
// chain of operators deepens it without any parenthesis.
constexpr int GENERIC_EXPR_MAX_DEPTH = 1024;

class CGenericExprParser
{
public:
	CGenericExprParser();
	~CGenericExprParser();
	CGenericExprParser(const CGenericExprParser&) = delete;
	CGenericExprParser& operator=(const CGenericExprParser&) = delete;

	// True when text parsed into a tree without any error. On failure the root is null, both tables
	// are empty and error (when given) holds the messages.
	bool Parse(const char* text, CBufferString* error, bool allowDollar);
	void Clear();

	CGenericExprPart* GetRoot() const { return m_pRoot; }
	const CUtlSymbolTable& GetVariableNames() const { return m_VariableNames; }
	const CUtlSymbolTable& GetFunctionNames() const { return m_FunctionNames; }
	bool AllowsDollar() const { return m_bAllowDollar; }

	CGenericExprPart* m_pRoot = nullptr;
	CUtlSymbolTable m_VariableNames;
	CUtlSymbolTable m_FunctionNames;
	bool m_bAllowDollar = false;

private:
	void CollectNames(CGenericExprPart* node);
};
