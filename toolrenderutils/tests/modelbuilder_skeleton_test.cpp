// The skeleton of a model build record: bones merged from meshes, explicit lists and physics parts, marks, parents
// (loops cut), the bone order, flex controllers and the per-mesh remapping tables with their warnings.
#include <toolrenderutils/modellib/modelbuilder.h>

#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/transformchecks.h>

#include <logtestsupport/logcapture.h>
#include <meshutils/meshutilsregistrations.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
using modeltest::At;
using modeltest::RenderMeshRef_t;
using modeltest::RotationAboutZ;
using modeltest::TestBone_t;
using modeltest::TransformsNear;

// The names come back in storage order, so index i of the result is bone i and one comparison
// checks the order of the whole skeleton.
std::vector<std::string> BoneNames(const CSkeletonBuilder& skeleton)
{
	std::vector<std::string> names;
	for (const CUtlString& name : skeleton.m_Names)
		names.push_back(name.Get());
	return names;
}

// Joins three parallel arrays that share the bone index into one transform, relative to the bone's
// parent. The index is not checked here, so the -1 that LookupBone gives for an unknown name must
// not be passed in.
PoseTransform_t StoredLocal(const CSkeletonBuilder& skeleton, int32 bone)
{
	return PoseTransform_t(skeleton.m_Positions[bone], skeleton.m_Scales[bone], skeleton.m_Rotations[bone]);
}

// A second add under a token already present returns the existing index and merges into that bone.
// Pose, scale, parent and name stay as the first call gave them, while the flags are joined and
// the radius goes from 2 to 5.
TEST(ModelSkeleton, AddingABoneTwiceKeepsItsPoseAndMergesItsMarks)
{
	CSkeletonBuilder skeleton;
	const CUtlStringToken arm("arm");
	// The flag 0x80 alone leaves the needed mark at 0. That gives the second call a mark to
	// change.
	EXPECT_EQ(skeleton.AddBone(arm, CUtlStringToken("root"), 2.0f, 0x80, Vector(1, 0, 0), Quaternion(), 1.0f, "arm"), 0);
	EXPECT_EQ(skeleton.m_NeededMarks[0], 0);
	// Everything but the token differs from the first call, so each check below can tell a kept
	// value from a replaced one. The flags join as 0x80 | 0x20 = 0xA0.
	EXPECT_EQ(skeleton.AddBone(arm, CUtlStringToken("hip"), 5.0f, 0x20, Vector(9, 9, 9), Quaternion(), 3.0f, "ARM"),
		0);
	EXPECT_EQ(skeleton.GetBoneCount(), 1);
	EXPECT_EQ(skeleton.m_BoundingRadii[0], 5.0f);
	EXPECT_EQ(skeleton.m_Flags[0], 0xA0u);
	EXPECT_EQ(skeleton.m_NeededMarks[0], 1) << "0x20 makes a bone needed";
	EXPECT_EQ(skeleton.m_Positions[0], Vector(1, 0, 0));
	EXPECT_EQ(skeleton.m_Scales[0], 1.0f);
	EXPECT_EQ(skeleton.m_ParentTokens[0], CUtlStringToken("root"));
	EXPECT_STREQ(skeleton.m_Names[0].Get(), "arm");
	EXPECT_EQ(skeleton.LookupBone(arm), 0);
	EXPECT_EQ(skeleton.LookupBone(CUtlStringToken("leg")), -1);
}

// The mesh stores inverse bind matrices in model space, while the skeleton stores each bone
// relative to its parent. The test checks that conversion and then composes the local transforms
// back into model space.
TEST(ModelSkeleton, MeshSkeletonsGiveLocalTransformsFromInverseBindMatrices)
{
	RenderMeshRef_t mesh("m");
	// The transforms listed here are in model space. For the hand, the offset from the arm is (-4,
	// 2, 1) - (0, 2, 1) = (-4, 0, 0); turned back by the arm's 90 degrees it is (0, 4, 0), and
	// divided by the arm's scale 2 it is (0, 2, 0). Its turn is 180 - 90 = 90 and its scale 2 / 2
	// = 1.
	modeltest::SetMeshSkeleton(*mesh, {{"root", nullptr, At(0, 0, 1, 90.0f)}, {"arm", "root", At(0, 2, 1, 90.0f, 2.0f),
		1.5f}, {"hand", "arm", At(-4, 2, 1, 180.0f, 2.0f)}});
	CSkeletonBuilder skeleton;
	skeleton.AddMeshSkeleton(&mesh->m_Skeleton, 0x3);
	ASSERT_EQ(skeleton.GetBoneCount(), 3);
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, 0), At(0, 0, 1, 90.0f)));
	// arm under root: 2 along root's +x (which points to +y), no turn, scale 2.
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, 1), At(2, 0, 0, 0.0f, 2.0f)));
	// hand under arm: (-4, 2, 1) is 2 units of arm space along arm's -y... arm's +x is +y: local (0, 2, 0) / 2.
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, 2), At(0, 2, 0, 90.0f, 1.0f)));
	EXPECT_EQ(skeleton.m_ParentTokens[1], CUtlStringToken("root"));
	EXPECT_EQ(skeleton.m_ParentTokens[0], CUtlStringToken());
	// The LOD mask of the mesh is kept in the flags from bit 10 up, so 0x3 becomes 0xC00 beside
	// the mark that tells where the bone came from.
	EXPECT_EQ(skeleton.m_Flags[1], uint32(MODEL_BONE_FROM_MESH) | (0x3u << 10));
	EXPECT_EQ(skeleton.m_BoundingRadii[1], 1.5f);

	// Composing the stored locals gives back each model-space transform.
	for (int32 bone = 0; bone < 3; ++bone)
	{
		matrix3x4_t modelSpace;
		// Parents are found here although ResolveParents was not called, so the walk up the chain
		// does not depend on m_Parents being filled.
		skeleton.GetBoneModelSpaceMatrix(modelSpace, bone);
		// These are the transforms given to SetMeshSkeleton above, so a change to one list has to
		// be made in the other too.
		const matrix3x4_t expected =
			modeltest::TransformMatrix(bone == 0 ? At(0, 0, 1, 90.0f) : bone == 1 ? At(0, 2, 1, 90.0f, 2.0f)
																				   : At(-4, 2, 1, 180.0f, 2.0f));
		for (int r = 0; r < 3; ++r)
		{
			// Columns 0 to 2 hold the turn and scale, column 3 the translation. The tolerance
			// allows for rounding over the inversion and the chain of products.
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(modelSpace[r][c], expected[r][c], 1e-4f) << bone << " " << r << " " << c;
		}
	}
}

