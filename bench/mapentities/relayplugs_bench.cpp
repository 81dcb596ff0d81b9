// Relay plugs added to a world the way the map conversion adds an instance's input relays: for each of N named
// inputs the world's outputs and plugs are asked for the name first, then the plug is added. At several N in one
// run, so the cost per plug shows whether a look-up walks the plugs already there. A second case looks every
// plug up again by a name in other letter case, and a third collapses connections fired into a relay with N plugs
// and as many connections of its own.
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
bool RelayPlugBenchReady()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		return true;
	}();
	return s_bReady;
}

void RelayPlugBenchName(char* out, size_t size, int i, bool upper)
{
	std::snprintf(out, size, upper ? "DOOR_%d-OPEN" : "door_%d-Open", i);
}

void AddInputRelays(CMapWorld* world, int count)
{
	char name[64];
	for (int i = 0; i < count; ++i)
	{
		RelayPlugBenchName(name, sizeof(name), i, false);
		if (!world->FindOutputByName(name) && !world->FindPlugByName(name))
			world->AddRelayPlug(name, nullptr, 4);
	}
}

void BM_InstanceInputRelays(benchmark::State& state)
{
	RelayPlugBenchReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("relayplugs_bench.zmap");
	CMapWorld* world = doc.GetWorld();
	for (auto _ : state)
	{
		state.PauseTiming();
		for (int i = world->GetRelayPlugCount() - 1; i >= 0; --i)
			world->RemoveRelayPlug(i);
		state.ResumeTiming();
		AddInputRelays(world, count);
	}
	if (world->GetRelayPlugCount() != count)
		state.SkipWithError("the relays were not all added");
	state.SetComplexityN(count);
	state.counters["plugs"] = count;
}

void BM_RelayPlugLookups(benchmark::State& state)
{
	RelayPlugBenchReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("relayplugs_bench.zmap");
	CMapWorld* world = doc.GetWorld();
	AddInputRelays(world, count);
	char name[64];
	int found = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < count; ++i)
		{
			RelayPlugBenchName(name, sizeof(name), i, true);
			found += world->FindPlugByName(name) != nullptr;
			found += world->FindOutputByName(name) != nullptr;
		}
	}
	benchmark::DoNotOptimize(found);
	state.SetComplexityN(count);
	state.counters["plugs"] = count;
}

// One relay with N plugs and a connection out of each, N entities each firing one connection into a different plug.
void BM_RelayCollapseManyPlugs(benchmark::State& state)
{
	RelayPlugBenchReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("relayplugs_bench.zmap");
	CMapWorld* world = doc.GetWorld();
	CMapEntity* relay = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
	doc.AddObject(relay, nullptr);
	relay->SetKeyValue("targetname", "relay1");
	char name[64];
	CUtlVector<CMapEntity*> firing;
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "in_%d", i);
		relay->AddRelayPlug(name, nullptr, 4);
		CMapEntity* entity = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
		doc.AddObject(entity, nullptr);
		entity->SetKeyValue("classname", "logic_relay");
		firing.AddToTail(entity);
	}
	// Each plug has a connection of its own out of the relay. Its target name is empty, so that the world search
	// for its targets (a walk of the entity list) stays out of the measure.
	for (int i = 0; i < count; ++i)
	{
		CMapEntityConnection out;
		std::snprintf(name, sizeof(name), "in_%d", i);
		out.SetOutputName(name);
		out.SetInputName("Trigger");
		relay->AddConnection(out);
	}
	for (auto _ : state)
	{
		state.PauseTiming();
		for (int i = 0; i < count; ++i)
		{
			firing[i]->SetConnectionCount(0);
			CMapEntityConnection into;
			into.SetOutputName("OnTrigger");
			into.SetTargetName("relay1");
			std::snprintf(name, sizeof(name), "IN_%d", i);
			into.SetInputName(name);
			firing[i]->AddConnection(into);
		}
		state.ResumeTiming();
		world->CollapseRelayConnections();
	}
	state.SetComplexityN(count);
	state.counters["plugs"] = count;
}
} // namespace

BENCHMARK(BM_InstanceInputRelays)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RelayPlugLookups)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RelayCollapseManyPlugs)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond)->Complexity();
