// The transform node: placement setters that carry the subtree along, scale modes, tool operations, class identity.
#include "maptransformtestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mathlib/angles.h>
#include <mathlib/vmatrix.h>

#include <cmath>

// Makes the test class known to the element factories by name, as Add() needs.
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestTransform, CTestTransform, CMapTransform, 0)

namespace
{
// One call of SetOriginAndAngles(): where node and child start, what is requested and where the
// child must end up. Node and child start unturned, so the requested yaw is also the child's
// expected yaw.
struct TurnCase_t
{
	const char* m_pszName;
	Vector m_vNodeOrigin;
	Vector m_vChildOrigin;
	Vector m_vNewOrigin;
	QAngle m_NewAngles;
	Vector m_vExpectedChild;
	float m_flExpectedChildYaw;
};

// The child's offset from the old origin is turned, then the move is added. In the second row the
// child is 10 along x from (5, 5, 0); a quarter turn makes that 10 along y, which gives (5, 15,
// 0).
const TurnCase_t s_TurnCases[] = {
	{"turn about the world origin", Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 0, 0), QAngle(0, 90, 0),
		Vector(0, 10, 0), 90.0f},
	{"turn about the node's origin", Vector(5, 5, 0), Vector(15, 5, 0), Vector(5, 5, 0), QAngle(0, 90, 0),
		Vector(5, 15, 0), 90.0f},
	// Turned about the old origin first, then moved by the change of origin.
	{"turn and move in one call", Vector(0, 0, 0), Vector(10, 0, 0), Vector(100, 0, 0), QAngle(0, 90, 0),
		Vector(100, 10, 0), 90.0f},
	{"half turn", Vector(0, 0, 0), Vector(10, 0, 0), Vector(0, 0, 0), QAngle(0, 180, 0), Vector(-10, 0, 0), 180.0f},
};

// Runs the test body once per row, with a fresh fixture each time.
class TransformTurnTest : public MapTransformTest, public ::testing::WithParamInterface<TurnCase_t>
{
};
} // namespace

TEST_P(TransformTurnTest, TurningTheNodeTurnsItsSubtreeAboutTheOldOrigin)
{
	const TurnCase_t& c = GetParam();
	CTestTransform* node = AddTransform("node", c.m_vNodeOrigin);
	CMapNode* child = Add("CMapTestNode", "child", c.m_vChildOrigin, node);
	// Starts at the child's own position, so the same expected origin and yaw hold for both
	// levels.
	CMapNode* grandchild = Add("CMapTestNode", "grandchild", c.m_vChildOrigin, child);
	// Cleared after the subtree is built, so that the comparison at the end counts the one call
	// under test.
	node->m_PostedUpdates.clear();

	node->SetOriginAndAngles(c.m_vNewOrigin, c.m_NewAngles);

	ExpectVectorNear(node->GetOrigin(), c.m_vNewOrigin);
	ExpectVectorNear(child->GetOrigin(), c.m_vExpectedChild);
	EXPECT_NEAR(child->GetAngles().y, c.m_flExpectedChildYaw, 1e-2f);
	// The walk reaches every level, not only the direct children.
	ExpectVectorNear(grandchild->GetOrigin(), c.m_vExpectedChild);
	EXPECT_NEAR(grandchild->GetAngles().y, c.m_flExpectedChildYaw, 1e-2f);
	// Origin and angles change together, yet a single notification goes out.
	EXPECT_EQ(node->m_PostedUpdates, std::vector<int32>{MAPNODE_NOTIFY_TRANSFORMED});
}

// Test names may hold only letters, digits and underscores, so the readable row name passes
// through TestCaseName(). The results must also be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Cases, TransformTurnTest, ::testing::ValuesIn(s_TurnCases),
	[](const ::testing::TestParamInfo<TurnCase_t>& info) { return TestCaseName(info.param.m_pszName); });

