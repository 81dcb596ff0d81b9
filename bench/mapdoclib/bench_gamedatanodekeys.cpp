// Key work of one game-data node at 64 to 4,096 keys: every key set on a fresh node, every key of a node copied onto
// another (CopyKeysFrom), and the node's attribute names listed. Time per key should stay flat as the count grows.
// Also the duplicate removal of a class binding on a node of 1,000 to 16,000 keys of which every eighth is held a
// second time in other letter case, as an old map can hold them: flat per key when a duplicate is not searched for
// among all the keys.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
CMapGameDataNode* NewKeyNode()
{
	return g_pDataModel->GetElement<CMapGameDataNode>(
		g_pDataModel->CreateElement("CMapGameDataNode", "entity", DMFILEID_INVALID));
}

void DestroyKeyNode(CMapGameDataNode* node)
{
	g_pDataModel->DestroyElement(node->GetHandle());
}

std::vector<std::string> KeyNames(int count)
{
	std::vector<std::string> names;
	for (int i = 0; i < count; ++i)
		names.push_back("key_" + std::to_string(i * 7919 % 100003));
	return names;
}

void BM_SetEveryKeyOnAFreshNode(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const std::vector<std::string> names = KeyNames(int(state.range(0)));
	for (auto _ : state)
	{
		CMapGameDataNode* node = NewKeyNode();
		for (const std::string& name : names)
			node->SetKeyValue(name.c_str(), "1");
		benchmark::DoNotOptimize(node->GetKeyValue(names.back().c_str()));
		state.PauseTiming();
		DestroyKeyNode(node);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SetEveryKeyOnAFreshNode)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond);

void BM_CopyEveryKey(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const std::vector<std::string> names = KeyNames(int(state.range(0)));
	CMapGameDataNode* source = NewKeyNode();
	for (const std::string& name : names)
		source->SetKeyValue(name.c_str(), "1");
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapGameDataNode* copy = NewKeyNode();
		state.ResumeTiming();
		copy->CopyKeysFrom(source, 0);
		benchmark::DoNotOptimize(copy->GetKeyValue(names.back().c_str()));
		state.PauseTiming();
		DestroyKeyNode(copy);
		state.ResumeTiming();
	}
	DestroyKeyNode(source);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_CopyEveryKey)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond);

void BM_ListAttributeNames(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const std::vector<std::string> names = KeyNames(int(state.range(0)));
	CMapGameDataNode* node = NewKeyNode();
	for (const std::string& name : names)
		node->SetKeyValue(name.c_str(), "1");
	CUtlVector<CUtlString> listed;
	for (auto _ : state)
	{
		listed.RemoveAll();
		node->GetAttributeNames(0, &listed, nullptr);
		benchmark::DoNotOptimize(listed.Count());
	}
	DestroyKeyNode(node);
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ListAttributeNames)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMicrosecond);
} // namespace

namespace
{
void BM_RemoveDuplicateKeys(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const std::vector<std::string> names = KeyNames(int(state.range(0)));
	CMapGameDataNode* node = NewKeyNode();
	for (const std::string& name : names)
		node->SetKeyValue(name.c_str(), "1");
	// Both spellings of every eighth key: the removal keeps one of the two, the next round makes the other again.
	std::vector<std::string> spellings;
	for (size_t i = 0; i < names.size(); i += 8)
	{
		spellings.push_back(names[i]);
		spellings.push_back("KEY" + names[i].substr(3));
	}
	CEditGameClassProps* props = node->GetProperties();
	const CUtlSymbolLarge value = g_pDataModel->GetSymbol("2");
	int64_t removed = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		for (const std::string& spelling : spellings)
			props->SetValue<CUtlSymbolLarge>(spelling.c_str(), value);
		const int before = props->AttributeCount();
		state.ResumeTiming();
		props->RemoveDuplicateKeys(nullptr);
		removed += before - props->AttributeCount();
	}
	state.counters["removed"] = benchmark::Counter(double(removed), benchmark::Counter::kAvgIterations);
	if (props->AttributeCount() < int(names.size()))
		state.SkipWithError("a key went with its duplicate");
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
	DestroyKeyNode(node);
}
BENCHMARK(BM_RemoveDuplicateKeys)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
