// K chain nodes removed one by one from a world that holds N other entities besides them. A removed
// "info_tosk_toner_path_node" closes its chain: it asks the world for the node before it (by "target") and the node
// after it (by "targetname"), so the cost of one removal shows whether those questions walk the world. The floor
// removes a chain of "path_corner" nodes, which close nothing, from the same worlds: the cost of a removal itself.
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int kChainNodes = 64;

bool ChainRemovalBenchReady()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		return true;
	}();
	return s_bReady;
}

CMapEntity* AddEntity(CMapDoc& doc, const char* className, const char* name, const char* target)
{
	CMapEntity* entity = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
	doc.AddObject(entity, nullptr);
	entity->SetKeyValue("classname", className);
	entity->SetKeyValue("targetname", name);
	if (target)
		entity->SetKeyValue("target", target);
	return entity;
}

// Fillers first, so a walk in list or tree order meets all of them before the chain.
std::unique_ptr<CMapDoc> MakeChainMap(int others, const char* chainClass, std::vector<CMapEntity*>* chain)
{
	auto doc = std::make_unique<CMapDoc>(nullptr, 0, 0);
	doc->NewMap("chainremoval_bench.zmap");
	char name[64], target[64];
	for (int i = 0; i < others; ++i)
	{
		std::snprintf(name, sizeof(name), "filler_%d", i);
		std::snprintf(target, sizeof(target), "filler_%d", i + 1);
		AddEntity(*doc, "info_target", name, target);
	}
	chain->clear();
	for (int i = 0; i <= kChainNodes; ++i)
	{
		std::snprintf(name, sizeof(name), "node_%d", i);
		std::snprintf(target, sizeof(target), "node_%d", i + 1);
		chain->push_back(AddEntity(*doc, chainClass, name, i < kChainNodes ? target : nullptr));
	}
	return doc;
}

void RemoveChainNodes(benchmark::State& state, const char* chainClass, bool closesChain)
{
	ChainRemovalBenchReady();
	const int others = int(state.range(0));
	std::vector<CMapEntity*> chain;
	bool closed = true;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<CMapDoc> doc = MakeChainMap(others, chainClass, &chain);
		state.ResumeTiming();
		// Every node but the first and the last: the first ends up naming the last.
		for (int i = 1; i < kChainNodes; ++i)
			doc->RemoveObjectDefault(chain[size_t(i)]);
		state.PauseTiming();
		const char* head = chain[0]->GetKeyValue("target");
		char last[64];
		std::snprintf(last, sizeof(last), "node_%d", kChainNodes);
		closed = closed && head && (std::strcmp(head, last) == 0) == closesChain;
		doc.reset();
		state.ResumeTiming();
	}
	if (!closed)
		state.SkipWithError("the chain was not closed as its class asks");
	state.SetItemsProcessed(int64(state.iterations()) * (kChainNodes - 1));
	state.SetComplexityN(others);
	state.counters["entities"] = others;
}

void BM_ChainRemovalFloor(benchmark::State& state)
{
	RemoveChainNodes(state, "path_corner", false);
}

void BM_ChainRemovalClosingGaps(benchmark::State& state)
{
	RemoveChainNodes(state, "info_tosk_toner_path_node", true);
}
} // namespace

// A fixed count of maps: making and freeing a map of 16,000 entities takes far longer than its timed removals, so a
// timed half second would take minutes of untimed set-up.
BENCHMARK(BM_ChainRemovalFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(16)->Unit(benchmark::kMicrosecond)
	->Complexity();
BENCHMARK(BM_ChainRemovalClosingGaps)->Arg(1000)->Arg(4000)->Arg(16000)->Iterations(16)->Unit(benchmark::kMicrosecond)
	->Complexity();