TEST_F(MapTransformTest, SettingTheCurrentValuesChangesNothing)
{
	CTestTransform* node = AddTransform("node", Vector(1, 2, 3));
	// The base setter places the node without going through the overrides that carry the subtree
	// and post updates.
	node->CMapPoint::SetAngles(QAngle(0, 30, 0));
	CTestTransform* child = AddTransform("child", Vector(10, 0, 0), node);
	child->m_PostedUpdates.clear();
	node->m_PostedUpdates.clear();

	node->SetOrigin(Vector(1, 2, 3));
	node->SetAngles(QAngle(0, 30, 0));
	// (1, 1, 1) are the scales a new node has, so this request repeats the stored value like the
	// two before it.
	node->SetScales(Vector(1, 1, 1));

	EXPECT_TRUE(node->m_PostedUpdates.empty());
	EXPECT_TRUE(child->m_PostedUpdates.empty());
	ExpectVectorNear(child->GetOrigin(), Vector(10, 0, 0));
}

TEST_F(MapTransformTest, ANaNRequestCountsAsAChange)
{
	CTestTransform* node = AddTransform("node", Vector(0, 0, 0));
	// NaN is unequal to everything, itself included, so the comparison that skips repeated values
	// cannot treat this request as one.
	node->SetOrigin(Vector(std::nanf(""), 0, 0));
	EXPECT_EQ(node->m_PostedUpdates.size(), 1u);
}

namespace
{
// One request for scales and what node and child should have afterwards. Mode 2 takes each axis as
// asked, mode 1 uses x for all three and mode 0 stores (1, 1, 1). With (2, 5, 7) in mode 1 the
// node gets (2, 2, 2) and the child moves from 10 to 20 on each axis.
struct ScaleCase_t
{
	const char* m_pszName;
	int32 m_nMode;
	QAngle m_Angles;
	Vector m_vStoredScales;
	Vector m_vChildOrigin;
	Vector m_vRequest;
	Vector m_vExpectedScales;
	Vector m_vExpectedChildOrigin;
	Vector m_vExpectedChildScales;
};

// A node at the world origin with one child; the node's scales are requested.
const ScaleCase_t s_ScaleCases[] = {
	{"per axis", 2, QAngle(0, 0, 0), Vector(1, 1, 1), Vector(10, 10, 10), Vector(2, 5, 7), Vector(2, 5, 7),
		Vector(20, 50, 70), Vector(2, 5, 7)},
	{"uniform", 1, QAngle(0, 0, 0), Vector(1, 1, 1), Vector(10, 10, 10), Vector(2, 5, 7), Vector(2, 2, 2),
		Vector(20, 20, 20), Vector(2, 2, 2)},
	{"not scaled", 0, QAngle(0, 0, 0), Vector(1, 1, 1), Vector(10, 10, 10), Vector(2, 5, 7), Vector(1, 1, 1),
		Vector(10, 10, 10), Vector(1, 1, 1)},
	// Loaded with scales mode 0 does not allow: the request stores (1, 1, 1) and the change does not reach the child.
	{"not scaled with loaded scales", 0, QAngle(0, 0, 0), Vector(4, 4, 4), Vector(10, 0, 0), Vector(9, 9, 9),
		Vector(1, 1, 1), Vector(10, 0, 0), Vector(1, 1, 1)},
	// An old scale of 0 gives a ratio of 1 on its axis.
	{"zero stored scale", 2, QAngle(0, 0, 0), Vector(0, 1, 1), Vector(10, 10, 10), Vector(3, 2, 1), Vector(3, 2, 1),
		Vector(10, 20, 10), Vector(1, 2, 1)},
	// Turned by 90 degrees the node's x axis is the world's y: scaling its x stretches the child along y.
	{"along the node's axes", 2, QAngle(0, 90, 0), Vector(1, 1, 1), Vector(0, 10, 0), Vector(3, 1, 1), Vector(3, 1, 1),
		Vector(0, 30, 0), Vector(1, 3, 1)},
};

// Gives every row its own node, so scales stored by one case cannot leak into the next.
class TransformScaleTest : public MapTransformTest, public ::testing::WithParamInterface<ScaleCase_t>
{
};
} // namespace

