// The constraint base with its target and slave elements, and the point, orient, parent and rotation constraints.
#include <movieobjects/dmerigconstraintoperators.h>

#include "dmeconstraintscratch.h"
#include "dmeconstraintwalk.h"
#include "dmereferrers.h"

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmeconstraintmath.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmetransform.h>
#include <movieobjects/dmetransformcontrol.h>

#include <datamodel/dmelementfactory.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/profscope.h>

#include <algorithm>
#include <cmath>
#include <strings.h>

// Drives one node, the slave, from a list of weighted target nodes. The base operator gathers the
// targets' world poses into one pose with one weight. The point, orient and parent operators mix
// in the slave element's base pose when that weight is below 1, then write the node. The rotation
// operator uses no target and multiplies its own list of axis turns instead. The base pose comes
// from the channel handover: disconnecting copies the node's local pose into the slave element and
// points the node's channels at it, and reconnecting points them back at the transform.
IMPLEMENT_DME_CLASS(DmeConstraintTarget, CDmeConstraintTarget, CDmElement)
IMPLEMENT_DME_CLASS(DmeConstraintSlave, CDmeConstraintSlave, CDmElement)
IMPLEMENT_DME_CLASS(DmeRigBaseConstraintOperator, CDmeRigBaseConstraintOperator, CDmeOperator)
IMPLEMENT_DME_CLASS(DmeRigPointConstraintOperator, CDmeRigPointConstraintOperator, CDmeRigBaseConstraintOperator)
IMPLEMENT_DME_CLASS(DmeRigOrientConstraintOperator, CDmeRigOrientConstraintOperator, CDmeRigBaseConstraintOperator)
IMPLEMENT_DME_CLASS(DmeRigParentConstraintOperator, CDmeRigParentConstraintOperator, CDmeRigBaseConstraintOperator)
IMPLEMENT_DME_CLASS(
	DmeRigRotationConstraintOperator, CDmeRigRotationConstraintOperator, CDmeRigBaseConstraintOperator)

namespace
{
const Quaternion IDENTITY_ORIENTATION(0.0f, 0.0f, 0.0f, 1.0f);

// The same name is used on the node's transform and on the slave element, which is what lets a
// channel be moved between them by name alone. Pass a single component: a combined mask would come
// out as "orientation".
const char* ComponentName(int component)
{
	return component == CONSTRAINT_POSITION ? "position" : "orientation";
}

void AddTransformAttributes(const CDmeDag* pDag, int components, CUtlVector<CDmAttribute*>& attrs)
{
	const CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (!pTransform)
		return;
	if ((components & CONSTRAINT_POSITION) && pTransform->GetPositionAttribute())
		attrs.AddToTail(pTransform->GetPositionAttribute());
	if ((components & CONSTRAINT_ORIENTATION) && pTransform->GetOrientationAttribute())
		attrs.AddToTail(pTransform->GetOrientationAttribute());
}

Quaternion WorldOrientation(const CDmeDag* pDag)
{
	Quaternion q;
	pDag->GetWorldOrientation(q);
	return q;
}

Vector WorldPosition(const CDmeDag* pDag)
{
	Vector p;
	pDag->GetWorldPosition(p);
	return p;
}
} // namespace

// --- Target and slave ---------------------------------------------------------------------------------------------

void CDmeConstraintTarget::OnConstruction()
{
	m_Dag.Init(this, "target");
	m_flWeight.Init(this, "targetWeight");
	m_vecOffset.Init(this, "vecOffset");
	m_qOffset.InitAndSet(this, "oOffset", IDENTITY_ORIENTATION);
}

CDmeDag* CDmeConstraintTarget::GetDag() const
{
	return m_Dag.GetElement();
}

void CDmeConstraintTarget::SetDag(CDmeDag* pDag)
{
	m_Dag.Set(pDag);
}

void CDmeConstraintTarget::SetOffsets(const Vector& position, const Quaternion& orientation)
{
	m_vecOffset.Set(position);
	m_qOffset.Set(orientation);
}

