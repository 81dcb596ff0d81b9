// Animation of tool model instances over a small animation system and physics world of the tests: when a helper is
// made, the sequence fallback chain, the animating list, graphs with their stored parameters, material-attribute
// tags, and the softbody's creation, steps, loss and reset.
#include <toolrenderutils/activities.h>
#include <toolrenderutils/activityregistry.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/reflectedtypename.h>
#include <toolrenderutils/toolmodelinstance/modelinstancemanager.h>

#include <logtestsupport/logcapture.h>
#include <modeltestsupport/testanimationdata.h>
#include <modeltestsupport/testanimationservices.h>
#include <modeltestsupport/testinstancehost.h>
#include <modeltestsupport/testmaterials.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testphysicsworld.h>
#include <modeltestsupport/testtoolresources.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
using modeltest::CTestAnimationHelper;
using modeltest::CTestInstanceHost;

// The name serves as the resource key, as the model that a graph must match, and as part of the
// log and debug texts that are compared below.
constexpr char kModelName[] = "models/walker.zmdl";

// Counts the matches instead of stopping at the first, so an instance entered twice shows up as 2.
int32 CountInAnimatingList(const CBaseToolsModelInstance* instance)
{
	int32 count = 0;
	for (const CBaseToolsModelInstance* entry : CModelInstanceManager::Get().GetAnimatingInstances())
		count += entry == instance;
	return count;
}

// A model of two bones with sequences run (ACT_RUN), idle_2 (ACT_IDLE), Idle and stand (ACT_STAND), served by the
// test resource system; an activity registry and the test animation utilities are installed.
class InstanceAnimationTest : public testing::Test
{
protected:
	void SetUp() override
	{
		SetToolResourceSystem(&m_Resources);
		// The weights are shared state outside the fixture; they are reset so that an earlier test
		// cannot influence the choice by activity.
		ResetActivityModifierWeights();
		// The order of these calls fixes the indices used throughout: run 0, idle_2 1, Idle 2,
		// stand 3.
		m_Animation.AddSequence("run", "ACT_RUN");
		m_Animation.AddSequence("idle_2", "ACT_IDLE");
		m_Animation.AddSequence("Idle");
		m_Animation.AddSequence("stand", "ACT_STAND");
		m_pModel = MakeModel(kModelName, &m_Animation);
		m_hModel = m_Resources.Add(kModelName, m_pModel.get(), true);
	}
	void TearDown() override
	{
		// The instances go first, while the resource system that serves their model is still
		// installed.
		m_Hosts.clear();
		SetToolResourceSystem(nullptr);
	}

	std::unique_ptr<CModel> MakeModel(const char* name, const IModelAnimationData* animation)
	{
		modeltest::TestModelDesc_t desc;
		desc.m_Name = name;
		desc.m_Bones = {"root", "spine"};
		std::unique_ptr<CModel> model = modeltest::MakeTestModel(desc, modeltest::SharedTestMaterials());
		// The model keeps only a pointer to the animation data, so the data must outlive it.
		model->m_pAnimationData = animation;
		return model;
	}

	// Makes an instance the fixture owns. Tests that must set members before Init, such as
	// m_bForceHelper, build their host by hand instead.
	CTestInstanceHost& AddHost(uint32 flags, const char* defaultSequence = nullptr, bool setModel = true)
	{
		// Each host sits behind its own pointer, so the reference returned here stays valid when
		// the vector grows. It ends when m_Hosts is cleared.
		m_Hosts.push_back(std::make_unique<CTestInstanceHost>());
		CTestInstanceHost& host = *m_Hosts.back();
		host.Init(flags, defaultSequence);
		if (setModel)
			host.SetModel(m_hModel);
		return host;
	}

	CTestToolResources m_Resources;
	CActivityRegistry m_Registry;
	// Takes the address of the registry, which therefore has to be declared before it.
	modeltest::CTestAnimationServices m_Services{&m_Registry};
	modeltest::CTestAnimationData m_Animation;
	std::unique_ptr<CModel> m_pModel;
	ToolResourceHandle_t m_hModel = nullptr;
	// Declared last, so any hosts left over are destroyed before the model, the animation data and
	// the services they use.
	std::vector<std::unique_ptr<CTestInstanceHost>> m_Hosts;
};

// The helper is made when the model is set, with the host as its listener. The flag suppresses it,
// and the host's own override has the last word.
TEST_F(InstanceAnimationTest, AHelperIsMadeForAModelWithSequencesUnlessTheFlagsSayNo)
{
	CTestInstanceHost& host = AddHost(0);
	CTestAnimationHelper* helper = host.GetTestHelper();
	ASSERT_NE(helper, nullptr);
	EXPECT_EQ(m_Services.m_Utils.m_nCreated, 1);
	EXPECT_EQ(helper->m_pModel, m_pModel.get());
	ASSERT_EQ(helper->m_Listeners.size(), 1u);
	EXPECT_EQ(helper->m_Listeners[0], &host);
	EXPECT_TRUE(host.HasPoseInput());

	CTestInstanceHost& none = AddHost(TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER);
	EXPECT_EQ(none.GetAnimationHelper(), nullptr);
	EXPECT_FALSE(none.HasPoseInput());
	EXPECT_FALSE(none.IsAnimating());
	// ForceAnimationHelper wins over the flag.
	m_Hosts.push_back(std::make_unique<CTestInstanceHost>());
	CTestInstanceHost& forced = *m_Hosts.back();
	// Set before Init and SetModel, because the decision about the helper is taken there.
	forced.m_bForceHelper = true;
	forced.Init(TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER, nullptr);
	forced.SetModel(m_hModel);
	EXPECT_NE(forced.GetAnimationHelper(), nullptr);
}

