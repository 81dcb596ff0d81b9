// Walks over the bases of a class at the end of a chain of N classes, each based on the one before (N = 1,000 to
// 16,000): whether it derives from the root, which class declares the root's key, and the names of its hierarchy,
// beside the floor of following the base pointers alone. Each walk visits every class once, so its cost grows
// linearly with N, as the floor's does.
#include <gamedata/gamedata.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// A chain of count classes; the first declares the key "m_root". Returns the last.
CGameDataClass* MakeChain(GameData& gameData, int count)
{
	CGameDataClass* previous = nullptr;
	for (int i = 0; i < count; ++i)
	{
		const std::string name = "link_" + std::to_string(i);
		previous = gameData.FindOrAddClass(name.c_str(), [&](CGameDataClass* created) {
			if (previous)
				created->AddBaseClass(previous);
			else
				CreateGameDataVariableFromSchemaField(created, "m_root", "Root", "", nullptr);
		});
	}
	return previous;
}

void BM_FollowBasePointers(benchmark::State& state)
{
	GameData gameData;
	const CGameDataClass* last = MakeChain(gameData, int(state.range(0)));
	for (auto _ : state)
	{
		int steps = 0;
		for (const CGameDataClass* c = last; c->GetBaseClassCount(); c = c->GetBaseClass(0))
			++steps;
		benchmark::DoNotOptimize(steps);
	}
	state.SetComplexityN(state.range(0));
}

void BM_IsDerivedFromRoot(benchmark::State& state)
{
	GameData gameData;
	const CGameDataClass* last = MakeChain(gameData, int(state.range(0)));
	const CGameDataClass* root = gameData.FindClass("link_0");
	for (auto _ : state)
	{
		const bool derived = last->IsDerivedFrom(root);
		if (!derived)
			state.SkipWithError("the chain does not reach its root");
		benchmark::DoNotOptimize(derived);
	}
	state.SetComplexityN(state.range(0));
}

void BM_FindDeclaringClassOfRootKey(benchmark::State& state)
{
	GameData gameData;
	CGameDataClass* last = MakeChain(gameData, int(state.range(0)));
	for (auto _ : state)
	{
		CGameDataClass* declaring = last->FindDeclaringClass("m_root");
		if (!declaring)
			state.SkipWithError("the root key was not found");
		benchmark::DoNotOptimize(declaring);
	}
	state.SetComplexityN(state.range(0));
}

void BM_HierarchyNames(benchmark::State& state)
{
	GameData gameData;
	const CGameDataClass* last = MakeChain(gameData, int(state.range(0)));
	for (auto _ : state)
	{
		CUtlVector<CUtlString> names;
		last->GetHierarchyNames(names);
		if (names.Count() != state.range(0))
			state.SkipWithError("the names do not list the chain");
		benchmark::DoNotOptimize(names.Count());
	}
	state.SetComplexityN(state.range(0));
}
} // namespace

BENCHMARK(BM_FollowBasePointers)->Arg(1000)->Arg(4000)->Arg(16000)->Complexity();
BENCHMARK(BM_IsDerivedFromRoot)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_FindDeclaringClassOfRootKey)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond)->Complexity();
BENCHMARK(BM_HierarchyNames)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond)->Complexity();
