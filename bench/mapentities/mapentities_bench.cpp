// The entity nodes' cost over the plain data model: 100,000 entities made as the map conversion makes them
// (CreateNode, AddObject, twelve keys, a placement, two connections) and the map saved binary, beside the data model
// making the same elements and attributes directly and writing them with the DMX writer (the floor).
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Shared by both benchmarks, so they build equally many entities and their times can be set side
// by side. It is also the modulus that wraps connection targets, which keeps every target inside
// entity_0 to entity_99999.
constexpr int kEntityCount = 100000;
std::string g_Dir;

// The twelve keys of every entity (the class name first), as the converter sets them.
constexpr const char* kKeyNames[12] = {"classname", "targetname", "model", "skin", "rendercolor", "renderamt",
	"spawnflags", "health", "parentname", "solid", "fademindist", "fademaxdist"};

// Fills out with the text for one key of one entity, computed from the two indices alone, so both
// benchmarks store identical strings. Taking the array by reference keeps sizeof(out) at 64; a
// plain pointer parameter would give the pointer's size and cut the text short. The case numbers
// are positions in kKeyNames, so reordering that table means changing this switch too. Entity 41,
// for example, gets class prop_dynamic, model crate01, colour "41 5 128", parent entity_40 and
// skin (41 * 7 + 3) % 1000 = 290.
void KeyValueFor(int entity, int key, char (&out)[64])
{
	switch (key)
	{
	case 0: std::snprintf(out, sizeof(out), "%s", entity % 3 ? "prop_dynamic" : "info_target"); break;
	case 1: std::snprintf(out, sizeof(out), "entity_%d", entity); break;
	case 2: std::snprintf(out, sizeof(out), "models/props/crate%02d.zmdl", entity % 40); break;
	case 4: std::snprintf(out, sizeof(out), "%d %d %d", entity & 255, (entity >> 3) & 255, 128); break;
	case 8: std::snprintf(out, sizeof(out), "entity_%d", entity / 10 * 10); break;
	default: std::snprintf(out, sizeof(out), "%d", (entity * 7 + key) % 1000); break;
	}
}

// The files go first because rmdir removes only an empty directory. When a filter ran just one
// benchmark, the unlink of the other file fails harmlessly. A benchmark that writes a new file
// here must add its name to the list.
void RemoveFiles()
{
	for (const char* name : {"/entities.zmap", "/floor.zmap"})
		::unlink((g_Dir + name).c_str());
	::rmdir(g_Dir.c_str());
}

bool Ready()
{
	// The static initialiser runs once, so both benchmarks share one start-up and one directory,
	// and later calls return the first result, even a failed one.
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		g_Dir = MakeBenchTempDir("quarn_mapentities_bench");
		if (!g_pFullFileSystem || g_Dir.empty())
			return false;
		// Registered while the benchmarks run, after g_Dir was constructed, so at exit the handler
		// runs before that string is destroyed.
		std::atexit(RemoveFiles);
		return true;
	}();
	return s_bReady;
}

void BM_ConverterEntitiesSave(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string path = g_Dir + "/entities.zmap";
	for (auto _ : state)
	{
		// Made inside the timed loop with no pause, so building and destroying the document count
		// along with the save.
		CMapDoc doc(nullptr, 3, 0);
		doc.NewMap(path.c_str());
		const DmFileHandle_t file = doc.GetFileId();
		char value[64];
		for (int i = 0; i < kEntityCount; ++i)
		{
			CMapEntity* entity = CMapEntity::CreateNode(file, nullptr, __FILE__, __LINE__);
			doc.AddObject(entity, nullptr);
			for (int k = 0; k < 12; ++k)
			{
				KeyValueFor(i, k, value);
				entity->SetKeyValue(kKeyNames[k], value);
			}
			entity->SetOrigin(Vector(float(i), 0.0f, 0.0f));
			for (int c = 0; c < 2; ++c)
			{
				CMapEntityConnection connection;
				connection.SetOutputName(c ? "OnUser1" : "OnTrigger");
				// The two connections go to the next two entities, wrapping at the end: entity
				// 99,999 targets entity_0 and entity_1.
				std::snprintf(value, sizeof(value), "entity_%d", (i + c + 1) % kEntityCount);
				connection.SetTargetName(value);
				connection.SetInputName(c ? "FireUser2" : "Enable");
				connection.m_flDelay = 0.5f * float(c);
				entity->AddConnection(connection);
			}
		}
		if (GetMapFileManager().SaveMapFile(&doc, 0, nullptr, false) != MAP_FILE_SAVE_OK)
			state.SkipWithError("save failed");
	}
	state.counters["entities"] = kEntityCount;
}

