// Filters: their element-form tests, stored forms and Pulse forms.
#include <smartprops/smartpropfilters.h>

#include "operationtransfer.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropevaluator.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartproptransfer.h>

#include <algorithm>
#include <cmath>

// Describes the abstract base that the filter kinds below name as their parent. The static_assert
// breaks the build if the base loses its last pure virtual method and could be created by itself.
SMARTPROP_BEGIN_CLASS(CSmartPropFilter)
	SCHEMA_BASE(CSmartPropModifier)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropFilter::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataBase", nullptr))
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

SMARTPROP_OPERATION_BINDING(CSmartPropFilter_Probability, CSmartPropFilter, "Filter", "Filter: Probability",
	"Causes the parent element to only be evaluated with a specified random probability.")
SMARTPROP_OPERATION_BINDING(CSmartPropFilter_SurfaceAngle, CSmartPropFilter, "Filter", "Filter: Surface Angles",
	"Allows the parent element to be conditionally evaluated base on the current surface angle. The surface angle is "
	"set based on the initial placement of the smart prop object, but can also be updated by the Trace to Surface "
	"modifier.")
SMARTPROP_OPERATION_BINDING(CSmartPropFilter_Expression, CSmartPropFilter, "Filter", "Filter: Expression",
	"Evaluates the specified expression, if the result of the expression is false evaluation of the element is stopped.")
SMARTPROP_OPERATION_BINDING(CSmartPropFilter_VariableValue, CSmartPropFilter, "Filter", "Filter: Variable Value",
	"Compares the current value of a variable to the specified value. If the comparison is false the element "
	"evaluation is stopped.")
SMARTPROP_OPERATION_BINDING(CSmartPropFilter_SurfaceProperties, CSmartPropFilter, "Filter", "Filter: Surface Properties",
	"Allows the parent element to be conditionally evaluated based on surface properties.")
SMARTPROP_OPERATION_BINDING(CSmartPropFilter_MaterialAttributes, CSmartPropFilter, "Filter", "Filter: Material Attributes",
	"Allows the parent element to be conditionally evaluated based on attributes assigned to the surface material.")

void RegisterSmartPropFilterClasses()
{
	// A new filter kind needs its line here besides its SMARTPROP_OPERATION_BINDING above and its
	// SMARTPROP_FILTER_TRANSFER below.
	CSmartPropFilter::Schema_StaticBinding();
	CSmartPropFilter_Probability::Schema_StaticBinding();
	CSmartPropFilter_SurfaceAngle::Schema_StaticBinding();
	CSmartPropFilter_Expression::Schema_StaticBinding();
	CSmartPropFilter_VariableValue::Schema_StaticBinding();
	CSmartPropFilter_SurfaceProperties::Schema_StaticBinding();
	CSmartPropFilter_MaterialAttributes::Schema_StaticBinding();
}

// ---------------------------------------------------------------------------------------------------------------
// Shared rules

bool SmartPropProbabilityDrops(CSmartPropEvaluationContext& context, float probability)
{
	// The two certain cases return without touching the random stream, so a filter at 1 or 0 does
	// not shift the draws of whatever is evaluated after it.
	if (probability >= 1.0f)
		return false;
	if (probability <= 0.0f)
		return true;
	// Drops when the draw lies above the probability: at 0.25 a draw of 0.6 drops the element and
	// 0.1 keeps it. A NaN probability gets this far, uses up a draw and keeps the element, since
	// the comparison is false.
	return probability < context.RandomUnitFloat();
}

bool SmartPropSurfaceAngleDrops(const CSmartPropEvaluationContext& context, float minDegrees, float maxDegrees)
{
	// The full range of 0 to 180 degrees filters nothing, so the normal is not read. The negated
	// tests also treat a NaN bound as no limit.
	if (!(minDegrees > 0.0f) && !(maxDegrees < 180.0f))
		return false;
	// Rounding can leave a unit normal with z slightly above 1. Unclamped, 1.0000001 would exceed
	// cos(0) = 1 and a flat surface would fail a minimum of 0.
	const float z = std::clamp(context.GetSurfaceNormal().z, -1.0f, 1.0f);
	// For a unit normal, z is the cosine of its angle to the up axis. Cosine falls as the angle
	// grows from 0 to 180 degrees, so the maximum angle gives the lower limit on z and the minimum
	// angle the upper one. With 0 to 45 degrees the limits are about 0.707 and 1: z = 0.5 (60
	// degrees) is dropped, z = 0.9 (about 26 degrees) is kept. The factor is pi / 180.
	return std::cos(maxDegrees * 0.017453292f) > z || z > std::cos(minDegrees * 0.017453292f);
}

