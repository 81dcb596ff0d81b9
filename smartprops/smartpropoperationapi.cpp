// The operation and material-replacement libraries of the smart-prop graph domain: what the transform, random,
// tint and material operations do when a graph calls them, and the binding records of both libraries.
#include <smartprops/smartpropapi.h>

#include "smartproppulsecellmembers.h"
#include "smartpropschema.h"

#include <keyvalues3/keyvalues3.h>
#include <mathlib/quaternion.h>
#include <mathlib/transform.h>
#include <mathlib/vectorbasis.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsevariant.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropevaluator.h>
#include <smartprops/smartpropoperations.h>
#include <smartprops/smartproppulseinstance.h>

#include <algorithm>
#include <cstring>

// Implements the functions a graph calls to change the evaluation context, and describes them to
// the Pulse runtime. A call enters through an Invoke function, which checks the instance and
// cursor; its Body function then reads the arguments by name or position, with fallbacks, and
// calls the library function. That function finds the context through the cursor and does nothing
// if there is none. The records at the end tie each name to its parameters and Invoke function,
// and LinkSmartPropOperationLibraries must run to register them.
SMARTPROP_BEGIN_CLASS(CSmartPropOperationAPI)
static_assert(sizeof(SchemaThisClass) == 1); // a library: functions only
SCHEMA_END_CLASS()
SMARTPROP_BEGIN_CLASS(CSmartPropOperation_MaterialReplacementAPI)
static_assert(sizeof(SchemaThisClass) == 1); // a library: functions only
SCHEMA_END_CLASS()

namespace
{
// Shared by the relative operations. Each passes neutral values for the parts it leaves alone:
// zero translation, scale 1 or a default rotation.
void ApplyLocal(CSmartPropEvaluationContext& context, const Vector& translation, float scale, const Quaternion& rotation)
{
	context.ApplyLocalTransform(CTransform(translation, scale, rotation));
}
} // namespace

void CSmartPropOperationAPI::ResetScale(IPulseHost_Cursor& cursor, bool bIgnoreObjectScale)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return;
	CTransform t = context->GetTransform();
	// Replaces the scale outright and keeps position and rotation. With an object scale of 2 and a
	// current scale of 3, the result is 2, or 1 when the object scale is ignored.
	t.m_flScale = bIgnoreObjectScale ? 1.0f : context->GetObjectTransform().m_flScale;
	context->SetTransform(t);
}

void CSmartPropOperationAPI::SetPosition(IPulseHost_Cursor& cursor, const Vector& vPosition, int32 nCoordinateSpace)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return;
	CTransform t = context->GetTransform();
	// Converted as a point, so the origin of the given space counts. The result goes straight into
	// the world position of the copy; rotation and scale keep their current values.
	context->TransformPointBetweenSpaces(t.m_vPosition, SMARTPROP_SPACE_WORLD, nCoordinateSpace, vPosition);
	context->SetTransform(t);
}

void CSmartPropOperationAPI::Translate(IPulseHost_Cursor& cursor, const Vector& vPosition, int32 nCoordinateSpace)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return;
	Vector local;
	// Converted as a vector, so only the direction and size of the offset carry over, not the
	// origin of its space. The target is element space because the result is applied as a local
	// transform.
	context->TransformVectorBetweenSpaces(local, SMARTPROP_SPACE_ELEMENT, nCoordinateSpace, vPosition);
	ApplyLocal(*context, local, 1.0f, Quaternion());
}

void CSmartPropOperationAPI::Rotate(IPulseHost_Cursor& cursor, const QAngle& vRotation)
{
	// The angles become a quaternion with no translation, so the operation turns the element
	// without moving or scaling it.
	if (CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor))
		ApplyLocal(*context, Vector{0.0f, 0.0f, 0.0f}, 1.0f, AnglesToQuaternion(vRotation));
}

void CSmartPropOperationAPI::Scale(IPulseHost_Cursor& cursor, float flScale)
{
	// Applied as a local transform, so it works on top of the current scale, unlike ResetScale,
	// which overwrites it.
	if (CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor))
		ApplyLocal(*context, Vector{0.0f, 0.0f, 0.0f}, flScale, Quaternion());
}

void CSmartPropOperationAPI::RandomOffset(IPulseHost_Cursor& cursor, const Vector& vRandomPositionMin,
	const Vector& vRandomPositionMax)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return;
	// The axes are drawn in separate statements in the order z, y, x. Each draw takes the next
	// random number, so changing the order, or folding the draws into one call's arguments, would
	// change which axis gets which number and alter existing results.
	Vector offset;
	offset.z = context->RandomFloat(vRandomPositionMin.z, vRandomPositionMax.z, 0.0f);
	offset.y = context->RandomFloat(vRandomPositionMin.y, vRandomPositionMax.y, 0.0f);
	offset.x = context->RandomFloat(vRandomPositionMin.x, vRandomPositionMax.x, 0.0f);
	ApplyLocal(*context, offset, 1.0f, Quaternion());
}

