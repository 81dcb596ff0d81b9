// Bones of a model: per-bone reads and their defaults, the bone map, the bind pose as transforms and matrices, and
// model-space transforms from a pose buffer.
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/posebufferview.h>

#include <modeltestsupport/testmodels.h>

#include <modeltestsupport/transformchecks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Three bones: root, arm under root, hand under arm; locals set directly.
void FillTestSkeleton(CModel& model, const std::vector<int16>& parents)
{
	// The arrays run in parallel with the bone index as the common key, so each pass must append
	// to every one of them. There are four names, which limits parents to four entries.
	ModelSkeleton_t& skeleton = model.m_Skeleton;
	const char* names[] = {"root", "arm", "hand", "tip"};
	for (size_t i = 0; i < parents.size(); ++i)
	{
		skeleton.m_Names.AddToTail(CUtlString(names[i]));
		skeleton.m_Parents.AddToTail(parents[i]);
		skeleton.m_BoundingRadii.AddToTail(float(i) + 0.5f);
		// Each bone gets its own bit: 0x80 for bone 0, 0x100 for bone 1, 0x200 for bone 2. A read
		// from the wrong bone therefore gives a different value.
		skeleton.m_Flags.AddToTail(0x80u << i);
		skeleton.m_Positions.AddToTail(Vector(float(i + 1), 0.0f, 0.0f));
		skeleton.m_Rotations.AddToTail(modeltest::RotationAboutZ(90.0f));
		// Only bone 1 is scaled, so in a chain the factor 2 first appears at the arm and is
		// inherited by the hand.
		skeleton.m_Scales.AddToTail(i == 1 ? 2.0f : 1.0f);
		// Lookup by name goes through this map and not through m_Names, so clearing a stored name
		// later does not stop the bone from being found.
		skeleton.m_BoneMap.Insert(CUtlStringToken(names[i]), uint16(i));
	}
}

TEST(ModelBones, ReadsAndTheirDefaultsOutOfRange)
{
	CModel model;
	FillTestSkeleton(model, {-1, 0, 1});
	// Leaves the map entry for "hand" in place, which is why LookupBone("HAND") further down still
	// returns 2.
	model.m_Skeleton.m_Names[2] = CUtlString();
	EXPECT_EQ(model.GetBoneCount(), 3);
	EXPECT_STREQ(model.GetBoneName(1), "arm");
	EXPECT_STREQ(model.GetBoneName(2), "") << "a null stored name";
	// An index out of range on either side reads as "root", unlike a bone in range with a null
	// name, which reads as an empty string.
	EXPECT_STREQ(model.GetBoneName(-1), "root");
	EXPECT_STREQ(model.GetBoneName(3), "root");
	EXPECT_EQ(model.GetBoneParent(2), 1);
	EXPECT_EQ(model.GetBoneParent(3), -1);
	// The nonzero start, and then the (2, 0, 0) left by bone 1, show that the read out of range
	// writes zeros and does not leave the output alone.
	Vector position(9, 9, 9);
	model.GetBoneLocalPosition(position, 1);
	EXPECT_EQ(position, Vector(2, 0, 0));
	model.GetBoneLocalPosition(position, 5);
	EXPECT_EQ(position, Vector(0, 0, 0));
	EXPECT_EQ(model.GetBoneLocalRotation(-1), Quaternion());
	EXPECT_EQ(model.GetBoneLocalScale(1), 2.0f);
	// The default scale is 1, not 0, so composing with it changes nothing; the position default of
	// zero and the identity rotation are neutral in the same way.
	EXPECT_EQ(model.GetBoneLocalScale(-5), 1.0f);
	EXPECT_EQ(model.GetBoneBoundingRadius(2), 2.5f);
	EXPECT_EQ(model.GetBoneBoundingRadius(3), 0.0f);
	EXPECT_EQ(model.GetBoneFlags(1), 0x100u);
	EXPECT_EQ(model.GetBoneFlags(3), 0u);
	EXPECT_EQ(model.LookupBone("HAND"), 2) << "case-blind token";
	EXPECT_EQ(model.LookupBone("leg"), -1);
	// LookupBone accepts a name or a token; the cast selects the name form for the null pointer.
	EXPECT_EQ(model.LookupBone(static_cast<const char*>(nullptr)), -1);
	EXPECT_EQ(model.LookupBone(CUtlStringToken("arm")), 1);
	EXPECT_EQ(model.GetBoneRun(0), nullptr) << "no remapping tables";
}