bool SmartPropKV3Greater(const KeyValues3& v, const KeyValues3& c)
{
	// Values of different types have no order and nothing is converted: an int 5 is not greater
	// than a double 3.0, nor the other way round.
	if (v.GetType() != c.GetType())
		return false;
	switch (v.GetType())
	{
	case KV3_TYPE_BOOL:
		// True ranks above false, and equal bools are not greater.
		return v.GetBool() && !c.GetBool();
	case KV3_TYPE_INT:
		return v.GetInt() > c.GetInt();
	case KV3_TYPE_UINT:
		return v.GetUInt64() > c.GetUInt64();
	case KV3_TYPE_DOUBLE:
		return v.GetDouble() > c.GetDouble();
	case KV3_TYPE_STRING:
		// Strings are ordered without regard to case, so "Oak" is not greater than "oak".
		return Z_stricmp_fast(v.GetString(), c.GetString()) > 0;
	// Nulls, arrays, tables and other types have no order, so both directions give false.
	default:
		return false;
	}
}

bool SmartPropCompareValues(const KeyValues3& v, int32 comparison, const KeyValues3& c)
{
	switch (comparison)
	{
	case SMARTPROP_COMPARE_EQUAL:
		return v.IsEqual(c);
	case SMARTPROP_COMPARE_NOT_EQUAL:
		return !v.IsEqual(c);
	case SMARTPROP_COMPARE_LESS:
		// Less is greater with the operands swapped, which keeps all ordering rules in
		// SmartPropKV3Greater.
		return SmartPropKV3Greater(c, v);
	case SMARTPROP_COMPARE_LESS_OR_EQUAL:
		// Built by adding equality rather than by negating greater. Negation would turn "no order"
		// into a pass, so an int compared with a string would count as less or equal.
		return SmartPropKV3Greater(c, v) || v.IsEqual(c);
	case SMARTPROP_COMPARE_GREATER:
		return SmartPropKV3Greater(v, c);
	case SMARTPROP_COMPARE_GREATER_OR_EQUAL:
		return SmartPropKV3Greater(v, c) || v.IsEqual(c);
	// An unknown comparison value counts as not satisfied, which makes the variable filter drop
	// its element.
	default:
		return false;
	}
}

