// Variables: the parameter base, the 13 typed kinds and the 13 enum kinds, with their stored forms, defaults and
// parameter descriptions.
#include <smartprops/smartpropparameter.h>

#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <smartprops/evaluatedattribute.h>
#include <smartprops/smartproptransfer.h>

// Smart prop variables are tied here to the schema system, to KeyValues3 storage and to a flat
// description of a parameter. Loading fills the shared base fields first and then the kind's own
// members, with class defaults handed to each member lookup; saving writes the same keys back.
// Describing runs the base step first, which asks the concrete kind for its default value, and
// some kinds then add a range, a model name or a list of options. Enum kinds share one template
// that works through the enum's schema binding, while small macros give each concrete class its
// own Load and Save.
SmartPropParameterDesc_t& SmartPropParameterDesc_t::operator=(const SmartPropParameterDesc_t& other)
{
	// Assigning a description to itself does nothing, so CopyFrom never runs with one value as
	// both source and target.
	if (this != &other)
	{
		m_nKind = other.m_nKind;
		m_nDataType = other.m_nDataType;
		m_nElementID = other.m_nElementID;
		m_Name = other.m_Name;
		m_DisplayName = other.m_DisplayName;
		// The KeyValues3 members are copied through CopyFrom, the other fields by plain
		// assignment. Since this operator is written by hand, a field added to the struct is not
		// copied until it gets a line here.
		m_DefaultValue.CopyFrom(other.m_DefaultValue);
		m_MinValue.CopyFrom(other.m_MinValue);
		m_MaxValue.CopyFrom(other.m_MaxValue);
		m_FourthValue.CopyFrom(other.m_FourthValue);
		m_ModelName = other.m_ModelName;
		m_HideExpression = other.m_HideExpression;
		m_ReadOnlyExpression = other.m_ReadOnlyExpression;
		// The two option lists are read by the same index, so they have to be copied together.
		m_OptionNames = other.m_OptionNames;
		m_OptionDisplayNames = other.m_OptionDisplayNames;
	}
	return *this;
}

// ---- schema bindings ----

SMARTPROP_BEGIN_CLASS(CSmartPropParameter)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MZDataRoot", nullptr), SCHEMA_META("MZDataAnonymousNode", nullptr),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropParameter::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropVariable)
	SCHEMA_BASE(CSmartPropParameter)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MZDataRoot", nullptr), SCHEMA_META("MZDataAnonymousNode", nullptr),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropVariable::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataOutlinerNameExpr", "m_VariableName"))
SCHEMA_END_CLASS()

#define SMARTPROP_VARIABLE_BINDING(ClassName, friendly, ...)                                                         \
	SMARTPROP_BEGIN_CLASS(ClassName)                                                                                    \
		SCHEMA_BASE(CSmartPropVariable)                                                                              \
		SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", friendly),                                        \
			SCHEMA_META("MGetKV3ClassDefaults", #ClassName "::GetKV3ClassDefaults") __VA_ARGS__)                     \
	SCHEMA_END_CLASS()                                                                                               \
	SMARTPROP_CLASS_DEFAULTS(ClassName, true)

SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_String, "String")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Bool, "Boolean")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Int, "Integer")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Float, "Float")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Vector2D, "Vector 2D")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Vector3D, "Vector 3D")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Vector4D, "Vector 4D")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Color, "Color")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Angles, "Angles")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_MaterialGroup, "Material Group")
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Material, "Material", , SCHEMA_META("MPropertyDescription", "Material Asset Variable"))
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_Model, "Model", , SCHEMA_META("MPropertyDescription", "Model Asset Variable"))
SMARTPROP_VARIABLE_BINDING(CSmartPropVariable_SurfaceProperty, "Surface Property", ,
	SCHEMA_META("MPropertyDescription", "Surface Property Variable"))

#define SMARTPROP_ENUM_VARIABLE_BINDING(ClassName, friendly, description)                                            \
	SMARTPROP_VARIABLE_BINDING(ClassName, friendly, , SCHEMA_META("MPropertyDescription", description),               \
		SCHEMA_META("MZDataClassGroup", "Enumerator Types"))

SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_ChoiceSelectionMode, "Selection Mode",
	"Specifies the method by which a child element is selected from a list.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_ColorSelectionMode, "Color Selection mode",
	"Specifies the method by which a color selection is to be made.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_CoordinateSpace, "Coordinate Space",
	"Specifies a coordinate space in which a point or vector value is defined.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_DirectionVector, "Direction Vector",
	"Specifies a basis direction vector ( Forward, Left, or UP).")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_DistributionMode, "Distribution Mode",
	"Specifies a distribution mode used to determine how certain elements distribute instances of their children within a space.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_GridOriginMode, "Grid Origin",
	"Specifies where the origin of a child element is placed realative to each grid cell.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_GridPlacementMode, "Grid Placement",
	"Specifies how to place elements within a grid.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_PathPositions, "Path Positions",
	"Specifies the set of positions that are valid for path placement.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_PickMode, "Fit on Line Pick Mode",
	"Specifies how a fit on line element will pick which child elements it will place.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_RadiusPlacementMode, "Placement Shape",
	"Specifies the shape (circle, or sphere) to use with elements that place children within a radius.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_ScaleMode, "Fit on Line Scale Mode",
	"Specifies how a fit on line element will scale generate scale values for the objects it places.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_TraceNoHit, "Trace Miss Behavior",
	"Specified what to do when a trace does not hit a surface.")
SMARTPROP_ENUM_VARIABLE_BINDING(CSmartPropVariable_ApplyColorMode, "Tint Mode",
	"Specifies how a color tint value is to be applied with respect to the existing color tint")

// ---- base ----

void CSmartPropVariable::LoadBase(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	// The key strings must match those in SaveBase exactly, because they are the names under which
	// the values are stored. The defaults scope goes to every lookup, so each kind can bring its
	// own class defaults for these shared fields.
	LoadSmartPropInt32(context, "m_nElementID", defaults, &m_nElementID);
	LoadSmartPropString(context, "m_VariableName", defaults, &m_VariableName);
	LoadSmartPropBool(context, "m_bExposeAsParameter", defaults, &m_bExposeAsParameter);
	LoadSmartPropString(context, "m_DisplayName", defaults, &m_DisplayName);
	LoadSmartPropString(context, "m_HideExpression", defaults, &m_HideExpression);
	LoadSmartPropString(context, "m_ReadOnlyExpression", defaults, &m_ReadOnlyExpression);
}

// Writes all six shared fields without comparing them with the class defaults. The typed and enum
// kinds call this directly, not Save, and then add their own members.
void CSmartPropVariable::SaveBase(CKV3TransferSaveContext* context) const
{
	context->SaveMemberInt32(KV3MemberName_t("m_nElementID"), m_nElementID);
	context->SaveMemberString(KV3MemberName_t("m_VariableName"), m_VariableName.Get());
	context->SaveMemberBool(KV3MemberName_t("m_bExposeAsParameter"), m_bExposeAsParameter);
	context->SaveMemberString(KV3MemberName_t("m_DisplayName"), m_DisplayName.Get());
	context->SaveMemberString(KV3MemberName_t("m_HideExpression"), m_HideExpression.Get());
	context->SaveMemberString(KV3MemberName_t("m_ReadOnlyExpression"), m_ReadOnlyExpression.Get());
}

// Covers only the shared fields. A concrete kind has its own Save, made by one of the transfer
// macros below, which writes its default value as well.
void CSmartPropVariable::Save(CKV3TransferSaveContext* context) const
{
	SaveBase(context);
}

// The base has no default value member to read, and it passes NoClassDefaults() where the concrete
// kinds pass GetClassDefaults for their own class.
void CSmartPropVariable::Load(CKV3TransferLoadContext* context)
{
	LoadBase(context, NoClassDefaults());
}

