// Trace operations: a ray cast through the evaluator host drops the element onto the surface it hits.
#include <smartprops/smartpropoperations.h>

#include "operationtransfer.h"
#include "smartpropschema.h"

#include <mathlib/vectorbasis.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropevaluator.h>
#include <smartprops/smartproppulseconverter.h>

#include <algorithm>
#include <cmath>

// Casts a ray and moves the current transform to the point it hits. The three concrete operations
// differ only in how they find a world-space origin, direction and length, which they hand to
// PerformTrace in the shared base. That method applies the origin offset, gathers the filter flags
// and traces through the context. A hit updates the transform, the surface normal and the surface
// in the context, where later operations find them; a miss is settled by m_nNoHitResult. Apply
// passes on the result: 1 to discard, 0 to carry on.
SMARTPROP_BEGIN_CLASS(CSmartPropOperation_Trace)
	SCHEMA_BASE(CSmartPropTransformOperation)
	// Like every operation base it names defaults it does not have: the name leads nowhere.
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropOperation_Trace::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataBase", nullptr))
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

SMARTPROP_OPERATION_BINDING(CSmartPropOperation_TraceInDirection, CSmartPropOperation_Trace, "Transform",
	"Transform: Trace In Direction", "Perform a trace in a direction from a specified origin and stop when a surface is hit.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_TraceToPoint, CSmartPropOperation_Trace, "Transform", "Transform: Trace To Point",
	"Perform a trace between the specified origin and a specified target point.",
	SCHEMA_META("MZDataExperimentalNodeSet", "smartprops"))
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_TraceToLine, CSmartPropOperation_Trace, "Transform", "Transform: Trace To Line",
	"Perform a trace from a specified origin point to a the closest point on a line.",
	SCHEMA_META("MZDataExperimentalNodeSet", "smartprops"))

SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_TraceInDirection)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_TraceToPoint)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_TraceToLine)

CSmartPropOperation_Trace::CSmartPropOperation_Trace() = default;

// Purges the members shared by the trace kinds through a visitor, so only those that
// VisitTraceMembers passes on are reached.
CSmartPropOperation_Trace::~CSmartPropOperation_Trace()
{
	SmartPropMemberPurger_t purger;
	VisitTraceMembers(purger);
}

// Reads the origin in its own space and returns it in world space. The origin offset is left to
// PerformTrace, since it runs along a direction not known here.
Vector CSmartPropOperation_Trace::EvaluateOrigin(CSmartPropEvaluationContext& context) const
{
	const Vector origin = m_Origin.Evaluate(context);
	Vector world;
	context.TransformPointBetweenSpaces(world, SMARTPROP_SPACE_WORLD, m_OriginSpace.Evaluate(context), origin);
	return world;
}

void ApplySurfaceHitToTransform(const Vector& hitPosition, const Vector& normal, float influence, CTransform& transform)
{
	// Written as a negated test so that NaN lands here too, along with zero and negative
	// influence. Only the position changes then.
	if (!(influence > 0.0f))
	{
		transform.m_vPosition = hitPosition;
		return;
	}
	const Quaternion& q = transform.m_orientation;
	// q refers into transform itself, so all three axes have to be taken before the transform is
	// rebuilt below.
	const Vector up = QuaternionRotate(q, Vector{0.0f, 0.0f, 1.0f});
	const Vector forward = QuaternionRotate(q, Vector{1.0f, 0.0f, 0.0f});
	const Vector left = QuaternionRotate(q, Vector{0.0f, 1.0f, 0.0f});
	// Blends from the element's up to the surface normal. With up (0, 0, 1), normal (1, 0, 0) and
	// influence 0.5 this gives (0.5, 0, 0.5), or about (0.707, 0, 0.707) once normalized.
	Vector u = up * (1.0f - influence) + normal * influence;
	NormalizeVectorInPlace(u);
	// Of the two horizontal axes, the one less aligned with the new up is carried over.
	Vector forward2, left2;
	// A cross product of nearly parallel vectors is close to zero and has no dependable direction,
	// hence the choice.
	if (std::fabs(u.Dot(left)) > std::fabs(u.Dot(forward)))
	{
		left2 = u.Cross(forward);
		NormalizeVectorInPlace(left2);
		forward2 = left2.Cross(u);
	}
	else
	{
		// With the up of (0.707, 0, 0.707) from above and left at (0, 1, 0), forward becomes
		// (0.707, 0, -0.707) and left stays as it was. The second cross product is of
		// perpendicular unit vectors, so it needs no normalizing.
		forward2 = left.Cross(u);
		NormalizeVectorInPlace(forward2);
		left2 = u.Cross(forward2);
	}
	// The rebuild takes only axes and an origin, so the scale is kept aside and put back
	// afterwards.
	const float scale = transform.m_flScale;
	TransformFromAxesAndOrigin(transform, forward2, left2, u, hitPosition);
	transform.m_flScale = scale;
}

