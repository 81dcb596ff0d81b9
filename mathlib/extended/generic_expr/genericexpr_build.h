// Tree builders called from the actions of the generated C parser. The sink is the parse run's
// error sink (the recognizer's user pointer); nodes are passed as opaque pointers so the generated
// code stays plain C. Every node made here is tracked by the sink until it is attached to a parent
// or becomes the root, so a failed parse frees whatever it built.
#ifndef GENERICEXPR_BUILD_H
#define GENERICEXPR_BUILD_H

#ifdef __cplusplus
extern "C" {
#endif

enum
{
	GE_UN_NOT = 1,
	GE_UN_NEGATE = 2,
};

enum
{
	GE_BIN_MUL = 1,
	GE_BIN_DIV = 2,
	GE_BIN_MOD = 3,
	GE_BIN_ADD = 4,
	GE_BIN_SUB = 5,
	GE_BIN_LT = 6,
	GE_BIN_GT = 7,
	GE_BIN_LTE = 8,
	GE_BIN_GTE = 9,
	GE_BIN_EQ = 10,
	GE_BIN_NE = 11,
	GE_BIN_LOG_AND = 12,
	GE_BIN_LOG_OR = 13,
};

// Raises the nesting depth, false when it is past the bound; every call is paired with a Leave.
int GenericExpr_EnterNesting(void* sink);
void GenericExpr_LeaveNesting(void* sink);
void GenericExpr_SetRoot(void* sink, void* node);
void* GenericExpr_MakeTernary(void* sink, void* condition, void* ifTrue, void* ifFalse);
void* GenericExpr_MakeBinary(void* sink, int op, void* left, void* right);
void* GenericExpr_MakeUnary(void* sink, int op, void* operand);
void* GenericExpr_MakeProperty(void* sink, void* object, const char* name);
void* GenericExpr_MakeVariable(void* sink, const char* name);
void* GenericExpr_MakeBool(void* sink, int value);
void* GenericExpr_MakeInt(void* sink, const char* text);
void* GenericExpr_MakeFloat(void* sink, const char* text);
void* GenericExpr_MakeString(void* sink, const char* tokenText, int doubleQuoted);
void* GenericExpr_MakeCall(void* sink, const char* name);
void GenericExpr_AddArgument(void* sink, void* call, void* argument);

#ifdef __cplusplus
}
#endif

#endif