// An empty set of sequences gives no reason for a helper. The decision is made anew with each
// model, so an existing helper can also go away.
TEST_F(InstanceAnimationTest, AModelWithoutSequencesGetsNoHelperUnlessForced)
{
	modeltest::CTestAnimationData empty;
	std::unique_ptr<CModel> still = MakeModel("models/still.zmdl", &empty);
	ToolResourceHandle_t handle = m_Resources.Add("models/still.zmdl", still.get(), true);
	CTestInstanceHost& host = AddHost(0, nullptr, false);
	host.SetModel(handle);
	EXPECT_EQ(host.GetAnimationHelper(), nullptr);
	m_Hosts.push_back(std::make_unique<CTestInstanceHost>());
	CTestInstanceHost& forced = *m_Hosts.back();
	forced.m_bForceHelper = true;
	forced.Init(0, nullptr);
	forced.SetModel(handle);
	EXPECT_NE(forced.GetAnimationHelper(), nullptr);
	// A helper that is no longer needed goes when the model changes.
	host.SetModel(m_hModel);
	ASSERT_NE(host.GetAnimationHelper(), nullptr);
	host.SetModel(handle);
	EXPECT_EQ(host.GetAnimationHelper(), nullptr);
	// Only the first host's helper was destroyed; the forced one keeps its own with the same
	// model.
	EXPECT_EQ(m_Services.m_Utils.m_nDestroyed, 1);
	// The hosts belong to the fixture and would outlive the local model and its data, so they are
	// cleared before those go out of scope.
	m_Hosts.clear();
}

// One case of the sequence choice: the instance's default sequence and flags, the name asked for, and the index the
// helper is given with the name kept (empty after a fallback).
struct SequenceChoiceCase_t
{
	const char* m_pWhat;
	const char* m_pDefault;
	uint32 m_nFlags;
	const char* m_pAsked;
	int32 m_nIndex;
	const char* m_pKept;
};

// SetSequence tries the name, then the activity, then the instance's default, and last what the
// flags allow. The kept name tells a direct hit from a fallback: it stays as asked on a hit and is
// empty otherwise.
TEST_F(InstanceAnimationTest, SequencesAreChosenByNameThenActivityThenTheFallbackChain)
{
	const SequenceChoiceCase_t cases[] = {
		{"by name", nullptr, 0, "stand", 3, "stand"},
		{"by name ignoring case", nullptr, 0, "STAND", 3, "STAND"},
		{"by activity", nullptr, 0, "ACT_RUN", 0, "ACT_RUN"},
		// idle_2 is the preview sequence: the first of activity ACT_IDLE.
		{"preview", nullptr, 0, "bogus", 1, ""},
		{"default by name", "stand", 0, "bogus", 3, ""},
		{"default by activity", "ACT_STAND", 0, "bogus", 3, ""},
		{"default wins over the flags", "stand", TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE, "bogus", 3, ""},
		{"none", "nothing", TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE, "bogus", -1, ""},
		{"zero", nullptr, TOOL_MODEL_INSTANCE_SEQUENCE_ZERO, "", 0, ""},
	};
	for (const SequenceChoiceCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pWhat);
		CTestInstanceHost& host = AddHost(c.m_nFlags, c.m_pDefault);
		CTestAnimationHelper* helper = host.GetTestHelper();
		ASSERT_NE(helper, nullptr);
		// Clears what was recorded while the model was set, so the checks see the call under test
		// alone.
		helper->m_Sequences.clear();
		EXPECT_EQ(host.SetSequence(c.m_pAsked), c.m_nIndex);
		ASSERT_FALSE(helper->m_Sequences.empty());
		// The helper is told even when nothing was found; it then gets -1.
		EXPECT_EQ(helper->m_Sequences.back(), c.m_nIndex);
		EXPECT_EQ(helper->m_PlaybackSettings.back(), 2);
		EXPECT_STREQ(host.GetSequence(), c.m_pKept);
		EXPECT_EQ(host.IsAnimating(), c.m_nIndex != -1);
		// An instance stands in the animating list exactly when its sequence is valid.
		EXPECT_EQ(CountInAnimatingList(&host), c.m_nIndex != -1 ? 1 : 0);
		// Ends this case's host before the next one is made; the references host and helper are
		// dead from here on.
		m_Hosts.clear();
	}
}

