// Place On Path and Valid Path Positions: stored form, the placement passes, and their binding records.
#include <smartprops/smartproppulseplaceonpath.h>

#include "smartproppulsecellmembers.h"
#include "smartpropschema.h"

#include <mathlib/pathcurve.h>
#include <mathlib/vectorbasis.h>
#include <pulse_runtime_lib/pulseselectorcells.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <schemasystem/schemaregistration.h>
#include <smartprops/smartpropenums.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropplaceonpath.h>
#include <smartprops/smartproppulseinstance.h>
#include <smartprops/smartpropshape.h>

#include <mutex>

// Places child outflows along a path, in one pass over evenly spaced samples and another over the
// path's control points. Place picks the path, either a named shape or a default built from
// points, then works out the frame and up direction and fills a placement list for each pass.
// RunPass visits every placement and runs the outflows that accept it. Acceptance comes from the
// path-position requirement cell, which leaves its settings on the cursor as criteria; outflows
// without one use default settings. The Invoke functions turn graph arguments into these calls,
// and the link function registers everything.
SMARTPROP_BEGIN_CLASS(CSmartPropPulse_PlaceOnPath)
SCHEMA_BASE(CSmartPropPulse_BaseQueryableFlow)
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropPulse_CriteriaPathPosition)
SCHEMA_BASE(CPulseCell_BaseRequirement)
SCHEMA_END_CLASS()

using namespace smartproppulse;

void CSmartPropPulse_PlaceOnPath::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropPulse_BaseQueryableFlow::Save(context);
	SaveSelectorOutflowListMember("m_OutflowList", m_OutflowList, context);
	// A path name that was never set is stored as an empty string, because Get() can return null.
	context->SaveMemberString("m_PathName", m_PathName.Get() ? m_PathName.Get() : "");
}

// The class defaults stand in for members the stored data lacks, including the path name.
void CSmartPropPulse_PlaceOnPath::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope defaults = CellDefaults(*this);
	LoadBaseMembers(context, &defaults);
	LoadSelectorOutflowListMember("m_OutflowList", m_OutflowList, context, &defaults);
	context->LoadMemberStringWithDefault("m_PathName", &defaults, &m_PathName);
}

// Reports the path name this cell looks up in Place, so a caller can gather the names a graph
// needs. It appends one entry and leaves what is already in the list.
void CSmartPropPulse_PlaceOnPath::CollectPathParameters(CUtlVector<SmartPropPulsePathParameter_t>& out) const
{
	SmartPropPulsePathParameter_t& parameter = out[out.AddToTail()];
	parameter.m_Name = m_PathName;
	parameter.m_nKind = 0;
}

namespace
{
// Settings for outflows that carry no path-position requirement. The object is built on first use
// and then shared, so RunPass can hold a reference to it.
const CSmartPropPulse_CriteriaPathPosition::Criteria_t& DefaultCriteriaPathPosition()
{
	static const CSmartPropPulse_CriteriaPathPosition::Criteria_t s_Default;
	return s_Default;
}

// One pass over the placements: each position in its own iteration scope, the outflows that accept it in order.
void RunPass(IPulseHost_YieldingCursor* cursor, CSmartPropEvaluationContext& context,
	const PulseSelectorOutflowList_t& list, int32 pass, const CUtlVector<SmartPropPathPlacement_t>& placements)
{
	// The total is given to both the instance scope and the acceptance test, which needs it to
	// recognise the last position.
	const int32 count = placements.Count();
	for (int32 j = 0; j < count; ++j)
	{
		// The scope object lives for one iteration, and the path parameter and transform are set
		// only after it is opened, so that they belong to this placement.
		CSmartPropInstanceScope scope(context, j, j, count);
		context.GetLayoutValues().m_flPathParameter = placements[j].m_flPathParameter;
		// Set directly, without composing it with the current transform: the placements were
		// already built in the frame that Place chose.
		context.SetTransform(placements[j].m_Transform);
		for (const OutflowWithRequirements_t& outflow : list.m_Outflows)
		{
			// Evaluated again for every placement, since a requirement's result may depend on the
			// position being visited. The criteria lookup follows it for the same outflow.
			if (!EvaluateValidityRequirements(cursor, outflow, true))
				continue;
			const auto* found = static_cast<const CSmartPropPulse_CriteriaPathPosition::Criteria_t*>(
				FirstOutflowCriteria(cursor, outflow, "CSmartPropPulse_CriteriaPathPosition::Criteria_t"));
			const CSmartPropPulse_CriteriaPathPosition::Criteria_t& c = found ? *found : DefaultCriteriaPathPosition();
			// There is no break after a match, so several outflows can run at one position, in
			// list order. The pass number is part of the test, which lets an outflow accept
			// sampled positions, control points or neither.
			if (PathPositionAccepts(pass, c.m_PlaceAtPositions, c.m_nPlaceEveryNthPosition, c.m_nNthPositionIndexOffset,
					c.m_bAllowAtStart, c.m_bAllowAtEnd, j, count))
				RunOutflowInElementScopeWithId(*cursor, outflow.m_DestinationFlowNodeID.m_Value, outflow.m_Connection);
		}
	}
}
} // namespace

