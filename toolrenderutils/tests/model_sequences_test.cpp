// Sequences of a model: the empty sequence, iteration, lookup through the sequence-name dictionary, the preview
// choice (with the console variable that names a sequence), the pose-buffer layout and animation parameters.
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/posebufferview.h>
#include <toolrenderutils/modellib/sequence.h>

#include <modeltestsupport/testanimationdata.h>

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <meshutils/meshutilsregistrations.h>
#include <plinth0/interface.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
using modeltest::CTestAnimationData;

// Pointers are compared, not just contents: every lookup without animation data must give the same
// object, so a caller can read name, activity and rates without a null check.
TEST(ModelSequences, WithoutAnimationDataEverySequenceIsTheSharedEmptyOne)
{
	CModel model;
	for (const int32 index : {-1, 0, 3})
		EXPECT_EQ(model.GetSequence(index), GetEmptySequence()) << index;
	const ISequence* empty = GetEmptySequence();
	EXPECT_STREQ(empty->GetName(), "");
	EXPECT_STREQ(empty->GetActivityName(0), "");
	EXPECT_EQ(empty->GetFrameRate(), 30.0f);
	EXPECT_EQ(empty->GetFrameDuration(), 1.0f / 30.0f);
	EXPECT_EQ(empty->GetActivityIndex(0), -1);
	// Starts at 0, so the check below also proves that GetIdentifier wrote through the pointer.
	uint32 identifier = 0;
	empty->GetIdentifier(&identifier);
	EXPECT_EQ(identifier, 0x5E5AD2E1u);
	EXPECT_EQ(model.GetFirstSequence(), -1);
	EXPECT_EQ(model.GetNextSequence(0), -1);
	EXPECT_FALSE(model.IsValidSequence(0));
	EXPECT_EQ(model.GetDefaultPreviewSequence(), -1);
	EXPECT_EQ(model.LookupSequence("idle"), -1);
	AnimGraphRecord_t scratch;
	EXPECT_EQ(model.GetAnimationGraph(&scratch), nullptr);
	EXPECT_FALSE(model.HasAnimGraph());

	// Animation data without sequences also hands out the empty one.
	CTestAnimationData data;
	model.m_pAnimationData = &data;
	EXPECT_EQ(model.GetSequence(0), GetEmptySequence());
	EXPECT_EQ(model.GetFirstSequence(), -1);
	EXPECT_EQ(model.GetDefaultPreviewSequence(), -1);
}

TEST(ModelSequences, IterationAndOutOfRangeIndices)
{
	CTestAnimationData data;
	data.AddSequence("a");
	data.AddSequence("b");
	data.AddSequence("c");
	CModel model;
	model.m_pAnimationData = &data;
	EXPECT_EQ(model.GetFirstSequence(), 0);
	EXPECT_EQ(model.GetNextSequence(0), 1);
	EXPECT_EQ(model.GetNextSequence(1), 2);
	// -1 ends the iteration, so a loop can run from GetFirstSequence until it meets -1: here 0, 1,
	// 2, -1.
	EXPECT_EQ(model.GetNextSequence(2), -1);
	// An iteration that has ended stays ended. Were -1 simply counted up, the walk would start
	// over at 0.
	EXPECT_EQ(model.GetNextSequence(-1), -1);
	EXPECT_TRUE(model.IsValidSequence(2));
	// Three sequences make 0 to 2 valid. GetSequence still hands out a sequence for a bad index,
	// as checked below, so its result can't tell a caller that the index was wrong.
	EXPECT_FALSE(model.IsValidSequence(3));
	EXPECT_STREQ(model.GetSequence(1)->GetName(), "b");
	// Out of range gives sequence 0.
	EXPECT_STREQ(model.GetSequence(7)->GetName(), "a");
	EXPECT_STREQ(model.GetSequence(-2)->GetName(), "a");
}

