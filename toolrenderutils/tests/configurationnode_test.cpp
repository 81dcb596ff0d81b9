// Configuration nodes: creation under a parent, the hooks they answer from it, their placement by attach mode and
// target, pose parents, target cycles, and removal.
#include <toolrenderutils/modelconfig.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/toolmodelinstance/configurationnode.h>

#include <logtestsupport/logcapture.h>
#include <modeltestsupport/testinstancehost.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>

#include <mathlib/transform.h>
#include <plinth0/globalsymbol.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
using modeltest::CTestInstanceHost;

// The translation of a 3x4 matrix is its fourth column.
Vector Origin(const matrix3x4_t& m)
{
	return Vector(m[0][3], m[1][3], m[2][3]);
}

// The tolerance is needed because turning by 90 degrees in floating point leaves small remainders
// where exact zeros are expected.
void ExpectVector(const Vector& actual, const Vector& expected)
{
	EXPECT_NEAR(actual.x, expected.x, 1e-4f);
	EXPECT_NEAR(actual.y, expected.y, 1e-4f);
	EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

// A parent on a two-bone model at (100, 0, 0) whose host point "head" lies at (1, 2, 3), turned 90 degrees about x.
class ConfigNodeTest : public testing::Test
{
protected:
	void SetUp() override
	{
		SetToolResourceSystem(&m_Resources);
		// One description serves both models, with only the name changed in between, so the hat
		// has the bone "root" too. The placement cases use that bone as a target point.
		modeltest::TestModelDesc_t desc;
		desc.m_Name = "models/hero.zmdl";
		desc.m_Bones = {"root"};
		m_pHero = modeltest::MakeTestModel(desc, modeltest::SharedTestMaterials());
		desc.m_Name = "models/hat.zmdl";
		m_pHat = modeltest::MakeTestModel(desc, modeltest::SharedTestMaterials());
		m_hHero = m_Resources.Add("models/hero.zmdl", m_pHero.get(), true);
		m_hHat = m_Resources.Add("models/hat.zmdl", m_pHat.get(), true);
		m_pParent = std::make_unique<CTestInstanceHost>();
		// With the sets switched off, the parent's list holds only what a test attaches itself, so
		// target indexes can be counted from the order of the Attach calls.
		m_pParent->Init(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS, nullptr);
		m_pParent->SetModel(m_hHero);
		// Moves the parent 100 along x, so the head at (1, 2, 3) lies at (101, 2, 3) in the world
		// and a result in the wrong space shows at once.
		m_pParent->m_World[0][3] = 100.0f;
		PoseTransform_t head;
		head.m_vPosition = Vector(1.0f, 2.0f, 3.0f);
		TransformFromAxisAngle(head, Vector(1.0f, 0.0f, 0.0f), 90.0f);
		// The position is assigned again after the rotation is made, so it holds whatever that
		// call writes into the transform.
		head.m_vPosition = Vector(1.0f, 2.0f, 3.0f);
		m_pParent->m_Points["head"] = head;
	}
	void TearDown() override
	{
		// Nodes made here without an attached-model set are the test's to remove.
		while (!m_pParent->GetAttachedInstances().IsEmpty())
			RemoveAttachedInstance(m_pParent.get(), m_pParent->GetAttachedInstances().Tail(), true);
		// The parent is destroyed while its descriptions and models are still alive and before the
		// resource system is reset.
		m_pParent.reset();
		SetToolResourceSystem(nullptr);
	}

	// A node keeps a pointer to its description, so each one is allocated separately: references
	// stay valid while the vector grows, and a test can change a description later and have the
	// node follow it.
	ModelConfigAttachedModel_t& Describe(int32 mode, int32 target, const char* point = "head")
	{
		m_Descriptions.push_back(std::make_unique<ModelConfigAttachedModel_t>());
		ModelConfigAttachedModel_t& description = *m_Descriptions.back();
		description.m_sModel = "models/hat.zmdl";
		description.m_nAttachMode = mode;
		description.m_nTargetIndex = target;
		description.m_sTargetPoint = point;
		return description;
	}
	// The new node goes to the end of the parent's list. Its index there is the number that other
	// descriptions use as their target.
	CToolModelInstance_ConfigNode* Attach(const ModelConfigAttachedModel_t& description)
	{
		return CToolModelInstance_ConfigNode::Create(m_pParent.get(), m_pParent.get(), m_hHat, &description);
	}

	CTestToolResources m_Resources;
	std::unique_ptr<CModel> m_pHero;
	std::unique_ptr<CModel> m_pHat;
	ToolResourceHandle_t m_hHero = nullptr;
	ToolResourceHandle_t m_hHat = nullptr;
	std::vector<std::unique_ptr<ModelConfigAttachedModel_t>> m_Descriptions;
	// Declared after the descriptions and models it depends on, so it is destroyed before them.
	std::unique_ptr<CTestInstanceHost> m_pParent;
};

TEST_F(ConfigNodeTest, CreationInitialisesTheNodeWithItsSettingsAndAppendsItToTheParent)
{
	ModelConfigAttachedModel_t& description = Describe(MODEL_CONFIG_ATTACH_TO_POINT, -1);
	description.m_Settings.m_bHasMaterialGroup = true;
	description.m_Settings.m_sMaterialGroup = "gold";
	description.m_Settings.m_bHasBodyGroupChoices = true;
	description.m_Settings.m_BodyGroupChoices.Set(MakeGlobalSymbol("brim"), 2);
	description.m_Settings.m_bHasTintColor = true;
	const uint8 tint[4] = {10, 20, 30, 255};
	std::memcpy(description.m_Settings.m_TintColor, tint, 4);
	// Taken just before the node is made: creating it may notify the parent exactly once, however
	// many settings the description carries.
	const int32 changes = m_pParent->m_nChanges;

	CToolModelInstance_ConfigNode* node = Attach(description);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->GetFlags(), 0x43u);
	EXPECT_EQ(node->GetModelHandle(), m_hHat);
	EXPECT_EQ(node->GetParent(), m_pParent.get());
	EXPECT_EQ(node->GetElement(), &description);
	ASSERT_EQ(m_pParent->GetAttachedInstances().Count(), 1);
	EXPECT_EQ(m_pParent->GetAttachedInstances()[0], node);
	EXPECT_EQ(m_pParent->m_nChanges, changes + 1);
	const CModelState* applied = node->GetAppliedGroupConfig();
	EXPECT_STREQ(applied->m_sMaterialGroup.Get(), "gold");
	EXPECT_EQ(applied->m_BodyGroupChoices.GetChoice(MakeGlobalSymbol("brim")), 2);
	uint32 word = 0;
	applied->GetStateWord(word);
	uint32 expected = 0;
	// Packed with the same copy as the stored colour, so the comparison holds for either byte
	// order.
	std::memcpy(&expected, tint, 4);
	EXPECT_EQ(word, expected);

	// The parent's flag 0x20 is handed on.
	CTestInstanceHost passing;
	passing.Init(TOOL_MODEL_INSTANCE_NO_ATTACHED_MODEL_SETS | TOOL_MODEL_INSTANCE_PASS_TO_CONFIG_NODES, nullptr);
	CToolModelInstance_ConfigNode* passed =
		CToolModelInstance_ConfigNode::Create(&passing, &passing, m_hHat, &description);
	// This is the usual 0x43 with 0x20 added.
	EXPECT_EQ(passed->GetFlags(), 0x63u);
	// TearDown only clears the nodes of the fixture's parent, so the node on this local host has
	// to be removed before the host goes out of scope.
	RemoveAttachedInstance(&passing, passed, true);
}

