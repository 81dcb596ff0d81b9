// n nodes (n = 1,000, 4,000 and 16,000) joining a world that a damaged or hand-edited file left holding the largest
// int32 as a node id, so that its counter cannot step on and every new node has to look for a free id. Beside it the
// floor: the same n nodes joining a world whose counter still steps. The time per node stays flat as n grows while
// a node's search does not walk again over every id the nodes before it took.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <limits>

namespace
{
CMapNode* AddNode(CMapWorld* world)
{
	auto* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("MapNode", "", DMFILEID_INVALID));
	world->AddChild(node);
	return node;
}

// A world as loaded from a file whose one node holds the given id.
CMapWorld* MakeLoadedWorld(int32 storedId)
{
	StartMapNodeBenchModel();
	auto* world =
	    g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	auto* stored = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("MapNode", "", DMFILEID_INVALID));
	stored->SetNodeIDDirect(storedId);
	CDmArrayRef<DmElementHandle_t>(world, "children").AddToTail(stored->GetHandle());
	world->RebuildChildLinks();
	world->PostLoadFromFile();
	world->InitializeAfterLoad(nullptr);
	return world;
}

template <bool USED_UP> void BM_AddNodes(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapWorld* world = MakeLoadedWorld(USED_UP ? std::numeric_limits<int32>::max() : 2);
		state.ResumeTiming();
		CMapNode* last = nullptr;
		for (int i = 0; i < count; ++i)
			last = AddNode(world);
		state.PauseTiming();
		if (!last || last->GetNodeID() <= 1 || world->FindNodeByNodeID(last->GetNodeID()) != last)
			state.SkipWithError("the last node has no id of its own");
		g_pDataModel->DestroyElement(world->GetHandle());
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64(count));
}

void BM_AddNodesToAWorldWhoseIdsAreUsedUp(benchmark::State& state)
{
	BM_AddNodes<true>(state);
}
// Floor: the same nodes added while the world's counter hands out the next id.
void BM_AddNodesFloor(benchmark::State& state)
{
	BM_AddNodes<false>(state);
}
} // namespace

BENCHMARK(BM_AddNodesToAWorldWhoseIdsAreUsedUp)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddNodesFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