void CDmeConstraintSlave::OnConstruction()
{
	m_Dag.Init(this, "target");
	m_Position.Init(this, "position");
	m_Orientation.InitAndSet(this, "orientation", IDENTITY_ORIENTATION);
}

CDmeDag* CDmeConstraintSlave::GetDag() const
{
	return m_Dag.GetElement();
}

void CDmeConstraintSlave::SetDag(CDmeDag* pDag)
{
	m_Dag.Set(pDag);
}

// Places the stored local pose in the world through the node, so the base follows when a parent
// moves. Scale is split off before the rotation is read, because a scaled matrix does not convert
// to a unit quaternion. Without a node the local pose is returned as the world pose.
void CDmeConstraintSlave::ComputeBaseWorldTransform(Vector& position, Quaternion& orientation) const
{
	matrix3x4_t local;
	QuaternionOriginToMatrix(m_Orientation.Get(), m_Position.Get(), local);
	matrix3x4_t world = local;
	if (const CDmeDag* pDag = GetDag())
		pDag->LocalToWorldMatrix(local, world);
	matrix3x4_t unit;
	SplitMatrixScale(world, unit);
	position = unit.GetOrigin();
	orientation = Matrix3x4ToQuaternion(unit);
}

// --- Constraint base ----------------------------------------------------------------------------------------------

void CDmeRigBaseConstraintOperator::OnConstruction()
{
	CDmeOperator::OnConstruction();
	m_Targets.Init(this, "targets");
	m_Slave.Init(this, "slave", FATTRIB_MUSTCOPY);
	// While data is being loaded no slave element is made, since the reference then comes from
	// that data and an extra element would be left over.
	if (!g_pDataModel->IsUnserializing())
		m_Slave.Set(g_pDataModel->CreateElement("DmeConstraintSlave", nullptr, GetFileId()));
	m_nMode.Init(this, "mode");
}

void CDmeRigBaseConstraintOperator::OnDestruction()
{
	if (CDmeConstraintSlave* pSlave = GetSlave())
		g_pDataModel->DestroyElement(pSlave->GetHandle());
	for (int i = 0; i < m_Targets.Count(); ++i)
		if (CDmeConstraintTarget* pTarget = GetTarget(i))
			g_pDataModel->DestroyElement(pTarget->GetHandle());
	m_Targets.RemoveAll();
}

CDmeConstraintSlave* CDmeRigBaseConstraintOperator::GetSlave() const
{
	return m_Slave.GetElement();
}

CDmeDag* CDmeRigBaseConstraintOperator::GetSlaveDag() const
{
	const CDmeConstraintSlave* pSlave = GetSlave();
	return pSlave ? pSlave->GetDag() : nullptr;
}

CDmeConstraintTarget* CDmeRigBaseConstraintOperator::GetTarget(int index) const
{
	return m_Targets.Element(index);
}

// The weight is stored as given; capping happens when the pose is computed. The new target keeps
// the offsets from its construction until SetOffsets is called. Returns null, with the list
// unchanged, when no element of the right type results.
CDmeConstraintTarget* CDmeRigBaseConstraintOperator::AddTarget(CDmeDag* pDag, float weight)
{
	const DmElementHandle_t hTarget = g_pDataModel->CreateElement("DmeConstraintTarget", nullptr, GetFileId());
	CDmeConstraintTarget* pTarget = DmeCast<CDmeConstraintTarget>(g_pDataModel->GetElement(hTarget));
	if (!pTarget)
		return nullptr;
	pTarget->SetDag(pDag);
	pTarget->SetWeight(weight);
	m_Targets.AddToTail(pTarget);
	return pTarget;
}

bool CDmeRigBaseConstraintOperator::IsSlaveNamed(const char* name) const
{
	const CDmeDag* pDag = GetSlaveDag();
	return pDag && name && !strcasecmp(pDag->GetName(), name);
}

