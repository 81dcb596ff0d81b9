// Bone lists (copies of a model's skeleton, model-space transforms, overrides and pose sets) and bone pose sets
// (entries by name, checksums, dumps).
#include <toolrenderutils/modellib/bonelist.h>
#include <toolrenderutils/modellib/boneposeset.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/modelbuilder.h>

#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/transformchecks.h>

#include <logtestsupport/logcapture.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace modellib_boneposes_test
{
using modeltest::At;
using modeltest::TransformsNear;

// A list of bones given by local transform and parent.
CBoneList MakeList(const std::vector<std::pair<PoseTransform_t, int32>>& bones)
{
	CBoneList list;
	for (size_t i = 0; i < bones.size(); ++i)
	{
		BoneListEntry_t& entry = list.m_Bones[list.m_Bones.AddToTail()];
		entry.SetLocalTransform(bones[i].first);
		entry.m_nParent = bones[i].second;
		entry.m_Name = ("bone" + std::to_string(i)).c_str();
	}
	return list;
}

// The standard CRC-32 of bytes, bit by bit.
uint32 Crc32(const std::vector<uint8>& bytes)
{
	uint32 crc = 0xFFFFFFFFu;
	for (const uint8 byte : bytes)
	{
		crc ^= byte;
		for (int bit = 0; bit < 8; ++bit)
			crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
	}
	return ~crc;
}

void AppendEntryBytes(std::vector<uint8>& bytes, const char* name, const PoseTransform_t& transform)
{
	if (name)
		bytes.insert(bytes.end(), name, name + std::strlen(name) + 1);
	const auto* raw = reinterpret_cast<const uint8*>(&transform);
	bytes.insert(bytes.end(), raw, raw + 32);
}

TEST(BoneList, CopiesTheModelsSkeletonAndFindsBones)
{
	// A at (0, 0, 5) turned 90 about z; B one unit along A's x, which is model +y.
	modeltest::RenderMeshRef_t mesh("body");
	modeltest::SetMeshSkeleton(*mesh, {{"A", nullptr, At(0, 0, 5, 90)}, {"B", "A", At(0, 1, 5, 90)}});
	CModelBuilder record;
	record.AddRenderMesh(mesh.Get(), ~0ull, 255);
	const std::unique_ptr<CModel> model = modeltest::BuildTestModel("models/arm.zmdl", record);

	CBoneList list;
	ASSERT_TRUE(list.CopyFromModel(*model));
	ASSERT_EQ(list.GetCount(), 2);
	const int32 b = list.FindBone("B", true);
	ASSERT_GE(b, 0);
	EXPECT_EQ(list.FindBone("b", false), b);
	EXPECT_EQ(list.FindBone("b", true), -1);
	EXPECT_EQ(list.FindBone(nullptr, false), -1);
	EXPECT_EQ(list.m_Bones[b].m_nParent, list.FindBone("A", true));
	EXPECT_TRUE(TransformsNear(list.m_Bones[b].GetLocalTransform(), At(1, 0, 0)));
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(b), At(0, 1, 5, 90)));

	CModel empty;
	EXPECT_FALSE(list.CopyFromModel(empty));
	EXPECT_EQ(list.GetCount(), 0);
}

TEST(BoneList, ModelSpaceTransformsComposeParentsFirst)
{
	// Root at (10, 0, 0) turned 90; child 2 along the root's x (+y); grandchild scaled 2, 3 along the child's x.
	const CBoneList list = MakeList({{At(10, 0, 0, 90), -1}, {At(2, 0, 0, 90, 2.0f), 0}, {At(3, 0, 0), 1}});
	PoseTransform_t out[3];
	EXPECT_EQ(list.BuildModelSpaceTransforms(out, 3), 3);
	EXPECT_TRUE(TransformsNear(out[0], At(10, 0, 0, 90)));
	EXPECT_TRUE(TransformsNear(out[1], At(10, 2, 0, 180, 2.0f)));
	// The child's x is model -x and its scale 2: 6 units to the left.
	EXPECT_TRUE(TransformsNear(out[2], At(4, 2, 0, 180, 2.0f)));
	for (int i = 0; i < 3; ++i)
		EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(i), out[i])) << i;

	PoseTransform_t two[3];
	two[2] = At(7, 7, 7);
	EXPECT_EQ(list.BuildModelSpaceTransforms(two, 2), 2);
	EXPECT_TRUE(TransformsNear(two[2], At(7, 7, 7))) << "only n written";
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(-1), g_IdentityTransform));
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(3), g_IdentityTransform));
}

