// Attachments of a model: handles, names and influences, and the transforms ComputeAttachmentTransforms blends from
// the bones, the root and each influence's offset and rotation.
#include <toolrenderutils/modellib/model.h>

#include <modeltestsupport/transformchecks.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// One influence as a test case writes it. AddTestAttachment splits it over two records: bone and
// weight go to the attachment entry, offset and rotation to the attachment's data.
struct AttachmentTestInfluence_t
{
	int32 m_nBone;
	float m_flWeight;
	Vector m_vOffset;
	Quaternion m_Rotation;
};

// Appends one attachment, whose handle is its index plus one, so the first added answers to handle
// 1. A negative slot means "same as the index". The influences are written by index with no bound
// check here, so a case must keep to as many as the entry and its data have room for.
void AddTestAttachment(CModel& model, const char* name, const std::vector<AttachmentTestInfluence_t>& influences,
	bool ignoreRotation = false, int slot = -1)
{
	auto* data = new ModelAttachmentData_t;
	// Data and entry are appended together, so both lists share one index;
	// HandlesNamesAndInfluences counts on that when it clears the name of the second attachment
	// through m_AttachmentData[1].
	model.m_AttachmentData.AddToTail(data);
	data->m_Name = name;
	data->m_nInfluenceCount = uint8(influences.size());
	data->m_bIgnoreRotation = ignoreRotation;
	ModelAttachment_t& entry = model.m_Attachments[model.m_Attachments.AddToTail()];
	entry.m_NameToken = CUtlStringToken(name);
	entry.m_pData = data;
	// The entry has already been appended, so Count() - 1 is its own index. The slot is narrowed
	// to 8 bits, which still holds the 200 used for the stray attachment.
	entry.m_nOutputSlot = uint8(slot >= 0 ? slot : model.m_Attachments.Count() - 1);
	for (size_t i = 0; i < influences.size(); ++i)
	{
		entry.m_nInfluenceBones[i] = influences[i].m_nBone;
		entry.m_flInfluenceWeights[i] = influences[i].m_flWeight;
		data->m_vInfluenceOffsets[i] = influences[i].m_vOffset;
		data->m_InfluenceRotations[i] = influences[i].m_Rotation;
		// Values start at 100 so that a real read of influence 0 (100) can't be mistaken for the 0
		// reported when the data is absent.
		data->m_nInfluenceValues[i] = 100u + uint32(i);
	}
}

TEST(ModelAttachments, HandlesNamesAndInfluences)
{
	CModel model;
	AddTestAttachment(model, "muzzle", {{3, 1.0f, Vector(1, 2, 3), modeltest::RotationAboutZ(90.0f)}});
	AddTestAttachment(model, "grip", {{kAttachmentBoneRoot, 1.0f, Vector(0, 0, 0), Quaternion()}});
	// Clears only the stored name. The token in the entry stays, so the lookup of "GRIP" below
	// still succeeds while GetAttachmentName gives an empty string.
	model.m_AttachmentData[1]->m_Name = CUtlString();
	EXPECT_EQ(model.GetAttachmentCount(), 2);
	// Starts at a value neither lookup should give, so both the hit (2) and the miss (0) must
	// really be written. Handles start at 1, which leaves 0 free to mean "not found".
	AttachmentHandle_t handle = 9;
	model.LookupAttachmentByToken(handle, CUtlStringToken("GRIP"));
	EXPECT_EQ(handle, 2);
	model.LookupAttachmentByToken(handle, CUtlStringToken("eyes"));
	EXPECT_EQ(handle, 0);
	EXPECT_EQ(CModel::AttachmentIndexToHandle(0), 1);
	EXPECT_EQ(CModel::AttachmentHandleToIndex(2), 1);
	EXPECT_STREQ(model.GetAttachmentName(1), "muzzle");
	EXPECT_STREQ(model.GetAttachmentName(2), "") << "unnamed";
	EXPECT_EQ(model.GetAttachmentInfluenceBone(1, 0), 3);
	PoseTransform_t influence;
	uint32 value = 0;
	model.GetAttachmentInfluence(influence, 1, 0, &value);
	EXPECT_EQ(influence.m_vPosition, Vector(1, 2, 3));
	EXPECT_EQ(influence.m_flScale, 1.0f);
	EXPECT_EQ(influence.m_orientation, modeltest::RotationAboutZ(90.0f));
	EXPECT_EQ(value, 100u);
}