TEST_P(TransformScaleTest, TheScaleModeShapesTheStoredScalesAndTheSubtree)
{
	const ScaleCase_t& c = GetParam();
	CTestTransform* node = AddTransform("node", Vector(0, 0, 0));
	node->m_nScaleMode = c.m_nMode;
	node->CMapPoint::SetAngles(c.m_Angles);
	// Written past the override on purpose of the rows that start with scales their mode would not
	// store, such as (4, 4, 4) in mode 0.
	node->CMapPoint::SetScales(c.m_vStoredScales);
	// Added after the node has its starting angles and scales, so the child's own origin is
	// exactly the row's value.
	CMapNode* child = Add("CMapTestNode", "child", c.m_vChildOrigin, node);

	// The subtree is scaled by new over old, not by the request itself. From a stored (0, 1, 1) to
	// (3, 2, 1) the ratios are 1, 2 and 1, so the child goes from (10, 10, 10) to (10, 20, 10).
	node->SetScales(c.m_vRequest);

	ExpectVectorNear(node->GetScales(), c.m_vExpectedScales);
	ExpectVectorNear(child->GetOrigin(), c.m_vExpectedChildOrigin);
	ExpectVectorNear(child->GetScales(), c.m_vExpectedChildScales);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformScaleTest, ::testing::ValuesIn(s_ScaleCases),
	[](const ::testing::TestParamInfo<ScaleCase_t>& info) { return TestCaseName(info.param.m_pszName); });

TEST_F(MapTransformTest, OriginAndScalesInOneCallScaleAboutTheOldOrigin)
{
	CTestTransform* node = AddTransform("node", Vector(0, 0, 0));
	CMapNode* child = Add("CMapTestNode", "child", Vector(1, 0, 0), node);
	node->m_PostedUpdates.clear();

	node->SetTransformComponents(Vector(10, 0, 0), QAngle(0, 0, 0), Vector(2, 2, 2));

	// Moved to (11, 0, 0) first, then scaled by 2 about (0, 0, 0); about the new origin it would be (12, 0, 0).
	ExpectVectorNear(child->GetOrigin(), Vector(22, 0, 0));
	// Even with a move and a scale in one call the node posts a single update.
	EXPECT_EQ(node->m_PostedUpdates, std::vector<int32>{MAPNODE_NOTIFY_TRANSFORMED});
}

TEST_F(MapTransformTest, ChildModesChooseFullRigidOrNone)
{
	// Scaling by 2 about a pivot at the world origin moves the node from (10, 0, 0) to (20, 0, 0).
	CTestTransform* node = AddTransform("node", Vector(10, 0, 0));
	CMapNode* full = Add("CMapTestNode", "full", Vector(12, 0, 0), node);
	CMapNode* rigid = Add("CMapTestNode", "rigid", Vector(12, 0, 0), node);
	CMapNode* left = Add("CMapTestNode", "left", Vector(12, 0, 0), node);
	CMapNode* belowLeft = Add("CMapTestNode", "belowLeft", Vector(12, 0, 0), left);
	// Modes are looked up by node name. "full" and "belowLeft" have no entry, so they get the full
	// operation.
	node->m_ChildModes = {{"rigid", MAP_CHILD_TRANSFORM_RIGID}, {"left", MAP_CHILD_TRANSFORM_NONE}};

	node->DoTransformOperation(ScaleOperation(Vector(2, 2, 2)));

	ExpectVectorNear(node->GetOrigin(), Vector(20, 0, 0));
	ExpectVectorNear(node->GetScales(), Vector(2, 2, 2));
	// The same scaling about the world origin as for the node: 12 * 2 = 24.
	ExpectVectorNear(full->GetOrigin(), Vector(24, 0, 0));
	ExpectVectorNear(full->GetScales(), Vector(2, 2, 2));
	// The rigid child follows the node's displacement of 10 and keeps its size.
	ExpectVectorNear(rigid->GetOrigin(), Vector(22, 0, 0));
	ExpectVectorNear(rigid->GetScales(), Vector(1, 1, 1));
	ExpectVectorNear(left->GetOrigin(), Vector(12, 0, 0));
	// Below a child that is left alone the walk still asks, and this one gets the full operation.
	ExpectVectorNear(belowLeft->GetOrigin(), Vector(24, 0, 0));
}

