// A look-up of every child of a world of N children (1,000 to 16,000) by its id path, as instance data is matched to
// its nodes after a load: through FindChildByIdPath, and beside it a walk of the child list per path, the cost the
// look-up had before it kept an index. Cost per path should stay flat as N grows (the walk grows with N).
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct IdPathWorld_t
{
	CMapWorld* m_pWorld = nullptr;
	std::vector<int32> m_Ids;
};

IdPathWorld_t MakeIdPathWorld(int count)
{
	StartMapNodeBenchModel();
	IdPathWorld_t out;
	out.m_pWorld =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(out.m_pWorld, nullptr);
	for (int i = 0; i < count; ++i)
	{
		CMapNode* node = CMapEntityIONode::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
		out.m_pWorld->AddChild(node);
		out.m_Ids.push_back(node->GetNodeID());
	}
	return out;
}

void BM_IdPathLookupUnderWideWorld(benchmark::State& state)
{
	IdPathWorld_t model = MakeIdPathWorld(static_cast<int>(state.range(0)));
	for (auto _ : state)
	{
		for (int32 id : model.m_Ids)
		{
			MapNodeIdList_t path;
			path.AddToTail(id);
			benchmark::DoNotOptimize(model.m_pWorld->FindChildByIdPath(path, nullptr));
		}
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Ids.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

void BM_IdPathLookupByWalk(benchmark::State& state)
{
	IdPathWorld_t model = MakeIdPathWorld(static_cast<int>(state.range(0)));
	const CMapWorld* world = model.m_pWorld;
	for (auto _ : state)
	{
		for (int32 id : model.m_Ids)
		{
			CMapNode* found = nullptr;
			for (int i = 0; i < world->GetChildCount() && !found; ++i)
			{
				CMapNode* child = world->GetChild(i);
				if (child && child->GetNodeID() == id)
					found = child;
			}
			benchmark::DoNotOptimize(found);
		}
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Ids.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}
} // namespace

BENCHMARK(BM_IdPathLookupUnderWideWorld)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdPathLookupByWalk)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);
