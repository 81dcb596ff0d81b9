// The tool model instance: serial numbers, the registry, the life cycle, the frame update's gates, reloads and the
// group configuration.
#include "toolmodelinstancetestsupport.h"

#include <toolrenderutils/toolmodelinstance/modelinstancemanager.h>

#include <plinth0/globalsymbol.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using modeltest::CTestModelInstance;

// The numbers come from one counter shared by the whole process, and earlier tests may have used
// it, so the checks compare differences and not absolute values.
TEST(ToolModelInstanceSerials, EachInstanceTakesTheNextNumberAndNoneIsReused)
{
	CBaseToolsModelInstance first;
	CBaseToolsModelInstance second;
	EXPECT_EQ(second.GetSerialNumber(), first.GetSerialNumber() + 1);
	const int32 last = second.GetSerialNumber();
	{
		// The inner scope destroys this instance before the next is made. Had its number been
		// handed back, the last instance would get last + 1 again and not last + 2.
		CBaseToolsModelInstance gone;
		EXPECT_EQ(gone.GetSerialNumber(), last + 1);
	}
	CBaseToolsModelInstance after;
	EXPECT_EQ(after.GetSerialNumber(), last + 2);
	// Values of an instance that has had neither Init nor a model: no rebuild counted yet, and -1
	// as the level of detail.
	EXPECT_EQ(first.GetChangeCount(), 0);
	EXPECT_EQ(first.GetLodLevel(), -1);
}

TEST(ToolModelInstanceRegistry, InitEntersAndDestructionLeavesBothLists)
{
	CModelInstanceManager& manager = CModelInstanceManager::Get();
	// The manager is shared by the process, so the instance count is checked against this starting
	// value. The animating list below is checked with absolute counts, so no instance of another
	// test may still be listed there.
	const int32 before = manager.GetInstanceCount();
	auto a = std::make_unique<CBaseToolsModelInstance>();
	EXPECT_FALSE(manager.IsRegistered(a.get())) << "only Init registers";
	a->Init(0, "");
	auto b = std::make_unique<CBaseToolsModelInstance>();
	b->Init(0, "");
	auto c = std::make_unique<CBaseToolsModelInstance>();
	c->Init(0, "");
	EXPECT_EQ(manager.GetInstanceCount(), before + 3);
	EXPECT_TRUE(manager.IsRegistered(a.get()));

	manager.AddAnimatingInstance(a.get());
	manager.AddAnimatingInstance(b.get());
	// Adding a second time must neither append nor move the entry: the order stays a, b, c, which
	// the checks after the removal rely on.
	manager.AddAnimatingInstance(a.get());
	manager.AddAnimatingInstance(c.get());
	ASSERT_EQ(manager.GetAnimatingInstances().Count(), 3) << "no duplicates";

	// The last animating instance takes the place of a removed one.
	CBaseToolsModelInstance* const first = a.get();
	// Destruction alone has to take the instance out of both lists. From a, b, c the last entry c
	// moves into place 0 and the list becomes c, b. The raw pointer kept above serves as an
	// address to look up and is not dereferenced again.
	a.reset();
	EXPECT_FALSE(manager.IsRegistered(first));
	ASSERT_EQ(manager.GetAnimatingInstances().Count(), 2);
	EXPECT_EQ(manager.GetAnimatingInstances()[0], c.get());
	EXPECT_EQ(manager.GetAnimatingInstances()[1], b.get());

	// An instance that never animated leaves the registry all the same.
	auto quiet = std::make_unique<CBaseToolsModelInstance>();
	quiet->Init(0, "");
	CBaseToolsModelInstance* const kept = quiet.get();
	quiet.reset();
	EXPECT_FALSE(manager.IsRegistered(kept));
	b.reset();
	c.reset();
	EXPECT_EQ(manager.GetInstanceCount(), before);
	EXPECT_EQ(manager.GetAnimatingInstances().Count(), 0);
}

