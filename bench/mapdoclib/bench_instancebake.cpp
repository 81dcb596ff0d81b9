// BakeInstances of 25 to 200 prefabs of one 1,000-entity map, the prefabs' loads included, beside the floor:
// CloneObjects of the same 1,000 nodes as many times into a group of the document (the copy without loading, naming,
// relays or file moves). Goal: within 3x, and the time per prefab flat across the sizes (a step that walks the whole
// document once per prefab shows as a time per prefab that grows with the count). Beside them the bake of as many
// plain instances of one 1,000-entity group in the document (each collapse copies the group), time per instance.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kNodesPerMap = 1000;
std::string g_Dir;

void RemoveFiles()
{
	::unlink((g_Dir + "/maps/room.zmap").c_str());
	::unlink((g_Dir + "/maps/room2.zmap").c_str());
	::unlink((g_Dir + "/maps/doc.zmap").c_str());
	::rmdir((g_Dir + "/maps").c_str());
	::rmdir(g_Dir.c_str());
}

// A map of entities with names and a connection each, so the bake has names to prefix and references to follow.
std::string MakeRoomMap()
{
	std::string text = "<!-- dmx encoding keyvalues2 4 format zmap 40 -->\n\"CMapRootElement\"\n{\n"
					   "\"editorversion\" \"int\" \"400\"\n\"world\" \"CMapWorld\"\n{\n\"nodeID\" \"int\" \"1\"\n"
					   "\"children\" \"element_array\"\n[\n";
	for (int i = 0; i < kNodesPerMap; ++i)
	{
		const std::string index = std::to_string(i);
		text += std::string(i ? ",\n" : "") + "\"CMapEntity\"\n{\n\"nodeID\" \"int\" \"" + std::to_string(i + 2) +
			"\"\n\"origin\" \"vector3\" \"" + std::to_string(i % 32 * 16) + " " + std::to_string(i / 32 * 16) +
			" 0\"\n\"entity_properties\" \"EditGameClassProps\"\n{\n\"classname\" \"string\" \"logic_relay\"\n"
			"\"targetname\" \"string\" \"relay_" + index + "\"\n\"target\" \"string\" \"relay_" +
			std::to_string((i + 1) % kNodesPerMap) + "\"\n}\n}";
	}
	text += "\n]\n}\n}\n";
	return text;
}

bool Ready()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		g_Dir = MakeBenchTempDir("quarn_instancebake_bench");
		if (!g_pFullFileSystem || g_Dir.empty() || ::mkdir((g_Dir + "/maps").c_str(), 0700) != 0)
			return false;
		std::atexit(RemoveFiles);
		std::ofstream(g_Dir + "/maps/room.zmap", std::ios::binary) << MakeRoomMap();
		std::ofstream(g_Dir + "/maps/room2.zmap", std::ios::binary) << MakeRoomMap();
		g_pFullFileSystem->AddSearchPath(g_Dir.c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		return true;
	}();
	return s_bReady;
}

std::unique_ptr<CMapDoc> NewDocument()
{
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_Dir + "/maps/doc.zmap").c_str()))
		return nullptr;
	return doc;
}

CMapPrefab* AddPrefab(CMapDoc* doc, int index)
{
	CMapPrefab* prefab = CreateMapPrefab(doc->GetFileId(), "", __FILE__, __LINE__);
	prefab->SetTargetMapPath("maps/room.zmap");
	prefab->SetOrigin(Vector(float(index) * 1024.0f, 0.0f, 0.0f));
	doc->AddObject(prefab);
	return prefab;
}