// The order matters: path first, then frame and up direction, then the two passes. The object and
// element transforms are read before any child runs.
void CSmartPropPulse_PlaceOnPath::Place(IPulseHost_YieldingCursor* cursor, const SmartPropPlaceOnPathArgs_t& args)
{
	CSmartPropEvaluationContext* context = GetCursorEvaluationContext(*cursor);
	if (!context)
		return;
	const CPathCurve* path = nullptr;
	// Declared at function level because path may point to it until the last pass; inside the
	// fallback block it would be destroyed too early.
	CPathCurve defaultPath;
	CTransform pathTransform;
	const SmartPropShape_t* shape = context->FindShape(m_PathName.Get() ? m_PathName.Get() : "");
	// The casts to ISmartPropShapePath are valid only once GetNonPathShape() has returned null, so
	// that test has to come before the point count. A name that is not found, a shape of another
	// kind and a path without points all lead to the default path.
	if (shape && shape->m_pShape && !shape->m_pShape->GetNonPathShape()
		&& static_cast<const ISmartPropShapePath*>(shape->m_pShape)->GetPathData().GetPointCount() > 0)
	{
		// Points into the shape's own data without copying it, so the shape has to stay in place
		// until both passes are done.
		path = &static_cast<const ISmartPropShapePath*>(shape->m_pShape)->GetPathData();
		pathTransform = shape->m_Transform;
	}
	else
	{
		// Copied because args is const and the list may need the fallback points below.
		CUtlVector<Vector> points;
		points.CopyArray(args.m_DefaultPath.Base(), args.m_DefaultPath.Count());
		if (points.IsEmpty())
		{
			points.AddToTail(Vector{-100.0f, 0.0f, 0.0f});
			points.AddToTail(Vector{100.0f, 0.0f, 0.0f});
		}
		if (!defaultPath.BuildFromPositions(points.Base(), points.Count(), PATH_INTERPOLATION_SPLINE))
		{
			// No path means no passes, but the criteria on the cursor are still released before
			// leaving.
			ReleaseCursorRequirementCriteria(cursor);
			return;
		}
		path = &defaultPath;
		// Points already in world space get no further transform; otherwise they are relative to
		// the smart prop object.
		pathTransform = args.m_bDefaultPathInWorldSpace ? CTransform() : context->GetObjectTransform();
	}

	// World space keeps the path's own transform, while the other two replace it. For a default
	// path given in object space, pathTransform is the object transform, so the world and object
	// settings yield the same frame.
	CTransform frame;
	switch (args.m_nPathSpace)
	{
	case SMARTPROP_SPACE_WORLD: frame = pathTransform; break;
	case SMARTPROP_SPACE_OBJECT: frame = context->GetObjectTransform(); break;
	case SMARTPROP_SPACE_ELEMENT: frame = context->GetTransform(); break;
	default: break;
	}
	// Normalized before the rotation, which keeps the length at 1. Only the orientation of the
	// object or element is applied, as a direction has no position.
	Vector up = args.m_vUpDirection;
	NormalizeVectorInPlace(up);
	switch (args.m_nUpDirectionSpace)
	{
	case SMARTPROP_SPACE_WORLD: break;
	case SMARTPROP_SPACE_OBJECT: up = QuaternionRotate(context->GetObjectTransform().m_orientation, up); break;
	case SMARTPROP_SPACE_ELEMENT: up = QuaternionRotate(context->GetTransform().m_orientation, up); break;
	// An unrecognised space discards the given direction and uses +Z.
	default: up = Vector{0.0f, 0.0f, 1.0f}; break;
	}

	CUtlVector<SmartPropPathPlacement_t> placements;
	// The sample cost is worked out and charged before the sampling is done. If the charge is
	// refused, the list stays empty, so the first pass does nothing while the control-point pass
	// below still runs.
	if (context->ChargePathSamples(CountPathFineSamples(args.m_flSpacing, *path)))
		SamplePathPlacements(frame, args.m_flOffsetAlongPath, args.m_flSpacing, args.m_bUseProjectedDistance,
			args.m_bUseFixedUpDirection, up, args.m_vPathOffset, *path, placements);
	// The sampled pass comes first, so all its children are placed before any child at a control
	// point.
	RunPass(cursor, *context, m_OutflowList, PLACE_PASS_SAMPLED, placements);
	// Receives the same list the sampled pass has just walked, so this call cannot move above that
	// pass.
	BuildPathControlPointPlacements(frame, up, args.m_bUseFixedUpDirection, *path, placements);
	RunPass(cursor, *context, m_OutflowList, PLACE_PASS_CONTROL_POINTS, placements);
	// RunPass reads criteria held by the cursor in both passes, so releasing them between the
	// passes would take the settings away from the second.
	ReleaseCursorRequirementCriteria(cursor);
}