TEST(ToolModelInstanceRegistry, TheAnimatingListKeepsEachInstanceOnceThroughJoinsAndLeaves)
{
	// Joins (+) and leaves (-) of five instances, repeated ones included, against a plain list kept the same way:
	// a joined instance is appended once, a leaving one's place goes to the last entry.
	struct Step_t
	{
		bool m_bJoin;
		int m_nInstance;
	};
	// Traced through, the list runs 0 1 2 3, then 0 3 2 after the first leave and 0 3 2 1 when 1
	// rejoins. The steps also cover a leave of an instance already out (the second leave of 0), a
	// join of one already in (the second join of 3) and a leave of the last entry itself (4).
	// Instance 2 is the one still listed at the end.
	const Step_t steps[] = {{true, 0}, {true, 1}, {true, 2}, {true, 3}, {false, 1}, {true, 1}, {false, 0}, {false, 0},
		{true, 4}, {true, 3}, {false, 4}, {false, 2}, {true, 0}, {false, 3}, {true, 2}, {false, 1}, {false, 0}};
	CModelInstanceManager& manager = CModelInstanceManager::Get();
	std::vector<std::unique_ptr<CBaseToolsModelInstance>> instances;
	for (int i = 0; i < 5; ++i)
	{
		instances.push_back(std::make_unique<CBaseToolsModelInstance>());
		instances.back()->Init(0, "");
	}
	// Entries listed before the test keep their places in front. A removal moves the last entry of
	// the list, and that is one of these five, so comparing from this offset onward is enough.
	const int32 before = manager.GetAnimatingInstances().Count();
	std::vector<CBaseToolsModelInstance*> expected;
	for (const Step_t& step : steps)
	{
		CBaseToolsModelInstance* instance = instances[size_t(step.m_nInstance)].get();
		// Looked up before the list changes, so the iterator is still valid in either branch;
		// after push_back or pop_back it is not used again.
		const auto found = std::find(expected.begin(), expected.end(), instance);
		if (step.m_bJoin)
		{
			manager.AddAnimatingInstance(instance);
			if (found == expected.end())
				expected.push_back(instance);
		}
		else
		{
			manager.RemoveAnimatingInstance(instance);
			if (found != expected.end())
			{
				*found = expected.back();
				// If the leaving instance is the last entry, the assignment before this copies it
				// onto itself and the pop removes it, so that case needs no branch of its own.
				expected.pop_back();
			}
		}
		const CUtlVector<CBaseToolsModelInstance*>& listed = manager.GetAnimatingInstances();
		// The count is asserted, not just expected, because the loop after it indexes the
		// manager's list up to that count.
		ASSERT_EQ(listed.Count(), before + int32(expected.size()));
		for (size_t k = 0; k < expected.size(); ++k)
			EXPECT_EQ(listed[before + int32(k)], expected[k]) << "entry " << k;
	}
	// Destruction takes the listed ones out, whatever their places.
	instances.clear();
	// Instance 2 was still listed when the vector was cleared, so its destructor had an entry to
	// remove; the other four had already left.
	EXPECT_EQ(manager.GetAnimatingInstances().Count(), before);
}

TEST(ToolModelInstanceLife, InitKeepsFlagsAndANonEmptyDefaultSequence)
{
	CTestModelInstance instance;
	instance.Init(0x210, "idle_2");
	EXPECT_EQ(instance.GetFlags(), 0x210u);
	EXPECT_TRUE(instance.HasFlags(0x200));
	// 0x1010 shares just the bit 0x10 with 0x210 and 0x1000 is not set, so one common bit is
	// enough for a yes.
	EXPECT_TRUE(instance.HasFlags(0x1010));
	EXPECT_FALSE(instance.HasFlags(0x1));
	EXPECT_TRUE(instance.UsesHostPose());
	EXPECT_STREQ(instance.GetDefaultSequence().Get(), "idle_2");
	// A second Init replaces the flags as a whole, so the host pose bit goes, while the sequence
	// name is replaced only by a name that isn't empty.
	instance.Init(0x4, "");
	EXPECT_STREQ(instance.GetDefaultSequence().Get(), "idle_2") << "an empty name keeps the one before";
	EXPECT_FALSE(instance.UsesHostPose());
}

TEST(ToolModelInstanceLife, UpdateAllInstancesChangesNothing)
{
	CTestModelInstance instance;
	instance.Init(0, "");
	// Being animated is one of the conditions that let an instance through the first gate of
	// Update, so an instance left untouched here shows that the call does no updating of its own.
	instance.SetAnimating(true);
	// Init itself asks whether a helper is forced.
	instance.m_nHookQueries = 0;
	UpdateAllInstances(0.1f, true);
	// Not even the overridable questions are asked, so the call doesn't get as far as checking
	// whether the instance needs an update.
	EXPECT_EQ(instance.m_nHookQueries, 0);
	EXPECT_EQ(instance.m_nPoseUpdatedCalls, 0);
	EXPECT_FALSE(instance.IsPoseDirty());
}

