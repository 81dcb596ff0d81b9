// The manager's simulation of 10,000 stand-in effects of fixed work: serial, one parallel job, and time-budgeted
// jobs, beside a bare parallel loop of the same work on the same pool (the floor; goal: the budgeted form at 0.8x
// the floor's throughput or better).
#include "../common/particlebenchhost.h"

#include <particleslib/newparticleeffect.h>
#include <particleslib/particlemgr.h>
#include <plinth0/cpuinformation.h>
#include <plinth0/plat_module.h>
#include <plinth0/threadpool.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

namespace
{
constexpr int kEffects = 10000;

struct World_t
{
	IParticleCollectionSystem* m_pCollections = nullptr;
	CParticleBenchHost m_Host;
	CParticleMgr m_Manager;
	std::vector<CParticleMgr::ParticleSimListItem_t> m_List;

	World_t()
	{
		m_pCollections = static_cast<IParticleCollectionSystem*>(
			Plat_LoadModuleInterface("particles", PARTICLE_COLLECTION_SYSTEM_INTERFACE_VERSION));
		if (!m_pCollections)
			return;
		// Sized by the cores this process may run on (its affinity mask), not the machine's: a pool wider than
		// those only queues workers behind each other. The calling thread takes part, so one core is left to it.
		const int usable = GetUsableProcessorCount();
		m_Host.m_pPool = CreateThreadPool(usable > 1 ? usable - 1 : 1);
		ParticleDefinitionAnswers_t answers;
		answers.m_nWorkPerStep = 2000;
		m_pCollections->AddDefinition("bench", answers);
		m_Manager.Init(&m_Host, m_pCollections);
		for (int i = 0; i < kEffects; ++i)
			new CNewParticleEffect(&m_Manager, nullptr, "bench");
		ParticleSettings_t settings;
		settings.m_bSimulate = true;
		m_Manager.SetSettingsOverride(&settings);
		m_Manager.BuildParticleSimList(m_List, false);
		m_Manager.SetSettingsOverride(nullptr);
	}
};

World_t& World()
{
	static World_t s_World;
	return s_World;
}

void RunManager(benchmark::State& state, bool threaded, bool budgeted)
{
	World_t& world = World();
	if (!world.m_pCollections || world.m_List.size() != size_t(kEffects))
	{
		state.SkipWithError("the particles module did not load");
		return;
	}
	ParticleSettings_t settings;
	settings.m_bThreaded = threaded;
	settings.m_bLimitJobDuration = budgeted;
	for (auto _ : state)
	{
		for (auto& item : world.m_List)
			item.m_pEffect->m_bSimulateOnce = true;
		world.m_Manager.SimulateParticles(world.m_List, settings);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kEffects);
}

void BM_SimulateSerial(benchmark::State& state)
{
	RunManager(state, false, false);
}
void BM_SimulateParallel(benchmark::State& state)
{
	RunManager(state, true, false);
}
void BM_SimulateBudgeted(benchmark::State& state)
{
	RunManager(state, true, true);
}

class CBareLoop final : public IMultipleWorkerJob
{
public:
	explicit CBareLoop(std::vector<CParticleMgr::ParticleSimListItem_t>& list) : m_List(list) {}
	void ExecuteWorker() override
	{
		for (size_t i = m_Next.fetch_add(1); i < m_List.size(); i = m_Next.fetch_add(1))
			m_List[i].m_pEffect->GetCollection()->Simulate(0.0f);
	}
	std::atomic<size_t> m_Next{0};
	std::vector<CParticleMgr::ParticleSimListItem_t>& m_List;
};

void BM_Floor_BareParallelFor(benchmark::State& state)
{
	World_t& world = World();
	if (!world.m_pCollections)
	{
		state.SkipWithError("the particles module did not load");
		return;
	}
	for (auto _ : state)
	{
		CBareLoop loop(world.m_List);
		world.m_Host.m_pPool->ExecuteMultipleWorkerJob(&loop, 0, JOB_PRIORITY_NORMAL, "bare");
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kEffects);
}

BENCHMARK(BM_SimulateSerial)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimulateParallel)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SimulateBudgeted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_BareParallelFor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