// Membership must change only when the sequence turns from valid to invalid or back. Changing
// between two valid sequences must not add a second entry.
TEST_F(InstanceAnimationTest, TheAnimatingListFollowsTheValidityOfTheSequence)
{
	CTestInstanceHost& host = AddHost(TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE);
	EXPECT_EQ(CountInAnimatingList(&host), 0);
	host.SetSequenceIndex(1);
	EXPECT_EQ(CountInAnimatingList(&host), 1);
	host.SetSequenceIndex(2);
	EXPECT_EQ(CountInAnimatingList(&host), 1);
	// The model has four sequences, so 9 is out of range and takes the instance off the list.
	host.SetSequenceIndex(9);
	EXPECT_FALSE(host.IsAnimating());
	EXPECT_EQ(CountInAnimatingList(&host), 0);
	host.SetSequenceIndex(0);
	EXPECT_EQ(CountInAnimatingList(&host), 1);
	EXPECT_EQ(host.GetTestHelper()->m_Sequences.back(), 0);
	// Destruction leaves the list.
	m_Hosts.clear();
	EXPECT_TRUE(CModelInstanceManager::Get().GetAnimatingInstances().IsEmpty());
}

// The choice of a sequence reads the model's data and needs no helper, so it still returns an
// index and keeps the name. Playing it and binding a graph do need one.
TEST_F(InstanceAnimationTest, WithoutAnAnimationSystemNothingAnimatesButTheChoiceStillRuns)
{
	// Removed before the host is made, since the helper would otherwise be created with the model.
	SetAnimationSystemUtils(nullptr);
	CTestInstanceHost& host = AddHost(0);
	EXPECT_EQ(host.GetAnimationHelper(), nullptr);
	EXPECT_EQ(host.SetSequence("stand"), 3);
	EXPECT_STREQ(host.GetSequence(), "stand");
	EXPECT_FALSE(host.IsAnimating());
	EXPECT_FALSE(host.SetAnimGraph("animgraphs/walker.zanmgrph"));
	m_Hosts.clear();
	// Puts the fixture's utilities back after the host is gone, so the state SetUp left is
	// restored.
	SetAnimationSystemUtils(&m_Services.m_Utils);
}

// Graphs served by the test resources.
class InstanceGraphTest : public InstanceAnimationTest
{
protected:
	void SetUp() override
	{
		InstanceAnimationTest::SetUp();
		// Unlike the other two, this graph is registered with false. The check on the request
		// scope relies on it being loaded when it is first asked for.
		m_Resources.Add("animgraphs/walker.zanmgrph", &m_Graph, false);
		m_Resources.Add("animgraphs/other.zanmgrph", &m_OtherGraph, true);
		m_Resources.Add("animgraphs/second.zanmgrph", &m_SecondGraph, true);
	}

	// Each graph names the model it was made for: this one matches, the next is for another model,
	// and the last matches only when case is ignored.
	modeltest::CTestAnimGraph m_Graph{kModelName};
	modeltest::CTestAnimGraph m_OtherGraph{"models/other.zmdl"};
	modeltest::CTestAnimGraph m_SecondGraph{"MODELS/Walker.zmdl"};
};

// The instance stores graph parameters itself, so they can be set before any graph exists and are
// given again to each new graph.
TEST_F(InstanceGraphTest, ParametersSetBeforeAGraphAreAppliedInTheOrderTheyWereFirstSet)
{
	CTestInstanceHost& host = AddHost(0);
	host.SetAnimGraphParameter("speed", "1", false);
	host.SetAnimGraphParameter("mode", "run", true);
	// Setting a parameter again replaces its value but keeps its first place, so speed still comes
	// before mode.
	host.SetAnimGraphParameter("speed", "2", false);
	EXPECT_STREQ(host.GetAnimGraphParameter("speed"), "2");
	// Parameter names are compared with case, unlike sequence and model names.
	EXPECT_EQ(host.GetAnimGraphParameter("Speed"), nullptr);
	EXPECT_FALSE(host.HasAnimGraphInstance());

	ASSERT_TRUE(host.SetAnimGraph("animgraphs/walker.zanmgrph"));
	// The graph was loaded inside a request of the instance.
	EXPECT_EQ(m_Resources.m_Scopes, (std::vector<std::string>{"ModelInstance"}));
	ASSERT_EQ(m_Graph.m_Instances.size(), 1u);
	const modeltest::CTestAnimGraphInstance& instance = *m_Graph.m_Instances[0];
	EXPECT_EQ(instance.m_pModel, m_pModel.get());
	EXPECT_FLOAT_EQ(instance.m_flUpdateInterval, 1.0f / 60.0f);
	EXPECT_EQ(instance.m_Transform, g_IdentityTransform);
	EXPECT_EQ(m_Graph.m_pDefaultsGiven, &m_Graph.m_Defaults);
	// Insertion order, not name order ("mode" < "speed").
	const std::vector<std::pair<std::string, std::string>> applied = {{"speed", "2"}, {"mode", "run"}};
	EXPECT_EQ(instance.m_Parameters, applied);
	CTestAnimationHelper* helper = host.GetTestHelper();
	EXPECT_EQ(helper->m_pBound, m_Graph.m_Instances[0].get());
	EXPECT_TRUE(host.HasAnimGraphInstance());
	EXPECT_STREQ(host.GetAnimGraph(), "animgraphs/walker.zanmgrph");
	ASSERT_FALSE(helper->m_Advances.empty());
	// Binding ends with a tiny advance, so the new graph has been evaluated once before the next
	// regular update.
	EXPECT_FLOAT_EQ(helper->m_Advances.back().first, 0.0001f);
	EXPECT_EQ(CountInAnimatingList(&host), 1);

	// The same graph again binds nothing and applies nothing.
	EXPECT_FALSE(host.SetAnimGraph("animgraphs/walker.zanmgrph"));
	EXPECT_EQ(m_Graph.m_Instances.size(), 1u);
	EXPECT_EQ(instance.m_Parameters, applied);

	// A parameter set now goes to the bound graph at once; with update the instance advances a little.
	helper->m_Advances.clear();
	host.SetAnimGraphParameter("speed", "3", true);
	EXPECT_EQ(instance.m_Parameters.back(), (std::pair<std::string, std::string>{"speed", "3"}));
	ASSERT_EQ(helper->m_Advances.size(), 1u);
	EXPECT_FLOAT_EQ(helper->m_Advances[0].first, 0.0001f);
	host.SetAnimGraphParameter("mode", "walk", false);
	EXPECT_EQ(helper->m_Advances.size(), 1u);

	// A new graph gets the stored values again, in their first order.
	ASSERT_TRUE(host.SetAnimGraph("animgraphs/second.zanmgrph"));
	ASSERT_EQ(m_SecondGraph.m_Instances.size(), 1u);
	// The values are the latest ones set while the first graph was bound, which shows that the
	// store is kept up to date along with the graph.
	EXPECT_EQ(m_SecondGraph.m_Instances[0]->m_Parameters,
		(std::vector<std::pair<std::string, std::string>>{{"speed", "3"}, {"mode", "walk"}}));
}

