// The runtime's ids, indices and enumerations as the schema system knows them, and the enum fingerprint.
#include <pulse_runtime_lib/pulseids.h>

#include "pulseschematable.h"

#include <plinth0/murmurhash.h>
#include <pulse_runtime_lib/pulseschema.h>

#include <cstring>

namespace
{
// The position of a name is its numeric code: index 0 is "INVALID", 4 is "NOP" and 5 is "JUMP".
// The enum registration, PulseInstructionCodeName and, through it, the stored form of an
// instruction take their text from here, so inserting or swapping an entry renames the codes that
// follow or trade places. The array bound rejects surplus entries at compile time, but a shortfall
// compiles and leaves null pointers at the end, so the list and PULSE_INSTRUCTION_CODE_COUNT have
// to change together.
constexpr const char* kInstructionCodeNames[PULSE_INSTRUCTION_CODE_COUNT] = {
	"INVALID",
	"IMMEDIATE_HALT",
	"RETURN_VOID",
	"RETURN_VALUE",
	"NOP",
	"JUMP",
	"JUMP_COND",
	"CHUNK_LEAP",
	"CHUNK_LEAP_COND",
	"PULSE_CALL_SYNC",
	"PULSE_CALL_ASYNC_FIRE",
	"CELL_INVOKE",
	"LIBRARY_INVOKE",
	"SET_VAR",
	"GET_VAR",
	"GET_VAR_DETACH",
	"DETACH_REGISTER",
	"SET_VAR_ARRAY_ELEMENT_1D",
	"SET_VAR_OBSERVABLE",
	"GET_CONST",
	"GET_ARRAY_ELEMENT",
	"GET_DOMAIN_VALUE",
	"COPY",
	"NOT",
	"NEGATE",
	"ADD",
	"SUB",
	"MUL",
	"DIV",
	"MOD",
	"LT",
	"LTE",
	"EQ",
	"NE",
	"AND",
	"OR",
	"SCALE",
	"SCALE_INV",
	"ELEMENT_ACCESS",
	"CONVERT_VALUE",
	"REINTERPRET_INSTANCE",
	"GET_BLACKBOARD_REFERENCE",
	"SET_BLACKBOARD_REFERENCE",
	"LAST_SERIALIZED_CODE",
	"NEGATE_INT",
	"NEGATE_FLOAT",
	"NEGATE_VEC2",
	"NEGATE_VEC3",
	"NEGATE_VEC4",
	"ADD_INT",
	"ADD_FLOAT",
	"ADD_STRING",
	"ADD_VEC2",
	"ADD_VEC3",
	"ADD_VEC3WS_VEC3",
	"ADD_VEC3_VEC3WS",
	"ADD_VEC4",
	"ADD_GAMETIME_FLOAT",
	"ADD_FLOAT_GAMETIME",
	"SUB_INT",
	"SUB_FLOAT",
	"SUB_VEC2",
	"SUB_VEC3",
	"SUB_VEC3WS_VEC3",
	"SUB_VEC3WS_VEC3WS",
	"SUB_VEC4",
	"SUB_GAMETIME_FLOAT",
	"SUB_GAMETIME",
	"MUL_INT",
	"MUL_FLOAT",
	"DIV_FLOAT",
	"MOD_INT",
	"MOD_FLOAT",
	"LT_INT",
	"LT_FLOAT",
	"LT_GAMETIME",
	"LTE_INT",
	"LTE_FLOAT",
	"LTE_GAMETIME",
	"EQ_BOOL",
	"EQ_INT",
	"EQ_FLOAT",
	"EQ_VEC2",
	"EQ_VEC3",
	"EQ_VEC3WS",
	"EQ_VEC4",
	"EQ_STRING",
	"EQ_ENTITY_NAME",
	"EQ_SCHEMA_ENUM",
	"EQ_EHANDLE",
	"EQ_PANEL_HANDLE",
	"EQ_OPAQUE_HANDLE",
	"EQ_TEST_HANDLE",
	"EQ_COLOR_RGB",
	"EQ_ARRAY",
	"EQ_GAMETIME",
	"NE_BOOL",
	"NE_INT",
	"NE_FLOAT",
	"NE_VEC2",
	"NE_VEC3",
	"NE_VEC3WS",
	"NE_VEC4",
	"NE_STRING",
	"NE_ENTITY_NAME",
	"NE_SCHEMA_ENUM",
	"NE_EHANDLE",
	"NE_PANEL_HANDLE",
	"NE_OPAQUE_HANDLE",
	"NE_TEST_HANDLE",
	"NE_COLOR_RGB",
	"NE_ARRAY",
	"NE_GAMETIME",
	"SCALE_VEC3",
	"SCALE_VEC2",
	"SCALE_VEC4",
	"SCALE_INV_VEC3",
	"SCALE_INV_VEC2",
	"SCALE_INV_VEC4",
	"ELEMENT_ACCESS_VEC2",
	"ELEMENT_ACCESS_VEC3",
	"ELEMENT_ACCESS_VEC3WS",
	"ELEMENT_ACCESS_VEC4",
	"ELEMENT_ACCESS_COLOR_RGB",
	"GET_CONST_INLINE_STORAGE"};

// The tag is a bare marker: its presence is the information, and its value is null. Like the three
// macros after it, it is plain text substitution, so the enclosing anonymous namespace does not
// limit it and it stays defined to the end of this source file.
#define kBoxed SCHEMA_META("MIsBoxedIntegerType", nullptr)
// Takes a string literal that becomes the value of the metadata entry. It is passed after the name
// and number in SCHEMA_ENUMERATOR, and several such entries can follow one another there.
#define FRIENDLY(text) SCHEMA_META("MPropertyFriendlyName", text)
#define DESCRIPTION(text) SCHEMA_META("MPropertyDescription", text)
// Marks an enumerator as suppressed without removing it. The enumerator is still registered with
// its name and number, as with COUNT = 5 in PulseVariableKeysSource_t.
#define SUPPRESSED SCHEMA_META("MPropertySuppressEnumerator", nullptr)
} // namespace