// Two meshes disagree about the parent and the place of one bone. The parent is settled by
// whichever mesh comes first, the pose by whether the later mesh is used at LOD 0, and the LOD
// bits of both are joined.
TEST(ModelSkeleton, ASharedBoneKeepsTheFirstParentAndTakesTheLodZeroPose)
{
	// Mesh A (LOD 1 only): spine under root. Mesh B: spine under hip, its own placement of spine.
	RenderMeshRef_t a("a"), b("b");
	modeltest::SetMeshSkeleton(*a, {{"root", nullptr, At(0, 0, 0)}, {"spine", "root", At(0, 0, 5)}});
	modeltest::SetMeshSkeleton(*b, {{"root", nullptr, At(0, 0, 0)}, {"hip", "root", At(0, 0, 2)},
		{"spine", "hip", At(1, 0, 6)}});
	// The second mesh is tried with and without LOD 0. With 0x2 both meshes serve LOD 1 and the
	// first pose stays; with 0x1 the second mesh's pose replaces it.
	for (const uint8 lodB : {uint8(0x2), uint8(0x1)})
	{
		CSkeletonBuilder skeleton;
		skeleton.AddMeshSkeleton(&a->m_Skeleton, 0x2);
		skeleton.AddMeshSkeleton(&b->m_Skeleton, lodB);
		// The bone is looked up by name because its index depends on the order in which the two
		// meshes added their bones.
		const int32 spine = skeleton.LookupBone(CUtlStringToken("spine"));
		EXPECT_EQ(skeleton.m_ParentTokens[spine], CUtlStringToken("root")) << "the first mesh's parent is kept";
		// For the mask 0x2 this is (0x2 | 0x2) << 10 = 0x800, for 0x1 it is (0x2 | 0x1) << 10 =
		// 0xC00. The bits gather even when the pose is not taken.
		EXPECT_EQ(skeleton.m_Flags[spine] & MODEL_BONE_LOD_MASK, (0x2u | lodB) << 10);
		// With LOD 0 the pose comes from mesh B, relative to the kept parent (root): (1, 0, 6).
		const PoseTransform_t expected = lodB & 1 ? At(1, 0, 6) : At(0, 0, 5);
		EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, spine), expected)) << int(lodB);
	}
}

// The new pose must be expressed against the parent that is kept, not the one the later mesh
// names. Here that parent has to come from the bones the first mesh left in the skeleton.
TEST(ModelSkeleton, AKeptParentOutsideTheMeshIsResolvedThroughTheSkeleton)
{
	// The kept parent of "tip" (arm) is not in mesh B: B's pose of tip is taken relative to the arm already built.
	RenderMeshRef_t a("a"), b("b");
	// In this mesh the tip's local position is (1, 0, 0), so a pose that was not replaced would be
	// seen in the check at the end.
	modeltest::SetMeshSkeleton(*a, {{"arm", nullptr, At(0, 0, 3, 90.0f)}, {"tip", "arm", At(0, 1, 3, 90.0f)}});
	// The tip has no parent here. Storing its model-space place (0, 4, 3) unchanged would be wrong
	// under the kept parent.
	modeltest::SetMeshSkeleton(*b, {{"tip", nullptr, At(0, 4, 3, 90.0f)}});
	CSkeletonBuilder skeleton;
	skeleton.AddMeshSkeleton(&a->m_Skeleton, 0x2);
	skeleton.AddMeshSkeleton(&b->m_Skeleton, 0x1);
	// tip in arm space: (0, 4, 3) - (0, 0, 3) turned back by 90: (4, 0, 0).
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, 1), At(4, 0, 0)));
}

