// The place-on-path element and its path-position criterion: stored form, the two placement passes and the Pulse
// forms.
#include <smartprops/smartpropplaceonpath.h>

#include "smartpropdirection.h"
#include "classdefaultsbuilder.h"
#include "smartpropschema.h"

#include <keyvalues3/kv3transfercontext.h>
#include <mathlib/pathcurve.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/bufferstring.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseconverter.h>
#include <smartprops/smartpropshape.h>
#include <smartprops/smartproptransfer.h>

#include <algorithm>
#include <cmath>

namespace
{
// Float machine epsilon, used by FrameAxes as the limit below which a vector no longer counts as a
// direction. Two tests compare it with a length, the last one with a squared length, where it
// stands for a length of about 0.000345.
constexpr float kPlaceEpsilon = 1.1920929e-7f;

const CSmartPropSelectionCriteria_PathPosition& DefaultPathPosition()
{
	// Built on first use and then shared by every child that has no enabled criterion of its own,
	// so the constructor's member values decide where such children appear. Callers get a const
	// reference that stays valid until program exit.
	static const CSmartPropSelectionCriteria_PathPosition s_Default;
	return s_Default;
}

// Forward and up of a frame: with a fixed up, up stays U and forward turns about it; else forward stays T.
void FrameAxes(const Vector& t, const Vector& up, bool fixedUp, Vector& d, Vector& u)
{
	// An up that is none (an expression giving zero, a space change that collapses it) would leave zero axes and so
	// a quaternion that is no rotation: up is taken square to forward, and with no forward either the frame is
	// the identity, as directions are completed elsewhere in evaluation.
	if (!IsSoundUnitDirection(NormalizedVector(up)))
	{
		if (IsSoundUnitDirection(NormalizedVector(t)))
		{
			// The given up is unusable here, so a perpendicular one is made from forward alone,
			// and fixedUp plays no part.
			d = NormalizedVector(t);
			OrthogonalVector(d, u);
		}
		else
		{
			d = Vector{1.0f, 0.0f, 0.0f};
			u = Vector{0.0f, 0.0f, 1.0f};
		}
		return;
	}
	if (fixedUp)
	{
		u = up;
		// Removes the part of t that lies along up, which needs up to have unit length. With up
		// (0,0,1) and t (0.6,0,0.8) this leaves (0.6,0,0), normalised to (1,0,0), so what is
		// placed stays level on a slope. If t runs parallel to up nothing is left, and a
		// perpendicular is picked instead.
		d = t - up * up.Dot(t);
		if (NormalizeVectorInPlace(d) < kPlaceEpsilon)
			OrthogonalVector(up, d);
	}
	else
	{
		d = t;
		// The mirror case: forward is kept and up leans with the slope. With t (0.6,0,0.8) and up
		// (0,0,1) this gives (-0.48,0,0.36), normalised to (-0.8,0,0.6).
		u = up - t * t.Dot(up);
		if (NormalizeVectorInPlace(u) < kPlaceEpsilon)
			OrthogonalVector(t, u);
		// A point without a direction (a zero handle, where path points coincide) faces any way square to up: a
		// zero forward would collapse the basis into a quaternion that is no rotation and squashes what is placed.
		if (d.Dot(d) < kPlaceEpsilon)
			OrthogonalVector(u, d);
	}
}

// Stored names, paired by index with the addresses in POSITION_MEMBERS. A new member needs an
// entry at the same place in both lists and a higher count in the loops of Save, Load and the
// Pulse conversion; a shifted entry would store one member under another's name.
const char* const k_PositionMembers[] = {"m_PlaceAtPositions", "m_nPlaceEveryNthPosition", "m_nNthPositionIndexOffset",
	"m_bAllowAtStart", "m_bAllowAtEnd"};
// Paired by index with PATH_MEMBERS in the same way, with nine entries. The path name and the
// default points are not in the list because they are not single evaluated attributes; Save and
// Load treat them separately.
const char* const k_PathMembers[] = {"m_flSpacing", "m_flOffsetAlongPath", "m_vPathOffset", "m_PathSpace",
	"m_bUseFixedUpDirection", "m_bUseProjectedDistance", "m_vUpDirection", "m_UpDirectionSpace", "m_DefaultPathInWorldSpace"};
} // namespace

