// Walks over a document's stored selection sets at several tree sizes, to show how their cost grows with the sets:
// - FindSelectionSet of a name no set has (the all-sets walk, as the converter runs for every node it files);
// - MakeUniqueName (every descendant of the root listed and scanned);
// - GetSelectionKind of the root over sets that hold no contents (the breadth-first search through the whole tree).
// Each tree is the root with sqrt(n) branches of sqrt(n) leaves. Linear walks keep the time per set flat as n grows.
// - GetOwningRootElement of the deepest set of a chain of n sets nested one in the next (every event a set posts
//   climbs to its root so); the time per level stays flat while the climb tells a revisited set in constant time.
// - n nodes, each the one member of its own stored set under the root (a converted map whose every entity had a
//   visibility group of its own), removed from the document one by one, as a document's teardown does; the time per
//   node stays flat while a leaving node costs the sets that hold it;
// - n sets made with GetOrCreateSelectionSet under names given in turn, as the converter files its groups, each
//   followed by an earlier name found again (in other letter case) and given a unique numbered name; the time per set
//   stays flat while the names are looked up rather than walked.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string g_StoredSetBenchDir;

void RemoveStoredSetBenchFiles()
{
	::rmdir((g_StoredSetBenchDir + "/maps").c_str());
	::rmdir(g_StoredSetBenchDir.c_str());
}

// One fresh document per size: sets are only ever added.
CMapDoc* StoredSetBenchDocument(int sets)
{
	static std::unique_ptr<CMapDoc> s_pDoc;
	static int s_nSets = -1;
	if (s_nSets == sets && s_pDoc)
		return s_pDoc.get();
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		g_StoredSetBenchDir = MakeBenchTempDir("quarn_storedsets_bench");
		if (g_StoredSetBenchDir.empty() || ::mkdir((g_StoredSetBenchDir + "/maps").c_str(), 0700) != 0)
			return false;
		std::atexit(RemoveStoredSetBenchFiles);
		return true;
	}();
	if (!s_bReady)
		return nullptr;
	s_pDoc.reset();
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_StoredSetBenchDir + "/maps/sets.zmap").c_str()))
		return nullptr;
	CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
	const int branches = int(std::sqrt(double(sets)));
	int made = 0;
	for (int b = 0; b < branches && made < sets; ++b)
	{
		CMapSelectionSet* branch =
			manager->CreateStoredSelectionSet(("branch" + std::to_string(b)).c_str(), nullptr, nullptr);
		if (!branch)
			return nullptr;
		++made;
		for (int l = 0; l + 1 < branches && made < sets; ++l, ++made)
			manager->CreateStoredSelectionSet(("leaf" + std::to_string(made)).c_str(), nullptr, branch);
	}
	s_pDoc = std::move(doc);
	s_nSets = sets;
	return s_pDoc.get();
}

CSelectionSetManager* StoredSetBenchManager(benchmark::State& state)
{
	CMapDoc* doc = StoredSetBenchDocument(int(state.range(0)));
	if (!doc)
	{
		state.SkipWithError("no document");
		return nullptr;
	}
	return doc->GetRootElement()->GetSelectionSetManager();
}