void CDmeRigBaseConstraintOperator::ComputeTargetPosition(Vector& position, float& weight) const
{
	position = Vector(0.0f, 0.0f, 0.0f);
	float sum = 0.0f;
	for (int i = 0; i < m_Targets.Count(); ++i)
	{
		const CDmeConstraintTarget* pTarget = GetTarget(i);
		const CDmeDag* pDag = pTarget ? pTarget->GetDag() : nullptr;
		if (!pDag)
			continue;
		const float w = pTarget->GetWeight();
		position += (WorldPosition(pDag) + pTarget->GetPositionOffset()) * w;
		sum += w;
	}
	if (sum > 0.0f)
	{
		position = position / sum;
		weight = std::min(1.0f, sum);
	}
	else
		weight = 0.0f;
}

// The number of list entries picks the path, not the number of usable targets: two entries of
// which one has no node still go through the averaging. The paths differ below zero: a single
// weight of -0.5 is returned as -0.5, while several weights that total -0.5 return 0. With no node
// to follow, the result is the identity with weight 0.
void CDmeRigBaseConstraintOperator::ComputeTargetOrientation(Quaternion& orientation, float& weight) const
{
	const int count = m_Targets.Count();
	if (count == 1)
	{
		// A single target stands alone: its own weight, no averaging.
		const CDmeConstraintTarget* pTarget = GetTarget(0);
		const CDmeDag* pDag = pTarget ? pTarget->GetDag() : nullptr;
		if (!pDag)
		{
			orientation = IDENTITY_ORIENTATION;
			weight = 0.0f;
			return;
		}
		orientation = AlignedQuaternionMultiply(WorldOrientation(pDag), pTarget->GetOrientationOffset());
		weight = std::min(1.0f, pTarget->GetWeight());
		return;
	}
	CConstraintScratch<Quaternion> rotations(count);
	CConstraintScratch<float> weights(count);
	int used = 0;
	float sum = 0.0f;
	for (int i = 0; i < count; ++i)
	{
		const CDmeConstraintTarget* pTarget = GetTarget(i);
		const CDmeDag* pDag = pTarget ? pTarget->GetDag() : nullptr;
		if (!pDag)
			continue;
		rotations[used] = AlignedQuaternionMultiply(WorldOrientation(pDag), pTarget->GetOrientationOffset());
		weights[used] = pTarget->GetWeight();
		sum += weights[used];
		++used;
	}
	if (used == 0)
	{
		orientation = IDENTITY_ORIENTATION;
		weight = 0.0f;
		return;
	}
	AverageQuaternions(orientation, used, rotations.Base(), weights.Base());
	weight = sum > 0.0f ? std::min(1.0f, sum) : 0.0f;
}

// Multiplies each target's world matrix by its offset matrix, so here, unlike in
// ComputeTargetPosition, the offset lies in the target's own space: turning the target swings the
// slave around it. Position and rotation share one weight. A weight of 0 tells the caller to use
// the base pose, since the position may then be an undivided sum.
void CDmeRigBaseConstraintOperator::ComputeTargetTransform(Vector& position, Quaternion& orientation,
	float& weight) const
{
	const int count = m_Targets.Count();
	CConstraintScratch<Quaternion> rotations(count);
	CConstraintScratch<float> weights(count);
	int used = 0;
	float sum = 0.0f;
	position = Vector(0.0f, 0.0f, 0.0f);
	for (int i = 0; i < count; ++i)
	{
		const CDmeConstraintTarget* pTarget = GetTarget(i);
		const CDmeDag* pDag = pTarget ? pTarget->GetDag() : nullptr;
		if (!pDag)
			continue;
		matrix3x4_t world, offset, placed, unit;
		pDag->GetWorldMatrix(world);
		QuaternionOriginToMatrix(pTarget->GetOrientationOffset(), pTarget->GetPositionOffset(), offset);
		ConcatMatrices3x4(world, offset, placed);
		SplitMatrixScale(placed, unit);
		const float w = pTarget->GetWeight();
		position += unit.GetOrigin() * w;
		rotations[used] = Matrix3x4ToQuaternion(unit);
		weights[used] = w;
		sum += w;
		++used;
	}
	if (sum > 0.0f)
		position = position / sum;
	AverageQuaternions(orientation, used, rotations.Base(), weights.Base());
	weight = sum > 0.0f ? std::min(1.0f, sum) : 0.0f;
}

