// The document's cost over the plain DMX file: 100,000 nodes added with AddObject and saved through the map file
// manager, and the saved map loaded with LoadMap (post-load pipeline included), each beside the DMX writer or reader on
// the same element tree or file without a document.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int kNodeCount = 100000;
std::string g_Dir;

void RemoveFiles()
{
	for (const char* name : {"/built.zmap", "/floor.zmap"})
		::unlink((g_Dir + name).c_str());
	::rmdir(g_Dir.c_str());
}

bool Ready()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		// Map file keys are lower-cased paths: the folder is named in lower case.
		g_Dir = MakeBenchTempDir("quarn_mapdoc_bench");
		if (!g_pFullFileSystem || g_Dir.empty())
			return false;
		std::atexit(RemoveFiles);
		return true;
	}();
	return s_bReady;
}

// Groups of ten nodes under the world.
void AddNodes(CMapDoc& doc)
{
	const DmFileHandle_t file = doc.GetFileId();
	CMapNode* group = nullptr;
	for (int i = 0; i < kNodeCount; ++i)
	{
		const bool isGroup = i % 10 == 0;
		CMapNode* node = g_pDataModel->GetElement<CMapNode>(
			g_pDataModel->CreateElement(isGroup ? "CMapGroup" : "MapNode", "", file));
		node->SetOrigin(Vector(float(i), 0.0f, 0.0f));
		doc.AddObject(node, isGroup ? nullptr : group);
		if (isGroup)
			group = node;
	}
}

void BM_NewMapAddAndSave(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string path = g_Dir + "/built.zmap";
	for (auto _ : state)
	{
		CMapDoc doc(nullptr, 3, 0);
		doc.NewMap(path.c_str());
		AddNodes(doc);
		if (GetMapFileManager().SaveMapFile(&doc, 0, nullptr, false) != MAP_FILE_SAVE_OK)
			state.SkipWithError("save failed");
	}
	state.counters["nodes"] = kNodeCount;
}

// Floor of the save: the same tree built without a document (plain AddChild) and written by the DMX writer.
void BM_FloorBuildAndWrite(benchmark::State& state)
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
		CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "", file));
		CMapNode::InitWorldIdentity(world, nullptr);
		CMapNode* group = nullptr;
		for (int i = 0; i < kNodeCount; ++i)
		{
			const bool isGroup = i % 10 == 0;
			CMapNode* node = g_pDataModel->GetElement<CMapNode>(
				g_pDataModel->CreateElement(isGroup ? "CMapGroup" : "MapNode", "", file));
			node->SetOrigin(Vector(float(i), 0.0f, 0.0f));
			(isGroup ? static_cast<CMapNode*>(world) : group)->AddChild(node);
			if (isGroup)
				group = node;
		}
		if (!g_pDmxFileIO->SaveToFile(path.c_str(), nullptr, "binary", "zmap", world))
			state.SkipWithError("write failed");
		g_pDataModel->RemoveFileId(file);
	}
	state.counters["nodes"] = kNodeCount;
}

void BM_LoadMap(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string path = g_Dir + "/built.zmap";
	{
		CMapDoc doc(nullptr, 3, 0);
		doc.NewMap(path.c_str());
		AddNodes(doc);
		GetMapFileManager().SaveMapFile(&doc, 0, nullptr, false);
	}
	for (auto _ : state)
	{
		CMapDoc doc(nullptr, 3, 0);
		if (!CMapDoc::LoadMap(&doc, path.c_str()))
			state.SkipWithError("load failed");
	}
	state.counters["nodes"] = kNodeCount;
}

// Floor of the load: the DMX reader on the same file, without a document.
void BM_FloorRead(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string path = g_Dir + "/built.zmap";
	{
		CMapDoc doc(nullptr, 3, 0);
		doc.NewMap(path.c_str());
		AddNodes(doc);
		GetMapFileManager().SaveMapFile(&doc, 0, nullptr, false);
	}
	for (auto _ : state)
	{
		CDmElement* root = nullptr;
		const DmFileHandle_t file = g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &root);
		if (!root)
			state.SkipWithError("read failed");
		g_pDataModel->RemoveFileId(file);
	}
	state.counters["nodes"] = kNodeCount;
}
} // namespace

BENCHMARK(BM_FloorBuildAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NewMapAddAndSave)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadMap)->Unit(benchmark::kMillisecond)->Iterations(3);