// The index and id types from here down to PulseCursorYieldToken_t share one pattern: a single
// registered field, m_Value, the boxed-integer tag and the runtime's schema module. The tag tells
// a reader of the schema that the class is a wrapper around one integer. The types stay separate
// classes, so the schema can tell a chunk index from a register index even though both
// registrations have the same shape.
PULSE_BEGIN_CLASS(PulseRuntimeChunkIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeCallInfoIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeVarIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeOutputIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeStateOffset_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeRegisterIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeConstantIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeDomainValueIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeBlackboardReferenceIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeCellIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeInvokeIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseDocNodeID_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseRuntimeEntrypointIndex_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseGraphInstanceID_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseCursorID_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()
PULSE_BEGIN_CLASS(PulseCursorYieldToken_t)
SCHEMA_FIELD(m_Value)
SCHEMA_CLASS_METADATA(kBoxed)
SCHEMA_CLASS_MODULE(PULSE_RUNTIME_SCHEMA_MODULE)
SCHEMA_END_CLASS()

SCHEMA_BEGIN_ENUM(PulseInstructionCode_t)
for (int32 i = 0; i < PULSE_INSTRUCTION_CODE_COUNT; ++i)
	schemaBuilder.AddEnumerator(kInstructionCodeNames[i], i, {});
// The loop above runs inside the function body that the BEGIN and END macros form, and adds to the
// builder they provide. It registers codes in ascending order with the table index as the value,
// so name and number cannot drift apart, and the empty braces mean that no code carries metadata.
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(PulseMethodCallMode_t)
SCHEMA_ENUMERATOR("SYNC_WAIT_FOR_COMPLETION", 0, FRIENDLY("Wait For Completion"),
	DESCRIPTION("Synchronous - wait for the method to fully complete before returning"))
SCHEMA_ENUMERATOR("ASYNC_FIRE_AND_FORGET", 1, FRIENDLY("Fire And Forget"),
	DESCRIPTION("Asynchronous - returns and continues despite the called method yielding"))
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(PulseCursorExecResult_t)
SCHEMA_ENUMERATOR("Succeeded", 0)
SCHEMA_ENUMERATOR("Canceled", 1)
SCHEMA_ENUMERATOR("Failed", 2)
SCHEMA_ENUMERATOR("OngoingNotify", 3)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(PulseCursorCancelPriority_t)
SCHEMA_ENUMERATOR("None", 0, FRIENDLY("Keep running normally."))
SCHEMA_ENUMERATOR("CancelOnSucceeded", 1, FRIENDLY("Kill after current node."),
	DESCRIPTION("Do not stop the current yielding node, but do not continue to the next node afterwards."))
SCHEMA_ENUMERATOR("SoftCancel", 2, FRIENDLY("Kill elegantly."),
	DESCRIPTION("Request elegant wind-down of any associated work (e.g. zcd interrupt)."))
SCHEMA_ENUMERATOR("HardCancel", 3, FRIENDLY("Kill immediately."), DESCRIPTION("Stop without any wind-down."))
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(PulseDomainValueType_t)
SCHEMA_ENUMERATOR("INVALID", -1, FRIENDLY("Invalid"))
SCHEMA_ENUMERATOR("ENTITY_NAME", 0, FRIENDLY("Parent Map Entity"))
SCHEMA_ENUMERATOR("PANEL_ID", 1, FRIENDLY("Parent XML Panel"))
SCHEMA_ENUMERATOR("COUNT", 2)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(PulseVariableKeysSource_t)
SCHEMA_ENUMERATOR("PRIVATE", 0, FRIENDLY("Private"))
SCHEMA_ENUMERATOR("CPP", 1, FRIENDLY("Code"))
SCHEMA_ENUMERATOR("ZMAP", 2, FRIENDLY("Parent Map"))
SCHEMA_ENUMERATOR("ZMDL", 3, FRIENDLY("Parent ZMDL"))
SCHEMA_ENUMERATOR("XML", 4, FRIENDLY("Parent XML"))
SCHEMA_ENUMERATOR("COUNT", 5, SUPPRESSED)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(PulseApiFeature_t)
SCHEMA_ENUM_IS_FLAGS()
SCHEMA_ENUMERATOR("AF_NONE", 0)
SCHEMA_ENUMERATOR("AF_ENTITIES", 1)
SCHEMA_ENUMERATOR("AF_LUMIRA", 2)
SCHEMA_ENUMERATOR("AF_PARTICLES", 8)
SCHEMA_ENUMERATOR("AF_FAKE_ENTITIES", 16)
SCHEMA_ENUMERATOR("AF_SELECTORS_WITHOUT_REQUIREMENTS", 32)
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(PulseBestOutflowRules_t)
SCHEMA_ENUMERATOR("SORT_BY_NUMBER_OF_VALID_CRITERIA", 0, FRIENDLY("Choose Best"),
	DESCRIPTION("Choose the best outflow with all rules passing, as determined by number of passing rules "
				"(specificity)."))
SCHEMA_ENUMERATOR("SORT_BY_OUTFLOW_INDEX", 1, FRIENDLY("Choose First"),
	DESCRIPTION("Choose the first outflow with all rules passing, from left to right"))
SCHEMA_END_ENUM()

SCHEMA_BEGIN_ENUM(EPulseGraphExecutionHistoryFlag)
SCHEMA_ENUM_IS_FLAGS()
SCHEMA_ENUMERATOR("NO_FLAGS", 0, SUPPRESSED, SCHEMA_META("MEnumeratorIsNotAFlag", nullptr))
SCHEMA_ENUMERATOR("CURSOR_ADD_TAG", 1)
SCHEMA_ENUMERATOR("CURSOR_REMOVE_TAG", 2)
SCHEMA_ENUMERATOR("CURSOR_RETIRED", 4)
SCHEMA_ENUMERATOR("REQUIREMENT_PASS", 8)
SCHEMA_ENUMERATOR("REQUIREMENT_FAIL", 16)
SCHEMA_END_ENUM()

const SchemaEnumBinding* GetEnumBinding_PulseApiFeature_t()
{
	// The null pointer carries only a type. Its static type selects the binding of this enum, and
	// no enum object is needed. The accessors below work the same way, which lets other code reach
	// a binding through an ordinary function.
	return Schema_EnumBinding(static_cast<PulseApiFeature_t*>(nullptr));
}
const SchemaEnumBinding* GetEnumBinding_PulseCursorCancelPriority_t()
{
	return Schema_EnumBinding(static_cast<PulseCursorCancelPriority_t*>(nullptr));
}
const SchemaEnumBinding* GetEnumBinding_PulseDomainValueType_t()
{
	return Schema_EnumBinding(static_cast<PulseDomainValueType_t*>(nullptr));
}
const SchemaEnumBinding* GetEnumBinding_PulseInstructionCode_t()
{
	return Schema_EnumBinding(static_cast<PulseInstructionCode_t*>(nullptr));
}
const SchemaEnumBinding* GetEnumBinding_PulseMethodCallMode_t()
{
	return Schema_EnumBinding(static_cast<PulseMethodCallMode_t*>(nullptr));
}
const SchemaEnumBinding* GetEnumBinding_PulseVariableKeysSource_t()
{
	return Schema_EnumBinding(static_cast<PulseVariableKeysSource_t*>(nullptr));
}

// Turns a code into its registered name, or null when the number has no entry.
// PGDInstruction_t::SaveToKV3 relies on that null to fall back to writing the number. The returned
// text is a string literal, so the caller neither owns nor frees it.
const char* PulseInstructionCodeName(int32 code)
{
	// The argument is signed, so both ends are tested before indexing: -1 and
	// PULSE_INSTRUCTION_CODE_COUNT both give null, while 0 gives "INVALID", which is a real name
	// and not a failure result.
	return code >= 0 && code < PULSE_INSTRUCTION_CODE_COUNT ? kInstructionCodeNames[code] : nullptr;
}

// Condenses an enum to 32 bits from the value and name of its enumerators, in their registered
// order. Metadata such as friendly names does not enter the result, so rewording a description
// keeps the fingerprint, whereas renaming, renumbering or reordering enumerators feeds different
// input to it.
uint32 ComputeSchemaEnumHash(const SchemaEnumBinding* binding)
{
	// Part of the fingerprint's definition: another seed would change the hashes of the same enum,
	// and results could no longer be compared with earlier ones.
	constexpr uint32 kSeed = 0x3501a674;
	uint32 h = 0;
	// Mixes one hash into the running value. The shifts bring in the previous h, which makes the
	// result depend on order. Starting from h = 0, folding 1 gives 0x9e3779ba, because both shifts
	// contribute nothing yet. Unsigned arithmetic wraps, so overflow is well defined.
	const auto fold = [&h](uint32 a) { h ^= a + 0x9e3779b9u + (h << 6) + (h >> 2); };
	// A null binding yields 0, the same result as a binding with no enumerators, so 0 does not
	// tell the two apart.
	if (!binding)
		return 0;
	for (int32 i = 0; i < binding->m_nEnumeratorCount; ++i)
	{
		const SchemaEnumeratorInfoData_t& e = binding->m_pEnumerators[i];
		// The value is spelled out as eight bytes, lowest first, so the hashed bytes do not depend
		// on the host's byte order or on the width of the field. A value of 2 becomes 02 followed
		// by seven zero bytes, and a signed -1 becomes eight FF bytes.
		uint8 bytes[8];
		for (int32 b = 0; b < 8; ++b)
			bytes[b] = uint8(uint64(e.m_nValue) >> (8 * b));
		// The value is folded before the name. Swapping the two calls would change the
		// fingerprints.
		fold(MurmurHash2(bytes, 8, kSeed));
		// strlen on a null pointer is undefined, so a missing name is hashed as zero-length text
		// and counts the same as an empty one.
		const char* name = e.m_pszName ? e.m_pszName : "";
		fold(MurmurHash2(name, int(std::strlen(name)), kSeed));
	}
	return h;
}
