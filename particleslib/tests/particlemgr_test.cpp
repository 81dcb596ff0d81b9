/*
 * Drives the particle manager through whole updates with a test fixture that supplies the
 * settings, host, material system and collections. A test usually defines an effect, creates it on
 * the manager, changes a setting or the collection state, calls Update and reads the counters kept
 * by the collection. The counters show whether a step ran, how often and with what time. Further
 * tests cover the dump commands, the effect's own fade, sort origin and release, and the settings
 * read before the console variables connect.
 */
#include "particlemgrfixture.h"

#include <logtestsupport/logcapture.h>
#include <particleslib/particleinput.h>
#include <particleslib/particlesconvars.h>
#include <keyvalues3/keyvalues3.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
// A substring is passed on only when the command has exactly one argument. With "fire" and "smoke"
// both given, neither is used and the dump gets null, the same as with no argument.
TEST_F(ParticleMgrTest, DumpCommandsPassTheSubstringOnlyForTwoWords)
{
	struct Case_t
	{
		std::vector<const char*> m_Words;
		const char* m_pszSubstring;
	} cases[] = {{{"cl_particles_dumplist"}, nullptr}, {{"cl_particles_dumplist", "fire"}, "fire"},
		{{"cl_particles_dumplist", "fire", "smoke"}, nullptr}};
	int32 dumps = 0;
	for (const Case_t& c : cases)
	{
		ParticlesDumpList(m_pCollections, int(c.m_Words.size()), c.m_Words.data());
		EXPECT_EQ(m_pCollections->GetDumpCount(0), ++dumps);
		const char* got = m_pCollections->GetLastDumpSubstring();
		if (c.m_pszSubstring)
			EXPECT_STREQ(got, c.m_pszSubstring);
		else
			EXPECT_EQ(got, nullptr);
	}
	const char* sim[] = {"cl_particles_dumpsimlist", "x"};
	ParticlesDumpSimList(m_pCollections, 2, sim);
	EXPECT_EQ(m_pCollections->GetDumpCount(1), 1);
	// The two commands have separate counters, so the simulation list must not have raised the
	// count of the plain list.
	EXPECT_EQ(m_pCollections->GetDumpCount(0), dumps);
}

// The frame time is limited to 0.1 before the time scale is applied. A frame of 0.5 at scale 2
// gives 0.1 * 2 = 0.2, where limiting after scaling would give 0.1.
TEST_F(ParticleMgrTest, FrameTimeIsClampedAndScaled)
{
	Define("fx");
	struct Case_t
	{
		float32 m_flFrame;
		float32 m_flTimescale;
		float32 m_flExpected;
	} cases[] = {{0.5f, 1.0f, 0.1f}, {0.5f, 2.0f, 0.2f}, {0.05f, 1.0f, 0.05f}, {0.05f, 0.5f, 0.025f}};
	for (const Case_t& c : cases)
	{
		// Each case gets a new effect, because simulated time adds up over updates and would
		// otherwise carry over from the case before.
		CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
		m_Settings.m_flTimescale = c.m_flTimescale;
		m_Manager.Update(c.m_flFrame, 1.0f, false);
		EXPECT_NEAR(effect->GetCollection()->State().m_flSimulatedTime, c.m_flExpected, 1e-6f) << c.m_flFrame;
		EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 1);
		delete effect;
	}
}

