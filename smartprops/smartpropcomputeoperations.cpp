// Operations that compute a value from vectors and points into a variable of the definition.
#include <smartprops/smartpropoperations.h>

#include "operationtransfer.h"

#include <mathlib/vectorbasis.h>
#include <smartprops/smartpropevaluationcontext.h>

// Evaluates an operation's inputs in the evaluation context, computes one vector or float and
// writes it to the variable named by m_OutputVariableName. The distance, point-to-point and
// projection operations first bring both inputs into the output space; the dot, cross and
// normalize operations use their inputs as evaluated. Each Apply returns 0, both after writing and
// when it has no output name.
#define SMARTPROP_COMPUTE_BINDING(ClassName, friendlyName, description)                                              \
	SMARTPROP_OPERATION_BINDING(ClassName, CSmartPropOperation, "Compute", friendlyName, description)

SMARTPROP_COMPUTE_BINDING(CSmartPropOperation_ComputeDotProduct3D, "Dot Product",
	"Compute a dot or cross product between two 3D vectors")
SMARTPROP_COMPUTE_BINDING(CSmartPropOperation_ComputeCrossProduct3D, "Cross Product",
	"Compute a dot or cross product between two 3D vectors")
SMARTPROP_COMPUTE_BINDING(CSmartPropOperation_ComputeDistance3D, "Distance", "Compute the distance between two 3D points")
SMARTPROP_COMPUTE_BINDING(CSmartPropOperation_ComputeVectorBetweenPoints3D, "Vector Between Points",
	"Compute the vector between two 3D points")
SMARTPROP_COMPUTE_BINDING(CSmartPropOperation_ComputeNormalizedVector3D, "Normalize Vector", "Normalize the value of a 3d vector.")
SMARTPROP_COMPUTE_BINDING(CSmartPropOperation_ComputeProjectVector3D, "Project Vector", "Project Vector A onto Vector B")
#undef SMARTPROP_COMPUTE_BINDING

SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ComputeDotProduct3D)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ComputeCrossProduct3D)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ComputeDistance3D)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ComputeVectorBetweenPoints3D)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ComputeNormalizedVector3D)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_ComputeProjectVector3D)

namespace
{
// Tested before any input is evaluated, so an operation without an output name leaves the context
// untouched.
bool HasOutput(const CUtlString& name)
{
	return !name.IsEmpty();
}

// A point converted into the output space; the output space is evaluated anew for each point.
Vector PointInOutputSpace(CSmartPropEvaluationContext& context, const CSmartPropAttributeVector& point,
	const CSmartPropAttributeCoordinateSpace& pointSpace, const CSmartPropAttributeCoordinateSpace& outputSpace)
{
	const Vector p = point.Evaluate(context);
	const int32 from = pointSpace.Evaluate(context);
	const int32 to = outputSpace.Evaluate(context);
	Vector out;
	// The target space goes before the source space in this call; swapped arguments would still
	// compile, since both are int32.
	context.TransformPointBetweenSpaces(out, to, from, p);
	return out;
}

// Works like PointInOutputSpace but uses the vector transform, because a direction must not be
// moved by a space's origin.
Vector VectorInOutputSpace(CSmartPropEvaluationContext& context, const CSmartPropAttributeVector& vector,
	const CSmartPropAttributeCoordinateSpace& vectorSpace, const CSmartPropAttributeCoordinateSpace& outputSpace)
{
	const Vector v = vector.Evaluate(context);
	const int32 from = vectorSpace.Evaluate(context);
	const int32 to = outputSpace.Evaluate(context);
	Vector out;
	context.TransformVectorBetweenSpaces(out, to, from, v);
	return out;
}
} // namespace

int CSmartPropOperation_ComputeDotProduct3D::Apply(CSmartPropEvaluationContext& context)
{
	if (!HasOutput(m_OutputVariableName))
		return 0;
	const Vector a = m_InputVectorA.Evaluate(context);
	const Vector b = m_InputVectorB.Evaluate(context);
	context.SetFloatVariable(m_OutputVariableName.Get(), a.Dot(b));
	return 0;
}

