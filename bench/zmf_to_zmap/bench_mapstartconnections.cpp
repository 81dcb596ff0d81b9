// The connection pass over one logic_auto entity whose "OnMapSpawn" outputs alternate between a relay trigger that is
// kept and rewritten and an exposure setting sent to the tonemap controller, which becomes a static value and leaves
// the block: n of each. Beside it the floor: the same entity with 2n kept connections. Both should grow with n; the
// removals should not cost a walk of the block each.
#include <zmftozmap/zmftozmap.h>

#include <benchmark/benchmark.h>

#include <plinth0/keyvalues.h>

namespace
{
KeyValues* g_pBenchTonemap = nullptr;
KeyValues* g_pBenchRelay = nullptr;

void FindBenchTargets(const CZMFtoZMAP&, const char* name, CUtlVector<ZmfConnectionTarget_t>& out)
{
	if (name[0] == 't')
		out.AddToTail(ZmfConnectionTarget_t{"env_tonemap_controller", g_pBenchTonemap});
	else
		out.AddToTail(ZmfConnectionTarget_t{"logic_relay", g_pBenchRelay});
}

KeyValues* MapStartEntity(int pairs, bool withSettings)
{
	KeyValues* entity = new KeyValues("entity");
	entity->SetString("classname", "logic_auto");
	KeyValues* connections = entity->AddKey("connections");
	for (int i = 0; i < pairs; ++i)
	{
		connections->AddKey("OnMapSpawn")->SetString(nullptr, "relay,Trigger,,0,-1");
		connections->AddKey("OnMapSpawn")->SetString(
			nullptr, withSettings ? "tonemap,SetAutoExposureMin,0.5,0,-1" : "relay,Trigger,,1,-1");
	}
	return entity;
}

void RunMapStartPass(benchmark::State& state, bool withSettings)
{
	const int pairs = static_cast<int>(state.range(0));
	g_pBenchTonemap = new KeyValues("entity");
	g_pBenchRelay = new KeyValues("entity");
	bool converted = true;
	for (auto _ : state)
	{
		state.PauseTiming();
		KeyValues* entity = MapStartEntity(pairs, withSettings);
		CZMFtoZMAP converter;
		converter.m_pFindConnectionTargets = FindBenchTargets;
		state.ResumeTiming();
		converted = converter.ConvertConnections(entity) && converted;
		state.PauseTiming();
		entity->deleteThis();
		state.ResumeTiming();
	}
	g_pBenchTonemap->deleteThis();
	g_pBenchRelay->deleteThis();
	if (!converted)
		state.SkipWithError("the connection pass failed");
	state.counters["per_connection"] = benchmark::Counter(
		2.0 * pairs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	state.SetComplexityN(pairs);
}

void BM_MapStartSettingsRemoved(benchmark::State& state)
{
	RunMapStartPass(state, true);
}

void BM_MapStartConnectionsKept(benchmark::State& state)
{
	RunMapStartPass(state, false);
}
} // namespace

BENCHMARK(BM_MapStartSettingsRemoved)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_MapStartConnectionsKept)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
