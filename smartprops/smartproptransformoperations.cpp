// The operation bases and the operations that move, turn and scale the current transform.
#include <smartprops/smartpropoperations.h>

#include "operationtransfer.h"
#include "smartpropschema.h"

#include <mathlib/latticedeformcontext.h>
#include <mathlib/vectorbasis.h>
#include <plinth0/bufferstring.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseconverter.h>

#include <cmath>

// Changes the current transform held by the evaluation context. Translate, Rotate, Scale and
// RotateTowards compose a local step onto it, while SetPosition and the resets overwrite parts of
// a copy and store that. SetOrientation passes two world directions to the context, and
// RigidDeformation sends the transform through the active deformer. Each operation starts from
// what the one before it left, so their order matters, and every Apply here returns 0, so none of
// them discards. The two Pulse helpers defined here also serve the state and trace operations.
SMARTPROP_BEGIN_CLASS(CSmartPropOperation)
	SCHEMA_BASE(CSmartPropModifier)
	// The defaults key names no record: an abstract base has none of its own.
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropOperation::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataBase", nullptr))
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

SMARTPROP_BEGIN_CLASS(CSmartPropTransformOperation)
	SCHEMA_BASE(CSmartPropOperation)
	SCHEMA_CLASS_METADATA(SCHEMA_META("MGetKV3ClassDefaults", "CSmartPropTransformOperation::GetKV3ClassDefaults"),
		SCHEMA_META("MZDataBase", nullptr), SCHEMA_META("MZDataNodeTintColor", nullptr))
	static_assert(std::is_abstract_v<SchemaThisClass>, "created only as one of its kinds");
SCHEMA_END_CLASS()

SMARTPROP_OPERATION_BINDING(CSmartPropOperation_Translate, CSmartPropTransformOperation, "Transform", "Transform: Translate",
	"Apply a position offset to the current transform.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_Rotate, CSmartPropTransformOperation, "Transform", "Transform: Rotate",
	"Apply a rotation to the current transform.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_Scale, CSmartPropTransformOperation, "Transform", "Transform: Scale",
	"Apply a scale to the current transform.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SetPosition, CSmartPropTransformOperation, "Transform", "Transform: Set Position",
	"Set the position of the current transform.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_SetOrientation, CSmartPropTransformOperation, "Transform",
	"Transform: Set Orientation", "Set the current orientation from a specified forward and up vector.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_ResetRotation, CSmartPropTransformOperation, "Transform",
	"Transform: Reset Rotation",
	"Reset the current rotation such the element only inherits the object level rotation, but does not inherit the "
	"rotation applied to its parent.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_ResetScale, CSmartPropTransformOperation, "Transform", "Transform: Reset Scale",
	"Reset the current scale such the element only inherits the object level scale, but does not inherit the scale "
	"applied to its parent.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_RotateTowards, CSmartPropTransformOperation, "Transform",
	"Transform: Rotate Towards", "Apply a rotation to the current transform according to the alignment of two points.",
	SCHEMA_META("MZDataExperimentalNodeSet", "smartprops"))
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_RigidDeformation, CSmartPropTransformOperation, "Transform",
	"Transform: Rigid Deformation",
	"Apply the active deformer to the current transform as a rigid deformation and disable the deformer.",
	SCHEMA_META("MZDataComponentRequiresAncestor", "CSmartPropElement_Deformer"))

SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_Translate)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_Rotate)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_Scale)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SetPosition)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_SetOrientation)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ResetRotation)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ResetScale)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_RotateTowards)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_RigidDeformation)

SmartPropPulseCell_t* CreateOperationCallNode(ISmartPropPulseConverter& converter, CUtlVector<SmartPropPulseCell_t*>& cells,
	const char* function)
{
	// The cell joins the list before its properties are bound. Null comes back when the converter
	// makes no cell, so callers test the result before binding to it.
	SmartPropPulseCell_t* node = converter.CreateCell(function);
	if (node)
		cells.AddToTail(node);
	return node;
}

// Only reports; the caller still has to return by itself to abandon the conversion.
void ReportOperationPulseError(ISmartPropPulseConverter& converter, const char* text)
{
	converter.ReportMessage(2, text);
}

namespace
{
// Scale 1 and the default quaternion, which is the identity, make this step change nothing but the
// position.
CTransform LocalTranslation(const Vector& v)
{
	return CTransform(v, 1.0f, Quaternion());
}

CTransform LocalRotation(const Quaternion& q)
{
	return CTransform(Vector{0.0f, 0.0f, 0.0f}, 1.0f, q);
}

// The step goes on the right, so it acts in the element's own frame. For an element at (10, 0, 0)
// turned 90 degrees about z, a local move of (1, 0, 0) ends at (10, 1, 0). A step given in another
// space has to be converted first, as Translate does.
void ComposeCurrent(CSmartPropEvaluationContext& context, const CTransform& local)
{
	context.SetTransform(ComposeTransforms(context.GetTransform(), local));
}

matrix3x4_t IdentityTransformMatrix()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}
} // namespace