// Fills in what every kind has in common; overrides call it first and then add their extras. It
// does not touch the minimum, maximum, fourth value, model name or option lists, so a description
// that is used again keeps what it held there. The m_bExposeAsParameter flag is not consulted
// either, so a caller that cares about it has to test it separately.
void CSmartPropVariable::DescribeParameter(SmartPropParameterDesc_t* desc) const
{
	desc->m_nKind = GetParameterKind();
	desc->m_nDataType = GetDataType();
	desc->m_nElementID = m_nElementID;
	desc->m_Name = m_VariableName.Get();
	desc->m_DisplayName = m_DisplayName.Get();
	desc->m_HideExpression = m_HideExpression.Get();
	desc->m_ReadOnlyExpression = m_ReadOnlyExpression.Get();
	// The concrete kind decides the type and subtype of the value, so this one call serves kinds
	// as different as a bool and a material name.
	WriteDefaultValue(&desc->m_DefaultValue);
}

// ---- member helpers ----

namespace
{
// Reads n floats into consecutive memory starting at out. Callers pass the address of a vector's
// x, so n must not exceed the number of components: 2, 3 or 4 for the vectors and 3 for the
// angles.
void LoadFloats(CKV3TransferLoadContext* context, const KV3TransferScope* defaults, int n, float* out)
{
	// GetFloatArray runs on a local copy, which leaves the node returned by the lookup as it was.
	KeyValues3 copy;
	copy.CopyFrom(FindSmartPropMember(context, "m_DefaultValue", defaults));
	// Zeroing first means that a component GetFloatArray does not write ends up as 0 and not as
	// whatever the member held before the load.
	for (int i = 0; i < n; ++i)
		out[i] = 0.0f;
	copy.GetFloatArray(n, out);
}

// Stores the numbers with the plain array subtype, whatever the kind. The vector and angle
// subtypes appear only in WriteDefaultValue, so the stored form and the described form of the same
// value carry different tags.
void SaveFloats(CKV3TransferSaveContext* context, int n, const float* values)
{
	// When no member could be created, nothing is written and the caller is not told.
	if (KeyValues3* member = CreateSmartPropMember(context, "m_DefaultValue"))
		member->SetFloatArray(n, values, KV3_SUBTYPE_ARRAY);
}

// The type argument says which kind of resource the name must refer to; the material and model
// kinds pass different constants. MaterialGroup uses the model constant for its m_sModelName.
void LoadResourceName(CKV3TransferLoadContext* context, const char* member, const KV3TransferScope* defaults,
	uint64 type, CResourceNameTyped* out)
{
	CUtlString text;
	LoadSmartPropString(context, member, defaults, &text);
	// Clearing before the test makes an empty stored name reset the member, so a name from an
	// earlier load cannot survive. Only non-empty text goes through SetNameChecked.
	out->Clear();
	if (!text.IsEmpty())
		out->SetNameChecked(text.Get(), type);
}

// Tags the string as a resource name, so it can be told from ordinary text in the stored data.
// WriteDefaultValue uses the same subtype for the material and model kinds.
void SaveResourceName(CKV3TransferSaveContext* context, const char* member, const CResourceNameTyped& name)
{
	if (KeyValues3* value = CreateSmartPropMember(context, member))
		value->SetString(name.GetName(), KV3_SUBTYPE_RESOURCE_NAME);
}

// Reads a value as text whatever its stored type, so a default that was written as something other
// than a string still loads. MaterialGroup uses it for its default value.
void LoadTextForm(CKV3TransferLoadContext* context, const char* member, const KV3TransferScope* defaults, CUtlString* out)
{
	const KeyValues3& value = FindSmartPropMember(context, member, defaults);
	CUtlString text;
	// The text is converted into a local first, and a null node then gives an empty string instead
	// of whatever text ToUtlString makes of null.
	value.ToUtlString(text);
	*out = value.IsNull() ? CUtlString() : text;
}
} // namespace