// Attachments, hitboxes and deformations each set their own flag on the bones they name, and each
// also marks those bones as needed. The marks are found by token, so an entry may name a bone that
// does not exist.
TEST(ModelSkeleton, MarksOfAttachmentsHitboxesAndDeformations)
{
	RenderMeshRef_t mesh("m");
	// Bones a to e get the indices 0 to 4 that the checks below use.
	modeltest::SetMeshSkeleton(*mesh, {{"a", nullptr, At(0, 0, 0)}, {"b", "a", At(0, 0, 1)}, {"c", "a", At(0, 0, 2)},
		{"d", "a", At(0, 0, 3)}, {"e", "a", At(0, 0, 4)}});
	MeshAttachment_t& attachment = mesh->m_Attachments[mesh->m_Attachments.AddToTail()];
	attachment.m_nInfluenceCount = 2;
	attachment.m_Influences[0].m_BoneToken = CUtlStringToken("b");
	attachment.m_Influences[1].m_BoneToken = CUtlStringToken("c");
	// A non-zero skip takes the influence out although it lies within the influence count, so c
	// must not get the attachment flag.
	attachment.m_Influences[1].m_nSkip = 1;
	MeshHitboxSet_t& set = mesh->m_HitboxSets[mesh->m_HitboxSets.AddToTail()];
	set.m_Hitboxes.AddToTail(MeshHitbox_t{CUtlString("hb"), CUtlStringToken("d"), 0});
	// No bone has this name. The entry is passed over and adds no bone, as the five marks at the
	// end show.
	set.m_Hitboxes.AddToTail(MeshHitbox_t{CUtlString("ghost"), CUtlStringToken("nobody"), 1});
	MeshDeformation_t& deformation = mesh->m_Deformations[mesh->m_Deformations.AddToTail()];
	// A bone that a deformation merely needs gets the needed mark alone; a bone it moves gets the
	// deformed flag as well.
	deformation.m_NeededBones.AddToTail(CUtlStringToken("e"));
	deformation.m_DeformedBones.AddToTail(CUtlStringToken("c"));
	CSkeletonBuilder skeleton;
	skeleton.AddMeshSkeleton(&mesh->m_Skeleton, 1);
	// The three marking calls work on bones already in the skeleton, so the mesh skeleton has to
	// be added before them.
	skeleton.MarkAttachmentBones(*mesh);
	skeleton.MarkHitboxBones(*mesh);
	skeleton.MarkDeformationBones(*mesh);
	EXPECT_TRUE(skeleton.m_Flags[1] & MODEL_BONE_ATTACHMENT);
	EXPECT_FALSE(skeleton.m_Flags[2] & MODEL_BONE_ATTACHMENT) << "a skipped influence";
	EXPECT_TRUE(skeleton.m_Flags[3] & MODEL_BONE_HITBOX);
	EXPECT_TRUE(skeleton.m_Flags[2] & MODEL_BONE_DEFORMED);
	EXPECT_FALSE(skeleton.m_Flags[4] & MODEL_BONE_DEFORMED);
	// Bone c owes its mark to the deformation, since its attachment influence was skipped. Bone a
	// stays 0 although it is the parent of the other four: marking does not climb to parents,
	// which the bone order takes care of later.
	EXPECT_EQ((std::vector<int>(skeleton.m_NeededMarks.begin(), skeleton.m_NeededMarks.end())),
		(std::vector<int>{0, 1, 1, 1, 1}));
}

// ResolveParents turns parent tokens into indices and has to leave a forest, since a loop would
// give the parent-first order no place to start.
TEST(ModelSkeleton, ParentLoopsAreCutWithAWarning)
{
	CSkeletonBuilder skeleton;
	// a -> b -> c -> a, and d under c; e names itself.
	const char* bones[][2] = {{"a", "b"}, {"b", "c"}, {"c", "a"}, {"d", "c"}, {"e", "e"}};
	// AddBone stores the parent only as a token, so a bone may name a parent that is added later,
	// or even itself.
	for (const auto& bone : bones)
		skeleton.AddBone(CUtlStringToken(bone[0]), CUtlStringToken(bone[1]), 0.0f, 0x80, Vector(0, 0, 0), Quaternion(),
			1.0f, bone[0]);
	testsupport::CLogCapture log;
	skeleton.ResolveParents();
	// Walking up from a gives a, b, c and then a again, so c, whose parent would close the loop,
	// is cut to -1. Bone d only leads to the loop and keeps its parent c at index 2. Bone e is a
	// loop of length one.
	ASSERT_EQ((std::vector<int>(skeleton.m_Parents.begin(), skeleton.m_Parents.end())),
		(std::vector<int>{1, 2, -1, 2, -1}));
	// The token is cleared together with the index, so both forms of the parent agree that the
	// bone is a root.
	EXPECT_FALSE(skeleton.m_ParentTokens[2].IsValid()) << "the cut bone is a root";
	// One line for each loop, in the order of the bones: c for the long loop, e for the bone that
	// names itself.
	ASSERT_EQ(log.m_Lines.size(), 2u);
	EXPECT_EQ(log.m_Lines[0].m_ChannelID, GetModelLibChannel());
	EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
	EXPECT_NE(log.m_Lines[0].m_Text.find("Bone c "), std::string::npos) << log.m_Lines[0].m_Text;
	EXPECT_NE(log.m_Lines[1].m_Text.find("Bone e "), std::string::npos) << log.m_Lines[1].m_Text;

	// The order then puts every parent first.
	CBoneOrderBuilder(skeleton).Apply();
	// A root passes because -1 is below any index. For the others the strict comparison demands
	// that the parent is stored earlier, so one forward pass can build transforms from parents
	// already done.
	for (int32 bone = 0; bone < skeleton.GetBoneCount(); ++bone)
		EXPECT_LT(skeleton.m_Parents[bone], bone) << bone;
}

