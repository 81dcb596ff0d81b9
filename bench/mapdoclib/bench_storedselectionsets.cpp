// Walks over a document's stored selection sets at several tree sizes, to show how their cost grows with the sets:
// - FindSelectionSet of a name no set has (the all-sets walk, as the converter runs for every node it files);
// - MakeUniqueName (every descendant of the root listed and scanned);
// - GetSelectionKind of the root over sets that hold no contents (the breadth-first search through the whole tree).
// Each tree is the root with sqrt(n) branches of sqrt(n) leaves. Linear walks keep the time per set flat as n grows.
// - GetOwningRootElement of the deepest set of a chain of n sets nested one in the next (every event a set posts
//   climbs to its root so); the time per level stays flat while the climb tells a revisited set in constant time.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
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
} // namespace

BENCHMARK(BM_FindMissingSelectionSet)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MakeUniqueSelectionSetName)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectionKindOfEmptyTree)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OwningRootOfDeepestNestedSet)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
