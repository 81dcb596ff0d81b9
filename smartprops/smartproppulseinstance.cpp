// The smart-prop graph instance, the cursor functions around element scopes and the expression functions.
#include <smartprops/smartproppulseinstance.h>

#include "smartpropschema.h"

#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>
#include <schemasystem/schemasystem.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproptypes.h>

// Connects Pulse graphs to a running smart-prop evaluation. The SmartPropEval domain and its class
// records are registered during static initialization, and the domain's factory makes the
// instances. An instance carries the evaluation context and output, and cells and expression
// functions reach the context by going from cursor to instance. Without a context the expression
// functions give fallback values and the outflow helpers do nothing. The last part translates
// Pulse value types into smart-prop variable kinds and parameter descriptions.
SMARTPROP_BEGIN_CLASS(CPulseGraphInstance_SmartPropEval)
	SCHEMA_BASE(CBasePulseGraphInstance)
	SCHEMA_CLASS_FLAGS(0, SCHEMA_CF_ALLOW_ALLOC) // made by the evaluation, never by name
SCHEMA_END_CLASS()

bool CPulseGraphInstance_SmartPropEval::IsDomainSupported(const PulseSymbol_t& domain) const
{
	static const PulseSymbol_t s_Own = MakePulseSymbol("SmartPropEval");
	// The comparison uses the case-insensitive half of the symbol, so "smartpropeval" is accepted
	// too. Other domains are left to the base class.
	if (domain.m_CaseInsensitive == s_Own.m_CaseInsensitive)
		return true;
	return CBasePulseGraphInstance::IsDomainSupported(domain);
}

PulseSymbol_t CPulseGraphInstance_SmartPropEval::GetDomainIdentifier()
{
	static const PulseSymbol_t s_Own = MakePulseSymbol("SmartPropEval");
	return s_Own;
}

namespace
{
// The instance is allocated with new and no pointer is kept here, so ownership passes to the
// caller. Its context and output have to be set before GetSmartPropInstanceForCall accepts it.
CBasePulseGraphInstance* CreateSmartPropEvalInstance()
{
	return new CPulseGraphInstance_SmartPropEval();
}

PulseDomainRegistration_t s_DomainRegistration{nullptr, "SmartPropEval", "Smart Prop", "Experimental - please ignore",
	"CPulseExecCursor", PULSE_DOMAIN_SCOPE_RESOURCE_COMPILER};
const SmartPropEvalDomain_t s_Domain{&s_DomainRegistration, &CreateSmartPropEvalInstance};

// The domain class in the registry, and its one graph method: the entry point the host runs; the graph supplies the
// body, so the record has no invoke function.
const PulseBindingMetadata_t k_EvaluateMetadata[] = {{"MPropertyDescription", "Called to invoke the graph"}};
const PulseBindingFunction_t k_DomainMethods[] = {{"CPulseGraphInstance_SmartPropEval::Evaluate", "Evaluate", "", 0,
	nullptr, 0, nullptr, 1, k_EvaluateMetadata, 0, 0, {0, 0}, 0, 0, nullptr}};
PulseBindingClass_t s_DomainClass{nullptr, "SmartPropEval", 0, 0, nullptr, {nullptr, nullptr},
	"CPulseGraphInstance_SmartPropEval", 0, 1};
// A second record under the same class name: the one above carries no functions, this one carries
// the Evaluate entry.
PulseBindingClass_t s_DomainMethodClass{nullptr, "SmartPropEval", 0, 1, k_DomainMethods, {nullptr, nullptr},
	"CPulseGraphInstance_SmartPropEval", 0, 1};

// Objects in one source file are initialized from top to bottom, so this has to stay below the
// records it registers. The bool exists to give the lambda a place to run before main code asks
// for the domain.
const bool s_DomainLinked = [] {
	LinkPulseDomainRegistration(&s_DomainRegistration);
	RegisterPulseBindingClass(&s_DomainClass);
	RegisterPulseBindingClass(&s_DomainMethodClass);
	return true;
}();
} // namespace

const SmartPropEvalDomain_t& GetSmartPropEvalDomain()
{
	(void)s_DomainLinked;
	return s_Domain;
}

