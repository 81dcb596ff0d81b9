// Every entity of a world of N looked up once by its name, as the relay collapse, the prefab collapse and the relay
// target fix-up look up the target of each connection. Names come in pairs (two entities share each name) and are
// asked in other letter case; a second case asks with nested worlds searched too (there are none). At several N in one run,
// so the cost per look-up shows whether a search walks every entity. The floor asks the same names of a hash map of the
// lowered names outside any document: the least a look-up by name costs. The parent key condition of every entity
// looks up the entity its "parentname" names the same way.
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
#include <vector>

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

// Every entity asks the key condition on its parent, which looks up the entity its "parentname" names (a pair shares
// each name), as the key records of a selection of entities ask it once per entity and conditioned key.
void BM_ParentConditionPerEntity(benchmark::State& state)
{
	NameSearchBenchReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("namesearch_bench.zmap");
	AddPairedNames(doc, count);
	std::vector<CMapEntity*> entities;
	char name[64];
	for (CMapEntityIONode* listed : doc.GetWorld()->GetEntityList())
	{
		if (CMapEntity* entity = listed->AsMapEntity())
		{
			std::snprintf(name, sizeof(name), "TARGET_%d", int(entities.size() + 1) / 2 % (count / 2));
			entity->SetKeyValue("parentname", name);
			entities.push_back(entity);
		}
	}
	int64 held = 0;
	for (auto _ : state)
	{
		held = 0;
		for (CMapEntity* entity : entities)
			held += CMapEntity::DoesParentHaveMetadata(entity, nullptr) ? 1 : 0;
		benchmark::DoNotOptimize(held);
	}
	// The parents have no class here, so none holds metadata: what is timed is finding them.
	if (held != 0 || int(entities.size()) != count)
		state.SkipWithError("a parent without a class was said to hold metadata");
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
BENCHMARK(BM_ParentConditionPerEntity)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_NameLookupPerEntityNested)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