TEST_F(ConfigNodeTest, NodesAnswerTheirParentsHooks)
{
	CToolModelInstance_ConfigNode* node = Attach(Describe(MODEL_CONFIG_ATTACH_TO_POINT, -1));
	// The parent is changed after the node exists, so these answers must be fetched from it at
	// each call and not copied at creation.
	m_pParent->m_nLod = 2;
	m_pParent->m_bForceHelper = true;
	EXPECT_EQ(node->GetLodLevel(), 2);
	EXPECT_TRUE(node->ForceAnimationHelper());
	EXPECT_TRUE(node->ShouldDraw());
	node->SetVisible(false);
	EXPECT_FALSE(node->ShouldDraw());
	// The node's own visibility is restored first, so the last check can fail only through the
	// parent. A node draws when both it and its parent do.
	node->SetVisible(true);
	m_pParent->m_bDraw = false;
	EXPECT_FALSE(node->ShouldDraw());
	// A full rebuild rebuilds the parent; a plain one nothing.
	const int32 count = m_pParent->GetChangeCount();
	node->Rebuild(false);
	EXPECT_EQ(m_pParent->GetChangeCount(), count);
	node->Rebuild(true);
	EXPECT_EQ(m_pParent->GetChangeCount(), count + 1);
}

// One placement case: the description's mode, target and offset, and where the node's origin lands in the world.
struct PlacementCase_t
{
	const char* m_pWhat;
	int32 m_nMode;
	// -1 stands for the host; other values index the parent's attached instances.
	int32 m_nTarget;
	const char* m_pPoint;
	Vector m_vOffset;
	Vector m_vOrigin;
};

