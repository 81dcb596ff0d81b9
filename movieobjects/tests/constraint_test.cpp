// The constraint base and the point, orient, parent and rotation constraints: the shared maths, target blending,
// the bare base, the lists the dependency graph reads, the channel handover, and many targets.
#include "constrainttest.h"

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmeconstraintmath.h>
#include <movieobjects/dmerigaimikconstraints.h>
#include <movieobjects/dmetransformcontrol.h>

#include <logtestsupport/logcapture.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
const Quaternion kConstraintIdentity(0.0f, 0.0f, 0.0f, 1.0f);

TEST(ConstraintMathTest, ApproxSlerpMeetsItsEndsAndTakesTheShorterArc)
{
	const Quaternion a(0.0f, 0.0f, 0.0f, 2.0f); // not unit: the result is normalised
	const Quaternion b(0.0f, 0.0f, std::sin(0.5f), std::cos(0.5f));
	EXPECT_TRUE(SameRotation(ApproxSlerp(a, b, 0.0f), kConstraintIdentity));
	const Quaternion atOne = ApproxSlerp(a, b, 1.0f);
	EXPECT_NEAR(atOne.z, b.z, 1e-6f);
	EXPECT_NEAR(atOne.w, b.w, 1e-6f);
	// With the second on the far side the result is its negation at t = 1 (the same rotation) ...
	const Quaternion far = -b;
	const Quaternion atOneFar = ApproxSlerp(a, far, 1.0f);
	EXPECT_NEAR(atOneFar.z, b.z, 1e-6f);
	// ... and halfway is the half rotation, not the long way round.
	const Quaternion half = ApproxSlerp(kConstraintIdentity, far, 0.5f);
	EXPECT_TRUE(SameRotation(half, Quaternion(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)), 1e-3f));
	// Opposite inputs blend to nothing: the identity stands in.
	EXPECT_EQ(ApproxSlerp(kConstraintIdentity, Quaternion(0.0f, 0.0f, 0.0f, -1.0f), 0.5f), kConstraintIdentity);
}

TEST(ConstraintMathTest, InverseAimAndScaleFreeDirections)
{
	EXPECT_EQ(QuaternionInvert(Quaternion(0.0f, 0.0f, 0.0f, 0.0f)), kConstraintIdentity);
	const Quaternion q(0.0f, 0.0f, 2.0f, 0.0f);
	EXPECT_EQ(QuaternionInvert(q), Quaternion(0.0f, 0.0f, -0.5f, 0.0f));

	struct Case
	{
		Vector aim, up;
		Quaternion expected;
	};
	const float s = std::sqrt(0.5f);
	const Case cases[] = {
		{{3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, kConstraintIdentity},
		{{0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, s, s}},   // X to +Y: 90 degrees about Z
		{{1.0f, 0.0f, 0.0f}, {0.7f, 2.0f, 0.0f}, {-s, 0.0f, 0.0f, s}},  // Z towards +Y: -90 degrees about X
		{{-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 0.0f}}, // a half turn: the general conversion
	};
	for (const Case& c : cases)
		EXPECT_TRUE(SameRotation(OrientationFromAimAndUp(c.aim, c.up), c.expected));

	matrix3x4_t scaled;
	MatrixFromScale(2.0f, 2.0f, 2.0f, scaled);
	EXPECT_TRUE(NearVector(RotateDirectionRemovingScale(Vector(0.0f, 1.0f, 0.0f), scaled), Vector(0.0f, 1.0f, 0.0f)));
	matrix3x4_t flat;
	MatrixFromScale(1.0f, 0.0f, 1.0f, flat);
	const Vector flattened = RotateDirectionRemovingScale(Vector(1.0f, 1.0f, 0.0f), flat);
	EXPECT_TRUE(std::isfinite(flattened.x) && std::isfinite(flattened.y));
}

TEST_F(ConstraintTest, PointBlendsFromTheBaseByTheCappedWeight)
{
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pTarget = NewNode("target", nullptr, Vector(10.0f, 0.0f, 0.0f));
	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pSlave);
	ASSERT_NE(pPoint, nullptr);
	pPoint->GetSlave()->SetBasePosition(Vector(0.0f, 2.0f, 0.0f));
	CDmeConstraintTarget* pEntry = pPoint->AddTarget(pTarget, 0.5f);
	pEntry->SetOffsets(Vector(0.0f, 0.0f, 4.0f), kConstraintIdentity);
	pPoint->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(5.0f, 1.0f, 2.0f)));

	// Weights above 1 in sum: a plain weighted average.
	CDmeDag* pOther = NewNode("other", nullptr, Vector(0.0f, 30.0f, 0.0f));
	pEntry->SetWeight(1.0f);
	pEntry->SetOffsets(Vector(0.0f, 0.0f, 0.0f), kConstraintIdentity);
	pPoint->AddTarget(pOther, 3.0f);
	pPoint->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(2.5f, 22.5f, 0.0f)));

	// No weight at all: the base position.
	pPoint->GetTarget(0)->SetWeight(0.0f);
	pPoint->GetTarget(1)->SetWeight(0.0f);
	pPoint->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(0.0f, 2.0f, 0.0f)));
}