// Expands to addresses of members of the current object, so it works only inside member functions.
// In const methods the array element type must be a pointer to const.
#define POSITION_MEMBERS &m_PlaceAtPositions, &m_nPlaceEveryNthPosition, &m_nNthPositionIndexOffset, &m_bAllowAtStart, &m_bAllowAtEnd
#define PATH_MEMBERS                                                                                                 \
	&m_flSpacing, &m_flOffsetAlongPath, &m_vPathOffset, &m_PathSpace, &m_bUseFixedUpDirection, &m_bUseProjectedDistance, \
		&m_vUpDirection, &m_UpDirectionSpace, &m_DefaultPathInWorldSpace

SMARTPROP_BEGIN_CLASS(CSmartPropSelectionCriteria_PathPosition)
	SCHEMA_BASE(CSmartPropSelectionCriteria)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Valid Path Positions"),
		SCHEMA_META("MPropertyDescription", "Specifies the path positions at which this element may appear."),
		SCHEMA_META("MZDataComponentValidGrandParents", "CSmartPropElement_PlaceOnPath"),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropSelectionCriteria_PathPosition::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropElement_PlaceOnPath)
	SCHEMA_BASE(CSmartPropElement_Group)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MPropertyFriendlyName", "Place on Path"),
		SCHEMA_META("MPropertyDescription", "An element which places an instance of its child elements at a specified interval along a path."),
		SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropElement_PlaceOnPath::GetKV3ClassDefaults"))
SCHEMA_END_CLASS()

SMARTPROP_CLASS_DEFAULTS(CSmartPropSelectionCriteria_PathPosition, true)
SMARTPROP_CLASS_DEFAULTS(CSmartPropElement_PlaceOnPath, true)

// ---- criterion ----

CSmartPropSelectionCriteria_PathPosition::~CSmartPropSelectionCriteria_PathPosition()
{
	CEvaluatedAttribute* members[] = {POSITION_MEMBERS};
	for (CEvaluatedAttribute* member : members)
		member->Purge();
}

void CSmartPropSelectionCriteria_PathPosition::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropSelectionCriteria::Save(context);
	const CEvaluatedAttribute* members[] = {POSITION_MEMBERS};
	for (int i = 0; i < 5; ++i)
		SaveMemberEvaluatedAttribute(*context, k_PositionMembers[i], members[i]);
}

// The base part is read through LoadEnabled with this class's defaults, and the same defaults are
// passed for each of the five attributes.
void CSmartPropSelectionCriteria_PathPosition::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropSelectionCriteria_PathPosition>();
	LoadEnabled(context, defaults);
	CEvaluatedAttribute* members[] = {POSITION_MEMBERS};
	for (int i = 0; i < 5; ++i)
		LoadMemberEvaluatedAttributeWithDefault(*context, k_PositionMembers[i], *members[i], defaults);
}

// Adds a requirement cell to the cell of the element that owns this criterion. Without an owner
// cell, or when no requirement cell is created, nothing is bound. The property names are the
// stored names, unlike those the element uses in its own conversion.
void CSmartPropSelectionCriteria_PathPosition::ConvertSelfToPulse_Criteria(ISmartPropPulseConverter& converter,
	SmartPropPulseCell_t* cell) const
{
	if (!cell)
		return;
	SmartPropPulseCell_t* requirement = converter.CreateRequirementCell(cell, "CSmartPropPulse_CriteriaPathPosition");
	if (!requirement)
		return;
	const CEvaluatedAttribute* members[] = {POSITION_MEMBERS};
	for (int i = 0; i < 5; ++i)
		converter.BindCellProperty(requirement, k_PositionMembers[i], *members[i]);
}

