// The spline constraint (parameters, the curve through four targets, slaves that cannot take part, per-slave data
// that does not cover every slave) and the twist constraint (no evaluation, joints by their own names).
#include "constrainttest.h"

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmerigsplineconstraints.h>

#include <mathlib/splinejoint.h>

namespace
{
// Runs the spline constraint on four targets that define one curve and compares the slaves with
// points computed in the test. SetUp builds the operator and the target nodes, but a test must
// hand over targets through AddTargets and slaves through AddSlaveNode before it calls Operate.
// Curve then gives the expected points from the targets' current world positions. In a full pass
// the first slave goes to the curve's start, a slave with a successor aims at the next parameter's
// point, and the last of several takes the last target's orientation. The twist test uses the
// plain constraint fixture instead.
const Quaternion kSplineIdentity(0.0f, 0.0f, 0.0f, 1.0f);

class SplineConstraintTest : public ConstraintTest
{
protected:
	void SetUp() override
	{
		ConstraintTest::SetUp();
		m_pSpline = New<CDmeRigSplineConstraintOperator>("DmeRigSplineConstraintOperator", "spline");
		// The curve lies in the plane z = 0, so this up vector is already square to an aim along
		// the curve.
		m_pSpline->SetUpVectors(Vector(0.0f, 0.0f, 1.0f), Vector(0.0f, 0.0f, 1.0f));
		// These points give x = 30t while y rises from 0 to 10: Curve(0.25) is (7.5, 1.5625, 0)
		// and Curve(0.5) is (15, 5, 0).
		const Vector points[4] = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {20.0f, 10.0f, 0.0f}, {30.0f, 10.0f, 0.0f}};
		// The last target alone is turned, so a slave that took its orientation can be told from
		// an aimed one.
		for (int i = 0; i < 4; ++i)
			m_Targets[i] = NewNode("target", nullptr, points[i], i == 3 ? Rotation(Vector(0.0f, 0.0f, 1.0f), 60.0f)
																	   : kSplineIdentity);
	}
	// Targets go in by index, which fixes their order along the curve. A count below four leaves
	// the operator short while Curve can still read all four nodes.
	void AddTargets(int count)
	{
		for (int i = 0; i < count; ++i)
			m_pSpline->AddTarget(m_Targets[i], 1.0f);
	}
	CDmeDag* AddSlaveNode(const Vector& position)
	{
		CDmeDag* pNode = NewNode("slave", nullptr, position);
		m_pSpline->AddSlave(pNode, kSplineIdentity);
		return pNode;
	}
	// Targets 0 and 3 are the end points; 1 and 2 just shape the tangents. The factor 3 makes this
	// the cubic Bezier curve over the four points, so it need not pass through the middle ones: at
	// t = 1/3 it is at about (10, 2.59, 0).
	Vector Curve(float t) const
	{
		Vector p[4];
		for (int i = 0; i < 4; ++i)
			m_Targets[i]->GetWorldPosition(p[i]);
		return EvalHermiteSpline(p[0], p[3], (p[1] - p[0]) * 3.0f, (p[3] - p[2]) * 3.0f, t);
	}

	CDmeRigSplineConstraintOperator* m_pSpline = nullptr;
	CDmeDag* m_Targets[4] = {};
};

// A first slave that took part would move to the origin, so its kept position shows that nothing
// was placed. The second slave brings the parameter count to 2.
TEST_F(SplineConstraintTest, ThreeTargetsLeaveTheSlavesUntouched)
{
	AddTargets(3);
	CDmeDag* pSlave = AddSlaveNode(Vector(5.0f, 5.0f, 5.0f));
	AddSlaveNode(Vector(6.0f, 6.0f, 6.0f));
	m_pSpline->Operate();
	EXPECT_EQ(pSlave->GetTransform()->GetPosition(), Vector(5.0f, 5.0f, 5.0f));
	EXPECT_EQ(pSlave->GetTransform()->GetOrientation(), kSplineIdentity);
	EXPECT_EQ(m_pSpline->GetParameterCount(), 2); // computed all the same
}