void CSmartPropOperationAPI::RandomRotation(IPulseHost_Cursor& cursor, const QAngle& angRandomRotationMin,
	const QAngle& angRandomRotationMax)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return;
	// Drawn z, y, x for the same reason as in RandomOffset. Each component has its own range, and
	// equal bounds keep that angle fixed.
	QAngle angles;
	angles.z = context->RandomFloat(angRandomRotationMin.z, angRandomRotationMax.z, 0.0f);
	angles.y = context->RandomFloat(angRandomRotationMin.y, angRandomRotationMax.y, 0.0f);
	angles.x = context->RandomFloat(angRandomRotationMin.x, angRandomRotationMax.x, 0.0f);
	ApplyLocal(*context, Vector{0.0f, 0.0f, 0.0f}, 1.0f, AnglesToQuaternion(angles));
}

void CSmartPropOperationAPI::RandomScale(IPulseHost_Cursor& cursor, float flRandomScaleMin, float flRandomScaleMax)
{
	// One draw scales the element uniformly. Bounds of 1 and 1, the fallbacks used by the graph
	// call, leave the scale as it is.
	if (CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor))
		ApplyLocal(*context, Vector{0.0f, 0.0f, 0.0f}, context->RandomFloat(flRandomScaleMin, flRandomScaleMax, 0.0f),
			Quaternion());
}

void CSmartPropOperationAPI::SetTintColor(IPulseHost_Cursor& cursor, int32 nApplyMode, Color colorValue)
{
	// The apply mode is handed on as it came; how the colour combines with the current tint is up
	// to the context.
	if (CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor))
		context->ApplyTintColor(nApplyMode, colorValue);
}

void CSmartPropOperationAPI::TraceInDirection(IPulseHost_Cursor& cursor, const SmartPropTraceInDirectionArgs_t& args)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor);
	if (!context)
		return;
	// The origin is converted as a point and the direction as a vector, each from its own space,
	// so a world direction can be combined with an element-space origin. Everything after this
	// works in world space.
	Vector origin, direction;
	context->TransformPointBetweenSpaces(origin, SMARTPROP_SPACE_WORLD, args.m_nOriginSpace, args.m_vOrigin);
	context->TransformVectorBetweenSpaces(direction, SMARTPROP_SPACE_WORLD, args.m_nDirectionSpace, args.m_vTraceDirection);
	SmartPropTraceRequest_t request;
	// Normalised before use, so that the offset and the length count in world units whatever the
	// size of the given vector.
	request.m_vDirection = direction;
	NormalizeVectorInPlace(request.m_vDirection);
	request.m_vStart = origin + request.m_vDirection * args.m_flOriginOffset;
	// The length is measured from the origin, not from the shifted start. An offset of 10 with a
	// length of 1000 leaves 990 to trace; an offset of -50 starts behind the origin and leaves
	// 1050. An offset beyond the length gives 0 instead of a negative distance.
	request.m_flDistance = std::max(args.m_flTraceLength - args.m_flOriginOffset, 0.0f);
	// The position in this array is the bit number in the request flags: tool materials are bit 0,
	// cables bit 6. With tool, sky, no-draw, entity and cable filters on, the flags are 1 + 2 + 4
	// + 32 + 64 = 103. Reordering the entries would change what each bit filters.
	const bool filters[] = {args.m_bIgnoreToolMaterials, args.m_bIgnoreSky, args.m_bIgnoreNoDraw, args.m_bIgnoreTranslucent,
		args.m_bIgnoreModels, args.m_bIgnoreEntities, args.m_bIgnoreCables};
	request.m_nFlags = 0;
	for (int i = 0; i < 7; ++i)
		if (filters[i])
			request.m_nFlags |= 1u << i;

	// Taken before the trace, as both a hit and a miss start from the current transform and change
	// only part of it.
	CTransform t = context->GetTransform();
	SmartPropTraceResult_t result;
	if (context->Trace(request, result))
	{
		// Adjusts the copy to the hit, using the surface-up influence for the orientation. The
		// normal and the hit object are stored in the context as well, so later operations can use
		// them.
		ApplySurfaceHitToTransform(result.m_vPosition, result.m_vNormal, args.m_flSurfaceUpInfluence, t);
		context->SetSurfaceNormal(result.m_vNormal);
		context->SetSurface(result.m_pHitObject);
		context->SetTransform(t);
		return;
	}
	// Reached only on a miss, so the context's surface and normal keep their earlier values in
	// each case below.
	switch (args.m_nNoHitResult)
	{
	case TRACE_NOHIT_DISCARD:
		// Cancels the cursor and leaves the transform alone.
		CancelCursor(cursor);
		return;
	case TRACE_NOHIT_MOVE_TO_START:
		t.m_vPosition = request.m_vStart;
		break;
	case TRACE_NOHIT_MOVE_TO_END:
		// The far end of the traced stretch. With an offset of 10 and a length of 1000 this is 10
		// + 990 = 1000 units along the direction from the origin.
		t.m_vPosition = request.m_vStart + request.m_vDirection * request.m_flDistance;
		break;
	// Any other result value leaves the transform as it was, without a write to the context.
	default:
		return;
	}
	context->SetTransform(t);
}

void CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides(IPulseHost_Cursor& cursor)
{
	if (CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor))
		context->ClearMaterialOverrides();
}

// Null names are turned into empty strings before they reach the context.
void CSmartPropOperation_MaterialReplacementAPI::AddMaterialOverride(IPulseHost_Cursor& cursor, const char* originalMaterial,
	const char* replacementMaterial)
{
	if (CSmartPropEvaluationContext* context = GetCursorEvaluationContext(cursor))
		context->AddMaterialOverride(originalMaterial ? originalMaterial : "", replacementMaterial ? replacementMaterial : "");
}

// ---------------------------------------------------------------------------------------------------------------
// Binding records

namespace
{
using namespace smartproppulse;

// Put into the record of each function in both libraries by OPERATION_RECORD.
constexpr uint32 kOperationInvokeContext = 4;

// A resource-name argument by name (or, without that name in the list, by position); empty when absent.
const char* ReadResourceName(const CPulseArgumentList* in, const char* name, int32 position)
{
	if (!in)
		return "";
	// A negative slot means that the list has no argument of that name; the given position is used
	// then.
	const int32 slot = in->FindSlotByName(name);
	const char* text = in->GetSlotResourceNameText(slot >= 0 ? slot : position);
	return text ? text : "";
}

// Generates the entry point the runtime calls. It returns -2 without running the operation if the
// instance lookup fails or there is no cursor, and 0 otherwise. The cursor test must come before
// the dereference. The macro pastes the name, so a function called Name##Body has to be declared
// above the place where it is used.
#define OPERATION_INVOKE(Name, QualifiedName)                                                                         \
	int32 Invoke##Name(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base*, void*,         \
		CPulseArgumentList* in, uint32, CPulseArgumentList*)                                                         \
	{                                                                                                                \
		if (!GetSmartPropInstanceForCall(instance, QualifiedName) || !cursor)                                       \
			return -2;                                                                                               \
		IPulseHost_Cursor& host = *cursor;                                                                           \
		Name##Body(host, in);                                                                                        \
		return 0;                                                                                                    \
	}