int CSmartPropOperation_Translate::Apply(CSmartPropEvaluationContext& context)
{
	const Vector v = m_vPosition.Evaluate(context);
	const int32 space = m_CoordinateSpace.Evaluate(context);
	Vector local;
	// Converted as a vector, so only the axes count and not where the spaces have their origins.
	// For an unscaled element turned 90 degrees about z, a world offset of (1, 0, 0) becomes (0,
	// -1, 0) here, and composing turns it back into the world move that was asked for.
	context.TransformVectorBetweenSpaces(local, SMARTPROP_SPACE_ELEMENT, space, v);
	ComposeCurrent(context, LocalTranslation(local));
	return 0;
}

int CSmartPropOperation_Rotate::Apply(CSmartPropEvaluationContext& context)
{
	// Turns about the element's own axes and leaves its position alone. A later Translate in
	// element space follows the turned axes.
	ComposeCurrent(context, LocalRotation(AnglesToQuaternion(m_vRotation.Evaluate(context))));
	return 0;
}

int CSmartPropOperation_Scale::Apply(CSmartPropEvaluationContext& context)
{
	const float s = m_flScale.Evaluate(context);
	// Multiplies the scale already there instead of replacing it: 0.5 on a current scale of 2
	// gives 1. The position stays, as the step has no translation.
	ComposeCurrent(context, CTransform(Vector{0.0f, 0.0f, 0.0f}, s, Quaternion()));
	return 0;
}

int CSmartPropOperation_SetPosition::Apply(CSmartPropEvaluationContext& context)
{
	CTransform t = context.GetTransform();
	const Vector p = m_vPosition.Evaluate(context);
	const int32 space = m_CoordinateSpace.Evaluate(context);
	// Writes into the copy, so the context still holds the old transform while the point is
	// converted. A point in element space is therefore measured from the element's present
	// position. Orientation and scale are carried over from the copy.
	context.TransformPointBetweenSpaces(t.m_vPosition, SMARTPROP_SPACE_WORLD, space, p);
	context.SetTransform(t);
	return 0;
}

int CSmartPropOperation_SetOrientation::Apply(CSmartPropEvaluationContext& context)
{
	// Forward and up each have a space of their own, so both are brought to world space before
	// they are used together.
	Vector forward, up;
	const Vector f = m_vForwardVector.Evaluate(context);
	context.TransformVectorBetweenSpaces(forward, SMARTPROP_SPACE_WORLD, m_ForwardDirectionSpace.Evaluate(context), f);
	const Vector u = m_vUpVector.Evaluate(context);
	context.TransformVectorBetweenSpaces(up, SMARTPROP_SPACE_WORLD, m_UpDirectionSpace.Evaluate(context), u);
	// Neither vector is normalized or squared against the other here; SetOrientationFromDirections
	// receives them as converted.
	context.SetOrientationFromDirections(forward, up, m_bPrioritizeUp.Evaluate(context));
	return 0;
}

int CSmartPropOperation_ResetRotation::Apply(CSmartPropEvaluationContext& context)
{
	CTransform t = context.GetTransform();
	// Works on angles because pitch, yaw and roll are reset separately. If the current angles are
	// (10, 90, 5), the object's are (0, 30, 0) and only yaw is reset, the result is (10, 30, 5).
	QAngle a = QuaternionToAngles(t.m_orientation);
	// The values to reset to: the object's own angles, or zero when the object's rotation is
	// ignored.
	const QAngle b =
		m_bIgnoreObjectRotation.Evaluate(context) ? QAngle() : QuaternionToAngles(context.GetObjectTransform().m_orientation);
	if (m_bResetPitch.Evaluate(context))
		a.x = b.x;
	if (m_bResetYaw.Evaluate(context))
		a.y = b.y;
	if (m_bResetRoll.Evaluate(context))
		a.z = b.z;
	t.m_orientation = AnglesToQuaternion(a);
	context.SetTransform(t);
	return 0;
}

int CSmartPropOperation_ResetScale::Apply(CSmartPropEvaluationContext& context)
{
	CTransform t = context.GetTransform();
	// Replaces the scale outright: with a current scale of 6 and an object scale of 2 the result
	// is 2, or 1 when the object's scale is ignored.
	t.m_flScale = m_bIgnoreObjectScale.Evaluate(context) ? 1.0f : context.GetObjectTransform().m_flScale;
	context.SetTransform(t);
	return 0;
}

