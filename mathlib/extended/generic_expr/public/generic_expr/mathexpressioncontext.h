// The registry an expression is compiled against: constants, host functions and typed variables.
// Names are found by their string token, so lookups ignore case.
#pragma once

#include <generic_expr/mathexpressiontypes.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>

struct MathExpressionConstant_t
{
	CUtlString m_Name;
	CUtlStringToken m_Token;
	float32 m_flValue = 0.0f;
};

struct MathExpressionVariable_t
{
	CUtlString m_Name;
	CUtlStringToken m_Token;
	// Number that load and store instructions carry and that the host passes to
	// CMathExpressionRuntime::SetVariableAddress.
	uint16 m_nSlot = 0;
	// All components share one slot: after a three-component variable in slot 3, the next variable
	// gets slot 4.
	uint8 m_nComponents = 1;
	uint8 m_nType = EXPR_VAR_FLOAT;
	uint8 m_nHostFlag = 0;
};

struct MathExpressionFunctionRecord_t
{
	// May be null; the runtime then looks for a built-in of the same name that reads no more
	// arguments than this record passes.
	MathExpressionFunction_t m_pCallback = nullptr;
	CUtlString m_Name;
	CUtlStringToken m_Token;
	int32 m_nParameterCount = 0;
	uint16 m_nIndex = 0;
	// Only calls to pure functions may be folded. One with changing results must register as
	// impure, even if its arguments are constants.
	uint8 m_bPure = 0;
};

// Indices are uint16 and 0xFFFF reports failure, leaving 0 to 65534, which is 65535 entries.
constexpr int MATH_EXPR_MAX_FUNCTIONS = 65535;
constexpr int MATH_EXPR_MAX_VARIABLES = 65535;

class CMathExpressionContext
{
public:
	MathExpressionRegisterResult_t RegisterConstant(const char* name, float32 value);
	// "true", "false", "pi" and the built-in function table.
	void RegisterBuiltins();
	MathExpressionRegisterResult_t RegisterFunction(const char* name, int32 parameterCount, bool pure,
		MathExpressionFunction_t callback);
	MathExpressionRegisterResult_t RegisterVariable(const char* name, uint8 type, int componentCount, uint8 hostFlag);
	void ClearVariables();

	const MathExpressionConstant_t* FindConstant(CUtlStringToken token) const;
	const MathExpressionFunctionRecord_t* FindFunction(CUtlStringToken token) const;
	const MathExpressionVariable_t* FindVariable(CUtlStringToken token) const;
	const MathExpressionFunctionRecord_t* GetFunction(int index) const;
	int GetVariableCount() const { return m_Variables.Count(); }
	int GetFunctionCount() const { return m_Functions.Count(); }
	bool AreBuiltinsRegistered() const { return m_bBuiltinsRegistered; }

private:
	CUtlVector<MathExpressionConstant_t> m_Constants;
	// Maps hold positions, not pointers, because a growing vector may move its records.
	CUtlHashMap<CUtlStringToken, int> m_ConstantMap;
	CUtlVector<MathExpressionVariable_t> m_Variables;
	CUtlHashMap<CUtlStringToken, int> m_VariableMap;
	CUtlVector<MathExpressionFunctionRecord_t> m_Functions;
	CUtlHashMap<CUtlStringToken, int> m_FunctionMap;
	bool m_bBuiltinsRegistered = false;
};