// In this and the following bodies, the number after the name is the argument's position, and the
// last value stands in when the argument is absent. Both have to agree with the matching Params
// function, or a graph would run with something other than its declared default.
void ResetScaleBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::ResetScale(host, ArgOr<bool>(in, "bIgnoreObjectScale", 0, false));
}
// A position without a space is taken as a world position, in contrast to Translate, which assumes
// element space.
void SetPositionBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::SetPosition(host, ArgOr<Vector>(in, "vPosition", 0, Vector{0.0f, 0.0f, 0.0f}),
		EnumArgOr(in, "nCoordinateSpace", 1, SMARTPROP_SPACE_WORLD));
}
// The fallback offset of zero makes a call without arguments leave the position unchanged.
void TranslateBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::Translate(host, ArgOr<Vector>(in, "vPosition", 0, Vector{0.0f, 0.0f, 0.0f}),
		EnumArgOr(in, "nCoordinateSpace", 1, SMARTPROP_SPACE_ELEMENT));
}
// Falls back to zero angles, which is no rotation.
void RotateBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::Rotate(host, ArgOr<QAngle>(in, "vRotation", 0, QAngle(0.0f, 0.0f, 0.0f)));
}
// The fallback is 1, not 0, because the scale is applied on top of the current one and 0 would
// collapse the element.
void ScaleBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::Scale(host, ArgOr<float>(in, "flScale", 0, 1.0f));
}
// The fallback bounds are both zero, so an absent pair gives a zero offset, though the three
// random draws still take place.
void RandomOffsetBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::RandomOffset(host, ArgOr<Vector>(in, "vRandomPositionMin", 0, Vector{0.0f, 0.0f, 0.0f}),
		ArgOr<Vector>(in, "vRandomPositionMax", 1, Vector{0.0f, 0.0f, 0.0f}));
}
void RandomRotationBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::RandomRotation(host, ArgOr<QAngle>(in, "angRandomRotationMin", 0, QAngle(0.0f, 0.0f, 0.0f)),
		ArgOr<QAngle>(in, "angRandomRotationMax", 1, QAngle(0.0f, 0.0f, 0.0f)));
}
// Each bound falls back to 1 by itself. If only a maximum of 2 is given, the range is 1 to 2.
void RandomScaleBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::RandomScale(host, ArgOr<float>(in, "flRandomScaleMin", 0, 1.0f),
		ArgOr<float>(in, "flRandomScaleMax", 1, 1.0f));
}
// The apply mode is argument 0 and the colour argument 1, the reverse of the usual value-first
// order, and it matters when arguments are matched by position.
void SetTintColorBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperationAPI::SetTintColor(host, EnumArgOr(in, "nApplyMode", 0, APPLY_COLOR_MULTIPLY_OBJECT),
		ArgOr<Color>(in, "colorValue", 1, Color(255, 255, 255, 255)));
}
// The fresh argument block supplies the fallbacks: each line passes the member's initial value as
// the default and writes the result back. The positions 0 to 14 follow the order of
// TraceInDirectionParams, so a new argument needs the same place in both.
void TraceInDirectionBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	SmartPropTraceInDirectionArgs_t a;
	a.m_vOrigin = ArgOr<Vector>(in, "vOrigin", 0, a.m_vOrigin);
	a.m_nOriginSpace = EnumArgOr(in, "nOriginSpace", 1, a.m_nOriginSpace);
	a.m_flOriginOffset = ArgOr<float>(in, "flOriginOffset", 2, a.m_flOriginOffset);
	a.m_flSurfaceUpInfluence = ArgOr<float>(in, "flSurfaceUpInfluence", 3, a.m_flSurfaceUpInfluence);
	a.m_nNoHitResult = EnumArgOr(in, "nNoHitResult", 4, a.m_nNoHitResult);
	a.m_bIgnoreToolMaterials = ArgOr<bool>(in, "bIgnoreToolMaterials", 5, a.m_bIgnoreToolMaterials);
	a.m_bIgnoreSky = ArgOr<bool>(in, "bIgnoreSky", 6, a.m_bIgnoreSky);
	a.m_bIgnoreNoDraw = ArgOr<bool>(in, "bIgnoreNoDraw", 7, a.m_bIgnoreNoDraw);
	a.m_bIgnoreTranslucent = ArgOr<bool>(in, "bIgnoreTranslucent", 8, a.m_bIgnoreTranslucent);
	a.m_bIgnoreModels = ArgOr<bool>(in, "bIgnoreModels", 9, a.m_bIgnoreModels);
	a.m_bIgnoreEntities = ArgOr<bool>(in, "bIgnoreEntities", 10, a.m_bIgnoreEntities);
	a.m_bIgnoreCables = ArgOr<bool>(in, "bIgnoreCables", 11, a.m_bIgnoreCables);
	a.m_vTraceDirection = ArgOr<Vector>(in, "vTraceDirection", 12, a.m_vTraceDirection);
	a.m_nDirectionSpace = EnumArgOr(in, "nDirectionSpace", 13, a.m_nDirectionSpace);
	a.m_flTraceLength = ArgOr<float>(in, "flTraceLength", 14, a.m_flTraceLength);
	CSmartPropOperationAPI::TraceInDirection(host, a);
}
// Takes the argument list only to fit the macro's call; the operation has no parameters.
void ClearMaterialOverridesBody(IPulseHost_Cursor& host, const CPulseArgumentList*)
{
	CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides(host);
}
// The names are read as resource names instead of through ArgOr, and an absent one arrives as an
// empty string.
void AddMaterialOverrideBody(IPulseHost_Cursor& host, const CPulseArgumentList* in)
{
	CSmartPropOperation_MaterialReplacementAPI::AddMaterialOverride(host, ReadResourceName(in, "originalMaterial", 0),
		ReadResourceName(in, "replacementMaterial", 1));
}

// Each line makes one Invoke function. Its string has to equal the name OPERATION_RECORD builds
// from library and function, since it is what the instance lookup is given.
OPERATION_INVOKE(ResetScale, "CSmartPropOperationAPI::ResetScale")
OPERATION_INVOKE(SetPosition, "CSmartPropOperationAPI::SetPosition")
OPERATION_INVOKE(Translate, "CSmartPropOperationAPI::Translate")
OPERATION_INVOKE(Rotate, "CSmartPropOperationAPI::Rotate")
OPERATION_INVOKE(Scale, "CSmartPropOperationAPI::Scale")
OPERATION_INVOKE(RandomOffset, "CSmartPropOperationAPI::RandomOffset")
OPERATION_INVOKE(RandomRotation, "CSmartPropOperationAPI::RandomRotation")
OPERATION_INVOKE(RandomScale, "CSmartPropOperationAPI::RandomScale")
OPERATION_INVOKE(SetTintColor, "CSmartPropOperationAPI::SetTintColor")
OPERATION_INVOKE(TraceInDirection, "CSmartPropOperationAPI::TraceInDirection")
OPERATION_INVOKE(ClearMaterialOverrides, "CSmartPropOperation_MaterialReplacementAPI::ClearMaterialOverrides")
OPERATION_INVOKE(AddMaterialOverride, "CSmartPropOperation_MaterialReplacementAPI::AddMaterialOverride")

