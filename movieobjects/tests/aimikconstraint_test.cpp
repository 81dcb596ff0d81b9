// The aim constraint (up types, weight blending, the up-vector rotation) and the two-bone IK constraint (reach,
// bend towards the pole, the end following a single target, default positions, a target on the start).
#include "constrainttest.h"

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmeconstraintmath.h>
#include <movieobjects/dmerigaimikconstraints.h>
#include <movieobjects/dmetransformcontrol.h>

namespace
{
// Exercises two constraint operators on small node chains whose results can be worked out by hand.
// Each fixture builds its nodes and operator in SetUp, a test then moves nodes or changes weights,
// offsets and up or pole settings, and Operate writes the outcome into the node transforms, where
// the checks read it back. The aim half compares the slave's local orientation. The IK half checks
// joint positions and rotations in world or parent space, and calls SolveTwoBoneIK directly where
// the raw solution matters. Base orientations live on the operator's slave and joint elements, not
// on the nodes, which is why the tests can reset a node freely between runs.
const Quaternion kAimIdentity(0.0f, 0.0f, 0.0f, 1.0f);

class AimConstraintTest : public ConstraintTest
{
protected:
	// The slave sits at the origin and the target on +Y, so an unparented slave has to turn its X
	// axis onto (0, 1, 0).
	void SetUp() override
	{
		ConstraintTest::SetUp();
		m_pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
		m_pTarget = NewNode("target", nullptr, Vector(0.0f, 10.0f, 0.0f));
		m_pAim = NewConstraint<CDmeRigAimConstraintOperator>("DmeRigAimConstraintOperator", m_pSlave);
		m_pAim->AddTarget(m_pTarget, 1.0f);
	}
	// Runs the operator once with the given up setting and returns the slave's local orientation.
	// The node is put back to identity first, so a result left by an earlier call cannot pass for
	// a new one. Weights, offsets and the up-space node are kept between calls.
	Quaternion AimWith(int upType, const Vector& up)
	{
		m_pAim->SetUpType(upType);
		m_pAim->SetUpVector(up);
		m_pSlave->GetTransform()->SetOrientation(kAimIdentity);
		m_pAim->Operate();
		return m_pSlave->GetTransform()->GetOrientation();
	}

