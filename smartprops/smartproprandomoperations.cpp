// Operations that vary the current transform from the element's random stream.
#include <smartprops/smartpropoperations.h>

#include "operationtransfer.h"

#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartproppulseconverter.h>

// The three operations share one shape: Apply evaluates the limits and the snap step against the
// context, draws from the context's random stream, applies the result as a local transform and
// returns 0. ConvertSelfToPulse_Modifier turns the same attributes into a call node instead. Each
// class needs both a binding and a transfer line here.
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_RandomOffset, CSmartPropTransformOperation, "Transform",
	"Transform: Random Offset", "Apply a random position offset to the current transform.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_RandomRotation, CSmartPropTransformOperation, "Transform",
	"Transform: Random Rotation", "Apply a random rotation to the current transform.")
SMARTPROP_OPERATION_BINDING(CSmartPropOperation_RandomScale, CSmartPropTransformOperation, "Transform",
	"Transform: Random Scale", "Apply a random scale to the current transform.")

SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_RandomOffset)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_RandomRotation)
SMARTPROP_OPERATION_TRANSFER(CSmartPropOperation_RandomScale)

// The draws go z, y, x: which stream value lands in which component is part of the stored behaviour.
int CSmartPropOperation_RandomOffset::Apply(CSmartPropEvaluationContext& context)
{
	// The limits and the step are vectors, so each axis has its own range and its own snapping.
	const Vector min = m_vRandomPositionMin.Evaluate(context);
	const Vector max = m_vRandomPositionMax.Evaluate(context);
	const Vector step = m_vSnapIncrement.Evaluate(context);
	Vector offset;
	offset.z = context.RandomFloat(min.z, max.z, step.z);
	offset.y = context.RandomFloat(min.y, max.y, step.y);
	offset.x = context.RandomFloat(min.x, max.x, step.x);
	// The scale of 1 leaves size alone. Being local, the offset is taken in the frame of the
	// current transform, so an earlier rotation turns its direction.
	context.ApplyLocalTransform(CTransform(offset, 1.0f, Quaternion()));
	return 0;
}

int CSmartPropOperation_RandomRotation::Apply(CSmartPropEvaluationContext& context)
{
	const QAngle min = m_vRandomRotationMin.Evaluate(context);
	const QAngle max = m_vRandomRotationMax.Evaluate(context);
	const QAngle step = m_vSnapIncrement.Evaluate(context);
	QAngle angles;
	// In a QAngle z is roll, y is yaw and x is pitch, so roll takes the first draw and pitch the
	// last.
	angles.z = context.RandomFloat(min.z, max.z, step.z);
	angles.y = context.RandomFloat(min.y, max.y, step.y);
	angles.x = context.RandomFloat(min.x, max.x, step.x);
	// The three angles become one quaternion only after all draws are done. Zero position and a
	// scale of 1 make this a turn in place.
	context.ApplyLocalTransform(CTransform(Vector{0.0f, 0.0f, 0.0f}, 1.0f, AnglesToQuaternion(angles)));
	return 0;
}

int CSmartPropOperation_RandomScale::Apply(CSmartPropEvaluationContext& context)
{
	const float step = m_flSnapIncrement.Evaluate(context);
	const float max = m_flRandomScaleMax.Evaluate(context);
	const float min = m_flRandomScaleMin.Evaluate(context);
	// One draw gives a single factor for all axes, so proportions are kept. This operation makes
	// one RandomFloat call where the other two make three, which matters to whatever draws next
	// from the stream.
	const float s = context.RandomFloat(min, max, step);
	context.ApplyLocalTransform(CTransform(Vector{0.0f, 0.0f, 0.0f}, s, Quaternion()));
	return 0;
}

void CSmartPropOperation_RandomOffset::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::RandomOffset");
	// Without a node there is nothing to bind to, so the operation adds no properties and returns
	// quietly.
	if (!node)
		return;
	// The attributes are bound unevaluated, since no evaluation context exists during conversion.
	// The strings are the property names of the called function and must match it.
	converter.BindCellProperty(node, "vRandomPositionMin", m_vRandomPositionMin);
	converter.BindCellProperty(node, "vRandomPositionMax", m_vRandomPositionMax);
	converter.BindCellProperty(node, "vSnapIncrement", m_vSnapIncrement);
}

void CSmartPropOperation_RandomRotation::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::RandomRotation");
	if (!node)
		return;
	// Property names here start with "ang" although the members start with m_v, so they cannot be
	// derived from the member names.
	converter.BindCellProperty(node, "angRandomRotationMin", m_vRandomRotationMin);
	converter.BindCellProperty(node, "angRandomRotationMax", m_vRandomRotationMax);
	converter.BindCellProperty(node, "angSnapIncrement", m_vSnapIncrement);
}

void CSmartPropOperation_RandomScale::ConvertSelfToPulse_Modifier(ISmartPropPulseConverter& converter,
	CUtlVector<SmartPropPulseCell_t*>& cells) const
{
	SmartPropPulseCell_t* node = CreateOperationCallNode(converter, cells, "CSmartPropOperationAPI::RandomScale");
	if (!node)
		return;
	converter.BindCellProperty(node, "flRandomScaleMin", m_flRandomScaleMin);
	converter.BindCellProperty(node, "flRandomScaleMax", m_flRandomScaleMax);
	converter.BindCellProperty(node, "flSnapIncrement", m_flSnapIncrement);
}
