// Poses, flex weights, attachment transforms and eye attributes of tool model instances: where a pose comes from
// (override, pose parent, host, animation or bind pose), its completion by pose constraints, flex weights from an
// override, a parent or the animation, the attachment cache, pose-parent cycles, and the eye attributes.
#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/modellib/bonelist.h>
#include <toolrenderutils/toolmodelinstance/namedweightmap.h>

#include <modeltestsupport/testposeconstraints.h>
#include <logtestsupport/logcapture.h>

#include <keyvalues3/keyvalues3.h>

#include <cmath>
#include <string>
#include <vector>

using modeltest::At;
using modeltest::CTestModelInstance;
using modeltest::TransformsNear;

namespace
{
struct ExpectedBone_t
{
	const char* m_pBone;
	PoseTransform_t m_Transform;
};

// The bind pose of the instance test model.
const std::vector<ExpectedBone_t> kBindPose = {{"root", At(0, 0, 0)}, {"spine", At(0, 0, 10)},
	{"head", At(0, 0, 20, 90)}, {"eyeball_l", At(1, 3, 22, 90)}, {"eyeball_r", At(-1, 3, 22, 90)}};

// A host pose that moves the spine 5 along x and turns it 90: without constraints the head and the eyes keep their
// places relative to it (head 10 above the spine, eyes at (3, -1, 2) and (3, 1, 2) in the head's frame).
const std::vector<ExpectedBone_t> kSpineMoved = {{"root", At(0, 0, 0)}, {"spine", At(5, 0, 10, 90)},
	{"head", At(5, 0, 20, 180)}, {"eyeball_l", At(2, 1, 22, 180)}, {"eyeball_r", At(2, -1, 22, 180)}};
} // namespace

class ToolModelInstancePoseTest : public ToolModelInstanceTest
{
protected:
	::testing::AssertionResult PoseIs(CBaseToolsModelInstance& instance, bool current,
		const std::vector<ExpectedBone_t>& expected)
	{
		int32 count = 0;
		const PoseTransform_t* pose = instance.GetPoseTransforms(current, &count);
		if (!pose || count != Model().GetBoneCount())
			return ::testing::AssertionFailure() << "pose of " << count << " bones";
		for (const ExpectedBone_t& bone : expected)
		{
			const ::testing::AssertionResult near = TransformsNear(pose[Bone(bone.m_pBone)], bone.m_Transform);
			if (!near)
				return ::testing::AssertionFailure() << bone.m_pBone << ": " << near.message();
		}
		return ::testing::AssertionSuccess();
	}
	CBonePoseSet m_HostPose;
};

TEST_F(ToolModelInstancePoseTest, WithNothingDrivingItBothPosesAreTheBindPose)
{
	CTestModelInstance instance(0, m_hModel);
	EXPECT_TRUE(PoseIs(instance, false, kBindPose));
	EXPECT_TRUE(PoseIs(instance, true, kBindPose));

	CBaseToolsModelInstance empty;
	int32 count = 7;
	EXPECT_EQ(empty.GetPoseTransforms(true, &count), nullptr);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(empty.GetFlexWeights(&count), nullptr);
	EXPECT_EQ(count, 0);
}

TEST_F(ToolModelInstancePoseTest, AnOverrideWinsAndIsTakenOnlyWhenThePoseIsDirty)
{
	CTestModelInstance instance(0, m_hModel);
	EXPECT_TRUE(PoseIs(instance, true, kBindPose));
	const PoseTransform_t overrides[2] = {At(1, 1, 1), At(2, 2, 2, 45)};
	instance.SetPoseOverride(overrides, 2);
	EXPECT_TRUE(PoseIs(instance, true, kBindPose)) << "not dirty: no effect yet";
	instance.MarkPoseDirty();
	// Bones past the override's end take the identity.
	const std::vector<ExpectedBone_t> overridden = {{"root", At(1, 1, 1)}, {"spine", At(2, 2, 2, 45)},
		{"head", At(0, 0, 0)}, {"eyeball_l", At(0, 0, 0)}, {"eyeball_r", At(0, 0, 0)}};
	EXPECT_TRUE(PoseIs(instance, true, overridden));
	EXPECT_TRUE(PoseIs(instance, false, kBindPose)) << "the base pose is left as it was";

	const PoseTransform_t changed[2] = {At(3, 3, 3), At(4, 4, 4)};
	instance.SetPoseOverride(changed, 2);
	EXPECT_TRUE(PoseIs(instance, true, overridden)) << "same size, not dirty: no effect yet";
	instance.Update(0.1f, true, 1, nullptr, nullptr, 0);
	EXPECT_TRUE(PoseIs(instance, true, {{"root", At(3, 3, 3)}, {"spine", At(4, 4, 4)}, {"head", At(0, 0, 0)}}));
}

