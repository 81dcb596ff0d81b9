// Start-up registrations of the smart-prop unit, in the order of static initialisation of this file.
#include <smartprops/smartpropregistration.h>

#include "smartpropclasslists.h"
#include "smartpropschemalists.h"

#include <appframework/convar.h>
#include <appframework/moduleexports.h>
#include <plinth0/color.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsetransferinterfaces.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproproot.h>

#include <atomic>

namespace
{
// 1. The logging channel (nothing of the unit logs to it).
const LoggingChannelID_t s_PhysicsChannel =
	LoggingSystem_RegisterLoggingChannel("Physics", nullptr, 0, 2, Color(128, 255, 128, 255));

// 2. Pulse type bindings: enums by schema name with their enumerator signature, resource handles and names.
template <class E>
CPulseValueFullType MakeEnumType()
{
	// The null pointer only picks the Schema_EnumBinding overload for E by its type. An enum that
	// yields no binding still gets a PVAL_SCHEMA_ENUM type, with an empty name.
	const SchemaEnumBinding* binding = Schema_EnumBinding(static_cast<E*>(nullptr));
	return CPulseValueFullType(PVAL_SCHEMA_ENUM, binding ? binding->m_pszName : "");
}

template <class E>
int32 MakeEnumSignature()
{
	// The hash is computed when the callback is called, not when the table row is made, so
	// building s_TypeBindings needs no enum binding.
	return int32(ComputeSchemaEnumHash(Schema_EnumBinding(static_cast<E*>(nullptr))));
}

int32 NoSignature()
{
	// Resource types have no enumerators to hash, so the four resource rows share this constant.
	return 0;
}

CPulseValueFullType MakeModelHandle()
{
	return CPulseValueFullType(PVAL_RESOURCE, "zmdl");
}
CPulseValueFullType MakeMaterialHandle()
{
	return CPulseValueFullType(PVAL_RESOURCE, "zmat");
}
CPulseValueFullType MakeModelName()
{
	return CPulseValueFullType(PVAL_RESOURCE_NAME, "zmdl");
}
CPulseValueFullType MakeMaterialName()
{
	return CPulseValueFullType(PVAL_RESOURCE_NAME, "zmat");
}

template <class E>
constexpr PulseTypeRegistrationNode_t EnumBinding()
{
	// The row holds function addresses instead of finished values, so the table can be set up at
	// compile time and the schema calls run only when a callback is invoked.
	return PulseTypeRegistrationNode_t{&MakeEnumType<E>, &MakeEnumSignature<E>, nullptr};
}

// The row order is the index that GetSmartPropPulseTypeBinding takes: 0 is
// ConfigurationHandleShape_t, 14 the "zmdl" handle and 19 TraceNoHitResult_t. The array is not
// const because both the registration and that getter hand out pointers to mutable nodes.
PulseTypeRegistrationNode_t s_TypeBindings[] = {
	EnumBinding<ConfigurationHandleShape_t>(),
	EnumBinding<PickMode_t>(),
	EnumBinding<PulseCursorCancelPriority_t>(),
	EnumBinding<ScaleMode_t>(),
	EnumBinding<SmartPropChoiceSelectionMode_t>(),
	EnumBinding<SmartPropColorSelectionMode_t>(),
	EnumBinding<SmartPropDetailFadeLevel_t>(),
	EnumBinding<SmartPropDirection_t>(),
	EnumBinding<SmartPropDistributionMode_t>(),
	EnumBinding<SmartPropGridOriginBasis_t>(),
	EnumBinding<SmartPropGridPlacementMode_t>(),
	EnumBinding<SmartPropPathPositions_t>(),
	EnumBinding<SmartPropRadiusPlacementMode_t>(),
	EnumBinding<SmartPropSpace_t>(),
	{&MakeModelHandle, &NoSignature, nullptr},
	{&MakeMaterialHandle, &NoSignature, nullptr},
	{&MakeModelName, &NoSignature, nullptr},
	{&MakeMaterialName, &NoSignature, nullptr},
	EnumBinding<ApplyColorMode_t>(),
	EnumBinding<TraceNoHitResult_t>(),
};
constexpr int kTypeBindingCount = int(sizeof(s_TypeBindings) / sizeof(s_TypeBindings[0]));
// Fourteen enums stand before the resource rows and two after them, so 14 + 2 + 4 = 20. Only the
// total is checked, so a new row needs both the number and the message updated.
static_assert(kTypeBindingCount == 20, "the unit binds 16 enums and 4 resource types");

// The lambda runs once, while this file's globals are initialised, and its purpose is the
// registration; the bool merely gives it something to initialise.
const bool s_TypeBindingsLinked = [] {
	// The loop variable must stay a reference: a copy would register the address of a local that
	// is gone after each turn.
	for (PulseTypeRegistrationNode_t& node : s_TypeBindings)
		RegisterPulseBindingType(&node);
	return true;
}();

// 3. The console variable.
struct ConVars_t
{
	ConVarHandle m_PrintTimings;
	ConVars_t()
	{
		// The handle gets the invalid id and its bool type before RegisterConVar is given its
		// address.
		m_PrintTimings.Init(CONVAR_INVALID_ID, EConVarType_Bool);
		ConVarSetup_t setup;
		setup.m_eType = EConVarType_Bool;
		setup.m_bHasDefault = true;
		// A zero default means false, so timings are off until the variable is set.
		setup.m_DefaultValue[0] = 0;
		RegisterConVar(&m_PrintTimings, "smartprop_print_timings", 0, nullptr, setup);
	}
};
ConVars_t s_ConVars;

// 4. The schema registration node.
std::atomic<int32> s_RegistrationCalls{0};

class CSchemaRegistration_smartprops final : public CSchemaRegistrationNode
{
public:
	// The schema system and error arguments are ignored and the result is always true. Only the
	// type declarations depend on the pass; everything after them runs again on each call.
	bool Register(ISchemaSystem* /*schemaSystem*/, int pass, CBufferString* /*error*/) override
	{
		// The opaque types with their editors and the enum attribute classes come first; the bindings install
		// themselves in the global scope when first built, and this makes sure every class and enum of the unit
		// is there by the time the frame asks.
		if (pass == 0)
			DeclareSmartPropSchemaTypes();
		// The returned bindings are dropped, because asking for each index is what gets the enum
		// built.
		for (int i = 0; i < GetSmartPropSchemaEnumCount(); ++i)
			GetSmartPropSchemaEnum(i);
		// These nine classes are requested one by one; the layout, operation and filter families
		// follow through functions of their own.
		CSmartPropRoot::Schema_StaticBinding();
		CSmartPropElement_Group::Schema_StaticBinding();
		CSmartPropElement_ModifyState::Schema_StaticBinding();
		CSmartPropElement_Model::Schema_StaticBinding();
		CSmartPropElement_SmartProp::Schema_StaticBinding();
		CSmartPropModifier::Schema_StaticBinding();
		CSmartPropSelectionCriteria::Schema_StaticBinding();
		CSmartPropChoice::Schema_StaticBinding();
		CSmartPropChoiceOption::Schema_StaticBinding();
		RegisterSmartPropLayoutClasses();
		RegisterSmartPropOperationClasses();
		RegisterSmartPropFilterClasses();
		// Counts calls, not completed registrations, so running two passes adds 2.
		// GetSmartPropSchemaRegistrationCalls reads it back.
		s_RegistrationCalls.fetch_add(1);
		return true;
	}
};
CSchemaRegistration_smartprops s_SchemaRegistration;

// 5. Name tables of the Pulse registration records.
const char* const k_DomainCells[] = {"CSmartPropPulse_Group", "CSmartPropPulse_SmartProp", "CSmartPropPulse_FitOnLine",
	"CSmartPropPulse_CreateLocator", "CSmartPropPulse_CreateRotator", "CSmartPropPulse_CreateSizer",
	"CSmartPropPulse_PickOneSelector", "CSmartPropPulse_PlaceInSphere", "CSmartPropPulse_PlaceOnPath",
	"CSmartPropPulse_BaseQueryableFlow"};
const char* const k_BaseDomainCells[] = {"CSmartPropPulse_SelectionEndCap", "CSmartPropPulse_SelectionLinearLength",
	"CSmartPropPulse_SelectionChoiceWeight", "CSmartPropPulse_CriteriaPathPosition"};
const char* const k_ApiMethods[] = {"AddModel", "RandomFloat"};
const char* const k_FilterMethods[] = {"Filter", "FilterProbability", "FilterSurfaceAngle"};
const char* const k_OperationMethods[] = {"ResetScale", "SetPosition", "Translate", "Rotate", "Scale", "RandomOffset",
	"RandomRotation", "RandomScale", "TraceInDirection", "SetTintColor"};
const char* const k_MaterialMethods[] = {"ClearMaterialOverrides", "AddMaterialOverride"};
const char* const k_ExprMethods[] = {"InstanceCount", "InstanceIndex", "EvaluationDepth", "MaxEvaluationDepth",
	"PathParameter", "LinearScale", "LineLength", "RandomFloat", "RandomInt"};
// Takes the element count from the array itself, giving 10 for k_OperationMethods and 9 for
// k_ExprMethods. It must be given a real array, since a pointer would compile and yield a wrong
// number.
#define SMARTPROP_COUNT(a) int(sizeof(a) / sizeof((a)[0]))
// The rows point at the name tables above, which live as long as the program, so records can be
// passed around without copying the names.
const SmartPropPulseLibrary_t k_Libraries[] = {
	{"CSmartPropAPI", k_ApiMethods, SMARTPROP_COUNT(k_ApiMethods)},
	{"CSmartPropFilterAPI", k_FilterMethods, SMARTPROP_COUNT(k_FilterMethods)},
	{"CSmartPropOperationAPI", k_OperationMethods, SMARTPROP_COUNT(k_OperationMethods)},
	{"CSmartPropOperation_MaterialReplacementAPI", k_MaterialMethods, SMARTPROP_COUNT(k_MaterialMethods)},
	{"CSmartPropExprAPI", k_ExprMethods, SMARTPROP_COUNT(k_ExprMethods)},
};
// Initialised by position, with each table followed by its count. Most members are plain strings,
// so two swapped names would still compile.
const SmartPropPulseRegistrations_t k_PulseRegistrations = {"SmartPropEval", "Smart Prop", "Experimental - please ignore",
	"CPulseExecCursor", "CPulseGraphInstance_SmartPropEval", k_DomainCells, SMARTPROP_COUNT(k_DomainCells),
	k_BaseDomainCells, SMARTPROP_COUNT(k_BaseDomainCells), "CBasePulseGraphInstance", k_Libraries,
	SMARTPROP_COUNT(k_Libraries)};
#undef SMARTPROP_COUNT
} // namespace