// A time scale that is not a finite number simulates nothing in that frame, so the clocks stay usable for the frames
// after it.
TEST_F(ParticleMgrTest, NonFiniteTimescaleSimulatesNothing)
{
	Define("fx");
	const float32 scales[] = {std::numeric_limits<float32>::quiet_NaN(), std::numeric_limits<float32>::infinity(),
		-std::numeric_limits<float32>::infinity()};
	for (const float32 scale : scales)
	{
		CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
		const int reported = m_pCollections->GetReportedTimeCount();
		m_Settings.m_flTimescale = scale;
		m_Manager.Update(0.05f, 1.0f, false);
		EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 0) << scale;
		EXPECT_EQ(m_pCollections->GetReportedTimeCount(), reported) << scale;

		// The next ordinary frame must leave exactly 0.05 on both clocks. A NaN or infinity added
		// once would stay in the sum for good, so this is where a leak from the frame before would
		// show.
		m_Settings.m_flTimescale = 1.0f;
		m_Manager.Update(0.05f, 1.0f, false);
		EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 1) << scale;
		EXPECT_NEAR(effect->m_flClock, 0.05f, 1e-6f) << scale;
		EXPECT_NEAR(effect->GetCollection()->State().m_flSimulatedTime, 0.05f, 1e-6f) << scale;
		delete effect;
	}
}

TEST_F(ParticleMgrTest, FreezeDisconnectedAndNoSimulation)
{
	Define("fx");
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	// A freeze stops more than the simulation: no time is reported either.
	m_Settings.m_bFreeze = true;
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 0);
	EXPECT_EQ(m_pCollections->GetReportedTimeCount(), 0);

	m_Settings.m_bFreeze = false;
	m_pMaterials->Disconnect();
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 0);

	ASSERT_TRUE(m_pMaterials->Connect(nullptr));
	m_Settings.m_bSimulate = false;
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 0);
	// One report is the total after the frozen, the disconnected and this update. Turning
	// simulation off still reports the time, unlike a freeze.
	EXPECT_EQ(m_pCollections->GetReportedTimeCount(), 1);

	m_Settings.m_bSimulate = true;
	m_Manager.Update(-1.0f, 1.0f, false); // a negative step skips the update
	EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 0);
	// The count goes to exactly 1, so the updates skipped before are not made up for later.
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_EQ(effect->GetCollection()->State().m_nSimulations, 1);
}

TEST_F(ParticleMgrTest, TooManyReport)
{
	Define("fx/a");
	Define("fx/b");
	CNewParticleEffect* a1 = new CNewParticleEffect(&m_Manager, nullptr, "fx/a");
	// The name differs only in letter case, and the report must count it with "fx/a".
	CNewParticleEffect* a2 = new CNewParticleEffect(&m_Manager, nullptr, "FX/A");
	CNewParticleEffect* b = new CNewParticleEffect(&m_Manager, nullptr, "fx/b");
	a1->GetCollection()->State().m_nParticles = 3;
	a2->GetCollection()->State().m_nParticles = 4;
	b->GetCollection()->State().m_nParticles = 20;
	{
		testsupport::CLogCapture log;
		// A limit of 0 turns the report off and does not mean that no effect is allowed.
		m_Settings.m_nMaxCount = 0;
		m_Manager.Update(0.05f, 1.0f, false);
		EXPECT_FALSE(log.Has("Too many"));
	}
	{
		testsupport::CLogCapture log;
		m_Settings.m_nMaxCount = 4;
		m_Manager.Update(0.05f, 1.0f, false);
		EXPECT_FALSE(log.Has("Too many"));
	}
	testsupport::CLogCapture log;
	// Three effects are active, so the report comes when the count reaches the limit, not only
	// when it passes it. The limit of 4 above stays quiet.
	m_Settings.m_nMaxCount = 3;
	m_Manager.Update(0.05f, 1.0f, false);
	char lineB[128];
	char lineA[128];
	// The expected lines use the same widths and tabs as the report. The two "fx/a" effects become
	// one line with 2 effects and 3 + 4 = 7 particles, and "fx/b" comes first with 20 particles
	// although it has a single effect.
	std::snprintf(lineB, sizeof(lineB), "%30s\t\t%5d\t\t%5d\n", "fx/b", 1, 20);
	std::snprintf(lineA, sizeof(lineA), "%30s\t\t%5d\t\t%5d\n", "fx/a", 2, 7);
	const std::string expected = std::string("Too many simultaneously active particle systems!\n") +
		"Name\t\t\t\t\tCount\t\tParticle Count\n" + lineB + lineA;
	EXPECT_NE(log.All().find(expected), std::string::npos) << log.All();
}

