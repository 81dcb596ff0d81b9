// The fields of the operations and of the records their lists hold, with the texts and editors the smart-prop
// editor shows for them, in the order the operations store their members.
#include "smartpropschemalists.h"
#include "smartpropschematypes.h"

#include <smartprops/smartpropoperations.h>

namespace
{
// Describes to the schema, and through it to the editor, which fields the smart-prop operations
// and their records have and how each is labelled, grouped, hidden or locked. Shared texts come
// first, then one row table per class, then k_OperationTables, which gathers the tables, and
// finally a function that hands that list out. A class takes part only if it has both a row table
// and an entry in the list. The data is constant and nothing here runs an operation. This first
// text serves the space field of both Translate and SetPosition.
const char k_SpaceOfPosition[] = "Specifies the coordinate space of the specified position value.";
// Shared by SavePosition, SaveDirection and SaveSurfaceNormal, so a change of wording shows in all
// three. SaveScale and SaveColor have no coordinate-space field and need no such text. In each of
// the three tables the space row stands before the row of the variable that receives the result.
const char k_SavedPositionSpace[] = "Specifies the coordinate space of the saved position value.";
// Used by TraceInDirection and TraceToPoint. In the first the length always applies, so its row
// has no condition. In the second the row is read-only while m_bTraceAway is false, because a
// trace towards the point ends at the point, and a length is needed only when tracing away from
// it. TraceToLine locks its length field under the same condition but gives it no description.
const char k_TraceLength[] = "Maximum length of the trace. Surfaces beyond this distance will not be hit.";
// Used for m_flWeight in both ColorChoice_t and MaterialGroupChoice_t. The weight is relative, so
// a value means something only against the other weights in the same list; no total has to be
// reached. CSmartPropMaterialReplacement has no such row, since its entries are pairs to apply and
// not choices to pick from.
const char k_ChoiceWeight[] = "Relative weight of this choice, higher weighted choices are more likely to be selected.";
// Describes m_Color in two places: in the ColorChoice_t record, where it is one candidate of a
// list, and in MaterialTint, where it is the single authored colour. In MaterialTint the row is
// suppressed unless the selection mode is SPECIFIC_COLOR, so the text appears there only when the
// colour is really the one chosen.
const char k_ColorOfChoice[] = "Color to be applied if this choice is selected.";
// Shared by the m_SelectionMode rows of SetTintColor and RandomColorTintColor. The mode also
// drives the row after it in each table: the colour index of the first and the gradient position
// of the second are suppressed unless the mode is SPECIFIC. MaterialTint has a text of its own
// because its modes have other names, SPECIFIC_COLOR and GRADIENT_LOCATION.
const char k_ColorChoiceMode[] = "Specifies how the color is to be selected from the authored set of choices";
// Shared by the m_Mode rows of SetTintColor and RandomColorTintColor. Each of those tables has two
// modes: m_SelectionMode decides which colour is picked, and m_Mode how it is combined with the
// current one. The display names Selection Mode and Application Mode keep them apart in the
// editor. MaterialTint has no m_Mode row.
const char k_ApplyMode[] = "Specifies how the selected color should be applied to the current color.";
// Used for m_ColorPosition in MaterialTint and RandomColorTintColor. The range is stated in the
// text alone, as neither table adds a row that limits the value. The position has a meaning only
// when a fixed place on the gradient is wanted, so the row is suppressed unless the mode is
// GRADIENT_LOCATION in MaterialTint or SPECIFIC in RandomColorTintColor.
const char k_GradientPosition[] = "[ 0, 1 ] Value specifying the location on the gradient to pick the color from.";
// Editor string for fields that name a variable receiving a single number: the rotator's angle,
// the sizer's outputs, the saved scale, the dot product and the distance. The sizer alone uses it
// six times, a minimum and a maximum for each of its three axes. The part after the colon is the
// variable type, so an operation whose result changes type must change its editor string too. The
// compiler does not check the text, which is one reason to keep it in one place.
const char k_FloatVariable[] = "SmartPropItemNameEditor( Variable:Float )";
// Counterpart of the float string for results with three components: a saved position, direction
// or surface normal, the cross product, the vector between points, the normalized vector and the
// projected vector. The dot product and the distance use the float string although their inputs
// are vectors or positions, because the string follows the type of the output. SaveColor and
// SetMateraialGroupChoice write the same kind of string in place, with Color and MaterialGroup as
// types, as each is needed once.
const char k_VectorVariable[] = "SmartPropItemNameEditor( Variable:Vector3 )";
// Used by ComputeDistance3D and ComputeVectorBetweenPoints3D, where each input position has a
// space field of its own, so A and B may be given in different spaces. The group "+Position A"
// holds the position and its space together in the editor. ComputeProjectVector3D does not use
// this text, since its inputs are vectors.
const char k_PointSpaceA[] = "Specifies the coordinate space of position A.";
// Partner of k_PointSpaceA for the second position, used in the same two tables under the group
// "+Position B". The space of the output is a separate field, m_OutputCoordinateSpace, and is not
// taken from either input.
const char k_PointSpaceB[] = "Specifies the coordinate space of position B.";

// Within a table, rows ahead of the first SP_FIELD describe the class, and rows after a field
// describe that field until the next one, so moving a field means moving its followers. Conditions
// name members inside strings, which the compiler does not check, so a renamed member must be
// changed there by hand. SP_SUPPRESS hides a field while its condition is true: in MaterialTint,
// SPECIFIC_COLOR shows only m_Color, GRADIENT_LOCATION shows the gradient and the position, and
// another mode shows the gradient alone. SMARTPROP_SIZER_AXIS pastes the axis letter onto six
// names, so X yields m_flInitialMinX and five more.
SCHEMA_ROWS_BEGIN

// ---- bases ----

SMARTPROP_TABLE(CSmartPropModifier)
	SP_FLAG("MZDataBase"), SCHEMA_ROW_INT("MZDataNodeType", 1), SP_FLAG("MZDataAnonymousNode"),
	SP_FIELD(m_bEnabled), SP_FLAG("MZDataEnableKey"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropSelectionCriteria)
	SP_FLAG("MZDataBase"), SCHEMA_ROW_INT("MZDataNodeType", 1), SP_FLAG("MZDataAnonymousNode"),
	SP_FIELD(m_bEnabled), SP_FLAG("MZDataEnableKey"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_Trace)
	SP_FIELD(m_Origin), SP_GROUP("+Origin"),
		SP_DESC("Specifies the origin point for the start of the trace. To trace from the current position, set to < 0, 0, "
				"0 > and set the coordinate space to Element Space"),
	SP_FIELD(m_OriginSpace),
		SP_DESC("Coordinate space the origin is specified in. Using Element space allows specifying a value relative to the "
				"current position. However, world space should generally be used when for variable values."),
	SP_FIELD(m_flOriginOffset),
		SP_DESC("Offset to apply to the specified origin along the trace direction to compute the starting point of the "
				"trace."),
	SP_FIELD(m_flSurfaceUpInfluence), SP_GROUP("+Result"), SP_SORT(-1),
		SP_DESC("How much should the surface normal up direction influence the final orientation. [ 0, 1 ] where 0 = "
				"don't modify the orientation, 1 = completely re-orient to match the surface."),
	SP_FIELD(m_nNoHitResult), SP_NAME("If No Surface Hit"), SP_SORT(-1),
		SP_DESC("Specifies the behavior when the trace does not hit a surface."),
	SP_FIELD(m_bIgnoreToolMaterials), SP_GROUP("Trace filtering"), SP_SORT(-2),
		SP_DESC("Do not trace against tool materials (attribute 'tools.toolsmaterial')."),
	SP_FIELD(m_bIgnoreSky), SP_SORT(-2), SP_DESC("Do not trace against sky materials (attribute 'mapbuilder.sky')."),
	SP_FIELD(m_bIgnoreNoDraw), SP_SORT(-2),
		SP_DESC("Do not trace against no draw materials (material attribute 'mapbuilder.nodraw')."),
	SP_FIELD(m_bIgnoreTranslucent), SP_SORT(-2),
		SP_DESC("Do not trace against translucent materials (materials with 'alphatest' or 'translucent' attributes)."),
	SP_FIELD(m_bIgnoreModels), SP_SORT(-2), SP_DESC("Do not trace against any models (only hit world geometry)."),
	SP_FIELD(m_bIgnoreEntities), SP_SORT(-2), SP_DESC("Do not trace against dynamic entities which may move in game."),
	SP_FIELD(m_bIgnoreCables), SP_SORT(-2), SP_DESC("Do not trace against cable geometry."),
SMARTPROP_END_TABLE

// ---- transform ----

SMARTPROP_TABLE(CSmartPropOperation_Translate)
	SP_FIELD(m_vPosition), SP_DESC("Local space position translation to apply to the current transform"),
	SP_FIELD(m_CoordinateSpace), SP_DESC(k_SpaceOfPosition),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_Rotate)
	SP_FIELD(m_vRotation), SP_DESC("Local space rotation (in degrees) to apply to the current transform"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_Scale)
	SP_FIELD(m_flScale), SP_DESC("Scale to apply to the current transform"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SetPosition)
	SP_FIELD(m_vPosition), SP_DESC("Local space position translation to apply to the current transform"),
	SP_FIELD(m_CoordinateSpace), SP_DESC(k_SpaceOfPosition),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SetOrientation)
	SP_FIELD(m_vForwardVector), SP_GROUP("+Forward"),
	SP_FIELD(m_ForwardDirectionSpace), SP_GROUP("+Forward"),
		SP_DESC("Specifies the coordinate space the forward direction is being specified in"),
	SP_FIELD(m_vUpVector), SP_GROUP("+Up"),
	SP_FIELD(m_UpDirectionSpace), SP_GROUP("+Up"), SP_DESC("Specifies the coordinate space the up direction is being specified in"),
	SP_FIELD(m_bPrioritizeUp),
		SP_DESC("If the specified vectors are not orthogonal, normally the up vector will be adjusted to make it orthogonal "
				"to the forward vector. If prioritize up is true, then the forward vector will be adjusted to be orthogonal "
				"to the specified up vector instead."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_ResetRotation)
	SP_FIELD(m_bIgnoreObjectRotation),
		SP_DESC("If enabled, the rotation will be reset to a world space instead of object space, meaning any rotation "
				"applied to the object in Dravik will be ignored."),
	SP_FIELD(m_bResetPitch), SP_DESC("Should the pitch (rotation around left vector) value be reset."),
	SP_FIELD(m_bResetYaw), SP_DESC("Should the yaw (roation around the up vector) value be reset."),
	SP_FIELD(m_bResetRoll), SP_DESC("Should the roll (rotation around forward vector) value be reset."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_ResetScale)
	SP_FIELD(m_bIgnoreObjectScale),
		SP_DESC("If enabled, the object level scale will be ignored, meaning any scale applied in Dravik will have no "
				"effect on the element or its children."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_RotateTowards)
	SP_FIELD(m_vOriginPos), SP_DESC("Position of origin point."),
	SP_FIELD(m_vTargetPos), SP_DESC("position of target point."),
	SP_FIELD(m_vUpPos), SP_DESC("position of up point."),
	SP_FIELD(m_flWeight), SP_DESC("Coefficient to modulate the rotation"),
	SP_FIELD(m_OriginSpace), SP_GROUP("Input Coordinate Space"), SP_DESC("Space in which the origin position is defined."),
	SP_FIELD(m_TargetSpace), SP_GROUP("Input Coordinate Space"), SP_DESC("Space in which the target position is defined."),
	SP_FIELD(m_UpSpace), SP_GROUP("Input Coordinate Space"), SP_DESC("Space in which the up target is defined."),