// Expects start and direction in world space; the direction may have any length, as it is
// normalized here. The length is counted from start before the offset is applied.
int CSmartPropOperation_Trace::PerformTrace(CSmartPropEvaluationContext& context, const Vector& start, const Vector& direction,
	float length) const
{
	const float offset = m_flOriginOffset.Evaluate(context);
	SmartPropTraceRequest_t request;
	// The offset shifts the start and shortens the ray by the same amount, so the end stays put:
	// length 100 with offset 10 starts 10 along and runs 90. An offset beyond the length leaves a
	// distance of 0.
	request.m_flDistance = std::max(length - offset, 0.0f);
	request.m_vDirection = direction;
	NormalizeVectorInPlace(request.m_vDirection);
	request.m_vStart = start + request.m_vDirection * offset;
	// The position in this array is the bit number in the flags, so the order must not change.
	// Ignoring sky and models, for example, sets bits 1 and 4, which makes 18.
	const CSmartPropAttributeBool* filters[] = {&m_bIgnoreToolMaterials, &m_bIgnoreSky, &m_bIgnoreNoDraw, &m_bIgnoreTranslucent,
		&m_bIgnoreModels, &m_bIgnoreEntities, &m_bIgnoreCables};
	request.m_nFlags = 0;
	for (int i = 0; i < 7; ++i)
	{
		if (filters[i]->Evaluate(context))
			request.m_nFlags |= 1u << i;
	}
	CTransform t = context.GetTransform();
	SmartPropTraceResult_t result;
	if (context.Trace(request, result))
	{
		// Evaluated before the context is changed, so an expression still sees the state from
		// before the hit.
		const float influence = m_flSurfaceUpInfluence.Evaluate(context);
		ApplySurfaceHitToTransform(result.m_vPosition, result.m_vNormal, influence, t);
		// Stores the normal as hit, not the blended up, for operations such as SaveSurfaceNormal.
		context.SetSurfaceNormal(result.m_vNormal);
		context.SetSurface(result.m_pHitObject);
		context.SetTransform(t);
		return 0;
	}
	// On a miss the surface and its normal keep their earlier values, whichever case is taken.
	switch (m_nNoHitResult.Evaluate(context))
	{
	case TRACE_NOHIT_NOTHING:
		return 0;
	case TRACE_NOHIT_DISCARD:
		return 1;
	case TRACE_NOHIT_MOVE_TO_START:
		// This is the start after the offset, not the origin the user gave.
		t.m_vPosition = request.m_vStart;
		break;
	case TRACE_NOHIT_MOVE_TO_END:
		t.m_vPosition = request.m_vStart + request.m_vDirection * request.m_flDistance;
		break;
	// An unknown value writes the transform back unchanged.
	default:
		break;
	}
	context.SetTransform(t);
	return 0;
}

int CSmartPropOperation_TraceInDirection::Apply(CSmartPropEvaluationContext& context)
{
	const Vector d = m_vTraceDirection.Evaluate(context);
	const float length = m_flTraceLength.Evaluate(context);
	const Vector origin = EvaluateOrigin(context);
	Vector direction;
	// Converted as a vector, so the origin of the space does not shift it. Its length has no
	// effect, because PerformTrace normalizes it; only m_flTraceLength sets the reach.
	context.TransformVectorBetweenSpaces(direction, SMARTPROP_SPACE_WORLD, m_DirectionSpace.Evaluate(context), d);
	return PerformTrace(context, origin, direction, length);
}

