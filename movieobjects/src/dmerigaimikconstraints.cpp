// The aim constraint and the two-bone IK constraint.
#include <movieobjects/dmerigaimikconstraints.h>

#include "dmeconstraintwalk.h"

#include <movieobjects/dmeconstraintmath.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmetransform.h>
#include <movieobjects/dmetransformcontrol.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/profscope.h>

#include <algorithm>
#include <cmath>

// Computes joint orientations for two rig constraints: the aim constraint turns one node towards a
// weighted target position, and the IK constraint bends a chain of start, middle and end joints so
// that the end reaches it. Both bring the world-space target into the parent space of the node
// they turn, build an orientation from an aim direction and an up direction, and blend it by
// weight with the base orientation. The IK constraint owns three joint slaves; SolveTwoBoneIK
// works out the pose without writing anything, and Operate applies it. The attribute methods
// report the dependencies and must follow what these steps read and write.
IMPLEMENT_DME_CLASS(DmeRigAimConstraintOperator, CDmeRigAimConstraintOperator, CDmeRigBaseConstraintOperator)
IMPLEMENT_DME_CLASS(DmeRigIKConstraintOperator, CDmeRigIKConstraintOperator, CDmeRigBaseConstraintOperator)

namespace
{
const Quaternion IDENTITY(0.0f, 0.0f, 0.0f, 1.0f);

Vector DagWorldPosition(const CDmeDag* pDag)
{
	Vector p;
	pDag->GetWorldPosition(p);
	return p;
}

bool IsZero(const Vector& v)
{
	// The comparison is exact because callers take an all-zero default position to mean that none
	// is set; a tiny offset still counts as a position.
	return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

// The "defaultPosition" of the node's transform control, when it has one.
Vector ControlDefaultPosition(CDmeDag* pDag)
{
	return GetDefaultPosition(pDag ? pDag->FindTransformControl() : nullptr);
}
} // namespace

// --- Aim ----------------------------------------------------------------------------------------------------------

void CDmeRigAimConstraintOperator::OnConstruction()
{
	CDmeRigBaseConstraintOperator::OnConstruction();
	m_AimOffset.InitAndSet(this, "aimOffset", IDENTITY);
	m_UpVector.InitAndSet(this, "upVector", Vector(0.0f, 0.0f, 1.0f));
	m_UpSpaceTarget.Init(this, "upSpaceTarget");
	m_nUpType.Init(this, "upType");
}

void CDmeRigAimConstraintOperator::SetUpSpaceTarget(CDmeDag* pDag)
{
	m_UpSpaceTarget.Set(pDag);
}

void CDmeRigAimConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	CDmeRigBaseConstraintOperator::GetInputAttributes(attrs);
	// Operate measures the aim direction from the slave's own local position, so that position is
	// an input even though the constraint writes only the orientation.
	const CDmeDag* pDag = GetSlaveDag();
	const CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (pTransform && pTransform->GetPositionAttribute())
		attrs.AddToTail(pTransform->GetPositionAttribute());
}

void CDmeRigAimConstraintOperator::ResetTargetOffsets()
{
	for (int i = 0; i < GetTargetCount(); ++i)
		if (CDmeConstraintTarget* pTarget = GetTarget(i))
			pTarget->SetOffsets(Vector(0.0f, 0.0f, 0.0f), IDENTITY);
}

void CDmeRigAimConstraintOperator::RotateUpVector(bool bFlag)
{
	matrix3x4_t rotation;
	GetAxisRotationMatrix(bFlag, rotation);
	// The stored vector is replaced by its rotated copy, so repeated calls add up.
	m_UpVector.Set(Matrix3x4RotateVector(rotation, m_UpVector.Get()));
}

void CDmeRigAimConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigAimConstraintOperator::Operate");
	CDmeDag* pDag = GetSlaveDag();
	CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (!pTransform)
		return;
	Vector targetPosition;
	float weight;
	ComputeTargetPosition(targetPosition, weight);
	matrix3x4_t parent, parentInverse;
	pDag->GetParentWorldMatrix(parent);
	InvertAffineMatrix3x4(parent, parentInverse);

	const Vector localPosition = pTransform->GetPosition();
	const CDmeDag* pUpSpace = m_UpSpaceTarget.GetElement();
	Vector up = m_UpVector.Get();
	// Each case must leave the up vector in world space, because the step after the switch rotates
	// it into the parent's space. A case that needs an up space target but has none uses the
	// stored vector as a world direction.
	switch (m_nUpType.Get())
	{
	case AIM_UP_WORLD:
		break;
	case AIM_UP_TOWARDS_TARGET:
		// The slave's position is local, so the parent matrix takes it to world space before it is
		// subtracted from the target's.
		if (pUpSpace)
			up = NormalizedOrZero(DagWorldPosition(pUpSpace) - Matrix3x4TransformPoint(parent, localPosition));
		break;
	case AIM_UP_PARENT_SPACE:
		// The rotation to world space here is undone after the switch, so the stored vector ends
		// up being read as a direction in the parent's space.
		up = RotateDirectionRemovingScale(up, parent);
		break;
	default: // 0 and any value without a meaning of its own
		if (pUpSpace)
		{
			matrix3x4_t upSpace;
			pUpSpace->GetWorldMatrix(upSpace);
			up = RotateDirectionRemovingScale(up, upSpace);
		}
		break;
	}
	up = RotateDirectionRemovingScale(up, parentInverse);
	// With an unrotated, unscaled parent at (10, 0, 0), a target at (10, 5, 0) and a local
	// position of zero, the aim is (0, 1, 0). A target exactly on the slave gives a zero vector
	// instead of a division by zero.
	const Vector aim = NormalizedOrZero(Matrix3x4TransformPoint(parentInverse, targetPosition) - localPosition);
	const Quaternion aimed = AlignedQuaternionMultiply(OrientationFromAimAndUp(aim, up), m_AimOffset.Get());
	// The blend starts from the stored base orientation, not from the current one, so repeated
	// passes do not creep towards the target.
	pTransform->SetOrientation(ApproxSlerp(GetSlave()->GetBaseOrientation(), aimed, weight));
}

// --- IK -----------------------------------------------------------------------------------------------------------

void CDmeRigIKConstraintOperator::OnConstruction()
{
	CDmeRigBaseConstraintOperator::OnConstruction();
	m_StartOffset.InitAndSet(this, "startOffset", IDENTITY);
	m_MidOffset.InitAndSet(this, "midOffset", IDENTITY);
	m_PoleVector.InitAndSet(this, "poleVector", Vector(0.0f, 0.0f, 1.0f));
	m_PoleVectorTarget.Init(this, "pvTarget");
	const char* const names[3] = {"startJoint", "midJoint", "endJoint"};
	for (int i = 0; i < 3; ++i)
	{
		m_Joints[i].Init(this, names[i], FATTRIB_MUSTCOPY);
		// New operators make their own joint slaves; when unserializing, the data supplies them.
		if (!g_pDataModel->IsUnserializing())
			m_Joints[i].Set(g_pDataModel->CreateElement("DmeConstraintSlave", nullptr, GetFileId()));
	}
}

void CDmeRigIKConstraintOperator::OnDestruction()
{
	// The joint slaves belong to this operator, so they are destroyed with it, before the base
	// class cleans up.
	for (CDmElementVar<CDmeConstraintSlave>& joint : m_Joints)
		if (CDmeConstraintSlave* pJoint = joint.GetElement())
			g_pDataModel->DestroyElement(pJoint->GetHandle());
	CDmeRigBaseConstraintOperator::OnDestruction();
}

CDmeConstraintSlave* CDmeRigIKConstraintOperator::GetJoint(int index) const
{
	return index >= 0 && index < 3 ? m_Joints[index].GetElement() : nullptr;
}

void CDmeRigIKConstraintOperator::SetJointDags(CDmeDag* pStart, CDmeDag* pMiddle, CDmeDag* pEnd)
{
	// The order start, middle, end is the index order of m_Joints, and the solver relies on it for
	// the bone lengths and for which joint gets which orientation.
	CDmeDag* const dags[3] = {pStart, pMiddle, pEnd};
	for (int i = 0; i < 3; ++i)
		if (CDmeConstraintSlave* pJoint = GetJoint(i))
			pJoint->SetDag(dags[i]);
}

void CDmeRigIKConstraintOperator::SetPoleVectorTarget(CDmeDag* pDag)
{
	m_PoleVectorTarget.Set(pDag);
}

void CDmeRigIKConstraintOperator::SetOffsets(const Quaternion& start, const Quaternion& middle)
{
	m_StartOffset.Set(start);
	m_MidOffset.Set(middle);
}

CDmeDag* CDmeRigIKConstraintOperator::GetRootSlaveDag() const
{
	const CDmeConstraintSlave* pStart = GetJoint(0);
	return pStart ? pStart->GetDag() : nullptr;
}

void CDmeRigIKConstraintOperator::ComputeTargetOffset(Vector& position, Quaternion& orientation,
	CDmeConstraintTarget* /*pTarget*/, bool /*bCompute*/) const
{
	// The chain takes no offset from its targets, so the neutral values are returned whichever
	// target is passed and whether or not a computation is asked for.
	position = Vector(0.0f, 0.0f, 0.0f);
	orientation = IDENTITY;
}

void CDmeRigIKConstraintOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	CDmeRigBaseConstraintOperator::GetInputAttributes(attrs);
	// The solver works in the parent space of the start joint, so moving a node above the chain
	// changes the result.
	ForEachDagAncestor(GetRootSlaveDag(), [&](const CDmeDag* pAncestor) {
		const CDmeTransform* pTransform = pAncestor->GetTransform();
		if (pTransform && pTransform->GetPositionAttribute() && pTransform->GetOrientationAttribute())
		{
			attrs.AddToTail(pTransform->GetPositionAttribute());
			attrs.AddToTail(pTransform->GetOrientationAttribute());
		}
	});
	// The joint positions are read as the chain's origin and as the bone lengths, which makes them
	// inputs.
	for (int i = 0; i < 3; ++i)
	{
		const CDmeConstraintSlave* pJoint = GetJoint(i);
		const CDmeDag* pDag = pJoint ? pJoint->GetDag() : nullptr;
		const CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
		if (pTransform && pTransform->GetPositionAttribute())
			attrs.AddToTail(pTransform->GetPositionAttribute());
	}
}

void CDmeRigIKConstraintOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	for (int i = 0; i < 3; ++i)
	{
		const CDmeConstraintSlave* pJoint = GetJoint(i);
		const CDmeDag* pDag = pJoint ? pJoint->GetDag() : nullptr;
		const CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
		if (pTransform && pTransform->GetOrientationAttribute())
			attrs.AddToTail(pTransform->GetOrientationAttribute());
	}
}

bool CDmeRigIKConstraintOperator::BeginGatheringInputs(CUtlVector<CDmeDag*>& nodesFirst)
{
	// When the base class declines, nothing is added and the refusal is passed on.
	if (!CDmeRigBaseConstraintOperator::BeginGatheringInputs(nodesFirst))
		return false;
	// The pole target goes in at the front, ahead of the nodes the base class has put in the list.
	if (CDmeDag* pPole = m_PoleVectorTarget.GetElement())
		nodesFirst.InsertBefore(0, pPole);
	return true;
}

// Only orientation channels are cut, on all three joints. ReconnectTransformChannels uses the same
// joints and the same mask, and the two must stay matched.
void CDmeRigIKConstraintOperator::DisconnectTransformChannels()
{
	for (int i = 0; i < 3; ++i)
		DisconnectSlaveChannels(GetJoint(i), CONSTRAINT_ORIENTATION);
}

void CDmeRigIKConstraintOperator::ReconnectTransformChannels()
{
	for (int i = 0; i < 3; ++i)
		ReconnectSlaveChannels(GetJoint(i), CONSTRAINT_ORIENTATION);
}

