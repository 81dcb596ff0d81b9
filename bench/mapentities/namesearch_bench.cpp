// Every entity of a world of N looked up once by its name, as the relay collapse, the prefab collapse and the relay
// target fix-up look up the target of each connection. Names come in pairs (two entities share each name) and are
// asked in other letter case; a second case asks with nested worlds searched too (there are none). At several N in one run,
// so the cost per look-up shows whether a search walks every entity. The floor asks the same names of a hash map of the
// lowered names outside any document: the least a look-up by name costs.
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <unordered_map>

namespace
{
bool NameSearchBenchReady()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		return true;
	}();
	return s_bReady;
}

void AddPairedNames(CMapDoc& doc, int count)
{
	char name[64];
	for (int i = 0; i < count; ++i)
	{
		CMapEntity* entity = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
		doc.AddObject(entity, nullptr);
		entity->SetKeyValue("classname", "info_target");
		std::snprintf(name, sizeof(name), "target_%d", i / 2);
		entity->SetKeyValue("targetname", name);
	}
}

void LookUpEveryName(benchmark::State& state, int32 flags)
{
	NameSearchBenchReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("namesearch_bench.zmap");
	AddPairedNames(doc, count);
	CUtlVector<CMapNode*> found;
	char name[64];
	int64 total = 0;
	for (auto _ : state)
	{
		total = 0;
		for (int i = 0; i < count; ++i)
		{
			std::snprintf(name, sizeof(name), "TARGET_%d", i / 2);
			FindEntitiesByName(doc.GetWorld(), &found, name, flags);
			total += found.Count();
		}
		benchmark::DoNotOptimize(total);
	}
	if (total != 2 * int64(count))
		state.SkipWithError("a name did not find both of its entities");
	state.SetComplexityN(count);
	state.counters["entities"] = count;
}

void BM_NameLookupFloor(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::unordered_map<std::string, int> entitiesByName;
	char name[64];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "target_%d", i / 2);
		++entitiesByName[name];
	}
	int64 total = 0;
	std::string lowered;
	for (auto _ : state)
	{
		total = 0;
		for (int i = 0; i < count; ++i)
		{
			std::snprintf(name, sizeof(name), "TARGET_%d", i / 2);
			lowered = name;
			for (char& c : lowered)
				c = char(std::tolower(static_cast<unsigned char>(c)));
			const auto found = entitiesByName.find(lowered);
			total += found == entitiesByName.end() ? 0 : found->second;
		}
		benchmark::DoNotOptimize(total);
	}
	if (total != 2 * int64(count))
		state.SkipWithError("a name did not find both of its entries");
	state.SetComplexityN(count);
	state.counters["entities"] = count;
}

void BM_NameLookupPerEntity(benchmark::State& state)
{
	LookUpEveryName(state, 0);
}

void BM_NameLookupPerEntityNested(benchmark::State& state)
{
	LookUpEveryName(state, MAP_SEARCH_NESTED_WORLDS);
}
} // namespace

BENCHMARK(BM_NameLookupFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_NameLookupPerEntity)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_NameLookupPerEntityNested)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