// The refused graph's handle stays as the current one, which keeps a repeated request from
// loading, checking and warning again.
TEST_F(InstanceGraphTest, AGraphOfAnotherModelIsRefusedWithItsHandleKept)
{
	CTestInstanceHost& host = AddHost(0);
	testsupport::CLogCapture log;
	EXPECT_FALSE(host.SetAnimGraph("animgraphs/other.zanmgrph"));
	const testsupport::LoggedLine_t* line = log.Find("Animgraph Model base mismatch");
	ASSERT_NE(line, nullptr);
	// The text gives the instance's model first and the model the graph was made for second.
	EXPECT_EQ(line->m_Text, "Animgraph Model base mismatch models/walker.zmdl, models/other.zmdl\n");
	EXPECT_EQ(line->m_Severity, LS_WARNING);
	EXPECT_EQ(line->m_ChannelID, LOG_GENERAL);
	EXPECT_TRUE(m_OtherGraph.m_Instances.empty());
	EXPECT_STREQ(host.GetAnimGraph(), "animgraphs/other.zanmgrph");
	EXPECT_FALSE(host.HasAnimGraphInstance());
	// Asking again finds it bound already: no second message.
	EXPECT_FALSE(host.SetAnimGraph("animgraphs/other.zanmgrph"));
	EXPECT_EQ(log.m_Lines.size(), 1u);
}

// Each request here fails in a different way: a graph that cannot load, a name nobody registered,
// a resource of another type, and an empty name on a model that has no graph. The binding may be
// replaced only once a usable graph is at hand.
TEST_F(InstanceGraphTest, GraphsThatCannotBeHadLeaveTheBindingAsItWas)
{
	CTestInstanceHost& host = AddHost(0);
	ASSERT_TRUE(host.SetAnimGraph("animgraphs/walker.zanmgrph"));
	m_Resources.Add("animgraphs/broken.zanmgrph", &m_Graph, false)->m_bLoadable = false;
	EXPECT_FALSE(host.SetAnimGraph("animgraphs/broken.zanmgrph"));
	EXPECT_FALSE(host.SetAnimGraph("animgraphs/missing.zanmgrph"));
	EXPECT_FALSE(host.SetAnimGraph("models/walker.zmdl"));
	EXPECT_FALSE(host.SetAnimGraph("")) << "the model has no graph of its own";
	EXPECT_STREQ(host.GetAnimGraph(), "animgraphs/walker.zanmgrph");
	// Still the one instance from the successful call, so no failed request made another from the
	// same graph object.
	EXPECT_EQ(m_Graph.m_Instances.size(), 1u);

	// Without a helper no graph is bound.
	CTestInstanceHost& still = AddHost(TOOL_MODEL_INSTANCE_NO_ANIMATION_HELPER);
	EXPECT_FALSE(still.SetAnimGraph("animgraphs/walker.zanmgrph"));
	// A graph that makes no instance.
	m_SecondGraph.m_bFailInstances = true;
	EXPECT_FALSE(host.SetAnimGraph("animgraphs/second.zanmgrph"));
}

