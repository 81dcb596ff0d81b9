// The update's frame around the simulation: the material system's "connected" answer, the finishing pass
// (outstanding jobs, deferred calls, listeners of pending effects), the removal pass and owner visibility.
#include "particlemgrfixture.h"

#include <appframework/interfaces.h>
#include <plinth0/plat_time.h>

#include <string>
#include <vector>

namespace
{
// Writes each callback down as "+name" or "-name", so comparing one vector checks which effects
// were reported, how often and in what order.
class CRecordingListener final : public IParticleEffectListener
{
public:
	void OnParticleEffectAdded(CNewParticleEffect* effect) override { m_Events.push_back("+" + Name(effect)); }
	// Told before the effect goes, so it can still be read.
	void OnParticleEffectRemoved(CNewParticleEffect* effect) override { m_Events.push_back("-" + Name(effect)); }
	// Returns a copy of the name, so the recorded events stay readable after the effect is
	// deleted.
	static std::string Name(CNewParticleEffect* effect) { return effect->GetDefinitionName(); }

	std::vector<std::string> m_Events;
};

using Events_t = std::vector<std::string>;

// A material system set on the manager is used first, otherwise the one in the interface table.
// Unless one is found and connected, neither the update nor the removal pass does anything.
TEST_F(ParticleMgrTest, NothingUpdatesOrGoesWhileTheMaterialSystemIsNotConnected)
{
	Define("fx");
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bSetOnManager;  // else read from the application's interface table
		bool m_bInTable;
		bool m_bConnected;
		bool m_bRuns;
	} cases[] = {
		{"given and connected", true, false, true, true},
		{"given, not connected", true, false, false, false},
		{"absent from the application", false, false, true, false},
		{"the application's, connected", false, true, true, true},
		{"the application's, not connected", false, true, false, false},
	};
	// This is the address of the table's slot, so the test can fill and clear the entry itself.
	// The slot must start out null, or the "absent" case would find a material system.
	void** row = FindInterfaceGlobal(MATERIALSYSTEM2_INTERFACE_VERSION);
	ASSERT_NE(row, nullptr);
	ASSERT_EQ(*row, nullptr) << "nothing in this test connects the application";
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		// Null on the manager is what sends it to the interface table.
		m_Manager.SetMaterialSystem(c.m_bSetOnManager ? m_pMaterials : nullptr);
		*row = c.m_bInTable ? m_pMaterials : nullptr;
		if (c.m_bConnected)
		{
			ASSERT_TRUE(m_pMaterials->Connect(nullptr));
		}
		else
			m_pMaterials->Disconnect();

		CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
		effect->GetCollection()->State().m_bFinished = true;
		// The host's counter runs on across the cases, so each case compares with its value from
		// before the update.
		const int32 finished = m_Host.m_nUpdatesFinished;
		m_Manager.Update(0.05f, 1.0f, false);
		EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, c.m_bRuns ? 1 : 0);
		// Update returns with the manager still in its updating state; RemoveMarkedEffects ends
		// it.
		EXPECT_EQ(m_Manager.IsUpdating(), c.m_bRuns);
		effect->m_bMarkedForRemoval = true;
		m_Manager.RemoveMarkedEffects();
		// Without a connected material system even a marked effect survives the removal pass, so
		// the test deletes it itself. In the other cases the pass has already deleted it, and a
		// second delete would be a double free.
		EXPECT_EQ(m_Manager.GetEffectCount(), c.m_bRuns ? 0 : 1);
		EXPECT_EQ(m_Host.m_nUpdatesFinished, finished + (c.m_bRuns ? 1 : 0));
		EXPECT_FALSE(m_Manager.IsUpdating());
		if (!c.m_bRuns)
			delete effect;
	}
	*row = nullptr;
	// The last case leaves the manager without a material system and the system disconnected, so
	// both are put back.
	m_Manager.SetMaterialSystem(m_pMaterials);
	ASSERT_TRUE(m_pMaterials->Connect(nullptr));
}

