// Relay collapsing where the number of relays grows with the map, at several sizes in one run, so the time per entity
// shows whether each relay walks the whole world:
// - BM_ManyRelaysCollapse: N entities and N/10 relay nodes in one world. Every fifth entity fires into a relay, each
//   relay forwards to two entities, and every eighth relay also feeds the next one (a chain, so a later pass has work).
// - BM_BakeNamedRelayPrefabs: a document of P named prefabs of one small map whose world offers an input relay, each
//   with a button outside that fires into the prefab's relay; the bake collapses them one after another.
// - BM_ManyRelaysWalkFloor: the floor of the first, one walk of its world reading every connection's target once.
// - BM_FanOutRelayCollapse: one button fires into a relay of N connections to N entities, so the button receives N
//   merged connections, each checked against those it already has.
// - BM_FanOutAppendFloor: its floor, the same N connections appended to a node with no relay in between.
// - BM_BakeFanOutRelayPrefab: the same fan through a prefab, whose map's world relays "Open" to its N entities.
// - BM_BakeChainedRelayPrefabs: P named prefabs of the room map, each one's "Opened" relay firing into the next
//   one's "Open", so that every collapse makes connections aimed at the name of a prefab still to come.
// The collapses report "digest" in their label, a hash of every connection left in the document, so that two builds
// can be shown to give the same result in the same run.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace
{
// The time of one iteration divided by its items: the cost of one entity, prefab or target.
benchmark::Counter PerItem(int count)
{
	return benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

bool ServicesReady()
{
	static const bool s_bReady = StartMapDocBenchServices();
	return s_bReady;
}

CMapEntityConnection MakeConnection(const char* output, const char* target, const char* input, float delay)
{
	CMapEntityConnection connection;
	connection.SetOutputName(output);
	connection.SetTargetName(target);
	connection.SetInputName(input);
	connection.m_flDelay = delay;
	return connection;
}

// FNV-1a over the text of every connection of every entity of the world, in entity list order.
void HashText(uint32_t* hash, const char* text)
{
	for (const char* c = text ? text : ""; ; ++c)
	{
		*hash = (*hash ^ uint8_t(*c)) * 16777619u;
		if (!*c)
			return;
	}
}

uint32_t ConnectionDigest(const CMapWorld* world)
{
	uint32_t hash = 2166136261u;
	char number[64];
	for (const CMapEntityIONode* entity : world->GetEntityList())
	{
		HashText(&hash, entity->GetTargetName());
		for (int32 i = 0; i < entity->GetConnectionCount(); ++i)
		{
			const CMapEntityConnection* c = entity->GetConnection(i);
			HashText(&hash, c->GetSenderName());
			HashText(&hash, c->GetOutputName());
			HashText(&hash, c->GetTargetName());
			HashText(&hash, c->GetInputName());
			HashText(&hash, c->GetOverrideParam());
			std::snprintf(number, sizeof(number), "%a %d %d", double(c->m_flDelay), int(c->m_nTimesToFire),
				int(c->m_bKeepTargetName));
			HashText(&hash, number);
		}
	}
	return hash;
}

void SetDigestLabel(benchmark::State& state, uint32_t digest)
{
	char label[32];
	std::snprintf(label, sizeof(label), "digest=%08x", digest);
	state.SetLabel(label);
}

// The many-relays world --------------------------------------------------------------------------------------------

struct RelayWorld_t
{
	std::vector<CMapEntity*> m_Entities;
	std::vector<CMapEntity*> m_Relays;
};

CMapEntity* AddEntity(CMapDoc& doc, const char* name)
{
	CMapEntity* entity = CMapEntity::CreateNode(doc.GetFileId(), nullptr, __FILE__, __LINE__);
	doc.AddObject(entity, nullptr);
	entity->SetKeyValue("classname", "logic_relay");
	entity->SetKeyValue("targetname", name);
	return entity;
}

RelayWorld_t BuildRelayWorld(CMapDoc& doc, int count)
{
	RelayWorld_t world;
	char name[64];
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "entity_%d", i);
		world.m_Entities.push_back(AddEntity(doc, name));
	}
	for (int k = 0; k < count / 10; ++k)
	{
		std::snprintf(name, sizeof(name), "relay_%d", k);
		world.m_Relays.push_back(AddEntity(doc, name));
		world.m_Relays.back()->AddRelayPlug("in", nullptr, 4);
	}
	return world;
}

