// What instance targets cost to ask about as they grow. One small map shown by N ordinary instances (250 to 4,000):
// how many instances show it, asked once per instance as the document does when it links, removes or collapses
// each of them (time per question); and the places at which a node of that map is seen (time per place). A chain of
// D maps each shown by one instance placed in the next (64 to 4,096 deep, as a damaged file can nest them): the
// places of the innermost node (one place of D instances; time per level). Floors in the same run: a member read per
// question, and the same places written out by hand (N paths of one instance, one path of D instances). The time per
// question, place or level should stay flat as N or D grows. Also the id path of that node at each of its places
// (time per place), and the document's bake of 500 to 4,000 plain instances of one small group (no floor: the time
// per instance, which stays flat while a collapse does not ask about every other instance of the group).
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
CMapNode* MakeNode(const CMapClassInfo& info)
{
	return info.CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
}

// The document's services, once; the scratch folder the documents are named in (nothing is written there).
const std::string& Ready()
{
	static const std::string s_Dir = [] {
		const bool started = StartMapDocBenchServices();
		return started ? MakeBenchTempDir("quarn_instancetargets_bench") : std::string();
	}();
	return s_Dir;
}

CMapWorld* MakeWorld()
{
	Ready();
	CMapWorld* world =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(world, nullptr);
	return world;
}

// A top-level map of one child, shown by count instances placed in the world.
struct SharedTarget_t
{
	CMapWorld* m_pWorld = nullptr;
	CMapNode* m_pTarget = nullptr;
	CMapNode* m_pContent = nullptr;
	std::vector<CMapInstance*> m_Instances;
};

SharedTarget_t MakeSharedTarget(int count)
{
	SharedTarget_t out;
	out.m_pWorld = MakeWorld();
	out.m_pTarget = MakeNode(CMapEntityIONode::GetClassInfo());
	out.m_pContent = MakeNode(CMapEntityIONode::GetClassInfo());
	out.m_pTarget->AddChild(out.m_pContent);
	out.m_pWorld->AddChild(out.m_pTarget);
	for (int i = 0; i < count; ++i)
	{
		auto* instance = static_cast<CMapInstance*>(MakeNode(CMapInstance::GetClassInfo()));
		out.m_pWorld->AddChild(instance);
		instance->SetTarget(out.m_pTarget, false);
		out.m_Instances.push_back(instance);
	}
	return out;
}

// Maps 0 to depth - 1: map 0 holds the content node, instance k (1 to depth) shows map k - 1 and stands in map k,
// the last one in the world.
struct NestedChain_t
{
	CMapWorld* m_pWorld = nullptr;
	CMapNode* m_pContent = nullptr;
	std::vector<CMapNode*> m_Instances;
};

NestedChain_t MakeNestedChain(int depth)
{
	NestedChain_t out;
	out.m_pWorld = MakeWorld();
	std::vector<CMapNode*> maps;
	for (int k = 0; k < depth; ++k)
	{
		maps.push_back(MakeNode(CMapEntityIONode::GetClassInfo()));
		out.m_pWorld->AddChild(maps.back());
	}
	out.m_pContent = MakeNode(CMapEntityIONode::GetClassInfo());
	maps[0]->AddChild(out.m_pContent);
	out.m_Instances.resize(depth);
	for (int k = depth; k >= 1; --k)
	{
		auto* instance = static_cast<CMapInstance*>(MakeNode(CMapInstance::GetClassInfo()));
		if (k < depth)
			maps[k]->AddChild(instance);
		else
			out.m_pWorld->AddChild(instance);
		// Outermost first: each link meets only the instances already above it.
		instance->SetTarget(maps[k - 1], false);
		out.m_Instances[k - 1] = instance;
	}
	return out;
}