// Copies the whole settings struct onto the cursor, where RunPass finds it by type name. If no
// criteria object is created, the values are dropped and the outflow is treated as having default
// settings.
void CSmartPropPulse_CriteriaPathPosition::CheckRequirement(IPulseHost_YieldingCursor* cursor, const Criteria_t& values)
{
	if (auto* criteria = static_cast<Criteria_t*>(cursor->CreateRequirementCriteria(this)))
		*criteria = values;
}

// ---- binding records ----

namespace
{

const PulseBindingMetadata_t kSpacing[] = {{"MPropertyDescription", "Spacing between points on the path"}};
const PulseBindingMetadata_t kOffsetAlong[] = {
	{"MPropertyDescription", "Offset from the start of the path to place the first point."}};
const PulseBindingMetadata_t kPathOffset[] = {{"MPropertyFriendlyName", "Offset from path"},
	{"MPropertyDescription",
		"Offset to apply to the path, specifies a horizontal and vertical offset to apply relative to the up "
		"direction."}};
const PulseBindingMetadata_t kPathSpace[] = {{"MPropertyFriendlyName", "Path Evaluation Space"},
	{"MPropertyDescription",
		"Specifies the space in which the provided input path is to be evalauted.<br><br><b>World Space</b>: The input "
		"path will be evaluated in world space, such that child elements will be placed directly on the target path "
		"regardless of the transform of the smart prop object. <br><b>Object Space</b>: The world space transform of "
		"the input path will be ignored and instead the path will be evaluated relative to the transform of the smart "
		"prop object. <br><b>Element Space</b>: The world space transform of the input path will be ignored and "
		"instead the path will be evaluated relative to the transform of the current element within the smart prop. "}};
const PulseBindingMetadata_t kFixedUp[] = {{"MPropertyDescription",
	"If true, treat the specified up direction as fixed up direction to apply to all elements placed on the path. If "
	"false the up direction is just an initial direction."}};
const PulseBindingMetadata_t kProjected[] = {{"MPropertyDescription",
	"Compute the spacing distance in the 2d plane defined by the up direction. Most useful when using a fixed up "
	"direction, if maintaining a distance in the 2d plane is more important than maintaing distance along the path."}};
const PulseBindingMetadata_t kUp[] = {{"MPropertyDescription",
	"If not using a fixed up direction, provides an initial up direction which will be used to determine the "
	"orientation of first element on the path, after that the elements will incrementally update to follow the path "
	"and may not match this direction. If Use Fixed Up direction is specified, then all elements will use this "
	"direction to deterime their up direction."}};
const PulseBindingMetadata_t kUpSpace[] = {{"MPropertyDescription", "Space in which the up direction is defined."}};
const PulseBindingMetadata_t kWorldDefault[] = {{"MPropertyFriendlyName", "Default Path In World Space"},
	{"MPropertyDescription",
		"If enabled, the default path values will be treated as world space values, if disabled they are treated as "
		"object space values. Typically it makes sense for literal values to be treated as being in object space, but "
		"if the values are being supplied by locators they will typically be in world space."}};
const PulseBindingMetadata_t kDefaultPath[] = {{"MPropertyDescription",
	"A set of points defining a path to use when an external path isn't specified. This will be used in the preview "
	"and thumbnail for the smart prop. It will also be used when the smart prop is placed in Dravik before a path is "
	"selected."}};

// Callback for the array parameter in PlaceParams; it adds a flag to the table that describes the
// parameter.
void DescribeArrayParam(KeyValues3* table)
{
	table->SetMemberBool("polymorphic_arg", true);
}

// InvokePlace reads these by name and by index 0 to 9, so names, order and defaults must agree
// between the two. The table is built on the first call and stays valid afterwards, so callers may
// keep the pointer.
const PulseBindingParam_t* PlaceParams()
{
	static const PulseBindingParam_t s_Params[] = {
		CellParamWithDefault("flSpacing", PVAL_FLOAT, 1.0f, SMARTPROP_PARAM_META(kSpacing)),
		CellParamWithDefault("flOffsetAlongPath", PVAL_FLOAT, 0.0f, SMARTPROP_PARAM_META(kOffsetAlong)),
		CellParamWithDefault("vPathOffset", PVAL_VEC2, Vector2D{0.0f, 0.0f}, SMARTPROP_PARAM_META(kPathOffset)),
		CellParamWithDefault("nPathSpace", PVAL_SCHEMA_ENUM, int64(SMARTPROP_SPACE_WORLD), SMARTPROP_PARAM_META(kPathSpace),
			"SmartPropSpace_t"),
		CellParamWithDefault("bUseFixedUpDirection", PVAL_BOOL, false, SMARTPROP_PARAM_META(kFixedUp)),
		CellParamWithDefault("bUseProjectedDistance", PVAL_BOOL, false, SMARTPROP_PARAM_META(kProjected)),
		CellParamWithDefault("vUpDirection", PVAL_VEC3, Vector{0.0f, 0.0f, 1.0f}, SMARTPROP_PARAM_META(kUp)),
		CellParamWithDefault("nUpDirectionSpace", PVAL_SCHEMA_ENUM, int64(SMARTPROP_SPACE_WORLD),
			SMARTPROP_PARAM_META(kUpSpace), "SmartPropSpace_t"),
		CellParamWithDefault("bDefaultPathInWorldSpace", PVAL_BOOL, false, SMARTPROP_PARAM_META(kWorldDefault)),
		[] {
			// Built in a lambda because this entry needs two fields set after construction, the
			// element type and the describe callback. It has no default value; an empty point list
			// is dealt with in Place.
			PulseBindingParam_t p = CellParam("defaultPath", PVAL_ARRAY, SMARTPROP_PARAM_META(kDefaultPath));
			// InvokePlace reads the elements as Vector, so the two types have to stay matched.
			p.m_Type.SetElementType(CPulseValueFullType(PVAL_VEC3));
			p.m_pfnDescribe = &DescribeArrayParam;
			return p;
		}(),
	};
	return s_Params;
}

const PulseBindingMetadata_t kPositionsMeta[] = {{"MPropertyDescription",
	"Specifies the method to use to determine which positions this element should be placed at along the path."}};
// Shared by the two Nth-position fields, which have no use in these three modes. The text refers
// to the m_PlaceAtPositions parameter and to enumerator names, so renaming any of them requires an
// edit here.
const char* const kNthSuppress = "( m_PlaceAtPositions == ALL ) || ( m_PlaceAtPositions == START_AND_END ) || "
								 "( m_PlaceAtPositions == CONTROL_POINTS )";
const PulseBindingMetadata_t kNthMeta[] = {{"MPropertySuppressExpr", kNthSuppress},
	{"MPropertyDescription",
		"Specifies the spacing between positions. For example, a value of 1 will place the element at very position, "
		"2 every other position, 3 every third position"}};
const PulseBindingMetadata_t kNthOffsetMeta[] = {{"MPropertySuppressExpr", kNthSuppress},
	{"MPropertyDescription",
		"Specifies an offset to use when determining the Nth position to place an element at. For example if placing "
		"at every third position with an offset of 0, an element will appear at positions 1, 4, 7, and so on. But if "
		"an offset of 2 is set instead of 0, then an element will appear at positions 3, 6, and 9 and so on."}};
const PulseBindingMetadata_t kPathStartMeta[] = {
	{"MPropertyDescription", "Should this element be placed at the first positions on the path"}};
const PulseBindingMetadata_t kPathEndMeta[] = {
	{"MPropertyDescription", "Should this element be placed at the last positions on the path"}};

// Unlike PlaceParams, these entries declare no defaults. The fallback values are the initial
// values of Criteria_t, supplied in InvokeCriteria.
const PulseBindingParam_t* CriteriaParams()
{
	static const PulseBindingParam_t s_Params[] = {
		CellParam("m_PlaceAtPositions", PVAL_SCHEMA_ENUM, SMARTPROP_PARAM_META(kPositionsMeta), "SmartPropPathPositions_t"),
		CellParam("m_nPlaceEveryNthPosition", PVAL_INT, SMARTPROP_PARAM_META(kNthMeta)),
		CellParam("m_nNthPositionIndexOffset", PVAL_INT, SMARTPROP_PARAM_META(kNthOffsetMeta)),
		CellParam("m_bAllowAtStart", PVAL_BOOL, SMARTPROP_PARAM_META(kPathStartMeta)),
		CellParam("m_bAllowAtEnd", PVAL_BOOL, SMARTPROP_PARAM_META(kPathEndMeta)),
	};
	return s_Params;
}

// Returns -2 without placing anything when the cell type, cursor or instance is not usable, and
// otherwise 0, including when Place ends early for lack of a path.
int32 InvokePlace(CBasePulseGraphInstance* instance, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_PlaceOnPath*>(base);
	if (!cell || !cursor || !GetSmartPropInstanceForCall(instance, "CSmartPropPulse_PlaceOnPath::Place"))
		return -2;
	// Most reads fall back to the struct's initial values; the three flags fall back to a literal
	// false, matching the defaults in PlaceParams.
	SmartPropPlaceOnPathArgs_t args;
	args.m_flSpacing = ArgOr<float>(in, "flSpacing", 0, args.m_flSpacing);
	args.m_flOffsetAlongPath = ArgOr<float>(in, "flOffsetAlongPath", 1, args.m_flOffsetAlongPath);
	args.m_vPathOffset = ArgOr<Vector2D>(in, "vPathOffset", 2, args.m_vPathOffset);
	args.m_nPathSpace = EnumArgOr(in, "nPathSpace", 3, args.m_nPathSpace);
	args.m_bUseFixedUpDirection = ArgOr<bool>(in, "bUseFixedUpDirection", 4, false);
	args.m_bUseProjectedDistance = ArgOr<bool>(in, "bUseProjectedDistance", 5, false);
	args.m_vUpDirection = ArgOr<Vector>(in, "vUpDirection", 6, args.m_vUpDirection);
	args.m_nUpDirectionSpace = EnumArgOr(in, "nUpDirectionSpace", 7, args.m_nUpDirectionSpace);
	args.m_bDefaultPathInWorldSpace = ArgOr<bool>(in, "bDefaultPathInWorldSpace", 8, false);
	// The points are copied out; the argument list keeps (and later drops) its reference to the array.
	CPulseArrayBlock* const holder = ArgOr<CPulseArrayBlock*>(in, "defaultPath", 9, nullptr);
	// Elements are fetched with a stride of sizeof(Vector), which relies on the parameter being
	// declared as an array of three-component vectors.
	for (int32 i = 0; i < CPulseArrayBlock::Count(&holder); ++i)
		args.m_DefaultPath.AddToTail(*static_cast<const Vector*>(CPulseArrayBlock::GetElement(&holder, i, sizeof(Vector))));
	cell->Place(cursor, args);
	return 0;
}

// Needs only the cell and the cursor, so unlike InvokePlace it does not look up a smart prop
// instance.
int32 InvokeCriteria(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList* in, uint32, CPulseArgumentList*)
{
	auto* cell = dynamic_cast<CSmartPropPulse_CriteriaPathPosition*>(base);
	if (!cell || !cursor)
		return -2;
	// Starts from the default settings, so an argument that is not supplied keeps the same value
	// that an outflow without this requirement would get.
	CSmartPropPulse_CriteriaPathPosition::Criteria_t values;
	values.m_PlaceAtPositions = EnumArgOr(in, "m_PlaceAtPositions", 0, values.m_PlaceAtPositions);
	values.m_nPlaceEveryNthPosition = ArgOr<int32>(in, "m_nPlaceEveryNthPosition", 1, values.m_nPlaceEveryNthPosition);
	values.m_nNthPositionIndexOffset = ArgOr<int32>(in, "m_nNthPositionIndexOffset", 2, values.m_nNthPositionIndexOffset);
	values.m_bAllowAtStart = ArgOr<bool>(in, "m_bAllowAtStart", 3, values.m_bAllowAtStart);
	values.m_bAllowAtEnd = ArgOr<bool>(in, "m_bAllowAtEnd", 4, values.m_bAllowAtEnd);
	cell->CheckRequirement(cursor, values);
	return 0;
}

// Used by the CheckRequirement record below, marking that function as a requirement check; Place
// itself carries no such mark.
const PulseBindingMetadata_t kPlaceCheck[] = {{"MPulseRequirementCheck", nullptr}};

// The counts, 10 here and 5 in the next record, must equal the entries in PlaceParams and
// CriteriaParams.
const PulseBindingFunction_t kPlace[] = {{"CSmartPropPulse_PlaceOnPath::Place", "Place", "", 10, &PlaceParams, 0,
	nullptr, 0, nullptr, 0, 0, {0, 0}, 4, 0, &InvokePlace}};
const PulseBindingFunction_t kCriteria[] = {{"CSmartPropPulse_CriteriaPathPosition::CheckRequirement",
	"Check Requirement", "", 5, &CriteriaParams, 0, nullptr, 1, kPlaceCheck, 0, 0, {0, 0}, 4, 0, &InvokeCriteria}};

PulseBindingClass_t g_Place = {nullptr, "SmartPropEval", 0, 1, kPlace, {nullptr, nullptr},
	"CSmartPropPulse_PlaceOnPath", 1, 0};
// Registered under BaseDomain, whereas the placing cell's record above uses SmartPropEval.
PulseBindingClass_t g_Criteria = {nullptr, "BaseDomain", 0, 1, kCriteria, {nullptr, nullptr},
	"CSmartPropPulse_CriteriaPathPosition", 1, 0};
} // namespace

// Later calls do nothing, as call_once runs the body a single time. The schema of the queryable
// base class is bound before that of the cell derived from it, and both binding records are
// registered last.
void LinkSmartPropPulsePlaceOnPathCells()
{
	static std::once_flag s_Once;
	std::call_once(s_Once, [] {
		// The enums the Place and requirement arguments name, so their values read and write by enumerator name.
		Schema_EnumBinding(static_cast<SmartPropSpace_t*>(nullptr));
		Schema_EnumBinding(static_cast<SmartPropPathPositions_t*>(nullptr));
		CSmartPropPulse_BaseQueryableFlow::Schema_StaticBinding();
		CSmartPropPulse_PlaceOnPath::Schema_StaticBinding();
		CSmartPropPulse_CriteriaPathPosition::Schema_StaticBinding();
		RegisterPulseBindingClass(&g_Place);
		RegisterPulseBindingClass(&g_Criteria);
	});
}
