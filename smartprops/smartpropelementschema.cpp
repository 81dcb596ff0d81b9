// The fields of the definition records: the element kinds, the root, variables, choices and filters, with the
// texts and editors the smart-prop editor shows for them, in stored order.
#include "smartpropschemalists.h"
#include "smartpropschematypes.h"

#include <smartprops/smartpropchoice.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropfilters.h>
#include <smartprops/smartpropmodifier.h>
#include <smartprops/smartpropparameter.h>
#include <smartprops/smartproproot.h>

namespace
{
// Describes the stored fields of the definition records as static rows for the editor. Each table
// belongs to one class: a field row is followed by the rows that qualify it, such as its label,
// help text, sort key or the condition that hides it, so the order of rows carries meaning.
// k_Tables gathers the tables and GetSmartPropElementSchemaTables hands them out. The three texts
// here are conditions shared by several rows; this one makes the display name, the hide and
// read-only expressions and the numeric limits read-only while a variable is not exposed as a
// parameter.
const char k_ParameterReadOnly[] = "m_bExposeAsParameter == false";
// Hides what does not apply to a detail object: the vector scale, the LOD level, the surface
// property override, the rigid deformation switch and the dynamic deformable switch. The condition
// is plain text naming a member, so the compiler will not notice if m_bDetailObject is renamed.
// Hiding concerns the editor only and clears nothing: CSmartPropElement_Model::Evaluate still
// writes a LOD level of 2 or a surface override for a detail object if those values are set.
const char k_DetailObject[] = "m_bDetailObject == true";
// The opposite of k_DetailObject, used for the uniform scale and the fade level. Together the two
// conditions show exactly one of the two scale fields: with m_bDetailObject false the vector scale
// is visible, with true the uniform one. This matches CSmartPropElement_Model::Evaluate, which
// replaces the vector scale by the uniform one for a detail object and reads the fade level only
// then. A change to one condition therefore needs the same change in the other and in that method.
const char k_NotDetailObject[] = "m_bDetailObject == false";

// A table lists the fields its own class adds, so the group's has just m_Children, while label,
// modifiers and the other shared fields stand in the table of CSmartPropElement. The modify-state
// kind has no table here. Variable kinds that differ only in the type of m_DefaultValue are made
// by two short-lived macros, one for plain values and one for enums; Int and Float are written out
// because they also carry limits. SP_FIELD_AS gives the field's type explicitly, as for model and
// material names. A new class needs its table here and also an entry in k_Tables, or it will not
// be in the list handed out.
SCHEMA_ROWS_BEGIN

// ---- elements ----

SMARTPROP_TABLE(CSmartPropElement)
	SCHEMA_ROW_INT("MZDataNodeType", 1),
	SP_FIELD(m_nElementID), SP_FLAG("MPropertySuppressField"), SP_META("MZDataUniqueMonotonicInt", "_editor/next_element_id"),
	SP_FIELD(m_bEnabled), SP_FLAG("MZDataEnableKey"), SP_SORT(10),
		SP_DESC("Is this element enabled? If not enabled, this element will not be evaluted and will have no effect on the "
				"result."),
	SP_FIELD(m_sLabel), SP_NAME("Label"),
		SP_DESC("Optional text that will appear in the outliner to help organize Smart Prop elements and communicate their "
				"purpose to other users."),
	SP_FIELD(m_SelectionCriteria), SP_NAME("Selection Criteria"), SP_PROMOTE(2),
	SP_FIELD(m_Modifiers), SP_NAME("Modifiers"), SP_PROMOTE(2),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropElement_Group)
	SP_FIELD(m_Children), SP_NAME("Children"),
		SP_DESC("List of child elements which will appear if this element appears"), SP_PROMOTE(1),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropElement_Model)
	SP_FIELD(m_sModelName), SP_DESC("Name of the model resource (.zmdl) to place."), SP_EDIT_CONTEXT("ToolEditContext_ID_ZMDL"),
	SP_FIELD(m_MaterialGroupName), SP_NAME("Material Group"),
		SP_DESC("Specifies the name of the material group (skin) to use when displaying the specified model."),
	SP_FIELD(m_bDetailObject),
		SP_DESC("If enabled the model will be rendered as a detail object, which is faster for placing many small objects "
				"and has fade out functionality, but may have different lighting characteristics. Detail object models "
				"support only uniform scale and will use the largest component of the scale value."),
	SP_FIELD(m_vModelScale), SP_SUPPRESS(k_DetailObject),
		SP_DESC("Scale factor (may be non-uniform) to be applied directly to the model (in the model's local space)."),
	SP_FIELD(m_flUniformModelScale), SP_NAME("Model Scale"), SP_SUPPRESS(k_NotDetailObject),
		SP_DESC("Uniform scale to be applied to the model, certain properties like detail object mean only uniform scale "
				"may be applied to the model."),
	SP_FIELD(m_nLodLevel), SP_SUPPRESS(k_DetailObject), SP_EDITOR("SmartPropAttributeEditor( LODLevel )"),
		SP_DESC("Select model LOD level. The default Auto LOD means the lod will be picked based on the size of the model "
				"on screen. If a specific level is selected, then that lod level will always be used regardless of the "
				"size of the model on screen."),
	SP_FIELD(m_SurfacePropertyOverride), SP_NAME("Override Surface Property"), SP_SUPPRESS(k_DetailObject),
		SP_DESC("If non-empty, specifies the name of a surface property to use for all physics shapes of the specified "
				"model, overriding any surface properties specified within the model."),
	SP_ENUM_FIELD(m_nDetailObjectFadeLevel, SmartPropDetailFadeLevel_t), SP_NAME("Fade Level"),
		SP_SUPPRESS(k_NotDetailObject), SP_DESC("Controls the size at which a model marked as a detail object will fade out."),
	SP_FIELD(m_bCastShadows), SP_NAME("Cast Shadows"), SP_DESC("Should the model cast shadows."),
	SP_FIELD(m_bRigidDeformation), SP_NAME("Rigid Deformation Only"), SP_SUPPRESS(k_DetailObject),
		SP_DESC("If enabled, only the transform of the model will be modified by any active deformer, the vertices of the "
				"model will not be changed by the deformer."),
	SP_FIELD(m_bDisableDynamicDeformable), SP_NAME("Disable Dynamic Deformable"), SP_SUPPRESS(k_DetailObject),
		SP_DESC("If checked, this model will not deform in game when the smart prop is placed inside a dynamic deformable "
				"entity (such as func_deformable_brush)."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropElement_SmartProp)
	SP_FIELD_AS(m_sSmartProp, &SmartPropSmartPropNameType),
		SP_DESC("Name of the target smart prop resource (.zsmart) to evaluate."),
	SP_FIELD(m_bLocalEvaluationState),
		SP_DESC("If enabled, any changes made to the evaluation state by the target smart prop (as well as modifiers) will "
				"only apply locally and will not affect the evaluation state of the parent. Disabling this will allow "
				"modifications to the evaluation state by the referenced smart prop to apply the current state of the of "
				"the parent. For example if the referenced smart prop applies a transform and you want the transform to "
				"affect the elements in the parent after this element, then you should disable local evaluation state."),