void BM_TargetCountPerInstance(benchmark::State& state)
{
	SharedTarget_t model = MakeSharedTarget(static_cast<int>(state.range(0)));
	if (CMapNode::GetTargetCount(model.m_pTarget, 0) != int(model.m_Instances.size()))
		state.SkipWithError("the map is not shown by every instance");
	for (auto _ : state)
	{
		for (CMapInstance* instance : model.m_Instances)
			benchmark::DoNotOptimize(CMapNode::GetTargetCount(instance->GetTargetNode(0), 0));
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Instances.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

// The floor of a question: the instance's target and one member of it read.
void BM_TargetReadPerInstance(benchmark::State& state)
{
	SharedTarget_t model = MakeSharedTarget(static_cast<int>(state.range(0)));
	for (auto _ : state)
	{
		for (CMapInstance* instance : model.m_Instances)
			benchmark::DoNotOptimize(instance->GetTargetNode(0)->GetChildCount());
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Instances.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

void BM_PlacesOfSharedTarget(benchmark::State& state)
{
	SharedTarget_t model = MakeSharedTarget(static_cast<int>(state.range(0)));
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(model.m_pContent, &paths, 0);
	if (paths.Count() != int(model.m_Instances.size()))
		state.SkipWithError("the content is not seen once through every instance");
	for (auto _ : state)
	{
		paths.RemoveAll();
		CMapNode::GetInstancePaths(model.m_pContent, &paths, 0);
		benchmark::DoNotOptimize(paths.Count());
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Instances.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

// The id path of the node at each of its places, as per-place records are matched to it.
void BM_IdPathsOfSharedTarget(benchmark::State& state)
{
	SharedTarget_t model = MakeSharedTarget(static_cast<int>(state.range(0)));
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(model.m_pContent, &paths, 0);
	CMapNodeIdPath idPath;
	model.m_pContent->GetNodeIDPath(paths[paths.Count() - 1], &idPath);
	if (idPath.Count() != 2 || idPath[0] != model.m_Instances.back()->GetNodeID())
		state.SkipWithError("the last place is not named through the last instance");
	for (auto _ : state)
	{
		for (const CMapInstancePath& path : paths)
		{
			model.m_pContent->GetNodeIDPath(path, &idPath);
			benchmark::DoNotOptimize(idPath.Count());
		}
	}
	state.SetItemsProcessed(state.iterations() * int64(paths.Count()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

// The floor of the places: one path of each instance, written out.
void BM_PlacesOfSharedTargetByHand(benchmark::State& state)
{
	SharedTarget_t model = MakeSharedTarget(static_cast<int>(state.range(0)));
	CUtlVector<CMapInstancePath> paths;
	for (auto _ : state)
	{
		paths.RemoveAll();
		for (CMapInstance* instance : model.m_Instances)
			paths[paths.AddToTail()].AddToTail(instance);
		benchmark::DoNotOptimize(paths.Count());
	}
	state.SetItemsProcessed(state.iterations() * int64(model.m_Instances.size()));
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

void BM_PlacesThroughNestedChain(benchmark::State& state)
{
	const int depth = static_cast<int>(state.range(0));
	NestedChain_t model = MakeNestedChain(depth);
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(model.m_pContent, &paths, 0);
	if (paths.Count() != 1 || paths[0].Count() != depth || paths[0][0] != model.m_Instances[depth - 1])
		state.SkipWithError("the content is not seen once through the whole chain");
	for (auto _ : state)
	{
		paths.RemoveAll();
		CMapNode::GetInstancePaths(model.m_pContent, &paths, 0);
		benchmark::DoNotOptimize(paths.Count());
	}
	state.SetItemsProcessed(state.iterations() * depth);
	model.m_pWorld->DestroyElementTree(TD_ALL);
}

// The floor of the chain: its one path written out, outermost first.
void BM_PlacesThroughNestedChainByHand(benchmark::State& state)
{
	const int depth = static_cast<int>(state.range(0));
	NestedChain_t model = MakeNestedChain(depth);
	CUtlVector<CMapInstancePath> paths;
	for (auto _ : state)
	{
		paths.RemoveAll();
		CMapInstancePath& path = paths[paths.AddToTail()];
		for (int k = depth - 1; k >= 0; --k)
			path.AddToTail(model.m_Instances[k]);
		benchmark::DoNotOptimize(paths.Count());
	}
	state.SetItemsProcessed(state.iterations() * depth);
	model.m_pWorld->DestroyElementTree(TD_ALL);
}
// The document's bake of N plain instances of one group holding one entity: every collapse but the last copies the
// group, and each asks whether anyone else still shows it.
void BM_BakeInstancesOfOneSmallMap(benchmark::State& state)
{
	const std::string& dir = Ready();
	if (dir.empty())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int count = static_cast<int>(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((dir + "/doc.zmap").c_str()))
		{
			state.SkipWithError("no document");
			break;
		}
		CMapGroup* target = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
		doc->AddObject(target);
		doc->AddObject(CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__), target);
		for (int i = 0; i < count; ++i)
		{
			auto* instance = static_cast<CMapInstance*>(
				CMapInstance::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__));
			instance->SetOrigin(Vector(float(i) * 64.0f, 0.0f, 0.0f));
			doc->AddObject(instance);
			instance->SetTarget(target);
		}
		state.ResumeTiming();
		doc->BakeInstances(0, 0);
		state.PauseTiming();
		CUtlVector<CMapNode*> left;
		doc->GetWorld()->CollectDescendants(&left, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
		if (left.Count() || doc->GetWorld()->GetEntityList().Count() < count)
			state.SkipWithError("the bake left an instance or lost a copy");
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_TargetReadPerInstance)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TargetCountPerInstance)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacesOfSharedTargetByHand)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacesOfSharedTarget)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdPathsOfSharedTarget)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacesThroughNestedChainByHand)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlacesThroughNestedChain)->Arg(64)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BakeInstancesOfOneSmallMap)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