int CSmartPropOperation_TraceToPoint::Apply(CSmartPropEvaluationContext& context)
{
	const Vector origin = EvaluateOrigin(context);
	const Vector target = m_TargetPoint.Evaluate(context);
	Vector p;
	context.TransformPointBetweenSpaces(p, SMARTPROP_SPACE_WORLD, m_TargetPointSpace.Evaluate(context), target);
	// Tracing away runs from the origin straight away from the target. No point marks its end, so
	// the length comes from m_flTraceLength.
	if (m_bTraceAway.Evaluate(context))
	{
		Vector d = origin - p;
		NormalizeVectorInPlace(d);
		return PerformTrace(context, origin, d, m_flTraceLength.Evaluate(context));
	}
	// Towards the target the distance itself is the length, so the ray ends at the target and
	// m_flTraceLength is not read.
	const Vector d = p - origin;
	return PerformTrace(context, origin, d, d.Length());
}

int CSmartPropOperation_TraceToLine::Apply(CSmartPropEvaluationContext& context)
{
	Vector a, b;
	const Vector endA = m_EndPointA.Evaluate(context);
	context.TransformPointBetweenSpaces(a, SMARTPROP_SPACE_WORLD, m_EndPointSpaceA.Evaluate(context), endA);
	const Vector endB = m_EndPointB.Evaluate(context);
	context.TransformPointBetweenSpaces(b, SMARTPROP_SPACE_WORLD, m_EndPointSpaceB.Evaluate(context), endB);
	const Vector origin = EvaluateOrigin(context);
	const Vector ab = b - a;
	// Projects the origin onto the line as a fraction of A to B. For A (0, 0, 0), B (10, 0, 0) and
	// origin (4, 3, 0) it is 40 / 100 = 0.4, so p is (4, 0, 0). The tiny floor avoids dividing by
	// zero when both ends coincide; t is then 0 and p is A.
	float t = (origin - a).Dot(ab) / std::max(ab.LengthSqr(), 1.1754944e-38f);
	// Keeps p between the end points: an origin at x = 15 in the same example gives 1.5, cut to 1,
	// which is B.
	t = std::clamp(t, 0.0f, 1.0f);
	const Vector p = a + ab * t;
	if (m_bTraceAway.Evaluate(context))
	{
		Vector d = origin - p;
		NormalizeVectorInPlace(d);
		return PerformTrace(context, origin, d, m_flTraceLength.Evaluate(context));
	}
	const Vector d = p - origin;
	return PerformTrace(context, origin, d, d.Length());
}

void CSmartPropOperation_TraceInDirection::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::TraceInDirection");
	if (!node)
		return;
	// Attributes are bound unevaluated. Each one that Apply and PerformTrace read has its binding
	// below, so a newly added one needs a line here as well.
	converter.BindCellProperty(node, "vOrigin", m_Origin);
	converter.BindCellProperty(node, "nOriginSpace", m_OriginSpace);
	converter.BindCellProperty(node, "flOriginOffset", m_flOriginOffset);
	converter.BindCellProperty(node, "flSurfaceUpInfluence", m_flSurfaceUpInfluence);
	converter.BindCellProperty(node, "nNoHitResult", m_nNoHitResult);
	converter.BindCellProperty(node, "bIgnoreToolMaterials", m_bIgnoreToolMaterials);
	converter.BindCellProperty(node, "bIgnoreSky", m_bIgnoreSky);
	converter.BindCellProperty(node, "bIgnoreNoDraw", m_bIgnoreNoDraw);
	converter.BindCellProperty(node, "bIgnoreTranslucent", m_bIgnoreTranslucent);
	converter.BindCellProperty(node, "bIgnoreModels", m_bIgnoreModels);
	converter.BindCellProperty(node, "bIgnoreEntities", m_bIgnoreEntities);
	converter.BindCellProperty(node, "bIgnoreCables", m_bIgnoreCables);
	converter.BindCellProperty(node, "vTraceDirection", m_vTraceDirection);
	converter.BindCellProperty(node, "nDirectionSpace", m_DirectionSpace);
	converter.BindCellProperty(node, "flTraceLength", m_flTraceLength);
}