void BM_BakeInstances(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int prefabs = int(state.range(0));
	int64_t nodes = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<CMapDoc> doc = NewDocument();
		state.ResumeTiming();
		for (int i = 0; i < prefabs; ++i)
			AddPrefab(doc.get(), i);
		doc->BakeInstances(0, 0);
		state.PauseTiming();
		nodes += doc->GetWorld()->GetEntityList().Count();
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
	state.counters["per_prefab"] =
		benchmark::Counter(double(prefabs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BakeInstances)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond);

void BM_CloneObjectsFloor(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int prefabs = int(state.range(0));
	int64_t nodes = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<CMapDoc> doc = NewDocument();
		CMapPrefab* source = AddPrefab(doc.get(), 0);
		CUtlVector<CMapNode*> children;
		source->GetTargetWorld()->GetChildren(&children);
		state.ResumeTiming();
		for (int i = 0; i < prefabs; ++i)
		{
			CMapGroup* group = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
			doc->AddObject(group);
			CMapDoc::CloneObjects(doc.get(), children, 0, group, nullptr, nullptr);
		}
		state.PauseTiming();
		nodes += doc->GetWorld()->GetEntityList().Count();
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
	state.counters["per_prefab"] =
		benchmark::Counter(double(prefabs), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CloneObjectsFloor)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond);

// Plain instances of one group of entities in the document: every collapse but the last copies the group, the last
// takes the group itself away as nobody else shows it.
void BM_BakePlainInstances(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int instances = int(state.range(0));
	int64_t nodes = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		std::unique_ptr<CMapDoc> doc = NewDocument();
		CMapGroup* target = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
		doc->AddObject(target);
		for (int i = 0; i < kNodesPerMap; ++i)
		{
			CMapEntity* entity = CMapEntity::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__);
			entity->SetOrigin(Vector(float(i % 32 * 16), float(i / 32 * 16), 0.0f));
			doc->AddObject(entity, target);
		}
		for (int i = 0; i < instances; ++i)
		{
			auto* instance = dynamic_cast<CMapInstance*>(
				CreateMapNodeElement(CMapInstance::GetStaticTypeSymbol(), "", doc->GetFileId(), __FILE__, __LINE__));
			instance->SetOrigin(Vector(float(i) * 1024.0f, 0.0f, 0.0f));
			doc->AddObject(instance);
			instance->SetTarget(target);
		}
		state.ResumeTiming();
		doc->BakeInstances(0, 0);
		state.PauseTiming();
		nodes += doc->GetWorld()->GetEntityList().Count();
		doc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kAvgIterations);
	state.counters["per_instance"] = benchmark::Counter(
		double(instances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BakePlainInstances)->RangeMultiplier(2)->Range(25, 200)->Unit(benchmark::kMillisecond);
// A prefab of the 1,000-entity map shown node by node through S sub-instances (S from 1,000 to 8,000, as a tile set
// places its tiles), switched to a second copy of the map: the old map's nodes are let go and the new map's found
// again, each sub-instance by its node id. Time per sub-instance should stay flat across S; finding the prefab's
// sub-instances in a way that compares each with those found before grows as S squared.
void BM_PrefabReloadWithSubInstances(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system or scratch folder");
		return;
	}
	const int subInstances = int(state.range(0));
	std::unique_ptr<CMapDoc> doc = NewDocument();
	CMapPrefab* prefab = AddPrefab(doc.get(), 0);
	for (int i = 0; i < subInstances; ++i)
	{
		auto* sub = static_cast<CMapPrefabSubInstance*>(
			CMapPrefabSubInstance::CreateNode(doc->GetFileId(), "", __FILE__, __LINE__));
		sub->SetOwnerNode(prefab);
		sub->SetPathId1(1);
		sub->SetPathId2(i);
		doc->AddObject(sub);
		sub->SetTargetPrefab(prefab);
		sub->SetTargetNodeID(2 + i % kNodesPerMap);
	}
	bool second = false;
	for (auto _ : state)
	{
		second = !second;
		prefab->SetTargetMapPathAndReload(second ? "maps/room2.zmap" : "maps/room.zmap");
	}
	int shown = 0;
	for (int i = 0; i < doc->GetWorld()->GetChildCount(); ++i)
	{
		auto* sub = dynamic_cast<CMapPrefabSubInstance*>(doc->GetWorld()->GetChild(i));
		shown += sub && sub->GetTargetNode(0) ? 1 : 0;
	}
	if (shown != subInstances)
		state.SkipWithError("a sub-instance shows nothing after the reload");
	state.counters["per_sub_instance"] = benchmark::Counter(
		double(subInstances), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	doc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
}
BENCHMARK(BM_PrefabReloadWithSubInstances)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
} // namespace
