// The compile writes every node of a path as an entity: each node's keys name its index in the path and hold its two
// tangents, which need its neighbours. One path of 256 to 16,384 nodes in one run, every node's WriteKeyValues; the
// cost per node shows whether a node's keys depend on how many nodes the path has.
#include "../common/mapnodebenchmodel.h"
#include "benchpathworld.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/paths/mappath.h>
#include <plinth0/keyvalues.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void BM_PathNodeKeysOfOnePath(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = int(state.range(0));
	const BenchPathWorld_t bench = MakeBenchPathWorld(
		count, true, [](int i) { return Vector(64.0f * float(i), 24.0f * std::sin(0.7f * float(i)), 0.0f); });
	for (auto _ : state)
	{
		for (CMapPathNode* node : bench.m_Nodes)
		{
			KeyValues* block = new KeyValues("entity");
			benchmark::DoNotOptimize(node->WriteKeyValues(block));
			block->deleteThis();
		}
	}
	// Nodes per second: flat across the sizes when a node's keys cost the same in a path of any length.
	state.SetItemsProcessed(state.iterations() * int64_t(count));
	bench.m_pWorld->DestroyElementTree(TD_ALL);
}
BENCHMARK(BM_PathNodeKeysOfOnePath)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