TEST_F(ParticleMgrTest, ListenersHearOfEffectsAtOnceOrInTheFinishingPass)
{
	Define("fx/a");
	Define("fx/b");
	Define("fx/c");
	CRecordingListener listener;
	m_Manager.AddListener(&listener);
	m_Manager.AddListener(&listener); // once only

	CNewParticleEffect* a = new CNewParticleEffect(&m_Manager, nullptr, "fx/a");
	EXPECT_EQ(listener.m_Events, (Events_t{"+fx/a"}));

	// After an update with threaded creation, new effects wait for the finishing pass.
	m_Settings.m_bThreaded = true;
	m_Settings.m_bThreadedCreation = true;
	m_Manager.Update(0.05f, 1.0f, false);
	// The settings alone do not switch this on; it took the update above to apply them.
	ASSERT_TRUE(m_Manager.IsThreadedCreation());
	CNewParticleEffect* b = new CNewParticleEffect(&m_Manager, nullptr, "fx/b");
	CNewParticleEffect* c = new CNewParticleEffect(&m_Manager, nullptr, "fx/c");
	EXPECT_EQ(listener.m_Events, (Events_t{"+fx/a"}));
	delete c; // gone before the pass: never announced, and no dangling entry
	m_Manager.Finish();
	// Finish closes the threaded phase that Update opened and announces b, the only effect still
	// pending.
	EXPECT_FALSE(m_Manager.IsThreadedCreation());
	EXPECT_EQ(listener.m_Events, (Events_t{"+fx/a", "+fx/b"}));
	m_Manager.Finish();
	EXPECT_EQ(listener.m_Events.size(), 2u) << "each effect is announced once";

	// The removal pass tells of each marked effect before deleting it.
	b->m_bMarkedForRemoval = true;
	m_Manager.RemoveMarkedEffects();
	EXPECT_EQ(listener.m_Events, (Events_t{"+fx/a", "+fx/b", "-fx/b"}));
	m_Manager.RemoveListener(&listener);
	a->m_bMarkedForRemoval = true;
	m_Manager.RemoveMarkedEffects();
	// With the listener removed, a goes unreported: the count stays at 3 although the manager ends
	// up empty.
	EXPECT_EQ(listener.m_Events.size(), 3u);
	EXPECT_EQ(m_Manager.GetEffectCount(), 0);
}

TEST_F(ParticleMgrTest, TheRemovalPassRunsQueuedCallsFirst)
{
	Define("fx");
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	struct CStopsAtRemoval final : public IParticleEffectListener
	{
		void OnParticleEffectAdded(CNewParticleEffect*) override {}
		void OnParticleEffectRemoved(CNewParticleEffect* e) override
		{
			// The collection can still be read during this callback, so the count shows whether
			// the stop had reached it before the effect was removed.
			m_nStops = e->GetCollection()->State().m_nEmissionStops;
		}
		// The value -1 means the callback never came, which 0, a callback before the stop, would
		// not tell apart.
		int m_nStops = -1;
	} listener;
	m_Manager.AddListener(&listener);
	effect->StopEmission(false, true, false, false);
	effect->m_bMarkedForRemoval = true;
	m_Manager.RemoveMarkedEffects();
	EXPECT_EQ(listener.m_nStops, 1);
	m_Manager.RemoveListener(&listener);
}

TEST_F(ParticleMgrTest, DeferredCallsRunInTheFinishingPassUnderTheirIdentifier)
{
	std::vector<uint32> seen;
	// The calls capture seen by reference and so have to run before this test ends, which the
	// Finish below ensures.
	m_Manager.QueueDeferredCall(7, [&] { seen.push_back(m_pCollections->GetCurrentCallIdentifier()); });
	m_Manager.QueueDeferredCall(9, [&] { seen.push_back(m_pCollections->GetCurrentCallIdentifier()); });
	m_Manager.QueueDeferredCall(11, nullptr); // an empty call only names its identifier
	m_Manager.Update(0.05f, 1.0f, false);
	// Neither the update nor the removal pass may run these calls.
	m_Manager.RemoveMarkedEffects();
	EXPECT_TRUE(seen.empty()) << "deferred calls wait for the finishing pass";
	m_Manager.Finish();
	EXPECT_EQ(seen, (std::vector<uint32>{7, 9}));
	// The last identifier stays in force after the pass and is not reset.
	EXPECT_EQ(m_pCollections->GetCurrentCallIdentifier(), 11u);
	m_Manager.Finish();
	EXPECT_EQ(seen.size(), 2u) << "a call runs once";
}