CDmElement* NewElement(const char* type, DmFileHandle_t file)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, "", file));
}

// The floor: the same elements and attributes made directly in the data model and written by the DMX writer.
void BM_FloorElementsSave(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string path = g_Dir + "/floor.zmap";
	for (auto _ : state)
	{
		const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("floor.zmap");
		CDmElement* world = NewElement("DmElement", file);
		CDmAttribute* children = world->CreateAttribute("children", AT_ELEMENT_ARRAY);
		CDmArrayAttributeOp<DmElementHandle_t> childList(children);
		char value[64];
		for (int i = 0; i < kEntityCount; ++i)
		{
			// Each pass makes five elements: the entity, its properties, its plug data and two
			// connections. With the root that comes to 500,001 per iteration.
			CDmElement* entity = NewElement("DmElement", file);
			entity->SetValue("nodeID", i + 2);
			entity->SetValue("referenceID", uint64(0x1000 + i));
			entity->CreateAttribute("children", AT_ELEMENT_ARRAY);
			entity->SetValue("origin", Vector(float(i), 0.0f, 0.0f));
			entity->SetValue("scales", Vector(1.0f, 1.0f, 1.0f));
			entity->SetValue("randomSeed", i);
			CDmElement* properties = NewElement("DmElement", file);
			for (int k = 0; k < 12; ++k)
			{
				KeyValueFor(i, k, value);
				// The cast hands the char[64] buffer to SetValue as a C string rather than as an
				// array.
				properties->SetValue(kKeyNames[k], static_cast<const char*>(value));
			}
			entity->SetValue("entity_properties", properties->GetHandle());
			// The four arrays stay empty, since these entities have no relay plugs, but the
			// elements and attributes still have to be made and written.
			CDmElement* plugs = NewElement("DmElement", file);
			plugs->CreateAttribute("names", AT_STRING_ARRAY);
			plugs->CreateAttribute("dataTypes", AT_INT_ARRAY);
			plugs->CreateAttribute("plugTypes", AT_INT_ARRAY);
			plugs->CreateAttribute("descriptions", AT_STRING_ARRAY);
			entity->SetValue("relayPlugData", plugs->GetHandle());
			CDmArrayAttributeOp<DmElementHandle_t> connections(entity->CreateAttribute("connectionsData", AT_ELEMENT_ARRAY));
			for (int c = 0; c < 2; ++c)
			{
				CDmElement* connection = NewElement("DmElement", file);
				connection->SetValue("outputName", c ? "OnUser1" : "OnTrigger");
				connection->SetValue("targetType", 7);
				std::snprintf(value, sizeof(value), "entity_%d", (i + c + 1) % kEntityCount);
				connection->SetValue("targetName", static_cast<const char*>(value));
				connection->SetValue("inputName", c ? "FireUser2" : "Enable");
				connection->SetValue("overrideParam", "");
				connection->SetValue("delay", 0.5f * float(c));
				connection->SetValue("timesToFire", -1);
				connections.InsertBefore(connections.Count(), connection->GetHandle());
			}
			entity->CreateAttribute("hitNormal", AT_VECTOR3);
			entity->SetValue("isProceduralEntity", false);
			// Inserting before Count() appends, so the children stay in index order.
			childList.InsertBefore(childList.Count(), entity->GetHandle());
		}
		if (!g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "binary", "zmap", world))
			state.SkipWithError("write failed");
		// Also timed, as the document's destruction is in the other benchmark.
		g_pDataModel->RemoveFileId(file);
	}
	state.counters["entities"] = kEntityCount;
}
} // namespace

// The count is fixed at three because one iteration already sets 1,200,000 keys.
BENCHMARK(BM_FloorElementsSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConverterEntitiesSave)->Unit(benchmark::kMillisecond)->Iterations(3);
