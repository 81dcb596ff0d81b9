// Adding one prefab whose map holds a prefab of the next map, and so on down a chain of distinct maps 4 to 20 deep,
// each map one named entity and the prefab of the next. The loads hang every loaded world below the world that holds
// its prefab, so an outer instance's contents include every deeper map: a step that forwards to the contents of each
// nested instance again shows as a time that doubles per level. Goal: the time per level grows no faster than the
// depth (each level's load walks the maps below it at most once per step). Beside them the floor: as many prefabs of
// as many one-level maps side by side. And hiding the outer prefab of a chain, whose cost doubled per level when each
// nested prefab told its contents again.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
constexpr int kStep = 4;
constexpr int kMaxDepth = 20;
std::string g_Dir;

// The map of one level of the chain of that depth: each depth has its chain in a folder of its own.
std::string ChainMapName(int depth, int level)
{
	return "maps/d" + std::to_string(depth) + "/chain_" + std::to_string(level) + ".zmap";
}

// A map of the floor: as one level of a chain, without a prefab.
std::string FlatMapName(int depth, int level)
{
	return "maps/f" + std::to_string(depth) + "/flat_" + std::to_string(level) + ".zmap";
}

// One named entity and, except on the last level (and in the floor's maps), the prefab of the next level.
std::string MakeChainMap(int depth, int level, bool flat = false)
{
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
					   "\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n\"nodeID\" \"int\" \"1\"\n"
					   "\"children\" \"element_array\"\n[\n\"CMapEntity\"\n{\n\"nodeID\" \"int\" \"2\"\n"
					   "\"entity_properties\" \"EditGameClassProps\"\n{\n\"classname\" \"string\" \"logic_relay\"\n"
					   "\"targetname\" \"string\" \"relay_" +
		std::to_string(level) + "\"\n}\n}";
	if (!flat && level + 1 < depth)
		text += ",\n\"CMapPrefab\"\n{\n\"nodeID\" \"int\" \"3\"\n\"targetMapPath\" \"string\" \"" +
			ChainMapName(depth, level + 1) + "\"\n}";
	text += "\n]\n}\n}\n";
	return text;
}

bool Ready()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		g_Dir = MakeBenchTempDir("quarn_prefabnesting_bench");
		if (!g_pFullFileSystem || g_Dir.empty())
			return false;
		for (int depth = kStep; depth <= kMaxDepth; depth += kStep)
		{
			std::filesystem::create_directories(g_Dir + "/maps/d" + std::to_string(depth));
			for (int level = 0; level < depth; ++level)
				std::ofstream(g_Dir + "/" + ChainMapName(depth, level), std::ios::binary) << MakeChainMap(depth, level);
			std::filesystem::create_directories(g_Dir + "/maps/f" + std::to_string(depth));
			for (int level = 0; level < depth; ++level)
				std::ofstream(g_Dir + "/" + FlatMapName(depth, level), std::ios::binary)
					<< MakeChainMap(depth, level, true);
		}
		g_pFullFileSystem->AddSearchPath(g_Dir.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		return true;
	}();
	return s_bReady;
}

void BM_AddPrefabChain(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int depth = int(state.range(0));
	const std::string start = ChainMapName(depth, 0);
	int64_t loaded = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_Dir + "/maps/doc.zmap").c_str()))
		{
			state.SkipWithError("no document");
			return;
		}
		state.ResumeTiming();
		CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
		prefab->SetTargetMapPath(start.c_str());
		doc->AddObject(prefab);
		state.PauseTiming();
		// Every level loaded, or the figure would time a shorter chain.
		int levels = 0;
		for (const CMapPrefab* p = prefab; p && p->GetTargetWorld(); ++levels)
		{
			CUtlVector<CMapNode*> nested;
			CMapDoc::CollectNodesOfClass(p->GetTargetWorld(), "CMapPrefab", MAPNODE_FILTER_SKIP_WORLDS, &nested);
			p = nested.Count() ? static_cast<const CMapPrefab*>(nested[0]) : nullptr;
		}
		loaded += levels;
		if (levels != depth)
			state.SkipWithError("the chain did not load to its end");
		doc.reset();
		state.ResumeTiming();
	}
	state.counters["levels"] = benchmark::Counter(double(loaded), benchmark::Counter::kAvgIterations);
	state.counters["per_level"] =
		benchmark::Counter(double(depth), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddPrefabChain)->DenseRange(kStep, kMaxDepth, kStep)->Unit(benchmark::kMillisecond);

// Hiding and showing again the outer prefab of a loaded chain: every node seen through it hears of the change.
void BM_HidePrefabChain(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int depth = int(state.range(0));
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_Dir + "/maps/doc.zmap").c_str()))
	{
		state.SkipWithError("no document");
		return;
	}
	CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
	prefab->SetTargetMapPath(ChainMapName(depth, 0).c_str());
	doc->AddObject(prefab);
	for (auto _ : state)
	{
		prefab->SetVisible(false);
		prefab->SetVisible(true);
	}
	state.counters["per_level"] =
		benchmark::Counter(double(depth), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HidePrefabChain)->DenseRange(kStep, kMaxDepth, kStep)->Unit(benchmark::kMicrosecond);

// The floor: as many prefabs of as many distinct one-level maps side by side in the document, the same loads without
// the nesting.
void BM_AddPrefabsSideBySideFloor(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_Dir + "/maps/doc.zmap").c_str()))
		{
			state.SkipWithError("no document");
			return;
		}
		state.ResumeTiming();
		for (int level = 0; level < count; ++level)
		{
			CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
			prefab->SetTargetMapPath(FlatMapName(count, level).c_str());
			doc->AddObject(prefab);
			if (!prefab->GetTargetWorld())
				state.SkipWithError("a map of the floor did not load");
		}
		state.PauseTiming();
		doc.reset();
		state.ResumeTiming();
	}
	state.counters["per_level"] =
		benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddPrefabsSideBySideFloor)->DenseRange(kStep, kMaxDepth, kStep)->Unit(benchmark::kMillisecond);
} // namespace