TEST_F(MapTransformTest, ANodeThatDoesNotCarryChildrenMovesAlone)
{
	CTestTransform* node = AddTransform("node", Vector(0, 0, 0));
	// Turns off the walk over the subtree altogether; the node's own placement still changes.
	node->m_bCarryChildren = false;
	CMapNode* child = Add("CMapTestNode", "child", Vector(10, 0, 0), node);

	// The turn and the move are separate calls, so both setters have to respect the flag.
	node->SetAngles(QAngle(0, 90, 0));
	node->SetOrigin(Vector(5, 0, 0));

	ExpectVectorNear(child->GetOrigin(), Vector(10, 0, 0));
	EXPECT_NEAR(child->GetAngles().y, 0.0f, 1e-3f);
}

// Tool operations ---------------------------------------------------------------------------------------------------------

namespace
{
// One tool operation and its result. The function takes the base type, so the call reaches the
// transform through virtual dispatch, and the lambdas capture nothing, which lets them convert to
// a plain function pointer. The expected yaw holds for node and child alike.
struct OperationCase_t
{
	const char* m_pszName;
	void (*m_pfnApply)(CMapNode* node);
	Vector m_vOrigin;
	float m_flYaw;
	Vector m_vScales;
	Vector m_vChildOrigin;
};

// A node at (10, 0, 0) with a child at (20, 0, 0).
const OperationCase_t s_OperationCases[] = {
	{"turn about the pivot",
		[](CMapNode* node) { node->DoTransformOperation(RotationOperation(Vector(0, 0, 1), 90.0f, Vector(0, 0, 0))); },
		Vector(0, 10, 0), 90.0f, Vector(1, 1, 1), Vector(0, 20, 0)},
	{"no axis, no turn",
		[](CMapNode* node) {
			// An axis of zero length gives no direction to turn about, so the 45 degrees are
			// dropped. The translation in the same record still applies and moves the node to z 5.
			TransformOperation_t operation = RotationOperation(Vector(0, 0, 0), 45.0f, Vector(0, 0, 0));
			operation.m_vTranslation = Vector(0, 0, 5);
			node->DoTransformOperation(operation);
		},
		Vector(10, 0, 5), 0.0f, Vector(1, 1, 1), Vector(20, 0, 5)},
	// The operation kind sits beside the marker that says the request is a full record, so a record of another kind
	// is still read field by field (its identity matrix alone would not move the node).
	{"record of another kind",
		[](CMapNode* node) {
			TransformOperation_t operation;
			operation.m_nOperationKind = TRANSFORM_OPERATION_KIND_OFFSET;
			operation.m_vTranslation = Vector(0, 0, 5);
			// The lookup returns the very object passed in, not a copy. The fatal check is allowed
			// here because the lambda returns void.
			ASSERT_EQ(GetTransformOperation(operation), &operation);
			node->DoTransformOperation(operation);
		},
		Vector(10, 0, 5), 0.0f, Vector(1, 1, 1), Vector(20, 0, 5)},
	{"uniform scale uses x only",
		[](CMapNode* node) {
			// With the uniform flag the factor 3 from x counts on all axes; 5 and 7 are ignored.
			// About the world origin the node goes from 10 to 30 and the child from 20 to 60.
			node->DoTransformOperation(ScaleOperation(Vector(3, 5, 7), TRANSFORM_OPERATION_UNIFORM_SCALE));
		},
		Vector(30, 0, 0), 0.0f, Vector(3, 3, 3), Vector(60, 0, 0)},
	// A quarter turn about z with a doubled x column, then a move by (5, 0, 0): the scale is not applied.
	{"matrix without its scale",
		[](CMapNode* node) {
			matrix3x4_t m;
			AnglesToMatrix(QAngle(0, 90, 0), m);
			// Scales the columns after the rotation is built, so the matrix holds both and the
			// node has to separate them.
			ScaleMatrixAxes(Vector(2, 1, 1), m);
			m[0][3] = 5.0f;
			VMatrix vm;
			VMatrixFromMatrix3x4(m, vm);
			// The node turns from (10, 0, 0) to (0, 10, 0) and is then moved to (5, 10, 0). Had
			// the doubled column been applied, y would be 20.
			node->DoTransform(vm, 0);
		},
		Vector(5, 10, 0), 90.0f, Vector(1, 1, 1), Vector(5, 20, 0)},
	{"plain request as its matrix",
		[](CMapNode* node) {
			MapTransformRequest_t request;
			// The matrix must be filled before a single element is set, since that element is the
			// only other one written.
			SetIdentityMatrix3x4(request.m_Matrix);
			request.m_Matrix[2][3] = 4.0f;
			node->DoTransformOperation(request);
		},
		Vector(10, 0, 4), 0.0f, Vector(1, 1, 1), Vector(20, 0, 4)},
};

// Each row applies its operation to a newly built pair of nodes.
class TransformOperationTest : public MapTransformTest, public ::testing::WithParamInterface<OperationCase_t>
{
};
} // namespace