// Bones past the limit are refused with -1 while those already stored keep working, and a skeleton
// that overflows by many bones reports it just once.
TEST(ModelSkeleton, ASkeletonPastTheLimitOfItsParentIndicesLeavesTheLaterBonesOutWithAWarning)
{
	// A chain two bones longer than 16-bit parent indices can hold: each bone hangs from the one before it.
	constexpr int32 kLimit = CSkeletonBuilder::kMaxBones;
	// The highest index that fits is 32767, the largest signed 16-bit value. The names b32767 and
	// b32768 written out below rest on this number, so the test stops here if the limit changes.
	ASSERT_EQ(kLimit, 32768);
	CSkeletonBuilder skeleton;
	testsupport::CLogCapture log;
	std::vector<int32> added;
	for (int32 i = 0; i < kLimit + 2; ++i)
	{
		const std::string name = "b" + std::to_string(i);
		const std::string parent = i > 0 ? "b" + std::to_string(i - 1) : std::string();
		// The return values are collected so that the last accepted call and the two refused ones
		// can be compared after the loop.
		added.push_back(skeleton.AddBone(CUtlStringToken(name.c_str()), CUtlStringToken(parent.c_str()), 0.0f, 0x80,
			Vector(1, 0, 0), Quaternion(), 1.0f, name.c_str()));
	}
	EXPECT_EQ(added[kLimit - 1], kLimit - 1);
	EXPECT_EQ(added[kLimit], -1);
	// This bone also hangs from one that was refused; it gets the same -1 and no further warning.
	EXPECT_EQ(added[kLimit + 1], -1);
	ASSERT_EQ(skeleton.GetBoneCount(), kLimit);
	// A refused bone must not enter the lookup either, or its token would lead to an index past
	// the arrays.
	EXPECT_EQ(skeleton.LookupBone(CUtlStringToken("b32768")), -1);
	EXPECT_EQ(skeleton.LookupBone(CUtlStringToken("b32767")), kLimit - 1);
	ASSERT_EQ(log.m_Lines.size(), 1u) << "one warning for the skeleton, not one per bone";
	EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
	// The line names the first bone that was left out.
	EXPECT_NE(log.m_Lines[0].m_Text.find("b32768"), std::string::npos) << log.m_Lines[0].m_Text;

	skeleton.ResolveParents();
	// An assertion that stops at the first mismatch keeps a broken chain from printing thousands
	// of failures.
	for (int32 bone = 0; bone < kLimit; ++bone)
		ASSERT_EQ(skeleton.m_Parents[bone], bone - 1) << bone;
}

// The same limit reached through a whole mesh skeleton: its surplus bone is dropped and the rest
// still get their flags.
TEST(ModelSkeleton, AMeshSkeletonPastTheLimitKeepsTheBonesThatFit)
{
	constexpr int32 kLimit = CSkeletonBuilder::kMaxBones;
	std::vector<TestBone_t> bones;
	// The names are sized up front because the test bones keep pointers to their characters. If
	// the vector grew during the loop the strings would move and earlier pointers would dangle.
	std::vector<std::string> names(kLimit + 1);
	// The loop includes kLimit itself, which gives 32769 bones, one more than fits.
	for (int32 i = 0; i <= kLimit; ++i)
	{
		names[i] = "m" + std::to_string(i);
		bones.push_back({names[i].c_str(), nullptr, At(1, 0, 0, 0.0f)});
	}
	RenderMeshRef_t mesh("m");
	modeltest::SetMeshSkeleton(*mesh, bones);
	CSkeletonBuilder skeleton;
	testsupport::CLogCapture log;
	skeleton.AddMeshSkeleton(&mesh->m_Skeleton, 0x1);
	ASSERT_EQ(skeleton.GetBoneCount(), kLimit);
	// The last bone that fits has its full flags, so the overflow that follows it did not cut its
	// own handling short.
	EXPECT_EQ(skeleton.m_Flags[kLimit - 1], uint32(MODEL_BONE_FROM_MESH) | (0x1u << 10));
	EXPECT_EQ(log.m_Lines.size(), 1u);
}

// Tests the eight numbers of a bone's local pose. std::isfinite is false for NaN as well as for
// both infinities, and a single bad component would spread through products into the transforms of
// the children.
bool LocalIsFinite(const CSkeletonBuilder& skeleton, int32 bone)
{
	const Vector& p = skeleton.m_Positions[bone];
	const Quaternion& q = skeleton.m_Rotations[bone];
	return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x) && std::isfinite(q.y) &&
		std::isfinite(q.z) && std::isfinite(q.w) && std::isfinite(skeleton.m_Scales[bone]);
}

// One damaged matrix entry for the parameterized test below, which runs once per value.
struct DamagedBindCase_t
{
	// The name becomes the suffix of the test's name, so it may hold letters and digits but no
	// spaces, and it must differ from the other cases.
	const char* m_pName;
	// Which entry of the arm's inverse bind matrix (row, column) or of its parent's is damaged, and with what.
	bool m_bDamageParent;
	// Rows run from 0 to 2 and columns from 0 to 3; column 3 is the translation.
	int m_nRow;
	int m_nColumn;
	float m_flValue;
};

// Holds no state; it only ties the tests to their parameter type.
class ModelSkeletonDamagedBindPose : public ::testing::TestWithParam<DamagedBindCase_t>
{
};

