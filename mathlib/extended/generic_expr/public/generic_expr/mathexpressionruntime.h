// Runs compiled expressions: function callbacks by index, host variable addresses by slot, and a
// host pointer for callbacks. One thread at a time; programs may be shared.
#pragma once

#include <generic_expr/mathexpressiontypes.h>

class CMathExpressionContext;

struct MathExpressionRuntimeFunction_t
{
	MathExpressionFunction_t m_pCallback = nullptr;
	int32 m_nParameterCount = -1;
};

class CMathExpressionRuntime
{
public:
	explicit CMathExpressionRuntime(const CMathExpressionContext& context);

	void SetVariableCount(int count);
	// The host points each slot at its storage (a float array for multi-component variables).
	void SetVariableAddress(int slot, void* address) { m_Variables[slot] = address; }

	// False with a message (when error is given) for a program it cannot run; the result is then
	// left as it was.
	bool Run(const CMathExpressionProgram& program, float32* result, CBufferString* error = nullptr) const;

	CUtlVector<MathExpressionRuntimeFunction_t> m_Functions;
	CUtlVector<void*> m_Variables;
	const CMathExpressionContext* m_pContext;
	void* m_pHost = nullptr;
};
