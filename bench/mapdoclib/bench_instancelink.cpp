// Many instances of one target, as a tile proxy's preview expansion makes them: N instances (250 to 2,000) are made
// one after another, each placed in the world and pointed at the same small map. Proxy instances leave the map a
// place in the document of its own, so every link meets all the instances made before it; ordinary instances are the
// other kind. Beside them the floor: the same N nodes made and placed without a target. The time per instance should
// stay flat as N grows.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/instances/mapproxyinstance.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

namespace
{
enum LinkKind_t
{
	LINK_NONE,     // the floor: nodes placed without a target
	LINK_PROXY,    // proxy instances of the map
	LINK_ORDINARY, // ordinary instances of the map
};

CMapNode* MakeNode(const CMapClassInfo& info)
{
	return info.CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
}

void RunLinks(benchmark::State& state, LinkKind_t kind)
{
	StartMapNodeBenchModel();
	const int count = static_cast<int>(state.range(0));
	const CMapClassInfo& info = kind == LINK_PROXY ? CMapProxyInstance::GetClassInfo()
		: kind == LINK_ORDINARY                    ? CMapInstance::GetClassInfo()
												   : CMapEntityIONode::GetClassInfo();
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapWorld* world =
			g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
		CMapNode::InitWorldIdentity(world, nullptr);
		// The shown map: a top-level root with one child.
		CMapNode* target = MakeNode(CMapEntityIONode::GetClassInfo());
		target->AddChild(MakeNode(CMapEntityIONode::GetClassInfo()));
		world->AddChild(target);
		state.ResumeTiming();

		for (int i = 0; i < count; ++i)
		{
			CMapNode* node = MakeNode(info);
			world->AddChild(node);
			if (kind != LINK_NONE)
				static_cast<CMapInstance*>(node)->SetTarget(target, false);
		}

		state.PauseTiming();
		const int shown = CMapNode::GetTargetCount(target, 3);
		if (shown != (kind == LINK_NONE ? 0 : count))
			state.SkipWithError("the target is not shown by every instance");
		world->DestroyElementTree(TD_ALL);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_PlaceWithoutTarget(benchmark::State& state)
{
	RunLinks(state, LINK_NONE);
}

void BM_LinkProxyInstances(benchmark::State& state)
{
	RunLinks(state, LINK_PROXY);
}

void BM_LinkOrdinaryInstances(benchmark::State& state)
{
	RunLinks(state, LINK_ORDINARY);
}
} // namespace

BENCHMARK(BM_PlaceWithoutTarget)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkProxyInstances)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinkOrdinaryInstances)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);
