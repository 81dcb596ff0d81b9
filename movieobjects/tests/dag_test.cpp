// DAG nodes and transforms: world placement through parents and override parents, placements written back, the
// scale rules of SetTransform, loops of parents, and the operators and channels driving a node.
#include "movieoperatortest.h"

#include <movieobjects/dmechannel.h>
#include <movieobjects/dmedag.h>
#include <movieobjects/dmerigconstraintoperators.h>
#include <movieobjects/dmetransform.h>

#include <logtestsupport/logcapture.h>
#include <mathlib/quaternion.h>

#include <vector>

namespace
{
class DagTest : public MovieOperatorTest
{
protected:
	CDmeDag* Node(const char* name, const Vector& position, const QAngle& angles = QAngle(0, 0, 0),
		CDmeDag* pParent = nullptr)
	{
		CDmeDag* pNode = New<CDmeDag>("DmeDag", name);
		pNode->GetTransform()->SetPosition(position);
		pNode->GetTransform()->SetOrientation(AnglesToQuaternion(angles));
		if (pParent)
			pParent->AddChild(pNode);
		return pNode;
	}

	static void ExpectNear(const matrix3x4_t& a, const matrix3x4_t& b, float tolerance = 1e-4f)
	{
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "row " << r << " column " << c;
	}
	static void ExpectNear(const Vector& a, const Vector& b, float tolerance = 1e-4f)
	{
		EXPECT_NEAR(a.x, b.x, tolerance);
		EXPECT_NEAR(a.y, b.y, tolerance);
		EXPECT_NEAR(a.z, b.z, tolerance);
	}
	static matrix3x4_t World(const CDmeDag* pNode)
	{
		matrix3x4_t m;
		pNode->GetWorldMatrix(m);
		return m;
	}
};

TEST_F(DagTest, ConstructionMakesAnOwnedTransformAndTheAttributes)
{
	CDmeDag* pNode = New<CDmeDag>("DmeDag", "node");
	ASSERT_NE(pNode->GetTransform(), nullptr);
	EXPECT_TRUE(pNode->FindAttribute("transform")->IsFlagSet(FATTRIB_MUSTCOPY));
	EXPECT_TRUE(pNode->IsVisible());
	EXPECT_TRUE(pNode->FindAttribute("disableOverride")->IsFlagSet(FATTRIB_DONTSAVE));
	EXPECT_EQ(FindDagForTransform(pNode->GetTransform()), pNode);
	CDmeJoint* pJoint = New<CDmeJoint>("DmeJoint", "joint");
	ASSERT_NE(pJoint, nullptr);
	EXPECT_TRUE(pJoint->IsA(g_pDataModel->FindSymbol("DmeDag")));
	EXPECT_EQ(pJoint->GetInheritanceDepth(g_pDataModel->FindSymbol("DmElement")), 2);

	// While elements are read from a file the transform comes from the file.
	g_pDataModel->SetUnserializing(true);
	CDmeDag* pRead = New<CDmeDag>("DmeDag", "read");
	g_pDataModel->SetUnserializing(false);
	EXPECT_EQ(pRead->GetTransform(), nullptr);
}

TEST_F(DagTest, WorldMatrixComposesParentsAndAMissingTransformIsIdentity)
{
	CDmeDag* pRoot = Node("root", Vector(10, 0, 0), QAngle(0, 90, 0));
	CDmeDag* pChild = Node("child", Vector(1, 0, 0), QAngle(0, 0, 0), pRoot);
	EXPECT_EQ(pChild->GetParent(), pRoot);
	EXPECT_EQ(pRoot->GetChild(0), pChild);
	EXPECT_EQ(pRoot->GetChild(1), nullptr);
	Vector position;
	pChild->GetWorldPosition(position);
	ExpectNear(position, Vector(10, 1, 0)); // yaw 90 turns +x into +y

	CDmeDag* pBare = Node("bare", Vector(0, 0, 0), QAngle(0, 0, 0), pChild);
	pBare->SetTransform(nullptr);
	ExpectNear(World(pBare), World(pChild));
	pBare->SetWorldPosition(Vector(5, 5, 5)); // no transform: nothing written, nothing breaks
	ExpectNear(World(pBare), World(pChild));
}

TEST_F(DagTest, OverrideParentsTakeOverPositionRotationOrBoth)
{
	CDmeDag* pParent = Node("parent", Vector(0, 0, 0), QAngle(0, 90, 0));
	CDmeDag* pOverride = Node("override", Vector(100, 0, 0), QAngle(0, 0, 0));
	CDmeDag* pNode = Node("node", Vector(1, 0, 0), QAngle(0, 0, 0), pParent);
	pNode->SetValue("overrideParent", pOverride->GetHandle());

	// Position only: the rotation from the regular parent, the translation from the override parent's world
	// matrix applied to the local translation.
	pNode->SetValue("overridePos", true);
	EXPECT_EQ(pNode->GetPositionParent(), pOverride);
	EXPECT_EQ(pNode->GetRotationParent(), pParent);
	matrix3x4_t world = World(pNode);
	ExpectNear(world.GetOrigin(), Vector(101, 0, 0));
	ExpectNear(world.GetColumn(0), Vector(0, 1, 0));

	// Both, given as an int: the override parent alone.
	pNode->SetValue("overrideRot", 1);
	world = World(pNode);
	ExpectNear(world.GetOrigin(), Vector(101, 0, 0));
	ExpectNear(world.GetColumn(0), Vector(1, 0, 0));

	// Switched off: the regular parent again.
	pNode->SetDisableOverride(true);
	EXPECT_EQ(pNode->GetPositionParent(), pParent);
	ExpectNear(World(pNode).GetOrigin(), Vector(0, 1, 0));
}

TEST_F(DagTest, ParentWorldMatrixWarnsForSplitOverridesAndKeepsTheRegularParent)
{
	CDmeDag* pParent = Node("parent", Vector(3, 0, 0));
	CDmeDag* pOverride = Node("override", Vector(0, 7, 0), QAngle(0, 90, 0));
	CDmeDag* pNode = Node("node", Vector(1, 0, 0), QAngle(0, 0, 0), pParent);
	pNode->SetValue("overrideParent", pOverride->GetHandle());

	testsupport::CLogCapture capture;
	matrix3x4_t parentWorld;
	pNode->GetParentWorldMatrix(parentWorld);
	EXPECT_TRUE(capture.Has("CDmeDag::GetParentWorldMatrix called on a dag that has different rotation and "
							"translation override parents - result will be incorrect!\n"));
	ExpectNear(parentWorld, World(pParent));

	// Rotation overridden only: the override parent's rotation at the regular parent's translation.
	pNode->SetValue("overrideRot", true);
	pNode->GetParentWorldMatrix(parentWorld);
	ExpectNear(parentWorld.GetOrigin(), Vector(3, 0, 0));
	ExpectNear(parentWorld.GetColumn(0), Vector(0, 1, 0));

	// Position overridden only: the result times the local matrix puts the node at the parent's rotation and at
	// the override parent's translation plus the local position.
	pNode->SetValue("overrideRot", false);
	pNode->SetValue("overridePos", true);
	pNode->GetParentWorldMatrix(parentWorld);
	matrix3x4_t local, placed;
	pNode->GetLocalMatrix(local);
	ConcatMatrices3x4(parentWorld, local, placed);
	ExpectNear(placed.GetOrigin(), Vector(1, 7, 0));
	ExpectNear(placed.GetColumn(0), Vector(1, 0, 0));

	// A node without an override parent asks nothing and warns nothing.
	testsupport::CLogCapture quiet;
	pParent->GetParentWorldMatrix(parentWorld);
	EXPECT_EQ(quiet.All(), "");
}

TEST_F(DagTest, SetTransformScaleRules)
{
	struct Case
	{
		Vector scale;
		bool writesScale;
		bool writesVScale;
		float scaleValue;
	};
	const Case cases[] = {
		{Vector(2, 2, 2), true, false, 2.0f},
		{Vector(1, 2, 1), false, true, 0.0f},
		{Vector(1.00005f, 1, 1), false, false, 0.0f},
		{Vector(1.0005f, 1.0005f, 1.0005f), false, false, 0.0f},
	};
	for (const Case& c : cases)
	{
		CDmeTransform* pTransform = New<CDmeTransform>("DmeTransform", "t");
		matrix3x4_t m;
		QuaternionOriginScale3ToMatrix(AnglesToQuaternion(QAngle(10, 20, 30)), Vector(4, 5, 6), c.scale, m);
		pTransform->SetTransform(m);
		EXPECT_EQ(pTransform->HasAttribute("scale"), c.writesScale);
		EXPECT_EQ(pTransform->HasAttribute("vscale"), c.writesVScale);
		if (c.writesScale)
		{
			EXPECT_NEAR(pTransform->GetValue<float>("scale"), c.scaleValue, 1e-5f);
		}
		ExpectNear(pTransform->GetPosition(), Vector(4, 5, 6));
		matrix3x4_t back;
		pTransform->GetTransform(back);
		ExpectNear(back, m, c.writesScale || c.writesVScale ? 1e-4f : 2e-3f);
	}

	// Once "vscale" exists it wins over a later uniform "scale".
	CDmeTransform* pTransform = New<CDmeTransform>("DmeTransform", "t");
	matrix3x4_t m;
	QuaternionOriginScale3ToMatrix(Quaternion(), Vector(), Vector(1, 2, 1), m);
	pTransform->SetTransform(m);
	QuaternionOriginScaleToMatrix(Quaternion(), Vector(), 3.0f, m);
	pTransform->SetTransform(m);
	EXPECT_FLOAT_EQ(pTransform->GetValue<float>("scale"), 3.0f);
	matrix3x4_t back;
	pTransform->GetTransform(back);
	EXPECT_NEAR(back.GetColumn(1).y, 2.0f, 1e-5f);
	EXPECT_NEAR(back.GetColumn(0).x, 1.0f, 1e-5f);
}

TEST_F(DagTest, WorldPlacementsWrittenBackRoundTrip)
{
	CDmeDag* pParent = Node("parent", Vector(5, -2, 1), QAngle(30, 45, 10));
	CDmeDag* pNode = Node("node", Vector(1, 2, 3), QAngle(0, 0, 0), pParent);
	matrix3x4_t wanted;
	QuaternionOriginToMatrix(AnglesToQuaternion(QAngle(-20, 110, 5)), Vector(7, 8, 9), wanted);
	pNode->SetWorldMatrix(wanted);
	ExpectNear(World(pNode), wanted);

	pNode->SetWorldPosition(Vector(-1, -1, -1));
	Vector position;
	pNode->GetWorldPosition(position);
	ExpectNear(position, Vector(-1, -1, -1));

	const Quaternion orientation = AnglesToQuaternion(QAngle(0, -60, 0));
	pNode->SetWorldOrientation(orientation);
	Quaternion got;
	pNode->GetWorldOrientation(got);
	EXPECT_NEAR(std::fabs(QuaternionDot(got, orientation)), 1.0f, 1e-4f);
	pNode->GetWorldPosition(position);
	ExpectNear(position, Vector(-1, -1, -1));

	matrix3x4_t local, toWorld;
	pNode->GetLocalMatrix(local);
	pNode->LocalToWorldMatrix(local, toWorld);
	ExpectNear(toWorld, World(pNode));
}

TEST_F(DagTest, LoopsOfParentsEndAndCountAsIdentity)
{
	// a is b's child and b is a's child.
	CDmeDag* pA = Node("a", Vector(1, 0, 0));
	CDmeDag* pB = Node("b", Vector(0, 2, 0), QAngle(0, 0, 0), pA);
	pB->AddChild(pA);
	Vector position;
	pA->GetWorldPosition(position); // without the guard: endless recursion
	ExpectNear(position, Vector(1, 2, 0));
	CUtlVector<CDmeOperator*> operators;
	pA->GatherOperators(operators);
	EXPECT_EQ(operators.Count(), 0);

	// Override parents pointing at each other.
	CDmeDag* pC = Node("c", Vector(0, 0, 3));
	pA->SetValue("overrideParent", pC->GetHandle());
	pA->SetValue("overridePos", true);
	pC->SetValue("overrideParent", pA->GetHandle());
	pC->SetValue("overrideRot", true);
	pC->GetWorldPosition(position);
	pA->GatherOperators(operators);
	matrix3x4_t m;
	pA->GetParentWorldMatrix(m);

	// A long chain of nodes whose position and rotation parents differ reaches each node's world matrix through
	// both: computed once per query, it stays linear instead of doubling per level.
	CDmeDag* pPrevious = Node("n0", Vector(1, 0, 0));
	CDmeDag* pBeforePrevious = Node("m0", Vector(0, 0, 0));
	for (int i = 1; i < 64; ++i)
	{
		CDmeDag* pNode = Node("n", Vector(1, 0, 0), QAngle(0, 0, 0), pPrevious);
		pNode->SetValue("overrideParent", pBeforePrevious->GetHandle());
		pNode->SetValue("overridePos", true);
		pBeforePrevious = pPrevious;
		pPrevious = pNode;
	}
	pPrevious->GetWorldPosition(position);
	EXPECT_TRUE(std::isfinite(position.x));
}

TEST_F(DagTest, DeepChainsPlaceTheirLeafAndALoopAtTheFarEndCountsAsIdentity)
{
	// Deep enough that one query keeps far more nodes in its walk than a handful.
	constexpr int depth = 120;
	CDmeDag* pRoot = Node("root", Vector(1, 0, 0));
	CDmeDag* pLeaf = pRoot;
	CDmeDag* pMiddle = nullptr;
	for (int i = 1; i < depth; ++i)
	{
		pLeaf = Node("link", Vector(1, 0, 0), QAngle(0, 0, 0), pLeaf);
		if (i == depth / 2)
			pMiddle = pLeaf;
	}
	Vector position;
	pLeaf->GetWorldPosition(position);
	ExpectNear(position, Vector(depth, 0, 0));

	// The middle node's position follows a node outside the chain while its rotation keeps the chain's.
	CDmeDag* pAnchor = Node("anchor", Vector(0, 5, 0));
	pMiddle->SetValue("overrideParent", pAnchor->GetHandle());
	pMiddle->SetValue("overridePos", true);
	pLeaf->GetWorldPosition(position);
	ExpectNear(position, Vector(1 + depth - depth / 2 - 1, 5, 0));

	// The root hangs under the leaf: walking up from the leaf meets it again at the far end.
	pMiddle->SetValue("overridePos", false);
	pLeaf->AddChild(pRoot);
	pLeaf->GetWorldPosition(position);
	ExpectNear(position, Vector(depth, 0, 0));
	pMiddle->GetWorldPosition(position);
	// From the middle: the walk closes at the middle itself, so the leaf stands 59 steps out, the root one more,
	// and the middle 60 beyond the root.
	ExpectNear(position, Vector(depth, 0, 0));
}

// A world cache kept over many parent queries, with nodes edited (and forgotten) between them, answers every query
// bit for bit as a fresh walk does: through edits of a chain, a transform shared by two nodes, an override parent
// and a loop of parents.
TEST_F(DagTest, ParentWorldMatricesFromAKeptCacheMatchFreshWalksAcrossEdits)
{
	CUtlVector<CDmeDag*> chain;
	for (int i = 0; i < 80; ++i)
	{
		chain.AddToTail(Node("link", Vector(1.0f + 0.01f * i, 0.5f, 0), QAngle(3.0f * i, 7, 1.5f * i),
			i > 0 ? chain.Tail() : nullptr));
		chain.Tail()->GetTransform()->SetValue("scale", 1.0f + 0.001f * i);
	}
	// A node elsewhere sharing the transform of link 60.
	CDmeDag* pTwin = Node("twin", Vector(0, 0, 0));
	pTwin->SetTransform(chain[60]->GetTransform());
	// A node under link 40 placed wholly by link 20 through its override parent.
	CDmeDag* pOverridden = Node("overridden", Vector(0, 1, 0), QAngle(0, 0, 0), chain[40]);
	pOverridden->SetValue("overrideParent", chain[20]->GetHandle());
	pOverridden->SetValue("overridePos", true);
	pOverridden->SetValue("overrideRot", true);
	// A loop: l1 holds l2 as a child and takes l2 as its override parent; l3 hangs under l1.
	CDmeDag* pL1 = Node("l1", Vector(1, 0, 0), QAngle(0, 30, 0));
	CDmeDag* pL2 = Node("l2", Vector(0, 2, 0), QAngle(10, 0, 0), pL1);
	CDmeDag* pL3 = Node("l3", Vector(0, 0, 3), QAngle(0, 0, 20), pL1);
	pL1->SetValue("overrideParent", pL2->GetHandle());
	pL1->SetValue("overridePos", true);
	pL1->SetValue("overrideRot", true);

	CDmeDagWorldCache cache;
	const auto expectFresh = [&cache](const CDmeDag* pNode, const char* step) {
		matrix3x4_t kept, fresh;
		pNode->GetParentWorldMatrix(kept, cache);
		pNode->GetParentWorldMatrix(fresh);
		for (int r = 0; r < 3; ++r)
			for (int c = 0; c < 4; ++c)
				EXPECT_EQ(kept[r][c], fresh[r][c]) << step << ", node " << pNode->GetName() << ", row " << r
												   << " column " << c;
	};
	const auto edit = [&cache](CDmeDag* pNode, const Vector& position) {
		cache.Forget(pNode);
		pNode->GetTransform()->SetPosition(position);
	};

	for (CDmeDag* pNode : chain)
		expectFresh(pNode, "down the chain");
	edit(chain[30], Vector(0, 0, 9));
	for (int i : {79, 50, 31, 30, 10})
		expectFresh(chain[i], "after link 30 moved");
	edit(pTwin, Vector(5, 5, 5));
	expectFresh(chain[70], "after the twin sharing link 60's transform moved");
	expectFresh(pOverridden, "an override parent");
	edit(chain[20], Vector(-2, 0, 0));
	expectFresh(pOverridden, "after its override parent moved");
	expectFresh(chain[79], "the leaf again");
	for (const CDmeDag* pNode : {pL1, pL2, pL3, pL1})
		expectFresh(pNode, "a loop of parents");
	expectFresh(chain[79], "the leaf after the loop");
}

// A file may hold a parent chain of any length: gathering for its leaf reaches every ancestor and nests no call per
// ancestor. A node's override parent is gathered before its parent.
TEST_F(DagTest, GatherOperatorsWalksAParentChainOfAHundredThousandNodes)
{
	constexpr int kDepth = 100000;
	std::vector<CDmeDag*> chain;
	chain.reserve(kDepth);
	for (int i = 0; i < kDepth; ++i)
		chain.push_back(Node("link", Vector(0, 0, 0), QAngle(0, 0, 0), i > 0 ? chain.back() : nullptr));
	// Channels on the root, on a node halfway and on the leaf, and on an override parent of the node halfway.
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("p", Vector(1, 2, 3));
	auto drive = [&](CDmeDag* pNode, const char* name) {
		CDmeChannel* pChannel = New<CDmeChannel>("DmeChannel", name);
		pChannel->SetInput(pSource, "p");
		pChannel->SetOutput(pNode->GetTransform(), "position");
		return pChannel;
	};
	CDmeChannel* pLeaf = drive(chain.back(), "leaf");
	CDmeChannel* pMiddle = drive(chain[kDepth / 2], "middle");
	CDmeChannel* pRoot = drive(chain.front(), "root");
	CDmeDag* pOverride = Node("override", Vector(0, 0, 0));
	CDmeChannel* pBeside = drive(pOverride, "beside");
	chain[kDepth / 2]->SetValue("overrideParent", pOverride->GetHandle());
	chain[kDepth / 2]->SetValue("overridePos", true);

	CUtlVector<CDmeOperator*> operators;
	chain.back()->GatherOperators(operators);
	ASSERT_EQ(operators.Count(), 4);
	EXPECT_EQ(operators[0], pBeside) << "the override parent before the parent chain";
	EXPECT_EQ(operators[1], pRoot);
	EXPECT_EQ(operators[2], pMiddle);
	EXPECT_EQ(operators[3], pLeaf);

	// With the override disabled, the chain alone, root first.
	chain[kDepth / 2]->SetValue("disableOverride", true);
	CUtlVector<CDmeOperator*> chainOnly;
	chain.back()->GatherOperators(chainOnly);
	ASSERT_EQ(chainOnly.Count(), 3);
	EXPECT_EQ(chainOnly[0], pRoot);
	EXPECT_EQ(chainOnly[1], pMiddle);
	EXPECT_EQ(chainOnly[2], pLeaf);
}

TEST_F(DagTest, GatherOperatorsAndTransformChannels)
{
	CDmeDag* pRoot = Node("root", Vector(0, 0, 0));
	CDmeDag* pNode = Node("node", Vector(0, 0, 0), QAngle(0, 0, 0), pRoot);
	CUtlVector<CDmeOperator*> operators;
	pRoot->GatherOperators(operators);
	EXPECT_EQ(operators.Count(), 0);

	// A channel writes the root's position from a control; another the node's orientation.
	CDmElement* pControl = NewElement("DmeTransformControl", "control");
	pControl->SetValue("valuePosition", Vector(1, 2, 3));
	CDmeChannel* pRootChannel = New<CDmeChannel>("DmeChannel", "rootPos");
	pRootChannel->SetInput(pControl, "valuePosition");
	pRootChannel->SetOutput(pRoot->GetTransform(), "position");
	CDmElement* pSource = NewElement("DmElement", "source");
	pSource->SetValue("q", Quaternion());
	CDmeChannel* pNodeChannel = New<CDmeChannel>("DmeChannel", "nodeRot");
	pNodeChannel->SetInput(pSource, "q");
	pNodeChannel->SetOutput(pNode->GetTransform(), "orientation");

	pNode->GatherOperators(operators);
	ASSERT_EQ(operators.Count(), 2);
	EXPECT_EQ(operators[0], pRootChannel); // root first
	EXPECT_EQ(operators[1], pNodeChannel);

	CUtlVector<CDmeChannel*> channels;
	pRoot->FindTransformChannels(channels);
	ASSERT_EQ(channels.Count(), 1);
	EXPECT_EQ(channels[0], pRootChannel);
	EXPECT_EQ(pRoot->FindTransformControl(), pControl);
	EXPECT_EQ(pNode->FindTransformControl(), nullptr);

	// A constraint driving the node comes after the operators of the node's transform; the channel writing its
	// target's transform comes before it, and its slave's channels count as the node's.
	CDmeDag* pTarget = Node("target", Vector(4, 0, 0));
	CDmeChannel* pTargetChannel = New<CDmeChannel>("DmeChannel", "targetPos");
	pTargetChannel->SetInput(pSource, "q");
	pTargetChannel->SetOutput(pTarget->GetTransform(), "orientation");
	CDmeRigPointConstraintOperator* pConstraint =
		New<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", "point");
	pConstraint->GetSlave()->SetDag(pNode);
	pConstraint->AddTarget(pTarget, 1.0f);
	CUtlVector<CDmeOperator*> withConstraint;
	pNode->GatherOperators(withConstraint);
	const int constraintAt = withConstraint.Find(pConstraint);
	ASSERT_GE(constraintAt, 0);
	EXPECT_GT(constraintAt, withConstraint.Find(pNodeChannel));
	int times = 0;
	for (CDmeOperator* pOperator : withConstraint)
		times += pOperator == pConstraint;
	EXPECT_EQ(times, 1);
	EXPECT_TRUE(withConstraint.HasElement(pTargetChannel));
	EXPECT_LT(withConstraint.Find(pTargetChannel), constraintAt);
	CDmeChannel* pSlaveChannel = New<CDmeChannel>("DmeChannel", "slavePos");
	pSlaveChannel->SetInput(pSource, "q");
	pSlaveChannel->SetOutput(pConstraint->GetSlave(), "position");
	CUtlVector<CDmeChannel*> nodeChannels;
	pNode->FindTransformChannels(nodeChannels);
	EXPECT_TRUE(nodeChannels.HasElement(pNodeChannel));
	EXPECT_TRUE(nodeChannels.HasElement(pSlaveChannel));
}

TEST_F(DagTest, AxisRotationMatrices)
{
	matrix3x4_t m;
	GetAxisRotationMatrix(true, m);
	ExpectNear(m.GetColumn(0), Vector(0, 1, 0));
	ExpectNear(m.GetColumn(1), Vector(-1, 0, 0));
	ExpectNear(m.GetColumn(3), Vector(0, 0, 0));
	// X(90) * Y(90): x goes to -z under Y, then -z to y under X.
	GetAxisRotationMatrix(false, m);
	ExpectNear(Matrix3x4RotateVector(m, Vector(1, 0, 0)), Vector(0, 1, 0));
	ExpectNear(Matrix3x4RotateVector(m, Vector(0, 1, 0)), Vector(0, 0, 1));
}
} // namespace