SMARTPROP_END_TABLE

// ---- random transforms ----

SMARTPROP_TABLE(CSmartPropOperation_RandomOffset)
	SP_FIELD(m_vRandomPositionMin), SP_DESC("Minimum random position offset"),
	SP_FIELD(m_vRandomPositionMax), SP_DESC("Maximum random position offset"),
	SP_FIELD(m_vSnapIncrement),
		SP_DESC("If non-zero, specifies the increment to which the randomly selected offset value will be snapped. Note "
				"that the snap value is absolute, not relative to the min or max, but if the if the min or max are not "
				"multiples of the snap value they can still be selected."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_RandomRotation)
	SP_FIELD(m_vRandomRotationMin), SP_DESC("Minimum rotation range"),
	SP_FIELD(m_vRandomRotationMax), SP_DESC("Maximum rotation range"),
	SP_FIELD(m_vSnapIncrement),
		SP_DESC("If non-zero, specifies the angle increment to which the randomly selected value will be snapped. Note "
				"that the snap value is absolute, not relative to the min or max, but if the if the min or max are not "
				"multiples of the snap value they can still be selected."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_RandomScale)
	SP_FIELD(m_flRandomScaleMin), SP_DESC("Minimum scale range"),
	SP_FIELD(m_flRandomScaleMax), SP_DESC("Maximum scale range"),
	SP_FIELD(m_flSnapIncrement),
		SP_DESC("If non-zero, specifies the increment to which the randomly selected scale value will be snapped. Note "
				"that the snap value is absolute, not relative to the min or max, but if the min or max are not multiples "
				"of the snap value they can still be selected."),