// On the target's own node only the components from GetTargetInputFlags count, but on its
// ancestors both do, because a turning parent also shifts the position of what hangs below it.
// Targets under a common parent each add that parent's attributes, so the list can hold
// duplicates.
void CDmeRigBaseConstraintOperator::AddTargetInputs(CUtlVector<CDmAttribute*>& attrs) const
{
	const int components = GetTargetInputFlags();
	for (int i = 0; i < m_Targets.Count(); ++i)
	{
		const CDmeConstraintTarget* pTarget = GetTarget(i);
		const CDmeDag* pDag = pTarget ? pTarget->GetDag() : nullptr;
		if (!pDag)
			continue;
		AddTransformAttributes(pDag, components, attrs);
		ForEachDagAncestor(pDag, [&](const CDmeDag* pAncestor) {
			AddTransformAttributes(pAncestor, CONSTRAINT_POSITION | CONSTRAINT_ORIENTATION, attrs);
		});
		if (CDmAttribute* pWeight = pTarget->GetWeightAttribute())
			attrs.AddToTail(pWeight);
	}
}

// The base pose is stored relative to the parents, so the slave's ancestors are inputs. The node's
// own transform is left out because it is what the operator writes; listing it would make the
// operator depend on its own output.
void CDmeRigBaseConstraintOperator::AddSlaveInputs(CUtlVector<CDmAttribute*>& attrs) const
{
	ForEachDagAncestor(GetSlaveDag(), [&](const CDmeDag* pAncestor) {
		AddTransformAttributes(pAncestor, CONSTRAINT_POSITION | CONSTRAINT_ORIENTATION, attrs);
	});
	if (const CDmeConstraintSlave* pSlave = GetSlave())
	{
		if (pSlave->GetPositionAttribute())
			attrs.AddToTail(pSlave->GetPositionAttribute());
		if (pSlave->GetOrientationAttribute())
			attrs.AddToTail(pSlave->GetOrientationAttribute());
	}
}

void CDmeRigBaseConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	AddTargetInputs(attrs);
	AddSlaveInputs(attrs);
}

void CDmeRigBaseConstraintOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	AddTransformAttributes(GetSlaveDag(), GetSlaveOutputFlags(), attrs);
}

// After a true return, EndGatheringInputs must be called once the walk leaves this constraint.
// After a false return it must not be called: it would clear the mark of the outer walk that is
// still running, and the loop could start again. A false return adds no nodes.
bool CDmeRigBaseConstraintOperator::BeginGatheringInputs(CUtlVector<CDmeDag*>& nodesFirst)
{
	// A target node driven by this constraint (or by one this constraint drives) leads back here: the walk ends.
	if (m_bGathering)
		return false;
	m_bGathering = true;
	for (int i = 0; i < m_Targets.Count(); ++i)
	{
		const CDmeConstraintTarget* pTarget = GetTarget(i);
		if (CDmeDag* pDag = pTarget ? pTarget->GetDag() : nullptr)
			nodesFirst.AddToTail(pDag);
	}
	return true;
}

void CDmeRigBaseConstraintOperator::EndGatheringInputs()
{
	m_bGathering = false;
}

// Gives the offset that keeps the slave where it stands now. The position is a plain difference in
// world axes, to suit ComputeTargetPosition; the rotation is the inverse target rotation times the
// slave's, to suit ComputeTargetOrientation. With the target turned 30 degrees and the slave 50
// about one axis, the offset is 20, and a target later at 40 puts the slave at 60.
void CDmeRigBaseConstraintOperator::ComputeTargetOffset(Vector& position, Quaternion& orientation,
	CDmeConstraintTarget* pTarget, bool bCompute) const
{
	position = Vector(0.0f, 0.0f, 0.0f);
	orientation = IDENTITY_ORIENTATION;
	const CDmeDag* pSlaveDag = GetSlaveDag();
	const CDmeDag* pTargetDag = pTarget ? pTarget->GetDag() : nullptr;
	if (!bCompute || !pSlaveDag || !pTargetDag)
		return;
	matrix3x4_t slaveWorld, targetWorld, slaveUnit, targetUnit;
	pSlaveDag->GetWorldMatrix(slaveWorld);
	pTargetDag->GetWorldMatrix(targetWorld);
	SplitMatrixScale(slaveWorld, slaveUnit);
	SplitMatrixScale(targetWorld, targetUnit);
	position = slaveUnit.GetOrigin() - targetUnit.GetOrigin();
	orientation = AlignedQuaternionMultiply(
		QuaternionInvert(Matrix3x4ToQuaternion(targetUnit)), Matrix3x4ToQuaternion(slaveUnit));
}

