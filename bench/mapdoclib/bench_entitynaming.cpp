// Names for the copies of a chain of n entities named p1...pn (n = 500, 2,000 and 8,000), each copy joining the world
// under the name it was given, as a paste of the whole chain names its copies: every copy's first free number lies
// past all the others. Beside it the floor, the same n copies added under names known beforehand. The time per copy
// stays flat as n grows while naming a copy does not ask for every number taken below the free one.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
void AddNamedEntity(CMapWorld* world, const char* targetName)
{
	auto* entity = g_pDataModel->GetElement<CMapGameDataNode>(
		g_pDataModel->CreateElement("CMapGameDataNode", "", DMFILEID_INVALID));
	entity->SetTargetName(targetName, false);
	world->AddChild(entity);
}

CMapWorld* MakeChainWorld(int count)
{
	StartMapNodeBenchModel();
	auto* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	for (int i = 1; i <= count; ++i)
		AddNamedEntity(world, ("p" + std::to_string(i)).c_str());
	return world;
}

template <bool SEARCH>
void BM_ChainCopies(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapWorld* world = MakeChainWorld(count);
		state.ResumeTiming();
		CUtlString name;
		for (int i = 1; i <= count; ++i)
		{
			if (SEARCH)
				MakeUniqueEntityName(world, ("p" + std::to_string(i)).c_str(), &name, true, nullptr, nullptr);
			else
				name.Set(("p" + std::to_string(count + i)).c_str());
			AddNamedEntity(world, name.Get());
		}
		state.PauseTiming();
		// The last copy gets the last number of the doubled chain, the name the floor gives it too.
		if (std::string(name.Get()) != "p" + std::to_string(2 * count))
			state.SkipWithError("the copies were not numbered on from the chain");
		g_pDataModel->DestroyElement(world->GetHandle());
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64(count));
}

void BM_NameChainCopies(benchmark::State& state) { BM_ChainCopies<true>(state); }
// Floor: the same copies added under the names the search gives them, with no search.
void BM_AddChainCopiesFloor(benchmark::State& state) { BM_ChainCopies<false>(state); }
} // namespace

BENCHMARK(BM_NameChainCopies)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AddChainCopiesFloor)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);