SMARTPROP_END_TABLE

// ---- root ----

SMARTPROP_TABLE(CSmartPropRoot)
	SP_FIELD(m_nContentVersion),
		SP_DESC("Specifies the current version of this smart prop. Any existing references to this smart prop with an older "
				"version number will not automatically update."),
	SP_FIELD(m_nMaxDepth), SP_DESC("Maximum depth of smart prop evaluation stack during evaluation."),
	SP_FIELD(m_Variables), SP_NAME("Variables"), SP_PROMOTE(2),
	SP_FIELD(m_Choices), SP_NAME("Choices"), SP_PROMOTE(2),
	SP_FIELD(m_Children),
		SP_DESC("List of the root level elements making up the smart prop definition, each element may be an entire tree."),
		SP_PROMOTE(1),
	SP_FIELD(m_Modifiers), SP_NAME("Modifiers"), SP_PROMOTE(2),
	SP_FIELD_AS(m_hPulseGraph, &SmartPropPulseGraphHandleType), SP_SUPPRESS("!__IsSmartPropPulseActive"),
SMARTPROP_END_TABLE

// ---- variables ----

SMARTPROP_TABLE(CSmartPropParameter)
	SCHEMA_ROW_INT("MZDataNodeType", 1),
	SP_FIELD(m_nElementID), SP_FLAG("MPropertySuppressField"), SP_META("MZDataUniqueMonotonicInt", "_editor/next_element_id"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropVariable)
	SCHEMA_ROW_INT("MZDataNodeType", 1),
	SP_FIELD(m_VariableName),
	SP_FIELD(m_bExposeAsParameter), SP_SORT(-1),
		SP_DESC("If enabled, this value will be exposed as a parameter that can be set on the smart prop object in dravik."),
	SP_FIELD(m_DisplayName), SP_SORT(-1), SP_READONLY(k_ParameterReadOnly), SP_NAME("Parameter Display Name"),
		SP_DESC("Name of the parameter which will appear as a property in the Dravik object properties ui when selecting an "
				"object using this smart prop."),
	SP_FIELD(m_HideExpression), SP_SORT(-1), SP_READONLY(k_ParameterReadOnly),
		SP_DESC("Expression to evaluate to determine if this parameter should be hidden. Can be used to hide this parameter "
				"based on the state of other parameters."),
	SP_FIELD(m_ReadOnlyExpression), SP_SORT(-1), SP_READONLY(k_ParameterReadOnly),
		SP_DESC("Expression to evaluate to detemrine if this parameter should be read-only. Can be used to make this "
				"parameter read-only based on the state of other parameters."),