TEST(ModelSequences, LookupByNameThroughTheDictionary)
{
	CTestAnimationData data;
	// The order of adding gives the index: run 0, Idle 1, walk 2, jump 3, crouch_idle 4, fire 5.
	// "crouch_idle" also holds "idle", yet looking up "IDLE" has to give 1.
	for (const char* name : {"run", "Idle", "walk", "jump", "crouch_idle", "fire"})
		data.AddSequence(name);
	CModel model;
	model.m_pAnimationData = &data;
	struct Dictionary_t
	{
		uint32 m_nBuckets;
		bool m_bPowerOfTwo;
	};
	// Masked buckets, buckets by modulo (a count that is no power of two) and a single bucket.
	for (const Dictionary_t dictionary : {Dictionary_t{8, true}, Dictionary_t{5, false}, Dictionary_t{1, false}})
	{
		// The dictionary is rebuilt under a model that already points at the data, so a lookup has
		// to read the current buckets. Six names in five buckets, or in one, must share a bucket
		// somewhere; picking the bucket is then not enough and the names in it have to be
		// compared.
		data.BuildDictionary(dictionary.m_nBuckets, dictionary.m_bPowerOfTwo);
		EXPECT_EQ(model.LookupSequence("walk"), 2) << dictionary.m_nBuckets;
		EXPECT_EQ(model.LookupSequence("IDLE"), 1) << "case-blind";
		EXPECT_EQ(model.LookupSequence("fire"), 5);
		EXPECT_EQ(model.LookupSequence("swim"), -1);
		EXPECT_EQ(model.LookupSequence(nullptr), -1);
	}
}

TEST(ModelSequences, DictionaryWithoutBucketsFindsNothing)
{
	CTestAnimationData data;
	data.AddSequence("walk");
	CModel model;
	model.m_pAnimationData = &data;
	// Taking the bucket modulo zero buckets would fault.
	data.BuildDictionary(0, false);
	EXPECT_EQ(model.LookupSequence("walk"), -1);
	// Buckets counted but not there.
	data.BuildDictionary(4, true);
	// The bucket count stays 4 while the pointer is null, so a test of the count alone would not
	// stop the lookup from reading through null.
	data.Dictionary().m_pBuckets = nullptr;
	EXPECT_EQ(model.LookupSequence("walk"), -1);
}

// One row of the table below. m_Hidden and m_nExpected are indices into m_Sequences, and hidden
// sequences keep their place in the count. A null activity means that none is given; an empty
// m_pVariable names no sequence.
struct PreviewSequenceCase_t
{
	const char* m_pName;
	std::vector<std::pair<const char*, const char*>> m_Sequences; // name, activity
	std::vector<int> m_Hidden;
	const char* m_pVariable;
	int32 m_nExpected;
};

// Sets up the console variable once for the whole suite, since variable and store are
// process-wide. The value therefore outlives a test, and a test that depends on it has to set it
// first.
class ModelPreviewSequence : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
		ASSERT_NE(store, nullptr);
		g_pCVar = store;
		// Comes after g_pCVar is set and before the first SetVariable, which needs the variable to
		// be valid by then.
		GetConVarRegistrar().Register(0);
		s_pStore = store;
	}
	static void TearDownTestSuite()
	{
		// Cleared while the store is still in place, so that no sequence name lingers for tests
		// that run later in the same process.
		SetVariable("");
		g_pCVar = nullptr;
	}
	static void SetVariable(const char* text)
	{
		// A failing ASSERT leaves only this helper: the test is marked as failed, but the caller
		// goes on with its next line.
		ASSERT_TRUE(GetModelDefaultPreviewSequenceConVar().IsValid());
		ASSERT_TRUE(s_pStore->SetConVarValueFromText(GetModelDefaultPreviewSequenceConVar().m_nConVarId, text));
	}
	static ICvar* s_pStore;
};
ICvar* ModelPreviewSequence::s_pStore = nullptr;