// An empty name means the graph named by the model's animation data, which then goes through the
// same binding as one asked for by name.
TEST_F(InstanceGraphTest, AnEmptyNameTakesTheModelsOwnGraph)
{
	m_Animation.SetGraph("animgraphs/second.zanmgrph");
	CTestInstanceHost& host = AddHost(0);
	EXPECT_TRUE(host.SetAnimGraph(""));
	EXPECT_EQ(m_SecondGraph.m_Instances.size(), 1u);
	EXPECT_STREQ(host.GetAnimGraph(), "animgraphs/second.zanmgrph");
}

// Tags fired by a graph reach the instance through a listener that is registered with the graph's
// tag manager. Event kind 1 writes a vector into the render parameters and kind 2 removes it.
TEST_F(InstanceGraphTest, MaterialAttributeTagsSetAndClearRenderAttributes)
{
	CTestInstanceHost& host = AddHost(0);
	// Noted before the graph is bound, because binding must itself report a change to the host.
	const int32 changesBefore = host.m_nChanges;
	ASSERT_TRUE(host.SetAnimGraph("animgraphs/walker.zanmgrph"));
	modeltest::CTestAnimTagManager& tags = m_Graph.m_Instances[0]->m_TagManager;
	EXPECT_EQ(tags.m_RegisteredType, "IMaterialAttributeAnimTag");
	ASSERT_NE(tags.m_pListener, nullptr);
	EXPECT_EQ(tags.m_pListener, host.GetTagListener());
	EXPECT_EQ(tags.m_nLiveRegistrations, 1);
	EXPECT_TRUE(host.IsGroupConfigDirty());
	EXPECT_GT(host.m_nChanges, changesBefore);

	const CUtlStringToken glow("glow_color");
	modeltest::CTestMaterialAttributeTag tag(glow, Vector4D(1.0f, 0.5f, 0.25f, 1.0f));
	// The listener is called directly, as the graph would do it, so no animation has to run.
	tags.m_pListener->OnAnimTag(&tag, AnimTagEvent_t{1});
	EXPECT_EQ(tag.m_Queries, (std::vector<std::string>{"IMaterialAttributeAnimTag"}));
	const RenderVectorValue_t* value = host.RenderParameters().Vectors().Find(glow.GetHashCode());
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(*value, RenderVectorValue_t::FromFloats(1.0f, 0.5f, 0.25f, 1.0f));
	// Later checks compare with this count, so they hold whatever other vectors the instance
	// keeps.
	const int32 count = host.RenderParameters().Vectors().Count();

	// Kind 2 of a token never set, other kinds and tags without the interface change nothing.
	modeltest::CTestMaterialAttributeTag unset(CUtlStringToken("never_set"), Vector4D(0, 0, 0, 0));
	tags.m_pListener->OnAnimTag(&unset, AnimTagEvent_t{2});
	// Kind 3 is sent with the tag that is set, so a listener that took it for a removal would be
	// noticed.
	tags.m_pListener->OnAnimTag(&tag, AnimTagEvent_t{3});
	modeltest::CTestPlainTag plain;
	tags.m_pListener->OnAnimTag(&plain, AnimTagEvent_t{1});
	EXPECT_EQ(host.RenderParameters().Vectors().Count(), count);
	EXPECT_NE(host.RenderParameters().Vectors().Find(glow.GetHashCode()), nullptr);

	tags.m_pListener->OnAnimTag(&tag, AnimTagEvent_t{2});
	EXPECT_EQ(host.RenderParameters().Vectors().Find(glow.GetHashCode()), nullptr);
	// One entry fewer, so only the tag's own vector was removed.
	EXPECT_EQ(host.RenderParameters().Vectors().Count(), count - 1);

	// The next graph's listener replaces this one, whose registration is released.
	m_SecondGraph.m_bFailInstances = false;
	ASSERT_TRUE(host.SetAnimGraph("animgraphs/second.zanmgrph"));
	// The old registration must end with its listener, or the first graph would go on calling an
	// object that has been replaced.
	EXPECT_EQ(tags.m_nLiveRegistrations, 0);
	EXPECT_EQ(tags.m_pListener, nullptr);
	EXPECT_EQ(m_SecondGraph.m_Instances[0]->m_TagManager.m_nLiveRegistrations, 1);
}

// OnAnimGraphChanged is called directly to reach the case of a graph that reports no tag manager.
// The listener is still made, only without a registration.
TEST_F(InstanceGraphTest, AGraphWithoutTagManagerStillGetsAListener)
{
	CTestInstanceHost& host = AddHost(0);
	ASSERT_TRUE(host.SetAnimGraph("animgraphs/walker.zanmgrph"));
	// The helper reports an instance without tag manager.
	modeltest::CTestAnimGraphInstance& instance = *m_Graph.m_Instances[0];
	instance.m_bHasTagManager = false;
	// The call takes over one reference and releases it. Without this extra one it would use up a
	// reference that belongs to the graph.
	instance.AddRef();
	host.OnAnimGraphChanged(&instance);
	EXPECT_NE(host.GetTagListener(), nullptr);
	// The first listener's registration went with it; the reference handed over was released.
	EXPECT_EQ(instance.m_TagManager.m_nLiveRegistrations, 0);
	// No graph: no listener.
	host.OnAnimGraphChanged(nullptr);
	EXPECT_EQ(host.GetTagListener(), nullptr);
}

