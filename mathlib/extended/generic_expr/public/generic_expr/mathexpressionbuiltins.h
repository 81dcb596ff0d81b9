// The built-in functions every expression context can register (indices 0-33 in a fresh context).
#pragma once

#include <generic_expr/mathexpressiontypes.h>

struct GenericExprFunction_t
{
	const char* m_pName;
	int32 m_nParameterCount;
	uint8 m_bPure;
	MathExpressionFunction_t m_pCallback;
};

constexpr int GENERIC_EXPR_BUILTIN_COUNT = 34;
extern const GenericExprFunction_t GenericExprFunctionTable[GENERIC_EXPR_BUILTIN_COUNT];