	CDmeDag* m_pSlave = nullptr;
	CDmeDag* m_pTarget = nullptr;
	CDmeRigAimConstraintOperator* m_pAim = nullptr;
};

TEST_F(AimConstraintTest, XAxisPointsAtTheTargetWithZTowardsUp)
{
	// X goes to (0, 1, 0) and Z stays (0, 0, 1), which together make a quarter turn about Z.
	const Quaternion q = AimWith(AIM_UP_WORLD, Vector(0.0f, 0.0f, 1.0f));
	EXPECT_TRUE(NearVector(QuaternionRotate(q, Vector(1.0f, 0.0f, 0.0f)), Vector(0.0f, 1.0f, 0.0f)));
	EXPECT_TRUE(NearVector(QuaternionRotate(q, Vector(0.0f, 0.0f, 1.0f)), Vector(0.0f, 0.0f, 1.0f)));
	// The aim offset follows the aim rotation.
	m_pAim->SetAimOffset(Rotation(Vector(1.0f, 0.0f, 0.0f), 90.0f));
	// The offset is multiplied on the right, so it turns about the aimed X axis: the slave still
	// points at the target and just rolls by 90 degrees.
	const Quaternion offset = AimWith(AIM_UP_WORLD, Vector(0.0f, 0.0f, 1.0f));
	EXPECT_TRUE(SameRotation(offset, QuaternionMultiply(q, Rotation(Vector(1.0f, 0.0f, 0.0f), 90.0f))));
}

TEST_F(AimConstraintTest, UpTypesWithoutTheirNodeAndUnknownValues)
{
	// This up vector is already square to the aim (0, 1, 0), so normalising it gives the slave's Z
	// axis: about (0.707, 0, 0.707).
	const Vector up(1.0f, 0.0f, 1.0f);
	const Quaternion world = AimWith(AIM_UP_WORLD, up);
	// Towards a node that is not there: the vector as given.
	EXPECT_TRUE(SameRotation(AimWith(AIM_UP_TOWARDS_TARGET, up), world));
	// In the axes of a node: type 0, and 7 behaves as 0.
	CDmeDag* pUpSpace = NewNode("upSpace", nullptr, Vector(0.0f, 0.0f, 0.0f), Rotation(Vector(0.0f, 1.0f, 0.0f), 45.0f));
	// Turned 45 degrees about Y, the node's own Z axis is (0.707, 0, 0.707) in world space. Local
	// up (0, 0, 1) therefore has to match the world result for (1, 0, 1).
	m_pAim->SetUpSpaceTarget(pUpSpace);
	const Quaternion inNode = AimWith(AIM_UP_IN_UP_SPACE_TARGET, Vector(0.0f, 0.0f, 1.0f));
	EXPECT_TRUE(SameRotation(inNode, world));
	EXPECT_TRUE(SameRotation(AimWith(7, Vector(0.0f, 0.0f, 1.0f)), inNode));
	// The same vector read as a world up gives another rotation, which proves that the node's axes
	// were used above.
	EXPECT_FALSE(SameRotation(AimWith(AIM_UP_WORLD, Vector(0.0f, 0.0f, 1.0f)), inNode));
	// Towards the node: the direction from the slave to it.
	pUpSpace->GetTransform()->SetPosition(Vector(0.0f, 0.0f, -5.0f));
	// The vector passed here has no say in the result: with the node present, Z points from the
	// slave at the origin to (0, 0, -5), not along (1, 0, 0).
	const Quaternion towards = AimWith(AIM_UP_TOWARDS_TARGET, Vector(1.0f, 0.0f, 0.0f));
	EXPECT_TRUE(NearVector(QuaternionRotate(towards, Vector(0.0f, 0.0f, 1.0f)), Vector(0.0f, 0.0f, -1.0f)));
}

TEST_F(AimConstraintTest, UnderATurnedScaledParentTheAimAndUpAreTakenIntoItsSpace)
{
	// The parent turns a quarter about Z and doubles: the slave at local (1, 0, 0) sits at world (0, 2, 0).
	CDmeDag* pParent = NewNode("parent", nullptr, Vector(0.0f, 0.0f, 0.0f));
	matrix3x4_t parent;
	QuaternionOriginScaleToMatrix(Rotation(Vector(0.0f, 0.0f, 1.0f), 90.0f), Vector(0.0f, 0.0f, 0.0f), 2.0f, parent);
	pParent->GetTransform()->SetTransform(parent);
	pParent->AddChild(m_pSlave);
	m_pSlave->GetTransform()->SetPosition(Vector(1.0f, 0.0f, 0.0f));
	// From the slave at world (0, 2, 0) the target lies along world -X. Undoing the parent's
	// quarter turn makes that local +Y, so the expected aim is the same for both up types.
	m_pTarget->GetTransform()->SetPosition(Vector(-8.0f, 2.0f, 0.0f));

	const float h = std::sqrt(0.5f);
	struct Case
	{
		int upType;
		Vector localZ; // the up (1, 0, 1) made square to the aim, in the parent's axes
	};
	// Squaring an up to the aim removes its part along local Y. For the world type (0, -1, 1)
	// becomes (0, 0, 1); for the parent type (1, 0, 1) has no Y part and is merely normalised to
	// (h, 0, h).
	const Case cases[] = {
		{AIM_UP_WORLD, {0.0f, 0.0f, 1.0f}},   // world (1, 0, 1) is (0, -1, 1) in the parent's axes
		{AIM_UP_PARENT_SPACE, {h, 0.0f, h}}, // already in the parent's axes
	};
	for (const Case& c : cases)
	{
		const Quaternion q = AimWith(c.upType, Vector(1.0f, 0.0f, 1.0f));
		// The target lies along the parent's local +Y from the slave.
		EXPECT_TRUE(NearVector(QuaternionRotate(q, Vector(1.0f, 0.0f, 0.0f)), Vector(0.0f, 1.0f, 0.0f))) << c.upType;
		EXPECT_TRUE(NearVector(QuaternionRotate(q, Vector(0.0f, 0.0f, 1.0f)), c.localZ)) << c.upType;
		matrix3x4_t world;
		m_pSlave->GetWorldMatrix(world);
		// The world axis carries the parent's scale of 2, so it is divided by its length before
		// being compared with a unit direction.
		const Vector xAxis = world.GetColumn(0);
		EXPECT_TRUE(NearVector(xAxis / xAxis.Length(), Vector(-1.0f, 0.0f, 0.0f))) << c.upType;
	}
}

TEST_F(AimConstraintTest, ZeroWeightKeepsTheSlaveBaseOrientation)
{
	const Quaternion base = Rotation(Vector(0.0f, 1.0f, 0.0f), 30.0f);
	// AimWith sets the node itself to identity, so the 30 degrees can come from nowhere but the
	// base stored on the slave element.
	m_pAim->GetSlave()->SetBaseOrientation(base);
	m_pAim->GetTarget(0)->SetWeight(0.0f);
	EXPECT_TRUE(SameRotation(AimWith(AIM_UP_WORLD, Vector(0.0f, 0.0f, 1.0f)), base));
	m_pAim->GetTarget(0)->SetWeight(0.5f);
	const Quaternion full = OrientationFromAimAndUp(Vector(0.0f, 1.0f, 0.0f), Vector(0.0f, 0.0f, 1.0f));
	// With a single target of weight 0.5 the result lies halfway from the base to the full aim.
	// The aim direction itself is not weakened by the weight.
	EXPECT_TRUE(SameRotation(AimWith(AIM_UP_WORLD, Vector(0.0f, 0.0f, 1.0f)), ApproxSlerp(base, full, 0.5f)));
}

TEST_F(AimConstraintTest, RotateUpVectorAndResetOffsets)
{
	m_pAim->SetUpVector(Vector(1.0f, 0.0f, 0.0f));
	// One step with true takes the up vector from X to Y.
	m_pAim->RotateUpVector(true);
	EXPECT_TRUE(NearVector(m_pAim->GetUpVector(), Vector(0.0f, 1.0f, 0.0f)));
	m_pAim->GetTarget(0)->SetOffsets(Vector(1.0f, 1.0f, 1.0f), Rotation(Vector(1.0f, 0.0f, 0.0f), 10.0f));
	m_pAim->ResetTargetOffsets();
	EXPECT_EQ(m_pAim->GetTarget(0)->GetPositionOffset(), Vector(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(m_pAim->GetTarget(0)->GetOrientationOffset(), kAimIdentity);

	CUtlVector<CDmAttribute*> inputs;
	m_pAim->GetInputAttributes(inputs);
	// The aim direction is measured from the slave, so its position counts as an input although
	// the operator writes its orientation.
	EXPECT_EQ(inputs.Tail(), m_pSlave->GetTransform()->GetPositionAttribute());
}

class IKConstraintTest : public ConstraintTest
{
protected:
	// Two bones of length 10 lie along X, giving a reach of 20 from the start at the origin. The
	// target begins on the start, the case with no direction to solve, so tests that need a
	// solution move it first. Its 30 degree turn about Z makes it visible whether the end has
	// taken over the target's rotation.
	void SetUp() override
	{
		ConstraintTest::SetUp();
		m_pStart = NewNode("start", nullptr, Vector(0.0f, 0.0f, 0.0f));
		m_pMid = NewNode("mid", m_pStart, Vector(10.0f, 0.0f, 0.0f));
		m_pEnd = NewNode("end", m_pMid, Vector(10.0f, 0.0f, 0.0f));
		m_pTarget = NewNode("target", nullptr, Vector(0.0f, 0.0f, 0.0f), Rotation(Vector(0.0f, 0.0f, 1.0f), 30.0f));
		m_pIK = New<CDmeRigIKConstraintOperator>("DmeRigIKConstraintOperator", "ik");
		m_pIK->SetJointDags(m_pStart, m_pMid, m_pEnd);
		m_pIK->AddTarget(m_pTarget, 1.0f);
	}

	CDmeDag* m_pStart = nullptr;
	CDmeDag* m_pMid = nullptr;
	CDmeDag* m_pEnd = nullptr;
	CDmeDag* m_pTarget = nullptr;
	CDmeRigIKConstraintOperator* m_pIK = nullptr;
};

TEST_F(IKConstraintTest, ReachableTargetBendsTheChainTowardsThePole)
{
	// The target is 14.14 away, within reach. Half of that is 7.07, and the elbow stands off the
	// line by the root of 100 - 50, also 7.07, so the middle joint lands near (5, 5, 7.07).
	m_pTarget->GetTransform()->SetPosition(Vector(10.0f, 10.0f, 0.0f));
	m_pIK->Operate();
	const Vector mid = WorldPosition(m_pMid);
	const Vector end = WorldPosition(m_pEnd);
	EXPECT_NEAR(mid.Length(), 10.0f, 1e-3f);
	EXPECT_NEAR((end - mid).Length(), 10.0f, 1e-3f);
	EXPECT_TRUE(NearVector(end, Vector(10.0f, 10.0f, 0.0f), 1e-3f));
	EXPECT_GT(mid.z, 5.0f); // the elbow goes towards the pole (0, 0, 1)

	// A pole node instead of the vector.
	m_pIK->SetPoleVectorTarget(NewNode("pole", nullptr, Vector(0.0f, 0.0f, -20.0f)));
	m_pIK->Operate();
	EXPECT_LT(WorldPosition(m_pMid).z, -5.0f);
	EXPECT_TRUE(NearVector(WorldPosition(m_pEnd), Vector(10.0f, 10.0f, 0.0f), 1e-3f));
}

TEST_F(IKConstraintTest, SolvesInTheStartParentsSpaceWithOffsetsAndAPartialWeight)
{
	// The chain hangs under a parent turned a quarter about Z at (5, 0, 0).
	CDmeDag* pRoot = NewNode("root", nullptr, Vector(5.0f, 0.0f, 0.0f), Rotation(Vector(0.0f, 0.0f, 1.0f), 90.0f));
	pRoot->AddChild(m_pStart);
	m_pTarget->GetTransform()->SetPosition(Vector(-5.0f, 10.0f, 0.0f)); // (10, 10, 0) in the parent's space
	m_pIK->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(m_pEnd), Vector(-5.0f, 10.0f, 0.0f), 1e-3f));
	EXPECT_NEAR((WorldPosition(m_pMid) - Vector(5.0f, 0.0f, 0.0f)).Length(), 10.0f, 1e-3f);
	EXPECT_GT(WorldPosition(m_pMid).z, 5.0f); // the pole (0, 0, 1) taken through the parent

	Quaternion start, mid;
	float weight;
	// The solver hands back the start rotation in its parent's space, the middle rotation relative
	// to the start, and the blend weight.
	ASSERT_TRUE(m_pIK->SolveTwoBoneIK(start, mid, weight));
	EXPECT_EQ(weight, 1.0f);
	const Quaternion startOffset = Rotation(Vector(1.0f, 0.0f, 0.0f), 40.0f);
	const Quaternion midOffset = Rotation(Vector(0.0f, 1.0f, 0.0f), 25.0f);
	m_pIK->SetOffsets(startOffset, midOffset);
	Quaternion offsetStart, offsetMid;
	ASSERT_TRUE(m_pIK->SolveTwoBoneIK(offsetStart, offsetMid, weight));
	EXPECT_TRUE(SameRotation(offsetStart, QuaternionMultiply(start, startOffset)));
	// The middle joint is solved in the parent's space and taken under the offset start.
	const Quaternion midInParent = QuaternionMultiply(start, mid);
	// Offsetting the start also turns everything below it. Multiplying by the inverse of the
	// offset start cancels that, so the middle joint keeps its solved direction in the parent's
	// space before its own offset is applied on the right.
	EXPECT_TRUE(SameRotation(offsetMid,
		QuaternionMultiply(QuaternionMultiply(QuaternionInvert(offsetStart), midInParent), midOffset)));

	// Half weight: each joint halfway from its joint element's base orientation.
	const Quaternion base = Rotation(Vector(0.0f, 0.0f, 1.0f), -30.0f);
	m_pIK->GetJoint(0)->SetBaseOrientation(base);
	m_pIK->GetTarget(0)->SetWeight(0.5f);
	m_pIK->Operate();
	// The full-weight solution from above still serves as the far end of the blend: a weight of
	// 0.5 moves the joints half as far but does not pull the goal position towards the origin.
	EXPECT_TRUE(SameRotation(m_pStart->GetTransform()->GetOrientation(), ApproxSlerp(base, offsetStart, 0.5f)));
	// No base was set on joint 1, so its blend starts from identity.
	EXPECT_TRUE(SameRotation(m_pMid->GetTransform()->GetOrientation(), ApproxSlerp(kAimIdentity, offsetMid, 0.5f)));
}

TEST_F(IKConstraintTest, FarTargetStraightensTheChainTowardsIt)
{
	// At distance 50 the target is beyond the reach of 20, so both bones line up along +Y with
	// joints at 10 and 20, and the end stops short of the target.
	m_pTarget->GetTransform()->SetPosition(Vector(0.0f, 50.0f, 0.0f));
	m_pIK->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(m_pMid), Vector(0.0f, 10.0f, 0.0f), 1e-3f));
	EXPECT_TRUE(NearVector(WorldPosition(m_pEnd), Vector(0.0f, 20.0f, 0.0f), 1e-3f));
}