// A world transform turned 90 degrees about z, with axis scales (2, 3, 4) and origin (10, 20, 30).
matrix3x4_t TurnedScaledWorld()
{
	matrix3x4_t world;
	// The axes are the columns of the matrix. Their lengths are the scales 2, 3 and 4, and a
	// quarter turn sends x to +y and y to -x.
	MatrixFromAxesAndOrigin(Vector(10.0f, 20.0f, 30.0f), Vector(0.0f, 2.0f, 0.0f), Vector(-3.0f, 0.0f, 0.0f),
		Vector(0.0f, 0.0f, 4.0f), world);
	return world;
}

// Gives the fixture's model physics data with a softbody, and supplies a world in which instances
// can create it.
class InstanceSoftbodyTest : public InstanceAnimationTest
{
protected:
	void SetUp() override
	{
		InstanceAnimationTest::SetUp();
		m_pCloth = m_Physics.Add(true);
		m_pModel->m_pPhysicsData = m_pCloth;
		// A value that is easy to recognise when it arrives in the softbody's step.
		m_pModel->m_nSoftbodyData = 0x1234;
	}
	void TearDown() override
	{
		// The base class destroys the hosts first, while the physics data they hold is still
		// there. The pointer is cleared afterwards because m_Physics, a member of this class, is
		// destroyed before the model, which belongs to the base class.
		InstanceAnimationTest::TearDown();
		m_pModel->m_pPhysicsData = nullptr;
	}

	CTestInstanceHost& AddClothHost(uint32 flags = 0)
	{
		m_Hosts.push_back(std::make_unique<CTestInstanceHost>());
		CTestInstanceHost& host = *m_Hosts.back();
		// World and placement are set before the model, so the instance never works without them.
		host.m_pWorld = &m_World;
		host.m_World = TurnedScaledWorld();
		host.Init(flags, nullptr);
		host.SetModel(m_hModel);
		return host;
	}

	modeltest::CTestPhysicsData m_Physics;
	modeltest::CTestPhysicsWorld m_World;
	const PhysicsModelData_t* m_pCloth = nullptr;
};

// Follows one softbody through its life: the physics data is held as soon as the model is set, the
// softbody is made by the first update, later updates step it, and it is destroyed when no longer
// wanted.
TEST_F(InstanceSoftbodyTest, TheSoftbodyIsMadeInTheHostsWorldAndSteppedWithThePose)
{
	CTestInstanceHost& host = AddClothHost();
	EXPECT_EQ(m_Physics.GetRefCount(m_pCloth), 1);
	EXPECT_EQ(host.GetSoftbody(), nullptr);
	host.Update(0.5f, true, 0, nullptr, nullptr, 0);
	ASSERT_EQ(m_World.m_Softbodies.size(), 1u);
	modeltest::CTestSoftbody& softbody = *m_World.m_Softbodies[0];
	EXPECT_EQ(host.GetSoftbody(), &softbody);
	EXPECT_EQ(m_World.m_nCallbackRegistrations, 1);
	EXPECT_EQ(softbody.m_pDescription, GetModelSoftbodyDescription(m_pCloth));
	// The order matters: the teleport puts the new softbody in place without a sweep from the
	// origin, and the last three calls are the regular ones of a step.
	EXPECT_EQ(softbody.m_Calls, (std::vector<std::string>{"Enable 1", "ResetSettings 0 0", "SetTransform teleport",
									"SetTransform", "SetUniformScale", "Step"}));
	EXPECT_EQ(softbody.m_DebugName, "host : models/walker.zmdl");
	// Position, the rotation of the unit axes (90 degrees about z) and the largest axis scale.
	ASSERT_EQ(softbody.m_Transforms.size(), 2u);
	for (const modeltest::CTestSoftbody::Transform_t& transform : softbody.m_Transforms)
	{
		EXPECT_FLOAT_EQ(transform.m_vPosition.x, 10.0f);
		EXPECT_FLOAT_EQ(transform.m_vPosition.y, 20.0f);
		EXPECT_FLOAT_EQ(transform.m_vPosition.z, 30.0f);
		// The transform carries the largest of the scales 2, 3 and 4, whereas SetUniformScale gets
		// their cube root.
		EXPECT_FLOAT_EQ(transform.m_flScale, 4.0f);
		EXPECT_NEAR(transform.m_Rotation.x, 0.0f, 1e-6f);
		EXPECT_NEAR(transform.m_Rotation.y, 0.0f, 1e-6f);
		// A quaternion and its negative are the same turn, so the size is compared: sin 45 = cos
		// 45 = 0.7071. The positive product of z and w then tells +90 degrees from -90.
		EXPECT_NEAR(std::fabs(transform.m_Rotation.z), 0.70710678f, 1e-6f);
		EXPECT_NEAR(std::fabs(transform.m_Rotation.w), 0.70710678f, 1e-6f);
		EXPECT_GT(transform.m_Rotation.z * transform.m_Rotation.w, 0.0f);
	}
	EXPECT_TRUE(softbody.m_Transforms[0].m_bTeleport);
	EXPECT_FALSE(softbody.m_Transforms[1].m_bTeleport);
	// The cube root of 2 * 3 * 4.
	ASSERT_EQ(softbody.m_Scales.size(), 1u);
	EXPECT_NEAR(softbody.m_Scales[0], 2.8844991f, 1e-5f);
	ASSERT_EQ(softbody.m_Steps.size(), 1u);
	const modeltest::CTestSoftbody::Step_t& step = softbody.m_Steps[0];
	EXPECT_FLOAT_EQ(step.m_Time.m_flFixedStep, 1.0f / 60.0f);
	EXPECT_FLOAT_EQ(step.m_Time.m_flSimulatedTime, 0.5f);
	EXPECT_EQ(step.m_Time.m_nReserved, 0);
	EXPECT_EQ(step.m_Time.m_pReserved, nullptr);
	EXPECT_EQ(step.m_Bones.size(), 2u);
	EXPECT_EQ(step.m_Root, g_IdentityTransform);
	EXPECT_EQ(step.m_nModelData, 0x1234u);
	EXPECT_TRUE(step.m_bReservedZero);

	// Without advance the softbody stays; time adds up over the steps.
	host.Update(0.25f, false, 0, nullptr, nullptr, 0);
	EXPECT_EQ(softbody.m_Steps.size(), 1u);
	host.Update(0.25f, true, 0, nullptr, nullptr, 0);
	ASSERT_EQ(softbody.m_Steps.size(), 2u);
	// 0.5 + 0.25 = 0.75. The 0.25 of the update without advance is not counted, or this would be
	// 1.
	EXPECT_FLOAT_EQ(softbody.m_Steps[1].m_Time.m_flSimulatedTime, 0.75f);
	EXPECT_FLOAT_EQ(host.GetSoftbodyTime(), 0.75f);
	EXPECT_EQ(m_World.m_nCreated, 1);

	// Not wanted any more: destroyed through the world.
	host.m_bSimulateSoftbody = false;
	// From here on the local reference softbody no longer names a living object; the checks use
	// the host and the world instead.
	host.Update(0.25f, true, 0, nullptr, nullptr, 0);
	EXPECT_EQ(host.GetSoftbody(), nullptr);
	EXPECT_EQ(m_World.m_nDestroyed, 1);
	EXPECT_TRUE(m_World.m_Softbodies.empty());
}