TEST_P(TransformOperationTest, OperationsMoveTheNodeAndItsSubtree)
{
	const OperationCase_t& c = GetParam();
	CTestTransform* node = AddTransform("node", Vector(10, 0, 0));
	CMapNode* child = Add("CMapTestNode", "child", Vector(20, 0, 0), node);

	c.m_pfnApply(node);

	ExpectVectorNear(node->GetOrigin(), c.m_vOrigin);
	EXPECT_NEAR(node->GetAngles().y, c.m_flYaw, 1e-2f);
	ExpectVectorNear(node->GetScales(), c.m_vScales);
	ExpectVectorNear(child->GetOrigin(), c.m_vChildOrigin);
	EXPECT_NEAR(child->GetAngles().y, c.m_flYaw, 1e-2f);
}

INSTANTIATE_TEST_SUITE_P(Cases, TransformOperationTest, ::testing::ValuesIn(s_OperationCases),
	[](const ::testing::TestParamInfo<OperationCase_t>& info) { return TestCaseName(info.param.m_pszName); });

TEST_F(MapTransformTest, SetFromTransformTakesPositionOrientationAndUniformScale)
{
	CTestTransform* node = AddTransform("node", Vector(0, 0, 0));
	// The transform carries one scale number, which is spread over the three axes: 2 becomes (2,
	// 2, 2).
	node->SetFromTransform(CTransform(Vector(1, 2, 3), 2.0f, AnglesToQuaternion(QAngle(0, 90, 0))));

	ExpectVectorNear(node->GetOrigin(), Vector(1, 2, 3));
	EXPECT_NEAR(node->GetAngles().y, 90.0f, 1e-2f);
	ExpectVectorNear(node->GetScales(), Vector(2, 2, 2));
}

// Queries ------------------------------------------------------------------------------------------------------------------

namespace
{
// What a node answers for a scale mode. The expected value is a set of bits: 3 without scaling, 4
// more for uniform scaling and 8 more for scaling per axis, so mode 2 gives 3 + 4 + 8 = 15.
struct CapabilityCase_t
{
	int32 m_nMode;
	bool m_bAll;
	int32 m_nExpected;
	bool m_bHidesScales;
	bool m_bHidesUniformScale;
};

// Mode 0 hides both scale attributes, mode 1 shows the uniform one and mode 2 the one per axis.
// The flag for several nodes changes the capabilities but not what is hidden.
const CapabilityCase_t s_CapabilityCases[] = {
	{0, false, 3, true, true},
	{1, false, 7, true, false},
	{2, false, 15, false, true},
	// Several nodes together: the scale mode is not consulted.
	{0, true, 15, true, true},
	{1, true, 15, true, false},
};
} // namespace