TEST_F(ConfigNodeTest, NodesArePlacedByAttachModeTargetAndOffset)
{
	// A first node at the head (its own offset (0, 0, 5)) that the cases with target 0 build on.
	ModelConfigAttachedModel_t& first = Describe(MODEL_CONFIG_ATTACH_TO_POINT, -1);
	// The turn by 90 degrees takes (0, 0, 5) to (0, -5, 0), so this node lands at (1, 2 - 5, 3) =
	// (1, -3, 3) in the parent's space, or (101, -3, 3) in the world.
	first.m_vOffset = Vector(0.0f, 0.0f, 5.0f);
	// Attached before the loop so that it takes index 0, the target of the later cases.
	Attach(first);
	// Head at (1, 2, 3) turned 90 degrees about x: its local z is the world's -y.
	const PlacementCase_t cases[] = {
		{"at the host's point, offset along its local z", MODEL_CONFIG_ATTACH_TO_POINT, -1, "head", Vector(0, 0, 10),
			Vector(101, -8, 3)},
		{"no offset", MODEL_CONFIG_ATTACH_TO_POINT, -1, "head", Vector(0, 0, 0), Vector(101, 2, 3)},
		// Target 5 of 2 attached instances: relative to the identity.
		{"target out of range", MODEL_CONFIG_ATTACH_TO_POINT, 5, "head", Vector(0, 0, 10), Vector(100, 0, 10)},
		{"keeping the host's transform", MODEL_CONFIG_KEEP_TARGET_TRANSFORM, -1, "head", Vector(0, 0, 10),
			Vector(100, 0, 10)},
		// The first node is at (1, -3, 3) turned; its root bone is at its origin.
		{"at a bone of the first node", MODEL_CONFIG_ATTACH_TO_POINT, 0, "root", Vector(0, 0, 10),
			Vector(101, -13, 3)},
		{"keeping the first node's transform", MODEL_CONFIG_KEEP_TARGET_TRANSFORM, 0, "head", Vector(0, 0, 10),
			Vector(101, -13, 3)},
		// Following a pose takes the target's placement as it is: no offset.
		{"following the first node's pose", MODEL_CONFIG_FOLLOW_TARGET_POSE, 0, "head", Vector(0, 0, 10),
			Vector(101, -3, 3)},
		{"following the parent's pose", MODEL_CONFIG_FOLLOW_TARGET_POSE, -1, "head", Vector(0, 0, 10),
			Vector(100, 0, 0)},
		{"an unknown mode", 7, -1, "head", Vector(0, 0, 10), Vector(100, 0, 10)},
	};
	for (const PlacementCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		// For the first case the offset (0, 0, 10) turns into (0, -10, 0), giving (1, -8, 3)
		// beside the parent and (101, -8, 3) in the world. When the host's transform is kept there
		// is no turn, and the same offset simply adds 10 to z. An unknown mode is expected to
		// behave like that too.
		ModelConfigAttachedModel_t& description = Describe(c.m_nMode, c.m_nTarget, c.m_pPoint);
		description.m_vOffset = c.m_vOffset;
		CToolModelInstance_ConfigNode* node = Attach(description);
		matrix3x4_t world;
		node->GetWorldTransform(world);
		ExpectVector(Origin(world), c.m_vOrigin);
		// Removed in every round, so the list again holds only the first node and the next case
		// starts under the same conditions.
		RemoveAttachedInstance(m_pParent.get(), node, true);
	}
}