SMARTPROP_END_TABLE

// ---- traces ----

SMARTPROP_TABLE(CSmartPropOperation_TraceInDirection)
	SP_FIELD(m_vTraceDirection), SP_GROUP("+Trace Direction"),
	SP_FIELD(m_DirectionSpace), SP_DESC("Specifies the coordinate space the trace direction vector is specified in."),
	SP_FIELD(m_flTraceLength), SP_DESC(k_TraceLength),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_TraceToPoint)
	SP_FIELD(m_TargetPoint), SP_GROUP("+Target Point"), SP_DESC("The target point to trace to from the origin."),
	SP_FIELD(m_TargetPointSpace), SP_DESC("Specifies the coordinate space the target point is specified in."),
	SP_FIELD(m_bTraceAway), SP_GROUP("+Trace Away"), SP_NAME("Trace away from point"),
		SP_DESC("If enabled, instead of tracing from the origin to the target point, trace away from the target point for "
				"the specified distance starting at the origin."),
	SP_FIELD(m_flTraceLength), SP_READONLY("m_bTraceAway == false"), SP_DESC(k_TraceLength),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_TraceToLine)
	SP_FIELD(m_EndPointA), SP_GROUP("+Line End Point A"), SP_DESC("End point of the line to trace to."),
	SP_FIELD(m_EndPointSpaceA), SP_DESC("Coordinate space the end point is specified in."),
	SP_FIELD(m_EndPointB), SP_GROUP("+Line End Point B"), SP_DESC("End point of the line to trace to."),
	SP_FIELD(m_EndPointSpaceB), SP_DESC("Coordinate space the end point is specified in."),
	SP_FIELD(m_bTraceAway), SP_GROUP("+Trace Away"), SP_NAME("Trace away from line"),
		SP_DESC("If enabled, instead of tracing from the origin to the line, trace away from the line for the specified "
				"distance starting at the origin."),
	SP_FIELD(m_flTraceLength), SP_READONLY("m_bTraceAway == false"),