// A bind matrix with a value that is not finite must not reach the stored poses. The bone falls
// back to the identity relative to its parent, and a warning names it.
TEST_P(ModelSkeletonDamagedBindPose, ABoneWhoseBindMatrixIsNoNumberSitsAtItsParentWithAWarning)
{
	const DamagedBindCase_t& row = GetParam();
	RenderMeshRef_t mesh("m");
	modeltest::SetMeshSkeleton(*mesh, {{"root", nullptr, At(0, 0, 1)}, {"arm", "root", At(0, 2, 1)},
		{"hand", "arm", At(0, 5, 1)}});
	const int32 damaged = row.m_bDamageParent ? 0 : 1;
	// The damage is done after SetMeshSkeleton has filled the matrices, as that call would
	// otherwise overwrite it.
	mesh->m_Skeleton.m_Bones[damaged].m_InvBindPose[row.m_nRow][row.m_nColumn] = row.m_flValue;
	CSkeletonBuilder skeleton;
	testsupport::CLogCapture log;
	skeleton.AddMeshSkeleton(&mesh->m_Skeleton, 0x1);
	ASSERT_EQ(skeleton.GetBoneCount(), 3);
	for (int32 bone = 0; bone < 3; ++bone)
		EXPECT_TRUE(LocalIsFinite(skeleton, bone)) << bone;
	// The damaged bone rests at its parent's frame, and so does a child measured against its damaged inverse bind
	// matrix; the bone under a sound parent keeps its place.
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, damaged), g_IdentityTransform));
	// The next index is the child in either case: the hand when the arm is damaged, the arm when
	// the root is. Its local pose is computed with the parent's inverse bind matrix, so the bad
	// value gets into it too.
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, damaged + 1), g_IdentityTransform));
	if (row.m_bDamageParent)
	{
		// With the root damaged, arm and hand both have sound matrices: (0, 5, 1) - (0, 2, 1) =
		// (0, 3, 0).
		EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, 2), At(0, 3, 0)));
	}
	// More than one line is allowed because the child falls back as well. The first line belongs
	// to the damaged bone, which comes before its child.
	ASSERT_GE(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
	const std::string name = row.m_bDamageParent ? "root" : "arm";
	EXPECT_NE(log.m_Lines[0].m_Text.find("Bone " + name + " "), std::string::npos) << log.m_Lines[0].m_Text;
}

// The cases cover a NaN in the arm's translation, an infinity in one of its axes and a NaN in the
// root's matrix. The lambda replaces the default numbering of the tests with the names of the
// cases.
INSTANTIATE_TEST_SUITE_P(Entries, ModelSkeletonDamagedBindPose,
	::testing::Values(DamagedBindCase_t{"NanTranslation", false, 0, 3, std::nanf("")},
		DamagedBindCase_t{"InfiniteAxis", false, 1, 1, INFINITY},
		DamagedBindCase_t{"NanInParent", true, 2, 0, std::nanf("")}),
	[](const ::testing::TestParamInfo<DamagedBindCase_t>& info) { return std::string(info.param.m_pName); });

// For a bone that already has a pose, the fallback is that pose and not the identity: a LOD 0 mesh
// replaces it only when its own value is finite.
TEST(ModelSkeleton, ALodZeroMeshWhoseBindMatrixIsNoNumberLeavesTheSharedBonesPose)
{
	RenderMeshRef_t a("a"), b("b");
	modeltest::SetMeshSkeleton(*a, {{"root", nullptr, At(0, 0, 0)}, {"spine", "root", At(0, 0, 5)}});
	modeltest::SetMeshSkeleton(*b, {{"root", nullptr, At(0, 0, 0)}, {"spine", "root", At(1, 0, 6)}});
	b->m_Skeleton.m_Bones[1].m_InvBindPose[0][3] = std::nanf("");
	CSkeletonBuilder skeleton;
	skeleton.AddMeshSkeleton(&a->m_Skeleton, 0x2);
	// The capture begins after the first mesh, so the single line counted below comes from the
	// second.
	testsupport::CLogCapture log;
	skeleton.AddMeshSkeleton(&b->m_Skeleton, 0x1);
	const int32 spine = skeleton.LookupBone(CUtlStringToken("spine"));
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, spine), At(0, 0, 5))) << "the first mesh's pose stays";
	ASSERT_EQ(log.m_Lines.size(), 1u);
	EXPECT_NE(log.m_Lines[0].m_Text.find("Bone spine "), std::string::npos) << log.m_Lines[0].m_Text;
}

// The chain is walked here before any loop has been cut, so the walk has to notice a repeated bone
// by itself or it would not end.
TEST(ModelSkeleton, TheModelSpaceMatrixOfALoopEndsAtTheRepeatedBone)
{
	CSkeletonBuilder skeleton;
	skeleton.AddBone(CUtlStringToken("a"), CUtlStringToken("b"), 0.0f, 0, Vector(1, 0, 0), Quaternion(), 1.0f, "a");
	skeleton.AddBone(CUtlStringToken("b"), CUtlStringToken("a"), 0.0f, 0, Vector(0, 2, 0), Quaternion(), 1.0f, "b");
	matrix3x4_t out;
	skeleton.GetBoneModelSpaceMatrix(out, 0);
	// Bone a adds (1, 0, 0) and b adds (0, 2, 0). Taking a once more would give (2, 2, 0).
	EXPECT_EQ(Vector(out[0][3], out[1][3], out[2][3]), Vector(1, 2, 0)) << "a under b, then b once";
}