TEST_F(SplineConstraintTest, FiveSlavesFollowTheCurve)
{
	AddTargets(4);
	CDmeDag* slaves[5];
	for (int i = 0; i < 5; ++i)
		slaves[i] = AddSlaveNode(Curve(0.25f * static_cast<float>(i)));
	m_pSpline->Operate();
	ASSERT_EQ(m_pSpline->GetParameterCount(), 5);
	// The parameter of slave i is i / (count - 1), so five slaves are 0.25 apart.
	for (int i = 0; i < 5; ++i)
		EXPECT_FLOAT_EQ(m_pSpline->GetParameter(i), 0.25f * static_cast<float>(i));

	EXPECT_TRUE(NearVector(WorldPosition(slaves[0]), Vector(0.0f, 0.0f, 0.0f)));
	for (int i = 0; i < 4; ++i)
	{
		// Each X axis points from the slave at the curve point of the next parameter, Z stays up.
		const Quaternion q = slaves[i]->GetTransform()->GetOrientation();
		// Measured from where the slave stands after the pass. The loop stops before slave 4,
		// whose parameter 1 has no successor.
		const Vector aim = Curve(0.25f * static_cast<float>(i + 1)) - WorldPosition(slaves[i]);
		EXPECT_TRUE(NearVector(QuaternionRotate(q, Vector(1.0f, 0.0f, 0.0f)), aim / aim.Length(), 1e-3f)) << i;
		EXPECT_GT(QuaternionRotate(q, Vector(0.0f, 0.0f, 1.0f)).z, 0.99f) << i;
	}
	EXPECT_TRUE(SameRotation(WorldOrientation(slaves[4]), Rotation(Vector(0.0f, 0.0f, 1.0f), 60.0f)));

	CUtlVector<CDmAttribute*> outputs;
	m_pSpline->GetOutputAttributes(outputs);
	ASSERT_EQ(outputs.Count(), 5);
	EXPECT_EQ(outputs[4], slaves[4]->GetTransform()->GetOrientationAttribute());
}

TEST_F(SplineConstraintTest, ParametersFollowTheSlaveCountAndMissingOffsetsAreIdentity)
{
	AddTargets(4);
	CDmeDag* pOnly = AddSlaveNode(Vector(3.0f, 3.0f, 3.0f));
	// A turn other than identity, so that a pass resetting the orientation would be noticed.
	pOnly->GetTransform()->SetOrientation(Rotation(Vector(1.0f, 0.0f, 0.0f), 10.0f));
	m_pSpline->Operate();
	// A single slave: parameter 0, moved to the start, not turned (there is no next point).
	ASSERT_EQ(m_pSpline->GetParameterCount(), 1);
	EXPECT_FLOAT_EQ(m_pSpline->GetParameter(0), 0.0f);
	EXPECT_TRUE(NearVector(WorldPosition(pOnly), Vector(0.0f, 0.0f, 0.0f)));
	EXPECT_TRUE(SameRotation(pOnly->GetTransform()->GetOrientation(), Rotation(Vector(1.0f, 0.0f, 0.0f), 10.0f)));

	// Slaves added later get parameters; an offsets array shorter than the slaves reads identity for the rest.
	CDmeDag* pMiddle = AddSlaveNode(Curve(0.5f));
	AddSlaveNode(Curve(1.0f));
	// Keeps entry 0 and drops the other two, so pMiddle at index 1 has no stored offset.
	CDmArrayAttributeOp<Quaternion>(m_pSpline->FindAttribute("slaveOffsets")).RemoveMultiple(1, 2);
	m_pSpline->Operate();
	ASSERT_EQ(m_pSpline->GetParameterCount(), 3);
	EXPECT_FLOAT_EQ(m_pSpline->GetParameter(1), 0.5f);
	const Vector aim = Curve(1.0f) - WorldPosition(pMiddle);
	EXPECT_TRUE(NearVector(QuaternionRotate(pMiddle->GetTransform()->GetOrientation(), Vector(1.0f, 0.0f, 0.0f)),
		aim / aim.Length(), 1e-3f));
}

// The parent's turn, shift and scale make local and world values differ, so the checks fail if aim
// or up is written to the slave without conversion to the parent's space.
TEST_F(SplineConstraintTest, UnderATurnedScaledParentTheUpBlendsFromStartToEndAndOffsetsFollow)
{
	AddTargets(4);
	// The start's up is given in target 0's axes: turned a quarter about X, (0, 0, 1) is world (0, -1, 0).
	m_Targets[0]->GetTransform()->SetOrientation(Rotation(Vector(1.0f, 0.0f, 0.0f), 90.0f));
	CDmeDag* pParent = NewNode("parent", nullptr, Vector(0.0f, 0.0f, 0.0f));
	matrix3x4_t parent;
	QuaternionOriginScaleToMatrix(Rotation(Vector(0.0f, 0.0f, 1.0f), 90.0f), Vector(0.0f, 0.0f, -5.0f), 2.0f, parent);
	pParent->GetTransform()->SetTransform(parent);
	CDmeDag* slaves[4];
	for (int i = 0; i < 4; ++i)
	{
		slaves[i] = AddSlaveNode(Vector(0.0f, 0.0f, 0.0f));
		pParent->AddChild(slaves[i]);
		// Set after AddChild so that the position holds under the new parent. It lies 1 above the
		// curve, so finding slave 0 at Curve(0) later shows that the pass moved it.
		slaves[i]->SetWorldPosition(Curve(static_cast<float>(i) / 3.0f) + Vector(0.0f, 0.0f, 1.0f));
	}
	m_pSpline->Operate();

	const Vector startUp(0.0f, -1.0f, 0.0f);
	const Vector endUp(0.0f, 0.0f, 1.0f);
	for (int i = 0; i < 3; ++i)
	{
		const float t = static_cast<float>(i) / 3.0f;
		matrix3x4_t world;
		slaves[i]->GetWorldMatrix(world);
		Vector aim = Curve(static_cast<float>(i + 1) / 3.0f) - world.GetOrigin();
		aim = aim / aim.Length();
		// For i = 1 the blend is (0, -2/3, 1/3). Removing its part along the aim leaves the
		// direction square to X that the Z axis must have.
		Vector up = startUp + (endUp - startUp) * t;
		up = up - aim * DotProduct(up, aim);
		up = up / up.Length();
		const Vector x = world.GetColumn(0);
		const Vector z = world.GetColumn(2);
		// The world columns carry the parent's scale of 2, hence the division by their length.
		EXPECT_TRUE(NearVector(x / x.Length(), aim, 1e-3f)) << i;
		EXPECT_TRUE(NearVector(z / z.Length(), up, 1e-3f)) << i;
	}
	EXPECT_TRUE(NearVector(WorldPosition(slaves[0]), Curve(0.0f), 1e-3f));
	EXPECT_TRUE(SameRotation(WorldOrientation(slaves[3]), Rotation(Vector(0.0f, 0.0f, 1.0f), 60.0f)));

	// A slave's offset turns after the aimed orientation.
	const Quaternion aimed = slaves[1]->GetTransform()->GetOrientation();
	const Quaternion offset = Rotation(Vector(1.0f, 0.0f, 0.0f), 90.0f);
	CDmArrayAttributeOp<Quaternion>(m_pSpline->FindAttribute("slaveOffsets")).Set(1, offset);
	m_pSpline->Operate();
	EXPECT_TRUE(SameRotation(slaves[1]->GetTransform()->GetOrientation(), QuaternionMultiply(aimed, offset)));
}