TEST_F(ParticleMgrTest, ADeferredCallMayMakeEffects)
{
	Define("fx");
	CRecordingListener listener;
	m_Manager.AddListener(&listener);
	CNewParticleEffect* made = nullptr;
	// The effect is created while Finish is working through its calls, and its announcement must
	// have arrived by the time Finish returns.
	m_Manager.QueueDeferredCall(1, [&] { made = new CNewParticleEffect(&m_Manager, nullptr, "fx"); });
	m_Manager.Finish();
	ASSERT_NE(made, nullptr);
	EXPECT_EQ(listener.m_Events, (Events_t{"+fx"}));
	m_Manager.RemoveListener(&listener);
}

// The document's frame: finishing pass, the update as a pool job, waiting for it, the removal pass.
class ParticleMgrFrameTest : public ParticleMgrTest, public testing::WithParamInterface<std::tuple<int, bool, bool>>
{
};

// Each frame finishes the last one, starts the update as a job, waits for it and then removes. The
// results must be the same for each worker count and with threading and the job time limit on or
// off.
TEST_P(ParticleMgrFrameTest, AsyncUpdatesAreWaitedForAndFinishedEffectsGo)
{
	const auto [workers, threaded, budgeted] = GetParam();
	m_Host.m_pPool = CreateThreadPool(workers);
	m_Settings.m_bThreaded = threaded;
	m_Settings.m_bLimitJobDuration = budgeted;
	m_Settings.m_bThreadedCreation = true;
	ParticleDefinitionAnswers_t answers;
	answers.m_nWorkPerStep = 5000;
	Define("fx", answers);
	CRecordingListener listener;
	m_Manager.AddListener(&listener);
	std::vector<CNewParticleEffect*> effects;
	for (int i = 0; i < 64; ++i)
		effects.push_back(new CNewParticleEffect(&m_Manager, nullptr, "fx"));
	// Threaded creation is set, but no update has applied it yet, so all 64 effects are announced
	// at once.
	const size_t announced = listener.m_Events.size();
	EXPECT_EQ(announced, effects.size());

	// One effect goes per frame, which leaves 63, 62 and then 61, and each survivor has been
	// simulated once per frame.
	for (int frame = 1; frame <= 3; ++frame)
	{
		m_Manager.Finish();
		// One effect finishes in each frame and goes in its removal pass.
		effects.back()->GetCollection()->State().m_bFinished = true;
		// The finished flag is set before the job starts; from here until Finish returns the test
		// keeps away from the collections.
		ASSERT_TRUE(m_Manager.StartAsyncUpdate(0.05f, 1.0f, false));
		m_Manager.Finish(); // waits for the job
		// Waiting for the job does not end the update; that is left to the removal pass below.
		EXPECT_TRUE(m_Manager.IsUpdating());
		// The removal pass deletes this effect, so its pointer is dropped first.
		effects.pop_back();
		for (CNewParticleEffect* e : effects)
		{
			ASSERT_EQ(e->GetCollection()->State().m_nSimulations, frame);
		}
		m_Manager.RemoveMarkedEffects();
		EXPECT_FALSE(m_Manager.IsUpdating());
		EXPECT_EQ(m_Manager.GetEffectCount(), int32(effects.size()));
		EXPECT_EQ(listener.m_Events.back(), "-fx");
	}
	EXPECT_EQ(m_Host.m_nUpdatesFinished, 3);
	m_Manager.RemoveListener(&listener);
}

// Three worker counts and two switches make 12 runs.
INSTANTIATE_TEST_SUITE_P(Workers, ParticleMgrFrameTest,
	testing::Combine(testing::Values(1, 2, 8), testing::Bool(), testing::Bool()));

TEST_F(ParticleMgrTest, AnUnfinishedAsyncUpdateIsWaitedForAtShutdown)
{
	m_Host.m_pPool = CreateThreadPool(2);
	ParticleDefinitionAnswers_t answers;
	// Heavy steps make it likely that the job is still running when Shutdown is called.
	answers.m_nWorkPerStep = 20000;
	Define("fx", answers);
	// The pointers are not kept: the manager has the effects in its list, and Shutdown has to
	// delete them.
	for (int i = 0; i < 32; ++i)
		new CNewParticleEffect(&m_Manager, nullptr, "fx");
	ASSERT_TRUE(m_Manager.StartAsyncUpdate(0.05f, 1.0f, false));
	m_Manager.Shutdown(); // must not delete effects under the running job
	EXPECT_EQ(m_Manager.GetEffectCount(), 0);
	EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 0);
}