TEST_F(IKConstraintTest, TargetOnTheStartLeavesTheChainUnchanged)
{
	const Quaternion startBefore = Rotation(Vector(0.0f, 1.0f, 0.0f), 20.0f);
	m_pStart->GetTransform()->SetOrientation(startBefore);
	// The target is turned by 30 degrees and is the single one, yet the end must not take its
	// rotation either: without a solution none of the three joints is written.
	const Quaternion endBefore = m_pEnd->GetTransform()->GetOrientation();
	m_pIK->Operate(); // the target sits on the start position: no direction to reach in
	EXPECT_EQ(m_pStart->GetTransform()->GetOrientation(), startBefore);
	EXPECT_EQ(m_pMid->GetTransform()->GetOrientation(), kAimIdentity);
	EXPECT_EQ(m_pEnd->GetTransform()->GetOrientation(), endBefore);
	Quaternion start, mid;
	float weight;
	// The solver reports the missing direction by returning false, so a caller must test the
	// result before using the rotations.
	EXPECT_FALSE(m_pIK->SolveTwoBoneIK(start, mid, weight));
}

TEST_F(IKConstraintTest, WeightlessTargetRestsTheChainAtItsBaseAndTheEndStillFollows)
{
	// A weight of 0 leaves the blended target position at the origin, which is where the start sits.
	m_pTarget->GetTransform()->SetPosition(Vector(5.0f, 5.0f, 0.0f));
	m_pIK->GetTarget(0)->SetWeight(0.0f);
	const Quaternion startBase = Rotation(Vector(0.0f, 0.0f, 1.0f), -30.0f);
	const Quaternion midBase = Rotation(Vector(0.0f, 1.0f, 0.0f), 15.0f);
	m_pIK->GetJoint(0)->SetBaseOrientation(startBase);
	m_pIK->GetJoint(1)->SetBaseOrientation(midBase);
	// Both nodes start away from their bases, so the checks hold only if Operate really writes the
	// base orientations. This differs from a weighted target on the start, which leaves the nodes
	// alone.
	m_pStart->GetTransform()->SetOrientation(Rotation(Vector(1.0f, 0.0f, 0.0f), 70.0f));
	m_pMid->GetTransform()->SetOrientation(Rotation(Vector(1.0f, 0.0f, 0.0f), 50.0f));
	m_pIK->Operate();
	EXPECT_TRUE(SameRotation(m_pStart->GetTransform()->GetOrientation(), startBase));
	EXPECT_TRUE(SameRotation(m_pMid->GetTransform()->GetOrientation(), midBase));
	EXPECT_TRUE(SameRotation(WorldOrientation(m_pEnd), WorldOrientation(m_pTarget)));
}

