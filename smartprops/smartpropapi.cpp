// The filter and smart-prop library functions, and the binding records through which graphs call them and the
// expression functions.
#include <smartprops/smartpropapi.h>

#include "smartpropmodelplacement.h"
#include "smartpropschema.h"

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsevariant.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropfilters.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulsemanipulators.h>
#include <smartprops/smartproppulsepickone.h>
#include <smartprops/smartproppulseplaceonpath.h>
#include <smartprops/smartproppulseinstance.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <strings.h>

// Implements the calls that graphs and expressions make: cancelling a flow, adding a model part to
// the output, drawing random numbers and reading evaluation values. A call enters through an
// Invoke function, whose guard checks the instance and the cursor; it then reads its arguments by
// slot number, calls the library function and writes a result, if there is one, under the name
// "retval". Parameter tables, slot numbers and fallback values describe the same arguments in
// different places and have to change together. The records are grouped by library and registered
// once by LinkSmartPropPulseBindings.
SMARTPROP_BEGIN_CLASS(CSmartPropFilterAPI)
static_assert(sizeof(SchemaThisClass) == 1); // a library: functions only
SCHEMA_END_CLASS()
SMARTPROP_BEGIN_CLASS(CSmartPropAPI)
static_assert(sizeof(SchemaThisClass) == 1); // a library: functions only
SCHEMA_END_CLASS()
SMARTPROP_BEGIN_CLASS(CSmartPropExprAPI)
static_assert(sizeof(SchemaThisClass) == 1); // a library: functions only
SCHEMA_END_CLASS()

void CSmartPropFilterAPI::Filter(IPulseHost_Cursor& cursor, bool bContinue)
{
	// A filter has no result: it acts by cancelling the calling cursor, and true leaves the cursor
	// untouched.
	if (!bContinue)
		CancelCursor(cursor);
}

void CSmartPropFilterAPI::FilterProbability(IPulseHost_Cursor& cursor, float flProbability)
{
	// Without an evaluation context the && stops before the probability test, so nothing is
	// dropped and the flow goes on.
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (context && SmartPropProbabilityDrops(*context, flProbability))
		CancelCursor(cursor);
}

void CSmartPropFilterAPI::FilterSurfaceAngle(IPulseHost_Cursor& cursor, float flSurfaceSlopeMin, float flSurfaceSlopeMax)
{
	// As with the probability filter, a cursor without a context passes whatever the range is.
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (context && SmartPropSurfaceAngleDrops(*context, flSurfaceSlopeMin, flSurfaceSlopeMax))
		CancelCursor(cursor);
}