// --- Channel handover ---------------------------------------------------------------------------------------------

void CDmeRigBaseConstraintOperator::DisconnectSlaveChannels(CDmeConstraintSlave* pSlave, int components)
{
	CDmeDag* pDag = pSlave ? pSlave->GetDag() : nullptr;
	CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (!pTransform)
		return;
	// Both base values are copied, whatever the components say, and before a channel is moved, so
	// a component that no channel drives still has a base. The copy takes the node's present
	// values: called again while the operator drives the node, it would store the constrained pose
	// as the base.
	pSlave->SetBasePosition(pTransform->GetPosition());
	pSlave->SetBaseOrientation(pTransform->GetOrientation());
	for (const int component : {CONSTRAINT_POSITION, CONSTRAINT_ORIENTATION})
	{
		if (!(components & component))
			continue;
		if (CDmeChannel* pChannel = FindChannelWritingAttribute(pTransform, ComponentName(component)))
			pChannel->SetOutput(pSlave, ComponentName(component), 0);
	}
}

void CDmeRigBaseConstraintOperator::ReconnectSlaveChannels(CDmeConstraintSlave* pSlave, int components)
{
	CDmeDag* pDag = pSlave ? pSlave->GetDag() : nullptr;
	CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (!pTransform)
		return;
	for (const int component : {CONSTRAINT_POSITION, CONSTRAINT_ORIENTATION})
	{
		if (!(components & component))
			continue;
		// The search runs on the slave element, where the handover left the channel. A component
		// that was not handed over, or was already given back, finds no channel and is passed
		// over.
		CDmeChannel* pChannel = FindChannelWritingAttribute(pSlave, ComponentName(component));
		if (!pChannel)
			continue;
		pChannel->SetOutput(pTransform, ComponentName(component), 0);
		// A control that passes straight through takes the node's current value, so the node stays put.
		CDmeTransformControl* pControl = DmeCast<CDmeTransformControl>(pChannel->GetFromElement());
		// Otherwise a control still holding x = 3 would pull a node that the constraint had put at
		// x = 7 back to 3 when the channel next runs. In other channel modes the control's value
		// is not touched.
		if (pChannel->GetMode() != CHANNEL_MODE_PASS || !pControl)
			continue;
		if (component == CONSTRAINT_POSITION)
			pControl->SetValuePosition(pTransform->GetPosition());
		else
			pControl->SetValueOrientation(pTransform->GetOrientation());
	}
}

void CDmeRigBaseConstraintOperator::DisconnectTransformChannels()
{
	DisconnectSlaveChannels(GetSlave(), GetSlaveOutputFlags());
}

void CDmeRigBaseConstraintOperator::ReconnectTransformChannels()
{
	ReconnectSlaveChannels(GetSlave(), GetSlaveOutputFlags());
}

// --- Point, orient, parent and rotation ---------------------------------------------------------------------------

void CDmeRigPointConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigPointConstraintOperator::Operate");
	CDmeDag* pDag = GetSlaveDag();
	if (!pDag || !pDag->GetTransform())
		return;
	Vector position;
	float weight;
	ComputeTargetPosition(position, weight);
	// At weight 1 the base has no share and is not computed. At weight 0.25, a target position of
	// x = 8 and a base of x = 4 give 8 * 0.25 + 4 * 0.75 = 5.
	if (weight < 1.0f)
	{
		Vector basePosition;
		Quaternion baseOrientation;
		// GetSlave() needs no null check here, because GetSlaveDag() can return a node only
		// through an existing slave element.
		GetSlave()->ComputeBaseWorldTransform(basePosition, baseOrientation);
		// Without weight the base stands alone: the unweighted sum may hold a non-number from a damaged weight.
		position = weight > 0.0f ? position * weight + basePosition * (1.0f - weight) : basePosition;
	}
	pDag->SetWorldPosition(position);
}

void CDmeRigOrientConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigOrientConstraintOperator::Operate");
	CDmeDag* pDag = GetSlaveDag();
	CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (!pTransform)
		return;
	Quaternion orientation;
	float weight;
	ComputeTargetOrientation(orientation, weight);
	if (weight < 1.0f)
	{
		Vector basePosition;
		Quaternion baseOrientation;
		GetSlave()->ComputeBaseWorldTransform(basePosition, baseOrientation);
		// Without weight the base stands alone, as in the point constraint (a single target's negative weight
		// still blends away from it).
		orientation = ApproxSlerp(baseOrientation, weight != 0.0f ? orientation : baseOrientation, weight);
	}
	// The transform stores a local rotation, so the parent's rotation is taken off on the left.
	// Under a parent turned 30 degrees, a wanted world turn of 90 about the same axis is stored as
	// 60. The parent asked for is the rotation parent, which can differ from the position parent.
	matrix3x4_t parent;
	pDag->GetRotationParentWorldMatrix(parent);
	pTransform->SetOrientation(AlignedQuaternionMultiply(QuaternionInvert(RotationWithoutScale(parent)), orientation));
}

void CDmeRigParentConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigParentConstraintOperator::Operate");
	CDmeDag* pDag = GetSlaveDag();
	if (!pDag || !pDag->GetTransform())
		return;
	Vector position;
	Quaternion orientation;
	float weight;
	ComputeTargetTransform(position, orientation, weight);
	if (weight < 1.0f)
	{
		Vector basePosition;
		Quaternion baseOrientation;
		GetSlave()->ComputeBaseWorldTransform(basePosition, baseOrientation);
		// Without weight the base stands alone, as in the point constraint.
		if (!(weight > 0.0f))
		{
			// With both ends of the blend now equal, the two statements after this block give back
			// the base, and nothing from an empty or weightless target list gets through.
			position = basePosition;
			orientation = baseOrientation;
		}
		position = (position - basePosition) * weight + basePosition;
		orientation = ApproxSlerp(baseOrientation, orientation, weight);
	}
	matrix3x4_t world;
	QuaternionOriginToMatrix(orientation, position, world);
	pDag->SetWorldMatrix(world);
}

// Solves target * offset = base, the reverse of what ComputeTargetTransform does. It starts from
// the slave's base pose, not the node's present one, so what the constraint has already done to
// the node does not enter. A target at x = 10 with scale 2 and a base at x = 12 give an offset of
// 1, and placing it again yields 10 + 2 * 1 = 12.
void CDmeRigParentConstraintOperator::ComputeTargetOffset(Vector& position, Quaternion& orientation,
	CDmeConstraintTarget* pTarget, bool bCompute) const
{
	position = Vector(0.0f, 0.0f, 0.0f);
	orientation = IDENTITY_ORIENTATION;
	const CDmeDag* pTargetDag = pTarget ? pTarget->GetDag() : nullptr;
	if (!bCompute || !GetSlaveDag() || !pTargetDag)
		return;
	Vector basePosition;
	Quaternion baseOrientation;
	GetSlave()->ComputeBaseWorldTransform(basePosition, baseOrientation);
	matrix3x4_t base, targetWorld, targetInverse, offset, unit;
	QuaternionOriginToMatrix(baseOrientation, basePosition, base);
	pTargetDag->GetWorldMatrix(targetWorld);
	InvertMatrix3x4General(targetWorld, targetInverse);
	ConcatMatrices3x4(targetInverse, base, offset);
	SplitMatrixScale(offset, unit);
	position = unit.GetOrigin();
	orientation = Matrix3x4ToQuaternion(unit);
}