TEST_F(ConstraintTest, OrientWithASingleTargetUsesItsWeightAlone)
{
	CDmeDag* pParent = NewNode("parent", nullptr, Vector(0.0f, 0.0f, 0.0f), Rotation(Vector(0.0f, 0.0f, 1.0f), 90.0f));
	CDmeDag* pSlave = NewNode("slave", pParent, Vector(1.0f, 0.0f, 0.0f));
	CDmeDag* pTarget = NewNode("target", nullptr, Vector(5.0f, 5.0f, 5.0f), Rotation(Vector(1.0f, 0.0f, 0.0f), 90.0f));
	auto* pOrient = NewConstraint<CDmeRigOrientConstraintOperator>("DmeRigOrientConstraintOperator", pSlave);
	pOrient->AddTarget(pTarget, 2.0f); // capped at 1
	pOrient->Operate();
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), WorldOrientation(pTarget)));
	// The local orientation takes the parent's rotation out.
	EXPECT_TRUE(SameRotation(pSlave->GetTransform()->GetOrientation(),
		QuaternionMultiply(Rotation(Vector(0.0f, 0.0f, 1.0f), -90.0f), Rotation(Vector(1.0f, 0.0f, 0.0f), 90.0f))));

	// Half weight: halfway from the base (identity under the parent) to the target.
	pOrient->GetTarget(0)->SetWeight(0.5f);
	pOrient->Operate();
	const Quaternion base = WorldOrientation(pParent);
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), ApproxSlerp(base, WorldOrientation(pTarget), 0.5f)));

	// A negative weight blends away from the target.
	pOrient->GetTarget(0)->SetWeight(-0.5f);
	pOrient->Operate();
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), ApproxSlerp(base, WorldOrientation(pTarget), -0.5f)));
	EXPECT_FALSE(SameRotation(WorldOrientation(pSlave), base, 1e-3f));
}

TEST_F(ConstraintTest, ParentCopiesTheTargetTransformWithItsOffset)
{
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	const Quaternion turn = Rotation(Vector(0.0f, 0.0f, 1.0f), 90.0f);
	CDmeDag* pTarget = NewNode("target", nullptr, Vector(1.0f, 2.0f, 3.0f), turn);
	auto* pParentConstraint =
		NewConstraint<CDmeRigParentConstraintOperator>("DmeRigParentConstraintOperator", pSlave);
	CDmeConstraintTarget* pEntry = pParentConstraint->AddTarget(pTarget, 1.0f);
	pEntry->SetOffsets(Vector(1.0f, 0.0f, 0.0f), kConstraintIdentity); // in the target's space: +Y in the world
	pParentConstraint->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(1.0f, 3.0f, 3.0f)));
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), turn));

	// The offset that keeps the slave in place relative to the target.
	Vector offsetPosition;
	Quaternion offsetOrientation;
	pParentConstraint->GetSlave()->SetBasePosition(Vector(1.0f, 2.0f, 4.0f));
	pParentConstraint->ComputeTargetOffset(offsetPosition, offsetOrientation, pEntry, true);
	EXPECT_TRUE(NearVector(offsetPosition, Vector(0.0f, 0.0f, 1.0f)));
	EXPECT_TRUE(SameRotation(offsetOrientation, Rotation(Vector(0.0f, 0.0f, 1.0f), -90.0f)));
	pParentConstraint->ComputeTargetOffset(offsetPosition, offsetOrientation, pEntry, false);
	EXPECT_EQ(offsetPosition, Vector(0.0f, 0.0f, 0.0f));
	EXPECT_EQ(offsetOrientation, kConstraintIdentity);
}

