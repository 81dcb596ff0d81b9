// One manager update of 1,000, 4,000 and 16,000 stand-in effects, each of its own definition, with the too-many
// report due (max count 1) beside the same update without it (max count 0, the floor). The report's share per effect
// must not grow with the number of definitions. The report's lines are silenced: this measures the counting.
#include "../common/particlebenchhost.h"

#include <materialsystem2/imaterialsystem2.h>
#include <mathlib/vmatrix.h>
#include <particleslib/newparticleeffect.h>
#include <particleslib/particlemgr.h>
#include <particleslib/particlenamedvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Fills a fresh manager with effects and times its Update under a chosen maximum count. RunUpdate
// builds one world per run outside the timed loop, checks that it came up with the full number of
// effects, and then sets m_nMaxCount, the one setting in which the two benchmarks differ. A failed
// set-up is reported through a null m_pCollections rather than an exception.
struct ReportWorld_t
{
	IParticleCollectionSystem* m_pCollections = nullptr;
	IMaterialSystem2* m_pMaterials = nullptr;
	CParticleBenchHost m_Host;
	ParticleSettings_t m_Settings;
	// Declared last, so it is destroyed first, while the host and settings whose addresses it was
	// given still exist.
	std::unique_ptr<CParticleMgr> m_pManager;

	explicit ReportWorld_t(int effects)
	{
		m_pCollections = static_cast<IParticleCollectionSystem*>(
			Plat_LoadModuleInterface("particles", PARTICLE_COLLECTION_SYSTEM_INTERFACE_VERSION));
		m_pMaterials = static_cast<IMaterialSystem2*>(
			Plat_LoadModuleInterface("materialsystem2", MATERIALSYSTEM2_INTERFACE_VERSION));
		if (!m_pCollections || !m_pMaterials || !m_pMaterials->Connect(nullptr))
		{
			// Marks the whole world as failed, even if only the material system is missing. The
			// manager is still null here, so RunUpdate must test m_pCollections before it touches
			// the manager.
			m_pCollections = nullptr;
			return;
		}
		m_pCollections->Reset();
		m_pManager = std::make_unique<CParticleMgr>();
		m_pManager->SetMaterialSystem(m_pMaterials);
		m_Settings.m_bSimulate = true;
		m_Settings.m_flTimescale = 1.0f;
		m_pManager->SetSettingsOverride(&m_Settings);
		m_pManager->Init(&m_Host, m_pCollections);
		// The longest name at 16,000 effects, fx/effect_15999, takes 15 characters plus the
		// terminator.
		char name[32];
		for (int i = 0; i < effects; ++i)
		{
			std::snprintf(name, sizeof(name), "fx/effect_%d", i);
			m_pCollections->AddDefinition(name, {});
			new CNewParticleEffect(m_pManager.get(), nullptr, name);
		}
	}
	~ReportWorld_t()
	{
		// The manager goes down before the collection system it was initialised with is reset.
		// After a failed load both pointers are null and neither call is made.
		if (m_pManager)
			m_pManager->Shutdown();
		if (m_pCollections)
			m_pCollections->Reset();
	}
};

void RunUpdate(benchmark::State& state, int32 maxCount)
{
	const int effects = int(state.range(0));
	ReportWorld_t world(effects);
	if (!world.m_pCollections || world.m_pManager->GetEffectCount() != effects)
	{
		state.SkipWithError("the particles or materialsystem2 module did not load");
		return;
	}
	world.m_Settings.m_nMaxCount = maxCount;
	const LoggingChannelID_t channel = ParticlesLibChannel();
	// Channel verbosity belongs to the logging system and outlives this run, so the old value is
	// kept and put back after the loop.
	const int verbosity = LoggingSystem_GetChannelVerbosity(channel);
	LoggingSystem_SetChannelVerbosity(channel, 0);
	for (auto _ : state)
		world.m_pManager->Update(0.01f, 1.0f, false);
	LoggingSystem_SetChannelVerbosity(channel, verbosity);
	state.SetItemsProcessed(int64_t(state.iterations()) * effects);
}

void BM_UpdateWithTooManyReport(benchmark::State& state)
{
	RunUpdate(state, 1);
}
void BM_Floor_UpdateWithoutReport(benchmark::State& state)
{
	RunUpdate(state, 0);
}

BENCHMARK(BM_UpdateWithTooManyReport)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_UpdateWithoutReport)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