namespace
{
// Gives an unset string as "" so that the comparisons, token hashing and savers below get a real
// pointer.
const char* Text(const CUtlString& s)
{
	return s.Get() ? s.Get() : "";
}

// An empty text is in no list; otherwise it matches an entry without regard to case.
bool IsInList(const char* text, const CUtlVector<CUtlString>& list)
{
	// Covers a surface without a material or without the property: it is in neither the allowed
	// nor the disallowed list.
	if (!text || !text[0])
		return false;
	for (const CUtlString& entry : list)
	{
		if (Z_stricmp_fast(Text(entry), text) == 0)
			return true;
	}
	return false;
}

// True as soon as one listed attribute is found; without a material there are none to find.
bool MaterialHasAnyAttribute(const ISmartPropSurfaceMaterial* material, const CUtlVector<CUtlString>& list)
{
	if (!material)
		return false;
	for (const CUtlString& entry : list)
	{
		// Attributes are looked up by the token hash of their name. Having one means a value other
		// than 0, so an attribute present with the value 0 counts as missing.
		if (material->GetAttributeValue(MakeStringToken(Text(entry)).GetHashCode()) != 0.0f)
			return true;
	}
	return false;
}

// Writes the list as an array of strings. An empty list is still written, as an array with no
// elements, and not left out.
void SaveStringList(CKV3TransferSaveContext* context, const char* name, const CUtlVector<CUtlString>& list)
{
	KeyValues3* member = CreateSmartPropMember(context, name);
	if (!member)
		return;
	// The array gets its full size first, so each index in the loop has an element to fill.
	member->SetArrayElementCount(list.Count(), KV3_TYPE_STRING, KV3_SUBTYPE_STRING);
	for (int i = 0; i < list.Count(); ++i)
		member->GetArrayElement(i)->SetString(Text(list[i]));
}

// Replaces whatever the list held before. A value that is not an array leaves the list empty.
void LoadStringList(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CUtlVector<CUtlString>& out)
{
	out.Purge();
	const KeyValues3& value = FindSmartPropMember(context, name, defaults);
	if (!value.IsArray())
		return;
	// The cast is only there to call the array accessors; the loop reads the value and does not
	// change it.
	KeyValues3& array = const_cast<KeyValues3&>(value);
	for (int i = 0; i < array.GetArrayElementCount(); ++i)
	{
		const KeyValues3* element = array.GetArrayElement(i);
		CUtlString text;
		// A null element still adds an empty string, so the loaded list keeps the stored count and
		// positions. In the surface property lists such an entry matches nothing, because IsInList
		// turns away empty text before comparing.
		if (element && !element->IsNull())
			element->ToUtlString(text);
		out.AddToTail(text);
	}
}

void SaveComparison(CKV3TransferSaveContext* context, const char* name, const CSmartPropVariableComparison& comparison)
{
	KeyValues3* member = CreateSmartPropMember(context, name);
	if (!member)
		return;
	// The member is made a table and pushed as the current value, so that comparison.Save writes
	// its own members inside it and not beside it.
	context->PrepareClassTable(member, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr);
	context->PushValue(member);
	if (context->CheckDepth())
		comparison.Save(context);
	// Pops even when CheckDepth refused and nothing was written, or later members would land
	// inside this one.
	context->PopValue();
	// After an error the member may be half filled, so it is set to null instead of keeping a
	// partial comparison.
	if (!context->IsOk())
		member->SetToNull();
}

// Mirrors SaveComparison: the stored value becomes the current one while the comparison loads
// itself from it.
void LoadComparison(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CSmartPropVariableComparison& comparison)
{
	bool pushed;
	const KeyValues3* value = BeginSmartPropMember(context, name, defaults, &pushed);
	context->PushValue(const_cast<KeyValues3*>(value));
	if (context->CheckDepth())
		comparison.Load(context);
	// Undone in the reverse order of opening: first the value, then the member. EndMember needs
	// the pushed flag from BeginSmartPropMember to know what there is to undo.
	context->PopValue();
	context->EndMember(pushed);
}
} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Stored forms

#define SMARTPROP_FILTER_TRANSFER(ClassName, SAVE, LOAD, PURGE)                                                      \
	SMARTPROP_CLASS_DEFAULTS(ClassName, true)                                                                        \
	ClassName::ClassName() = default;                                                                                \
	ClassName::~ClassName() { PURGE }                                                                                \
	void ClassName::Save(CKV3TransferSaveContext* context) const                                                     \
	{                                                                                                                \
		CSmartPropModifier::Save(context);                                                                           \
		SAVE                                                                                                         \
	}                                                                                                                \
	void ClassName::Load(CKV3TransferLoadContext* context)                                                           \
	{                                                                                                                \
		const KV3TransferScope* defaults = GetClassDefaults<ClassName>();                                            \
		LoadEnabled(context, defaults);                                                                              \
		LOAD                                                                                                         \
	}

// The macro's arguments after the class name are code: what Save does after the base class has
// saved, what Load does after the enabled state is read, and what the destructor does. The commas
// after the semicolons separate them. Member names must be the same text in the save and load
// parts, or a saved value is not found again. Evaluated attributes are purged by hand in the
// destructor; the kinds holding strings, lists or a comparison leave that part empty.
SMARTPROP_FILTER_TRANSFER(CSmartPropFilter_Probability,
	SaveMemberEvaluatedAttribute(*context, "m_flProbability", &m_flProbability);,
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flProbability", m_flProbability, defaults);,
	m_flProbability.Purge();)