bool CDmeRigIKConstraintOperator::SolveTwoBoneIK(Quaternion& startOrientation, Quaternion& midOrientation,
	float& weight) const
{
	// The weight is zeroed before anything can fail, since Operate reads it even after a false
	// return to choose between leaving the chain alone and resting it at its base. The two
	// orientations are not set when the result is false.
	weight = 0.0f;
	CDmeDag* dags[3];
	CDmeTransform* transforms[3];
	for (int i = 0; i < 3; ++i)
	{
		const CDmeConstraintSlave* pJoint = GetJoint(i);
		dags[i] = pJoint ? pJoint->GetDag() : nullptr;
		transforms[i] = dags[i] ? dags[i]->GetTransform() : nullptr;
		if (!transforms[i])
			return false;
	}

	// Everything is worked out in the start node's parent space.
	matrix3x4_t parent, parentInverse;
	dags[0]->GetParentWorldMatrix(parent);
	InvertAffineMatrix3x4(parent, parentInverse);

	const Vector startDefault = ControlDefaultPosition(dags[0]);
	// A default position set on the control takes precedence over the joint's current position, as
	// it does for the bone lengths below.
	const Vector origin = IsZero(startDefault) ? transforms[0]->GetPosition() : startDefault;

	Vector targetPosition;
	ComputeTargetPosition(targetPosition, weight);
	Vector dir = Matrix3x4TransformPoint(parentInverse, targetPosition) - origin;
	const float distance = dir.Length();
	float lengths[2];
	for (int i = 0; i < 2; ++i)
	{
		// A bone's length is the distance of its child joint from its parent, so lengths[0] comes
		// from the middle joint and lengths[1] from the end joint.
		const float controlLength = ControlDefaultPosition(dags[i + 1]).Length();
		lengths[i] = controlLength > 0.0f ? controlLength : transforms[i + 1]->GetPosition().Length();
	}
	// A target out of range is approached as far as the chain can stretch: with bones of 3 and 4
	// and a target 10 away, the reach is 7 and the chain lies straight.
	const float reach = std::min(distance, lengths[0] + lengths[1]);
	// A target on the start position gives no direction to reach in (and the bend below divides by the reach).
	if (!(distance > 0.0f) || !(reach > 0.0f) || !std::isfinite(reach))
		return false;
	dir = dir / distance;
	const Vector reached = origin + dir * reach;

	Vector pole;
	// A pole target gives a direction from the chain's origin; otherwise the stored pole vector, a
	// world direction, is rotated into the parent's space.
	if (const CDmeDag* pPoleDag = m_PoleVectorTarget.GetElement())
		pole = NormalizedOrZero(Matrix3x4TransformPoint(parentInverse, DagWorldPosition(pPoleDag)) - origin);
	else
		pole = RotateDirectionRemovingScale(m_PoleVector.Get(), parentInverse);
	// The part along the reach direction is removed so that the pole is perpendicular to it. The
	// elbow below is built from these two directions as from a right angle, and a slanted pole
	// would give the first bone a wrong length.
	pole = NormalizedOrZero(pole - dir * DotProduct(pole, dir));

	const float l1 = lengths[0];
	const float l2 = lengths[1];
	// The law of cosines: s is how far along the reach the elbow lies, h how far it sticks out
	// towards the pole. With bones of 3 and 4 and a reach of 5, s is (9 - 16 + 25) / 10 = 1.8 and
	// h is the root of 9 - 3.24, or 2.4.
	const float s = (l1 * l1 - l2 * l2 + reach * reach) / (2.0f * reach);
	// The clamp covers rounding on a straight chain and a target too close to reach. Bones of 3
	// and 1 with a reach of 1 give s = 4.5 and a negative 9 - 20.25, so h becomes 0 and the chain
	// folds flat along the line.
	const float h = std::sqrt(std::max(0.0f, l1 * l1 - s * s));
	const Vector elbow = dir * s + pole * h;

	startOrientation = AlignedQuaternionMultiply(OrientationFromAimAndUp(elbow, pole), m_StartOffset.Get());
	// The second bone runs from the elbow to the reached point, and the elbow is relative to the
	// origin, hence the sum.
	const Quaternion midInParentSpace = OrientationFromAimAndUp(reached - (origin + elbow), pole);
	// The middle joint's orientation is relative to the start joint, so the start's rotation is
	// taken out. Its offset is already included there, so a start offset does not swing the second
	// bone away from its direction.
	midOrientation = AlignedQuaternionMultiply(
		AlignedQuaternionMultiply(QuaternionInvert(startOrientation), midInParentSpace), m_MidOffset.Get());
	return true;
}

void CDmeRigIKConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigIKConstraintOperator::Operate");
	CDmeConstraintSlave* joints[3] = {GetJoint(0), GetJoint(1), GetJoint(2)};
	CDmeDag* dags[3];
	for (int i = 0; i < 3; ++i)
	{
		dags[i] = joints[i] ? joints[i]->GetDag() : nullptr;
		// All three joints are checked before the first write, so an incomplete chain is left
		// untouched rather than half posed.
		if (!dags[i] || !dags[i]->GetTransform())
			return;
	}
	Quaternion start, middle;
	float weight;
	if (!SolveTwoBoneIK(start, middle, weight))
	{
		// Without any weight the blends below give the joints' base orientations whatever the solve says, so a
		// chain that cannot be solved then (a weightless target position on the start) still rests at its base
		// and its end still follows a single target.
		if (weight > 0.0f)
			return;
		start = joints[0]->GetBaseOrientation();
		middle = joints[1]->GetBaseOrientation();
	}
	dags[0]->GetTransform()->SetOrientation(ApproxSlerp(joints[0]->GetBaseOrientation(), start, weight));
	dags[1]->GetTransform()->SetOrientation(ApproxSlerp(joints[1]->GetBaseOrientation(), middle, weight));

	// With a single target the end takes that target's world orientation as it is.
	if (GetTargetCount() == 1)
	{
		const CDmeConstraintTarget* pTarget = GetTarget(0);
		if (const CDmeDag* pTargetDag = pTarget ? pTarget->GetDag() : nullptr)
		{
			Quaternion orientation;
			pTargetDag->GetWorldOrientation(orientation);
			// This must follow the two writes above, because the local orientation that gives a
			// world orientation depends on how the joints above the end are turned.
			dags[2]->SetWorldOrientation(orientation);
		}
	}
	// The middle and end joints go back to their default positions, the ones the solver took the
	// bone lengths from, so the posed chain matches the solution. The start joint is not moved,
	// and a zero default leaves a joint where it is.
	for (int i = 1; i < 3; ++i)
	{
		const Vector defaultPosition = ControlDefaultPosition(dags[i]);
		if (!IsZero(defaultPosition))
			dags[i]->GetTransform()->SetPosition(defaultPosition);
	}
}