// Generates Load and Save for one class; the bodies can use the names context and defaults, which
// the macro supplies. The shared fields are handled before the body runs. Braces do not protect
// commas from the preprocessor, only parentheses do, so a body holding a declaration such as int
// a, b; would be split into an extra macro argument.
#define SMARTPROP_VARIABLE_TRANSFER(ClassName, LoadBody, SaveBody)                                                   \
	void ClassName::Load(CKV3TransferLoadContext* context)                                                           \
	{                                                                                                                \
		const KV3TransferScope* defaults = GetClassDefaults<ClassName>();                                            \
		LoadBase(context, defaults);                                                                                 \
		LoadBody                                                                                                     \
	}                                                                                                                \
	void ClassName::Save(CKV3TransferSaveContext* context) const                                                     \
	{                                                                                                                \
		SaveBase(context);                                                                                           \
		SaveBody                                                                                                     \
	}

// In every use below, the load body and the save body must name the same keys. Those keys are the
// storage format, so spellings such as m_nParamaterMinValue have to stay as they are, or data
// saved earlier is no longer found under them. The color kind passes opaque black, 0 0 0 255, as
// the fallback for GetColor.
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_String, { LoadSmartPropString(context, "m_DefaultValue", defaults, &m_DefaultValue); },
	{ context->SaveMemberString(KV3MemberName_t("m_DefaultValue"), m_DefaultValue.Get()); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_SurfaceProperty,
	{ LoadSmartPropString(context, "m_DefaultValue", defaults, &m_DefaultValue); },
	{ context->SaveMemberString(KV3MemberName_t("m_DefaultValue"), m_DefaultValue.Get()); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Bool, { LoadSmartPropBool(context, "m_DefaultValue", defaults, &m_DefaultValue); },
	{ context->SaveMemberBool(KV3MemberName_t("m_DefaultValue"), m_DefaultValue); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Int,
	{
		LoadSmartPropInt32(context, "m_DefaultValue", defaults, &m_DefaultValue);
		LoadSmartPropInt32(context, "m_nParamaterMinValue", defaults, &m_nParamaterMinValue);
		LoadSmartPropInt32(context, "m_nParamaterMaxValue", defaults, &m_nParamaterMaxValue);
	},
	{
		context->SaveMemberInt32(KV3MemberName_t("m_DefaultValue"), m_DefaultValue);
		context->SaveMemberInt32(KV3MemberName_t("m_nParamaterMinValue"), m_nParamaterMinValue);
		context->SaveMemberInt32(KV3MemberName_t("m_nParamaterMaxValue"), m_nParamaterMaxValue);
	})
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Float,
	{
		LoadSmartPropFloat(context, "m_DefaultValue", defaults, &m_DefaultValue);
		LoadSmartPropFloat(context, "m_flParamaterMinValue", defaults, &m_flParamaterMinValue);
		LoadSmartPropFloat(context, "m_flParamaterMaxValue", defaults, &m_flParamaterMaxValue);
	},
	{
		context->SaveMemberFloat32(KV3MemberName_t("m_DefaultValue"), m_DefaultValue);
		context->SaveMemberFloat32(KV3MemberName_t("m_flParamaterMinValue"), m_flParamaterMinValue);
		context->SaveMemberFloat32(KV3MemberName_t("m_flParamaterMaxValue"), m_flParamaterMaxValue);
	})
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Vector2D, { LoadFloats(context, defaults, 2, &m_DefaultValue.x); },
	{ SaveFloats(context, 2, &m_DefaultValue.x); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Vector3D, { LoadFloats(context, defaults, 3, &m_DefaultValue.x); },
	{ SaveFloats(context, 3, &m_DefaultValue.x); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Vector4D, { LoadFloats(context, defaults, 4, &m_DefaultValue.x); },
	{ SaveFloats(context, 4, &m_DefaultValue.x); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Angles, { LoadFloats(context, defaults, 3, &m_DefaultValue.x); },
	{ SaveFloats(context, 3, &m_DefaultValue.x); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Color,
	{
		KeyValues3 copy;
		copy.CopyFrom(FindSmartPropMember(context, "m_DefaultValue", defaults));
		m_DefaultValue = copy.GetColor(Color(0, 0, 0, 255));
	},
	{
		if (KeyValues3* value = CreateSmartPropMember(context, "m_DefaultValue"))
			value->SetColor(m_DefaultValue);
	})
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Material,
	{ LoadResourceName(context, "m_DefaultValue", defaults, SMARTPROP_RESOURCE_TYPE_ZMAT, &m_DefaultValue); },
	{ SaveResourceName(context, "m_DefaultValue", m_DefaultValue); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_Model,
	{ LoadResourceName(context, "m_DefaultValue", defaults, SMARTPROP_RESOURCE_TYPE_ZMDL, &m_DefaultValue); },
	{ SaveResourceName(context, "m_DefaultValue", m_DefaultValue); })
SMARTPROP_VARIABLE_TRANSFER(CSmartPropVariable_MaterialGroup,
	{
		LoadResourceName(context, "m_sModelName", defaults, SMARTPROP_RESOURCE_TYPE_ZMDL, &m_sModelName);
		LoadTextForm(context, "m_DefaultValue", defaults, &m_DefaultValue);
	},
	{
		SaveResourceName(context, "m_sModelName", m_sModelName);
		context->SaveMemberString(KV3MemberName_t("m_DefaultValue"), m_DefaultValue.Get());
	})

// ---- default values in the node's form ----

void CSmartPropVariable_String::WriteDefaultValue(KeyValues3* out) const
{
	out->SetString(m_DefaultValue.Get(), KV3_SUBTYPE_STRING);
}

// A surface property is written as an ordinary string, not as a resource name like the material
// and model kinds.
void CSmartPropVariable_SurfaceProperty::WriteDefaultValue(KeyValues3* out) const
{
	out->SetString(m_DefaultValue.Get(), KV3_SUBTYPE_STRING);
}

// Only the group itself goes into the value; the model it belongs to is reported separately
// through m_ModelName in DescribeParameter.
void CSmartPropVariable_MaterialGroup::WriteDefaultValue(KeyValues3* out) const
{
	out->SetString(m_DefaultValue.Get(), KV3_SUBTYPE_STRING);
}

void CSmartPropVariable_Bool::WriteDefaultValue(KeyValues3* out) const
{
	out->SetBool(m_DefaultValue);
}

void CSmartPropVariable_Int::WriteDefaultValue(KeyValues3* out) const
{
	out->SetInt(m_DefaultValue, KV3_SUBTYPE_INT32);
}

// The float is widened to double for storage, and the subtype records its real precision. A
// default of 0.1f is therefore held as about 0.100000001.
void CSmartPropVariable_Float::WriteDefaultValue(KeyValues3* out) const
{
	out->SetDouble(m_DefaultValue, KV3_SUBTYPE_FLOAT32);
}

// Passing the address of x treats the vector as consecutive floats, so the count must match the
// number of components. The same holds for the other vector kinds and the angles.
void CSmartPropVariable_Vector2D::WriteDefaultValue(KeyValues3* out) const
{
	out->SetFloatArray(2, &m_DefaultValue.x, KV3_SUBTYPE_VECTOR2D);
}

void CSmartPropVariable_Vector3D::WriteDefaultValue(KeyValues3* out) const
{
	out->SetFloatArray(3, &m_DefaultValue.x, KV3_SUBTYPE_VECTOR);
}

void CSmartPropVariable_Vector4D::WriteDefaultValue(KeyValues3* out) const
{
	out->SetFloatArray(4, &m_DefaultValue.x, KV3_SUBTYPE_VECTOR4D);
}

// Writes three floats exactly as the 3D vector does; only the QANGLE subtype tells a reader that
// they are angles.
void CSmartPropVariable_Angles::WriteDefaultValue(KeyValues3* out) const
{
	out->SetFloatArray(3, &m_DefaultValue.x, KV3_SUBTYPE_QANGLE);
}

// Uses the same SetColor call as the save body, so here the described form and the stored form
// agree.
void CSmartPropVariable_Color::WriteDefaultValue(KeyValues3* out) const
{
	out->SetColor(m_DefaultValue);
}

void CSmartPropVariable_Material::WriteDefaultValue(KeyValues3* out) const
{
	out->SetString(m_DefaultValue.GetName(), KV3_SUBTYPE_RESOURCE_NAME);
}

void CSmartPropVariable_Model::WriteDefaultValue(KeyValues3* out) const
{
	out->SetString(m_DefaultValue.GetName(), KV3_SUBTYPE_RESOURCE_NAME);
}

// ---- descriptions ----

void CSmartPropVariable_Int::DescribeParameter(SmartPropParameterDesc_t* desc) const
{
	// The base call sets the kind, names and expressions, and the lines after it add what only
	// this kind knows.
	CSmartPropVariable::DescribeParameter(desc);
	desc->m_DefaultValue.SetInt(m_DefaultValue, KV3_SUBTYPE_INT32);
	// The limits are reported, not enforced: with a range of 0 to 10, a default of 20 is still
	// described as 20.
	desc->m_MinValue.SetInt(m_nParamaterMinValue, KV3_SUBTYPE_INT32);
	desc->m_MaxValue.SetInt(m_nParamaterMaxValue, KV3_SUBTYPE_INT32);
}

void CSmartPropVariable_Float::DescribeParameter(SmartPropParameterDesc_t* desc) const
{
	// The default value comes from the base call through WriteDefaultValue, so only the range is
	// added here.
	CSmartPropVariable::DescribeParameter(desc);
	desc->m_MinValue.SetDouble(m_flParamaterMinValue, KV3_SUBTYPE_FLOAT32);
	desc->m_MaxValue.SetDouble(m_flParamaterMaxValue, KV3_SUBTYPE_FLOAT32);
}

void CSmartPropVariable_MaterialGroup::DescribeParameter(SmartPropParameterDesc_t* desc) const
{
	CSmartPropVariable::DescribeParameter(desc);
	// Gives a reader of the description the model whose material groups the default value refers
	// to.
	desc->m_ModelName = m_sModelName.GetName();
}

// ---- enum kinds ----

template <class E>
const char* CSmartPropVariable_Enum<E>::GetTypeDetail() const
{
	// The null pointer is there only for its type, which selects the binding for E through
	// overload resolution. The other enum methods look up their binding in the same way.
	const SchemaEnumBinding* binding = Schema_EnumBinding(static_cast<E*>(nullptr));
	return binding ? binding->m_pszName : "";
}

// Turns the numeric value into the enumerator's schema name. A value that matches no enumerator,
// or an enum without a binding, gives an empty string and not a number.
template <class E>
void CSmartPropVariable_Enum<E>::WriteDefaultValue(KeyValues3* out) const
{
	const SchemaEnumBinding* binding = Schema_EnumBinding(static_cast<E*>(nullptr));
	const SchemaEnumeratorInfoData_t* e = binding ? binding->FindEnumeratorByValue(m_DefaultValue) : nullptr;
	out->SetString(e ? e->m_pszName : "", KV3_SUBTYPE_STRING);
}

template <class E>
void CSmartPropVariable_Enum<E>::DescribeParameter(SmartPropParameterDesc_t* desc) const
{
	CSmartPropVariable::DescribeParameter(desc);
	const SchemaEnumBinding* binding = Schema_EnumBinding(static_cast<E*>(nullptr));
	// Without a binding there are no enumerators to list, but the fields set by the base call stay
	// valid.
	if (!binding)
		return;
	for (int i = 0; i < binding->m_nEnumeratorCount; ++i)
	{
		const SchemaEnumeratorInfoData_t& e = binding->m_pEnumerators[i];
		const SchemaMetadataSetData_t meta{e.m_nMetadataCount, e.m_pMetadata};
		// Suppressed enumerators are left out of the options only. WriteDefaultValue does not
		// check this mark, so a default may name an enumerator that is absent from the list.
		if (HasSchemaMetadata(meta, "MPropertySuppressEnumerator"))
			continue;
		const char* friendly = static_cast<const char*>(FindSchemaMetadata(meta, "MPropertyFriendlyName"));
		// Both lists grow by one entry per pass, so the same index always refers to the same
		// enumerator. That index is not the enum value: with values 0, 1 and 2 where 1 is
		// suppressed, value 2 sits at index 1. Entries are appended without clearing, so
		// describing into the same object twice lists the options twice.
		desc->m_OptionNames.AddToTail(CUtlString(e.m_pszName));
		// An enumerator without a friendly name is shown under its schema name, which keeps the
		// two lists equal in length.
		desc->m_OptionDisplayNames.AddToTail(CUtlString(friendly ? friendly : e.m_pszName));
	}
}

template <class E>
void CSmartPropVariable_Enum<E>::LoadEnum(CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	// The base fields come first, as in the non-enum kinds, so the concrete Load needs no separate
	// LoadBase call.
	LoadBase(context, defaults);
	bool pushed;
	// BeginSmartPropMember sets pushed, and EndMember must receive that same flag afterwards. An
	// early return added between the two would leave the context without its matching end call.
	const KeyValues3* value = BeginSmartPropMember(context, "m_DefaultValue", defaults, &pushed);
	m_DefaultValue = LoadEnumMember(context, Schema_EnumBinding(static_cast<E*>(nullptr)), *value);
	context->EndMember(pushed);
}

// Mirrors LoadEnum: shared fields first, then the value through the same binding. If the member
// cannot be created, the enum value is skipped.
template <class E>
void CSmartPropVariable_Enum<E>::SaveEnum(CKV3TransferSaveContext* context) const
{
	SaveBase(context);
	if (KeyValues3* value = CreateSmartPropMember(context, "m_DefaultValue"))
		SaveEnumMember(value, Schema_EnumBinding(static_cast<E*>(nullptr)), m_DefaultValue);
}

// The template knows only the enum type, so the concrete class has to supply its own defaults
// through GetClassDefaults. That is why Load is defined per class and merely forwards to LoadEnum.
#define SMARTPROP_ENUM_VARIABLE_TRANSFER(ClassName)                                                                  \
	void ClassName::Load(CKV3TransferLoadContext* context) { LoadEnum(context, GetClassDefaults<ClassName>()); }     \
	void ClassName::Save(CKV3TransferSaveContext* context) const { SaveEnum(context); }

// A new enum kind needs an entry here, a schema binding near the top and an instantiation of its
// enum type below.
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_CoordinateSpace)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_DirectionVector)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_DistributionMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_RadiusPlacementMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_ChoiceSelectionMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_ColorSelectionMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_PathPositions)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_ScaleMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_PickMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_GridPlacementMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_GridOriginMode)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_TraceNoHit)
SMARTPROP_ENUM_VARIABLE_TRANSFER(CSmartPropVariable_ApplyColorMode)

template class CSmartPropVariable_Enum<SmartPropSpace_t>;
// The template's members are defined in this source file, so other files can link against them
// only for the enum types instantiated here. These lines must stay after the member definitions,
// because an explicit instantiation covers only members already defined at that point.
template class CSmartPropVariable_Enum<SmartPropDirection_t>;
template class CSmartPropVariable_Enum<SmartPropDistributionMode_t>;
template class CSmartPropVariable_Enum<SmartPropRadiusPlacementMode_t>;
template class CSmartPropVariable_Enum<SmartPropChoiceSelectionMode_t>;
template class CSmartPropVariable_Enum<SmartPropColorSelectionMode_t>;
template class CSmartPropVariable_Enum<SmartPropPathPositions_t>;
template class CSmartPropVariable_Enum<ScaleMode_t>;
template class CSmartPropVariable_Enum<PickMode_t>;
template class CSmartPropVariable_Enum<SmartPropGridPlacementMode_t>;
template class CSmartPropVariable_Enum<SmartPropGridOriginBasis_t>;
template class CSmartPropVariable_Enum<TraceNoHitResult_t>;
template class CSmartPropVariable_Enum<ApplyColorMode_t>;
