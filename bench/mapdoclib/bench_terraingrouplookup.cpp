// Every entering name of a terrain group of 16 to 1,024 inputs looked up through its group-inputs node (FindOutput,
// as the update pass resolves each input that crosses into the group), and every leaving name of a group of 16 to
// 1,024 layers, each wired to one entry of a group-outputs node (FindOutputEntry, as every reader of a group output
// resolves it), beside the floor: the same names found in a caseless name index built once. Cost per name should
// stay flat as the group grows.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingroup.h>
#include <smartprops/caselessnameindex.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
CMapDoc* GetGroupBenchDoc()
{
	static CMapDoc* s_pDoc = []() -> CMapDoc* {
		std::unique_ptr<CMapDoc> doc;
		if (!StartMapDocBenchServices())
			return nullptr;
		const std::string dir = MakeBenchTempDir("bench_terraingrouplookup");
		if (dir.empty())
			return nullptr;
		doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((dir + "/group.zmap").c_str()))
			doc.reset();
		return doc.release();
	}();
	return s_pDoc;
}

template <typename T>
T* MakeGroupBenchNode(const char* type, const char* name, CMapNode* parent)
{
	CMapDoc* doc = GetGroupBenchDoc();
	T* node = g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name, doc->GetFileId()));
	doc->AddObject(node, parent);
	return node;
}

std::vector<std::string> GroupBenchNames(int count)
{
	std::vector<std::string> names;
	for (int i = 0; i < count; ++i)
		names.push_back("Input_" + std::to_string(i));
	return names;
}

// A terrain group under a terrain of the benchmark document; null (with the benchmark skipped) without a document.
CMapTerrainGroup* MakeBenchGroup(benchmark::State& state)
{
	if (!GetGroupBenchDoc())
	{
		state.SkipWithError("no document");
		return nullptr;
	}
	auto* terrain = MakeGroupBenchNode<CMapTerrain>("CMapTerrain", "terrain", nullptr);
	return MakeGroupBenchNode<CMapTerrainGroup>("CMapTerrainGroup", "group", terrain);
}

void BM_GroupInputLookup(benchmark::State& state)
{
	const int count = int(state.range(0));
	CMapTerrainGroup* group = MakeBenchGroup(state);
	if (!group)
		return;
	auto* entering = MakeGroupBenchNode<CMapTerrainGroupInputs>("CMapTerrainGroupInputs", "entering", group);
	const std::vector<std::string> names = GroupBenchNames(count);
	for (const std::string& name : names)
		entering->m_ExternalInputs.AddToTail(CUtlString(name.c_str()));
	group->SetInputsNeedRefresh();
	CUtlVector<CTerrainInput*> inputs;
	group->GetInputs(&inputs);
	if (inputs.Count() != count)
	{
		state.SkipWithError("inputs not built");
		return;
	}
	int found = 0;
	for (auto _ : state)
	{
		for (const std::string& name : names)
		{
			found += group->FindInputByName(name.c_str()) != nullptr;
			benchmark::DoNotOptimize(entering->FindOutput(name.c_str()));
		}
	}
	if (found != count * int(state.iterations()))
		state.SkipWithError("a name was not found");
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GroupInputLookup)->RangeMultiplier(4)->Range(16, 1024);

void BM_GroupOutputLookup(benchmark::State& state)
{
	const int count = int(state.range(0));
	CMapTerrainGroup* group = MakeBenchGroup(state);
	if (!group)
		return;
	std::vector<CMapTerrainElement*> layers;
	for (int i = 0; i < count; ++i)
		layers.push_back(MakeGroupBenchNode<CMapTerrainElement>("CMapTerrainLayerImage", "layer", group));
	auto* leaving = MakeGroupBenchNode<CMapTerrainGroupOutputs>("CMapTerrainGroupOutputs", "leaving", group);
	const std::vector<std::string> names = GroupBenchNames(count);
	leaving->m_InternalInputs.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		leaving->m_InternalInputs[i].SetName(names[size_t(i)].c_str());
		leaving->m_InternalInputs[i].SetSource(layers[size_t(i)], "Out");
	}
	leaving->BindEntries();
	int found = 0;
	for (auto _ : state)
	{
		for (const std::string& name : names)
		{
			CTerrainInput* entry = group->FindOutputEntry(name.c_str());
			found += entry != nullptr;
			benchmark::DoNotOptimize(entry);
		}
	}
	if (found != count * int(state.iterations()))
		state.SkipWithError("a name was not found");
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GroupOutputLookup)->RangeMultiplier(4)->Range(16, 1024);

void BM_GroupInputLookupFloor(benchmark::State& state)
{
	const int count = int(state.range(0));
	const std::vector<std::string> names = GroupBenchNames(count);
	CCaselessNameIndex index;
	index.RemoveAll(count);
	for (int i = 0; i < count; ++i)
		index.FindOrInsert(names[size_t(i)].c_str(), i);
	int found = 0;
	for (auto _ : state)
	{
		for (const std::string& name : names)
		{
			found += index.Find(name.c_str()) >= 0;
			benchmark::DoNotOptimize(index.Find(name.c_str()));
		}
	}
	if (found != count * int(state.iterations()))
		state.SkipWithError("a name was not found");
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_GroupInputLookupFloor)->RangeMultiplier(4)->Range(16, 1024);
} // namespace