TEST_F(ConstraintTest, OrientAveragesSeveralTargetsWithTheirOffsetsAndBlendsByTheirSum)
{
	const Vector z(0.0f, 0.0f, 1.0f);
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pA = NewNode("a", nullptr, Vector(3.0f, 0.0f, 0.0f), Rotation(z, 30.0f));
	CDmeDag* pB = NewNode("b", nullptr, Vector(0.0f, 3.0f, 0.0f), Rotation(z, 30.0f));
	auto* pOrient = NewConstraint<CDmeRigOrientConstraintOperator>("DmeRigOrientConstraintOperator", pSlave);
	pOrient->AddTarget(pA, 0.5f);
	// The offset turns after the node's world orientation: 30 + 60 degrees.
	pOrient->AddTarget(pB, 0.5f)->SetOffsets(Vector(0.0f, 0.0f, 0.0f), Rotation(z, 60.0f));
	pOrient->AddTarget(nullptr, 5.0f); // no node: no weight, no rotation
	pOrient->Operate();
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), Rotation(z, 60.0f)));
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(0.0f, 0.0f, 0.0f))); // orientation only

	// A sum below 1 blends from the base (the identity here) to the average by that sum.
	pOrient->GetTarget(0)->SetWeight(0.25f);
	pOrient->GetTarget(1)->SetWeight(0.25f);
	pOrient->Operate();
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), ApproxSlerp(kConstraintIdentity, Rotation(z, 60.0f), 0.5f)));
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), Rotation(z, 30.0f), 1e-3f));
}

TEST_F(ConstraintTest, ParentBlendsPositionAndOrientationFromTheBaseByAPartialWeight)
{
	const Vector z(0.0f, 0.0f, 1.0f);
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(7.0f, 7.0f, 7.0f));
	CDmeDag* pTarget = NewNode("target", nullptr, Vector(10.0f, 0.0f, 0.0f), Rotation(z, 90.0f));
	auto* pParentConstraint =
		NewConstraint<CDmeRigParentConstraintOperator>("DmeRigParentConstraintOperator", pSlave);
	pParentConstraint->GetSlave()->SetBasePosition(Vector(0.0f, 2.0f, 0.0f));
	pParentConstraint->AddTarget(pTarget, 0.5f);
	pParentConstraint->AddTarget(nullptr, 1.0f); // no node: no weight
	pParentConstraint->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(5.0f, 1.0f, 0.0f)));
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), ApproxSlerp(kConstraintIdentity, Rotation(z, 90.0f), 0.5f)));
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), Rotation(z, 45.0f), 1e-3f));

	// No weight at all: the base transform.
	pParentConstraint->GetTarget(0)->SetWeight(0.0f);
	pParentConstraint->Operate();
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(0.0f, 2.0f, 0.0f)));
	EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), kConstraintIdentity));
}

// A weight that is not a number (from a damaged file) leaves no total weight: the blends must then give the slave's
// base, not spread the non-number into its transform.
TEST_F(ConstraintTest, WeightsThatAreNotNumbersLeaveTheSlaveAtItsBase)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const Vector z(0.0f, 0.0f, 1.0f);
	const Quaternion baseTurn = Rotation(z, 40.0f);
	struct Case
	{
		const char* type;
		float weights[2];
	};
	const Case cases[] = {
		{"DmeRigPointConstraintOperator", {nan, 1.0f}},
		{"DmeRigPointConstraintOperator", {inf, -inf}},
		{"DmeRigOrientConstraintOperator", {nan, 1.0f}},
		{"DmeRigOrientConstraintOperator", {inf, -inf}},
		{"DmeRigParentConstraintOperator", {nan, 1.0f}},
		{"DmeRigParentConstraintOperator", {inf, -inf}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << c.type << " weights " << c.weights[0] << ", " << c.weights[1]);
		CDmeDag* pSlave = NewNode("slave", nullptr, Vector(7.0f, 7.0f, 7.0f), Rotation(z, -70.0f));
		CDmeDag* pA = NewNode("a", nullptr, Vector(10.0f, 0.0f, 0.0f), Rotation(z, 90.0f));
		CDmeDag* pB = NewNode("b", nullptr, Vector(0.0f, 10.0f, 0.0f), Rotation(z, 10.0f));
		auto* pConstraint = NewConstraint<CDmeRigBaseConstraintOperator>(c.type, pSlave);
		ASSERT_NE(pConstraint, nullptr);
		pConstraint->GetSlave()->SetBasePosition(Vector(0.0f, 2.0f, 0.0f));
		pConstraint->GetSlave()->SetBaseOrientation(baseTurn);
		pConstraint->AddTarget(pA, c.weights[0]);
		pConstraint->AddTarget(pB, c.weights[1]);
		pConstraint->Operate();
		const bool bPosition = strcmp(c.type, "DmeRigOrientConstraintOperator") != 0;
		const bool bOrientation = strcmp(c.type, "DmeRigPointConstraintOperator") != 0;
		if (bPosition)
		{
			EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(0.0f, 2.0f, 0.0f)));
		}
		if (bOrientation)
		{
			EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), baseTurn));
		}
	}
}

