// Building one path node by node, as the map conversion does: each node gets the key [i] and is added under the
// path, which places it by its key among the nodes already there. Sizes of 256 to 16,384 nodes in one run, so that
// the cost per node shows whether placing a node depends on how many came before it.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/paths/mappath.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
void BM_PathNodesAddedInKeyOrder(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapWorld* world =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(world, nullptr);
		CMapPath* path = CreateMapPath(DMFILEID_INVALID, "rope", __FILE__, __LINE__);
		world->AddChild(path);
		std::vector<CMapPathNode*> nodes(static_cast<size_t>(count));
		for (int i = 0; i < count; ++i)
		{
			nodes[size_t(i)] = CreateMapPathNode(DMFILEID_INVALID, nullptr, __FILE__, __LINE__);
			nodes[size_t(i)]->SetOrderKey(CPathNodeOrderKey{i});
		}
		state.ResumeTiming();
		for (CMapPathNode* node : nodes)
			path->AddChild(node);
		benchmark::DoNotOptimize(path->GetChildCount());
		state.PauseTiming();
		world->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_PathNodesAddedInKeyOrder)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond);
} // namespace
