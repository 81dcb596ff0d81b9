// The spline and twist constraints.
#include <movieobjects/dmerigsplineconstraints.h>

#include <movieobjects/dmeconstraintmath.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmetransform.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/splinejoint.h>
#include <plinth0/profscope.h>

#include <algorithm>
#include <cmath>
#include <strings.h>

// Extends the constraint base to operators that hold a list of slaves. The spline operator lays a
// chain of nodes along a curve shaped by four targets: it puts the first node on the start, turns
// each node towards the curve point of the next, and gives the last one the end target's rotation.
// The twist operator keeps its joints, bind rotations and up vector. Both own their slave
// elements, destroy them before the base destroys its own, and hand over only orientation
// channels, reusing the base's per-slave methods.
IMPLEMENT_DME_CLASS(DmeRigTwistSlave, CDmeRigTwistSlave, CDmeConstraintSlave)
IMPLEMENT_DME_CLASS(DmeRigSplineConstraintOperator, CDmeRigSplineConstraintOperator, CDmeRigBaseConstraintOperator)
IMPLEMENT_DME_CLASS(DmeRigTwistConstraintOperator, CDmeRigTwistConstraintOperator, CDmeRigBaseConstraintOperator)

namespace
{
const Quaternion IDENTITY_QUATERNION(0.0f, 0.0f, 0.0f, 1.0f);

void AddNodeOrientation(const CDmeConstraintSlave* pSlave, CUtlVector<CDmAttribute*>& attrs)
{
	const CDmeDag* pDag = pSlave ? pSlave->GetDag() : nullptr;
	const CDmeTransform* pTransform = pDag ? pDag->GetTransform() : nullptr;
	if (pTransform && pTransform->GetOrientationAttribute())
		attrs.AddToTail(pTransform->GetOrientationAttribute());
}

// The local orientation that points the node's X axis from its local position at a world point, Z towards a world
// up direction, under a parent given as translation, uniform scale and rotation.
Quaternion OrientationToAimAt(const Vector& point, const Vector& parentPosition, float parentScale,
	const Quaternion& parentRotation, const Vector& up, const Vector& localPosition)
{
	// The conjugate stands in for the inverse, which holds only for a unit quaternion;
	// DecomposeParent normalises the rotation for this. The point is shifted, turned back and
	// unscaled to reach the space of localPosition: for an unrotated parent at x = 10 with scale
	// 2, a point at x = 16 becomes 3, and from a local x of 1 the aim is 2 long. A scale of zero
	// skips the division.
	const Quaternion toParent = QuaternionConjugate(parentRotation);
	Vector pointInParent = QuaternionRotate(toParent, point - parentPosition);
	if (parentScale > 0.0f)
		pointInParent = pointInParent / parentScale;
	const Vector upInParent = QuaternionRotate(toParent, up);
	return OrientationFromAimAndUp(pointInParent - localPosition, upInParent);
}

// The node's parent world matrix as translation, the largest absolute axis scale and rotation.
void DecomposeParent(const CDmeDag* pDag, CDmeDagWorldCache& worlds, Vector& position, float& scale, Quaternion& rotation)
{
	matrix3x4_t parent, unit;
	pDag->GetParentWorldMatrix(parent, worlds);
	const Vector axes = SplitMatrixScale(parent, unit);
	// One number has to stand for three axes, so uneven scale is only approximated: axis scales of
	// 1, 2 and 1 give 2.
	scale = std::max({std::fabs(axes.x), std::fabs(axes.y), std::fabs(axes.z)});
	position = parent.GetOrigin();
	rotation = Matrix3x4ToQuaternion(unit);
	QuaternionNormalize(rotation);
}
} // namespace

void CDmeRigTwistSlave::OnConstruction()
{
	CDmeConstraintSlave::OnConstruction();
	m_flWeight.Init(this, "weight");
}

// --- Spline -------------------------------------------------------------------------------------------------------

void CDmeRigSplineConstraintOperator::OnConstruction()
{
	CDmeRigBaseConstraintOperator::OnConstruction();
	m_Slaves.Init(this, "slaves");
	m_SlaveOffsets.Init(this, "slaveOffsets");
	m_StartUp.Init(this, "startUp");
	m_EndUp.Init(this, "endUp");
	m_bParametersComputed = false;
}

void CDmeRigSplineConstraintOperator::OnDestruction()
{
	for (int i = 0; i < m_Slaves.Count(); ++i)
		if (CDmeConstraintSlave* pSlave = m_Slaves[i])
			g_pDataModel->DestroyElement(pSlave->GetHandle());
	m_Slaves.RemoveAll();
	CDmeRigBaseConstraintOperator::OnDestruction();
}

// The slave and its offset are appended together, because Operate looks the offset up by the
// slave's index. Returns null, with both lists unchanged, if the element cannot be made.
CDmeConstraintSlave* CDmeRigSplineConstraintOperator::AddSlave(CDmeDag* pDag, const Quaternion& offset)
{
	const DmElementHandle_t hSlave = g_pDataModel->CreateElement("DmeConstraintSlave", nullptr, GetFileId());
	CDmeConstraintSlave* pSlave = DmeCast<CDmeConstraintSlave>(g_pDataModel->GetElement(hSlave));
	if (!pSlave)
		return nullptr;
	pSlave->SetDag(pDag);
	m_Slaves.AddToTail(pSlave);
	m_SlaveOffsets.AddToTail(offset);
	return pSlave;
}

