// Rebuilding the shape references of one smart-prop node whose definition names 256, 1,024 and 4,096 paths, every
// reference carried over by name, beside gathering the definition's path names alone (the floor): the cost per path
// should stay flat as the count grows.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropdefinitionlibrary.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropreferences.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Both benchmarks take their node from NodeOfPaths, which builds the shared scene on first use and
// keeps one node per path count, so the rebuild and its floor run on the same node at the same
// count. The definition text is generated in memory from the count in the requested file name. The
// scene installs its definition source before a node is given a file name, and a failed setup
// makes the benchmarks skip with an error.
std::string g_Dir;

// "smartprops/paths_N.zsmart": N place-on-path elements, each following a path of its own name.
std::string MakeDefinition(int paths)
{
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_nContentVersion = 1 "
					   "m_Children = [\n";
	// Ids start at 1 and names at 0: 256 paths give ids 1 to 256 and Rail_0 to Rail_255. No name
	// repeats, so the distinct names number exactly the paths asked for.
	for (int i = 0; i < paths; ++i)
		text += "{ _class = \"CSmartPropElement_PlaceOnPath\" m_nElementID = " + std::to_string(i + 1) +
			" m_PathName = \"Rail_" + std::to_string(i) + "\" },\n";
	return text + "] }\n";
}

class CBenchFiles final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* path, CUtlString* text) override
	{
		// For "smartprops/paths_256.zsmart" atoi starts after the six characters of "paths_" and
		// stops at the dot, giving 256. A null path or a name without that marker gets a one-path
		// definition.
		const char* sized = path ? std::strstr(path, "paths_") : nullptr;
		*text = MakeDefinition(sized ? std::atoi(sized + 6) : 1).c_str();
		return true;
	}
};

// Runs at exit. rmdir only removes empty directories, so the map file goes first and the parent
// directory last.
void RemoveFiles()
{
	::unlink((g_Dir + "/maps/shapes.zmap").c_str());
	::rmdir((g_Dir + "/maps").c_str());
	::rmdir(g_Dir.c_str());
}

struct Scene_t
{
	CBenchFiles m_Files;
	std::unique_ptr<CMapSmartPropDefinitionLibrary> m_pLibrary;
	std::unique_ptr<CMapDoc> m_pDoc;
	std::map<int, CMapSmartProp*> m_Nodes;
};

Scene_t* GetScene()
{
	// The initializer runs once, so a failure is remembered as null. The scene is never deleted,
	// which keeps the library valid for as long as the raw pointer to it stays installed.
	static Scene_t* s_pScene = []() -> Scene_t* {
		if (!StartMapDocBenchServices())
			return nullptr;
		g_Dir = MakeBenchTempDir("quarn_smartpropshapes_bench");
		if (g_Dir.empty() || ::mkdir((g_Dir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemoveFiles);
		auto* scene = new Scene_t;
		scene->m_pLibrary = std::make_unique<CMapSmartPropDefinitionLibrary>(&scene->m_Files);
		SetMapSmartPropDefinitionSource(scene->m_pLibrary.get());
		scene->m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!scene->m_pDoc->NewMap((g_Dir + "/maps/shapes.zmap").c_str()))
			return nullptr;
		return scene;
	}();
	return s_pScene;
}

CMapSmartProp* NodeOfPaths(int paths)
{
	Scene_t* scene = GetScene();
	if (!scene)
		return nullptr;
	// A reference into the map: a new count inserts a null slot, which the assignment below fills.
	CMapSmartProp*& node = scene->m_Nodes[paths];
	if (!node)
	{
		node = static_cast<CMapSmartProp*>(
			CMapSmartProp::GetClassInfo().CreateNode(scene->m_pDoc->GetFileId(), __FILE__, __LINE__));
		node->SetSmartPropFilename(("smartprops/paths_" + std::to_string(paths) + ".zsmart").c_str());
		scene->m_pDoc->AddObject(node);
	}
	// Tested on every call, so a cached node whose count has changed is refused too.
	return node->GetShapeReferences().Count() == paths ? node : nullptr;
}

void BM_RebuildShapeInputs(benchmark::State& state)
{
	const int paths = int(state.range(0));
	CMapSmartProp* node = NodeOfPaths(paths);
	if (!node)
	{
		state.SkipWithError("the node has not one reference per path");
		return;
	}
	for (auto _ : state)
	{
		node->RebuildShapeInputs();
		benchmark::DoNotOptimize(node->GetShapeReferences().Base());
	}
	if (node->GetShapeReferences().Count() != paths)
		state.SkipWithError("a rebuild lost references");
}
BENCHMARK(BM_RebuildShapeInputs)->ArgName("paths")->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// Floor: the definition's distinct path names, which every rebuild gathers.
void BM_CollectPathNamesFloor(benchmark::State& state)
{
	const int paths = int(state.range(0));
	CMapSmartProp* node = NodeOfPaths(paths);
	if (!node)
	{
		state.SkipWithError("the node has not one reference per path");
		return;
	}
	CUtlVector<SmartPropPathName_t> names;
	for (auto _ : state)
	{
		CollectDefinitionPathNames(node->GetLoadedDefinition(), names);
		benchmark::DoNotOptimize(names.Base());
	}
}
BENCHMARK(BM_CollectPathNamesFloor)->ArgName("paths")->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
} // namespace