// ---- element ----

CSmartPropElement_PlaceOnPath::~CSmartPropElement_PlaceOnPath()
{
	CEvaluatedAttribute* members[] = {PATH_MEMBERS};
	// Goes through the same list as Save and Load, so an attribute added there is released too.
	// The default points are outside that list and need their own loop.
	for (CEvaluatedAttribute* member : members)
		member->Purge();
	for (CSmartPropAttributeVector& point : m_DefaultPath)
		point.Purge();
}

void CSmartPropElement_PlaceOnPath::Save(CKV3TransferSaveContext* context) const
{
	CSmartPropElement_Group::Save(context);
	context->SaveMemberString(KV3MemberName_t("m_PathName"), m_PathName.Get());
	const CEvaluatedAttribute* members[] = {PATH_MEMBERS};
	for (int i = 0; i < 9; ++i)
		SaveMemberEvaluatedAttribute(*context, k_PathMembers[i], members[i]);
	SaveSmartPropValueVector(context, "m_DefaultPath", m_DefaultPath,
		[context](const CSmartPropAttributeVector& point, KeyValues3*) { point.Save(*context); });
}

void CSmartPropElement_PlaceOnPath::Load(CKV3TransferLoadContext* context)
{
	const KV3TransferScope* defaults = GetClassDefaults<CSmartPropElement_PlaceOnPath>();
	CSmartPropElement_Group::LoadWithDefaults(context, defaults);
	LoadSmartPropString(context, "m_PathName", defaults, &m_PathName);
	CEvaluatedAttribute* members[] = {PATH_MEMBERS};
	for (int i = 0; i < 9; ++i)
		LoadMemberEvaluatedAttributeWithDefault(*context, k_PathMembers[i], *members[i], defaults);
	bool pushed;
	const KeyValues3* array = BeginSmartPropMember(context, "m_DefaultPath", defaults, &pushed);
	// A value that is not an array counts as no points. The element then ends with an empty
	// default path, for which Evaluate substitutes a straight line.
	const int count = array->IsArray() ? array->GetArrayElementCount() : 0;
	// Load may run on an element that already holds points, so their contents are released before
	// the count changes and new values are read.
	for (CSmartPropAttributeVector& point : m_DefaultPath)
		point.Purge();
	m_DefaultPath.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		// Index and value are pushed for each point and popped in reverse order, also when the
		// depth check fails; otherwise later members would be read under the wrong value or name.
		context->PushArrayIndex(i);
		context->PushValue(const_cast<KeyValues3*>(array)->GetArrayElement(i));
		// Past the depth limit a point stays as constructed, as every other member there does.
		if (context->CheckDepth())
			m_DefaultPath[i].Load(*context);
		context->PopValue();
		context->PopMemberName();
	}
	context->EndMember(pushed);
}

// Appends one entry and keeps those already in the list, so names from several elements can be
// gathered in one vector. The name is added even if it is empty or already present.
void CSmartPropElement_PlaceOnPath::CollectPathNames(CUtlVector<SmartPropPathName_t>& names) const
{
	SmartPropPathName_t& name = names[names.AddToTail()];
	name.m_Name = m_PathName;
	name.m_nNumber = 0;
}