TEST(BoneList, ParentThatIsNoEarlierBoneCountsAsRoot)
{
	// Bone 0 names bone 1 and bone 1 names bone 0: a cycle, and bone 0's parent is computed after it. Bone 2 names a
	// bone past the list.
	const CBoneList list = MakeList({{At(1, 0, 0), 1}, {At(0, 2, 0), 0}, {At(0, 0, 3), 9}});
	PoseTransform_t out[3] = {At(100, 0, 0), At(100, 0, 0), At(100, 0, 0)};
	list.BuildModelSpaceTransforms(out, 3);
	EXPECT_TRUE(TransformsNear(out[0], At(1, 0, 0))) << "no read of the parent's unset transform";
	EXPECT_TRUE(TransformsNear(out[1], At(1, 2, 0)));
	EXPECT_TRUE(TransformsNear(out[2], At(0, 0, 3)));
	// The recursive walk ends at bone 0 instead of looping.
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(1), At(1, 2, 0)));
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(0), At(1, 0, 0)));
}

TEST(BoneList, ModelSpaceOverridesStoreLocalTransforms)
{
	CBoneList list = MakeList({{At(0, 0, 5, 90), -1}, {At(1, 0, 0), 0}});
	// inverse(A) ∘ (3, 4, 0): A's -90 turn maps (3, 4) to (4, -3), then 5 down.
	list.SetModelSpaceTransform(1, At(3, 4, 0));
	EXPECT_TRUE(TransformsNear(list.m_Bones[1].GetLocalTransform(), At(4, -3, -5, -90)));
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(1), At(3, 4, 0)));
	list.SetModelSpaceTransform(0, At(0, 0, 0, 0, 2.0f));
	EXPECT_TRUE(TransformsNear(list.m_Bones[0].GetLocalTransform(), At(0, 0, 0, 0, 2.0f))) << "a root takes it as is";
	const CBoneList before = list;
	list.SetModelSpaceTransform(-1, At(9, 9, 9));
	list.SetModelSpaceTransform(2, At(9, 9, 9));
	for (int i = 0; i < 2; ++i)
		EXPECT_TRUE(TransformsNear(list.m_Bones[i].GetLocalTransform(), before.m_Bones[i].GetLocalTransform()));
}

TEST(BoneList, PoseSetsOverrideTheBonesTheyName)
{
	CBoneList list = MakeList({{At(0, 0, 5, 90), -1}, {At(1, 0, 0), 0}, {At(0, 2, 0), 1}});
	CBonePoseSet set;
	set.Set("bone1", At(3, 4, 0));
	list.ApplyPoseSet(set);
	EXPECT_TRUE(TransformsNear(list.m_Bones[0].GetLocalTransform(), At(0, 0, 5, 90))) << "the root is not named";
	EXPECT_TRUE(TransformsNear(list.m_Bones[1].GetLocalTransform(), At(4, -3, -5, -90)));
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(1), At(3, 4, 0)));
	EXPECT_TRUE(TransformsNear(list.m_Bones[2].GetLocalTransform(), At(0, 2, 0))) << "children keep their locals";
	EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(2), At(3, 6, 0)));
}

TEST(BoneList, APoseSetEntryThatIsNoNumberLeavesItsBoneInPlaceWithAWarning)
{
	for (const float bad : {std::nanf(""), INFINITY})
	{
		CBoneList list = MakeList({{At(0, 0, 5, 90), -1}, {At(1, 0, 0), 0}, {At(0, 2, 0), 1}});
		CBonePoseSet set;
		PoseTransform_t damaged = At(3, 4, 0);
		damaged.m_orientation.z = bad;
		set.Set("bone1", damaged);
		set.Set("bone2", At(7, 0, 0));
		testsupport::CLogCapture log;
		list.ApplyPoseSet(set);
		EXPECT_TRUE(TransformsNear(list.m_Bones[1].GetLocalTransform(), At(1, 0, 0))) << bad;
		// The bone after it still takes its own entry, measured against where bone1 really is.
		EXPECT_TRUE(TransformsNear(list.GetModelSpaceTransform(2), At(7, 0, 0))) << bad;
		ASSERT_EQ(log.m_Lines.size(), 1u) << bad;
		EXPECT_EQ(log.m_Lines[0].m_Severity, LS_WARNING);
		EXPECT_NE(log.m_Lines[0].m_Text.find("bone1"), std::string::npos) << log.m_Lines[0].m_Text;
	}
}