void CDmeRigSplineConstraintOperator::SetUpVectors(const Vector& startUp, const Vector& endUp)
{
	m_StartUp.Set(startUp);
	m_EndUp.Set(endUp);
}

void CDmeRigSplineConstraintOperator::ComputeSlaveParameters()
{
	const int count = m_Slaves.Count();
	// Parameters are spaced evenly by index, not by the distance between nodes: five slaves get 0,
	// 0.25, 0.5, 0.75 and 1. A single slave gets 0, which avoids dividing by zero.
	m_Parameters.SetCount(count);
	for (int i = 0; i < count; ++i)
		m_Parameters[i] = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
	m_bParametersComputed = true;
}

CDmeDag* CDmeRigSplineConstraintOperator::GetRootSlaveDag() const
{
	const CDmeConstraintSlave* pFirst = m_Slaves.Element(0);
	return pFirst ? pFirst->GetDag() : nullptr;
}

// The offsets are always neutral, because Operate reads only the targets' world poses and ignores
// their offsets.
void CDmeRigSplineConstraintOperator::ComputeTargetOffset(Vector& position, Quaternion& orientation,
	CDmeConstraintTarget* /*pTarget*/, bool /*bCompute*/) const
{
	position = Vector(0.0f, 0.0f, 0.0f);
	orientation = IDENTITY_QUATERNION;
}

void CDmeRigSplineConstraintOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	for (int i = 0; i < m_Slaves.Count(); ++i)
		AddNodeOrientation(m_Slaves[i], attrs);
}

void CDmeRigSplineConstraintOperator::DisconnectTransformChannels()
{
	for (int i = 0; i < m_Slaves.Count(); ++i)
		DisconnectSlaveChannels(m_Slaves[i], CONSTRAINT_ORIENTATION);
}

void CDmeRigSplineConstraintOperator::ReconnectTransformChannels()
{
	for (int i = 0; i < m_Slaves.Count(); ++i)
		ReconnectSlaveChannels(m_Slaves[i], CONSTRAINT_ORIENTATION);
}

void CDmeRigSplineConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigSplineConstraintOperator::Operate");
	// Slaves added after the first evaluation get parameters too: the stored ones never cover fewer slaves.
	if (!m_bParametersComputed || m_Parameters.Count() != m_Slaves.Count())
		ComputeSlaveParameters();
	// The curve needs exactly four targets, each with a node. Otherwise the method returns before
	// a slave is written, and the nodes keep their pose.
	if (GetTargetCount() != 4)
		return;
	const CDmeDag* targets[4];
	for (int i = 0; i < 4; ++i)
	{
		const CDmeConstraintTarget* pTarget = GetTarget(i);
		targets[i] = pTarget ? pTarget->GetDag() : nullptr;
		if (!targets[i])
			return;
	}
	Vector points[4];
	for (int i = 0; i < 4; ++i)
		targets[i]->GetWorldPosition(points[i]);
	const Vector& start = points[0];
	const Vector& end = points[3];
	// The factor 3 turns the two middle targets into Bezier handles for a curve given by end
	// points and tangents. Targets at x = 0, 1, 2 and 3 give both tangents a length of 3, and the
	// curve passes x = 1.5 at parameter 0.5.
	const Vector startTangent = (points[1] - start) * 3.0f;
	const Vector endTangent = (end - points[2]) * 3.0f;

	matrix3x4_t startWorld, endWorld;
	targets[0]->GetWorldMatrix(startWorld);
	targets[3]->GetWorldMatrix(endWorld);
	const Vector startUp = Matrix3x4RotateVector(startWorld, m_StartUp.Get());
	const Vector endUp = Matrix3x4RotateVector(endWorld, m_EndUp.Get());

	// Along a chain each slave's parent is the slave before: the parents placed for one slave serve the next, so the
	// chain is walked once instead of once per slave. Every slave written is forgotten first.
	CDmeDagWorldCache worlds;
	const int count = m_Slaves.Count();
	for (int i = 0; i < count; ++i)
	{
		const CDmeConstraintSlave* pSlave = m_Slaves[i];
		CDmeDag* pDag = pSlave ? pSlave->GetDag() : nullptr;
		// The aim is worked out in a single parent frame, so a node whose position and rotation
		// follow different parents is skipped.
		if (!pDag || pDag->GetPositionParent() != pDag->GetRotationParent())
			continue;
		CDmeTransform* pTransform = pDag->GetTransform();
		if (!pTransform)
			continue;
		worlds.Forget(pDag);
		if (i == 0)
		{
			// Only the first slave is moved. The others keep their local position and are carried
			// by their parents, so the chain bends without stretching. The move comes before the
			// aiming below, which reads the local position again.
			pDag->SetWorldPosition(start);
			// A single slave has no next point to turn towards.
			if (count == 1)
				break;
		}
		else if (i == count - 1)
		{
			pDag->SetWorldOrientation(RotationWithoutScale(endWorld));
			break;
		}
		// The index i + 1 stays in range, because the last slave has left the loop by now. Of five
		// slaves, slave 1 at 0.25 aims at the curve point for 0.5.
		const Vector point = EvalHermiteSpline(start, end, startTangent, endTangent, m_Parameters[i + 1]);
		// The up direction is blended with the slave's own parameter, not the next one's. Opposite
		// up vectors cancel out halfway, which leaves no length to normalise.
		const Vector up = NormalizedOrZero(startUp + (endUp - startUp) * m_Parameters[i]);
		Vector parentPosition;
		float parentScale;
		Quaternion parentRotation;
		DecomposeParent(pDag, worlds, parentPosition, parentScale, parentRotation);
		const Quaternion aimed =
			OrientationToAimAt(point, parentPosition, parentScale, parentRotation, up, pTransform->GetPosition());
		// A slave without an offset entry takes none.
		const Quaternion offset = m_SlaveOffsets.IsValidIndex(i) ? m_SlaveOffsets[i] : IDENTITY_QUATERNION;
		worlds.Forget(pDag); // the parent walk may have placed it (a slave among its own parents)
		// The offset stands on the right, so it turns the node about its own axes after the aim
		// has been set.
		pTransform->SetOrientation(AlignedQuaternionMultiply(aimed, offset));
	}
}