TEST_F(ToolModelInstanceTest, SetModelTakesAReferenceRebuildsAndHoldsSoftbodyPhysicsOnly)
{
	ToolModelTestPhysicsData_t rigid{2, false, nullptr};
	// The data has to be on the model before SetModel, which looks at it while it rebuilds the
	// instance.
	Model().m_pPhysicsData = CToolModelTestPhysics::Data(rigid);
	CTestModelInstance instance;
	instance.Init(0, "");
	instance.SetModel(m_hModel);
	EXPECT_EQ(m_hModel->m_nRefs, 1);
	EXPECT_EQ(instance.GetChangeCount(), 1);
	EXPECT_EQ(instance.GetModel(), &Model());
	EXPECT_FALSE(instance.HoldsPhysicsData()) << "data without a softbody is given back";
	EXPECT_EQ(m_Physics.m_nRefs, 0);
	// The part count outlives the data: it still reads 2 although the reference to the physics
	// data has been returned.
	EXPECT_EQ(instance.GetPhysicsPartCount(), 2);
	EXPECT_FALSE(instance.HasSoftbodyData());

	// The same handle changes nothing.
	instance.SetModel(m_hModel);
	EXPECT_EQ(instance.GetChangeCount(), 1);
	EXPECT_EQ(m_hModel->m_nRefs, 1);

	ToolModelTestPhysicsData_t cloth{1, true, nullptr};
	modeltest::InstanceTestModel_t other = modeltest::MakeInstanceTestModel(m_Materials);
	other.m_pModel->m_pPhysicsData = CToolModelTestPhysics::Data(cloth);
	ToolResource_t* otherHandle = m_Resources.Add("models/other.zmdl", other.m_pModel.get(), true);
	// Switching models moves the references: the old handle drops to 0 and the new one rises to 1.
	// This time the data has a softbody, so the instance keeps a reference to it until its model
	// is taken away.
	instance.SetModel(otherHandle);
	EXPECT_EQ(m_hModel->m_nRefs, 0);
	EXPECT_EQ(otherHandle->m_nRefs, 1);
	EXPECT_EQ(instance.GetChangeCount(), 2);
	EXPECT_TRUE(instance.HoldsPhysicsData());
	EXPECT_EQ(m_Physics.m_nRefs, 1);
	EXPECT_TRUE(instance.HasSoftbodyData());

	instance.SetModel(nullptr);
	EXPECT_EQ(otherHandle->m_nRefs, 0);
	EXPECT_FALSE(instance.HoldsPhysicsData());
	EXPECT_EQ(m_Physics.m_nRefs, 0);
	EXPECT_EQ(instance.GetModel(), nullptr);
	other.m_pModel->m_pPhysicsData = nullptr;
}

// Each row starts from a visible instance with a model and no steps of its own, and changes one or
// two conditions. An update runs if something drives the instance and nothing, such as a missing
// model or being hidden, holds it back.
TEST_F(ToolModelInstanceTest, UpdateRunsOnlyWhenSomethingDrivesTheInstance)
{
	ToolModelTestPhysicsData_t cloth{1, true, nullptr};
	struct Case_t
	{
		const char* m_pName;
		std::function<void(CTestModelInstance&, CTestModelInstance& parent)> m_Setup;
		int32 m_nSteps;
		bool m_bRuns;
	};
	const Case_t cases[] = {
		{"nothing drives it", [](CTestModelInstance&, CTestModelInstance&) {}, 0, false},
		{"explicit steps", [](CTestModelInstance&, CTestModelInstance&) {}, 1, true},
		{"a pose parent", [](CTestModelInstance& i, CTestModelInstance& p) { i.m_pPoseParent = &p; }, 0, true},
		{"softbody physics data",
			[&](CTestModelInstance& i, CTestModelInstance&) {
				Model().m_pPhysicsData = CToolModelTestPhysics::Data(cloth);
				// Setting the handle the instance already has would change nothing, so the model
				// is taken away first. That makes the next call rebuild the instance and pick up
				// the physics data just put on the model.
				i.SetModel(nullptr);
				i.SetModel(m_hModel);
			},
			0, true},
		{"no model", [](CTestModelInstance& i, CTestModelInstance&) { i.SetModel(nullptr); }, 1, false},
		{"hidden", [](CTestModelInstance& i, CTestModelInstance&) { i.m_bShouldDraw = false; }, 1, false},
		{"hidden but updated when hidden",
			[](CTestModelInstance& i, CTestModelInstance&) {
				// Being hidden would stop the update; the second setting overrides that, and the
				// row's single step then drives it.
				i.m_bShouldDraw = false;
				i.m_bUpdateWhenHidden = true;
			},
			1, true},
		// Without an animation helper these pass the first gate but not the one after it.
		{"forced animation helper", [](CTestModelInstance& i, CTestModelInstance&) { i.m_bForceAnimationHelper = true; },
			0, false},
		{"animating without a helper", [](CTestModelInstance& i, CTestModelInstance&) { i.SetAnimating(true); }, 0,
			false},
	};
	for (const Case_t& c : cases)
	{
		// Both are made anew for each row, so no setting or dirty mark carries over. The parent is
		// declared first and so is destroyed after the instance that may point to it.
		CTestModelInstance parent(0, m_hModel);
		CTestModelInstance instance(0, m_hModel);
		c.m_Setup(instance, parent);
		instance.Update(0.1f, true, c.m_nSteps, nullptr, nullptr, 0);
		EXPECT_EQ(instance.m_nPoseUpdatedCalls, c.m_bRuns ? 1 : 0) << c.m_pName;
		EXPECT_EQ(instance.IsPoseDirty(), c.m_bRuns) << c.m_pName;
		EXPECT_EQ(instance.IsFlexDirty(), c.m_bRuns) << c.m_pName;
		// The instance gives back the model and any softbody data it holds before the pointer is
		// cleared on the model, which the following rows share.
		instance.SetModel(nullptr);
		Model().m_pPhysicsData = nullptr;
	}
}