// When the world is gone there is nobody left to destroy the softbody. The instance forgets its
// pointer, logs the leak and must not call the world.
TEST_F(InstanceSoftbodyTest, ASoftbodyWhoseWorldWentIsDroppedWithTheLeakWarning)
{
	CTestInstanceHost& host = AddClothHost();
	host.Update(0.0f, true, 0, nullptr, nullptr, 0);
	ASSERT_NE(host.GetSoftbody(), nullptr);
	m_World.Disappear();
	// Switching the simulation off makes the next update let go of the softbody, which is where
	// the lost world is noticed.
	host.m_bSimulateSoftbody = false;
	testsupport::CLogCapture log;
	host.Update(0.0f, true, 0, nullptr, nullptr, 0);
	EXPECT_EQ(host.GetSoftbody(), nullptr);
	// The count stays at 0: the drop did not go through the world.
	EXPECT_EQ(m_World.m_nDestroyed, 0);
	EXPECT_EQ(log.All(), "~CModelInstance destructor: leaking softbody because physics world disappeared\n");
}

// The instance holds a reference to physics data only if it describes a softbody. Setting another
// model gives back both the softbody and the data it was made from.
TEST_F(InstanceSoftbodyTest, PhysicsDataWithoutASoftbodyIsNotHeldAndAModelChangeDropsTheSoftbody)
{
	CTestInstanceHost& host = AddClothHost();
	host.Update(0.0f, true, 0, nullptr, nullptr, 0);
	ASSERT_NE(host.GetSoftbody(), nullptr);

	const PhysicsModelData_t* rigid = m_Physics.Add(false);
	std::unique_ptr<CModel> crate = MakeModel("models/crate.zmdl", &m_Animation);
	crate->m_pPhysicsData = rigid;
	ToolResourceHandle_t handle = m_Resources.Add("models/crate.zmdl", crate.get(), true);
	host.SetModel(handle);
	EXPECT_EQ(host.GetSoftbody(), nullptr);
	EXPECT_EQ(m_World.m_nDestroyed, 1);
	// The reference taken with the first model is returned, and the rigid data of the new one was
	// never counted.
	EXPECT_EQ(m_Physics.GetRefCount(m_pCloth), 0);
	EXPECT_EQ(m_Physics.GetRefCount(rigid), 0);
	host.Update(0.0f, true, 0, nullptr, nullptr, 0);
	EXPECT_EQ(host.GetSoftbody(), nullptr);
	EXPECT_EQ(m_World.m_nCreated, 1);
	// The crate model is local to this test, so the fixture's host has to let go of it first. Its
	// physics data belongs to m_Physics and is taken out before the model is destroyed.
	m_Hosts.clear();
	crate->m_pPhysicsData = nullptr;
}