void CSmartPropAPI::AddModel(IPulseHost_Cursor& cursor, const char* pModelResourceName, const Vector& vModelScale,
	const char* pMaterialGroupName, bool bIsDetailObject, float flUniformScale, int32 nLodLevel,
	int32 nDetailObjectFadeLevel)
{
	// The cast gives null both for a null instance and for a graph instance of another class;
	// context and output then stay null too and the call adds nothing.
	auto* instance = dynamic_cast<CPulseGraphInstance_SmartPropEval*>(cursor.GetGraphInstance());
	CSmartPropEvaluationContext* context = instance ? instance->m_pEvaluationContext : nullptr;
	// The part limit is tested before anything is taken from the context, so a call on a full
	// output returns with both material tables still untaken. At SMARTPROP_MAX_PARTS - 1 parts one
	// more is still added.
	CSmartPropPartSet* output = instance ? instance->m_pOutput : nullptr;
	if (!context || !output || output->PartCount() >= SMARTPROP_MAX_PARTS)
		return;

	// A local copy, so the replacement made below for a non-finite transform affects this part
	// only and not the context.
	CTransform t = context->GetTransform();
	// One of the two scale arguments is ignored: a detail object with flUniformScale 2 gets (2, 2,
	// 2) whatever vModelScale says, and other models never look at flUniformScale.
	Vector scale = bIsDetailObject ? Vector{flUniformScale, flUniformScale, flUniformScale} : vModelScale;
	// Both tests run before either value is repaired, because one bad value is enough to change
	// the model while only the bad value itself is replaced.
	const bool transformFinite = smartpropmodel::IsFiniteTransform(t);
	const bool scaleFinite = std::isfinite(scale.x) && std::isfinite(scale.y) && std::isfinite(scale.z);
	CResourceNameTyped model;
	if (!transformFinite || !scaleFinite)
	{
		// The error model stands in for the requested one. With a finite transform and a scale of
		// (1, NaN, 1) it appears at the intended place with scale (1, 1, 1).
		model.SetName("models/dev/error.zmdl");
		// The object's own transform is the first substitute, but it can be non-finite as well, so
		// it is tested before use and a default CTransform is the last resort.
		if (!transformFinite)
			t = smartpropmodel::IsFiniteTransform(context->GetObjectTransform()) ? context->GetObjectTransform() : CTransform();
		if (!scaleFinite)
			scale = Vector{1.0f, 1.0f, 1.0f};
	}
	else
		model.SetName(pModelResourceName ? pModelResourceName : "");

	// Fetched only once a part is certain to be added. The error model receives the same tables as
	// a normal one.
	const int32 tintTable = context->TakeMaterialTintTable();
	const int32 overrideTable = context->TakeMaterialOverrideTable();
	// Both tables are int32, so exchanging them would still compile: the override table goes
	// before the tint table, the reverse of the order in which they were fetched.
	SmartPropPart_t& part = output->AddPart(model, context->GetCurrentDeformerIndex(), overrideTable, tintTable,
		SMARTPROP_DEFORMATION_FULL);
	part.m_ElementPath.CopyFrom(context->GetElementPath());
	part.m_Transform = t;
	part.m_vNonUniformScale = scale;
	part.m_TintColor = context->GetTintColor();

	// The keys carry only what differs from a plain model. With no group, LOD level -1 and no
	// detail flag, none of the three blocks below runs and the keys stay as AddPart left them.
	KeyValues3& keys = part.m_Keys;
	// An empty name and "default" in any letter case both mean that no group is written, so
	// "Default" adds no key.
	if (pMaterialGroupName && *pMaterialGroupName && strcasecmp(pMaterialGroupName, "default") != 0)
	{
		if (!keys.IsTable())
			keys.SetToEmptyTable();
		keys.SetMemberString("materialGroup", pMaterialGroupName, KV3_SUBTYPE_STRING);
	}
	// Negative means no level was chosen and leaves the key out; 0 is a real level and is written.
	if (nLodLevel >= 0)
	{
		// Tested again because the material group may already have made the table; emptying it
		// here without the test would lose that member.
		if (!keys.IsTable())
			keys.SetToEmptyTable();
		keys.SetMemberInt("lodLevel", nLodLevel, KV3_SUBTYPE_INT32);
	}
	if (bIsDetailObject)
	{
		if (!keys.IsTable())
			keys.SetToEmptyTable();
		// The fade level selects a pair of sizes, with the start at index 0 and the end at index
		// 1. Both are written only for detail objects, so the level has no effect on other models.
		const float* fade = smartpropmodel::FadeSizes(nDetailObjectFadeLevel);
		keys.SetMemberBool("detailObject", true);
		keys.SetMemberFloat("detailFadeStartSize", fade[0]);
		keys.SetMemberFloat("detailFadeEndSize", fade[1]);
	}
}

float CSmartPropAPI::RandomFloat(IPulseHost_Cursor& cursor, float flMin, float flMax)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	// Without a context there is nothing to draw from and the lower bound is the answer: a range
	// of 2 to 5 gives 2.
	return context ? context->RandomFloat(flMin, flMax, 0.0f) : flMin;
}

// ---------------------------------------------------------------------------------------------------------------
// Binding records