TEST_F(ToolModelInstanceTest, UpdatePassesOnToAttachedInstancesWithoutSteps)
{
	CTestModelInstance owner(0, m_hModel);
	CTestModelInstance driven(0, m_hModel);
	CTestModelInstance idle(0, m_hModel);
	driven.m_pPoseParent = &owner;
	owner.AddAttachedInstance(&driven);
	owner.AddAttachedInstance(&idle);
	owner.m_bShowTriangles = true;
	// Giving the instance a model may already have raised this counter, so the check after the
	// update looks at the difference.
	const int changes = owner.m_nInstanceChangedCalls;
	owner.Update(0.1f, true, 2, nullptr, nullptr, 0);
	EXPECT_EQ(owner.m_nPoseUpdatedCalls, 1);
	EXPECT_EQ(driven.m_nPoseUpdatedCalls, 1) << "its pose parent drives it";
	EXPECT_EQ(idle.m_nPoseUpdatedCalls, 0) << "the owner's steps are not handed on";
	EXPECT_EQ(owner.m_nInstanceChangedCalls, changes + 1) << "the triangle display follows the update";
}

TEST_F(ToolModelInstanceTest, ReloadsRebuildTheInstancesOfAReloadedModelOnly)
{
	modeltest::InstanceTestModel_t other = modeltest::MakeInstanceTestModel(m_Materials);
	ToolResource_t* otherHandle = m_Resources.Add("models/other.zmdl", other.m_pModel.get(), true);
	CTestModelInstance a(0, m_hModel);
	CTestModelInstance b(0, m_hModel);
	CTestModelInstance c(0, otherHandle);
	constexpr uint64 kModel = MakeToolResourceType("zmdl");
	constexpr uint64 kMaterial = MakeToolResourceType("zmat");
	// Worked out: z is 0x7a in the lowest byte, then m 0x6d, d 0x64 and l 0x6c in the fourth.
	static_assert(kModel == 0x6c646d7a, "the extension's characters from the lowest byte");

	struct Case_t
	{
		ToolResourceReload_t m_Record;
		int32 m_nRebuilds;
	};
	// A record rebuilds a and b only if three things agree: its state is the reloaded one, its
	// type is the model type and its handle is theirs. The first three rows each break one of
	// these, the last breaks none.
	const Case_t cases[] = {
		{{{}, m_hModel, kModel, 1}, 0},
		{{{}, m_hModel, kMaterial, kToolResourceReloaded}, 0},
		{{{}, otherHandle, kModel, kToolResourceReloaded}, 0},
		{{{}, m_hModel, kModel, kToolResourceReloaded}, 1},
	};
	for (const Case_t& row : cases)
	{
		const int32 before = a.GetChangeCount();
		const int32 otherBefore = c.GetChangeCount();
		const int reloads = a.m_nModelReloadedCalls;
		CModelInstanceManager::Get().OnResourcesReloaded(&row.m_Record, 1);
		EXPECT_EQ(a.GetChangeCount(), before + row.m_nRebuilds);
		EXPECT_EQ(a.m_nModelReloadedCalls, reloads + row.m_nRebuilds);
		EXPECT_EQ(b.GetChangeCount(), a.GetChangeCount());
		// The third row names the other model in a valid reload, so there c is rebuilt while a and
		// b stay as they are.
		EXPECT_EQ(c.GetChangeCount(), otherBefore + (row.m_Record.m_hResource == otherHandle ? 1 : 0));
	}

	// The resource system's notice by name reaches the same path.
	const int32 before = a.GetChangeCount();
	// The second notice names the other model but has a state other than reloaded, so c keeps its
	// single reload from the table. For a, this reload comes on top of the one from the last row,
	// which makes 2.
	const ToolResourceChange_t notices[] = {{kToolResourceReloaded, "models/instance_test.zmdl"},
		{1, "models/other.zmdl"}};
	CModelInstanceManager::Get().OnResourcesChanged(notices, 2);
	EXPECT_EQ(a.GetChangeCount(), before + 1);
	EXPECT_EQ(a.m_nModelReloadedCalls, 2);
	EXPECT_EQ(c.m_nModelReloadedCalls, 1);
}