// The loop does not contain the bone the walk starts from, so a check against the starting bone
// alone would not end it.
TEST(ModelSkeleton, TheModelSpaceMatrixOfABoneLeadingIntoALoopTakesEveryBoneOnce)
{
	// d -> c -> b -> a -> b: the chain from d is d, c, b, a, ending where it would meet b again.
	CSkeletonBuilder skeleton;
	const char* bones[][2] = {{"a", "b"}, {"b", "a"}, {"c", "b"}, {"d", "c"}};
	// Powers of ten make each digit of the sum count the visits to one bone: 1111 means all four
	// once, while a second visit to b would give 1121.
	const float offsets[] = {1, 10, 100, 1000};
	for (int i = 0; i < 4; ++i)
		skeleton.AddBone(CUtlStringToken(bones[i][0]), CUtlStringToken(bones[i][1]), 0.0f, 0,
			Vector(offsets[i], 0, 0), Quaternion(), 1.0f, bones[i][0]);
	const float expected[] = {11, 11, 111, 1111};
	for (int32 bone = 0; bone < 4; ++bone)
	{
		matrix3x4_t out;
		skeleton.GetBoneModelSpaceMatrix(out, bone);
		// Sums of whole numbers this small are exact in a float, so no tolerance is needed.
		EXPECT_EQ(out[0][3], expected[bone]) << bones[bone][0];
	}
}

// When the bones already stand parents first and carry neither LOD bits nor needed marks,
// reordering must change nothing.
TEST(ModelBoneOrder, ParentFirstSkeletonWithoutLevelsOrNeedsKeepsItsOrder)
{
	CSkeletonBuilder skeleton;
	const char* bones[][2] = {{"root", nullptr}, {"a", "root"}, {"b", "a"}, {"c", "root"}};
	for (const auto& bone : bones)
		skeleton.AddBone(CUtlStringToken(bone[0]), CUtlStringToken(bone[1]), 0.0f, 0x80, Vector(0, 0, 0), Quaternion(),
			1.0f, bone[0]);
	skeleton.ResolveParents();
	CBoneOrderBuilder order(skeleton);
	order.Apply();
	EXPECT_EQ(BoneNames(skeleton), (std::vector<std::string>{"root", "a", "b", "c"}));
	// The order is still written out in full, one entry per bone, although it moves nothing.
	EXPECT_EQ(order.m_NewOrder.Count(), 4);
	// The flags are 0x80 alone, with nothing from bit 10 up, so no level was seen.
	EXPECT_EQ(order.m_nLodBitsSeen, 0u);
}

// The order is built in groups from a depth-first walk: the root, needed bones with their parents,
// then LOD levels from the highest bit down, then the rest. Parents, tokens, flags and the lookup
// have to move along with the bones.
TEST(ModelBoneOrder, RootNeededBonesThenHighestLevelsFirst)
{
	// Children listed before their parents; lod0 bones only in a LOD-0 mesh, lod3 only in a LOD-3 mesh; "grip" is
	// needed (an attachment names it).
	CSkeletonBuilder skeleton;
	struct Bone_t
	{
		const char* m_pName;
		const char* m_pParent;
		uint32 m_nFlags;
	};
	const Bone_t bones[] = {
		{"lod0_child", "lod0", 0x80 | (0x1 << 10)},
		{"lod0", "pelvis", 0x80 | (0x1 << 10)},
		{"lod3", "pelvis", 0x80 | (0x8 << 10)},
		{"grip", "pelvis", 0x80 | 0x20},
		{"pelvis", "root", 0x80},
		{"root", nullptr, 0x80},
		{"loose", nullptr, 0x80},
	};
	for (const Bone_t& bone : bones)
		skeleton.AddBone(CUtlStringToken(bone.m_pName), CUtlStringToken(bone.m_pParent), 1.0f, bone.m_nFlags,
			Vector(0, 0, 0), Quaternion(), 1.0f, bone.m_pName);
	// The root bone is matched without regard to case. It has to be named before the order is
	// applied, as it decides which bone leads.
	skeleton.m_pRootBoneName = "ROOT";
	skeleton.ResolveParents();
	CBoneOrderBuilder order(skeleton);
	order.Apply();
	// Depth-first: root, pelvis, lod0, lod0_child, lod3, grip, loose. The root leads; needed: grip with its parents
	// (pelvis, root); then bit 3 (lod3), then bit 0 (lod0, lod0_child); then the rest.
	EXPECT_EQ(BoneNames(skeleton),
		(std::vector<std::string>{"root", "pelvis", "grip", "lod3", "lod0", "lod0_child", "loose"}));
	// Parent indices are rewritten to the new positions: grip, lod3 and lod0 point to pelvis at 1,
	// and lod0_child at 5 points to lod0 at 4.
	EXPECT_EQ((std::vector<int>(skeleton.m_Parents.begin(), skeleton.m_Parents.end())),
		(std::vector<int>{-1, 0, 1, 1, 1, 4, -1}));
	EXPECT_EQ(skeleton.LookupBone(CUtlStringToken("lod0_child")), 5) << "the map follows the new order";
	EXPECT_EQ(skeleton.m_ParentTokens[5], CUtlStringToken("lod0"));
	// Needed bones get every level seen; parents gain the levels of their children.
	EXPECT_EQ(skeleton.m_Flags[1] & MODEL_BONE_LOD_MASK, 0x9u << 10) << "pelvis";
	// Grip came in with no LOD bits of its own; it gets 0x1 | 0x8 = 0x9 because it is needed.
	EXPECT_EQ(skeleton.m_Flags[2] & MODEL_BONE_LOD_MASK, 0x9u << 10) << "grip";
	EXPECT_EQ(order.m_nLodBitsSeen, 0x9u << 10);
}