TEST(ModelAttachments, AnAttachmentWithoutItsDataHasAnInfluenceAtRest)
{
	CModel model;
	// The entry is built by hand instead of through AddTestAttachment, because that helper would
	// also attach a data record.
	ModelAttachment_t& entry = model.m_Attachments[model.m_Attachments.AddToTail()];
	entry.m_NameToken = CUtlStringToken("bare");
	entry.m_nInfluenceBones[0] = 0;
	// Position, scale and rotation all differ from the identity, and the value below is not 0, so
	// the checks pass only if every output is overwritten.
	PoseTransform_t influence(Vector(7, 7, 7), 4.0f, modeltest::RotationAboutZ(90.0f));
	uint32 value = 55;
	model.GetAttachmentInfluence(influence, 1, 0, &value);
	EXPECT_TRUE(modeltest::TransformsNear(influence, g_IdentityTransform));
	EXPECT_EQ(value, 0u);
	EXPECT_STREQ(model.GetAttachmentName(1), "");
}

TEST(ModelAttachments, TransformsFromBonesRootAndInfluences)
{
	// The root moves, scales and turns, while both bones have scale 1, so a result built on the
	// wrong base shows up in more than one component.
	const PoseTransform_t root(Vector(10, 0, 0), 2.0f, modeltest::RotationAboutZ(90.0f));
	const PoseTransform_t bones[2] = {PoseTransform_t(Vector(0, 5, 0), 1.0f, Quaternion()),
		PoseTransform_t(Vector(0, 0, 4), 1.0f, modeltest::RotationAboutZ(180.0f))};
	const Quaternion turn = modeltest::RotationAboutZ(90.0f);
	struct Case_t
	{
		const char* m_pName;
		// A lone influence counts in full whatever its weight: the root case has weight 0 and the
		// bone case 0.3, yet neither result is scaled by it. Weights matter once there are two, as
		// in 0.25 * (0, 5, 0) + 0.75 * (0, 0, 4) = (0, 1.25, 3).
		std::vector<AttachmentTestInfluence_t> m_Influences;
		// Only the resulting rotation is dropped. The bone's rotation still turns the offset: bone
		// 1 is turned 180, so (1, 0, 0) becomes (-1, 0, 0) and the position is (-1, 0, 4), with or
		// without the flag.
		bool m_bIgnoreRotation;
		// Passes a null bone array. The influence is then composed with the identity, so the
		// result is its own offset and rotation.
		bool m_bNoBones;
		PoseTransform_t m_Expected;
	};
	const Case_t cases[] = {
		{"no influence is the root", {}, false, false, root},
		// R ∘ (offset, rotation): (10, 0, 0) + 2 * rotate90 (1, 0, 0) = (10, 2, 0).
		{"one influence on the root", {{kAttachmentBoneRoot, 0.0f, Vector(1, 0, 0), turn}}, false, false,
			PoseTransform_t(Vector(10, 2, 0), 2.0f, modeltest::RotationAboutZ(180.0f))},
		{"one influence on a bone", {{1, 0.3f, Vector(1, 0, 0), turn}}, false, false,
			PoseTransform_t(Vector(-1, 0, 4), 1.0f, modeltest::RotationAboutZ(270.0f))},
		{"bones missing: the identity", {{1, 1.0f, Vector(1, 0, 0), turn}}, false, true,
			PoseTransform_t(Vector(1, 0, 0), 1.0f, turn)},
		// Both contributions turn by 180 (identity ∘ 180, 180 ∘ identity), so the blend does too.
		{"weighted bones", {{0, 0.25f, Vector(0, 0, 0), modeltest::RotationAboutZ(180.0f)}, {1, 0.75f, Vector(0, 0, 0), Quaternion()}},
			false, false, PoseTransform_t(Vector(0, 1.25f, 3), 1.0f, modeltest::RotationAboutZ(180.0f))},
		{"rotation ignored", {{1, 1.0f, Vector(1, 0, 0), turn}}, true, false,
			PoseTransform_t(Vector(-1, 0, 4), 1.0f, Quaternion())},
		{"no bone alone takes the root's place with scale 1", {{kAttachmentBoneNone, 1.0f, Vector(5, 5, 5), turn}},
			false, false, PoseTransform_t(Vector(10, 0, 0), 1.0f, root.m_orientation)},
		// No bone adds only its weight to the scale.
		{"no bone beside a bone", {{kAttachmentBoneNone, 0.5f, Vector(5, 5, 5), turn}, {0, 0.5f, Vector(0, 0, 0),
			Quaternion()}}, false, false, PoseTransform_t(Vector(0, 2.5f, 0), 1.0f, Quaternion())},
	};
	for (const Case_t& c : cases)
	{
		// A fresh model for each case keeps the attachment at index 0, hence in output slot 0, so
		// one output element is enough.
		CModel model;
		// The bone transforms hold one entry per bone of the model.
		model.m_Skeleton.m_Parents.SetCount(2);
		AddTestAttachment(model, "a", c.m_Influences, c.m_bIgnoreRotation);
		PoseTransform_t out[1];
		model.ComputeAttachmentTransforms(c.m_bNoBones ? nullptr : bones, root, out);
		EXPECT_TRUE(modeltest::TransformsNear(out[0], c.m_Expected)) << c.m_pName;
	}
}

