// The automatic visibility groups of 2,000 entities sorted again, in game data of 1,000, 4,000 and 16,000 entity
// classes that all carry the tag of one of the game data's own group filters (as a mod tags a whole family of
// classes). Each entity is looked up in the filter's class set; the time per entity stays flat as the classes grow
// when that lookup does not walk the set.
// Also every node of a map of 1,000, 4,000 and 16,000 nodes sorted again when each node names a custom group of its
// own (as map variables give every copy its own value): the time per node stays flat as the groups grow when a
// node is matched against its own custom group only, and its hidden state is read from the groups that hold it.
// Also 1,000, 4,000 and 16,000 groups made by path under one parent in a fresh manager: the time per group stays
// flat when a path is found without comparing it with every group made before.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include "kv3fgdtestsupport.h"

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/selection/autovisgroups.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kEntities = 2000;

std::string g_AutoVisBenchDir;

void RemoveAutoVisBenchFiles()
{
	::rmdir((g_AutoVisBenchDir + "/maps").c_str());
	::rmdir(g_AutoVisBenchDir.c_str());
}

bool AutoVisBenchReady()
{
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		g_AutoVisBenchDir = MakeBenchTempDir("quarn_autovisgroups_bench");
		if (g_AutoVisBenchDir.empty() || ::mkdir((g_AutoVisBenchDir + "/maps").c_str(), 0700) != 0)
			return false;
		std::atexit(RemoveAutoVisBenchFiles);
		return true;
	}();
	return s_bReady;
}

std::string TaggedClasses(int count)
{
	std::string text = "@VisGroupFilter { filter_type = \"entityTag\" group = \"Nature/Plants\" tag = \"Plant\" }\n";
	for (int i = 0; i < count; ++i)
		text += "@PointClass tags(Plant) = plant_" + std::to_string(i) + " : \"A plant\" []\n";
	return text;
}

// One document per class count, made while its game data is the active one; its entities name classes spread over
// the whole list.
struct AutoVisBenchMap_t
{
	std::unique_ptr<CEditorGameConfig> m_pConfig;
	std::unique_ptr<CMapDoc> m_pDoc;
	CUtlVector<CMapNode*> m_Entities;
};

AutoVisBenchMap_t* AutoVisBenchMap(int classes)
{
	static std::map<int, std::unique_ptr<AutoVisBenchMap_t>> s_Maps;
	std::unique_ptr<AutoVisBenchMap_t>& map = s_Maps[classes];
	if (map)
		return map.get();
	auto made = std::make_unique<AutoVisBenchMap_t>();
	made->m_pConfig = std::make_unique<CEditorGameConfig>();
	if (!kv3fgdtest::LoadGameData(*made->m_pConfig, TaggedClasses(classes)).empty())
		return nullptr;
	SetActiveGameConfig(made->m_pConfig.get());
	// Flags 2: a document that sorts its nodes into the groups.
	made->m_pDoc = std::make_unique<CMapDoc>(nullptr, 2, 0);
	const std::string path = g_AutoVisBenchDir + "/maps/autovis" + std::to_string(classes) + ".zmap";
	if (!made->m_pDoc->NewMap(path.c_str()))
		return nullptr;
	for (int i = 0; i < kEntities; ++i)
	{
		CMapEntity* entity = CMapEntity::CreateNode(made->m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		made->m_pDoc->AddObject(entity, nullptr);
		entity->SetKeyValue("classname", ("plant_" + std::to_string(i * 7919 % classes)).c_str());
		made->m_Entities.AddToTail(entity);
	}
	SetActiveGameConfig(nullptr);
	map = std::move(made);
	return map.get();
}

void BM_AutoVisGroupsOfTaggedEntities(benchmark::State& state)
{
	if (!AutoVisBenchReady())
		return state.SkipWithError("no services");
	AutoVisBenchMap_t* map = AutoVisBenchMap(int(state.range(0)));
	if (!map)
		return state.SkipWithError("no document");
	AutoVisGroupManager* groups = map->m_pDoc->GetAutoVisGroups();
	const AutoVisGroup* plants = groups ? groups->FindGroup("Nature/Plants") : nullptr;
	if (!plants || plants->m_Members.size() != size_t(kEntities))
		return state.SkipWithError("the entities are not in the tag's group");
	for (auto _ : state)
	{
		for (CMapNode* entity : map->m_Entities)
			groups->RefreshNodeGroups(entity);
		benchmark::DoNotOptimize(plants->m_Members.size());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kEntities);
}
BENCHMARK(BM_AutoVisGroupsOfTaggedEntities)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_AutoVisGroupsOfNodesWithOwnCustomGroups(benchmark::State& state)
{
	if (!AutoVisBenchReady())
		return state.SkipWithError("no services");
	const int count = int(state.range(0));
	auto doc = std::make_unique<CMapDoc>(nullptr, 2, 0);
	const std::string path = g_AutoVisBenchDir + "/maps/custom" + std::to_string(count) + ".zmap";
	if (!doc->NewMap(path.c_str()))
		return state.SkipWithError("no document");
	AutoVisGroupManager* groups = doc->GetAutoVisGroups();
	if (!groups)
		return state.SkipWithError("no groups");
	CUtlVector<CMapNode*> nodes;
	for (int i = 0; i < count; ++i)
	{
		CMapNode* node = CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
		if (!node)
			return state.SkipWithError("no node");
		node->SetCustomVisGroupName(("copy_" + std::to_string(i)).c_str());
		doc->AddObject(node);
		nodes.AddToTail(node);
	}
	const AutoVisGroup* last = groups->FindGroup(("Custom Groups/copy_" + std::to_string(count - 1)).c_str());
	if (!last || last->m_Members.size() != 1)
		return state.SkipWithError("the nodes are not in their custom groups");
	for (auto _ : state)
	{
		for (CMapNode* node : nodes)
			groups->RefreshNodeGroups(node);
		benchmark::DoNotOptimize(last->m_Members.size());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_AutoVisGroupsOfNodesWithOwnCustomGroups)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_AutoVisGroupsMadeByPath(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<std::string> paths;
	for (int i = 0; i < count; ++i)
		paths.push_back("Custom Groups/copy_" + std::to_string(i));
	for (auto _ : state)
	{
		AutoVisGroupManager groups(nullptr);
		for (const std::string& path : paths)
			benchmark::DoNotOptimize(groups.FindOrCreateGroup(path.c_str()));
		if (groups.GetGroups().Count() != count + 1)
			state.SkipWithError("a group is missing");
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_AutoVisGroupsMadeByPath)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
