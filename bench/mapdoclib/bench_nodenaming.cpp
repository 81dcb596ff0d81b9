// The copies of a chain of n nodes named p1...pn (n = 500, 2,000 and 8,000) joining the world, as a paste of the whole
// chain adds them: each copy clashes with its original and is given the first free name, which lies past all the
// others. Beside it the floor, the same n copies added under the names they end with, known beforehand. The time per
// copy stays flat as n grows while naming a copy does not ask for every number taken below the free one.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
CMapNode* AddNamedNode(CMapWorld* world, const char* name)
{
	auto* node = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("MapNode", name, DMFILEID_INVALID));
	world->AddChild(node);
	return node;
}

CMapWorld* MakeChainWorld(int count)
{
	StartMapNodeBenchModel();
	auto* world =
	    g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	for (int i = 1; i <= count; ++i)
		AddNamedNode(world, ("p" + std::to_string(i)).c_str());
	return world;
}

template <bool CLASH> void BM_ChainCopies(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapWorld* world = MakeChainWorld(count);
		state.ResumeTiming();
		CMapNode* last = nullptr;
		for (int i = 1; i <= count; ++i)
			last = AddNamedNode(world, ("p" + std::to_string(CLASH ? i : count + i)).c_str());
		state.PauseTiming();
		// The last copy gets the last number of the doubled chain, the name the floor gives it too.
		if (!last || std::string(last->GetName()) != "p" + std::to_string(2 * count))
			state.SkipWithError("the copies were not numbered on from the chain");
		g_pDataModel->DestroyElement(world->GetHandle());
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64(count));
}

void BM_NameNodeChainCopies(benchmark::State& state)
{
	BM_ChainCopies<true>(state);
}
// Floor: the same copies added under the names the clash gives them, with no clash.
void BM_AddNodeChainCopiesFloor(benchmark::State& state)
{
	BM_ChainCopies<false>(state);
}
} // namespace

BENCHMARK(BM_NameNodeChainCopies)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddNodeChainCopiesFloor)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