// The connections as they are before a collapse; every iteration starts from them again.
void SetRelayWorldConnections(const RelayWorld_t& world)
{
	const int count = int(world.m_Entities.size());
	const int relays = int(world.m_Relays.size());
	char target[64];
	for (int i = 0; i < count; ++i)
	{
		CMapEntity* entity = world.m_Entities[size_t(i)];
		entity->RemoveAllConnections();
		std::snprintf(target, sizeof(target), "entity_%d", (i + 1) % count);
		entity->AddConnection(MakeConnection("OnTrigger", target, "Trigger", 0.0f));
		if (i % 5 == 0 && i / 10 < relays)
		{
			std::snprintf(target, sizeof(target), "relay_%d", i / 10);
			entity->AddConnection(MakeConnection("OnUser1", target, "in", 0.25f));
		}
	}
	for (int k = 0; k < relays; ++k)
	{
		CMapEntity* relay = world.m_Relays[size_t(k)];
		relay->RemoveAllConnections();
		std::snprintf(target, sizeof(target), "entity_%d", (10 * k + 1) % count);
		relay->AddConnection(MakeConnection("in", target, "Trigger", 0.5f));
		std::snprintf(target, sizeof(target), "entity_%d", (10 * k + 2) % count);
		relay->AddConnection(MakeConnection("in", target, "Toggle", 0.0f));
		if (k % 8 == 0 && k + 1 < relays)
		{
			std::snprintf(target, sizeof(target), "relay_%d", k + 1);
			relay->AddConnection(MakeConnection("in", target, "in", 1.0f));
		}
	}
}

void BM_ManyRelaysCollapse(benchmark::State& state)
{
	ServicesReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("manyrelays_bench.zmap");
	const RelayWorld_t world = BuildRelayWorld(doc, count);
	for (auto _ : state)
	{
		state.PauseTiming();
		SetRelayWorldConnections(world);
		state.ResumeTiming();
		doc.GetWorld()->CollapseRelayConnections();
	}
	state.counters["entities"] = count;
	state.counters["relays"] = double(world.m_Relays.size());
	SetDigestLabel(state, ConnectionDigest(doc.GetWorld()));
	state.counters["per_entity"] = PerItem(count);
}