SMARTPROP_FILTER_TRANSFER(CSmartPropFilter_SurfaceAngle,
	SaveMemberEvaluatedAttribute(*context, "m_flSurfaceSlopeMin", &m_flSurfaceSlopeMin);
	SaveMemberEvaluatedAttribute(*context, "m_flSurfaceSlopeMax", &m_flSurfaceSlopeMax);,
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flSurfaceSlopeMin", m_flSurfaceSlopeMin, defaults);
	LoadMemberEvaluatedAttributeWithDefault(*context, "m_flSurfaceSlopeMax", m_flSurfaceSlopeMax, defaults);,
	m_flSurfaceSlopeMin.Purge(); m_flSurfaceSlopeMax.Purge();)

SMARTPROP_FILTER_TRANSFER(CSmartPropFilter_Expression,
	context->SaveMemberString(KV3MemberName_t("m_Expression"), Text(m_Expression));,
	LoadSmartPropString(context, "m_Expression", defaults, &m_Expression);, )

SMARTPROP_FILTER_TRANSFER(CSmartPropFilter_VariableValue,
	SaveComparison(context, "m_VariableComparison", m_VariableComparison);,
	LoadComparison(context, "m_VariableComparison", defaults, m_VariableComparison);, )

SMARTPROP_FILTER_TRANSFER(CSmartPropFilter_SurfaceProperties,
	SaveStringList(context, "m_AllowedSurfaceProperties", m_AllowedSurfaceProperties);
	SaveStringList(context, "m_DisallowedSurfaceProperties", m_DisallowedSurfaceProperties);,
	LoadStringList(context, "m_AllowedSurfaceProperties", defaults, m_AllowedSurfaceProperties);
	LoadStringList(context, "m_DisallowedSurfaceProperties", defaults, m_DisallowedSurfaceProperties);, )

SMARTPROP_FILTER_TRANSFER(CSmartPropFilter_MaterialAttributes,
	SaveStringList(context, "m_AllowedMaterialAttributes", m_AllowedMaterialAttributes);
	SaveStringList(context, "m_DisallowedMaterialAttributes", m_DisallowedMaterialAttributes);,
	LoadStringList(context, "m_AllowedMaterialAttributes", defaults, m_AllowedMaterialAttributes);
	LoadStringList(context, "m_DisallowedMaterialAttributes", defaults, m_DisallowedMaterialAttributes);, )

// ---------------------------------------------------------------------------------------------------------------
// Element-form tests

bool CSmartPropFilter_Probability::ShouldFilterOut(CSmartPropEvaluationContext& context)
{
	// As in all the tests below, true means the element is dropped. The attribute is evaluated
	// even if it turns out to be 1 or 0, so one that draws random numbers still uses its draws.
	return SmartPropProbabilityDrops(context, m_flProbability.Evaluate(context));
}

bool CSmartPropFilter_SurfaceAngle::ShouldFilterOut(CSmartPropEvaluationContext& context)
{
	// Named first so that bounds drawn from the random stream take their draws in this order.
	const float lower = m_flSurfaceSlopeMin.Evaluate(context);
	// C++ leaves the evaluation order of a call's arguments open, so putting both Evaluate calls
	// directly into the call below could swap their draws.
	const float upper = m_flSurfaceSlopeMax.Evaluate(context);
	return SmartPropSurfaceAngleDrops(context, lower, upper);
}

bool CSmartPropFilter_Expression::ShouldFilterOut(CSmartPropEvaluationContext& context)
{
	// The expression states when to keep the element, hence the negation.
	return !context.EvaluateBoolExpression(Text(m_Expression));
}

bool CSmartPropFilter_VariableValue::ShouldFilterOut(CSmartPropEvaluationContext& context)
{
	const KeyValues3& value = context.GetVariableValue(Text(m_VariableComparison.m_Name));
	// The variable stands on the left: with the value 3, "greater" and a stored 5, the test 3 > 5
	// fails and the element is dropped. A variable whose type differs from the stored value fails
	// every ordering test.
	return !SmartPropCompareValues(value, m_VariableComparison.m_Comparison, m_VariableComparison.m_Value);
}