TEST_F(ModelPreviewSequence, ChoiceByVariableNameActivityAndIdleNames)
{
	// The rows fix the order of precedence. In the first, "stand" at 3 wins by its activity over
	// the exact name "Idle" at 2 and the partial "idle_2" at 1. Among exact names the last wins,
	// among partial ones the first. "tools_preview" beats an idle name before it, but the variable
	// can still reach a sequence behind it. The fallback is index 0 even if that one is hidden:
	// with 0 to 2 hidden and only "walk" left at 3, the answer is 0, not 3.
	const PreviewSequenceCase_t cases[] = {
		{"idle activity first", {{"run", nullptr}, {"idle_2", nullptr}, {"Idle", nullptr}, {"stand", "ACT_IDLE"}}, {},
			"", 3},
		{"idle name next", {{"run", nullptr}, {"idle_2", nullptr}, {"Idle", nullptr}}, {}, "", 2},
		{"a name holding idle", {{"run", nullptr}, {"idle_2", nullptr}}, {}, "", 1},
		{"nothing matches", {{"run", nullptr}}, {}, "", 0},
		{"the later idle name wins", {{"idle", nullptr}, {"run", nullptr}, {"IDLE", nullptr}}, {}, "", 2},
		{"the first idle part wins", {{"run", nullptr}, {"slow_idle", nullptr}, {"idle_fast", nullptr}}, {}, "", 1},
		{"tools preview ends the scan", {{"idle", nullptr}, {"tools_preview", nullptr}, {"walk", nullptr}}, {}, "", 1},
		{"neutral pose activity", {{"idle", nullptr}, {"ref", "act_neutral_ref_pose"}}, {}, "", 1},
		{"variable names a later sequence",
			{{"tools_preview", nullptr}, {"idle", nullptr}, {"Pose_B", nullptr}}, {}, "pose_b", 2},
		{"variable names nothing: preview", {{"run", nullptr}, {"tools_preview", nullptr}}, {}, "swim", 1},
		{"hidden sequences take no part",
			{{"idle", nullptr}, {"tools_preview", nullptr}, {"stand", "ACT_IDLE"}, {"walk", nullptr}}, {0, 1, 2}, "",
			0},
		{"hidden sequence not chosen by the variable", {{"run", nullptr}, {"pose", nullptr}}, {1}, "pose", 0},
	};
	for (const PreviewSequenceCase_t& c : cases)
	{
		// Set for each row, also when empty; otherwise "pose_b" from one row would still steer the
		// next.
		SetVariable(c.m_pVariable);
		CTestAnimationData data;
		for (const auto& [name, activity] : c.m_Sequences)
			data.AddSequence(name, activity);
		CModel model;
		model.m_pAnimationData = &data;
		// The cast holds because the sequences come from the test data. An index in m_Hidden has
		// to be in range: a wrong one would hide sequence 0 instead, as GetSequence falls back to
		// it.
		for (const int hidden : c.m_Hidden)
			static_cast<modeltest::CTestSequence*>(model.GetSequence(hidden))->m_bHidden = true;
		EXPECT_EQ(model.GetDefaultPreviewSequence(), c.m_nExpected) << c.m_pName;
	}
}

TEST(ModelPoseLayout, ElementCountsAndOffsets)
{
	CModel model;
	// The bone count is taken from the length of the parent list, so no other bone data is needed
	// here.
	model.m_Skeleton.m_Parents.SetCount(3);
	MeshFlexController_t flex[2];
	model.m_FlexControllers.AddToTail(&flex[0]);
	model.m_FlexControllers.AddToTail(&flex[1]);
	EXPECT_EQ(model.GetPoseElementCount(MODEL_POSE_BONES), 3);
	EXPECT_EQ(model.GetPoseElementCount(MODEL_POSE_FLEX_CONTROLLERS), 2);
	EXPECT_EQ(model.GetPoseElementCount(MODEL_POSE_ANIM_PARAMS), 0) << "no animation data";
	EXPECT_EQ(model.GetPoseElementCount(7), 0);
	EXPECT_EQ(model.GetPoseBufferOffset(MODEL_POSE_BONES), 0);
	// Flex controllers follow the bones. A bone takes 8 floats, or 32 bytes, so three bones end at
	// 96.
	EXPECT_EQ(model.GetPoseBufferOffset(MODEL_POSE_FLEX_CONTROLLERS), 96);
	// The parameters follow the flex controllers, one float each: 96 + 2 * 4 = 104. The offset is
	// known even while the model has no parameters.
	EXPECT_EQ(model.GetPoseBufferOffset(MODEL_POSE_ANIM_PARAMS), (2 + 3 * 8) * 4);
	EXPECT_EQ(model.GetPoseBufferOffset(-1), 0);

	CTestAnimationData data;
	// The first argument is the parameter's byte offset inside the parameter region, the second
	// its type.
	data.AddAnimParam(8, kAnimParamTypeFloat);
	data.AddAnimParam(4, 2);
	model.m_pAnimationData = &data;
	EXPECT_EQ(model.GetPoseElementCount(MODEL_POSE_ANIM_PARAMS), 2);
	EXPECT_EQ(model.GetAnimParamOffset(0), 8);
	EXPECT_EQ(model.GetAnimParamType(1), 2);
	// 0 is also the offset of a real parameter at the start of the region, so a caller has to
	// check the index against the element count, not the result.
	EXPECT_EQ(model.GetAnimParamOffset(2), 0);
	EXPECT_EQ(model.GetAnimParamType(-1), 0);
}