SMARTPROP_END_TABLE

// ---- manipulators ----

SMARTPROP_TABLE(CSmartPropOperation_CreateLocator)
	SP_FIELD(m_LocatorName), SP_NAME("Name"), SP_EDITOR("SmartPropItemNameEditor( Locator )"),
		SP_DESC("Name of the locator. This can be used to reference the locator in this element or its children. If the "
				"locator is configurable, the locator will be identified by this name in Dravik."),
	SP_FIELD(m_vOffset),
		SP_DESC("Offset of the locator relative to the current transform. This allows the locator to be created at an "
				"offset location without applying that offset to the current transform."),
	SP_FIELD(m_flDisplayScale), SP_DESC("Scale to apply only to the locator model"),
	SP_FIELD(m_bConfigurable),
		SP_DESC("Controls whether or not the locator can be edited in a smart prop configuration. If enabled an editable "
				"locator will appear when the smart prop is placed in Dravik. Any changes to that locator will modify the "
				"current transform."),
	SP_FIELD(m_bAllowTranslation), SP_GROUP("Configuration"), SP_READONLY("m_bConfigurable == false"),
	SP_FIELD(m_bAllowRotation), SP_GROUP("Configuration"), SP_READONLY("m_bConfigurable == false"),
	SP_FIELD(m_bAllowScale), SP_GROUP("Configuration"), SP_READONLY("m_bConfigurable == false"),
		SP_DESC("Controls whether or not the configuration of the locator can include scale. If enabled scale can be "
				"applied to the editable locator in Dravik. If disabled the scale will not be editable and the current "
				"scale will be used."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_CreateRotator)
	SP_FIELD(m_Name), SP_NAME("Name"), SP_DESC("Name used to identify the rotator. Must be unique within the parent element."),
	SP_FIELD(m_vOffset),
		SP_DESC("Offset of the rotator relative to the current transform. This allows the rotator to be created at an "
				"offset location without applying that offset to the current transform."),
	SP_FIELD(m_vRotationAxis), SP_DESC("Axis around which the rotation will occur"),
	SP_FIELD(m_CoordinateSpace), SP_DESC("Coordinate space the axis of rotation is specified in."),
	SP_FIELD(m_flDisplayRadius), SP_DESC("Radius at which the rotator handle should be displayed."),
	SP_FIELD(m_DisplayColor), SP_DESC("Color to display the rotator handle with."),
	SP_FIELD(m_bApplyToCurrentTransform), SP_DESC("Should the rotation be applied to the current transform."),
	SP_FIELD(m_flSnappingIncrement),
		SP_DESC("Specifies the number of degrees the rotation should snap to. If set to 0, then the rotation snapping will "
				"be controlled by the rotation snapping in Dravik."),
	SP_FIELD(m_flInitialAngle), SP_DESC("Specifies the angle the rotator should be set to initially."),
	SP_FIELD(m_bEnforceLimits), SP_NAME("Enforce Limits"),
		SP_DESC("If enabled, the minimum and maximum rotation angles will be used to limit the range of the rotation."),
	SP_FIELD(m_flMinAngle), SP_NAME("Minimum Angle"), SP_READONLY("m_bEnforceLimits == false"),
		SP_DESC("Specifies the minimum angle limit in degrees"),
	SP_FIELD(m_flMaxAngle), SP_NAME("Maximum Angle"), SP_READONLY("m_bEnforceLimits == false"),
		SP_DESC("Specifies the minimum angle limit in degrees"),
	SP_FIELD(m_OutputVariable), SP_EDITOR(k_FloatVariable),
		SP_DESC("Specifies a float variable to which the rotation value should be output. The variable only receives the "
				"rotation around the axis, the axis of rotation does not affect this output."),