TEST(ModelAttachments, InfluencesOnBonesTheModelLacksReadAsTheIdentity)
{
	// Two bones in the model; the caller's array runs further, so a read past the model's bones would find the
	// marked transform instead of failing quietly.
	const PoseTransform_t marked(Vector(50, 60, 70), 3.0f, modeltest::RotationAboutZ(180.0f));
	// The cases name bones 2, 5 and 7, all inside these eight elements, so a wrong read finds the
	// marked transform and doesn't run off the array.
	std::vector<PoseTransform_t> bones(8, marked);
	bones[0] = PoseTransform_t(Vector(0, 5, 0), 1.0f, Quaternion());
	bones[1] = PoseTransform_t(Vector(0, 0, 4), 1.0f, Quaternion());
	const Quaternion turn = modeltest::RotationAboutZ(90.0f);
	struct Case_t
	{
		const char* m_pName;
		std::vector<AttachmentTestInfluence_t> m_Influences;
		PoseTransform_t m_Expected;
	};
	const Case_t cases[] = {
		{"one influence past the bones", {{2, 1.0f, Vector(1, 0, 0), turn}}, PoseTransform_t(Vector(1, 0, 0), 1.0f, turn)},
		{"far past the bones", {{7, 1.0f, Vector(0, 0, 0), Quaternion()}}, g_IdentityTransform},
		// Half the identity at the origin, half bone 0 at (0, 5, 0).
		{"beside a real bone", {{5, 0.5f, Vector(0, 0, 0), Quaternion()}, {0, 0.5f, Vector(0, 0, 0), Quaternion()}},
			PoseTransform_t(Vector(0, 2.5f, 0), 1.0f, Quaternion())},
	};
	for (const Case_t& c : cases)
	{
		CModel model;
		model.m_Skeleton.m_Parents.SetCount(2);
		AddTestAttachment(model, "a", c.m_Influences);
		PoseTransform_t out[1];
		// The root sits at (9, 9, 9) so that falling back to the root for a missing bone would
		// shift the result; the expected fallback is the identity.
		model.ComputeAttachmentTransforms(bones.data(), PoseTransform_t(Vector(9, 9, 9), 1.0f, Quaternion()), out);
		EXPECT_TRUE(modeltest::TransformsNear(out[0], c.m_Expected)) << c.m_pName;
	}
}

TEST(ModelAttachments, ResultsGoToTheirOutputSlotsAndSlotsOutsideTheOutputAreSkipped)
{
	const PoseTransform_t root(Vector(1, 0, 0), 1.0f, Quaternion());
	CModel model;
	// The first two attachments have their slots swapped against their order, so writing by
	// attachment index would fail the checks.
	AddTestAttachment(model, "first", {}, false, 1);
	AddTestAttachment(model, "second", {{kAttachmentBoneRoot, 1.0f, Vector(0, 3, 0), Quaternion()}}, false, 0);
	// The output holds one transform per attachment; slot 200 is past it.
	AddTestAttachment(model, "stray", {}, false, 200);
	// Prefilled with a marker so that an element nobody writes can be recognised afterwards.
	std::vector<PoseTransform_t> out(3, PoseTransform_t(Vector(9, 9, 9), 1.0f, Quaternion()));
	// Null bones will do, since no attachment here names a bone. "second" becomes root (1, 0, 0)
	// plus offset (0, 3, 0) = (1, 3, 0), and "first", without influences, is the root itself.
	model.ComputeAttachmentTransforms(nullptr, root, out.data());
	EXPECT_TRUE(modeltest::TransformsNear(out[0], PoseTransform_t(Vector(1, 3, 0), 1.0f, Quaternion()))) << "second in slot 0";
	EXPECT_TRUE(modeltest::TransformsNear(out[1], root)) << "first in slot 1";
	EXPECT_EQ(out[2].m_vPosition, Vector(9, 9, 9)) << "no attachment writes slot 2";
}
} // namespace