// Approximates a spherical blend from no rotation to q by a linear blend with a corrected weight,
// followed by normalizing. A weight of 0 gives the identity and 1 gives the rotation of q; the
// weight is not clamped here.
Quaternion SmartPropApproximateSlerpFromIdentity(const Quaternion& q, float w)
{
	const Quaternion identity;
	const float dot = QuaternionDot(identity, q);
	const float d = std::fabs(dot);
	// These two polynomials fit the size of the correction to the angle between the identity and
	// q, which d measures: d is 1 for no turn and 0 for a half turn.
	const float a = 1.0904f + d * (-3.2452f + d * (3.55645f - 1.43519f * d));
	const float b = 0.848013f + d * (-1.06021f + 0.215638f * d);
	const float k = a * (w - 0.5f) * (w - 0.5f) + b;
	// The correction is zero at weights 0, 0.5 and 1, so both ends and the middle are exact.
	// Halfway to 90 degrees about z, q is (0, 0, 0.707, 0.707) and r becomes (0, 0, 0.354, 0.854),
	// which normalizes to (0, 0, 0.383, 0.924), a turn of 45 degrees.
	const float wp = w + w * (w - 0.5f) * (w - 1.0f) * k;
	// q and its negative are the same rotation. Flipping q when the dot product is not positive
	// makes the blend take the shorter way round.
	const float sign = dot > 0.0f ? wp : -wp;
	Quaternion r(q.x * sign, q.y * sign, q.z * sign, (1.0f - wp) + q.w * sign);
	const float length = std::sqrt(QuaternionDot(r, r));
	// Guards the division below; a zero q at weight 1, for instance, leaves nothing to normalize.
	if (length == 0.0f)
		return identity;
	return Quaternion(r.x / length, r.y / length, r.z / length, r.w / length);
}

int CSmartPropOperation_RotateTowards::Apply(CSmartPropEvaluationContext& context)
{
	// Each point's space picks the transform its point goes through; a value outside the three spaces maps with
	// the identity (as the element space does).
	const CSmartPropAttributeCoordinateSpace* spaces[3] = {&m_OriginSpace, &m_TargetSpace, &m_UpSpace};
	CTransform mapping[3];
	for (int i = 0; i < 3; ++i)
	{
		const int32 space = spaces[i]->Evaluate(context);
		if (space == SMARTPROP_SPACE_WORLD)
			mapping[i] = InvertTransform(context.GetObjectTransform());
		else if (space == SMARTPROP_SPACE_OBJECT)
			mapping[i] = InvertTransform(context.GetTransform());
		else
			mapping[i] = CTransform();
	}
	const Vector o = mapping[0].TransformPoint(m_vOriginPos.Evaluate(context));
	const Vector t = mapping[1].TransformPoint(m_vTargetPos.Evaluate(context));
	const Vector p = mapping[2].TransformPoint(m_vUpPos.Evaluate(context));
	// Forward points exactly from the origin to the target. The up point only settles the roll
	// about that line, since up is rebuilt from forward and left below.
	Vector forward = t - o;
	NormalizeVectorInPlace(forward);
	Vector up = p - o;
	NormalizeVectorInPlace(up);
	const Vector left = up.Cross(forward);
	const Vector up2 = forward.Cross(left);
	CTransform axes;
	// The origin is zero because only the orientation of axes is used.
	TransformFromAxesAndOrigin(axes, forward, left, up2, Vector{0.0f, 0.0f, 0.0f});
	const float w = m_flWeight.Evaluate(context);
	// The weighted turn is added to the current orientation, not put in its place: weight 0
	// changes nothing and weight 1 adds the full turn. Position and scale are kept.
	ComposeCurrent(context, LocalRotation(SmartPropApproximateSlerpFromIdentity(axes.m_orientation, w)));
	return 0;
}

int CSmartPropOperation_RigidDeformation::Apply(CSmartPropEvaluationContext& context)
{
	const CLatticeDeformer* deformer = context.GetCurrentDeformer();
	// Without an active deformer the transform is left as it is, and this still counts as success.
	if (!deformer)
		return 0;
	// The identity matrix adds no placement of its own to the lattice.
	const CLatticeDeformContext lattice(deformer, IdentityTransformMatrix());
	// Deforms the transform alone, so the element is moved as one rigid piece instead of being
	// bent.
	context.SetTransform(lattice.DeformTransform(context.GetTransform()));
	// Comes last, once the lattice built on this deformer has been used. Were the deformer left
	// active, it could be applied again to what is already deformed; once cleared, a second rigid
	// deformation in a row returns early.
	context.ClearCurrentDeformer();
	return 0;
}

// ---- Pulse forms ----

void CSmartPropOperation_Translate::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// There is no evaluation context here, so the attributes are bound unevaluated under the
	// property names of the called function.
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::Translate");
	if (!node)
		return;
	converter.BindCellProperty(node, "vPosition", m_vPosition);
	converter.BindCellProperty(node, "nCoordinateSpace", m_CoordinateSpace);
}

void CSmartPropOperation_Rotate::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// If no cell is made, the operation is left out of the list, and no error is reported from
	// here.
	if (SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::Rotate"))
		converter.BindCellProperty(node, "vRotation", m_vRotation);
}

void CSmartPropOperation_Scale::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	if (SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::Scale"))
		converter.BindCellProperty(node, "flScale", m_flScale);
}

void CSmartPropOperation_SetPosition::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	// Binds the same two properties as Translate, so the function name alone tells moving by an
	// offset from moving to a point.
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::SetPosition");
	if (!node)
		return;
	converter.BindCellProperty(node, "vPosition", m_vPosition);
	converter.BindCellProperty(node, "nCoordinateSpace", m_CoordinateSpace);
}

void CSmartPropOperation_ResetScale::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	if (SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::ResetScale"))
		converter.BindCellProperty(node, "bIgnoreObjectScale", m_bIgnoreObjectScale);
}