SMARTPROP_END_TABLE

#define SMARTPROP_SIZER_AXIS(axis, group)                                                                              \
	SP_FIELD(m_flInitialMin##axis), SP_GROUP(group), SP_FIELD(m_flInitialMax##axis), SP_GROUP(group),                  \
		SP_FIELD(m_flConstraintMin##axis), SP_GROUP(group), SP_FIELD(m_flConstraintMax##axis), SP_GROUP(group),        \
		SP_FIELD(m_OutputVariableMin##axis), SP_GROUP(group), SP_EDITOR(k_FloatVariable),                              \
		SP_FIELD(m_OutputVariableMax##axis), SP_GROUP(group), SP_EDITOR(k_FloatVariable)

SMARTPROP_TABLE(CSmartPropOperation_CreateSizer)
	SP_FIELD(m_Name), SP_NAME("Name"), SP_DESC("Name used to identify the sizer. Must be unique within the paraent element."),
	SP_FIELD(m_bDisplayModel), SP_NAME("Display Model"),
		SP_DESC("If enabled a model will be displayed at the position of the sizer that can be used to select the sizer in "
				"Dravik."),
	SMARTPROP_SIZER_AXIS(X, "X-Axis Size"),
	SMARTPROP_SIZER_AXIS(Y, "Y-Axis Size"),
	SMARTPROP_SIZER_AXIS(Z, "Z-Axis Size"),
SMARTPROP_END_TABLE
#undef SMARTPROP_SIZER_AXIS

// ---- state ----

SMARTPROP_TABLE(CSmartPropOperation_SaveState)
	SP_FIELD(m_StateName), SP_EDITOR("SmartPropItemNameEditor( SavedState )"),
		SP_DESC("Name to assign to the saved state, the save state can be restored later using this name."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_RestoreState)
	SP_FIELD(m_StateName), SP_EDITOR("SmartPropItemNameEditor( SavedState )"),
		SP_DESC("Name of the previously saved state to restore"),
	SP_FIELD(m_bDiscardIfUknown),
		SP_DESC("If true, the parent element will be discarded there is no state with the specified name. If false, and "
				"there is no state with the specified name then no changes are made."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SavePosition)
	SP_FIELD(m_CoordinateSpace), SP_DESC(k_SavedPositionSpace),
	SP_FIELD(m_VariableName), SP_EDITOR(k_VectorVariable),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SaveDirection)
	SP_FIELD(m_DirectionVector), SP_DESC("Specifies which direction vector to save."),
	SP_FIELD(m_CoordinateSpace), SP_DESC(k_SavedPositionSpace),
	SP_FIELD(m_VariableName), SP_EDITOR(k_VectorVariable),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SaveScale)
	SP_FIELD(m_VariableName), SP_EDITOR(k_FloatVariable),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SaveSurfaceNormal)
	SP_FIELD(m_CoordinateSpace), SP_DESC(k_SavedPositionSpace),
	SP_FIELD(m_VariableName), SP_EDITOR(k_VectorVariable),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SaveColor)
	SP_FIELD(m_VariableName), SP_EDITOR("SmartPropItemNameEditor( Variable:Color )"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SetVariable)
	SP_FIELD(m_VariableValue),