TEST_F(ConstraintTest, TargetOffsetIsTheWorldDifferenceWithoutScale)
{
	const Vector x(1.0f, 0.0f, 0.0f);
	const Vector z(0.0f, 0.0f, 1.0f);
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(1.0f, 2.0f, 3.0f), Rotation(z, 90.0f));
	// A scaled target: only its placement counts.
	CDmeDag* pTarget = NewNode("target", nullptr, Vector(0.0f, 0.0f, 0.0f));
	matrix3x4_t scaled;
	QuaternionOriginScaleToMatrix(Rotation(x, 90.0f), Vector(4.0f, 0.0f, 0.0f), 2.0f, scaled);
	pTarget->GetTransform()->SetTransform(scaled);
	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pSlave);
	CDmeConstraintTarget* pEntry = pPoint->AddTarget(pTarget, 1.0f);
	CDmeConstraintTarget* pNoNode = pPoint->AddTarget(nullptr, 1.0f);

	Vector position;
	Quaternion orientation;
	pPoint->ComputeTargetOffset(position, orientation, pEntry, true);
	EXPECT_TRUE(NearVector(position, Vector(-3.0f, 2.0f, 3.0f)));
	EXPECT_TRUE(SameRotation(orientation, QuaternionMultiply(Rotation(x, -90.0f), Rotation(z, 90.0f))));

	struct Case
	{
		CDmeConstraintTarget* target;
		bool compute;
	};
	for (const Case& c : {Case{pEntry, false}, Case{pNoNode, true}, Case{nullptr, true}})
	{
		pPoint->ComputeTargetOffset(position, orientation, c.target, c.compute);
		EXPECT_EQ(position, Vector(0.0f, 0.0f, 0.0f));
		EXPECT_EQ(orientation, kConstraintIdentity);
	}
}

TEST_F(ConstraintTest, RotationAppliesPairedAnglesAndAxesSkippingEmptyOnes)
{
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	auto* pRotation = NewConstraint<CDmeRigRotationConstraintOperator>("DmeRigRotationConstraintOperator", pSlave);
	pRotation->AddRotation(90.0f, Vector(0.0f, 0.0f, 2.0f)); // a long axis: its length weighs against the cosine
	pRotation->AddRotation(45.0f, Vector(0.0f, 0.0f, 0.0f)); // no axis: nothing
	pRotation->AddRotation(0.0f, Vector(1.0f, 0.0f, 0.0f));  // no angle: nothing
	pRotation->AddRotation(90.0f, Vector(1.0f, 0.0f, 0.0f));
	// A fifth angle without an axis is not applied.
	CDmArrayAttributeOp<float>(pRotation->FindAttribute("rotations")).InsertBefore(4, 90.0f);
	pRotation->Operate();
	Quaternion first(0.0f, 0.0f, 2.0f * std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f));
	QuaternionNormalize(first);
	const Quaternion expected = QuaternionMultiply(Rotation(Vector(1.0f, 0.0f, 0.0f), 90.0f), first);
	EXPECT_TRUE(SameRotation(pSlave->GetTransform()->GetOrientation(), expected));

	CUtlVector<CDmAttribute*> inputs;
	pRotation->GetInputAttributes(inputs);
	ASSERT_EQ(inputs.Count(), 2);
	EXPECT_STREQ(inputs[0]->GetName(), "axies");
	EXPECT_STREQ(inputs[1]->GetName(), "rotations");
}

