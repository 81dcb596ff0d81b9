// The runtime library's schema registration: builtin slots, atomic types, enums and classes of the module.
#include <pulse_runtime_lib/pulseschema.h>

#include <appframework/moduleexports.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/globalsymbol.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulseinstruction.h>
#include <pulse_runtime_lib/pulseoutflow.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <atomic>

namespace
{
// Zero-initialised, so a slot that FillFixedSlots does not assign reads as null. The highest index
// written there is 117, so PULSE_RUNTIME_TYPE_SLOT_COUNT must be at least 118.
const CSchemaType* s_TypeSlots[PULSE_RUNTIME_TYPE_SLOT_COUNT] = {};
// Counts successful Register calls, not modules: one run through passes 0, 1 and 2 adds three.
std::atomic<int32> s_nRegistrations{0};

// Sets only the name, size and alignment; the kind, role and type arguments keep the defaults of
// SchemaAtomicDecl_t.
const CSchemaType* DeclareAtomic(CSchemaSystemTypeScope* scope, const char* name, int32 size, int32 alignment)
{
	SchemaAtomicDecl_t decl;
	decl.m_pszName = name;
	decl.m_nSize = size;
	decl.m_nAlignment = alignment;
	return scope->DeclareAtomicType(decl);
}

// Slot layout: the fixed builtin and platform slots, then the module's atomics (1-3) and enums (17-26).
void FillFixedSlots(CSchemaSystemTypeScope* scope)
{
	// Slots are addressed by literal index, and readers get the bare array, so moving a type to
	// another index changes what every reader of that index sees.
	s_TypeSlots[0] = GetSchemaBuiltinType(SCHEMA_BUILTIN_NONE);
	s_TypeSlots[8] = GetSchemaBuiltinType(SCHEMA_BUILTIN_INT16);
	s_TypeSlots[9] = GetSchemaBuiltinType(SCHEMA_BUILTIN_UINT16);
	s_TypeSlots[10] = GetSchemaBuiltinType(SCHEMA_BUILTIN_INT32);
	s_TypeSlots[11] = GetSchemaBuiltinType(SCHEMA_BUILTIN_UINT32);
	s_TypeSlots[14] = GetSchemaBuiltinType(SCHEMA_BUILTIN_FLOAT32);
	s_TypeSlots[16] = GetSchemaBuiltinType(SCHEMA_BUILTIN_BOOL);
	s_TypeSlots[35] = GetSchemaBuiltinType(SCHEMA_BUILTIN_STRING);
	// Size and alignment come from sizeof and alignof, so the declaration follows the layout this
	// library is compiled with and needs no edit when the type changes.
	s_TypeSlots[45] = DeclareAtomic(scope, "CBufferString", int32(sizeof(CBufferString)), int32(alignof(CBufferString)));
	s_TypeSlots[69] = DeclareAtomic(scope, "KeyValues3", int32(sizeof(KeyValues3)), int32(alignof(KeyValues3)));
	s_TypeSlots[116] = DeclareAtomic(scope, "CGlobalSymbol", int32(sizeof(CGlobalSymbol)), int32(alignof(CGlobalSymbol)));
	s_TypeSlots[117] = DeclareAtomic(scope, "CGlobalSymbolCaseSensitive", int32(sizeof(CGlobalSymbolCaseSensitive)),
		int32(alignof(CGlobalSymbolCaseSensitive)));
	s_TypeSlots[1] = DeclareAtomic(scope, "PulseSymbol_t", int32(sizeof(PulseSymbol_t)), int32(alignof(PulseSymbol_t)));
	s_TypeSlots[2] = DeclareAtomic(scope, "CPulseValueFullType", int32(sizeof(CPulseValueFullType)),
		int32(alignof(CPulseValueFullType)));
	s_TypeSlots[3] = DeclareAtomic(scope, "CKV3MemberNameWithStorage", int32(sizeof(CKV3MemberNameWithStorage)),
		int32(alignof(CKV3MemberNameWithStorage)));
}

// Works through the side effect of the getters: each call fetches a binding and the result is
// dropped. The null pointers in the lambdas carry only a type, which picks the Schema_EnumBinding
// overload.
void DeclareEnums()
{
	const SchemaEnumBinding* (*const getters[])() = {
		[] { return Schema_EnumBinding(static_cast<EPulseGraphExecutionHistoryFlag*>(nullptr)); },
		&GetEnumBinding_PulseInstructionCode_t,
		&GetEnumBinding_PulseMethodCallMode_t,
		[] { return Schema_EnumBinding(static_cast<PulseCursorExecResult_t*>(nullptr)); },
		&GetEnumBinding_PulseCursorCancelPriority_t,
		&GetEnumBinding_PulseValueType_t,
		&GetEnumBinding_PulseDomainValueType_t,
		&GetEnumBinding_PulseVariableKeysSource_t,
		&GetEnumBinding_PulseApiFeature_t,
		[] { return Schema_EnumBinding(static_cast<PulseBestOutflowRules_t*>(nullptr)); },
	};
	for (auto getter : getters)
		getter();
}

// The classes this library defines; the graph records and cells register through their own declarations.
bool InstallClasses()
{
	// Holds function addresses, so no binding is requested before the loop runs.
	const SchemaClassBinding* (*const getters[])() = {
		&PulseRuntimeChunkIndex_t::Schema_StaticBinding,
		&PulseRuntimeCallInfoIndex_t::Schema_StaticBinding,
		&PulseRuntimeVarIndex_t::Schema_StaticBinding,
		&PulseRuntimeOutputIndex_t::Schema_StaticBinding,
		&PulseRuntimeStateOffset_t::Schema_StaticBinding,
		&PulseRuntimeRegisterIndex_t::Schema_StaticBinding,
		&PulseRuntimeConstantIndex_t::Schema_StaticBinding,
		&PulseRuntimeDomainValueIndex_t::Schema_StaticBinding,
		&PulseRuntimeBlackboardReferenceIndex_t::Schema_StaticBinding,
		&PulseRuntimeCellIndex_t::Schema_StaticBinding,
		&PulseRuntimeInvokeIndex_t::Schema_StaticBinding,
		&PulseDocNodeID_t::Schema_StaticBinding,
		&PulseRuntimeEntrypointIndex_t::Schema_StaticBinding,
		&PulseGraphInstanceID_t::Schema_StaticBinding,
		&PulseCursorID_t::Schema_StaticBinding,
		&PulseCursorYieldToken_t::Schema_StaticBinding,
		&PGDInstruction_t::Schema_StaticBinding,
		&PulseNodeDynamicOutflows_t::Schema_StaticBinding,
		&PulseNodeDynamicOutflows_t::DynamicOutflow_t::Schema_StaticBinding,
	};
	// Stops at the first class without a binding. Bindings obtained before that point are not
	// undone, and Register then fails without raising its count.
	for (auto getter : getters)
		if (!getter())
			return false;
	return true;
}

// Does the module's registration in steps chosen by the pass number: atomics and builtin slots,
// then enums, then classes.
class CSchemaRegistration_pulse_runtime_lib final : public CSchemaRegistrationNode
{
public:
	bool Register(ISchemaSystem* schemaSystem, int pass, CBufferString* /*error*/) override
	{
		if (!schemaSystem)
			return false;
		// The scope is looked up for every pass, though only pass 0 uses it, so a missing module
		// scope fails the enum and class passes too.
		CSchemaSystemTypeScope* scope = schemaSystem->FindTypeScopeForModule(PULSE_RUNTIME_SCHEMA_MODULE);
		if (!scope)
			return false;
		switch (pass)
		{
		case 0:
			FillFixedSlots(scope);
			break;
		case 1:
			DeclareEnums();
			break;
		case 2:
			if (!InstallClasses())
				return false;
			break;
		default:
			break; // the registry keeps its bindings for the life of the process: nothing to withdraw
		}
		// Reached by every pass that did not return early, including the pass numbers that do no
		// work.
		++s_nRegistrations;
		return true;
	}
};

CSchemaRegistration_pulse_runtime_lib s_Registration;
} // namespace

// The node has static storage: the caller gets its address and must not delete it.
CSchemaRegistrationNode* GetPulseRuntimeLibSchemaRegistration()
{
	return &s_Registration;
}

int32 GetPulseRuntimeLibSchemaRegistrationCount()
{
	return s_nRegistrations.load();
}

// Gives the live array, not a copy: entries are null until pass 0 has run, and the same pointer
// shows them once filled.
const CSchemaType* const* GetPulseRuntimeTypeSlots()
{
	return s_TypeSlots;
}

// Looks the scope up afresh on each call. The schema system must already exist, since its pointer
// is used directly.
CSchemaSystemTypeScope* GetPulseRuntimeTypeScope()
{
	return SchemaSystem()->FindTypeScopeForModule(PULSE_RUNTIME_SCHEMA_MODULE);
}

// A null name gives null. For other names the module's scope must exist, because the lookup is
// made straight on it.
const SchemaClassBinding* FindPulseSchemaClass(const char* name)
{
	return name ? GetPulseRuntimeTypeScope()->FindDeclaredClass(name) : nullptr;
}

const SchemaEnumBinding* FindPulseSchemaEnum(const char* name)
{
	return name ? GetPulseRuntimeTypeScope()->FindDeclaredEnum(name) : nullptr;
}