// The floor: one walk of the same world that reads every connection's target name once, case-blind, as any collapse
// must to learn which connections go into a relay.
void BM_ManyRelaysWalkFloor(benchmark::State& state)
{
	ServicesReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("manyrelays_floor.zmap");
	const RelayWorld_t world = BuildRelayWorld(doc, count);
	SetRelayWorldConnections(world);
	CMapWorld* root = doc.GetWorld();
	int64_t aimed = 0;
	for (auto _ : state)
	{
		CMapNodeIterator it;
		for (CMapNode* node = root->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
		{
			if (node == root || !node->IsKindOfMapClass("CMapEntityIONode"))
				continue;
			const auto* io = static_cast<const CMapEntityIONode*>(node);
			for (int32 i = 0; i < io->GetConnectionCount(); ++i)
				aimed += Z_stricmp_fast(io->GetConnection(i)->GetTargetName(), "relay_0") == 0;
		}
	}
	benchmark::DoNotOptimize(aimed);
	state.counters["entities"] = count;
	state.counters["per_entity"] = PerItem(count);
}

// The named prefabs ------------------------------------------------------------------------------------------------

constexpr int kEntitiesPerRoom = 8;
std::string g_Dir;

// A world named "room" with the inbound relay "Open" (to the door and the lamp) and eight entities chained by their
// "target" keys, the door firing back out through the outbound relay "Opened".
std::string MakeRelayRoomMap()
{
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
					   "\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n\"nodeID\" \"int\" \"1\"\n"
					   "\"entity_properties\" \"EditGameClassProps\"\n{\n\"classname\" \"string\" \"worldspawn\"\n"
					   "\"targetname\" \"string\" \"room\"\n}\n"
					   "\"relayPlugData\" \"DmePlugList\"\n{\n\"names\" \"string_array\" [ \"Open\", \"Opened\" ]\n"
					   "\"dataTypes\" \"int_array\" [ \"-1\", \"-1\" ]\n\"plugTypes\" \"int_array\" [ \"4\", \"5\" ]\n"
					   "\"descriptions\" \"string_array\" [ \"\", \"\" ]\n}\n"
					   "\"connectionsData\" \"element_array\"\n[\n";
	const char* worldConnections[][3] = {{"Open", "door", "Open"}, {"Open", "lamp", "TurnOn"}};
	for (size_t i = 0; i < 2; ++i)
	{
		text += std::string(i ? ",\n" : "") + "\"DmeConnectionData\"\n{\n\"outputName\" \"string\" \"" +
			worldConnections[i][0] + "\"\n\"targetType\" \"int\" \"7\"\n\"targetName\" \"string\" \"" +
			worldConnections[i][1] + "\"\n\"inputName\" \"string\" \"" + worldConnections[i][2] +
			"\"\n\"overrideParam\" \"string\" \"\"\n\"delay\" \"float\" \"0.5\"\n\"timesToFire\" \"int\" \"-1\"\n}";
	}
	text += "\n]\n\"children\" \"element_array\"\n[\n";
	for (int i = 0; i < kEntitiesPerRoom; ++i)
	{
		const std::string name = i == 0 ? "door" : i == 1 ? "lamp" : "prop_" + std::to_string(i);
		text += std::string(i ? ",\n" : "") + "\"CMapEntity\"\n{\n\"nodeID\" \"int\" \"" + std::to_string(i + 2) +
			"\"\n\"origin\" \"vector3\" \"" + std::to_string(i * 16) +
			" 0 0\"\n\"entity_properties\" \"EditGameClassProps\"\n{\n\"classname\" \"string\" \"logic_relay\"\n"
			"\"targetname\" \"string\" \"" + name + "\"\n}\n";
		if (i == 0)
		{
			text += "\"connectionsData\" \"element_array\"\n[\n\"DmeConnectionData\"\n{\n"
					"\"outputName\" \"string\" \"OnOpen\"\n\"targetType\" \"int\" \"7\"\n"
					"\"targetName\" \"string\" \"room\"\n\"inputName\" \"string\" \"Opened\"\n"
					"\"overrideParam\" \"string\" \"\"\n\"delay\" \"float\" \"0\"\n\"timesToFire\" \"int\" \"-1\"\n}\n]\n";
		}
		text += "}";
	}
	text += "\n]\n}\n}\n";
	return text;
}

bool PrefabFilesReady()
{
	static const bool s_bReady = [] {
		if (!ServicesReady())
			return false;
		g_Dir = MakeBenchTempDir("quarn_relaycollapse_bench");
		if (g_Dir.empty() || ::mkdir((g_Dir + "/maps").c_str(), 0700) != 0)
			return false;
		std::ofstream(g_Dir + "/maps/relayroom.zmap", std::ios::binary) << MakeRelayRoomMap();
		g_pFullFileSystem->AddSearchPath(g_Dir.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		return true;
	}();
	return s_bReady;
}

// Prefab k is named "room_k"; button k fires into its "Open" relay and its "Opened" relay turns on light k.
void AddRelayPrefabs(CMapDoc* doc, int count)
{
	char name[64];
	for (int k = 0; k < count; ++k)
	{
		std::snprintf(name, sizeof(name), "room_%d", k);
		CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
		prefab->SetTargetMapPath("maps/relayroom.zmap");
		prefab->SetOrigin(Vector(float(k) * 256.0f, 0.0f, 0.0f));
		doc->AddObject(prefab);
		prefab->SetTargetName(name, false);
		std::snprintf(name, sizeof(name), "light_%d", k);
		prefab->AddConnection(MakeConnection("Opened", name, "TurnOn", 0.0f));

		std::snprintf(name, sizeof(name), "button_%d", k);
		CMapEntity* button = AddEntity(*doc, name);
		std::snprintf(name, sizeof(name), "room_%d", k);
		button->AddConnection(MakeConnection("OnPressed", name, "Open", 0.25f));

		std::snprintf(name, sizeof(name), "light_%d", k);
		AddEntity(*doc, name);
	}
}

void BM_BakeNamedRelayPrefabs(benchmark::State& state)
{
	if (!PrefabFilesReady())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int prefabs = int(state.range(0));
	uint32_t digest = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_Dir + "/maps/doc.zmap").c_str()))
		{
			state.SkipWithError("no document");
			return;
		}
		AddRelayPrefabs(doc.get(), prefabs);
		state.ResumeTiming();
		doc->BakeInstances(0, 0);
		state.PauseTiming();
		digest = ConnectionDigest(doc->GetWorld());
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["prefabs"] = prefabs;
	SetDigestLabel(state, digest);
	state.counters["per_prefab"] = PerItem(prefabs);
}