TEST(ModelBones, BindPoseComposesEachBoneUnderItsParentOrTheRoot)
{
	CModel model;
	FillTestSkeleton(model, {-1, 0, 1});
	const PoseTransform_t root(Vector(10, 0, 0), 1.0f, Quaternion());
	PoseTransform_t out[3];
	model.BuildBindPoseTransforms(root, 3, out);
	PoseTransform_t expected[3];
	for (int i = 0; i < 3; ++i)
	{
		const PoseTransform_t local(model.m_Skeleton.m_Positions[i], model.m_Skeleton.m_Scales[i],
			model.m_Skeleton.m_Rotations[i]);
		// Taking the previous element as the parent is right only for this chain, where bone i
		// hangs under bone i - 1. It also needs the loop to run upwards, so that the parent is
		// finished first.
		expected[i] = ComposeTransforms(i == 0 ? root : expected[i - 1], local);
	}
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(modeltest::TransformsNear(out[i], expected[i])) << "bone";
	// By hand: root (11, 0, 0) turned 90; arm at 2 along root's x = +y: (11, 2, 0), scale 2, turned 180; hand at 3
	// along arm's x (-x) scaled 2: (5, 2, 0).
	EXPECT_TRUE(modeltest::TransformsNear(out[2], PoseTransform_t(Vector(5, 2, 0), 2.0f, modeltest::RotationAboutZ(270.0f)))) << "hand by hand";

	// Fewer asked than there are bones: only those are written.
	PoseTransform_t two[3] = {};
	// A marker in the element after the two requested; it must survive the call.
	two[2].m_flScale = 7.0f;
	model.BuildBindPoseTransforms(root, 2, two);
	EXPECT_EQ(two[2].m_flScale, 7.0f);
}

TEST(ModelBones, ParentThatIsNoEarlierBoneCountsAsRoot)
{
	// Bone 1 names a later bone and bone 2 one past the skeleton: neither transform exists when they are built.
	CModel model;
	// Both parent numbers are unusable: 2 is later than bone 1, and 9 is outside the three bones.
	FillTestSkeleton(model, {-1, 2, 9});
	const PoseTransform_t root(Vector(0, 0, 5), 1.0f, Quaternion());
	PoseTransform_t out[3];
	model.BuildBindPoseTransforms(root, 3, out);
	for (int i = 1; i < 3; ++i)
	{
		const PoseTransform_t local(model.m_Skeleton.m_Positions[i], model.m_Skeleton.m_Scales[i],
			model.m_Skeleton.m_Rotations[i]);
		EXPECT_TRUE(modeltest::TransformsNear(out[i], ComposeTransforms(root, local))) << "under the root";
	}

	// The same rule for pose buffers.
	PoseTransform_t locals[3] = {PoseTransform_t(Vector(1, 0, 0), 1.0f, Quaternion()),
		PoseTransform_t(Vector(0, 1, 0), 1.0f, Quaternion()), PoseTransform_t(Vector(0, 0, 1), 1.0f, Quaternion())};
	CPoseBufferView view;
	view.m_pModel = &model;
	// The view points straight at the local transforms, read as bytes, so the array has to stay
	// alive and unchanged while the view is in use.
	view.m_pBuffer = reinterpret_cast<const uint8*>(locals);
	view.m_nBoneCount = 3;
	PoseTransform_t posed[3];
	// The expected positions follow from the root at (0, 0, 5): (0, 1, 0) gives (0, 1, 5) and (0,
	// 0, 1) gives (0, 0, 6). Had bone 2 hung under another bone, that bone's offset would be added
	// too.
	EXPECT_EQ(view.BuildModelSpaceTransforms(root, 3, posed, nullptr), 3);
	EXPECT_TRUE(modeltest::TransformsNear(posed[1], PoseTransform_t(Vector(0, 1, 5), 1.0f, Quaternion()))) << "pose under the root";
	EXPECT_TRUE(modeltest::TransformsNear(posed[2], PoseTransform_t(Vector(0, 0, 6), 1.0f, Quaternion()))) << "pose under the root";
}