TEST_F(ParticleMgrTest, FinishedEffectsAreRemovedUnlessTheyStay)
{
	Define("fx");
	CNewParticleEffect* gone = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	CNewParticleEffect* stays = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	gone->GetCollection()->State().m_bFinished = true;
	stays->GetCollection()->State().m_bFinished = true;
	stays->m_bStayWhenFinished = true;
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_TRUE(gone->m_bMarkedForRemoval);
	// Update only marks a finished effect, so both are still in the list here. Code that runs
	// between the update and RemoveMarkedEffects can still meet an effect that is due to go.
	EXPECT_EQ(m_Manager.GetEffectCount(), 2);
	m_Manager.RemoveMarkedEffects();
	EXPECT_EQ(m_Manager.GetEffectCount(), 1);
	EXPECT_EQ(m_Manager.GetFirstEffect(), stays);
	EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 1);
}

TEST_F(ParticleMgrTest, QueuedCallsRunBeforeTheNextSimulation)
{
	Define("fx");
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	effect->StopEmission(false, true, false, true);
	effect->Restart();
	// Nothing has reached the collection yet, as both calls wait in a queue until the next Update.
	// Code that reads the collection right after such a call sees the old state.
	EXPECT_EQ(effect->GetCollection()->State().m_nEmissionStops, 0);
	m_Manager.Update(0.05f, 1.0f, false);
	const ParticleCollectionState_t& state = effect->GetCollection()->State();
	EXPECT_EQ(state.m_nEmissionStops, 1);
	EXPECT_EQ(state.m_nRestarts, 1);
	// The four arguments must arrive in their order: the second and fourth were true, so only
	// entries 1 and 3 are set.
	EXPECT_TRUE(state.m_LastStop[1] && state.m_LastStop[3] && !state.m_LastStop[0] && !state.m_LastStop[2]);
}

struct Mode_t
{
	bool m_bThreaded;
	bool m_bBudgeted;
};

class ParticleMgrJobsTest : public ParticleMgrTest, public testing::WithParamInterface<std::tuple<int, Mode_t>>
{
};

TEST_P(ParticleMgrJobsTest, EveryEffectIsSimulatedExactlyOnce)
{
	const auto [workers, mode] = GetParam();
	// The pool and the settings have to be in place before the first Update, which is where the
	// work is handed out.
	m_Host.m_pPool = CreateThreadPool(workers);
	m_Settings.m_bThreaded = mode.m_bThreaded;
	m_Settings.m_bLimitJobDuration = mode.m_bBudgeted;
	ParticleDefinitionAnswers_t answers;
	answers.m_nWorkPerStep = 20000; // long enough for budgets to run out
	Define("fx", answers);
	std::vector<CNewParticleEffect*> effects;
	for (int i = 0; i < 300; ++i)
		effects.push_back(new CNewParticleEffect(&m_Manager, nullptr, "fx"));
	for (int frame = 1; frame <= 3; ++frame)
	{
		m_Manager.Update(0.05f, 1.0f, false);
		for (CNewParticleEffect* e : effects)
		{
			// A count below the frame number means that an effect was left out, for example when a
			// job's budget ran out, and a count above it means that two jobs took the same effect.
			// Checking after each frame shows which frame went wrong.
			ASSERT_EQ(e->GetCollection()->State().m_nSimulations, frame);
			EXPECT_NE(e->m_nCost, 0u);
		}
	}
}

// Three worker counts and three modes give 9 runs. A budget without threading is not among the
// modes.
INSTANTIATE_TEST_SUITE_P(Workers, ParticleMgrJobsTest,
	testing::Combine(testing::Values(1, 2, 8),
		testing::Values(Mode_t{false, false}, Mode_t{true, false}, Mode_t{true, true})));