#define DESCRIBED(name, text) const PulseBindingMetadata_t name[] = {{"MPropertyDescription", text}}
DESCRIBED(kIgnoreObjectScaleMeta, "If enabled, the object level scale will be ignored, meaning any scale applied in Dravik "
								  "will have no effect on the element or its children.");
// Shared by SetPosition and Translate, so a change to the wording shows up on both.
DESCRIBED(kPositionMeta, "Local space position translation to apply to the current transform");
DESCRIBED(kSpaceMeta, "Specifies the coordinate space of the specified position value.");
DESCRIBED(kRotationMeta, "Local space rotation (in degrees) to apply to the current transform");
DESCRIBED(kScaleMeta, "Scale to apply to the current transform");
DESCRIBED(kOffsetMinMeta, "Minimum random position offset");
DESCRIBED(kOffsetMaxMeta, "Maximum random position offset");
DESCRIBED(kRotationMinMeta, "Minimum rotation range");
DESCRIBED(kRotationMaxMeta, "Maximum rotation range");
DESCRIBED(kScaleMinMeta, "Minimum scale range");
DESCRIBED(kScaleMaxMeta, "Maximum scale range");
#undef DESCRIBED
// The arrays with more than one entry are spelled out, as the DESCRIBED macro covers just a single
// description.
const PulseBindingMetadata_t kOriginalMaterialMeta[] = {{"MPropertyFriendlyName", "Original Material"},
	{"MPropertyDescription",
		"Original material to replace. This is the material specified in the model, including any material group "
		"asignment within the model. Does not consider any existing material overrides specified within the smart "
		"prop."}};
const PulseBindingMetadata_t kReplacementMaterialMeta[] = {{"MPropertyFriendlyName", "New Material"},
	{"MPropertyDescription", "New material to replace the original material with."}};

// Common default for the vector parameters below.
const Vector kZero{0.0f, 0.0f, 0.0f};

// The trace metadata also carries grouping and sort entries: a start-group entry opens a named
// group in the property list, and the sort priorities order the result and filter settings.
const PulseBindingMetadata_t kTraceOriginMeta[] = {{"MPropertyStartGroup", "+Origin"},
	{"MPropertyDescription", "Specifies the origin point for the start of the trace. To trace from the current position, "
							 "set to < 0, 0, 0 > and set the coordinate space to Element Space"}};
const PulseBindingMetadata_t kTraceOriginSpaceMeta[] = {{"MPropertyDescription",
	"Coordinate space the origin is specified in. Using Element space allows specifying a value relative to the current "
	"position. However, world space should generally be used when for variable values."}};
const PulseBindingMetadata_t kTraceOffsetMeta[] = {{"MPropertyDescription",
	"Offset to apply to the specified origin along the trace direction to compute the starting point of the trace."}};
const PulseBindingMetadata_t kTraceInfluenceMeta[] = {{"MPropertyStartGroup", "+Result"}, {"MPropertySortPriority", "-1"},
	{"MPropertyDescription", "How much should the surface normal up direction influence the final orientation. [ 0, 1 ] "
							 "where 0 = don't modify the orientation, 1 = completely re-orient to match the surface."}};
const PulseBindingMetadata_t kTraceNoHitMeta[] = {{"MPropertySortPriority", "-1"},
	{"MPropertyFriendlyName", "If No Surface Hit"},
	{"MPropertyDescription", "Specifies the behavior when the trace does not hit a surface."}};
const PulseBindingMetadata_t kTraceToolMeta[] = {{"MPropertyStartGroup", "Trace filtering"}, {"MPropertySortPriority", "-2"},
	{"MPropertyDescription", "Do not trace against tool materials (attribute 'tools.toolsmaterial')."}};
const PulseBindingMetadata_t kTraceSkyMeta[] = {{"MPropertySortPriority", "-2"},
	{"MPropertyDescription", "Do not trace against sky materials (attribute 'mapbuilder.sky')."}};
const PulseBindingMetadata_t kTraceNoDrawMeta[] = {{"MPropertySortPriority", "-2"},
	{"MPropertyDescription", "Do not trace against no draw materials (material attribute 'mapbuilder.nodraw')."}};
const PulseBindingMetadata_t kTraceTranslucentMeta[] = {{"MPropertySortPriority", "-2"},
	{"MPropertyDescription", "Do not trace against translucent materials (materials with 'alphatest' or 'translucent' "
							 "attributes)."}};