TEST_F(IKConstraintTest, EndFollowsASingleTargetOnly)
{
	m_pTarget->GetTransform()->SetPosition(Vector(5.0f, 5.0f, 0.0f));
	m_pIK->Operate();
	EXPECT_TRUE(SameRotation(WorldOrientation(m_pEnd), WorldOrientation(m_pTarget)));

	// Identity marks the end as untouched. Once a second target exists there is no single rotation
	// to follow, and the end keeps what it had.
	m_pEnd->GetTransform()->SetOrientation(kAimIdentity);
	m_pIK->AddTarget(NewNode("second", nullptr, Vector(5.0f, 5.0f, 0.0f)), 1.0f);
	m_pIK->Operate();
	EXPECT_EQ(m_pEnd->GetTransform()->GetOrientation(), kAimIdentity);
}

TEST_F(IKConstraintTest, MiddleJointIsResetToItsControlDefaultPosition)
{
	CDmeTransformControl* pControl = New<CDmeTransformControl>("DmeTransformControl", "mid");
	// The default is 10 long like the original bone but points along Z, so the reset shows in the
	// position while the bone length stays the same.
	pControl->SetValue("defaultPosition", Vector(0.0f, 0.0f, 10.0f));
	CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", "midPosition");
	pChannel->SetInput(pControl, "valuePosition");
	pChannel->SetOutput(m_pMid->GetTransform(), "position");
	m_pTarget->GetTransform()->SetPosition(Vector(3.0f, 4.0f, 0.0f));
	// The target is 5 away, so there is a solution. The end has no control of its own and keeps
	// its local position.
	m_pIK->Operate();
	EXPECT_EQ(m_pMid->GetTransform()->GetPosition(), Vector(0.0f, 0.0f, 10.0f));
	EXPECT_EQ(m_pEnd->GetTransform()->GetPosition(), Vector(10.0f, 0.0f, 0.0f));
}

