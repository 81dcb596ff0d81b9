// Evaluates a parsed generic expression directly on its tree with KeyValues3 values: values keep
// their types, "+" joins strings, "." reads a member of a table. No functions.
#pragma once

#include <generic_expr/genericexprtree.h>

class KeyValues3;

class CGenericExprKV3Evaluator
{
public:
	// boundValues is indexed by the variable symbol indices of the parse (null: not bound).
	CGenericExprKV3Evaluator(KeyValues3* const* boundValues, int count)
		: m_ppBoundValues(boundValues), m_nBoundCount(count)
	{
	}

	// Replaces out with the value of node. False on failure, with one message in error (none for an
	// invalid operator).
	bool Evaluate(const CGenericExprPart* node, KeyValues3& out, CBufferString& error);

	KeyValues3* const* m_ppBoundValues;
	int32 m_nBoundCount;
	bool m_bUnknownNamesAreStrings = true;

private:
	bool EvaluateBinary(const CGenericExpr_Binary* node, KeyValues3& out, CBufferString& error);
};

// Parses text and evaluates it with the members of variables as its names. Returns true on FAILURE
// (the data breakpoint then does not break) and false on success with the truth in *result.
bool EvaluateGenericExprAsBool(const char* text, KeyValues3* variables, bool* result, CBufferString& error);