// Picks a path, works out the frame and up direction it is seen in, then runs PlaceChildren twice:
// first over evenly spaced samples, then over the control points. A named shape that is found and
// is a path wins over the element's own default points.
void CSmartPropElement_PlaceOnPath::Evaluate(CSmartPropEvaluationContext& context)
{
	const CPathCurve* path = nullptr;
	// Declared out here because path may point to it until the end of the method.
	CPathCurve defaultPath;
	CTransform pathTransform;
	const SmartPropShape_t* shape = context.FindShape(m_PathName.Get() ? m_PathName.Get() : "");
	// The cast below is valid only for path shapes, so a shape that reports a non-path form is
	// turned away and the default path is used.
	if (shape && shape->m_pShape && !shape->m_pShape->GetNonPathShape())
	{
		path = &static_cast<const ISmartPropShapePath*>(shape->m_pShape)->GetPathData();
		pathTransform = shape->m_Transform;
	}
	else
	{
		CUtlVectorFixedGrowable<Vector, 16> points;
		for (const CSmartPropAttributeVector& point : m_DefaultPath)
			points.AddToTail(point.Evaluate(context));
		// With no points given, the path is a 200 unit line along X, centred on the origin.
		if (points.IsEmpty())
		{
			points.AddToTail(Vector{-100.0f, 0.0f, 0.0f});
			points.AddToTail(Vector{100.0f, 0.0f, 0.0f});
		}
		// If no curve can be built from the points, the element places nothing in either pass.
		if (!defaultPath.BuildFromPositions(points.Base(), points.Count(), PATH_INTERPOLATION_SPLINE))
			return;
		path = &defaultPath;
		pathTransform = m_DefaultPathInWorldSpace.Evaluate(context) ? CTransform() : context.GetObjectTransform();
	}

	// Only world space uses pathTransform, and so only there does m_DefaultPathInWorldSpace
	// matter. Object and element space lay the path's points out from the object or current
	// transform, wherever the shape itself stands. Any other value leaves the frame as
	// constructed.
	CTransform frame;
	switch (m_PathSpace.EvaluateValue(context))
	{
	case SMARTPROP_SPACE_WORLD: frame = pathTransform; break;
	case SMARTPROP_SPACE_OBJECT: frame = context.GetObjectTransform(); break;
	case SMARTPROP_SPACE_ELEMENT: frame = context.GetTransform(); break;
	default: break;
	}
	Vector up = m_vUpDirection.Evaluate(context);
	// Normalised before rotation, which keeps the length, because FrameAxes projects with up and
	// needs a unit vector. A zero up is left for FrameAxes to handle.
	NormalizeVectorInPlace(up);
	switch (m_UpDirectionSpace.EvaluateValue(context))
	{
	case SMARTPROP_SPACE_WORLD: break;
	case SMARTPROP_SPACE_OBJECT: up = QuaternionRotate(context.GetObjectTransform().m_orientation, up); break;
	case SMARTPROP_SPACE_ELEMENT: up = QuaternionRotate(context.GetTransform().m_orientation, up); break;
	default: up = Vector{0.0f, 0.0f, 1.0f}; break;
	}
	// These are evaluated once, before PlaceChildren opens an instance scope, so one value holds
	// for the whole path and cannot vary by placement.
	const bool fixedUp = m_bUseFixedUpDirection.Evaluate(context);
	const Vector2D pathOffset = m_vPathOffset.Evaluate(context);
	const bool projected = m_bUseProjectedDistance.Evaluate(context);
	const float spacing = m_flSpacing.Evaluate(context);
	const float offset = m_flOffsetAlongPath.Evaluate(context);

	CUtlVector<SmartPropPathPlacement_t> placements;
	// The sample count is charged to the context before the work is done. If the charge is
	// refused, placements stays empty and the sampled pass places nothing, but the control point
	// pass below still runs.
	if (context.ChargePathSamples(CountPathFineSamples(spacing, *path)))
		SamplePathPlacements(frame, offset, spacing, projected, fixedUp, up, pathOffset, *path, placements);
	PlaceChildren(context, PLACE_PASS_SAMPLED, placements);

	// Reuses the vector and overwrites the samples, so the sampled pass has to be finished first.
	// Spacing, offset along the path and path offset do not affect control points.
	BuildPathControlPointPlacements(frame, up, fixedUp, *path, placements);
	PlaceChildren(context, PLACE_PASS_CONTROL_POINTS, placements);
}

