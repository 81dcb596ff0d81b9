// Listing a terrain's elements (CollectTerrainElements, recursive) when its groups nest 1,024 to 16,384 deep, each
// group inside the one before, beside the floor: as many groups side by side, each holding nothing. Every group is a
// set the listing enters and leaves once, so the cost per group should stay flat as the nesting deepens, and within a
// small factor of the floor.
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraingroup.h>

#include <benchmark/benchmark.h>
#include <datamodel/datamodel.h>

namespace
{
CMapNode* MakeNestingBenchNode(const char* type)
{
	return g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement(type, "bench", DMFILEID_INVALID));
}

// A terrain outside any document with count groups: nested, each inside the one before (made from the inside out, so
// that no step of building walks the chain), or side by side.
CMapTerrain* MakeNestingBenchTerrain(int count, bool nested)
{
	auto* terrain = static_cast<CMapTerrain*>(MakeNestingBenchNode("CMapTerrain"));
	if (!terrain)
		return nullptr;
	CMapNode* inner = nullptr;
	for (int i = 0; i < count; ++i)
	{
		CMapNode* group = MakeNestingBenchNode("CMapTerrainGroup");
		if (!group)
			return nullptr;
		if (!nested)
			terrain->AddChild(group);
		else if (inner)
			group->AddChild(inner);
		inner = group;
	}
	if (nested && inner)
		terrain->AddChild(inner);
	return terrain;
}

void RunNestingBench(benchmark::State& state, bool nested)
{
	static const bool s_bStarted = StartMapDocBenchServices();
	if (!s_bStarted)
	{
		state.SkipWithError("no services");
		return;
	}
	const int count = int(state.range(0));
	CMapTerrain* terrain = MakeNestingBenchTerrain(count, nested);
	if (!terrain)
	{
		state.SkipWithError("no terrain");
		return;
	}
	CUtlVector<CMapTerrainElement*> listed;
	for (auto _ : state)
	{
		listed.RemoveAll();
		CollectTerrainElements(terrain, &listed, true);
		benchmark::DoNotOptimize(listed.Base());
	}
	if (listed.Count() != count)
		state.SkipWithError("not every group listed");
	state.counters["s_per_group"] =
		benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ListNestedGroups(benchmark::State& state)
{
	RunNestingBench(state, true);
}

void BM_Floor_ListGroupsSideBySide(benchmark::State& state)
{
	RunNestingBench(state, false);
}
} // namespace

BENCHMARK(BM_ListNestedGroups)->RangeMultiplier(4)->Range(1024, 16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ListGroupsSideBySide)->RangeMultiplier(4)->Range(1024, 16384)->Unit(benchmark::kMillisecond);