SMARTPROP_END_TABLE

// ---- compute ----

SMARTPROP_TABLE(CSmartPropOperation_ComputeDotProduct3D)
	SP_FIELD(m_OutputVariableName), SP_NAME("Output Variable"), SP_EDITOR(k_FloatVariable),
	SP_FIELD(m_InputVectorA), SP_NAME("Vector A"),
	SP_FIELD(m_InputVectorB), SP_NAME("Vector B"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_ComputeCrossProduct3D)
	SP_FIELD(m_OutputVariableName), SP_NAME("Output Variable"), SP_EDITOR(k_VectorVariable),
	SP_FIELD(m_InputVectorA), SP_NAME("Vector A"),
	SP_FIELD(m_InputVectorB), SP_NAME("Vector B"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_ComputeDistance3D)
	SP_FIELD(m_OutputVariableName), SP_NAME("Output Variable"), SP_EDITOR(k_FloatVariable),
	SP_FIELD(m_OutputCoordinateSpace),
		SP_DESC("Specifies the coordinate space the distance should be computed in. The scale of the coordinate space may "
				"affect the distance value."),
	SP_FIELD(m_InputPositionA), SP_NAME("Position A"), SP_GROUP("+Position A"),
	SP_FIELD(m_CoordinateSpaceA), SP_GROUP("+Position A"), SP_DESC(k_PointSpaceA),
	SP_FIELD(m_InputPositionB), SP_NAME("Position B"), SP_GROUP("+Position B"),
	SP_FIELD(m_CoordinateSpaceB), SP_GROUP("+Position B"), SP_DESC(k_PointSpaceB),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_ComputeVectorBetweenPoints3D)
	SP_FIELD(m_OutputVariableName), SP_NAME("Output Variable"), SP_EDITOR(k_VectorVariable),
	SP_FIELD(m_OutputCoordinateSpace), SP_DESC("Specifies the coordinate space that vector should be returned in."),
	SP_FIELD(m_bNormalized), SP_NAME("Normalized (Direction Vector)"),
		SP_DESC("Should the return value be normalized to unit length (direction vector)."),
	SP_FIELD(m_InputPositionA), SP_NAME("Position A"), SP_GROUP("+Position A"),
	SP_FIELD(m_CoordinateSpaceA), SP_GROUP("+Position A"), SP_DESC(k_PointSpaceA),
	SP_FIELD(m_InputPositionB), SP_NAME("Position B"), SP_GROUP("+Position B"),
	SP_FIELD(m_CoordinateSpaceB), SP_GROUP("+Position B"), SP_DESC(k_PointSpaceB),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_ComputeNormalizedVector3D)
	SP_FIELD(m_OutputVariableName), SP_NAME("Output Variable"), SP_EDITOR(k_VectorVariable),
	SP_FIELD(m_InputVector),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_ComputeProjectVector3D)
	SP_FIELD(m_OutputVariableName), SP_NAME("Output Variable"), SP_EDITOR(k_VectorVariable),
	SP_FIELD(m_OutputCoordinateSpace), SP_DESC("Specifies the coordinate space that vector should be returned in."),
	SP_FIELD(m_InputVectorA), SP_NAME("Vector A"), SP_GROUP("+Vector A"),
	SP_FIELD(m_CoordinateSpaceA), SP_GROUP("+Vector A"), SP_DESC("Specifies the coordinate space of vector A."),
	SP_FIELD(m_InputVectorB), SP_NAME("Vector B"), SP_GROUP("+Vector B"),
	SP_FIELD(m_CoordinateSpaceB), SP_GROUP("+Vector B"), SP_DESC("Specifies the coordinate space of posivectortion B."),
	SP_FIELD(m_bPlane), SP_NAME("Projection to plane"), SP_DESC("Interpret Vector B as plane normal."),