// Fills out with exactly one placement per path point, replacing its former content. A path
// without points gives an empty list.
void BuildPathControlPointPlacements(const CTransform& frame, const Vector& up, bool fixedUp, const CPathCurve& path,
	CUtlVector<SmartPropPathPlacement_t>& out)
{
	const int points = path.GetPointCount();
	out.SetCount(points);
	for (int i = 0; i < points; ++i)
	{
		const PathCurvePoint_t& point = path.m_Points[i];
		// The last point has no following segment, so its in tangent is negated to face along the
		// path. With three points, 0 and 1 use their out tangents and 2 uses the reversed in
		// tangent; a single point counts as the last.
		Vector direction = i + 1 < points ? Vector(point.m_vOutTangent) : Vector(point.m_vInTangent) * -1.0f;
		NormalizeVectorInPlace(direction);
		const Vector t = QuaternionRotate(frame.m_orientation, direction);
		Vector d;
		Vector u;
		FrameAxes(t, up, fixedUp, d, u);
		// The frame's scale applies to the point's position only. With origin (5,0,0), no rotation
		// and scale 2, point (10,0,0) lands at (25,0,0).
		const Vector position = frame.m_vPosition + QuaternionRotate(frame.m_orientation, point.m_vPosition) * frame.m_flScale;
		// The middle axis is up cross forward: up (0,0,1) and forward (1,0,0) give (0,1,0).
		// Swapping the operands would mirror the basis.
		TransformFromAxesAndOrigin(out[i].m_Transform, d, u.Cross(d), u, position);
		out[i].m_flPathParameter = path.GetPointParameter(i);
	}
}

// Applies the same rules as the loop in PlaceChildren to values that are already evaluated. A
// change to one must be made in the other, or the two will disagree about where a child appears.
bool PathPositionAccepts(int32 pass, int32 mode, int32 nth, int32 nthOffset, bool allowAtStart, bool allowAtEnd,
	int32 index, int32 count)
{
	// Control point mode belongs to the control point pass and all other modes to the sampled
	// pass, so a child with a constant mode is never placed by both.
	if (pass == PLACE_PASS_SAMPLED ? mode == SMARTPROP_PATH_CONTROL_POINTS : mode != SMARTPROP_PATH_CONTROL_POINTS)
		return false;
	// With a single position, index 0 is both start and end, so forbidding either one rejects it.
	if ((!allowAtStart && index == 0) || (!allowAtEnd && index == count - 1))
		return false;
	switch (mode)
	{
	case SMARTPROP_PATH_ALL:
	case SMARTPROP_PATH_CONTROL_POINTS: return true;
	// With nth 3 and offset 1, indices 2, 5 and 8 pass, since 2 + 1 = 3. An nth of zero or less
	// becomes 1 and accepts every index, which also avoids division by zero. The sum is 64-bit so
	// that a large offset cannot overflow.
	case SMARTPROP_PATH_NTH: return (int64(index) + int64(nthOffset)) % std::max(nth, 1) == 0;
	case SMARTPROP_PATH_START_AND_END: return index == 0 || index == count - 1;
	default: return false;
	}
}