TEST_F(MapTransformTest, CapabilitiesAndShownScaleAttributesFollowTheScaleMode)
{
	CTestTransform* node = AddTransform("node", Vector(0, 0, 0));
	for (const CapabilityCase_t& c : s_CapabilityCases)
	{
		// All rows share one test, so the trace tells which row a failure belongs to.
		SCOPED_TRACE(::testing::Message() << "mode " << c.m_nMode << " all " << c.m_bAll);
		// The same node serves every row, so the answers must be worked out from the mode on each
		// call and not remembered.
		node->m_nScaleMode = c.m_nMode;
		EXPECT_EQ(node->GetTransformCapabilities(c.m_bAll), c.m_nExpected);
		EXPECT_EQ(node->HidesScales(), c.m_bHidesScales);
		EXPECT_EQ(node->HidesUniformScale(), c.m_bHidesUniformScale);
	}
}

TEST_F(MapTransformTest, ClassIdentity)
{
	// Makes a node that is not added to the document; the file and line passed in are kept on it
	// as its place of creation.
	CMapNode* node = CMapTransform::CreateNode(m_pDoc->GetFileId(), "made", __FILE__, 42);
	ASSERT_NE(node, nullptr);
	EXPECT_STREQ(node->GetCreationFile(), __FILE__);
	EXPECT_EQ(node->GetCreationLine(), 42);
	EXPECT_STREQ(node->GetMapClassName(), "CMapTransform");
	EXPECT_STREQ(node->GetDescription(), "Transform");
	EXPECT_STREQ(CMapTransform::GetClassInfo().GetBaseClassName(), "CMapNode");

	const struct
	{
		// Element type names, which for the bases lack the leading C that the map class names
		// have. An unrelated type gives -1, and IsA() is true just where the depth is not
		// negative.
		const char* m_pszType;
		int m_nDepth;
	} chain[] = {{"CMapTransform", 0}, {"MapNode", 1}, {"MapPoint", 2}, {"MapAtom", 3}, {"DmElement", 4},
		{"CMapBox", -1}};
	for (const auto& link : chain)
	{
		const CUtlSymbolLarge type = g_pDataModel->GetSymbol(link.m_pszType);
		EXPECT_EQ(node->GetInheritanceDepth(type), link.m_nDepth) << link.m_pszType;
		EXPECT_EQ(node->IsA(type), link.m_nDepth >= 0) << link.m_pszType;
	}
	EXPECT_TRUE(node->IsKindOfMapClassByName("cmaptransform"));
	EXPECT_FALSE(node->IsKindOfMapClassByName("CMapNode"));
	EXPECT_TRUE(node->IsKindOfMapClass("CMapTransform"));
	// The walk over map classes ends at CMapTransform. CMapNode is reported as the base class name
	// above but does not count as a kind.
	EXPECT_FALSE(node->IsKindOfMapClass("CMapNode"));
	EXPECT_EQ(node->GetScaleMode(), 2);
	// The node never joined the document, so the test has to destroy it itself.
	g_pDataModel->DestroyElement(node->GetHandle());
}

TEST_F(MapTransformTest, RestoringABaselinePostsOneUpdateOnlyWhenSomethingChanged)
{
	CTestTransform* node = AddTransform("node", Vector(0, 0, 0));
	// Captures the placement at this moment, with the node at zero and unturned.
	ITransformationBaseline* baseline = node->CreateTransformationBaseline();
	ASSERT_NE(baseline, nullptr);

	// Nothing has changed since the capture, so restoring must stay silent. The same baseline is
	// restored again below, so a restore does not use it up.
	node->RestoreTransformationBaseline(baseline);
	EXPECT_TRUE(node->m_PostedUpdates.empty());

	node->SetOrigin(Vector(5, 0, 0));
	node->SetAngles(QAngle(0, 45, 0));
	// Removes the updates posted by the two setters, so that the last check counts the restore
	// alone.
	node->m_PostedUpdates.clear();
	node->RestoreTransformationBaseline(baseline);
	ExpectVectorNear(node->GetOrigin(), Vector(0, 0, 0));
	ExpectAnglesNear(node->GetAngles(), QAngle(0, 0, 0));
	// Origin and angles both go back, but in one step with one notification.
	EXPECT_EQ(node->m_PostedUpdates, std::vector<int32>{MAPNODE_NOTIFY_TRANSFORMED});
	// The baseline belongs to the caller that created it, not to the node.
	delete baseline;
}