namespace
{
// Reads one argument by value. A null list, a slot past the end and a slot without storage all
// give `missing`, so with a one-slot list a read of slot 1 gives the fallback.
template <class T>
T ReadSlot(const CPulseArgumentList* in, int32 slot, T missing)
{
	const void* storage = in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	if (!storage)
		return missing;
	// The bytes are copied as they are, so T must be a flat type with exactly the layout of the
	// slot's Pulse type. Strings do not qualify and go through ReadStringSlot.
	T value;
	std::memcpy(static_cast<void*>(&value), storage, sizeof(T));
	return value;
}

template <class T>
void WriteRetval(CPulseArgumentList* out, int32 type, const T& value)
{
	// There is one such static for each T, and it keeps the type given on the first call. Each T
	// must therefore go with a single Pulse type, as float does with PVAL_FLOAT and int32 with
	// PVAL_INT.
	static const CPulseValueFullType s_Type(type);
	// When the caller passed no output list or it yields no slot, the result is dropped and the
	// call still counts as successful.
	if (void* storage = out ? out->GetResultSlot("retval", 0, s_Type) : nullptr)
		std::memcpy(storage, static_cast<const void*>(&value), sizeof(T));
}

PulseBindingParam_t ApiParam(const char* name, int32 type, const PulseBindingMetadata_t* metadata = nullptr, uint16 metadataCount = 0)
{
	// The third argument, the type's detail text, is null here. Parameters that need one, such as
	// a resource type or an enum name, call MakePulseBindingParam directly.
	return MakePulseBindingParam(name, type, nullptr, metadata, metadataCount);
}

template <class T>
PulseBindingParam_t ApiParamWithDefault(const char* name, int32 type, T value, const PulseBindingMetadata_t* metadata = nullptr,
	uint16 metadataCount = 0)
{
	// The default is read through a bare pointer according to m_Type, so the type has to be set
	// first and T has to match it. That is why callers spell out int32(-1) and CUtlString("").
	PulseBindingParam_t param = ApiParam(name, type, metadata, metadataCount);
	param.m_DefaultValue.SetValue(param.m_Type, &value);
	return param;
}

// Every native call of the domain: the instance must carry both its context and its output.
#define SMARTPROP_INVOKE(Name)                                                                                        \
	int32 Invoke##Name(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base*, void*,         \
		CPulseArgumentList* in, uint32, CPulseArgumentList* out)

// Returns -2 before any argument is read or result written when the instance is refused or the
// cursor is null. It also declares `host` for the lines after it, so it cannot be wrapped in a
// block and may stand only once in a function.
#define SMARTPROP_GUARD(qualifiedName)                                                                                \
	(void)in;                                                                                                        \
	(void)out;                                                                                                       \
	if (!GetSmartPropInstanceForCall(instance, qualifiedName) || !cursor)                                           \
		return -2;                                                                                                   \
	IPulseHost_Cursor& host = *cursor;

// ---- CSmartPropFilterAPI ----

const char* const k_ProbabilityText = "0.0 to 1.0 value indicating the probability of this element being evaluated. "
									  "Where a value of 0 means the element will never be evaluated and 1.0 means it "
									  "will always be evaluated";
const char* const k_SlopeMinText =
	"Minimum slope on which the target will be placed. Slope is a [ 0, 180 ] value of the surface normal rotation from up "
	"such that 0 is a horizontal surface (floor), 90 is a vertical surface (wall), 180 is horizontal upside down surface "
	"(ceiling).";
// Each of these arrays has one entry, matching the literal count 1 passed beside it below; a
// second entry would need that count raised.
const PulseBindingMetadata_t k_ContinueMeta[] = {{"MPropertyDescription", "Whether to continue executing"}};
const PulseBindingMetadata_t k_ProbabilityMeta[] = {{"MPropertyDescription", k_ProbabilityText}};
const PulseBindingMetadata_t k_SlopeMinMeta[] = {{"MPropertyDescription", k_SlopeMinText}};
const PulseBindingMetadata_t k_SlopeMaxMeta[] = {{"MPropertyDescription", "Maximum slope on which the target will be placed."}};