TEST_F(SplineConstraintTest, SlavesWithSplitOverrideParentsAreSkipped)
{
	AddTargets(4);
	CDmeDag* pFirst = AddSlaveNode(Vector(9.0f, 9.0f, 9.0f));
	AddSlaveNode(Vector(1.0f, 1.0f, 1.0f));
	CDmeDag* pOverride = NewNode("override", nullptr, Vector(100.0f, 0.0f, 0.0f));
	pFirst->SetValue("overrideParent", pOverride->GetHandle());
	pFirst->SetValue("overridePos", true);
	pFirst->SetValue("overrideRot", false);
	m_pSpline->Operate();
	// As the first slave it would otherwise have been moved to the curve's start at (0, 0, 0).
	EXPECT_EQ(pFirst->GetTransform()->GetPosition(), Vector(9.0f, 9.0f, 9.0f));
}

TEST_F(ConstraintTest, TwistConstraintWritesNothingAndNamesItsJoints)
{
	auto* pTwist = New<CDmeRigTwistConstraintOperator>("DmeRigTwistConstraintOperator", "twist");
	ASSERT_NE(pTwist, nullptr);
	EXPECT_EQ(pTwist->GetRootSlaveDag(), nullptr);
	EXPECT_TRUE(NearVector(pTwist->GetUpVector(), Vector(0.0f, 1.0f, 0.0f)));

	CDmeDag* pNode = NewNode("forearm", nullptr, Vector(1.0f, 2.0f, 3.0f));
	auto* pJoint = New<CDmeRigTwistSlave>("DmeRigTwistSlave", "twist_01");
	ASSERT_NE(pJoint, nullptr);
	EXPECT_FLOAT_EQ(pJoint->GetWeight(), 0.0f);
	pJoint->SetDag(pNode);
	pTwist->TwistJoints().AddToTail(pJoint);
	pTwist->AddTarget(NewNode("target", nullptr, Vector(9.0f, 9.0f, 9.0f)), 1.0f);
	RunPass({pTwist});
	EXPECT_EQ(pNode->GetTransform()->GetPosition(), Vector(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(pNode->GetTransform()->GetOrientation(), kSplineIdentity);

	EXPECT_EQ(pTwist->GetRootSlaveDag(), pNode);
	EXPECT_TRUE(pTwist->IsSlaveNamed("TWIST_01"));
	EXPECT_FALSE(pTwist->IsSlaveNamed("forearm")); // the joint's own name, not its node's
	CUtlVector<CDmAttribute*> outputs;
	pTwist->GetOutputAttributes(outputs);
	ASSERT_EQ(outputs.Count(), 1);
	EXPECT_EQ(outputs[0], pNode->GetTransform()->GetOrientationAttribute());
	// A quarter turn about Z takes the default (0, 1, 0) to (-1, 0, 0).
	pTwist->RotateUpVector(true);
	EXPECT_TRUE(NearVector(pTwist->GetUpVector(), Vector(-1.0f, 0.0f, 0.0f)));

	// The handle is taken first because pJoint must not be used once the operator, which takes its
	// joints with it, is destroyed.
	const DmElementHandle_t hJoint = pJoint->GetHandle();
	g_pDataModel->DestroyElement(pTwist->GetHandle());
	EXPECT_EQ(g_pDataModel->GetElement(hJoint), nullptr);
}
} // namespace