int CSmartPropOperation_ComputeCrossProduct3D::Apply(CSmartPropEvaluationContext& context)
{
	if (!HasOutput(m_OutputVariableName))
		return 0;
	const Vector a = m_InputVectorA.Evaluate(context);
	const Vector b = m_InputVectorB.Evaluate(context);
	// The order of the operands sets the sign: (1, 0, 0) and (0, 1, 0) give (0, 0, 1), and swapped
	// they give (0, 0, -1).
	context.SetVectorVariable(m_OutputVariableName.Get(), a.Cross(b));
	return 0;
}

int CSmartPropOperation_ComputeDistance3D::Apply(CSmartPropEvaluationContext& context)
{
	if (!HasOutput(m_OutputVariableName))
		return 0;
	// Converting into object or element space already divides by that space's scale.
	const Vector p = PointInOutputSpace(context, m_InputPositionA, m_CoordinateSpaceA, m_OutputCoordinateSpace);
	const Vector q = PointInOutputSpace(context, m_InputPositionB, m_CoordinateSpaceB, m_OutputCoordinateSpace);
	// Both points are in one space by now: (4, 6, 2) and (1, 2, 2) differ by (3, 4, 0), so the
	// distance is 5.
	context.SetFloatVariable(m_OutputVariableName.Get(), (p - q).Length());
	return 0;
}

int CSmartPropOperation_ComputeVectorBetweenPoints3D::Apply(CSmartPropEvaluationContext& context)
{
	if (!HasOutput(m_OutputVariableName))
		return 0;
	const Vector p = PointInOutputSpace(context, m_InputPositionA, m_CoordinateSpaceA, m_OutputCoordinateSpace);
	const Vector q = PointInOutputSpace(context, m_InputPositionB, m_CoordinateSpaceB, m_OutputCoordinateSpace);
	// Runs from A to B: (1, 0, 0) and (4, 4, 0) give (3, 4, 0), or (0.6, 0.8, 0) when normalized.
	Vector v = q - p;
	if (m_bNormalized.Evaluate(context))
		NormalizeVectorInPlace(v);
	context.SetVectorVariable(m_OutputVariableName.Get(), v);
	return 0;
}

int CSmartPropOperation_ComputeNormalizedVector3D::Apply(CSmartPropEvaluationContext& context)
{
	if (!HasOutput(m_OutputVariableName))
		return 0;
	Vector v = m_InputVector.Evaluate(context);
	NormalizeVectorInPlace(v);
	context.SetVectorVariable(m_OutputVariableName.Get(), v);
	return 0;
}

// Returns the part of a along b, or with plane set the part perpendicular to b. For a = (3, 4, 0)
// and b = (10, 0, 0), n is (1, 0, 0), the projection is (3, 0, 0) and the plane result is (0, 4,
// 0). The length of b has no effect. A zero b gives a zero projection, so the plane result is a
// itself.
Vector SmartPropProjectVector(const Vector& a, const Vector& b, bool plane)
{
	Vector n = b;
	NormalizeVectorInPlace(n);
	const float nn = n.Dot(n);
	// A zero b would divide 0 by 0 and spread NaN into every transform built from the result.
	const Vector projection = nn > 0.0f ? n * (a.Dot(n) / nn) : Vector{0.0f, 0.0f, 0.0f};
	return plane ? a - projection : projection;
}

int CSmartPropOperation_ComputeProjectVector3D::Apply(CSmartPropEvaluationContext& context)
{
	if (!HasOutput(m_OutputVariableName))
		return 0;
	// The dot product inside the projection has meaning only when both vectors share a space, so
	// both are converted first.
	const Vector a = VectorInOutputSpace(context, m_InputVectorA, m_CoordinateSpaceA, m_OutputCoordinateSpace);
	const Vector b = VectorInOutputSpace(context, m_InputVectorB, m_CoordinateSpaceB, m_OutputCoordinateSpace);
	const bool plane = m_bPlane.Evaluate(context);
	context.SetVectorVariable(m_OutputVariableName.Get(), SmartPropProjectVector(a, b, plane));
	return 0;
}