void CDmeRigRotationConstraintOperator::OnConstruction()
{
	CDmeRigBaseConstraintOperator::OnConstruction();
	m_Rotations.Init(this, "rotations");
	m_Axes.Init(this, "axies");
}

void CDmeRigRotationConstraintOperator::AddRotation(float degrees, const Vector& axis)
{
	m_Rotations.AddToTail(degrees);
	m_Axes.AddToTail(axis);
}

void CDmeRigRotationConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_Axes.GetAttribute())
		attrs.AddToTail(m_Axes.GetAttribute());
	if (m_Rotations.GetAttribute())
		attrs.AddToTail(m_Rotations.GetAttribute());
}

void CDmeRigRotationConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigRotationConstraintOperator::Operate");
	CDmeDag* pDag = GetSlaveDag();
	CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (!pTransform)
		return;
	Quaternion result = IDENTITY_ORIENTATION;
	// Rotations and axes are paired by index, so surplus entries in the longer list are ignored.
	// The product starts from the identity, not from the node's present rotation, so repeated
	// evaluation does not add up.
	const int count = std::min(m_Rotations.Count(), m_Axes.Count());
	for (int i = 0; i < count; ++i)
	{
		const float radians = m_Rotations[i] * 0.017453292f;
		const Vector& axis = m_Axes[i];
		Quaternion step = IDENTITY_ORIENTATION;
		// The axis is used as stored: its length scales the imaginary part before the normalisation.
		if (!(axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) && radians != 0.0f)
		{
			// 90 degrees about (0, 0, 1) gives (0, 0, 0.707, 0.707). With the axis stored as (0,
			// 0, 2) it is (0, 0, 1.414, 0.707), which normalises to (0, 0, 0.894, 0.447), a turn
			// of about 127 degrees.
			const float s = std::sin(radians * 0.5f);
			step = Quaternion(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
		}
		QuaternionNormalize(step);
		// Each step goes on the left, so it turns about the parent's fixed axes and not about axes
		// already turned by earlier steps. Swapping the operands changes the result as soon as the
		// axes differ.
		result = AlignedQuaternionMultiply(step, result);
		QuaternionNormalize(result);
	}
	pTransform->SetOrientation(result);
}

// --- Lookups ------------------------------------------------------------------------------------------------------

CDmeRigBaseConstraintOperator* FindConstraintOperatorForSlave(const CDmeConstraintSlave* pSlave)
{
	CDmeRigBaseConstraintOperator* pFound = nullptr;
	// Returning true asks for the next referrer. The search has to stop at the first hit, because
	// each call overwrites pFound and a later referrer of another type would set it back to null.
	ForEachReferrer(pSlave, [&](CDmAttribute* pAttr) {
		pFound = DmeCast<CDmeRigBaseConstraintOperator>(pAttr->GetOwner());
		return pFound == nullptr;
	});
	return pFound;
}

// Looks through the channels that refer to the element and keeps only those that end there, since
// a channel may refer to it in another role. A null attributeName accepts the first of them;
// otherwise names are compared without regard to case.
CDmeChannel* FindChannelWritingAttribute(CDmElement* pElement, const char* attributeName)
{
	if (!pElement)
		return nullptr;
	CUtlVector<CDmeChannel*> channels;
	FindReferencingChannels(channels, pElement);
	for (CDmeChannel* pChannel : channels)
	{
		if (pChannel->GetToElement() != pElement)
			continue;
		if (!attributeName)
			return pChannel;
		// The resolved target attribute, else the name the channel stores.
		const CDmAttribute* pTo = pChannel->GetToAttribute();
		const char* toName = pTo ? pTo->GetName() : nullptr;
		if (!toName)
		{
			const CDmAttribute* pName = pChannel->FindAttribute("toAttribute");
			toName = pName ? pName->GetStringValue() : nullptr;
		}
		if (toName && !strcasecmp(toName, attributeName))
			return pChannel;
	}
	return nullptr;
}