SMARTPROP_END_TABLE

#define SMARTPROP_VALUE_VARIABLE_TABLE(Class) SMARTPROP_TABLE(Class) SP_FIELD(m_DefaultValue), SMARTPROP_END_TABLE
SMARTPROP_VALUE_VARIABLE_TABLE(CSmartPropVariable_String)
SMARTPROP_VALUE_VARIABLE_TABLE(CSmartPropVariable_Bool)
SMARTPROP_VALUE_VARIABLE_TABLE(CSmartPropVariable_Vector2D)
SMARTPROP_VALUE_VARIABLE_TABLE(CSmartPropVariable_Vector3D)
SMARTPROP_VALUE_VARIABLE_TABLE(CSmartPropVariable_Vector4D)
SMARTPROP_VALUE_VARIABLE_TABLE(CSmartPropVariable_Color)
SMARTPROP_VALUE_VARIABLE_TABLE(CSmartPropVariable_Angles)
#undef SMARTPROP_VALUE_VARIABLE_TABLE

SMARTPROP_TABLE(CSmartPropVariable_Int)
	SP_FIELD(m_DefaultValue),
	SP_FIELD(m_nParamaterMinValue), SP_SORT(-1), SP_READONLY(k_ParameterReadOnly),
	SP_FIELD(m_nParamaterMaxValue), SP_SORT(-1), SP_READONLY(k_ParameterReadOnly),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropVariable_Float)
	SP_FIELD(m_DefaultValue),
	SP_FIELD(m_flParamaterMinValue), SP_SORT(-1), SP_READONLY(k_ParameterReadOnly),
	SP_FIELD(m_flParamaterMaxValue), SP_SORT(-1), SP_READONLY(k_ParameterReadOnly),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropVariable_MaterialGroup)
	SP_FIELD_AS(m_sModelName, &SmartPropModelNameType), SP_DESC("Model containing the set of material groups to select."),
		SP_EDIT_CONTEXT("ToolEditContext_ID_ZMDL"),
	SP_FIELD(m_DefaultValue), SP_NAME("Default Material Group"),
		SP_DESC("Default material group (skin) to assign to the variable value."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropVariable_Material)
	SP_FIELD_AS(m_DefaultValue, &SmartPropMaterialNameType), SP_NAME("Default Material"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropVariable_Model)
	SP_FIELD_AS(m_DefaultValue, &SmartPropModelNameType), SP_NAME("Default Model"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropVariable_SurfaceProperty)
	SP_FIELD(m_DefaultValue), SP_NAME("Default Surface Property"), SP_META("MPropertyCustomFGDType", "surface_properties"),
SMARTPROP_END_TABLE

// The enum kinds hold an enumerator of their enum.
#define SMARTPROP_ENUM_VARIABLE_TABLE(Class, Enum) SMARTPROP_TABLE(Class) SP_ENUM_FIELD(m_DefaultValue, Enum), SMARTPROP_END_TABLE
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_CoordinateSpace, SmartPropSpace_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_DirectionVector, SmartPropDirection_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_DistributionMode, SmartPropDistributionMode_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_RadiusPlacementMode, SmartPropRadiusPlacementMode_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_ChoiceSelectionMode, SmartPropChoiceSelectionMode_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_ColorSelectionMode, SmartPropColorSelectionMode_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_PathPositions, SmartPropPathPositions_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_ScaleMode, ScaleMode_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_PickMode, PickMode_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_GridPlacementMode, SmartPropGridPlacementMode_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_GridOriginMode, SmartPropGridOriginBasis_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_TraceNoHit, TraceNoHitResult_t)
SMARTPROP_ENUM_VARIABLE_TABLE(CSmartPropVariable_ApplyColorMode, ApplyColorMode_t)
#undef SMARTPROP_ENUM_VARIABLE_TABLE

// ---- choices ----

SMARTPROP_TABLE(CSmartPropChoiceOption)
	SP_FIELD(m_Name), SP_NAME("Option Value Name"),
	SP_FIELD(m_DisplayName), SP_NAME("Option Display Name"),
	SP_FIELD(m_VariableValues), SP_FLAG("MPropertyAutoExpandSelf"), SP_EDITOR("SmartPropAttributeEditor(VariableValue)"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropChoice)
	SP_FIELD(m_Name), SP_NAME("Choice Name"),
	SP_FIELD(m_DefaultOption), SP_META("MPropertyAttributeChoiceName", "smartprop_choice_options"),
	SP_FIELD(m_Options), SP_FLAG("MPropertyAutoExpandSelf"),