// Visits placements in order and, at each, all children in order, so every child is handled at
// position r before any at r + 1.
void CSmartPropElement_PlaceOnPath::PlaceChildren(CSmartPropEvaluationContext& context, int32 pass,
	const CUtlVector<SmartPropPathPlacement_t>& placements)
{
	const int count = placements.Count();
	for (int r = 0; r < count; ++r)
	{
		CSmartPropInstanceScope scope(context, r, r, count);
		// Path parameter and transform are set before the criteria are evaluated, so expressions
		// in a criterion or child are evaluated with the values of this placement.
		context.GetLayoutValues().m_flPathParameter = placements[r].m_flPathParameter;
		context.SetTransform(placements[r].m_Transform);
		for (CSmartPropElement* child : m_Children)
		{
			if (!child)
				continue;
			const CSmartPropSelectionCriteria_PathPosition* found =
				FindEnabledCriterion<CSmartPropSelectionCriteria_PathPosition>(context, *child);
			const CSmartPropSelectionCriteria_PathPosition& criterion = found ? *found : DefaultPathPosition();
			// Evaluated anew for each placement, because the mode may be an expression whose
			// result changes along the path.
			const int32 mode = criterion.m_PlaceAtPositions.EvaluateValue(context);
			if (pass == PLACE_PASS_SAMPLED ? mode == SMARTPROP_PATH_CONTROL_POINTS : mode != SMARTPROP_PATH_CONTROL_POINTS)
				continue;
			if (!criterion.m_bAllowAtStart.Evaluate(context) && r == 0)
				continue;
			if (!criterion.m_bAllowAtEnd.Evaluate(context) && r == count - 1)
				continue;
			bool place = false;
			switch (mode)
			{
			case SMARTPROP_PATH_ALL:
			case SMARTPROP_PATH_CONTROL_POINTS: place = true; break;
			case SMARTPROP_PATH_NTH:
			{
				const int n = std::max(criterion.m_nPlaceEveryNthPosition.Evaluate(context), 1);
				const int o = criterion.m_nNthPositionIndexOffset.Evaluate(context);
				place = (int64(r) + int64(o)) % n == 0;
				break;
			}
			case SMARTPROP_PATH_START_AND_END: place = r == 0 || r == count - 1; break;
			default: break;
			}
			if (place)
				context.EvaluateElement(child);
		}
	}
}

SmartPropPulseCell_t* CSmartPropElement_PlaceOnPath::ConvertSelfToPulse(ISmartPropPulseConverter& converter) const
{
	SmartPropPulseCell_t* cell = converter.CreateCell("CSmartPropPulse_PlaceOnPath");
	if (!cell)
		return nullptr;
	// Pulse property names differ from the stored ones, for example nPathSpace for m_PathSpace, so
	// k_PathMembers cannot be used here.
	converter.BindCellProperty(cell, "flSpacing", m_flSpacing);
	converter.BindCellProperty(cell, "flOffsetAlongPath", m_flOffsetAlongPath);
	converter.BindCellProperty(cell, "vPathOffset", m_vPathOffset);
	converter.BindCellProperty(cell, "nPathSpace", m_PathSpace);
	converter.BindCellProperty(cell, "bUseFixedUpDirection", m_bUseFixedUpDirection);
	converter.BindCellProperty(cell, "bUseProjectedDistance", m_bUseProjectedDistance);
	converter.BindCellProperty(cell, "vUpDirection", m_vUpDirection);
	converter.BindCellProperty(cell, "nUpDirectionSpace", m_UpDirectionSpace);
	converter.BindCellProperty(cell, "bDefaultPathInWorldSpace", m_DefaultPathInWorldSpace);
	// The path name is a plain string, not an evaluated attribute, so it is set as a static value;
	// a null string becomes an empty one.
	KeyValues3 name;
	name.SetString(m_PathName.Get() ? m_PathName.Get() : "", KV3_SUBTYPE_STRING);
	converter.SetCellStaticAttribute(cell, "m_PathName", name);
	converter.BindCellArrayProperty(cell, "defaultPath", m_DefaultPath.Base(), m_DefaultPath.Count());
	SmartPropPulseOutflowList_t* list = nullptr;
	// Each child gets its own outflow, in child order. Null children are skipped before
	// BeginOutflow, so they leave no empty outflow behind.
	converter.BeginOutflowList(&list, cell, "m_OutflowList");
	for (const CSmartPropElement* child : m_Children)
	{
		if (!child)
			continue;
		converter.BeginOutflow();
		ConvertChildToPulse(converter, *child);
		converter.EndOutflow();
	}
	converter.EndOutflowList(list);
	return cell;
}