TEST_F(ConstraintTest, BareBaseAnswersTypeZeroAndDoesNothing)
{
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(1.0f, 2.0f, 3.0f));
	auto* pBare = NewConstraint<CDmeRigBaseConstraintOperator>("DmeRigBaseConstraintOperator", pSlave);
	ASSERT_NE(pBare, nullptr);
	pBare->AddTarget(NewNode("target", nullptr, Vector(9.0f, 9.0f, 9.0f)), 1.0f);
	EXPECT_EQ(pBare->GetConstraintType(), 0);
	EXPECT_EQ(pBare->GetTargetInputFlags(), 0);
	EXPECT_EQ(pBare->GetSlaveOutputFlags(), 0);
	RunPass({pBare});
	EXPECT_EQ(pSlave->GetTransform()->GetPosition(), Vector(1.0f, 2.0f, 3.0f));
	CUtlVector<CDmAttribute*> outputs;
	pBare->GetOutputAttributes(outputs);
	EXPECT_EQ(outputs.Count(), 0);
	pBare->DisconnectTransformChannels();
	pBare->ReconnectTransformChannels();
}

TEST_F(ConstraintTest, TypesMasksAndTheListsTheGraphReads)
{
	struct Row
	{
		const char* type;
		int number, inputs, outputs;
	};
	const Row rows[] = {
		{"DmeRigPointConstraintOperator", 1, 3, 1}, {"DmeRigOrientConstraintOperator", 2, 2, 2},
		{"DmeRigAimConstraintOperator", 3, 1, 2},   {"DmeRigIKConstraintOperator", 4, 1, 0},
		{"DmeRigParentConstraintOperator", 5, 3, 3}, {"DmeRigRotationConstraintOperator", 6, 0, 2},
		{"DmeRigTwistConstraintOperator", 7, 3, 2},  {"DmeRigSplineConstraintOperator", 8, 3, 0},
	};
	for (const Row& row : rows)
	{
		auto* pConstraint = New<CDmeRigBaseConstraintOperator>(row.type, row.type);
		ASSERT_NE(pConstraint, nullptr) << row.type;
		EXPECT_EQ(pConstraint->GetConstraintType(), row.number) << row.type;
		EXPECT_EQ(pConstraint->GetTargetInputFlags(), row.inputs) << row.type;
		EXPECT_EQ(pConstraint->GetSlaveOutputFlags(), row.outputs) << row.type;
		EXPECT_TRUE(pConstraint->IsA(CDmeOperator::GetStaticTypeSymbol()));
		EXPECT_EQ(pConstraint->GetInheritanceDepth(CDmeRigBaseConstraintOperator::GetStaticTypeSymbol()), 1);
		EXPECT_TRUE(pConstraint->FindAttribute("slave")->IsFlagSet(FATTRIB_MUSTCOPY));
	}

	// Point: the target's transform and its ancestors', its weight, the slave's ancestors, the slave element.
	CDmeDag* pRoot = NewNode("root", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pTarget = NewNode("target", pRoot, Vector(1.0f, 0.0f, 0.0f));
	CDmeDag* pSlaveParent = NewNode("slaveParent", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pSlave = NewNode("slave", pSlaveParent, Vector(0.0f, 0.0f, 0.0f));
	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pSlave);
	CDmeConstraintTarget* pEntry = pPoint->AddTarget(pTarget, 1.0f);
	CUtlVector<CDmAttribute*> inputs;
	pPoint->GetInputAttributes(inputs);
	const CDmAttribute* expected[] = {pTarget->GetTransform()->GetPositionAttribute(),
		pTarget->GetTransform()->GetOrientationAttribute(), pRoot->GetTransform()->GetPositionAttribute(),
		pRoot->GetTransform()->GetOrientationAttribute(), pEntry->GetWeightAttribute(),
		pSlaveParent->GetTransform()->GetPositionAttribute(), pSlaveParent->GetTransform()->GetOrientationAttribute(),
		pPoint->GetSlave()->GetPositionAttribute(), pPoint->GetSlave()->GetOrientationAttribute()};
	ASSERT_EQ(inputs.Count(), static_cast<int>(std::size(expected)));
	for (int i = 0; i < inputs.Count(); ++i)
		EXPECT_EQ(inputs[i], expected[i]) << i;
	CUtlVector<CDmAttribute*> outputs;
	pPoint->GetOutputAttributes(outputs);
	ASSERT_EQ(outputs.Count(), 1);
	EXPECT_EQ(outputs[0], pSlave->GetTransform()->GetPositionAttribute());
}

TEST_F(ConstraintTest, AParentLoopEndsTheAncestorWalk)
{
	CDmeDag* pA = NewNode("a", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pB = NewNode("b", pA, Vector(0.0f, 0.0f, 0.0f));
	pB->AddChild(pA); // a loop of parents
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pSlave);
	pPoint->AddTarget(pB, 1.0f);
	CUtlVector<CDmAttribute*> inputs;
	pPoint->GetInputAttributes(inputs);
	EXPECT_LE(inputs.Count(), 8);
}

TEST_F(ConstraintTest, ManyTargetEntriesUseHeapStorage)
{
	// A file may name any number of targets; a million entries would need 20 MB of stack.
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pTarget = NewNode("target", nullptr, Vector(0.0f, 0.0f, 0.0f), Rotation(Vector(0.0f, 1.0f, 0.0f), 90.0f));
	for (const char* type : {"DmeRigOrientConstraintOperator", "DmeRigParentConstraintOperator"})
	{
		auto* pConstraint = NewConstraint<CDmeRigBaseConstraintOperator>(type, pSlave);
		pConstraint->AddTarget(pTarget, 1.0f);
		pConstraint->AddTarget(pTarget, 1.0f);
		CDmArrayAttributeOp<DmElementHandle_t>(pConstraint->FindAttribute("targets")).InsertMultipleBefore(1, 1000000);
		ASSERT_EQ(pConstraint->GetTargetCount(), 1000002);
		pSlave->GetTransform()->SetOrientation(kConstraintIdentity);
		pConstraint->Operate();
		EXPECT_TRUE(SameRotation(WorldOrientation(pSlave), WorldOrientation(pTarget))) << type;
	}
}

TEST_F(ConstraintTest, ChannelsMoveToTheSlaveAndBack)
{
	CDmeDag* pNode = NewNode("node", nullptr, Vector(1.0f, 2.0f, 3.0f));
	CDmeTransformControl* pControl = New<CDmeTransformControl>("DmeTransformControl", "control");
	CDmeChannel* pPosition = New<CDmeChannel>("DmeChannel", "p");
	pPosition->SetInput(pControl, "valuePosition");
	pPosition->SetOutput(pNode->GetTransform(), "position");
	CDmeChannel* pOrientation = New<CDmeChannel>("DmeChannel", "o");
	pOrientation->SetInput(pControl, "valueOrientation");
	pOrientation->SetOutput(pNode->GetTransform(), "orientation");

	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pNode);
	CDmeConstraintSlave* pSlave = pPoint->GetSlave();
	EXPECT_EQ(FindConstraintOperatorForSlave(pSlave), pPoint);
	EXPECT_EQ(FindChannelWritingAttribute(pNode->GetTransform(), "POSITION"), pPosition);

	pPoint->DisconnectTransformChannels();
	EXPECT_EQ(pSlave->GetBasePosition(), Vector(1.0f, 2.0f, 3.0f));
	EXPECT_EQ(pPosition->GetToElement(), pSlave);    // the masked component moves
	EXPECT_EQ(pOrientation->GetToElement(), pNode->GetTransform()); // the other stays

	pNode->GetTransform()->SetPosition(Vector(7.0f, 8.0f, 9.0f));
	pPoint->ReconnectTransformChannels();
	EXPECT_EQ(pPosition->GetToElement(), pNode->GetTransform());
	EXPECT_EQ(pControl->GetValuePosition(), Vector(7.0f, 8.0f, 9.0f)); // a pass channel's control follows the node
}