SMARTPROP_END_TABLE

// ---- colour and material ----

SMARTPROP_TABLE(ColorChoice_t)
	SP_FIELD(m_Color), SP_DESC(k_ColorOfChoice),
	SP_FIELD(m_flWeight), SP_DESC(k_ChoiceWeight),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(MaterialGroupChoice_t)
	SP_FIELD(m_MaterialGroupName), SP_NAME("Material Group"), SP_EDITOR("SmartPropAttributeEditor( MaterialGroupFromVariable )"),
		SP_DESC("Specifies the name of the material group (skin) to use when displaying the specified model."),
	SP_FIELD(m_flWeight), SP_DESC(k_ChoiceWeight),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropMaterialReplacement)
	SP_FIELD(m_OriginalMaterial), SP_NAME("Original Material"), SP_EDITOR("SmartPropAttributeEditor(MaterialInSmartProp)"),
		SP_DESC("Original material to replace. This is the material specified in the model, including any material group "
				"asignment within the model. Does not consider any existing material overrides specified within the smart "
				"prop."),
	SP_FIELD(m_ReplacementMaterial), SP_NAME("New Material"), SP_DESC("New material to replace the original material with."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_MaterialOverride)
	SP_FIELD(m_bClearCurrentOverrides), SP_NAME("Clear Active Overrides"),
		SP_DESC("If enabled, clear any previous material overrides, so that only the material replacements specified in "
				"this table will be active."),
	SP_FIELD(m_MaterialReplacements), SP_NAME("Material Replacements"), SP_FLAG("MPropertyAutoExpandSelf"),
		SP_DESC("Table specifying pairs of existing materials and the material to replace them with."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_MaterialTint)
	SP_FIELD(m_Material), SP_NAME("Material"), SP_EDITOR("SmartPropAttributeEditor(MaterialInSmartProp)"),
		SP_DESC("Material to which color tint is to be applied."),
	SP_FIELD(m_SelectionMode), SP_NAME("Selection Mode"), SP_DESC("Specifies how the color is to be specified."),
	SP_FIELD(m_Color), SP_SUPPRESS("m_SelectionMode != SPECIFIC_COLOR"), SP_DESC(k_ColorOfChoice),
	SP_FIELD(m_Gradient), SP_NAME("Color Gradient"), SP_SUPPRESS("m_SelectionMode == SPECIFIC_COLOR"),
		SP_DESC("Defines a color gradient from which a color can be selected based on the selection mode."),
	SP_FIELD(m_ColorPosition), SP_NAME("Color Position"), SP_SUPPRESS("m_SelectionMode != GRADIENT_LOCATION"),
		SP_DESC(k_GradientPosition),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SetTintColor)
	SP_FIELD(m_SelectionMode), SP_NAME("Selection Mode"), SP_DESC(k_ColorChoiceMode),
	SP_FIELD(m_ColorSelection), SP_NAME("Color Selection"), SP_SUPPRESS("( m_SelectionMode != SPECIFIC )"),
		SP_DESC("Specifies the index of the color to pick"),
	SP_FIELD(m_Mode), SP_NAME("Application Mode"), SP_DESC(k_ApplyMode),
	SP_FIELD(m_ColorChoices), SP_DESC("List of possible colors which may be selected"),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_RandomColorTintColor)
	SP_FIELD(m_SelectionMode), SP_NAME("Selection Mode"), SP_DESC(k_ColorChoiceMode),
	SP_FIELD(m_ColorPosition), SP_NAME("Color Position"), SP_SUPPRESS("( m_SelectionMode != SPECIFIC )"),
		SP_DESC(k_GradientPosition),
	SP_FIELD(m_Mode), SP_NAME("Application Mode"), SP_DESC(k_ApplyMode),
	SP_FIELD(m_Gradient), SP_DESC("Defines a color gradient from which a random color will be piked."),