const PulseBindingParam_t* FilterParams()
{
	// Built on the first call, with initialization that is safe across threads. The function
	// records hold only this function's address, so types and defaults are not constructed until
	// someone asks for the parameters.
	static const PulseBindingParam_t s_Params[] = {ApiParamWithDefault("bContinue", PVAL_BOOL, true, k_ContinueMeta, 1)};
	return s_Params;
}
const PulseBindingParam_t* FilterProbabilityParams()
{
	// The 0.5 appears again as the fallback in InvokeFilterProbability; if the two differed, an
	// absent argument would behave differently from an untouched one.
	static const PulseBindingParam_t s_Params[] = {ApiParamWithDefault("flProbability", PVAL_FLOAT, 0.5f, k_ProbabilityMeta, 1)};
	return s_Params;
}
const PulseBindingParam_t* FilterSurfaceAngleParams()
{
	// The defaults span the whole 0 to 180 range that the description gives.
	static const PulseBindingParam_t s_Params[] = {ApiParamWithDefault("flSurfaceSlopeMin", PVAL_FLOAT, 0.0f, k_SlopeMinMeta, 1),
		ApiParamWithDefault("flSurfaceSlopeMax", PVAL_FLOAT, 180.0f, k_SlopeMaxMeta, 1)};
	return s_Params;
}

SMARTPROP_INVOKE(Filter)
{
	SMARTPROP_GUARD("CSmartPropFilterAPI::Filter")
	CSmartPropFilterAPI::Filter(host, ReadSlot<bool>(in, 0, true));
	return 0;
}
SMARTPROP_INVOKE(FilterProbability)
{
	SMARTPROP_GUARD("CSmartPropFilterAPI::FilterProbability")
	CSmartPropFilterAPI::FilterProbability(host, ReadSlot<float>(in, 0, 0.5f));
	return 0;
}
// Slot 0 is the minimum and slot 1 the maximum, in the order of the parameter table. A list with
// only the first slot leaves the maximum at 180.
SMARTPROP_INVOKE(FilterSurfaceAngle)
{
	SMARTPROP_GUARD("CSmartPropFilterAPI::FilterSurfaceAngle")
	CSmartPropFilterAPI::FilterSurfaceAngle(host, ReadSlot<float>(in, 0, 0.0f), ReadSlot<float>(in, 1, 180.0f));
	return 0;
}

constexpr uint32 kInvokeContext = 4;

// The records are filled by position. The number before each parameter function must equal the
// entries in its table: 1, 1 and 2 here.
const PulseBindingFunction_t k_FilterFunctions[] = {
	{"CSmartPropFilterAPI::Filter", "Filter", "Filter downstream elements based on a true/false condition", 1, &FilterParams,
		0, nullptr, 0, nullptr, 1, 1, {0, 0}, kInvokeContext, 0, &InvokeFilter},
	{"CSmartPropFilterAPI::FilterProbability", "Filter Probability",
		"Filter downstream elements based on a specified random probability", 1, &FilterProbabilityParams, 0, nullptr, 0,
		nullptr, 1, 1, {0, 0}, kInvokeContext, 0, &InvokeFilterProbability},
	{"CSmartPropFilterAPI::FilterSurfaceAngle", "Filter Surface Angle",
		"Filter downstream elements based on the current surface angle. The surface angle is set based on the initial "
		"placement of the smart prop object, but can also be updated by the Trace to Surface modifier.",
		2, &FilterSurfaceAngleParams, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, kInvokeContext, 0, &InvokeFilterSurfaceAngle},
};

// ---- CSmartPropAPI ----