TEST_F(ConstraintTest, DestroyingAConstraintDestroysItsSlaveAndTargets)
{
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pSlave);
	const DmElementHandle_t hSlave = pPoint->GetSlave()->GetHandle();
	const DmElementHandle_t hTarget = pPoint->AddTarget(pSlave, 1.0f)->GetHandle();
	g_pDataModel->DestroyElement(pPoint->GetHandle());
	EXPECT_EQ(g_pDataModel->GetElement(hSlave), nullptr);
	EXPECT_EQ(g_pDataModel->GetElement(hTarget), nullptr);
	EXPECT_NE(g_pDataModel->GetElement(pSlave->GetHandle()), nullptr); // the node itself stays
}

TEST_F(ConstraintTest, AnEvaluationPassRunsTheConstraintAfterItsInputs)
{
	CDmeDag* pSlave = NewNode("slave", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pTarget = NewNode("target", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("p", Vector(4.0f, 5.0f, 6.0f));
	CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", "drive");
	pChannel->SetInput(pSource, "p");
	pChannel->SetOutput(pTarget->GetTransform(), "position");
	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pSlave);
	pPoint->AddTarget(pTarget, 1.0f);
	RunPass({pPoint, pChannel}); // listed in the wrong order: the graph sorts them
	EXPECT_TRUE(NearVector(WorldPosition(pSlave), Vector(4.0f, 5.0f, 6.0f)));
	EXPECT_LT(pChannel->GetSortKey(), pPoint->GetSortKey());
}
} // namespace

