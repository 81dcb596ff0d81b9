// The element configurations of a smart-prop node (one per element instance: a large grid makes thousands) at 1,024,
// 4,096 and 16,384 entries, half of which go: the unused first half purged, and the subtree of the first element
// (the first half) removed. Beside the floor: the path index rebuilt over the half that stays. The cost per entry
// should stay flat as the count grows.
#include <benchmark/benchmark.h>

#include <smartprops/smartpropconfiguration.h>

namespace
{
SmartPropElementPath_t ConfigPath(int first, int second)
{
	SmartPropElementPath_t path;
	path.AddToTail(first);
	path.AddToTail(second);
	return path;
}

// n entries: the first half under element 1 and unused, the second half under element 2 and used.
SmartPropConfiguration_t MakeConfiguration(int n)
{
	SmartPropConfiguration_t config;
	config.m_ElementConfigs.EnsureCapacity(n);
	for (int i = 0; i < n; ++i)
	{
		const bool first = i < n / 2;
		const int k = config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(ConfigPath(first ? 1 : 2, i), i, i));
		config.m_ElementConfigs[k].m_bUsed = !first;
	}
	config.RebuildPathIndex();
	return config;
}

void BM_PurgeStaleElementConfigs(benchmark::State& state)
{
	const int n = int(state.range(0));
	const SmartPropConfiguration_t source = MakeConfiguration(n);
	for (auto _ : state)
	{
		state.PauseTiming();
		SmartPropConfiguration_t config = source;
		state.ResumeTiming();
		config.PurgeStaleElementConfigs();
		benchmark::DoNotOptimize(config.m_ElementConfigs.Count());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_PurgeStaleElementConfigs)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

void BM_RemoveElementConfigSubtree(benchmark::State& state)
{
	const int n = int(state.range(0));
	const SmartPropConfiguration_t source = MakeConfiguration(n);
	SmartPropElementPath_t subtree;
	subtree.AddToTail(1);
	for (auto _ : state)
	{
		state.PauseTiming();
		SmartPropConfiguration_t config = source;
		state.ResumeTiming();
		config.RemoveElementConfigs(subtree, true);
		benchmark::DoNotOptimize(config.m_ElementConfigs.Count());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RemoveElementConfigSubtree)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);

// Floor: the path index of the half that stays, built once.
void BM_ElementConfigRemovalFloor(benchmark::State& state)
{
	const int n = int(state.range(0));
	SmartPropConfiguration_t config = MakeConfiguration(n);
	config.PurgeStaleElementConfigs();
	for (auto _ : state)
	{
		config.RebuildPathIndex();
		benchmark::DoNotOptimize(config.m_ElementConfigs.Count());
	}
	state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ElementConfigRemovalFloor)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMicrosecond);
} // namespace