SMARTPROP_END_TABLE

// ---- filters ----

SMARTPROP_TABLE(CSmartPropFilter_Probability)
	SP_FIELD(m_flProbability),
		SP_DESC("0.0 to 1.0 value indicating the probability of this element being evaluated. Where a value of 0 means the "
				"element will never be evaluated and 1.0 means it will always be evaluated"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropFilter_SurfaceAngle)
	SP_FIELD(m_flSurfaceSlopeMin),
		SP_DESC("Minimum slope on which the target will be placed. Slope is a [ 0, 180 ] value of the surface normal "
				"rotation from up such that 0 is a horizontal surface (floor), 90 is a vertical surface (wall), 180 is "
				"horizontal upside down surface (ceiling)."),
	SP_FIELD(m_flSurfaceSlopeMax), SP_DESC("Maximum slope on which the target will be placed."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropFilter_Expression)
	SP_FIELD(m_Expression), SP_EDITOR("SmartPropAttributeEditor(expression)"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropFilter_VariableValue)
	SP_FIELD(m_VariableComparison),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropFilter_SurfaceProperties)
	SP_FIELD(m_AllowedSurfaceProperties),
		SP_DESC("List of surface properties on which this element is valid. If empty element is not restricted to any "
				"specific surfaces."),
	SP_FIELD(m_DisallowedSurfaceProperties),
		SP_DESC("List of surface properties on which this element is not valid. If empty element is not restricted to any "
				"specific surfaces."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropFilter_MaterialAttributes)
	SP_FIELD(m_AllowedMaterialAttributes),
		SP_DESC("List of material attributes on which this element is valid. If empty, the element is not restricted to "
				"any specific surfaces."),
	SP_FIELD(m_DisallowedMaterialAttributes),
		SP_DESC("List of material attributes on which this element is not valid. If empty, the element is not restricted "
				"to any specific surfaces."),
SMARTPROP_END_TABLE

SCHEMA_ROWS_END

const SmartPropSchemaTable_t k_Tables[] = {
	SMARTPROP_TABLE_ENTRY(CSmartPropElement),
	SMARTPROP_TABLE_ENTRY(CSmartPropElement_Group),
	SMARTPROP_TABLE_ENTRY(CSmartPropElement_Model),
	SMARTPROP_TABLE_ENTRY(CSmartPropElement_SmartProp),
	SMARTPROP_TABLE_ENTRY(CSmartPropRoot),
	SMARTPROP_TABLE_ENTRY(CSmartPropParameter),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_String),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Bool),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Int),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Float),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Vector2D),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Vector3D),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Vector4D),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Color),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Angles),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_MaterialGroup),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Material),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_Model),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_SurfaceProperty),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_CoordinateSpace),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_DirectionVector),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_DistributionMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_RadiusPlacementMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_ChoiceSelectionMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_ColorSelectionMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_PathPositions),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_ScaleMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_PickMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_GridPlacementMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_GridOriginMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_TraceNoHit),
	SMARTPROP_TABLE_ENTRY(CSmartPropVariable_ApplyColorMode),
	SMARTPROP_TABLE_ENTRY(CSmartPropChoiceOption),
	SMARTPROP_TABLE_ENTRY(CSmartPropChoice),
	SMARTPROP_TABLE_ENTRY(CSmartPropFilter_Probability),
	SMARTPROP_TABLE_ENTRY(CSmartPropFilter_SurfaceAngle),
	SMARTPROP_TABLE_ENTRY(CSmartPropFilter_Expression),
	SMARTPROP_TABLE_ENTRY(CSmartPropFilter_VariableValue),
	SMARTPROP_TABLE_ENTRY(CSmartPropFilter_SurfaceProperties),
	SMARTPROP_TABLE_ENTRY(CSmartPropFilter_MaterialAttributes),
};
} // namespace

// The way out of this file for the tables, since the rows and k_Tables sit in an unnamed namespace
// and cannot be named elsewhere. The list has the order of k_Tables, where a base stands before
// the classes that extend it: CSmartPropElement before the group, model and reference kinds, and
// CSmartPropParameter before CSmartPropVariable, which comes before the typed variables.
SchemaFieldTableList_t GetSmartPropElementSchemaTables()
{
	// k_Tables is passed without a count, so adding or removing an entry there needs no second
	// edit here. The array has static storage and remains valid after this call returns.
	return SCHEMA_FIELD_TABLE_LIST(k_Tables);
}