namespace
{
TEST_F(ConstraintTest, ConstraintsThatFeedEachOtherGatherOnceAndBothRun)
{
	CDmeDag* pA = NewNode("a", nullptr, Vector(1.0f, 0.0f, 0.0f));
	CDmeDag* pB = NewNode("b", nullptr, Vector(0.0f, 1.0f, 0.0f));
	auto* pAFromB = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pA);
	pAFromB->AddTarget(pB, 1.0f);
	auto* pBFromA = NewConstraint<CDmeRigOrientConstraintOperator>("DmeRigOrientConstraintOperator", pB);
	pBFromA->AddTarget(pA, 1.0f);
	// One that drives its own target.
	auto* pSelf = NewConstraint<CDmeRigIKConstraintOperator>("DmeRigIKConstraintOperator", nullptr);
	pSelf->SetJointDags(pA, pA, pA);
	pSelf->AddTarget(pA, 1.0f);
	pSelf->SetPoleVectorTarget(pA);

	// Each gathering ends; every operator is listed once.
	CUtlVector<CDmeOperator*> operators;
	pAFromB->GatherInputOperators(operators);
	EXPECT_TRUE(operators.HasElement(pBFromA));
	for (int i = 0; i < operators.Count(); ++i)
		for (int j = i + 1; j < operators.Count(); ++j)
			EXPECT_NE(operators[i], operators[j]) << "listed twice";
	operators.RemoveAll();
	pSelf->GatherInputOperators(operators);
	EXPECT_LE(operators.Count(), 3);

	testsupport::CLogCapture log;
	RunPass({pAFromB, pBFromA});
	EXPECT_TRUE(NearVector(WorldPosition(pA), Vector(0.0f, 1.0f, 0.0f)));
	EXPECT_NE(pAFromB->GetSortKey(), -1);
	EXPECT_NE(pBFromA->GetSortKey(), -1);
}
} // namespace