TEST_F(ParticleMgrTest, HiddenEffectsAreCulled)
{
	Define("fx");
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	ParticleCollectionState_t& state = effect->GetCollection()->State();
	// The requests for simulation are cleared and the collection is set idle, so visibility is the
	// only thing that changes between the three updates.
	effect->m_bSimulateOnce = false;
	state.m_bWantsSimulation = false;
	state.m_bIdle = true;
	m_Host.m_nVisibility = 0;
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_TRUE(state.m_bCulled);
	EXPECT_EQ(state.m_nSimulations, 0);
	m_Host.m_nVisibility = 7; // counts as all hidden
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_TRUE(state.m_bCulled);
	// Culling is not final: the effect comes back in the first update in which it is visible.
	m_Host.m_nVisibility = 1;
	m_Manager.Update(0.05f, 1.0f, false);
	EXPECT_FALSE(state.m_bCulled);
}
} // namespace

namespace
{
// Reading the settings early gives zeros, not usable defaults: simulation is off and the time
// scale is 0. Code that needs real values has to wait until the variables are connected.
TEST(ParticleConVars, PlaceholdersReadAsZeroBeforeTheVariablesConnect)
{
	const ParticleSettings_t settings = ReadParticleConVarSettings();
	EXPECT_FALSE(settings.m_bSimulate);
	EXPECT_FALSE(settings.m_bFreeze);
	EXPECT_EQ(settings.m_nMaxCount, 0);
	EXPECT_EQ(settings.m_flTimescale, 0.0f);
	EXPECT_EQ(settings.m_nBatchMode, 0);
}

// The base class has no members of its own to save, but its defaults are still a table and not
// null.
TEST(ParticleInputBase, DefaultsAreAnEmptyTable)
{
	EXPECT_EQ(CParticleInput::GetClassDefaults().GetType(), KV3_TYPE_TABLE);
	EXPECT_EQ(CParticleInput::GetClassDefaults().GetMemberCount(), 0);
}
} // namespace

namespace
{
TEST_F(ParticleMgrTest, FadesFollowTheBiasCurveAndEnd)
{
	Define("fx");
	CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	const ParticleCollectionState_t& state = effect->GetCollection()->State();
	struct Case_t
	{
		bool m_bOut;
		double m_flNow;
		float32 m_flExpected;
		bool m_bStillFading;
	} cases[] = {
		{false, 10.0, 0.0f, true},
		{false, 11.0, CNewParticleEffect::Bias(0.5f, 0.5f), true},
		{true, 11.0, CNewParticleEffect::Bias(0.5f, 0.2f), true},
		{true, 12.5, 0.0f, false},
		{false, 12.0, 1.0f, false},
	};
	for (const Case_t& c : cases)
	{
		// Each fade starts at 10 and lasts 2 seconds, so time 11 is halfway: fading in gives
		// Bias(0.5, 0.5) = 0.5 and fading out gives Bias(0.5, 0.2) = 0.2. At 12 the fade is
		// already over, with no need to pass the end. The same effect is reused, so StartFade must
		// also work after a finished fade.
		effect->StartFade(c.m_bOut, 10.0, 2.0f);
		effect->UpdateAt(c.m_flNow);
		EXPECT_NEAR(state.m_flFade, c.m_flExpected, 1e-6f) << c.m_bOut << " " << c.m_flNow;
		EXPECT_EQ(effect->m_bFading, c.m_bStillFading);
	}
	// bias(x, 0.5) is x; bias(0.5, 0.2) = 0.5 / (3 * 0.5 + 1) = 0.2.
	EXPECT_NEAR(CNewParticleEffect::Bias(0.3f, 0.5f), 0.3f, 1e-6f);
	EXPECT_NEAR(CNewParticleEffect::Bias(0.5f, 0.2f), 0.2f, 1e-6f);
	EXPECT_NEAR(CNewParticleEffect::Bias(0.5f, 5.0f), 1.0f, 1e-6f); // b clamped to 1: 0.5 / (-0.5 + 1)
}
} // namespace

