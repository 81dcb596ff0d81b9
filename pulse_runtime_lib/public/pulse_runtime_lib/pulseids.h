// The small indices and ids that name the parts of a Pulse graph, Pulse symbols, and the runtime's enumerations.
#pragma once

#include <plinth0/globalsymbol.h>
#include <plinth0/platform.h>
#include <schemasystem/schemaregistration.h>

// Gives the runtime its shared vocabulary: integer wrappers for positions in a graph, a name
// interned two ways, the instruction codes and smaller enums, and access to their schema
// descriptions. The wrappers convert to and from their integer implicitly, yet stay separate types
// for overloads and schema deduction. Enumerator names and numbers are both data, since loaders
// such as KV3ToPulseMethodCallMode accept either, so changing one changes how stored graphs read.
struct SchemaEnumBinding;

// Boxed integers: each is stored and transferred as its bare integer; -1 means none.
#define PULSE_DECLARE_INDEX_TYPE(Name, Type)                                                                         \
	struct Name                                                                                                      \
	{                                                                                                                \
		DECLARE_SCHEMA_CLASS(Name);                                                                                  \
		Type m_Value = Type(-1);                                                                                     \
		constexpr Name() = default;                                                                                  \
		constexpr Name(Type value) : m_Value(value) {}                                                               \
		constexpr operator Type() const { return m_Value; }                                                          \
		constexpr bool IsValid() const { return m_Value != Type(-1); }                                               \
	};

// Validity means only "not -1": -2 passes IsValid and no upper bound is tested, so range checks
// are up to the caller. In PulseRuntimeStateOffset_t the -1 wraps to 65535, and a plain comparison
// with -1 is then false after promotion to int; ask IsValid instead. Because each kind turns into
// its integer, comparing a chunk index with a variable index compiles.
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeChunkIndex_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeCallInfoIndex_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeVarIndex_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeOutputIndex_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeStateOffset_t, uint16)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeRegisterIndex_t, int16)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeConstantIndex_t, int16)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeDomainValueIndex_t, int16)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeBlackboardReferenceIndex_t, int16)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeCellIndex_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeInvokeIndex_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseDocNodeID_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseRuntimeEntrypointIndex_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseGraphInstanceID_t, uint32)
PULSE_DECLARE_INDEX_TYPE(PulseCursorID_t, int32)
PULSE_DECLARE_INDEX_TYPE(PulseCursorYieldToken_t, int32)

// A field of an index type transfers as its bare integer: its schema type is the built-in of the same width.
#define PULSE_BOXED_INTEGER_FIELD_TYPE(Name)                                                                         \
	template <>                                                                                                      \
	struct SchemaDetail::Deduce<Name>                                                                                \
	{                                                                                                                \
		static CSchemaType Make() { return *SchemaTypeOf<decltype(Name::m_Value)>(); }                               \
	};
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeChunkIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeCallInfoIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeVarIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeOutputIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeStateOffset_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeRegisterIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeConstantIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeDomainValueIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeBlackboardReferenceIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeCellIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeInvokeIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseDocNodeID_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseRuntimeEntrypointIndex_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseGraphInstanceID_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseCursorID_t)
PULSE_BOXED_INTEGER_FIELD_TYPE(PulseCursorYieldToken_t)

// A name of a method, event, hook, outflow or entity output, interned both ways. In KeyValues3 it is its text.
struct PulseSymbol_t
{
	CGlobalSymbolCaseSensitive m_CaseSensitive;
	// The half that PulseSymbolEquals, PulseSymbolKey and PulseSymbolHash work on; Get and IsValid
	// read only the other one.
	CGlobalSymbol m_CaseInsensitive;

	const char* Get() const { return m_CaseSensitive.Get(); }
	bool IsValid() const { return m_CaseSensitive.IsValid(); }
	// Stricter than PulseSymbolEquals: "Open" and "open" differ here but are equal there. Mixing
	// the two tests in one container would let an entry be found by one and missed by the other.
	bool operator==(const PulseSymbol_t& other) const { return m_CaseSensitive == other.m_CaseSensitive; }
};
// Both symbols of the text; null or the empty text give the null symbol.
inline PulseSymbol_t MakePulseSymbol(const char* text)
{
	// Both halves must come from the same text. With one left null, IsValid and PulseSymbolKey
	// would disagree on whether the symbol is empty.
	return PulseSymbol_t{_MakeGlobalSymbolCaseSensitive(text), _MakeGlobalSymbol(text)};
}