namespace
{
std::vector<std::string> OperatorNames(const CUtlVector<CDmeOperator*>& operators)
{
	std::vector<std::string> names;
	for (CDmeOperator* pOperator : operators)
		names.push_back(pOperator->GetName());
	return names;
}

// A rig of every kind of link the gathering follows: channels feeding a node's transform, a node under a parent and
// one under an override parent, constraints whose targets are driven by other constraints, an IK constraint whose
// pole is driven by a channel, and two constraints that drive each other's targets.
TEST_F(ConstraintTest, GatheringListsTheOperatorsOfARigInItsExactOrder)
{
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("p", Vector(1.0f, 2.0f, 3.0f));
	pSource->SetValue("q", Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
	auto drive = [&](const char* name, CDmeDag* pNode, const char* attribute, const char* from) {
		CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", name);
		pChannel->SetInput(pSource, from);
		pChannel->SetOutput(pNode->GetTransform(), attribute);
		return pChannel;
	};
	CDmeDag* pRoot = NewNode("root", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pTarget = NewNode("target", pRoot, Vector(1.0f, 0.0f, 0.0f));
	CDmeDag* pOverride = NewNode("override", nullptr, Vector(0.0f, 1.0f, 0.0f));
	CDmeDag* pPole = NewNode("pole", nullptr, Vector(0.0f, 0.0f, 1.0f));
	drive("rootPos", pRoot, "position", "p");
	drive("targetRot", pTarget, "orientation", "q");
	drive("overridePos", pOverride, "position", "p");
	drive("polePos", pPole, "position", "p");

	CDmeDag* pFirst = NewNode("first", nullptr, Vector(0.0f, 0.0f, 0.0f));
	auto* pPoint = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pFirst);
	pPoint->SetName("point");
	pPoint->AddTarget(pTarget, 1.0f);
	CDmeDag* pSecond = NewNode("second", nullptr, Vector(0.0f, 0.0f, 0.0f));
	pSecond->SetValue("overrideParent", pOverride->GetHandle());
	pSecond->SetValue("overridePos", true);
	auto* pOrient = NewConstraint<CDmeRigOrientConstraintOperator>("DmeRigOrientConstraintOperator", pSecond);
	pOrient->SetName("orient");
	pOrient->AddTarget(pFirst, 1.0f);

	CDmeDag* pStart = NewNode("start", pSecond, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pMiddle = NewNode("middle", pStart, Vector(1.0f, 0.0f, 0.0f));
	CDmeDag* pEnd = NewNode("end", pMiddle, Vector(1.0f, 0.0f, 0.0f));
	auto* pIK = NewConstraint<CDmeRigIKConstraintOperator>("DmeRigIKConstraintOperator", nullptr);
	pIK->SetName("ik");
	pIK->SetJointDags(pStart, pMiddle, pEnd);
	pIK->AddTarget(pSecond, 1.0f);
	pIK->SetPoleVectorTarget(pPole);

	// Two constraints driving each other's targets, one of them also driven through the leaf's chain.
	CDmeDag* pLeft = NewNode("left", nullptr, Vector(0.0f, 0.0f, 0.0f));
	CDmeDag* pRight = NewNode("right", nullptr, Vector(0.0f, 0.0f, 0.0f));
	auto* pLeftFromRight = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", pLeft);
	pLeftFromRight->SetName("leftFromRight");
	pLeftFromRight->AddTarget(pRight, 1.0f);
	pLeftFromRight->AddTarget(pEnd, 1.0f);
	auto* pRightFromLeft = NewConstraint<CDmeRigParentConstraintOperator>("DmeRigParentConstraintOperator", pRight);
	pRightFromLeft->SetName("rightFromLeft");
	pRightFromLeft->AddTarget(pLeft, 1.0f);
	CDmeDag* pLeaf = NewNode("leaf", pLeft, Vector(0.0f, 0.0f, 1.0f));
	drive("leafPos", pLeaf, "position", "p");

	CUtlVector<CDmeOperator*> operators;
	pLeaf->GatherOperators(operators);
	// The leaf's parent is held by leftFromRight, whose first target is held by rightFromLeft, whose target leads
	// back to leftFromRight: met again while under way, it is listed there, before its other target's chain. The
	// second target's chain runs up through the IK joints to "second", whose override parent comes before the
	// constraint holding it, and that constraint's target chain before it; the IK's pole comes before the IK.
	EXPECT_EQ(OperatorNames(operators), (std::vector<std::string>{"leftFromRight", "rightFromLeft", "overridePos",
											"rootPos", "targetRot", "point", "orient", "polePos", "ik", "leafPos"}));
	operators.RemoveAll();
	pIK->GatherInputOperators(operators);
	// The pole first, then the target's chain; the constraint asked is not listed itself.
	EXPECT_EQ(OperatorNames(operators),
		(std::vector<std::string>{"polePos", "overridePos", "rootPos", "targetRot", "point", "orient"}));
	operators.RemoveAll();
	GatherOperatorsForElement(pLeaf->GetTransform(), operators);
	EXPECT_EQ(OperatorNames(operators), (std::vector<std::string>{"leafPos"}));
}

// Constraint i keeps node i at node i - 1: the gathering of the last node goes down the whole chain through the
// constraints' own gathering of their targets, and must not nest a call per link.
TEST_F(ConstraintTest, GatheringFollowsAChainOfFiftyThousandConstraints)
{
	constexpr int COUNT = 50000;
	std::vector<CDmeDag*> nodes;
	std::vector<CDmeOperator*> constraints;
	nodes.push_back(NewNode("node", nullptr, Vector(0.0f, 0.0f, 0.0f)));
	for (int i = 1; i <= COUNT; ++i)
	{
		nodes.push_back(NewNode("node", nullptr, Vector(0.0f, 0.0f, 0.0f)));
		auto* pLink = NewConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", nodes.back());
		pLink->AddTarget(nodes[i - 1], 1.0f);
		constraints.push_back(pLink);
	}
	CUtlVector<CDmeOperator*> operators;
	nodes.back()->GatherOperators(operators);
	ASSERT_EQ(operators.Count(), COUNT);
	for (int i = 0; i < COUNT; ++i)
	{
		if (operators[i] != constraints[i])
		{
			ADD_FAILURE() << "entry " << i << " is not constraint " << i;
			break;
		}
	}
	operators.RemoveAll();
	constraints.back()->GatherInputOperators(operators);
	EXPECT_EQ(operators.Count(), COUNT - 1);
}
} // namespace