// Each entry of the order names the old index whose value moves to that place. A bad entry must be
// found before anything is written, since a half-permuted array would no longer match the others
// of the skeleton.
TEST(ModelBoneOrder, PermutationsGiveUpOnAnEntryPastTheVector)
{
	CUtlVector<float> values;
	values.AddToTail(1.0f);
	values.AddToTail(2.0f);
	CUtlVector<int32> order;
	order.AddToTail(1);
	order.AddToTail(0);
	// The order {1, 0} turns {1, 2} into {2, 1}.
	EXPECT_TRUE(CBoneOrderBuilder::Permute(values, order));
	EXPECT_EQ(values[0], 2.0f);
	// Index 2 is one past the end of two values. The entry before it is still valid, so the checks
	// below would reveal a partial write.
	order[1] = 2;
	EXPECT_FALSE(CBoneOrderBuilder::Permute(values, order));
	EXPECT_EQ(values[0], 2.0f) << "left as it was";
	EXPECT_EQ(values[1], 1.0f);
}

// A mesh with two bones, two flex controllers and three hitboxes. The last hitbox has both a bone
// that the mesh lacks and a stored index that does not match its place in the set.
class ModelRemapTables : public ::testing::Test
{
protected:
	void SetUp() override
	{
		modeltest::SetMeshSkeleton(*m_Mesh, {{"root", nullptr, At(0, 0, 0)}, {"jaw", "root", At(0, 0, 1)}});
		for (const char* name : {"smile", "blink"})
			m_Mesh->m_FlexControllers.AddToTail(MeshFlexController_t{CUtlString(name)});
		MeshHitboxSet_t& set = m_Mesh->m_HitboxSets[m_Mesh->m_HitboxSets.AddToTail()];
		set.m_Name = "default";
		const struct
		{
			const char* m_pName;
			const char* m_pBone;
			int32 m_nIndex;
		} hitboxes[] = {{"head", "jaw", 0}, {"body", "root", 1}, {"arm", "elbow", 3}};
		// The stored indices are 0, 1 and 3 at the places 0, 1 and 2, so only the arm is out of
		// step.
		for (const auto& h : hitboxes)
			set.m_Hitboxes.AddToTail(MeshHitbox_t{CUtlString(h.m_pName), CUtlStringToken(h.m_pBone), h.m_nIndex});
	}
	RenderMeshRef_t m_Mesh{"face"};
};

// Each mesh gets one flat table that maps its own indices to those of the model: bones first, then
// flex controllers, then hitbox bones. A reader needs the mesh's counts to find where a section
// starts.
TEST_F(ModelRemapTables, BonesFlexControllersAndHitboxesOfEachMesh)
{
	RenderMeshRef_t other("other");
	// The name differs from the first mesh's blink only in case, so it must map to that controller
	// and not add a new one.
	other->m_FlexControllers.AddToTail(MeshFlexController_t{CUtlString("BLINK")});
	other->m_FlexControllers.AddToTail(MeshFlexController_t{CUtlString("frown")});
	CModelBuilder record;
	record.AddRenderMesh(m_Mesh.Get(), ~0ull, 1);
	record.AddRenderMesh(other.Get(), ~0ull, 1);
	testsupport::CLogCapture log;
	// The meshes have to be in the record by now, because this call merges the bones and flex
	// controllers of them all before it builds the tables.
	record.FinalizeSkeleton();
	// Flex controllers in model order, names compared without case.
	ASSERT_EQ(record.m_FlexControllers.Count(), 3);
	EXPECT_STREQ(record.m_FlexControllers[2]->m_Name.Get(), "frown");
	// The first table reads as bones {0, 1}, flex controllers {0, 1} and hitboxes {1, 0, -1},
	// where -1 stands for the elbow.
	ASSERT_EQ(record.m_MeshRemapTables.Count(), 2);
	// Bones root, jaw; flex smile, blink; hitboxes on jaw, root and a bone the model lacks.
	EXPECT_EQ((std::vector<int>(record.m_MeshRemapTables[0].begin(), record.m_MeshRemapTables[0].end())),
		(std::vector<int>{0, 1, 0, 1, 1, 0, -1}));
	// This mesh has neither bones nor hitboxes, so its table is just the flex section: BLINK at 1,
	// frown at 2.
	EXPECT_EQ((std::vector<int>(record.m_MeshRemapTables[1].begin(), record.m_MeshRemapTables[1].end())),
		(std::vector<int>{1, 2}));
	// Stored indices 0, 1, 3: one warning, for the third hitbox.
	ASSERT_EQ(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Lines[0].m_Text,
		"Hitbox indexing is incorrect for set default, hitbox arm. Hitboxes will not be setup properly.\n");
	EXPECT_EQ(log.m_Lines[0].m_ChannelID, GetModelLibChannel());
	// Bone 1 is the jaw, which the head hitbox names.
	EXPECT_EQ(record.m_Skeleton.m_Flags[1] & MODEL_BONE_HITBOX, uint32(MODEL_BONE_HITBOX));
}