TEST_F(ToolModelInstancePoseTest, AHostPoseMovesTheBonesItNamesAndTheirChildren)
{
	CTestModelInstance instance(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	m_HostPose.Set("spine", At(5, 0, 10, 90));
	instance.SetHostPose(&m_HostPose);
	EXPECT_TRUE(PoseIs(instance, true, kSpineMoved));
	EXPECT_TRUE(PoseIs(instance, false, kSpineMoved));

	// A new serial makes the pose follow; the same serial keeps it.
	m_HostPose.Set("root", At(0, 0, 1));
	EXPECT_TRUE(PoseIs(instance, true, kSpineMoved)) << "serial unchanged";
	instance.SetHostPose(&m_HostPose);
	int32 count = 0;
	const PoseTransform_t* pose = instance.GetPoseTransforms(true, &count);
	ASSERT_NE(pose, nullptr);
	EXPECT_TRUE(TransformsNear(pose[Bone("root")], At(0, 0, 1)));
	EXPECT_TRUE(TransformsNear(pose[Bone("spine")], At(5, 0, 10, 90))) << "a named bone keeps its model-space place";

	// Without flag 0x10 the host is not asked.
	CTestModelInstance plain(0, m_hModel);
	plain.SetHostPose(&m_HostPose);
	EXPECT_TRUE(PoseIs(plain, true, kBindPose));
}

TEST_F(ToolModelInstancePoseTest, PoseConstraintsCompleteAHostPose)
{
	// Node 1 (the head) follows node 0 (the spine) 5 units along the spine's z with its rotation.
	modeltest::CTestPoseConstraintSet constraints;
	constraints.m_RestTransforms = {At(0, 0, 10), At(0, 0, 20, 90)};
	constraints.m_NodeNameTokens = {CUtlStringToken("spine"), CUtlStringToken("head")};
	constraints.m_nCopyEnd = 2;
	constraints.m_nFirstSimulatedNode = 1;
	PoseConstraintOffsetFollow_t follow;
	follow.m_nOrigin = 0;
	follow.m_nTarget = 1;
	follow.m_vOffset = Vector(0, 0, 5);
	constraints.m_OffsetFollows.push_back(follow);
	ToolModelTestPhysicsData_t physics{1, true, &constraints.Get()};
	Model().m_pPhysicsData = CToolModelTestPhysics::Data(physics);

	CTestModelInstance instance(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	ASSERT_TRUE(instance.HoldsPhysicsData());
	m_HostPose.Set("spine", At(5, 0, 10, 90));
	instance.SetHostPose(&m_HostPose);
	// The spine as given; the head from the constraint: (5, 0, 10) + 5 along z, the spine's rotation; the eyes follow
	// the moved head with their bind offsets (3, -1, 2) and (3, 1, 2); the root keeps its place.
	const std::vector<ExpectedBone_t> completed = {{"root", At(0, 0, 0)}, {"spine", At(5, 0, 10, 90)},
		{"head", At(5, 0, 15, 90)}, {"eyeball_l", At(6, 3, 17, 90)}, {"eyeball_r", At(4, 3, 17, 90)}};
	EXPECT_TRUE(PoseIs(instance, true, completed));
	EXPECT_TRUE(PoseIs(instance, false, completed));

	// A bone named with a zero rotation comes out unrotated.
	m_HostPose.Set("spine", PoseTransform_t(Vector(5, 0, 10), 1.0f, Quaternion(0, 0, 0, 0)));
	instance.SetHostPose(&m_HostPose);
	int32 count = 0;
	const PoseTransform_t* pose = instance.GetPoseTransforms(true, &count);
	ASSERT_NE(pose, nullptr);
	EXPECT_TRUE(TransformsNear(pose[Bone("spine")], At(5, 0, 10)));
	EXPECT_TRUE(TransformsNear(pose[Bone("head")], At(5, 0, 15)));
}

TEST_F(ToolModelInstancePoseTest, ApplyPoseConstraintsNeedsAConstraintSetWithNodeNames)
{
	PoseTransform_t pose[5];
	EXPECT_FALSE(ApplyPoseConstraints(nullptr, g_IdentityTransform, 5, pose, nullptr));
	EXPECT_FALSE(ApplyPoseConstraints(&Model(), g_IdentityTransform, 5, pose, nullptr)) << "no physics data";
	ToolModelTestPhysicsData_t physics{1, true, nullptr};
	Model().m_pPhysicsData = CToolModelTestPhysics::Data(physics);
	EXPECT_FALSE(ApplyPoseConstraints(&Model(), g_IdentityTransform, 5, pose, nullptr)) << "no constraint set";
	CPoseConstraintSet unnamed;
	unnamed.m_nNodeCount = 1;
	physics.m_pConstraints = &unnamed;
	EXPECT_FALSE(ApplyPoseConstraints(&Model(), g_IdentityTransform, 5, pose, nullptr)) << "no node names";

	// With a set and no bones marked, every bone follows its parent from its local transform: the pose is kept.
	modeltest::CTestPoseConstraintSet empty;
	empty.m_RestTransforms = {At(0, 0, 0)};
	empty.m_NodeNameTokens = {CUtlStringToken("nothing")};
	physics.m_pConstraints = &empty.Get();
	for (int i = 0; i < 5; ++i)
		pose[i] = kBindPose[size_t(i)].m_Transform;
	EXPECT_TRUE(ApplyPoseConstraints(&Model(), g_IdentityTransform, 5, pose, nullptr));
	for (int i = 0; i < 5; ++i)
		EXPECT_TRUE(TransformsNear(pose[i], kBindPose[size_t(i)].m_Transform)) << i;
}

TEST_F(ToolModelInstancePoseTest, AChildTakesItsPoseParentsPoseByBoneName)
{
	CTestModelInstance parent(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	m_HostPose.Set("spine", At(5, 0, 10, 90));
	parent.SetHostPose(&m_HostPose);
	CTestModelInstance child(0, m_hModel);
	child.m_pPoseParent = &parent;
	EXPECT_TRUE(PoseIs(child, true, kSpineMoved));

	// The parent's pose changes: its checksum is new, so the child follows without being marked.
	m_HostPose.Set("spine", At(0, 0, 10));
	parent.SetHostPose(&m_HostPose);
	EXPECT_TRUE(PoseIs(child, true, kBindPose));
}

TEST_F(ToolModelInstancePoseTest, PoseParentsInACycleKeepTheirBasePoseWithOneWarning)
{
	CTestModelInstance a(0, m_hModel);
	CTestModelInstance b(0, m_hModel);
	CTestModelInstance follower(0, m_hModel);
	a.m_pPoseParent = &b;
	b.m_pPoseParent = &a;
	follower.m_pPoseParent = &a;
	a.m_bInheritFlex = b.m_bInheritFlex = true;
	testsupport::CLogCapture log;
	for (int frame = 0; frame < 3; ++frame)
	{
		a.Update(0.1f, true, 0, nullptr, nullptr, 0);
		b.Update(0.1f, true, 0, nullptr, nullptr, 0);
		follower.Update(0.1f, true, 0, nullptr, nullptr, 0);
		EXPECT_TRUE(PoseIs(a, true, kBindPose));
		EXPECT_TRUE(PoseIs(b, true, kBindPose));
		EXPECT_TRUE(PoseIs(follower, true, kBindPose)) << "outside the cycle: it takes a's base pose";
		int32 count = 0;
		ASSERT_NE(a.GetFlexWeights(&count), nullptr);
		EXPECT_EQ(count, 3);
	}
	int warnings = 0;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
		warnings += line.m_Severity == LS_WARNING && line.m_Text.find("pose parents lead back") != std::string::npos;
	EXPECT_EQ(warnings, 2) << "one for each instance on the cycle";

	// Broken up, the cycle is forgotten.
	b.m_pPoseParent = nullptr;
	a.Update(0.1f, true, 0, nullptr, nullptr, 0);
	EXPECT_TRUE(PoseIs(a, true, kBindPose));
}

TEST_F(ToolModelInstancePoseTest, TheAnimationHelpersBufferGivesTheCurrentPoseAndFlexWeights)
{
	CTestModelInstance instance(0, m_hModel);
	modeltest::CTestAnimationHelper helper;
	// Local transforms: the spine turned 90 in place, everything else as bound.
	std::vector<PoseTransform_t> locals = {At(0, 0, 0), At(0, 0, 10, 90), At(0, 0, 10, 90), At(3, -1, 2), At(3, 1, 2)};
	helper.SetPose(&Model(), locals, {0.5f, 0.25f, 1.0f});
	instance.SetAnimationHelper(&helper);
	instance.MarkPoseDirty();
	instance.MarkFlexDirty();
	// Head at the spine + 10 along z, turned 90 + 90; eyes at (3, -1, 2) and (3, 1, 2) turned 180: (-3, 1, 2) and
	// (-3, -1, 2) from the head.
	EXPECT_TRUE(PoseIs(instance, true,
		{{"spine", At(0, 0, 10, 90)}, {"head", At(0, 0, 20, 180)}, {"eyeball_l", At(-3, 1, 22, 180)},
			{"eyeball_r", At(-3, -1, 22, 180)}}));
	EXPECT_TRUE(PoseIs(instance, false, kBindPose));
	int32 count = 0;
	const float* weights = instance.GetFlexWeights(&count);
	ASSERT_EQ(count, 3);
	EXPECT_EQ(weights[0], 0.5f);
	EXPECT_EQ(weights[1], 0.25f);
	EXPECT_EQ(weights[2], 1.0f);

	// Root motion of explicit steps places the root.
	matrix3x4_t motion;
	SetIdentityMatrix3x4(motion);
	motion.SetColumn(3, Vector(0, 7, 0));
	instance.SetRootMotion(motion, true);
	instance.MarkPoseDirty();
	EXPECT_TRUE(PoseIs(instance, true, {{"root", At(0, 7, 0)}, {"spine", At(0, 7, 10, 90)}}));
	instance.SetAnimationHelper(nullptr);
}

TEST_F(ToolModelInstancePoseTest, FlexOverridesAreCutOrPadded)
{
	CTestModelInstance instance(0, m_hModel);
	struct Case_t
	{
		std::vector<float> m_Override;
		std::vector<float> m_Expected;
	};
	const Case_t cases[] = {
		{{}, {0, 0, 0}},
		{{0.5f, 0.25f}, {0.5f, 0.25f, 0}},
		{{0.1f, 0.2f, 0.3f, 0.4f}, {0.1f, 0.2f, 0.3f}},
		{{0.7f, 0.8f, 0.9f}, {0.7f, 0.8f, 0.9f}},
	};
	for (const Case_t& c : cases)
	{
		instance.SetFlexOverride(c.m_Override.data(), int32(c.m_Override.size()));
		instance.MarkFlexDirty();
		int32 count = 0;
		const float* weights = instance.GetFlexWeights(&count);
		ASSERT_EQ(count, 3);
		EXPECT_EQ(std::vector<float>(weights, weights + 3), c.m_Expected) << c.m_Override.size();
	}
}

TEST_F(ToolModelInstancePoseTest, InheritedFlexWeightsStayWhileTheParentsAreUnchanged)
{
	CTestModelInstance parent(0, m_hModel);
	const float given[3] = {0.1f, 0.2f, 0.3f};
	parent.SetFlexOverride(given, 3);
	CTestModelInstance child(0, m_hModel);
	child.m_pPoseParent = &parent;
	child.m_bInheritFlex = true;
	int32 count = 0;
	const float* weights = child.GetFlexWeights(&count);
	ASSERT_EQ(count, 3);
	EXPECT_EQ(std::vector<float>(weights, weights + 3), std::vector<float>({0.1f, 0.2f, 0.3f}));

	// The frame update marks the weights dirty; the parent's are unchanged, so the child keeps them (it would
	// otherwise fall back to zeros: it has no animation of its own).
	child.Update(0.1f, true, 0, nullptr, nullptr, 0);
	ASSERT_TRUE(child.IsFlexDirty());
	weights = child.GetFlexWeights(&count);
	EXPECT_EQ(std::vector<float>(weights, weights + 3), std::vector<float>({0.1f, 0.2f, 0.3f}));

	// New parent weights are taken at once.
	const float changed[3] = {0.9f, 0.8f, 0.7f};
	parent.SetFlexOverride(changed, 3);
	parent.MarkFlexDirty();
	weights = child.GetFlexWeights(&count);
	EXPECT_EQ(std::vector<float>(weights, weights + 3), std::vector<float>({0.9f, 0.8f, 0.7f}));

	// A rebuild empties the weights; the parent's unchanged ones come back.
	child.Rebuild(false);
	weights = child.GetFlexWeights(&count);
	EXPECT_EQ(std::vector<float>(weights, weights + 3), std::vector<float>({0.9f, 0.8f, 0.7f}));

	// Once it stops inheriting, the child's own source (none: zeros) takes over.
	child.m_bInheritFlex = false;
	child.MarkFlexDirty();
	weights = child.GetFlexWeights(&count);
	EXPECT_EQ(std::vector<float>(weights, weights + 3), std::vector<float>({0, 0, 0}));
}

TEST_F(ToolModelInstancePoseTest, AttachmentTransformsFollowThePose)
{
	CTestModelInstance instance(TOOL_MODEL_INSTANCE_HOST_POSE, m_hModel);
	struct Case_t
	{
		int32 m_nAttachment;
		bool m_bFound;
		PoseTransform_t m_Bind;
		PoseTransform_t m_Moved;
	};
	// mouth: the head's frame + (2, 0, 0); chest: the spine's + (0, 0, 1) turned 90.
	const Case_t cases[] = {
		{0, true, At(0, 2, 20, 90), At(3, 0, 20, 180)},
		{1, true, At(0, 0, 11, 90), At(5, 0, 11, 180)},
		{-1, false, At(0, 0, 0), At(0, 0, 0)},
		{2, false, At(0, 0, 0), At(0, 0, 0)},
	};
	for (const Case_t& c : cases)
	{
		PoseTransform_t out = At(9, 9, 9);
		EXPECT_EQ(instance.GetAttachmentTransform(c.m_nAttachment, out), c.m_bFound) << c.m_nAttachment;
		EXPECT_TRUE(TransformsNear(out, c.m_Bind)) << c.m_nAttachment;
	}
	// The cache is recomputed once a pose read has seen the new pose.
	m_HostPose.Set("spine", At(5, 0, 10, 90));
	instance.SetHostPose(&m_HostPose);
	instance.GetPoseTransforms(true);
	for (const Case_t& c : cases)
	{
		PoseTransform_t out;
		EXPECT_EQ(instance.GetAttachmentTransform(c.m_nAttachment, out), c.m_bFound) << c.m_nAttachment;
		EXPECT_TRUE(TransformsNear(out, c.m_Moved)) << c.m_nAttachment;
	}
}

namespace
{
RenderVectorValue_t Vec(float x, float y, float z)
{
	return RenderVectorValue_t::FromFloats(x, y, z, 0.0f);
}

::testing::AssertionResult VectorAttributeIs(const CBaseToolsModelInstance& instance, const char* name,
	const RenderVectorValue_t& expected)
{
	const RenderVectorValue_t* value =
		instance.GetRenderParameterBlock().Vectors().Find(CUtlStringToken(name).GetHashCode());
	if (!value)
		return ::testing::AssertionFailure() << name << " not set";
	for (int i = 0; i < 4; ++i)
	{
		if (std::abs(value->Float(i) - expected.Float(i)) > 1e-5f)
			return ::testing::AssertionFailure() << name << "[" << i << "] is " << value->Float(i);
	}
	return ::testing::AssertionSuccess();
}

const int32* IntAttribute(const CBaseToolsModelInstance& instance, const char* name)
{
	return instance.GetRenderParameterBlock().Ints().Find(CUtlStringToken(name).GetHashCode());
}
} // namespace

TEST_F(ToolModelInstancePoseTest, EyeAttributesComeFromTheEyeBonesBindPose)
{
	CTestModelInstance instance(0, m_hModel);
	// Both eyes are turned 90: forward (0, 1, 0), up (0, 0, 1); their indices in the body mesh's own bone list.
	EXPECT_TRUE(VectorAttributeIs(instance, "eyeball_bind_l_forward", Vec(0, 1, 0)));
	EXPECT_TRUE(VectorAttributeIs(instance, "eyeball_bind_l_up", Vec(0, 0, 1)));
	EXPECT_TRUE(VectorAttributeIs(instance, "eyeball_bind_l_pos", Vec(1, 3, 22)));
	EXPECT_TRUE(VectorAttributeIs(instance, "eyeball_bind_r_forward", Vec(0, 1, 0)));
	EXPECT_TRUE(VectorAttributeIs(instance, "eyeball_bind_r_pos", Vec(-1, 3, 22)));
	ASSERT_NE(IntAttribute(instance, "eyeball_bone_l_index"), nullptr);
	EXPECT_EQ(*IntAttribute(instance, "eyeball_bone_l_index"), 3);
	ASSERT_NE(IntAttribute(instance, "eyeball_bone_r_index"), nullptr);
	EXPECT_EQ(*IntAttribute(instance, "eyeball_bone_r_index"), 4);
	// The model has no eye target.
	EXPECT_EQ(instance.GetRenderParameterBlock().Vectors().Find(CUtlStringToken("eye_target_pos").GetHashCode()),
		nullptr);
	EXPECT_EQ(IntAttribute(instance, "eye_target_bone_index"), nullptr);
}

TEST_F(ToolModelInstancePoseTest, TheEyeDataListNamesOtherEyeBones)
{
	// Root bones at the origin: lid_l, ball_L, ball_r (mesh bone indices 0, 1, 2).
	modeltest::TestModelDesc_t desc;
	desc.m_Name = "models/eyes.zmdl";
	desc.m_Bones = {"lid_l", "ball_L", "ball_r"};
	std::unique_ptr<CModel> eyes = modeltest::MakeTestModel(desc, m_Materials);
	eyes->m_pKeyValues = new KeyValues3();
	eyes->m_pKeyValues->SetToEmptyTable();
	KeyValues3* list = eyes->m_pKeyValues->FindOrCreateMember("eye_data_list");
	list->SetToEmptyArray();
	for (const char* bone : {"lid_l", "ball_L", "missing_l", "ball_r"})
		list->ArrayAddToTail()->SetMemberString("bonename", bone);
	ToolResource_t* handle = m_Resources.Add("models/eyes.zmdl", eyes.get(), true);

	CTestModelInstance instance(0, handle);
	// The later of two left eyes wins; an entry without a bone is skipped although its name fits.
	ASSERT_NE(IntAttribute(instance, "eyeball_bone_l_index"), nullptr);
	EXPECT_EQ(*IntAttribute(instance, "eyeball_bone_l_index"), 1);
	ASSERT_NE(IntAttribute(instance, "eyeball_bone_r_index"), nullptr);
	EXPECT_EQ(*IntAttribute(instance, "eyeball_bone_r_index"), 2);
	EXPECT_TRUE(VectorAttributeIs(instance, "eyeball_bind_l_forward", Vec(1, 0, 0)));

	// Without the right eye's entry (and no "eyeball_r" bone) a rebuild writes no right eye: what was written stays.
	list->RemoveArrayElements(3, 1);
	instance.Rebuild(false);
	ASSERT_NE(IntAttribute(instance, "eyeball_bone_r_index"), nullptr);
	EXPECT_EQ(*IntAttribute(instance, "eyeball_bone_r_index"), 2);
	CTestModelInstance fresh(0, handle);
	EXPECT_EQ(IntAttribute(fresh, "eyeball_bone_r_index"), nullptr);
	EXPECT_EQ(fresh.GetRenderParameterBlock().Vectors().Find(CUtlStringToken("eyeball_bind_r_pos").GetHashCode()),
		nullptr);
	EXPECT_NE(IntAttribute(fresh, "eyeball_bone_l_index"), nullptr);
}