const PulseBindingMetadata_t kTraceModelsMeta[] = {{"MPropertySortPriority", "-2"},
	{"MPropertyDescription", "Do not trace against any models (only hit world geometry)."}};
const PulseBindingMetadata_t kTraceEntitiesMeta[] = {{"MPropertySortPriority", "-2"},
	{"MPropertyDescription", "Do not trace against dynamic entities which may move in game."}};
const PulseBindingMetadata_t kTraceCablesMeta[] = {{"MPropertySortPriority", "-2"},
	{"MPropertyDescription", "Do not trace against any cable objects."}};
const PulseBindingMetadata_t kTraceDirectionMeta[] = {{"MPropertyStartGroup", "+Trace Direction"}};
const PulseBindingMetadata_t kTraceDirectionSpaceMeta[] = {{"MPropertyDescription",
	"Specifies the coordinate space the trace direction vector is specified in."}};
const PulseBindingMetadata_t kTraceLengthMeta[] = {{"MPropertyDescription",
	"Maximum length of the trace. Surfaces beyond this distance will not be hit."}};

// Built on the first call and kept for the life of the program, so the returned pointer stays
// valid. The order is the argument order that TraceInDirectionBody counts on, and the number of
// entries, 15, is repeated by hand in the function's record. Enum defaults are stored as int64
// together with the enum's type name.
const PulseBindingParam_t* TraceInDirectionParams()
{
	static const PulseBindingParam_t s[] = {
		CellParamWithDefault("vOrigin", PVAL_VEC3, kZero, SMARTPROP_PARAM_META(kTraceOriginMeta)),
		CellParamWithDefault("nOriginSpace", PVAL_SCHEMA_ENUM, int64(SMARTPROP_SPACE_ELEMENT),
			SMARTPROP_PARAM_META(kTraceOriginSpaceMeta), "SmartPropSpace_t"),
		CellParamWithDefault("flOriginOffset", PVAL_FLOAT, 0.0f, SMARTPROP_PARAM_META(kTraceOffsetMeta)),
		CellParamWithDefault("flSurfaceUpInfluence", PVAL_FLOAT, 0.0f, SMARTPROP_PARAM_META(kTraceInfluenceMeta)),
		CellParamWithDefault("nNoHitResult", PVAL_SCHEMA_ENUM, int64(TRACE_NOHIT_NOTHING), SMARTPROP_PARAM_META(kTraceNoHitMeta),
			"TraceNoHitResult_t"),
		CellParamWithDefault("bIgnoreToolMaterials", PVAL_BOOL, true, SMARTPROP_PARAM_META(kTraceToolMeta)),
		CellParamWithDefault("bIgnoreSky", PVAL_BOOL, true, SMARTPROP_PARAM_META(kTraceSkyMeta)),
		CellParamWithDefault("bIgnoreNoDraw", PVAL_BOOL, true, SMARTPROP_PARAM_META(kTraceNoDrawMeta)),
		CellParamWithDefault("bIgnoreTranslucent", PVAL_BOOL, false, SMARTPROP_PARAM_META(kTraceTranslucentMeta)),
		CellParamWithDefault("bIgnoreModels", PVAL_BOOL, false, SMARTPROP_PARAM_META(kTraceModelsMeta)),
		CellParamWithDefault("bIgnoreEntities", PVAL_BOOL, true, SMARTPROP_PARAM_META(kTraceEntitiesMeta)),
		CellParamWithDefault("bIgnoreCables", PVAL_BOOL, true, SMARTPROP_PARAM_META(kTraceCablesMeta)),
		CellParamWithDefault("vTraceDirection", PVAL_VEC3, Vector{0.0f, 0.0f, -1.0f}, SMARTPROP_PARAM_META(kTraceDirectionMeta)),
		CellParamWithDefault("nDirectionSpace", PVAL_SCHEMA_ENUM, int64(SMARTPROP_SPACE_WORLD),
			SMARTPROP_PARAM_META(kTraceDirectionSpaceMeta), "SmartPropSpace_t"),
		CellParamWithDefault("flTraceLength", PVAL_FLOAT, 1000.0f, SMARTPROP_PARAM_META(kTraceLengthMeta)),
	};
	return s;
}

