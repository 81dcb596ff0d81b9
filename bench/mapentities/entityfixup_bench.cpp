// The instance name fix-up and the relay collapse over a world of N entities, at several N in one run: each entity
// has a name and one connection to the next entity; in the fix-up case the connection carries a numeric parameter
// (the common case: it names no entity), in the collapse case every tenth entity fires into one relay node.
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
bool FixupBenchReady()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		return true;
	}();
	return s_bReady;
}

void AddNamedEntities(CMapDoc& doc, int count, const char* parameter)
{
	char name[64];
	for (int i = 0; i < count; ++i)
	{
		CMapEntity* entity = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
		doc.AddObject(entity, nullptr);
		entity->SetKeyValue("classname", "logic_relay");
		std::snprintf(name, sizeof(name), "entity_%d", i);
		entity->SetKeyValue("targetname", name);
		CMapEntityConnection connection;
		connection.SetOutputName("OnTrigger");
		std::snprintf(name, sizeof(name), "entity_%d", (i + 1) % count);
		connection.SetTargetName(name);
		connection.SetInputName("Trigger");
		connection.SetOverrideParam(parameter);
		entity->AddConnection(connection);
	}
}

// The fix-up with an empty prefix leaves every name as it was, so each iteration does the same work.
void BM_InstanceNameFixup(benchmark::State& state)
{
	FixupBenchReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("fixup_bench.zmap");
	AddNamedEntities(doc, count, "1");
	for (auto _ : state)
		FixupEntityNames(doc.GetWorld(), "");
	state.SetComplexityN(count);
	state.counters["entities"] = count;
}

void BM_RelayCollapse(benchmark::State& state)
{
	FixupBenchReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("relay_bench.zmap");
	AddNamedEntities(doc, count, "");
	CMapWorld* world = doc.GetWorld();
	CMapEntity* relay = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
	doc.AddObject(relay, nullptr);
	relay->SetKeyValue("targetname", "relay1");
	relay->AddRelayPlug("inrelay", nullptr, 4);
	CMapEntityConnection out;
	out.SetOutputName("inrelay");
	out.SetTargetName("entity_0");
	out.SetInputName("Trigger");
	relay->AddConnection(out);
	CMapEntityConnection into;
	into.SetOutputName("OnUser1");
	into.SetTargetName("relay1");
	into.SetInputName("inrelay");
	for (CMapEntityIONode* entity : world->GetEntityList())
	{
		if (entity != relay && entity->GetEntityListIndex() % 10 == 0)
			entity->AddConnection(into);
	}
	for (auto _ : state)
	{
		// The collapse removes the connections into the relay and adds direct ones: each iteration starts again
		// from the same connections.
		state.PauseTiming();
		for (CMapEntityIONode* entity : world->GetEntityList())
		{
			if (entity == relay)
				continue;
			entity->SetConnectionCount(1);
			if (entity->GetEntityListIndex() % 10 == 0)
				entity->AddConnection(into);
		}
		state.ResumeTiming();
		world->CollapseRelayConnections();
	}
	state.SetComplexityN(count);
	state.counters["entities"] = count;
}
} // namespace

BENCHMARK(BM_InstanceNameFixup)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RelayCollapse)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