SMARTPROP_END_TABLE

SMARTPROP_TABLE(CSmartPropOperation_SetMateraialGroupChoice)
	SP_FIELD(m_VariableName), SP_EDITOR("SmartPropItemNameEditor( Variable:MaterialGroup )"),
		SP_EDIT_CONTEXT("ToolEditContext_ID_SmartProp_Variable"), SP_DESC("Material group variable to set to the selected choice."),
	SP_FIELD(m_SelectionMode), SP_NAME("Selection Mode"),
		SP_DESC("Specifies how the material group is to be selected from the authored set of choices"),
	SP_FIELD(m_ChoiceSelection), SP_NAME("Choice Index"), SP_SUPPRESS("( m_SelectionMode != SPECIFIC )"),
		SP_DESC("Specifies the index of the material group choice to pick"),
	SP_FIELD(m_MaterialGroupChoices), SP_FLAG("MPropertyAutoExpandSelf"),
SMARTPROP_END_TABLE

SCHEMA_ROWS_END

const SmartPropSchemaTable_t k_OperationTables[] = {
	SMARTPROP_TABLE_ENTRY(CSmartPropModifier),
	SMARTPROP_TABLE_ENTRY(CSmartPropSelectionCriteria),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_Trace),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_Translate),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_Rotate),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_Scale),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SetPosition),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SetOrientation),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ResetRotation),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ResetScale),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_RotateTowards),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_RandomOffset),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_RandomRotation),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_RandomScale),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_TraceInDirection),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_TraceToPoint),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_TraceToLine),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_CreateLocator),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_CreateRotator),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_CreateSizer),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SaveState),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_RestoreState),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SavePosition),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SaveDirection),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SaveScale),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SaveSurfaceNormal),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SaveColor),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SetVariable),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ComputeDotProduct3D),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ComputeCrossProduct3D),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ComputeDistance3D),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ComputeVectorBetweenPoints3D),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ComputeNormalizedVector3D),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_ComputeProjectVector3D),
	SMARTPROP_TABLE_ENTRY(ColorChoice_t),
	SMARTPROP_TABLE_ENTRY(MaterialGroupChoice_t),
	SMARTPROP_TABLE_ENTRY(CSmartPropMaterialReplacement),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_MaterialOverride),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_MaterialTint),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SetTintColor),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_RandomColorTintColor),
	SMARTPROP_TABLE_ENTRY(CSmartPropOperation_SetMateraialGroupChoice),
};
} // namespace

// The only way to the tables from outside, as everything above sits in an unnamed namespace. The
// tables and their texts have static storage, so they last as long as the program and the caller
// has nothing to free. A table that is written above but not entered in k_OperationTables is not
// part of the result. The three record types are in the list beside the operations, because the
// operations' list fields hold them.
SchemaFieldTableList_t GetSmartPropOperationSchemaTables()
{
	// The list keeps the order of k_OperationTables, with the two bases CSmartPropModifier and
	// CSmartPropSelectionCriteria first and the trace base ahead of the specific traces. To add a
	// class, write its rows between SCHEMA_ROWS_BEGIN and SCHEMA_ROWS_END, then enter it in that
	// array; this line needs no change.
	return SCHEMA_FIELD_TABLE_LIST(k_OperationTables);
}