// BuildMeshRemapTable is called directly with a controller list of the test's own, since a list
// taken from the record's meshes would always be found in the model.
TEST_F(ModelRemapTables, AFlexControllerTheModelLacksWarnsAndMapsToZero)
{
	CModelBuilder record;
	record.AddRenderMesh(m_Mesh.Get(), ~0ull, 1);
	{
		// Swallows the hitbox warning of the fixture's mesh, so that the second capture starts
		// with the line under test.
		testsupport::CLogCapture quiet;
		record.FinalizeSkeleton();
	}
	CUtlVector<MeshFlexController_t> flex;
	flex.AddToTail(MeshFlexController_t{CUtlString("blink")});
	flex.AddToTail(MeshFlexController_t{CUtlString("sneer")});
	testsupport::CLogCapture log;
	// The record holds one table so far. Index 3 makes the list grow to four.
	record.BuildMeshRemapTable(3, *m_Mesh, flex);
	ASSERT_EQ(record.m_MeshRemapTables.Count(), 4) << "the list grows to the mesh index";
	// Only the bone and flex sections are compared: bones 0 and 1, blink at 1, and 0 for the
	// unknown sneer. The hitbox entries follow after these four.
	EXPECT_EQ((std::vector<int>(record.m_MeshRemapTables[3].begin(), record.m_MeshRemapTables[3].begin() + 4)),
		(std::vector<int>{0, 1, 1, 0}));
	ASSERT_GE(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Lines[0].m_Text,
		"Trying to find a flex controller (sneer) that doesn't actually exist in the model.\n");
}

// Physics parts follow the same rule as mesh bones: a transform that is not finite still gives a
// bone, but at the identity and with a warning.
TEST(ModelBuildRecord, APhysicsPartWhoseTransformIsNoNumberAddsABoneAtItsParentWithAWarning)
{
	ModelPhysicsBoneInput_t physics;
	ModelPhysicsPart_t part;
	part.m_BoneToken = CUtlStringToken("lid");
	part.m_BoneName = "lid";
	SetIdentityMatrix3x4(part.m_ModelTransform);
	// Only the y translation is bad, so one entry is enough to reject the whole transform.
	part.m_ModelTransform[1][3] = std::nanf("");
	physics.m_Parts.AddToTail(part);
	CSkeletonBuilder skeleton;
	testsupport::CLogCapture log;
	skeleton.AddPhysicsBones(physics, false);
	ASSERT_EQ(skeleton.GetBoneCount(), 1);
	EXPECT_TRUE(TransformsNear(StoredLocal(skeleton, 0), g_IdentityTransform));
	ASSERT_EQ(log.m_Lines.size(), 1u);
	EXPECT_NE(log.m_Lines[0].m_Text.find("Bone lid "), std::string::npos) << log.m_Lines[0].m_Text;
}

// Bones come from an explicit list and from physics parts. One bone is in both sources and must be
// merged by name, with its flags joined and its first parent kept.
TEST(ModelBuildRecord, ExplicitAndPhysicsBonesJoinTheSkeleton)
{
	ModelExplicitBoneList_t explicitBones;
	explicitBones.AddToTail(ModelExplicitBone_t{CUtlString("base"), -1, 0x1});
	// The second value is the parent's index within the explicit list, so the pin hangs from the
	// base; -1 marks a root.
	explicitBones.AddToTail(ModelExplicitBone_t{CUtlString("pin"), 0, 0x2});
	ModelPhysicsBoneInput_t physics;
	ModelPhysicsPart_t part;
	part.m_BoneToken = CUtlStringToken("pin");
	part.m_BoneName = "pin";
	SetIdentityMatrix3x4(part.m_ModelTransform);
	physics.m_Parts.AddToTail(part);
	part.m_BoneToken = CUtlStringToken("flap");
	part.m_BoneName = "flap";
	// Parts name their parent by its place in the parts list, so 0 means the pin part and not bone
	// 0, which is the base.
	part.m_nParentPart = 0;
	part.m_ModelTransform[2][3] = 4.0f;
	physics.m_Parts.AddToTail(part);
	// The flap is part 1, past the count of rigid parts, and therefore gets the deformed flag that
	// the pin does not.
	physics.m_nRigidPartCount = 1;
	CModelBuilder record;
	// The record is given addresses of locals, here and for the physics bones, so both must live
	// until FinalizeSkeleton has run.
	record.m_ExplicitBoneLists.AddToTail(&explicitBones);
	record.m_pPhysicsBones = &physics;
	record.FinalizeSkeleton();
	const CSkeletonBuilder& skeleton = record.m_Skeleton;
	EXPECT_EQ(BoneNames(skeleton), (std::vector<std::string>{"base", "pin", "flap"}));
	// An explicit bone gains 0x40 beside the flags of its entry: 0x1 | 0x40 = 0x41.
	EXPECT_EQ(skeleton.m_Flags[0], 0x41u);
	EXPECT_EQ(skeleton.m_Flags[1], 0x42u | MODEL_BONE_FROM_PHYSICS | MODEL_BONE_PHYSICS_PART);
	EXPECT_EQ(skeleton.m_Flags[2], uint32(MODEL_BONE_FROM_PHYSICS | MODEL_BONE_PHYSICS_PART | MODEL_BONE_DEFORMED));
	// The pin stays under the base although its physics part has no parent.
	EXPECT_EQ((std::vector<int>(skeleton.m_Parents.begin(), skeleton.m_Parents.end())), (std::vector<int>{-1, 0, 1}));
	EXPECT_EQ(skeleton.m_Positions[2], Vector(0, 0, 4)) << "local to the parent part";
}
} // namespace
