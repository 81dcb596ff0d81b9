// Key work of one game-data node at 64 to 4,096 keys: every key set on a fresh node, every key of a node copied onto
// another (CopyKeysFrom), and the node's attribute names listed. Time per key should stay flat as the count grows.
#include "../common/mapnodebenchmodel.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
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