TEST_F(ParticleMgrTest, ScreenSpaceEffectsHideWithTheirOwner)
{
	ParticleDefinitionAnswers_t screen;
	screen.m_bScreenSpace = true;
	Define("fx/screen", screen);
	Define("fx/world");
	// Only the addresses of these two integers matter, as the identity of an owner; their values
	// are not used.
	int listed = 0;
	int unlisted = 0;
	struct Case_t
	{
		const char* m_pszWhat;
		const char* m_pszDefinition;
		void* m_pOwner;
		bool m_bListOwners; // else the owner list is empty, which holds every owner
		bool m_bHiddenByCaller;
		bool m_bDraws;
		int m_nChanges; // times the collection was told
	} cases[] = {
		{"screen space, owner listed", "fx/screen", &listed, true, false, true, 0},
		{"screen space, owner not listed", "fx/screen", &unlisted, true, false, false, 1},
		{"screen space, empty owner list", "fx/screen", &unlisted, false, false, true, 0},
		{"screen space, no owner", "fx/screen", nullptr, true, false, true, 0},
		{"world space ignores the owner list", "fx/world", &unlisted, true, false, true, 0},
		{"hidden by its caller", "fx/screen", &listed, true, true, false, 1},
		{"hidden both ways", "fx/screen", &unlisted, true, true, false, 1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		if (c.m_bListOwners)
			m_Manager.AddOwner(&listed);
		CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, c.m_pOwner, c.m_pszDefinition);
		effect->SetHidden(c.m_bHiddenByCaller);
		// Twice through the manager's update: the collection is told on a change only.
		m_Manager.Update(0.05f, 1.0f, false);
		m_Manager.Update(0.05f, 1.0f, false);
		const ParticleCollectionState_t& state = effect->GetCollection()->State();
		EXPECT_EQ(state.m_bDraw, c.m_bDraws);
		// A collection starts out drawn, so visible cases count no change. Being hidden for two
		// reasons at once still counts as one change, and the second update adds none.
		EXPECT_EQ(state.m_nDrawChanges, c.m_nChanges);
		EXPECT_EQ(effect->IsHidden(), !c.m_bDraws);
		delete effect;
		// Also runs after the case that listed nobody, so removing an owner that is not in the
		// list has to be harmless.
		m_Manager.RemoveOwner(&listed);
	}

	// Listing the owner later shows the effect again; hiding it by hand keeps it hidden.
	m_Manager.AddOwner(&listed);
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, &unlisted, "fx/screen");
	const ParticleCollectionState_t& state = effect->GetCollection()->State();
	effect->UpdateAt(0.0);
	EXPECT_FALSE(state.m_bDraw);
	effect->SetHidden(true);
	m_Manager.AddOwner(&unlisted);
	// The owner is listed by now, but hiding by hand is a separate reason and keeps the effect
	// hidden.
	effect->UpdateAt(0.0);
	EXPECT_FALSE(state.m_bDraw);
	effect->SetHidden(false);
	EXPECT_TRUE(state.m_bDraw);
	// The first change hid the effect for its unlisted owner and the second is SetHidden(false),
	// which shows it without another update. The steps between left the drawn state as it was.
	EXPECT_EQ(state.m_nDrawChanges, 2);
	delete effect;
}

TEST_F(ParticleMgrTest, TheUpdateRunsEachSimulatedEffectsFade)
{
	Define("fx");
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	// The fade began 10 seconds ago and lasts 1 second, so a single update must complete it,
	// clearing the flag and leaving the collection's fade at 0 without the test having to wait.
	effect->StartFade(true, Plat_FloatTime() - 10.0, 1.0f); // long over
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_FALSE(effect->m_bFading);
	EXPECT_EQ(effect->GetCollection()->State().m_flFade, 0.0f);
}
} // namespace