TEST(ModelPoseLayout, AnimationParametersAndAnimatedAttributesFromAPoseBuffer)
{
	CModel model;
	model.m_Skeleton.m_Parents.SetCount(1);
	CTestAnimationData data;
	data.AddAnimParam(0, kAnimParamTypeFloat);
	data.AddAnimParam(4, kAnimParamTypeFloat);
	data.AddAnimParam(8, 2); // not a float
	model.m_pAnimationData = &data;
	// One bone (32 bytes), no flex controllers: the parameter region starts at 32.
	float buffer[8 + 3] = {};
	// Parameter 1 shows the sum: region start 32 plus offset 4 is byte 36, which is buffer[9].
	buffer[8] = 0.25f;
	buffer[9] = 0.75f;
	// Not zero on purpose: the 0 expected for parameter 2 can then only come from the type check,
	// not from the buffer.
	buffer[10] = 9.0f;
	CPoseBufferView view;
	view.m_pModel = &model;
	view.m_pBuffer = reinterpret_cast<const uint8*>(buffer);
	view.m_nBoneCount = 1;
	EXPECT_EQ(view.GetAnimParamFloat(0), 0.25f);
	EXPECT_EQ(view.GetAnimParamFloat(1), 0.75f);
	EXPECT_EQ(view.GetAnimParamFloat(2), 0.0f) << "not a float";
	EXPECT_EQ(view.GetAnimParamFloat(3), 0.0f);
	CPoseBufferView noBuffer = view;
	noBuffer.m_pBuffer = nullptr;
	EXPECT_EQ(noBuffer.GetAnimParamFloat(0), 0.0f);

	// Component i reads the parameter whose index stands in m_nAnimParams[i]. The indices are
	// swapped here, so 0.75 comes before 0.25, and the components beyond the count become 0.
	ModelAnimatedAttribute_t two;
	two.m_nComponentCount = 2;
	two.m_nAnimParams[0] = 1;
	two.m_nAnimParams[1] = 0;
	ModelAnimatedAttribute_t one;
	one.m_nComponentCount = 1;
	one.m_nAnimParams[0] = 1;
	ModelAnimatedAttribute_t many;
	// Claims six components while four indices are filled. Evaluation has to stop at four, or it
	// would read and write past the four slots; indices 0, 1, 0, 1 give 0.25, 0.75, 0.25, 0.75.
	many.m_nComponentCount = 6;
	for (int j = 0; j < 4; ++j)
		many.m_nAnimParams[j] = j % 2;
	model.m_AnimatedAttributes.AddToTail(two);
	model.m_AnimatedAttributes.AddToTail(one);
	model.m_AnimatedAttributes.AddToTail(many);
	EXPECT_TRUE(model.HasAnimatedAttributes());
	Vec4D<float> out;
	model.EvaluateAnimatedAttribute(out, 0, view);
	EXPECT_EQ(out, Vec4D<float>(0.75f, 0.25f, 0.0f, 0.0f));
	model.EvaluateAnimatedAttribute(out, 1, view);
	EXPECT_EQ(out, Vec4D<float>(0.75f, 0.75f, 0.75f, 0.75f)) << "one component fills all four";
	model.EvaluateAnimatedAttribute(out, 2, view);
	EXPECT_EQ(out, Vec4D<float>(0.25f, 0.75f, 0.25f, 0.75f)) << "at most four";
	// The result variable still holds the previous values, so this shows that a bad index writes
	// zeros and does not leave the output untouched.
	model.EvaluateAnimatedAttribute(out, 3, view);
	EXPECT_EQ(out, Vec4D<float>(0.0f, 0.0f, 0.0f, 0.0f));
	EXPECT_EQ(model.GetAnimatedAttribute(3), nullptr);
}

TEST(ModelSequences, AnimationGraphReportedByTheAnimationData)
{
	CTestAnimationData data;
	CModel model;
	model.m_pAnimationData = &data;
	EXPECT_FALSE(model.HasAnimGraph());
	EXPECT_STREQ(model.GetAnimGraph(), "");
	// The graph is set after the model has already answered "none", so the model must ask its
	// animation data again and not keep the first answer. Without a graph the name is an empty
	// string, while the record pointer is null.
	data.SetGraph("animgraphs/crate.zanmgrph");
	AnimGraphRecord_t scratch;
	ASSERT_NE(model.GetAnimationGraph(&scratch), nullptr);
	EXPECT_TRUE(model.HasAnimGraph());
	EXPECT_STREQ(model.GetAnimGraph(), "animgraphs/crate.zanmgrph");
}
} // namespace