// Gate for the cells' invoke functions: the instance must be of the smart-prop type and have both
// context and output. A null instance fails the cast and takes the same path, with a warning that
// names the calling function.
CPulseGraphInstance_SmartPropEval* GetSmartPropInstanceForCall(CBasePulseGraphInstance* instance, const char* function)
{
	auto* smartProp = dynamic_cast<CPulseGraphInstance_SmartPropEval*>(instance);
	if (smartProp && smartProp->m_pEvaluationContext && smartProp->m_pOutput)
		return smartProp;
	Log_Warning(GetPulseLogChannel(), "%s: no smart-prop evaluation context or output\n", function ? function : "");
	return nullptr;
}

// Looser than GetSmartPropInstanceForCall: an output is not required and nothing is logged. Null
// is a normal result that callers have to test for.
CSmartPropEvaluationContext* GetCursorEvaluationContext(IPulseHost_Cursor& cursor)
{
	CBasePulseGraphInstance* instance = cursor.GetGraphInstance();
	auto* smartProp = dynamic_cast<CPulseGraphInstance_SmartPropEval*>(instance);
	return smartProp ? smartProp->m_pEvaluationContext : nullptr;
}

void RunOutflowInElementScopeWithId(IPulseHost_Cursor& cursor, int32 elementId, const CPulse_OutflowConnection& outflow)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return;
	// The scope has to be a named local. It then lives until the function returns and surrounds
	// the cursor start below, while a temporary would be destroyed before the outflow ran.
	CSmartPropElementScope scope(*context, elementId, true);
	cursor.StartCursorAtOutflow(outflow, nullptr, nullptr);
}

void RunOutflowInElementScope(IPulseHost_Cursor& cursor, const SmartPropPulseOutflow_t& outflow)
{
	RunOutflowInElementScopeWithId(cursor, outflow.m_nElementID, outflow.m_Outflow);
}

void CancelCursor(IPulseHost_Cursor& cursor)
{
	cursor.CompleteCursor(PulseCursorExecResult_t::Canceled);
}

// ---- expression functions ----

namespace
{
// Without a smart-prop instance the functions read the values an evaluation starts with.
const SmartPropLayoutValues_t& LayoutOf(IPulseHost_Cursor& cursor)
{
	// Returned by reference, so the fallback needs static storage. A plain local would be gone
	// before the caller read a field from it.
	static const SmartPropLayoutValues_t s_None;
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	return context ? context->GetLayoutValues() : s_None;
}
} // namespace

int32 CSmartPropExprAPI::InstanceCount(IPulseHost_Cursor& cursor) { return LayoutOf(cursor).m_nInstanceCount; }
int32 CSmartPropExprAPI::InstanceIndex(IPulseHost_Cursor& cursor) { return LayoutOf(cursor).m_nInstanceIndex; }
float CSmartPropExprAPI::PathParameter(IPulseHost_Cursor& cursor) { return LayoutOf(cursor).m_flPathParameter; }
float CSmartPropExprAPI::LinearScale(IPulseHost_Cursor& cursor) { return LayoutOf(cursor).m_flLinearScale; }
float CSmartPropExprAPI::LineLength(IPulseHost_Cursor& cursor) { return LayoutOf(cursor).m_flLineLength; }

// Both depth functions give 0 without a context, so a graph test of depth below maximum is then
// false, as 0 < 0.
int32 CSmartPropExprAPI::EvaluationDepth(IPulseHost_Cursor& cursor)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	return context ? context->GetEvaluationDepth() : 0;
}

int32 CSmartPropExprAPI::MaxEvaluationDepth(IPulseHost_Cursor& cursor)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	return context ? context->GetMaxEvaluationDepth() : 0;
}

float CSmartPropExprAPI::RandomFloat(IPulseHost_Cursor& cursor, float flMin, float flMax)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	// Without a context nothing is drawn and the lower bound comes back: a range of 2 to 5 gives
	// 2.
	return context ? context->RandomFloat(flMin, flMax, 0.0f) : flMin;
}

int32 CSmartPropExprAPI::RandomInt(IPulseHost_Cursor& cursor, int32 nMin, int32 nMax)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	return context ? context->RandomInt(nMin, nMax) : nMin;
}

// ---- Pulse types as smart-prop variable types ----