namespace
{
TEST_F(ParticleMgrTest, NewEffectsArePreparedBeforeTheirFirstSimulationOnly)
{
	Define("fx");
	struct Case_t
	{
		const char* m_pszWhat;
		bool m_bRestricted;
		bool m_bWantsSimulation;
		bool m_bAlwaysSimulate;
		int m_nPreparations;
		int m_nSimulations; // over two updates: a collection that asks is simulated each time
	} cases[] = {
		{"unrestricted", false, false, false, 1, 1},
		{"restricted, asks for simulation", true, true, false, 1, 2},
		{"restricted, always simulated", true, false, true, 1, 1},
		{"restricted, not considered", true, false, false, 0, 0},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CNewParticleEffect* effect = new CNewParticleEffect(&m_Manager, nullptr, "fx");
		ParticleCollectionState_t& state = effect->GetCollection()->State();
		state.m_bWantsSimulation = c.m_bWantsSimulation;
		effect->m_bAlwaysSimulate = c.m_bAlwaysSimulate;
		// Two updates show that preparation happens once while simulation may repeat. An effect
		// that a restricted update does not consider is not prepared either, so its preparation is
		// still to come when it is first simulated.
		m_Manager.Update(0.05f, 1.0f, c.m_bRestricted);
		m_Manager.Update(0.05f, 1.0f, c.m_bRestricted);
		EXPECT_EQ(state.m_nPreparations, c.m_nPreparations);
		EXPECT_EQ(state.m_nSimulations, c.m_nSimulations);
		delete effect;
	}
}

TEST_F(ParticleMgrTest, SortOriginsReachTheCollectionAndAnUnsetPointKeepsThePrevious)
{
	Define("fx");
	// The effect is a local, so it is destroyed at the end of the test body, before the fixture
	// tears down the manager it belongs to.
	CNewParticleEffect effect(&m_Manager, nullptr, "fx");
	const ParticleCollectionState_t& state = effect.GetCollection()->State();
	const float32 point[3] = {1.0f, 2.0f, 3.0f};
	const float32 unset[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
	const float32 partly[3] = {FLT_MAX, 5.0f, FLT_MAX};
	effect.SetSortOrigin(point);
	// A point with FLT_MAX in all three components counts as unset and is ignored, so the change
	// count stays at 1.
	effect.SetSortOrigin(unset);
	EXPECT_EQ(effect.m_vSortOrigin[1], 2.0f);
	EXPECT_EQ(state.m_vSortOrigin[2], 3.0f);
	EXPECT_EQ(state.m_nSortOriginChanges, 1);
	// One real component is enough to make the point count as set, so 5 arrives and the change
	// count becomes 2.
	effect.SetSortOrigin(partly);
	EXPECT_EQ(state.m_vSortOrigin[1], 5.0f);
	EXPECT_EQ(state.m_nSortOriginChanges, 2);
}

TEST_F(ParticleMgrTest, ReleaseDeletesAnEffectUnlessItsFlagIsCleared)
{
	Define("fx");
	CNewParticleEffect* kept = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	CNewParticleEffect* released = new CNewParticleEffect(&m_Manager, nullptr, "fx");
	// The handle is how the test learns of the deletion, since the raw pointer must not be used
	// after Release. It has to be made while the effect still exists.
	CParticleEffectHandle handle(released);
	kept->m_bDeleteOnRelease = false;
	static_cast<IParticleEffect*>(kept)->Release();
	static_cast<IParticleEffect*>(released)->Release();
	EXPECT_EQ(handle.Get(), nullptr);
	// With its flag cleared, the kept effect stays in the manager's list after Release and its
	// collection stays alive, so Release does not end its life.
	EXPECT_EQ(m_Manager.GetEffectCount(), 1);
	EXPECT_EQ(m_Manager.GetFirstEffect(), kept);
	EXPECT_EQ(m_pCollections->GetLiveCollectionCount(), 1);
}
} // namespace