bool CSmartPropFilter_SurfaceProperties::ShouldFilterOut(CSmartPropEvaluationContext& context)
{
	// With both lists empty there is nothing to test, so the surface material is not even asked
	// for.
	if (m_AllowedSurfaceProperties.IsEmpty() && m_DisallowedSurfaceProperties.IsEmpty())
		return false;
	const ISmartPropSurfaceMaterial* material = context.GetSurfaceMaterial();
	const char* property = material ? material->GetTextParameter("PhysicsSurfaceProperties") : nullptr;
	// Checked first, so a property named in both lists is dropped.
	if (IsInList(property, m_DisallowedSurfaceProperties))
		return true;
	// An allowed list demands a match: with "wood" allowed, a surface without a material is
	// dropped. With only a disallowed list, the same surface is kept.
	return !m_AllowedSurfaceProperties.IsEmpty() && !IsInList(property, m_AllowedSurfaceProperties);
}

bool CSmartPropFilter_MaterialAttributes::ShouldFilterOut(CSmartPropEvaluationContext& context)
{
	if (m_AllowedMaterialAttributes.IsEmpty() && m_DisallowedMaterialAttributes.IsEmpty())
		return false;
	const ISmartPropSurfaceMaterial* material = context.GetSurfaceMaterial();
	// One disallowed attribute is enough to drop the element, even if the material also has an
	// allowed one.
	if (MaterialHasAnyAttribute(material, m_DisallowedMaterialAttributes))
		return true;
	// One allowed attribute is enough to keep it: with A and B allowed, a material having just B
	// passes. A missing material has neither, so it fails a non-empty allowed list.
	return !m_AllowedMaterialAttributes.IsEmpty() && !MaterialHasAnyAttribute(material, m_AllowedMaterialAttributes);
}

// ---------------------------------------------------------------------------------------------------------------
// Pulse forms

void CSmartPropFilter_Probability::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// The attribute itself is handed to the converter, not a value evaluated now, so an expression
	// can carry over into the cell. If no node was created there is nothing to bind to.
	if (SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropFilterAPI::FilterProbability"))
		converter.BindCellProperty(node, "flProbability", m_flProbability);
}

void CSmartPropFilter_SurfaceAngle::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropFilterAPI::FilterSurfaceAngle");
	if (!node)
		return;
	// Both bounds are bound as attributes too; the range test of the element form is not repeated
	// here.
	converter.BindCellProperty(node, "flSurfaceSlopeMin", m_flSurfaceSlopeMin);
	converter.BindCellProperty(node, "flSurfaceSlopeMax", m_flSurfaceSlopeMax);
}

void CSmartPropFilter_Expression::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropFilterAPI::Filter");
	if (!node)
		return;
	// The expression text becomes a bool input read as an expression.
	CSmartPropAttributeBool condition{true};
	// bContinue has the opposite sense to ShouldFilterOut: it is true when the element is kept, so
	// the expression goes in without a negation.
	condition.SetExpression(Text(m_Expression));
	converter.BindCellProperty(node, "bContinue", condition);
	// The condition is a local attribute, purged by hand like the members above, and only after
	// the converter has read it.
	condition.Purge();
}

void CSmartPropFilter_VariableValue::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// Uses the same call as the expression filter, but the input comes from the comparison, which
	// is true when the element should be kept.
	if (SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropFilterAPI::Filter"))
		converter.BindCellPropertyToComparison(node, "bContinue", m_VariableComparison);
}

void CSmartPropFilter_SurfaceProperties::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& /*cells*/) const
{
	// Adds no cell to the list: this kind has an element form only, and the converter is told so
	// with the class's schema binding.
	ReportPulseUnimplemented(converter, "_Modifier", GetSchemaBinding());
}

void CSmartPropFilter_MaterialAttributes::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& /*cells*/) const
{
	// Reported in the same way as the surface property filter, leaving the cell list as it was.
	ReportPulseUnimplemented(converter, "_Modifier", GetSchemaBinding());
}