void GetSmartPropVariableTypeOfPulseType(const CPulseValueFullType& type, int32* kind, int32* valueType, CUtlString* enumName)
{
	// The outputs start as kind -1 and value type 0, which is what an unsupported type leaves
	// behind. kind and valueType must not be null, enumName may be.
	struct Row_t
	{
		int32 m_nPulseType;
		int32 m_nKind;
		int32 m_nValueType;
	};
	// Resource names have no row because their kind depends on the subtype, which is handled
	// before the search. As an example, PVAL_VEC3 yields kind 0 and value type 6.
	static const Row_t k_Rows[] = {
		{PVAL_BOOL, 0, 2},
		{PVAL_INT, 0, 3},
		{PVAL_FLOAT, 0, 4},
		{PVAL_STRING, 0, 1},
		{PVAL_VEC2, 0, 5},
		{PVAL_VEC3, 0, 6},
		{PVAL_QANGLE, 0, 9},
		{PVAL_VEC4, 0, 7},
		{PVAL_COLOR_RGB, 0, 8},
		{PVAL_MODEL_MATERIAL_GROUP, 1, 1},
		{PVAL_SCHEMA_ENUM, 4, 1},
	};
	*kind = -1;
	*valueType = 0;
	// Cleared up front, so a string reused by the caller does not keep the enum name of an earlier
	// type.
	if (enumName)
		enumName->Set("");
	const int32 pulseType = type.GetType();
	if (pulseType == PVAL_RESOURCE_NAME)
	{
		// The resource type compares as a case-sensitive symbol.
		const CGlobalSymbolCaseSensitive subType = type.GetSubType();
		if (subType == MakeGlobalSymbolCaseSensitive("zmdl"))
			*kind = 2;
		else if (subType == MakeGlobalSymbolCaseSensitive("zmat"))
			*kind = 3;
		// The value type is set just for a recognized resource. "zmdl" gives 2 and 1, "zmat" gives
		// 3 and 1, and another resource type stays at -1 and 0.
		if (*kind >= 0)
			*valueType = 1;
		return;
	}
	for (const Row_t& row : k_Rows)
	{
		if (row.m_nPulseType != pulseType)
			continue;
		*kind = row.m_nKind;
		*valueType = row.m_nValueType;
		// For an enum the subtype holds the name of the schema enum, which
		// DescribePulseTypeAsSmartPropParameter uses for its lookup.
		if (pulseType == PVAL_SCHEMA_ENUM && enumName)
			enumName->Set(type.GetSubType().String());
		return;
	}
}

// Kind and data type are overwritten, but enum options are appended, so names already in the
// caller's description stay in front of the new ones.
void DescribePulseTypeAsSmartPropParameter(const CPulseValueFullType& type, SmartPropParameterDesc_t* desc)
{
	int32 kind, valueType;
	CUtlString enumName;
	GetSmartPropVariableTypeOfPulseType(type, &kind, &valueType, &enumName);
	desc->m_nKind = kind;
	desc->m_nDataType = valueType;
	if (type.GetType() != PVAL_SCHEMA_ENUM)
		return;
	const SchemaEnumBinding* binding = SchemaSystem()->GlobalTypeScope()->FindDeclaredEnum(enumName.Get() ? enumName.Get() : "");
	if (!binding)
	{
		// The table had already set kind 4 for the enum. An enum the schema system does not know
		// is put back to -1 and 0, like an unsupported type.
		desc->m_nKind = -1;
		desc->m_nDataType = 0;
		return;
	}
	for (int i = 0; i < binding->m_nEnumeratorCount; ++i)
	{
		const SchemaEnumeratorInfoData_t& e = binding->m_pEnumerators[i];
		const SchemaMetadataSetData_t meta{e.m_nMetadataCount, e.m_pMetadata};
		if (HasSchemaMetadata(meta, "MPropertySuppressEnumerator"))
			continue;
		const char* friendly = static_cast<const char*>(FindSchemaMetadata(meta, "MPropertyFriendlyName"));
		// Names and display names are added in pairs after the suppression test, so an index means
		// the same option in both lists even when enumerators were skipped. Without a friendly
		// name the plain name fills both.
		desc->m_OptionNames.AddToTail(CUtlString(e.m_pszName));
		desc->m_OptionDisplayNames.AddToTail(CUtlString(friendly ? friendly : e.m_pszName));
	}
}