// Like the other Params functions, it returns a static array without its length; the record
// supplies the count.
const PulseBindingParam_t* ResetScaleParams()
{
	static const PulseBindingParam_t s[] = {CellParamWithDefault("bIgnoreObjectScale", PVAL_BOOL, false,
		SMARTPROP_PARAM_META(kIgnoreObjectScaleMeta))};
	return s;
}
// World space is the default here and element space in TranslateParams; otherwise the two lists
// are the same. Each default is repeated in the matching body.
const PulseBindingParam_t* SetPositionParams()
{
	static const PulseBindingParam_t s[] = {CellParamWithDefault("vPosition", PVAL_VEC3, kZero, SMARTPROP_PARAM_META(kPositionMeta)),
		CellParamWithDefault("nCoordinateSpace", PVAL_SCHEMA_ENUM, int64(SMARTPROP_SPACE_WORLD), SMARTPROP_PARAM_META(kSpaceMeta),
			"SmartPropSpace_t")};
	return s;
}
const PulseBindingParam_t* TranslateParams()
{
	static const PulseBindingParam_t s[] = {CellParamWithDefault("vPosition", PVAL_VEC3, kZero, SMARTPROP_PARAM_META(kPositionMeta)),
		CellParamWithDefault("nCoordinateSpace", PVAL_SCHEMA_ENUM, int64(SMARTPROP_SPACE_ELEMENT), SMARTPROP_PARAM_META(kSpaceMeta),
			"SmartPropSpace_t")};
	return s;
}
const PulseBindingParam_t* RotateParams()
{
	static const PulseBindingParam_t s[] = {
		CellParamWithDefault("vRotation", PVAL_QANGLE, QAngle(0.0f, 0.0f, 0.0f), SMARTPROP_PARAM_META(kRotationMeta))};
	return s;
}
// The default of 1 matches the fallback in ScaleBody and leaves the scale unchanged.
const PulseBindingParam_t* ScaleParams()
{
	static const PulseBindingParam_t s[] = {CellParamWithDefault("flScale", PVAL_FLOAT, 1.0f, SMARTPROP_PARAM_META(kScaleMeta))};
	return s;
}
const PulseBindingParam_t* RandomOffsetParams()
{
	static const PulseBindingParam_t s[] = {
		CellParamWithDefault("vRandomPositionMin", PVAL_VEC3, kZero, SMARTPROP_PARAM_META(kOffsetMinMeta)),
		CellParamWithDefault("vRandomPositionMax", PVAL_VEC3, kZero, SMARTPROP_PARAM_META(kOffsetMaxMeta))};
	return s;
}
// Zero for both bounds means that a freshly added node does not turn anything until its range is
// set.
const PulseBindingParam_t* RandomRotationParams()
{
	static const PulseBindingParam_t s[] = {
		CellParamWithDefault("angRandomRotationMin", PVAL_QANGLE, QAngle(0.0f, 0.0f, 0.0f), SMARTPROP_PARAM_META(kRotationMinMeta)),
		CellParamWithDefault("angRandomRotationMax", PVAL_QANGLE, QAngle(0.0f, 0.0f, 0.0f), SMARTPROP_PARAM_META(kRotationMaxMeta))};
	return s;
}
const PulseBindingParam_t* RandomScaleParams()
{
	static const PulseBindingParam_t s[] = {
		CellParamWithDefault("flRandomScaleMin", PVAL_FLOAT, 1.0f, SMARTPROP_PARAM_META(kScaleMinMeta)),
		CellParamWithDefault("flRandomScaleMax", PVAL_FLOAT, 1.0f, SMARTPROP_PARAM_META(kScaleMaxMeta))};
	return s;
}
// The null pointer and 0 stand for no metadata; they are spelled out so that the enum's type name
// can follow as the last argument.
const PulseBindingParam_t* SetTintColorParams()
{
	static const PulseBindingParam_t s[] = {
		CellParamWithDefault("nApplyMode", PVAL_SCHEMA_ENUM, int64(APPLY_COLOR_MULTIPLY_OBJECT), nullptr, 0, "ApplyColorMode_t"),
		CellParamWithDefault("colorValue", PVAL_COLOR_RGB, Color(255, 255, 255, 255))};
	return s;
}
// These parameters have no default. The "zmat" tag marks both as material resource names, the same
// kind ReadResourceName fetches.
const PulseBindingParam_t* AddMaterialOverrideParams()
{
	static const PulseBindingParam_t s[] = {
		CellParam("originalMaterial", PVAL_RESOURCE_NAME, SMARTPROP_PARAM_META(kOriginalMaterialMeta), "zmat"),
		CellParam("replacementMaterial", PVAL_RESOURCE_NAME, SMARTPROP_PARAM_META(kReplacementMaterialMeta), "zmat")};
	return s;
}