// The reset walks the animating list while the resets themselves remove entries from it. A plain
// walk by index could skip an instance or visit one twice.
TEST_F(InstanceSoftbodyTest, AResetWalksEveryInstanceOfTheSoftbodyOnceAlthoughResetsLeaveTheAnimatingList)
{
	// Two instances share one softbody of the world; a third animates without one. The first and the last are
	// animating on sequence 0 with no default to fall back to, so a reset takes them off the animating list.
	m_World.m_bShareOneSoftbody = true;
	CTestInstanceHost& first = AddClothHost(TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE);
	// A sequence set by index leaves no name to choose again after a reset. With the flag against
	// a default sequence the instance ends up without one.
	first.SetSequenceIndex(0);
	CTestInstanceHost& plain = AddClothHost();
	// This host plays the preview sequence, so it is in the list between the other two without
	// having a softbody.
	plain.m_bSimulateSoftbody = false;
	CTestInstanceHost& last = AddClothHost(TOOL_MODEL_INSTANCE_NO_DEFAULT_SEQUENCE);
	last.SetSequenceIndex(0);
	for (CTestInstanceHost* host : {&first, &plain, &last})
		host->Update(0.0f, true, 0, nullptr, nullptr, 0);
	// A reference to the live list, so the checks after the reset see it as it has become.
	const CUtlVector<CBaseToolsModelInstance*>& animating = CModelInstanceManager::Get().GetAnimatingInstances();
	ASSERT_EQ(animating.Count(), 3);
	EXPECT_EQ(animating[0], &first);
	// The positions matter: when the first entry leaves, the last may move to another place before
	// the walk gets there.
	EXPECT_EQ(animating[2], &last);
	IPhysicsSoftbody* shared = first.GetSoftbody();
	ASSERT_NE(shared, nullptr);
	ASSERT_EQ(last.GetSoftbody(), shared);
	// Serial numbers are compared and not addresses, because a new helper could be given the
	// memory of the one just destroyed.
	const int32 firstHelper = first.GetTestHelper()->m_nSerial;
	const int32 plainHelper = plain.GetTestHelper()->m_nSerial;
	const int32 lastHelper = last.GetTestHelper()->m_nSerial;

	m_World.ResetSoftbody(shared);
	// Both instances of the softbody were reset (new helpers), the other not; both left the animating list.
	EXPECT_NE(first.GetTestHelper()->m_nSerial, firstHelper);
	EXPECT_NE(last.GetTestHelper()->m_nSerial, lastHelper);
	EXPECT_EQ(plain.GetTestHelper()->m_nSerial, plainHelper);
	// Three helpers from the setup and one more for each of the two resets. A second reset of the
	// same instance would make it 6.
	EXPECT_EQ(m_Services.m_Utils.m_nCreated, 5);
	ASSERT_EQ(animating.Count(), 1);
	EXPECT_EQ(animating[0], &plain);
}

// The old helper was made for the model's former data, so it is replaced. The sequence survives
// because the instance remembers it by name.
TEST_F(InstanceAnimationTest, AResetAfterAReloadMakesANewHelperAndEmptiesThePoses)
{
	CTestInstanceHost& host = AddHost(0);
	host.SetSequence("stand");
	// Asks for the poses once, so the reset has something to empty.
	ASSERT_NE(host.GetPoseTransforms(true), nullptr);
	const int32 serial = host.GetTestHelper()->m_nSerial;
	host.ResetAfterModelReload();
	EXPECT_NE(host.GetTestHelper()->m_nSerial, serial);
	EXPECT_EQ(m_Services.m_Utils.m_nDestroyed, 1);
	// The sequence chosen by name is chosen again.
	EXPECT_EQ(host.GetTestHelper()->m_Sequences.back(), 3);
	EXPECT_STREQ(host.GetSequence(), "stand");
}

// The same reset, this time started by a reload record given to the manager, which has to find the
// instances that use the resource.
TEST_F(InstanceAnimationTest, AReloadedModelResetsTheAnimationOfItsInstances)
{
	CTestInstanceHost& host = AddHost(0);
	host.SetSequence("stand");
	const int32 serial = host.GetTestHelper()->m_nSerial;
	ToolResourceReload_t record;
	record.m_hResource = m_hModel;
	record.m_nType = MakeToolResourceType("zmdl");
	record.m_nKind = kToolResourceReloaded;
	CModelInstanceManager::Get().OnResourcesReloaded(&record, 1);
	// The helper of the model as it was is gone; the new one plays the sequence chosen by name.
	EXPECT_EQ(m_Services.m_Utils.m_nDestroyed, 1);
	EXPECT_NE(host.GetTestHelper()->m_nSerial, serial);
	EXPECT_EQ(host.GetTestHelper()->m_Sequences.back(), 3);
	EXPECT_TRUE(host.IsAnimating());
	// The instance keeps a single entry in the list after its helper has been exchanged.
	EXPECT_EQ(CountInAnimatingList(&host), 1);
}
} // namespace