TEST(ModelBones, BindPoseMatricesFoldTheScaleIntoTheRotationColumns)
{
	CModel model;
	FillTestSkeleton(model, {-1, 0, 1});
	const PoseTransform_t root(Vector(1, 2, 3), 1.0f, Quaternion());
	PoseTransform_t transforms[3];
	model.BuildBindPoseTransforms(root, 3, transforms);
	matrix3x4_t matrices[2];
	// Starts at bone 1 and converts two, writing from element 0 of the output. Matrix b thus
	// belongs to bone b + 1, which the comparison below allows for.
	model.BuildBindPoseMatrices(root, 1, 2, matrices);
	for (int b = 0; b < 2; ++b)
	{
		const matrix3x4_t expected = modeltest::TransformMatrix(transforms[b + 1]);
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(matrices[b][r][c], expected[r][c], 1e-4f) << b << " " << r << " " << c;
		}
	}
	// Bone 1 carries scale 2: its axes are twice as long.
	EXPECT_NEAR(std::sqrt(matrices[0][0][0] * matrices[0][0][0] + matrices[0][1][0] * matrices[0][1][0]), 2.0f, 1e-5f);

	// Asking past the skeleton converts only the bones that exist.
	matrix3x4_t past[4];
	SetIdentityMatrix3x4(past[3]);
	// Four matrices are asked for but the skeleton has three bones, so this changed translation in
	// the last one must come through untouched.
	past[3][0][3] = 42.0f;
	model.BuildBindPoseMatrices(root, 0, 4, past);
	EXPECT_EQ(past[3][0][3], 42.0f);

	// From a root matrix with scale 3: the transform's scale is the largest axis length.
	matrix3x4_t rootMatrix = modeltest::TransformMatrix(PoseTransform_t(Vector(1, 2, 3), 3.0f, modeltest::RotationAboutZ(30.0f)));
	matrix3x4_t fromMatrix[3], fromTransform[3];
	// Both routes describe the same root, once as a matrix and once as a transform, and must agree
	// for all bones. The tolerance is 1e-3 here, against 1e-4 above, as this route has to get
	// scale and rotation back out of the matrix.
	model.BuildBindPoseMatricesFromMatrix(rootMatrix, 3, fromMatrix);
	model.BuildBindPoseMatrices(PoseTransform_t(Vector(1, 2, 3), 3.0f, modeltest::RotationAboutZ(30.0f)), 0, 3, fromTransform);
	for (int b = 0; b < 3; ++b)
	{
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				EXPECT_NEAR(fromMatrix[b][r][c], fromTransform[b][r][c], 1e-3f) << b << " " << r << " " << c;
		}
	}
}

TEST(ModelBones, PoseBufferTransformsFollowTheMaskAndTheBonesHeld)
{
	CModel model;
	FillTestSkeleton(model, {-1, 0, 1});
	PoseTransform_t locals[3] = {PoseTransform_t(Vector(1, 0, 0), 1.0f, Quaternion()),
		PoseTransform_t(Vector(0, 1, 0), 2.0f, Quaternion()), PoseTransform_t(Vector(0, 0, 1), 1.0f, Quaternion())};
	CPoseBufferView view;
	view.m_pModel = &model;
	view.m_pBuffer = reinterpret_cast<const uint8*>(locals);
	// The array holds three transforms but the view admits to two, so the request for three is cut
	// to two and element 2 keeps its marker.
	view.m_nBoneCount = 2;
	const PoseTransform_t root(Vector(0, 0, 0), 1.0f, Quaternion());
	PoseTransform_t out[3];
	out[2] = PoseTransform_t(Vector(7, 7, 7), 1.0f, Quaternion());
	EXPECT_EQ(view.BuildModelSpaceTransforms(root, 3, out, nullptr), 2) << "only the bones the buffer holds";
	EXPECT_TRUE(modeltest::TransformsNear(out[1], PoseTransform_t(Vector(1, 1, 0), 2.0f, Quaternion()))) << "arm";
	EXPECT_EQ(out[2].m_vPosition, Vector(7, 7, 7));

	view.m_nBoneCount = 3;
	// Bit b of the mask stands for bone b, so 0x5 leaves out the arm, which is the hand's parent.
	const uint32 mask = 0x5; // bones 0 and 2
	// A bone left out is not computed, but its output is still read as a parent: the hand becomes
	// (0, 0, 9) + (0, 0, 1) = (0, 0, 10). Whoever masks out a parent must therefore have a usable
	// transform in its place beforehand.
	out[1] = PoseTransform_t(Vector(0, 0, 9), 1.0f, Quaternion());
	// The result is 3 although only two bones are written, so it counts the bones covered and not
	// the bits set in the mask.
	EXPECT_EQ(view.BuildModelSpaceTransforms(root, 3, out, &mask), 3);
	EXPECT_EQ(out[1].m_vPosition, Vector(0, 0, 9)) << "masked out";
	EXPECT_TRUE(modeltest::TransformsNear(out[2], PoseTransform_t(Vector(0, 0, 10), 1.0f, Quaternion()))) << "from the arm as it was";
}
} // namespace