namespace
{
TEST_F(DagTest, WorldQueriesWalkAParentChainOfAHundredThousandNodes)
{
	// Every query walks up to the root; a hierarchy as deep as the file makes it must not nest a call per level.
	constexpr int DEPTH = 100000;
	std::vector<CDmeDag*> chain{Node("root", Vector(1, 0, 0))};
	for (int i = 1; i <= DEPTH; ++i)
		chain.push_back(Node("link", Vector(1, 0, 0), QAngle(0, 0, 0), chain.back()));
	CDmeDag* pLeaf = chain.back();
	Vector position;
	pLeaf->GetWorldPosition(position);
	ExpectNear(position, Vector(DEPTH + 1, 0, 0));
	matrix3x4_t local, world;
	SetIdentityMatrix3x4(local);
	local.SetColumn(3, Vector(0, 2, 0));
	pLeaf->LocalToWorldMatrix(local, world);
	ExpectNear(world.GetOrigin(), Vector(DEPTH, 2, 0));

	// Split parents all the way down: each node's position follows the node two above it, its rotation its
	// parent, so x climbs by one every second level.
	for (int i = 2; i <= DEPTH; ++i)
	{
		chain[i]->SetValue("overrideParent", chain[i - 2]->GetHandle());
		chain[i]->SetValue("overridePos", true);
	}
	pLeaf->GetWorldPosition(position);
	ExpectNear(position, Vector(1 + DEPTH / 2, 0, 0));
	pLeaf->SetWorldPosition(Vector(DEPTH, 7, 0));
	pLeaf->GetWorldPosition(position);
	ExpectNear(position, Vector(DEPTH, 7, 0));
}
} // namespace