// Scoped enums: their enumerator names are the texts of KeyValues3 and logs, and too common to be global.
enum class PulseInstructionCode_t : uint16
{
	// Zero, unlike the -1 of the index types, so a zeroed code reads as invalid. The enumerators
	// below count up without gaps; inserting one renumbers all that follow.
	INVALID = 0,
	IMMEDIATE_HALT,
	RETURN_VOID,
	RETURN_VALUE,
	NOP,
	JUMP,
	JUMP_COND,
	CHUNK_LEAP,
	CHUNK_LEAP_COND,
	PULSE_CALL_SYNC,
	PULSE_CALL_ASYNC_FIRE,
	CELL_INVOKE,
	LIBRARY_INVOKE,
	SET_VAR,
	GET_VAR,
	GET_VAR_DETACH,
	DETACH_REGISTER,
	SET_VAR_ARRAY_ELEMENT_1D,
	SET_VAR_OBSERVABLE,
	GET_CONST,
	GET_ARRAY_ELEMENT,
	GET_DOMAIN_VALUE,
	COPY,
	NOT,
	NEGATE,
	// Value 25, generic: it says nothing of the operand types. Preparation picks a typed form such
	// as ADD_INT (49), and GetGenericInstructionCode leads back to 25.
	ADD,
	SUB,
	MUL,
	DIV,
	MOD,
	LT,
	LTE,
	EQ,
	NE,
	AND,
	OR,
	SCALE,
	SCALE_INV,
	ELEMENT_ACCESS,
	CONVERT_VALUE,
	REINTERPRET_INSTANCE,
	GET_BLACKBOARD_REFERENCE,
	SET_BLACKBOARD_REFERENCE,
	// Value 43, the divide in the list: the typed forms begin right after it, at 44 with
	// NEGATE_INT.
	LAST_SERIALIZED_CODE,
	NEGATE_INT,
	NEGATE_FLOAT,
	NEGATE_VEC2,
	NEGATE_VEC3,
	NEGATE_VEC4,
	ADD_INT,
	ADD_FLOAT,
	ADD_STRING,
	ADD_VEC2,
	ADD_VEC3,
	// Mixed operands have a code for each order, so the code alone tells which operand has which
	// type.
	ADD_VEC3WS_VEC3,
	ADD_VEC3_VEC3WS,
	ADD_VEC4,
	ADD_GAMETIME_FLOAT,
	ADD_FLOAT_GAMETIME,
	SUB_INT,
	SUB_FLOAT,
	SUB_VEC2,
	SUB_VEC3,
	SUB_VEC3WS_VEC3,
	SUB_VEC3WS_VEC3WS,
	SUB_VEC4,
	SUB_GAMETIME_FLOAT,
	SUB_GAMETIME,
	MUL_INT,
	MUL_FLOAT,
	DIV_FLOAT,
	MOD_INT,
	MOD_FLOAT,
	LT_INT,
	LT_FLOAT,
	LT_GAMETIME,
	LTE_INT,
	LTE_FLOAT,
	LTE_GAMETIME,
	EQ_BOOL,
	EQ_INT,
	EQ_FLOAT,
	EQ_VEC2,
	EQ_VEC3,
	EQ_VEC3WS,
	EQ_VEC4,
	EQ_STRING,
	EQ_ENTITY_NAME,
	EQ_SCHEMA_ENUM,
	EQ_EHANDLE,
	EQ_PANEL_HANDLE,
	EQ_OPAQUE_HANDLE,
	EQ_TEST_HANDLE,
	EQ_COLOR_RGB,
	EQ_ARRAY,
	EQ_GAMETIME,
	NE_BOOL,
	NE_INT,
	NE_FLOAT,
	NE_VEC2,
	NE_VEC3,
	NE_VEC3WS,
	NE_VEC4,
	NE_STRING,
	NE_ENTITY_NAME,
	NE_SCHEMA_ENUM,
	NE_EHANDLE,
	NE_PANEL_HANDLE,
	NE_OPAQUE_HANDLE,
	NE_TEST_HANDLE,
	NE_COLOR_RGB,
	NE_ARRAY,
	NE_GAMETIME,
	SCALE_VEC3,
	SCALE_VEC2,
	SCALE_VEC4,
	SCALE_INV_VEC3,
	SCALE_INV_VEC2,
	SCALE_INV_VEC4,
	ELEMENT_ACCESS_VEC2,
	ELEMENT_ACCESS_VEC3,
	ELEMENT_ACCESS_VEC3WS,
	ELEMENT_ACCESS_VEC4,
	ELEMENT_ACCESS_COLOR_RGB,
	// Value 124. The constant's own bytes sit in the instruction's m_ConstantStorage, so it must
	// fit in 8 bytes; under GET_CONST the same bytes hold an address. Changing the code without
	// refilling the storage would make one be read as the other.
	GET_CONST_INLINE_STORAGE,
};
// One past the last code: 0 to 124 are taken, INVALID and LAST_SERIALIZED_CODE included. It is a
// literal, so raise it with each enumerator added, or tables sized by it end too early.
constexpr int32 PULSE_INSTRUCTION_CODE_COUNT = 125;