TEST_F(ToolModelInstanceTest, GroupConfigurationChangeBitsAndMeshGroupMask)
{
	CTestModelInstance instance(0, m_hModel);
	const CModelState* applied = instance.GetAppliedGroupConfig();
	EXPECT_STREQ(applied->m_sMaterialGroup.Get(), "default");
	EXPECT_EQ(applied->m_nMaterialGroupToken.GetHashCode(), 0x75de364eu);
	EXPECT_EQ(applied->m_TintColor, 0xFFFFFFFFu);
	// Bit 0 stands for the body and bit 1 for the hat. Bits that no body group governs stay set,
	// which is why the expected masks are written as complements.
	EXPECT_EQ(instance.GetMeshGroupMask(), ~0x2ull) << "torso choice 0 shows the body, headgear choice 0 no hat";

	const CGlobalSymbol headgear = MakeGlobalSymbol("headgear");
	const CGlobalSymbol torso = MakeGlobalSymbol("torso");
	struct Case_t
	{
		const char* m_pName;
		std::function<void(CModelState&)> m_Change;
		uint32 m_nBits;
		uint64 m_nMask;
	};
	// The rows build on one another, because the pending configuration keeps what earlier rows
	// set, so their order matters. The hat put on in the fourth row is still on when the fifth
	// hides the body: ~0x2 becomes ~0 and then ~0x1. The bits are 1 for configuration values, 2
	// for body groups, 4 for the material group and 8 for the tint.
	const Case_t cases[] = {
		{"nothing", [](CModelState&) {}, 0, ~0x2ull},
		{"tint", [](CModelState& s) { s.SetStateWord(0xFF0000FFu); }, 8, ~0x2ull},
		{"material group", [](CModelState& s) { s.SetMaterialGroup("red"); }, 4, ~0x2ull},
		{"hat on", [&](CModelState& s) { s.m_BodyGroupChoices.Set(headgear, 1); }, 2, ~0ull},
		{"body off and back to default",
			[&](CModelState& s) {
				s.m_BodyGroupChoices.Set(torso, 1);
				s.SetMaterialGroup("default");
			},
			2 | 4, ~0x1ull},
		{"configuration state", [](CModelState& s) { s.m_ConfigValues.SetMemberInt("open", 1); }, 1, ~0x1ull},
		{"all four",
			[&](CModelState& s) {
				// Every value here differs from what the earlier rows left (open 1, torso 1, the
				// default group, tint 0xFF0000FF), so all four bits are reported.
				s.m_ConfigValues.SetMemberInt("open", 2);
				s.m_BodyGroupChoices.Set(torso, 0);
				s.SetMaterialGroup("red");
				s.SetStateWord(0xFFFFFFFFu);
			},
			1 | 2 | 4 | 8, ~0ull},
	};
	for (const Case_t& c : cases)
	{
		c.m_Change(instance.PendingGroupConfig());
		instance.MarkGroupConfigDirty();
		EXPECT_EQ(instance.ResolveGroupConfig(), c.m_nBits) << c.m_pName;
		EXPECT_EQ(instance.ResolveGroupConfig(), 0u) << c.m_pName << ": nothing pending the second time";
		EXPECT_EQ(instance.GetMeshGroupMask(), c.m_nMask) << c.m_pName;
	}
	EXPECT_STREQ(instance.GetAppliedGroupConfig()->m_sMaterialGroup.Get(), "red");

	// A fixed mask replaces the computed one outright. The choices at this point give ~0, yet only
	// the bit 0x80 remains.
	instance.SetFixedMeshGroupMask(true, 0x80);
	EXPECT_EQ(instance.GetMeshGroupMask(), 0x80u);
}