TEST_F(ConfigNodeTest, OnlyNodesThatFollowAPoseHaveAPoseParent)
{
	CToolModelInstance_ConfigNode* first = Attach(Describe(MODEL_CONFIG_ATTACH_TO_POINT, -1));
	CToolModelInstance_ConfigNode* parentPose = Attach(Describe(MODEL_CONFIG_FOLLOW_TARGET_POSE, -1));
	CToolModelInstance_ConfigNode* targetPose = Attach(Describe(MODEL_CONFIG_FOLLOW_TARGET_POSE, 0));
	// An index outside the list gives no pose parent; it does not fall back to the host.
	CToolModelInstance_ConfigNode* outOfRange = Attach(Describe(MODEL_CONFIG_FOLLOW_TARGET_POSE, 5));
	EXPECT_EQ(first->GetPoseParent(), nullptr);
	EXPECT_EQ(parentPose->GetPoseParent(), m_pParent.get());
	EXPECT_EQ(targetPose->GetPoseParent(), first);
	EXPECT_EQ(outOfRange->GetPoseParent(), nullptr);
	EXPECT_FALSE(first->InheritFlexFromParent());
	// Index 1 is the description behind parentPose, since Describe appends in call order. The node
	// already exists, so it must read the flag from the description when asked.
	m_Descriptions[1]->m_bInheritFlex = true;
	EXPECT_TRUE(parentPose->InheritFlexFromParent());
}

TEST_F(ConfigNodeTest, TargetsThatLeadBackToTheirNodePlaceItAtTheParentWithOneWarning)
{
	// Node 0 targets node 1 and node 1 targets node 0.
	ModelConfigAttachedModel_t& a = Describe(MODEL_CONFIG_KEEP_TARGET_TRANSFORM, 1);
	ModelConfigAttachedModel_t& b = Describe(MODEL_CONFIG_ATTACH_TO_POINT, 0, "root");
	// The offsets make the fallback visible: a node placed at the parent without its offset is at
	// (100, 0, 0), with it at (100, 0, 10).
	a.m_vOffset = b.m_vOffset = Vector(0.0f, 0.0f, 10.0f);
	CToolModelInstance_ConfigNode* first = Attach(a);
	CToolModelInstance_ConfigNode* second = Attach(b);
	// A third node targets the cycle without being part of it: its chain leads into the loop.
	CToolModelInstance_ConfigNode* third = Attach(Describe(MODEL_CONFIG_KEEP_TARGET_TRANSFORM, 0));
	testsupport::CLogCapture log;
	matrix3x4_t world;
	// The first node is asked twice. Four queries but three log lines show that each node warns
	// once, even when it is still caught in the loop.
	for (CToolModelInstance_ConfigNode* node : {first, second, third, first})
	{
		node->GetWorldTransform(world);
		ExpectVector(Origin(world), Vector(100.0f, 0.0f, 0.0f));
	}
	EXPECT_EQ(log.m_Lines.size(), 3u);
	EXPECT_TRUE(log.Has("attachment targets lead back to it"));
	// Broken up, the nodes are placed again (and may warn again later).
	a.m_nTargetIndex = -1;
	first->GetWorldTransform(world);
	ExpectVector(Origin(world), Vector(100.0f, 0.0f, 10.0f));
}

TEST_F(ConfigNodeTest, RemovingANodeThatIsNotAttachedChangesNothing)
{
	CToolModelInstance_ConfigNode* node = Attach(Describe(MODEL_CONFIG_ATTACH_TO_POINT, -1));
	CTestInstanceHost stranger;
	const int32 changes = m_pParent->m_nChanges;
	// The answer is 1 when the instance is not in the list and 0 when it was removed. Only the
	// second case may notify the parent.
	EXPECT_EQ(RemoveAttachedInstance(m_pParent.get(), &stranger, false), 1);
	EXPECT_EQ(m_pParent->GetAttachedInstances().Count(), 1);
	EXPECT_EQ(m_pParent->m_nChanges, changes);
	EXPECT_EQ(RemoveAttachedInstance(m_pParent.get(), node, false), 0);
	EXPECT_TRUE(m_pParent->GetAttachedInstances().IsEmpty());
	EXPECT_EQ(m_pParent->m_nChanges, changes + 1);
}
} // namespace