enum class PulseMethodCallMode_t : int32
{
	SYNC_WAIT_FOR_COMPLETION = 0,
	ASYNC_FIRE_AND_FORGET = 1,
};

enum class PulseCursorExecResult_t : int32
{
	Succeeded = 0,
	Canceled = 1,
	Failed = 2,
	OngoingNotify = 3,
};

enum class PulseCursorCancelPriority_t : int32
{
	None = 0,
	CancelOnSucceeded = 1,
	SoftCancel = 2,
	HardCancel = 3,
};

enum class PulseDomainValueType_t : int32
{
	// Real types start at 0 and COUNT is their number, so a usable value satisfies 0 <= value < 2.
	INVALID = -1,
	ENTITY_NAME = 0,
	PANEL_ID = 1,
	COUNT = 2,
};

enum class PulseVariableKeysSource_t : int32
{
	PRIVATE = 0,
	CPP = 1,
	ZMAP = 2,
	ZMDL = 3,
	XML = 4,
	COUNT = 5,
};

// Bit flags: AF_ENTITIES | AF_PARTICLES gives 9. Being unscoped, they combine as plain integers,
// and the result needs a cast back to the enum.
enum PulseApiFeature_t : int32
{
	AF_NONE = 0,
	AF_ENTITIES = 1,
	AF_LUMIRA = 2,
	AF_PARTICLES = 8,
	AF_FAKE_ENTITIES = 16,
	AF_SELECTORS_WITHOUT_REQUIREMENTS = 32,
};

enum class PulseBestOutflowRules_t : int32
{
	SORT_BY_NUMBER_OF_VALID_CRITERIA = 0,
	SORT_BY_OUTFLOW_INDEX = 1,
};

// Bit flags too, but a scoped enum has no built-in |, so combining takes casts:
// int32(CURSOR_RETIRED) | int32(REQUIREMENT_FAIL) is 20.
enum class EPulseGraphExecutionHistoryFlag : int32
{
	NO_FLAGS = 0,
	CURSOR_ADD_TAG = 1,
	CURSOR_REMOVE_TAG = 2,
	CURSOR_RETIRED = 4,
	REQUIREMENT_PASS = 8,
	REQUIREMENT_FAIL = 16,
};

DECLARE_SCHEMA_ENUM(PulseInstructionCode_t);
DECLARE_SCHEMA_ENUM(PulseMethodCallMode_t);
DECLARE_SCHEMA_ENUM(PulseCursorExecResult_t);
DECLARE_SCHEMA_ENUM(PulseCursorCancelPriority_t);
DECLARE_SCHEMA_ENUM(PulseDomainValueType_t);
DECLARE_SCHEMA_ENUM(PulseVariableKeysSource_t);
DECLARE_SCHEMA_ENUM(PulseApiFeature_t);
DECLARE_SCHEMA_ENUM(PulseBestOutflowRules_t);
DECLARE_SCHEMA_ENUM(EPulseGraphExecutionHistoryFlag);

// The static schema bindings of the runtime's enums.
const SchemaEnumBinding* GetEnumBinding_PulseApiFeature_t();
const SchemaEnumBinding* GetEnumBinding_PulseCursorCancelPriority_t();
const SchemaEnumBinding* GetEnumBinding_PulseDomainValueType_t();
// ComputeSchemaEnumHash over this binding changes when an instruction code is added, renamed,
// renumbered or moved in the table.
const SchemaEnumBinding* GetEnumBinding_PulseInstructionCode_t();
const SchemaEnumBinding* GetEnumBinding_PulseMethodCallMode_t();
const SchemaEnumBinding* GetEnumBinding_PulseValueType_t();
const SchemaEnumBinding* GetEnumBinding_PulseVariableKeysSource_t();

// Fingerprint of an enum's enumerator list (values and names in table order); 0 for no enumerators.
uint32 ComputeSchemaEnumHash(const SchemaEnumBinding* binding);
// The enumerator name of an instruction code, or null for a number without one.
const char* PulseInstructionCodeName(int32 code);
