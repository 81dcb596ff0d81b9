// Moving every node of one path, as a drag of the whole selection does: each moved node tells its path, which
// keeps its origin on the first node. Sizes of 256 to 16,384 nodes in one run, so that the cost per node shows
// whether telling the path depends on how many nodes it has.
#include "../common/mapnodebenchmodel.h"
#include "benchpathworld.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/paths/mappath.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_EveryPathNodeMoved(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = int(state.range(0));
	const BenchPathWorld_t bench =
		MakeBenchPathWorld(count, false, [](int i) { return Vector(float(i) * 16.0f, 0.0f, 0.0f); });
	CMapPath* path = bench.m_pPath;
	const std::vector<CMapPathNode*>& nodes = bench.m_Nodes;
	float step = 0.0f;
	for (auto _ : state)
	{
		step += 1.0f;
		for (int i = 0; i < count; ++i)
			nodes[size_t(i)]->SetOrigin(Vector(float(i) * 16.0f, step, 0.0f));
		benchmark::DoNotOptimize(path->GetOrigin());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
	bench.m_pWorld->DestroyElementTree(TD_ALL);
}
BENCHMARK(BM_EveryPathNodeMoved)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond);
} // namespace