TEST_F(IKConstraintTest, ListsJointsAndHandover)
{
	EXPECT_EQ(m_pIK->GetRootSlaveDag(), m_pStart);
	// The joints are not found by name through this query, not even the start, which is the root
	// slave.
	EXPECT_FALSE(m_pIK->IsSlaveNamed("start"));
	CUtlVector<CDmAttribute*> outputs;
	m_pIK->GetOutputAttributes(outputs);
	// The outputs are the three orientations in chain order; the end belongs to them because it
	// can follow the target's rotation.
	ASSERT_EQ(outputs.Count(), 3);
	EXPECT_EQ(outputs[0], m_pStart->GetTransform()->GetOrientationAttribute());
	EXPECT_EQ(outputs[2], m_pEnd->GetTransform()->GetOrientationAttribute());
	CUtlVector<CDmAttribute*> inputs;
	m_pIK->GetInputAttributes(inputs);
	EXPECT_EQ(inputs.Tail(), m_pEnd->GetTransform()->GetPositionAttribute());

	CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", "midRotation");
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("q", kAimIdentity);
	pChannel->SetInput(pSource, "q");
	pChannel->SetOutput(m_pMid->GetTransform(), "orientation");
	m_pIK->DisconnectTransformChannels();
	// During the handover the channel writes joint element 1 in place of the middle node.
	// Reconnecting must point it back at the node's transform.
	EXPECT_EQ(pChannel->GetToElement(), m_pIK->GetJoint(1));
	m_pIK->ReconnectTransformChannels();
	EXPECT_EQ(pChannel->GetToElement(), m_pMid->GetTransform());

	// The handle is fetched before the operator is destroyed, since afterwards neither the
	// operator nor the joint may be touched through a pointer. Looking it up then gives null,
	// which shows that the joints go with their operator.
	const DmElementHandle_t hJoint = m_pIK->GetJoint(2)->GetHandle();
	g_pDataModel->DestroyElement(m_pIK->GetHandle());
	EXPECT_EQ(g_pDataModel->GetElement(hJoint), nullptr);
}
} // namespace
