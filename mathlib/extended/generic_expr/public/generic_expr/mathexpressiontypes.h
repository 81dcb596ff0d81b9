// Shared vocabulary of the compiled expression engine: variable types, instructions, the program and
// the registration result.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMathExpressionRuntime;

// Host callback of a registered function; runtime is null while the compiler folds constants.
using MathExpressionFunction_t = float32 (*)(CMathExpressionRuntime* runtime, const float32* args, int count);

enum MathExpressionVarType_t : uint8
{
	EXPR_VAR_UNSUPPORTED = 0,
	EXPR_VAR_BOOL = 1,
	EXPR_VAR_INT8 = 2,
	EXPR_VAR_INT16 = 3,
	EXPR_VAR_INT32 = 4,
	EXPR_VAR_UINT8 = 5,
	EXPR_VAR_UINT16 = 6,
	EXPR_VAR_UINT32 = 7,
	EXPR_VAR_FLOAT = 8,
};

enum MathExprOp_t : uint8
{
	EXPR_OP_END = 0,
	EXPR_OP_JUMP = 1,
	EXPR_OP_JUMP_IF_TRUE = 2,
	EXPR_OP_JUMP_IF_FALSE = 3,
	EXPR_OP_JUMP_IF_TRUE_ELSE_POP = 4,
	EXPR_OP_JUMP_IF_FALSE_ELSE_POP = 5,
	EXPR_OP_CALL = 6,
	EXPR_OP_RETURN = 7,
	EXPR_OP_CALL_FUNCTION = 8,
	EXPR_OP_PUSH_CONST = 9,
	EXPR_OP_LOAD_TEMP = 10,
	EXPR_OP_STORE_TEMP = 11,
	EXPR_OP_LOAD_BOOL = 12,
	EXPR_OP_LOAD_INT8 = 13,
	EXPR_OP_LOAD_INT16 = 14,
	EXPR_OP_LOAD_INT32 = 15,
	EXPR_OP_LOAD_UINT8 = 16,
	EXPR_OP_LOAD_UINT16 = 17,
	EXPR_OP_LOAD_UINT32 = 18,
	EXPR_OP_LOAD_FLOAT = 19,
	EXPR_OP_LOAD_FLOAT_COMPONENT = 20,
	EXPR_OP_STORE_BOOL = 21,
	EXPR_OP_STORE_INT8 = 22,
	EXPR_OP_STORE_INT16 = 23,
	EXPR_OP_STORE_INT32 = 24,
	EXPR_OP_STORE_UINT8 = 25,
	EXPR_OP_STORE_UINT16 = 26,
	EXPR_OP_STORE_UINT32 = 27,
	EXPR_OP_STORE_FLOAT = 28,
	EXPR_OP_OR = 29,
	EXPR_OP_AND = 30,
	EXPR_OP_NOT = 31,
	EXPR_OP_EQ = 32,
	EXPR_OP_NE = 33,
	EXPR_OP_GT = 34,
	EXPR_OP_GE = 35,
	EXPR_OP_LT = 36,
	EXPR_OP_LE = 37,
	EXPR_OP_ADD = 38,
	EXPR_OP_SUB = 39,
	EXPR_OP_MUL = 40,
	EXPR_OP_DIV = 41,
	EXPR_OP_MOD = 42,
	EXPR_OP_NEG = 43,
	EXPR_OP_COUNT = 44,
};

// Limits of one run of the byte-code machine.
constexpr int MATH_EXPR_STACK_SIZE = 16;
constexpr int MATH_EXPR_MAX_TEMPS = 16;
constexpr int MATH_EXPR_MAX_CALL_DEPTH = 16;

// A compiled expression; immutable once the compiler has filled it.
class CMathExpressionProgram
{
public:
	CUtlVector<uint8> m_Code;
	CUtlVector<uint16> m_ReadVariables;	 // slots, ascending, each once
	CUtlVector<uint16> m_WrittenVariables; // slots, ascending, each once
	int32 m_nTempCount = 0;
	CBufferString m_Expression; // kept by hosts that cache programs by their text
};

struct MathExpressionRegisterResult_t
{
	CUtlVector<CBufferString> m_Errors;
	bool m_bSuccess = false;   // constants
	uint16 m_nIndex = 0xFFFF; // functions and variables: the index or slot, 0xFFFF on failure

	bool IsSuccess() const { return m_Errors.Count() == 0; }
};