TEST(BoneList, InsertedDefaultsAndCopies)
{
	CBoneList list = MakeList({{At(1, 0, 0), -1}, {At(0, 2, 0), 0}});
	list.InsertDefaults(1, 2);
	ASSERT_EQ(list.GetCount(), 4);
	for (int i = 1; i < 3; ++i)
	{
		EXPECT_TRUE(list.m_Bones[i].m_Name.IsNull());
		EXPECT_EQ(list.m_Bones[i].m_nParent, -1);
		EXPECT_TRUE(TransformsNear(list.m_Bones[i].GetLocalTransform(), g_IdentityTransform));
	}
	EXPECT_STREQ(list.m_Bones[3].m_Name.Get(), "bone1");
	list.InsertDefaults(99, 1);
	EXPECT_EQ(list.GetCount(), 5) << "clamped to the end";
	CBoneList copy;
	copy = list;
	EXPECT_EQ(copy.GetCount(), 5);
	EXPECT_STREQ(copy.m_Bones[0].m_Name.Get(), "bone0");
}

TEST(BonePoseSet, EntriesByName)
{
	CBonePoseSet set;
	PoseTransform_t found = At(5, 5, 5);
	EXPECT_FALSE(set.Find("arm", found));
	EXPECT_TRUE(TransformsNear(found, g_IdentityTransform)) << "absent: the identity";

	set.Set("arm", At(1, 2, 3));
	set.Set("leg", At(4, 5, 6));
	set.Set("ARM", At(7, 8, 9, 90));
	ASSERT_EQ(set.GetCount(), 2) << "names are case-blind tokens";
	EXPECT_STREQ(set.GetName(0), "arm");
	EXPECT_TRUE(set.Find("Arm", found));
	EXPECT_TRUE(TransformsNear(found, At(7, 8, 9, 90)));
	EXPECT_TRUE(set.Find(CUtlStringToken("leg"), found));
	EXPECT_TRUE(TransformsNear(found, At(4, 5, 6)));
	EXPECT_TRUE(set.Contains(CUtlStringToken("LEG")));
	EXPECT_FALSE(set.Contains(CUtlStringToken("head")));

	CBonePoseSet copy;
	copy.Set("head", At(0, 0, 1));
	copy.Assign(set);
	EXPECT_EQ(copy.GetCount(), 2);
	EXPECT_FALSE(copy.Contains(CUtlStringToken("head")));
	EXPECT_TRUE(copy.Find("leg", found));
	EXPECT_EQ(copy.ComputeChecksum(), set.ComputeChecksum());

	set.Reserve(100);
	EXPECT_EQ(set.GetCount(), 2);
	set.Clear();
	EXPECT_EQ(set.GetCount(), 0);
	EXPECT_FALSE(set.Contains(CUtlStringToken("arm")));
	set.Set("", At(1, 1, 1));
	EXPECT_STREQ(set.GetName(0), "");
}

TEST(BonePoseSet, Checksums)
{
	const PoseTransform_t a = At(1, 2, 3, 90), b = At(-4, 0, 8, 0, 2.0f);
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<std::pair<const char*, PoseTransform_t>> m_Entries;
	};
	const Case_t cases[] = {
		{"one entry", {{"root", a}}},
		{"two entries", {{"root", a}, {"arm", b}}},
		{"the same two reversed", {{"arm", b}, {"root", a}}},
		{"an empty name: its terminating zero", {{"", a}}},
		{"no name: the transform alone", {{nullptr, a}}},
	};
	std::vector<uint32> checksums;
	for (const Case_t& c : cases)
	{
		CBonePoseSet set;
		std::vector<uint8> bytes;
		for (const auto& [name, transform] : c.m_Entries)
		{
			set.Set(name, transform);
			AppendEntryBytes(bytes, name, transform);
		}
		EXPECT_EQ(set.ComputeChecksum(), Crc32(bytes)) << c.m_pWhat;
		checksums.push_back(set.ComputeChecksum());
	}
	EXPECT_NE(checksums[1], checksums[2]) << "order counts";
	EXPECT_NE(checksums[3], checksums[4]) << "an empty name is not an absent one";
	EXPECT_EQ(Crc32({'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u) << "the reference CRC itself";
	EXPECT_EQ(CBonePoseSet().ComputeChecksum(), 0u);
}

TEST(BonePoseSet, DumpAppendsEveryEntry)
{
	CBonePoseSet set;
	set.Set("root", PoseTransform_t(Vector(1, 2, 3), 1.0f, Quaternion(0, 0, 0, 1)));
	set.Set("arm", PoseTransform_t(Vector(-0.5f, 0, 4), 2.0f, Quaternion(0, 0, 1, 0)));
	CUtlString out("pose ");
	set.Dump(out);
	EXPECT_STREQ(out.Get(), "pose root: 1.000000 2.000000 3.000000 0.000000 0.000000 0.000000 1.000000;"
							"arm: -0.500000 0.000000 4.000000 0.000000 0.000000 1.000000 0.000000;");
}
} // namespace modellib_boneposes_test