// --- Twist --------------------------------------------------------------------------------------------------------

void CDmeRigTwistConstraintOperator::OnConstruction()
{
	CDmeRigBaseConstraintOperator::OnConstruction();
	m_bInverse.Init(this, "inverse");
	m_UpVector.InitAndSet(this, "upVector", Vector(0.0f, 1.0f, 0.0f));
	m_Weights.Init(this, "weights");
	m_TwistJoints.Init(this, "twistJoints");
	m_ParentBindRotation.InitAndSet(this, "parentBindRotation", IDENTITY_QUATERNION);
	m_ChildBindRotation.InitAndSet(this, "childBindRotation", IDENTITY_QUATERNION);
}

void CDmeRigTwistConstraintOperator::OnDestruction()
{
	for (int i = 0; i < m_TwistJoints.Count(); ++i)
		if (CDmeRigTwistSlave* pJoint = m_TwistJoints[i])
			g_pDataModel->DestroyElement(pJoint->GetHandle());
	m_TwistJoints.RemoveAll();
	CDmeRigBaseConstraintOperator::OnDestruction();
}

void CDmeRigTwistConstraintOperator::Operate()
{
	ZPROF_SCOPE("CDmeRigTwistConstraintOperator::Operate");
}

void CDmeRigTwistConstraintOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	for (int i = 0; i < m_TwistJoints.Count(); ++i)
		AddNodeOrientation(m_TwistJoints[i], attrs);
}

// Compares the names of the joint elements themselves, whereas the base compares the name of the
// slave's node. Case is ignored.
bool CDmeRigTwistConstraintOperator::IsSlaveNamed(const char* name) const
{
	if (!name)
		return false;
	for (int i = 0; i < m_TwistJoints.Count(); ++i)
	{
		const CDmeRigTwistSlave* pJoint = m_TwistJoints[i];
		if (pJoint && !strcasecmp(pJoint->GetName(), name))
			return true;
	}
	return false;
}

// Position channels stay connected to the nodes, since only orientation is handed over. The base's
// single slave is not included.
void CDmeRigTwistConstraintOperator::DisconnectTransformChannels()
{
	for (int i = 0; i < m_TwistJoints.Count(); ++i)
		DisconnectSlaveChannels(m_TwistJoints[i], CONSTRAINT_ORIENTATION);
}

void CDmeRigTwistConstraintOperator::ReconnectTransformChannels()
{
	for (int i = 0; i < m_TwistJoints.Count(); ++i)
		ReconnectSlaveChannels(m_TwistJoints[i], CONSTRAINT_ORIENTATION);
}

CDmeDag* CDmeRigTwistConstraintOperator::GetRootSlaveDag() const
{
	const CDmeRigTwistSlave* pFirst = m_TwistJoints.Element(0);
	return pFirst ? pFirst->GetDag() : nullptr;
}

// Turns the stored vector in place, so repeated calls add up.
void CDmeRigTwistConstraintOperator::RotateUpVector(bool bFlag)
{
	matrix3x4_t rotation;
	GetAxisRotationMatrix(bFlag, rotation);
	m_UpVector.Set(Matrix3x4RotateVector(rotation, m_UpVector.Get()));
}

void CDmeRigTwistConstraintOperator::ComputeTargetOffset(Vector& position, Quaternion& orientation,
	CDmeConstraintTarget* /*pTarget*/, bool /*bCompute*/) const
{
	position = Vector(0.0f, 0.0f, 0.0f);
	orientation = IDENTITY_QUATERNION;
}
