// Building, then unloading, a document whose world holds D groups (D from 50 to 400), each group holding one entity
// and, but for the first, a local instance that shows the group before it: D levels of nested instances. Beside each
// the floor, the same D groups each shown by an instance of its own beside the others (no nesting). A link marks the
// contents of the instance for drawing, the ray-trace environment and the physics world (the build ends with the
// ray-trace update that reads those marks), and an unload takes every child of the world out, an instance taken out
// taking its target with it; the time per level should stay within a small factor of the floor's time per group as
// D grows.
#include "../common/mapdocbenchservices.h"
#include "benchinstance.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// D groups of one entity each; nested: group k also holds an instance of group k - 1; else every group is shown by
// an instance of its own under the world.
std::unique_ptr<CMapDoc> MakeDocument(int groups, bool nested)
{
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap("maps/unload_bench.zmap"))
		return nullptr;
	CMapNode* previous = nullptr;
	for (int k = 0; k < groups; ++k)
	{
		CMapGroup* group = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
		doc->AddObject(group);
		doc->AddObject(CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__), group);
		if (nested && previous)
			AddBenchInstance(doc.get(), previous, group);
		else if (!nested)
			AddBenchInstance(doc.get(), group, nullptr);
		previous = group;
	}
	return doc;
}

void RunUnload(benchmark::State& state, bool nested)
{
	static const bool s_bReady = StartMapDocBenchServices();
	if (!s_bReady)
		return state.SkipWithError("no file system");
	const int groups = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<CMapDoc> doc = MakeDocument(groups, nested);
		if (!doc)
			return state.SkipWithError("the document could not make a new map");
		state.ResumeTiming();
		doc.reset();
		state.PauseTiming();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["per_group"] = benchmark::Counter(
		double(groups), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void RunBuild(benchmark::State& state, bool nested)
{
	static const bool s_bReady = StartMapDocBenchServices();
	if (!s_bReady)
		return state.SkipWithError("no file system");
	const int groups = int(state.range(0));
	for (auto _ : state)
	{
		std::unique_ptr<CMapDoc> doc = MakeDocument(groups, nested);
		if (!doc)
			return state.SkipWithError("the document could not make a new map");
		// What the links marked for the ray-trace environment is part of the build, told whenever it is.
		doc->GetWorld()->UpdateRayTracingEnvironment();
		state.PauseTiming();
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["per_group"] = benchmark::Counter(
		double(groups), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_BuildNestedInstances(benchmark::State& state)
{
	RunBuild(state, true);
}

void BM_BuildSideBySideInstancesFloor(benchmark::State& state)
{
	RunBuild(state, false);
}

void BM_UnloadNestedInstances(benchmark::State& state)
{
	RunUnload(state, true);
}

void BM_UnloadSideBySideInstancesFloor(benchmark::State& state)
{
	RunUnload(state, false);
}
} // namespace

BENCHMARK(BM_BuildNestedInstances)->RangeMultiplier(2)->Range(50, 400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSideBySideInstancesFloor)->RangeMultiplier(2)->Range(50, 400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadNestedInstances)->RangeMultiplier(2)->Range(50, 400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadSideBySideInstancesFloor)->RangeMultiplier(2)->Range(50, 400)->Unit(benchmark::kMillisecond);