void BM_FindMissingSelectionSet(benchmark::State& state)
{
	CSelectionSetManager* manager = StoredSetBenchManager(state);
	if (!manager)
		return;
	for (auto _ : state)
		benchmark::DoNotOptimize(manager->FindSelectionSet("no such set", nullptr));
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_MakeUniqueSelectionSetName(benchmark::State& state)
{
	CSelectionSetManager* manager = StoredSetBenchManager(state);
	if (!manager)
		return;
	CUtlString name;
	for (auto _ : state)
	{
		manager->MakeUniqueName("leaf", &name);
		benchmark::DoNotOptimize(name.Get());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_SelectionKindOfEmptyTree(benchmark::State& state)
{
	CSelectionSetManager* manager = StoredSetBenchManager(state);
	if (!manager || !manager->GetRootSelectionSet())
		return;
	for (auto _ : state)
		benchmark::DoNotOptimize(manager->GetRootSelectionSet()->GetSelectionKind());
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_OwningRootOfDeepestNestedSet(benchmark::State& state)
{
	// Built in a document of its own (the shared one above keeps its broad trees).
	if (!StoredSetBenchDocument(1))
	{
		state.SkipWithError("no document");
		return;
	}
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_StoredSetBenchDir + "/maps/chain.zmap").c_str()))
	{
		state.SkipWithError("no document");
		return;
	}
	CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
	CMapSelectionSet* deepest = nullptr;
	for (int i = 0; i < int(state.range(0)); ++i)
		deepest = manager->CreateStoredSelectionSet(("level" + std::to_string(i)).c_str(), nullptr, deepest);
	if (!deepest || deepest->GetOwningRootElement() != doc->GetRootElement())
	{
		state.SkipWithError("chain not built");
		return;
	}
	for (auto _ : state)
		benchmark::DoNotOptimize(deepest->GetOwningRootElement());
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A document of its own per run, built while the clock is paused.
std::unique_ptr<CMapDoc> FreshStoredSetBenchDocument(benchmark::State& state, const char* file)
{
	if (!StoredSetBenchDocument(1))
	{
		state.SkipWithError("no document");
		return nullptr;
	}
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_StoredSetBenchDir + "/maps/" + file).c_str()))
	{
		state.SkipWithError("no document");
		return nullptr;
	}
	return doc;
}

void BM_RemoveNodesEachInOwnStoredSet(benchmark::State& state)
{
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<CMapDoc> doc = FreshStoredSetBenchDocument(state, "members.zmap");
		if (!doc)
			return;
		CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
		std::vector<CMapNode*> nodes;
		for (int i = 0; i < count; ++i)
		{
			CMapNode* node = CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
			doc->AddObject(node, nullptr);
			CMapSelectionSet* set = manager->GetOrCreateSelectionSet(("group" + std::to_string(i)).c_str(), nullptr);
			CObjectSelectionSet one(node);
			if (!set)
			{
				state.SkipWithError("no stored set");
				return;
			}
			set->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
			nodes.push_back(node);
		}
		state.ResumeTiming();
		for (CMapNode* node : nodes)
			doc->RemoveObject(node, 0);
		state.PauseTiming();
		if (!manager->GetRootSelectionSet() || manager->GetRootSelectionSet()->GetChildCount() != count)
			state.SkipWithError("sets lost");
		doc.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}

void BM_CreateFindAndNumberSetsByName(benchmark::State& state)
{
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<CMapDoc> doc = FreshStoredSetBenchDocument(state, "names.zmap");
		if (!doc)
			return;
		CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
		state.ResumeTiming();
		CUtlString unique;
		for (int i = 0; i < count; ++i)
		{
			// A group of its own, then an earlier one found again in other letter case and given a free number.
			CMapSelectionSet* made = manager->GetOrCreateSelectionSet(("g" + std::to_string(i) + "x").c_str(), nullptr);
			const std::string earlier = "G" + std::to_string(i / 2) + "X";
			benchmark::DoNotOptimize(manager->GetOrCreateSelectionSet(earlier.c_str(), nullptr));
			manager->MakeUniqueName(("g" + std::to_string(i / 2) + "x").c_str(), &unique);
			benchmark::DoNotOptimize(made);
		}
		state.PauseTiming();
		CUtlVector<CMapSelectionSet*> sets;
		manager->CollectAllSets(&sets);
		if (sets.Count() != count + 1 || !(unique == ("g" + std::to_string((count - 1) / 2) + "x0").c_str()))
			state.SkipWithError("unexpected sets or unique name");
		doc.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_FindMissingSelectionSet)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeUniqueSelectionSetName)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionKindOfEmptyTree)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OwningRootOfDeepestNestedSet)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemoveNodesEachInOwnStoredSet)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateFindAndNumberSetsByName)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