// The fan ---------------------------------------------------------------------------------------------------------

// The relay "fan" with plug "in" and N connections to the entities "lamp_i", and a button firing into it.
struct FanWorld_t
{
	CMapEntity* m_pButton = nullptr;
	CMapEntity* m_pFan = nullptr;
};

FanWorld_t BuildFanWorld(CMapDoc& doc, int count)
{
	FanWorld_t world;
	char name[64];
	world.m_pButton = AddEntity(doc, "button");
	world.m_pFan = AddEntity(doc, "fan");
	world.m_pFan->AddRelayPlug("in", nullptr, 4);
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(name, sizeof(name), "lamp_%d", i);
		AddEntity(doc, name);
		world.m_pFan->AddConnection(MakeConnection("in", name, i % 2 ? "TurnOn" : "Toggle", 0.5f));
	}
	return world;
}

void SetFanCounters(benchmark::State& state, int count)
{
	state.counters["targets"] = count;
	state.counters["per_target"] = PerItem(count);
}

void BM_FanOutRelayCollapse(benchmark::State& state)
{
	ServicesReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("fanout_bench.zmap");
	const FanWorld_t world = BuildFanWorld(doc, count);
	for (auto _ : state)
	{
		state.PauseTiming();
		world.m_pButton->RemoveAllConnections();
		world.m_pButton->AddConnection(MakeConnection("OnPressed", "fan", "in", 0.25f));
		state.ResumeTiming();
		doc.GetWorld()->CollapseRelayConnections();
	}
	SetFanCounters(state, count);
	SetDigestLabel(state, ConnectionDigest(doc.GetWorld()));
}

// The floor: the records the collapse ends with, made and appended one by one.
void BM_FanOutAppendFloor(benchmark::State& state)
{
	ServicesReady();
	const int count = int(state.range(0));
	CMapDoc doc(nullptr, 0, 0);
	doc.NewMap("fanout_floor.zmap");
	const FanWorld_t world = BuildFanWorld(doc, count);
	for (auto _ : state)
	{
		state.PauseTiming();
		world.m_pButton->RemoveAllConnections();
		state.ResumeTiming();
		for (int32 i = 0; i < world.m_pFan->GetConnectionCount(); ++i)
		{
			const CMapEntityConnection* own = world.m_pFan->GetConnection(i);
			CMapEntityConnection merged = MakeConnection("OnPressed", own->GetTargetName(), own->GetInputName(),
				own->m_flDelay + 0.25f);
			merged.SetSenderName("button");
			world.m_pButton->AddConnection(merged);
		}
	}
	SetFanCounters(state, count);
}