// Builds the qualified name by joining the library literal, "::" and the function name:
// "CSmartPropOperationAPI" with Rotate gives "CSmartPropOperationAPI::Rotate". The same name
// selects the Invoke function, so the two cannot drift apart. Count is typed by hand and must
// equal the length of the array Params returns, because nothing here checks it.
#define OPERATION_RECORD(Library, Name, Display, Description, Count, Params)                                          \
	{Library "::" #Name, Display, Description, Count, Params, 0, nullptr, 0, nullptr, 1, 1, {0, 0}, kOperationInvokeContext, 0, \
		&Invoke##Name}

// The names built here are the ones a converted operation uses to ask for its call cell, such as
// "CSmartPropOperationAPI::SetTintColor", so renaming a function also means changing the code that
// asks for it.
const PulseBindingFunction_t kOperationFunctions[] = {
	OPERATION_RECORD("CSmartPropOperationAPI", ResetScale, "Reset Scale",
		"Reset the current scale such the element only inherits the object level scale, but does not inherit the scale "
		"applied to its parent.",
		1, &ResetScaleParams),
	OPERATION_RECORD("CSmartPropOperationAPI", SetPosition, "Set Position", "Set the position of the current transform.", 2,
		&SetPositionParams),
	OPERATION_RECORD("CSmartPropOperationAPI", Translate, "Translate", "Apply a position offset to the current transform.", 2,
		&TranslateParams),
	OPERATION_RECORD("CSmartPropOperationAPI", Rotate, "Rotate", "Apply a rotation to the current transform.", 1, &RotateParams),
	OPERATION_RECORD("CSmartPropOperationAPI", Scale, "Scale", "Apply a scale to the current transform.", 1, &ScaleParams),
	OPERATION_RECORD("CSmartPropOperationAPI", RandomOffset, "Random Offset",
		"Apply a random position offset to the current transform.", 2, &RandomOffsetParams),
	OPERATION_RECORD("CSmartPropOperationAPI", RandomRotation, "Random Rotation",
		"Apply a random rotation to the current transform.", 2, &RandomRotationParams),
	OPERATION_RECORD("CSmartPropOperationAPI", RandomScale, "Random Scale", "Apply a random scale to the current transform.", 2,
		&RandomScaleParams),
	OPERATION_RECORD("CSmartPropOperationAPI", TraceInDirection, "Trace In Direction",
		"Perform a trace in a direction from a specified origin and stop when a surface is hit.", 15, &TraceInDirectionParams),
	OPERATION_RECORD("CSmartPropOperationAPI", SetTintColor, "Set Tint Color",
		"Change the color tint based on the specified apply mode.", 2, &SetTintColorParams),
};

// Clear has no parameters, so it passes a count of 0 and a null Params function.
const PulseBindingFunction_t kMaterialFunctions[] = {
	OPERATION_RECORD("CSmartPropOperation_MaterialReplacementAPI", ClearMaterialOverrides, "Clear Material Overrides",
		"Clear any previous material overrides.", 0, nullptr),
	OPERATION_RECORD("CSmartPropOperation_MaterialReplacementAPI", AddMaterialOverride, "Add Material Override",
		"Specifies a material replacement to apply to all following models. Mapping goes from the material specified by "
		"the model( including material group selection ) to the replacement material. Previous material overrides are "
		"not considered when determining the base material.",
		2, &AddMaterialOverrideParams),
};
#undef OPERATION_RECORD

// Not const, since registration takes a pointer to a modifiable record. The function counts come
// from the array sizes, so adding a record to either list needs no change here.
PulseBindingClass_t s_OperationLibraries[] = {
	{nullptr, "SmartPropEval", 0, int32(sizeof(kOperationFunctions) / sizeof(kOperationFunctions[0])), kOperationFunctions,
		{nullptr, nullptr}, "CSmartPropOperationAPI", 0, 0},
	{nullptr, "SmartPropEval", 0, int32(sizeof(kMaterialFunctions) / sizeof(kMaterialFunctions[0])), kMaterialFunctions,
		{nullptr, nullptr}, "CSmartPropOperation_MaterialReplacementAPI", 0, 0},
};
} // namespace

void LinkSmartPropOperationLibraries()
{
	// The enums the arguments name, so their values read and write by enumerator name.
	Schema_EnumBinding(static_cast<SmartPropSpace_t*>(nullptr));
	// As in the line above, the null pointer only names the enum type, and the returned binding is
	// not needed.
	Schema_EnumBinding(static_cast<ApplyColorMode_t*>(nullptr));
	Schema_EnumBinding(static_cast<TraceNoHitResult_t*>(nullptr));
	// Iterates by reference so that the address registered is that of the static record, which
	// lives as long as the program, and not that of a loop copy.
	for (PulseBindingClass_t& record : s_OperationLibraries)
		RegisterPulseBindingClass(&record);
}

// Matches the whole class name, including case. The result points into the static table, so the
// caller must not free it; a null or unknown name gives null.
const PulseBindingClass_t* FindSmartPropOperationLibrary(const char* className)
{
	// The null test comes first because strcmp must not be given a null pointer.
	for (const PulseBindingClass_t& record : s_OperationLibraries)
		if (className && std::strcmp(record.m_pszClassName, className) == 0)
			return &record;
	return nullptr;
}