const PulseBindingParam_t* RandomFloatParams()
{
	// These bounds carry no default, unlike those of the expression version; InvokeApiRandomFloat
	// reads an absent one as 0.
	static const PulseBindingParam_t s_Params[] = {ApiParam("flMin", PVAL_FLOAT), ApiParam("flMax", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* FloatRetval()
{
	// The name must stay "retval", the one WriteRetval asks the output list for. Every record here
	// that returns a float shares this table.
	static const PulseBindingParam_t s_Params[] = {ApiParam("retval", PVAL_FLOAT)};
	return s_Params;
}
const PulseBindingParam_t* IntRetval()
{
	static const PulseBindingParam_t s_Params[] = {ApiParam("retval", PVAL_INT)};
	return s_Params;
}

SMARTPROP_INVOKE(ApiRandomFloat)
{
	SMARTPROP_GUARD("CSmartPropAPI::RandomFloat")
	WriteRetval(out, PVAL_FLOAT, CSmartPropAPI::RandomFloat(host, ReadSlot<float>(in, 0, 0.0f), ReadSlot<float>(in, 1, 0.0f)));
	return 0;
}

const char* ReadStringSlot(const CPulseArgumentList* in, int32 slot, const char* missing)
{
	// The string is read in place instead of copied, so the returned pointer is good only while
	// the slot keeps its value; callers use it within the same call.
	const void* storage = in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	return storage ? static_cast<const CUtlString*>(storage)->Get() : missing;
}

const PulseBindingMetadata_t k_ModelNameMeta[] = {{"MPropertyProvidesEditContextString", "ToolEditContext_ID_ZMDL"}};
// This entry is a name without a value. It is attached to the six parameters after the model name.
const PulseBindingMetadata_t k_AdvancedMeta[] = {{"MPulseAdvanced", nullptr}};

const PulseBindingParam_t* AddModelParams()
{
	// The order here fixes the slot numbers 0 to 6 that InvokeApiAddModel reads, so a parameter
	// inserted in the middle shifts all later reads.
	static const PulseBindingParam_t s_Params[] = {
		MakePulseBindingParam("pModelResourceName", PVAL_RESOURCE_NAME, "zmdl", k_ModelNameMeta, 1),
		ApiParamWithDefault("vModelScale", PVAL_VEC3, Vector{1.0f, 1.0f, 1.0f}, k_AdvancedMeta, 1),
		ApiParamWithDefault("pMaterialGroupName", PVAL_MODEL_MATERIAL_GROUP, CUtlString(""), k_AdvancedMeta, 1),
		ApiParamWithDefault("bIsDetailObject", PVAL_BOOL, false, k_AdvancedMeta, 1),
		ApiParamWithDefault("flUniformScale", PVAL_FLOAT, 1.0f, k_AdvancedMeta, 1),
		ApiParamWithDefault("nLodLevel", PVAL_INT, int32(-1), k_AdvancedMeta, 1),
		[] {
			// Made by hand because the enum's name has to be passed as type detail, which
			// ApiParamWithDefault has no argument for.
			PulseBindingParam_t param =
				MakePulseBindingParam("nDetailObjectFadeLevel", PVAL_SCHEMA_ENUM, "SmartPropDetailFadeLevel_t", k_AdvancedMeta, 1);
			// The default is held as int64 to match the width at which InvokeApiAddModel reads
			// this enum slot; a pointer to a narrower variable would not match that.
			const int64 normal = SMARTPROP_FADE_NORMAL;
			param.m_DefaultValue.SetValue(param.m_Type, &normal);
			return param;
		}(),
	};
	return s_Params;
}

SMARTPROP_INVOKE(ApiAddModel)
{
	SMARTPROP_GUARD("CSmartPropAPI::AddModel")
	const char* model = in ? in->GetSlotResourceNameText(0) : nullptr;
	// The fallbacks repeat the defaults of AddModelParams. The fade level is read at 64 bits and
	// only then narrowed to the int32 that AddModel takes.
	CSmartPropAPI::AddModel(host, model ? model : "", ReadSlot<Vector>(in, 1, Vector{1.0f, 1.0f, 1.0f}), ReadStringSlot(in, 2, ""),
		ReadSlot<bool>(in, 3, false), ReadSlot<float>(in, 4, 1.0f), ReadSlot<int32>(in, 5, -1),
		int32(ReadSlot<int64>(in, 6, SMARTPROP_FADE_NORMAL)));
	return 0;
}

// AddModel works through the output alone and so has 7 parameters and no return value; RandomFloat
// has 2 parameters and one.
const PulseBindingFunction_t k_ApiFunctions[] = {
	{"CSmartPropAPI::AddModel", "Add Model", "", 7, &AddModelParams, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, kInvokeContext,
		0, &InvokeApiAddModel},
	{"CSmartPropAPI::RandomFloat", "Random Float", "", 2, &RandomFloatParams, 1, &FloatRetval, 0, nullptr, 1, 1, {0, 0},
		kInvokeContext, 0, &InvokeApiRandomFloat},
};

// ---- CSmartPropExprAPI: pure value functions, each with the alias expressions know it by ----

#define SMARTPROP_EXPR_NOARGS(Name, Type, Pulse)                                                                      \
	SMARTPROP_INVOKE(Expr##Name)                                                                                      \
	{                                                                                                                \
		SMARTPROP_GUARD("CSmartPropExprAPI::" #Name)                                                                 \
		WriteRetval<Type>(out, Pulse, CSmartPropExprAPI::Name(host));                                                \
		return 0;                                                                                                    \
	}                                                                                                                \
	const PulseBindingMetadata_t k_Alias##Name[] = {{"MPulseExpressionAlias", #Name}};

// Each line creates an Invoke function and an alias array from the same name, for example
// InvokeExprInstanceCount and k_AliasInstanceCount. SMARTPROP_EXPR_RECORD pastes those names
// together again, so a new function needs a line both here and in k_ExprFunctions.
SMARTPROP_EXPR_NOARGS(InstanceCount, int32, PVAL_INT)
SMARTPROP_EXPR_NOARGS(InstanceIndex, int32, PVAL_INT)
SMARTPROP_EXPR_NOARGS(EvaluationDepth, int32, PVAL_INT)
SMARTPROP_EXPR_NOARGS(MaxEvaluationDepth, int32, PVAL_INT)
SMARTPROP_EXPR_NOARGS(PathParameter, float, PVAL_FLOAT)
SMARTPROP_EXPR_NOARGS(LinearScale, float, PVAL_FLOAT)
SMARTPROP_EXPR_NOARGS(LineLength, float, PVAL_FLOAT)

SMARTPROP_INVOKE(ExprRandomFloat)
{
	SMARTPROP_GUARD("CSmartPropExprAPI::RandomFloat")
	WriteRetval(out, PVAL_FLOAT, CSmartPropExprAPI::RandomFloat(host, ReadSlot<float>(in, 0, 0.0f), ReadSlot<float>(in, 1, 0.0f)));
	return 0;
}
SMARTPROP_INVOKE(ExprRandomInt)
{
	// Absent bounds are read as 0, the same as the defaults in ExprRandomIntParams.
	SMARTPROP_GUARD("CSmartPropExprAPI::RandomInt")
	WriteRetval(out, PVAL_INT, CSmartPropExprAPI::RandomInt(host, ReadSlot<int32>(in, 0, 0), ReadSlot<int32>(in, 1, 0)));
	return 0;
}
// Written out because the macro above covers only functions without arguments; the text is the
// name an expression uses.
const PulseBindingMetadata_t k_AliasRandomFloat[] = {{"MPulseExpressionAlias", "RandomFloat"}};
const PulseBindingMetadata_t k_AliasRandomInt[] = {{"MPulseExpressionAlias", "RandomInt"}};

const PulseBindingParam_t* ExprRandomFloatParams()
{
	static const PulseBindingParam_t s_Params[] = {ApiParamWithDefault("flMin", PVAL_FLOAT, 0.0f), ApiParamWithDefault("flMax", PVAL_FLOAT, 0.0f)};
	return s_Params;
}
const PulseBindingParam_t* ExprRandomIntParams()
{
	static const PulseBindingParam_t s_Params[] = {ApiParamWithDefault("nMin", PVAL_INT, int32(0)), ApiParamWithDefault("nMax", PVAL_INT, int32(0))};
	return s_Params;
}

// Retval is the name of a table function, IntRetval or FloatRetval, and must agree with the type
// the Invoke function writes. The record states 0 parameters and 1 return value.
#define SMARTPROP_EXPR_RECORD(Name, Display, Retval)                                                                  \
	{"CSmartPropExprAPI::" #Name, Display, "", 0, nullptr, 1, &Retval, 1, k_Alias##Name, 1, 0, {0, 0}, kInvokeContext, 0, \
		&InvokeExpr##Name}

const PulseBindingFunction_t k_ExprFunctions[] = {
	SMARTPROP_EXPR_RECORD(InstanceCount, "Instance Count", IntRetval),
	SMARTPROP_EXPR_RECORD(InstanceIndex, "Instance Index", IntRetval),
	SMARTPROP_EXPR_RECORD(EvaluationDepth, "Evaluation Depth", IntRetval),
	SMARTPROP_EXPR_RECORD(MaxEvaluationDepth, "Max Evaluation Depth", IntRetval),
	SMARTPROP_EXPR_RECORD(PathParameter, "Path Parameter", FloatRetval),
	SMARTPROP_EXPR_RECORD(LinearScale, "Linear Scale", FloatRetval),
	SMARTPROP_EXPR_RECORD(LineLength, "Line Length", FloatRetval),
	{"CSmartPropExprAPI::RandomFloat", "Random Float", "", 2, &ExprRandomFloatParams, 1, &FloatRetval, 1, k_AliasRandomFloat,
		1, 0, {0, 0}, kInvokeContext, 0, &InvokeExprRandomFloat},
	{"CSmartPropExprAPI::RandomInt", "Random Int", "", 2, &ExprRandomIntParams, 1, &IntRetval, 1, k_AliasRandomInt, 1, 0,
		{0, 0}, kInvokeContext, 0, &InvokeExprRandomInt},
};

// Valid only for true arrays, since a pointer would give a wrong count. Taking the counts from the
// tables keeps them right when a record is added: 2, 3 and 9 at present.
#define SMARTPROP_COUNT(a) int32(sizeof(a) / sizeof((a)[0]))
// Registration is handed the address of each record, which is why these are writable objects with
// static lifetime and not temporaries or constants.
PulseBindingClass_t s_Libraries[] = {
	{nullptr, "SmartPropEval", 0, SMARTPROP_COUNT(k_ApiFunctions), k_ApiFunctions, {nullptr, nullptr}, "CSmartPropAPI", 0, 0},
	{nullptr, "SmartPropEval", 0, SMARTPROP_COUNT(k_FilterFunctions), k_FilterFunctions, {nullptr, nullptr},
		"CSmartPropFilterAPI", 0, 0},
	{nullptr, "SmartPropEval", 0, SMARTPROP_COUNT(k_ExprFunctions), k_ExprFunctions, {nullptr, nullptr}, "CSmartPropExprAPI",
		0, 0},
};
#undef SMARTPROP_COUNT
} // namespace

// The operation and material-replacement libraries live beside their functions.
void LinkSmartPropOperationLibraries();
const PulseBindingClass_t* FindSmartPropOperationLibrary(const char* className);

void LinkSmartPropPulseBindings()
{
	// Later calls do nothing, and a thread that arrives during the first call waits until it has
	// finished, so no record is registered twice.
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// Taken by reference so that the address registered is that of the array element and not
		// of a loop copy.
		for (PulseBindingClass_t& record : s_Libraries)
			RegisterPulseBindingClass(&record);
		LinkSmartPropOperationLibraries();
		LinkSmartPropPulsePickOneCells();
		LinkSmartPropPulseManipulatorCells();
		LinkSmartPropPulsePlaceOnPathCells();
	});
}

const PulseBindingClass_t* GetSmartPropLibraryBinding(const char* className)
{
	// Names are compared exactly, including letter case. A null name matches nothing here and is
	// passed on to the operation libraries like any other unmatched name. The search reads the
	// array itself, so it finds these three libraries even before they are registered.
	for (const PulseBindingClass_t& record : s_Libraries)
		if (className && std::strcmp(record.m_pszClassName, className) == 0)
			return &record;
	return FindSmartPropOperationLibrary(className);
}