// A world named "fanroom" whose relay "Open" fires at each of its N entities "lamp_i".
std::string MakeFanRoomMap(int count)
{
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
					   "\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n\"nodeID\" \"int\" \"1\"\n"
					   "\"entity_properties\" \"EditGameClassProps\"\n{\n\"classname\" \"string\" \"worldspawn\"\n"
					   "\"targetname\" \"string\" \"fanroom\"\n}\n"
					   "\"relayPlugData\" \"DmePlugList\"\n{\n\"names\" \"string_array\" [ \"Open\" ]\n"
					   "\"dataTypes\" \"int_array\" [ \"-1\" ]\n\"plugTypes\" \"int_array\" [ \"4\" ]\n"
					   "\"descriptions\" \"string_array\" [ \"\" ]\n}\n"
					   "\"connectionsData\" \"element_array\"\n[\n";
	for (int i = 0; i < count; ++i)
	{
		text += std::string(i ? ",\n" : "") + "\"DmeConnectionData\"\n{\n\"outputName\" \"string\" \"Open\"\n"
			"\"targetType\" \"int\" \"7\"\n\"targetName\" \"string\" \"lamp_" + std::to_string(i) +
			"\"\n\"inputName\" \"string\" \"TurnOn\"\n\"overrideParam\" \"string\" \"\"\n\"delay\" \"float\" \"0.5\"\n"
			"\"timesToFire\" \"int\" \"-1\"\n}";
	}
	text += "\n]\n\"children\" \"element_array\"\n[\n";
	for (int i = 0; i < count; ++i)
	{
		text += std::string(i ? ",\n" : "") + "\"CMapEntity\"\n{\n\"nodeID\" \"int\" \"" + std::to_string(i + 2) +
			"\"\n\"entity_properties\" \"EditGameClassProps\"\n{\n\"classname\" \"string\" \"logic_relay\"\n"
			"\"targetname\" \"string\" \"lamp_" + std::to_string(i) + "\"\n}\n}";
	}
	text += "\n]\n}\n}\n";
	return text;
}

void BM_BakeFanOutRelayPrefab(benchmark::State& state)
{
	if (!PrefabFilesReady())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int count = int(state.range(0));
	const std::string mapPath = "maps/fanroom_" + std::to_string(count) + ".zmap";
	std::ofstream(g_Dir + "/" + mapPath, std::ios::binary) << MakeFanRoomMap(count);
	uint32_t digest = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_Dir + "/maps/fandoc.zmap").c_str()))
		{
			state.SkipWithError("no document");
			return;
		}
		CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
		prefab->SetTargetMapPath(mapPath.c_str());
		doc->AddObject(prefab);
		prefab->SetTargetName("fan", false);
		AddEntity(*doc, "button")->AddConnection(MakeConnection("OnPressed", "fan", "Open", 0.25f));
		state.ResumeTiming();
		doc->BakeInstances(0, 0);
		state.PauseTiming();
		digest = ConnectionDigest(doc->GetWorld());
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	SetFanCounters(state, count);
	SetDigestLabel(state, digest);
}

// Prefab k is named "room_k"; its "Opened" relay fires into room_(k+1)'s "Open" (the last one's turns on a light),
// and button k fires into its "Open".
void BM_BakeChainedRelayPrefabs(benchmark::State& state)
{
	if (!PrefabFilesReady())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int prefabs = int(state.range(0));
	uint32_t digest = 0;
	char name[64];
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_Dir + "/maps/chaindoc.zmap").c_str()))
		{
			state.SkipWithError("no document");
			return;
		}
		for (int k = 0; k < prefabs; ++k)
		{
			CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
			prefab->SetTargetMapPath("maps/relayroom.zmap");
			prefab->SetOrigin(Vector(float(k) * 256.0f, 0.0f, 0.0f));
			doc->AddObject(prefab);
			std::snprintf(name, sizeof(name), "room_%d", k);
			prefab->SetTargetName(name, false);
			std::snprintf(name, sizeof(name), k + 1 < prefabs ? "room_%d" : "light", k + 1);
			prefab->AddConnection(MakeConnection("Opened", name, k + 1 < prefabs ? "Open" : "TurnOn", 0.0f));
			std::snprintf(name, sizeof(name), "button_%d", k);
			CMapEntity* button = AddEntity(*doc, name);
			std::snprintf(name, sizeof(name), "room_%d", k);
			button->AddConnection(MakeConnection("OnPressed", name, "Open", 0.25f));
		}
		AddEntity(*doc, "light");
		state.ResumeTiming();
		doc->BakeInstances(0, 0);
		state.PauseTiming();
		digest = ConnectionDigest(doc->GetWorld());
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["prefabs"] = prefabs;
	SetDigestLabel(state, digest);
	state.counters["per_prefab"] = PerItem(prefabs);
}
} // namespace

BENCHMARK(BM_FanOutRelayCollapse)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOutAppendFloor)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BakeFanOutRelayPrefab)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BakeChainedRelayPrefabs)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyRelaysCollapse)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyRelaysWalkFloor)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BakeNamedRelayPrefabs)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond);