LoggingChannelID_t GetSmartPropPhysicsLogChannel()
{
	// Set during this file's static initialisation, so a global in another file must not count on
	// it while being initialised itself; that order is not fixed.
	return s_PhysicsChannel;
}

const ConVarHandle& GetSmartPropPrintTimingsConVar()
{
	return s_ConVars.m_PrintTimings;
}

bool SmartPropPrintTimings()
{
	// Reads slot 0 afresh on each call, so a changed value takes effect at once. A null value
	// pointer counts as timings being off.
	const void* value = s_ConVars.m_PrintTimings.GetValuePtr(0);
	return value && *static_cast<const bool*>(value);
}

CSchemaRegistrationNode* GetSmartPropSchemaRegistration()
{
	return &s_SchemaRegistration;
}

int32 GetSmartPropSchemaRegistrationCalls()
{
	return s_RegistrationCalls.load();
}

int GetSmartPropPulseTypeBindingCount()
{
	return kTypeBindingCount;
}

PulseTypeRegistrationNode_t* GetSmartPropPulseTypeBinding(int index)
{
	// With 20 rows, indices 0 to 19 give a node, while -1 and 20 give null, so a caller can walk
	// the table until it gets null.
	return index >= 0 && index < kTypeBindingCount ? &s_TypeBindings[index] : nullptr;
}

const SmartPropPulseRegistrations_t& GetSmartPropPulseRegistrations()
{
	return k_PulseRegistrations;
}
