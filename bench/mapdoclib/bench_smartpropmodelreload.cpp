// A reload of 1, 8 and 64 models at once, all of them placed by one smart-prop node of 2,048 parts (the parts cycle
// through the models): the node's resource-change answer beside the floor, one rebuild of that instance's trace
// geometry. Goal: within 1.5x of the floor at every model count, however many of the instance's models reload.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropdefinitionlibrary.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <modeltestsupport/testmodels.h>
#include <modeltestsupport/testtoolresources.h>
#include <smartprops/smartpropdefinition.h>
#include <toolrenderutils/toolservices.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kPartCount = 2048;
std::string g_ReloadDir;

std::string ModelName(int i)
{
	return "models/props/reload" + std::to_string(i) + ".zmdl";
}

// "smartprops/reload_M.zsmart": the parts, each moved by its own offset, cycling through M models.
std::string MakeReloadDefinition(int models)
{
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_nContentVersion = 1 "
					   "m_Children = [\n";
	for (int i = 0; i < kPartCount; ++i)
	{
		text += "{ _class = \"CSmartPropElement_Model\" m_nElementID = " + std::to_string(i + 1) + " m_sModelName = \"" +
			ModelName(i % models) + "\" m_Modifiers = [ { _class = \"CSmartPropOperation_Translate\" m_vPosition = [ " +
			std::to_string((i % 64) * 16) + ".0, " + std::to_string((i / 64) * 16) + ".0, 0.0 ] } ] },\n";
	}
	return text + "] }\n";
}

class CReloadFiles final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* path, CUtlString* text) override
	{
		const char* sized = path ? std::strstr(path, "reload_") : nullptr;
		if (!sized)
			return false;
		*text = MakeReloadDefinition(std::atoi(sized + 7)).c_str();
		return true;
	}
};

void RemoveReloadFiles()
{
	::unlink((g_ReloadDir + "/maps/reload.zmap").c_str());
	::rmdir((g_ReloadDir + "/maps").c_str());
	::rmdir(g_ReloadDir.c_str());
}

struct ReloadScene_t
{
	CReloadFiles m_Files;
	CTestToolResources m_Resources;
	std::vector<std::unique_ptr<CModel>> m_Models;
	std::unique_ptr<CMapSmartPropDefinitionLibrary> m_pLibrary;
	std::unique_ptr<CMapDoc> m_pDoc;
	std::map<int, CMapSmartProp*> m_Nodes; // by model count
};

ReloadScene_t* GetReloadScene()
{
	static ReloadScene_t* s_pScene = []() -> ReloadScene_t* {
		if (!StartMapDocBenchServices())
			return nullptr;
		g_ReloadDir = MakeBenchTempDir("quarn_smartpropreload_bench");
		if (g_ReloadDir.empty() || ::mkdir((g_ReloadDir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemoveReloadFiles);
		auto* scene = new ReloadScene_t;
		SetToolResourceSystem(&scene->m_Resources);
		// Every model: one mesh of two draw calls (12 and 24 vertices), a unit box.
		for (int i = 0; i < 64; ++i)
		{
			scene->m_Models.push_back(modeltest::MakeTestModel(
				modeltest::DescribeMeshes(ModelName(i).c_str(), {{12, 24}}, Vector(-4, -4, 0), Vector(4, 4, 8)),
				modeltest::SharedTestMaterials()));
			scene->m_Resources.Add(ModelName(i).c_str(), scene->m_Models.back().get());
		}
		scene->m_pLibrary = std::make_unique<CMapSmartPropDefinitionLibrary>(&scene->m_Files);
		SetMapSmartPropDefinitionSource(scene->m_pLibrary.get());
		scene->m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!scene->m_pDoc->NewMap((g_ReloadDir + "/maps/reload.zmap").c_str()))
			return nullptr;
		for (int models : {1, 8, 64})
		{
			auto* node = static_cast<CMapSmartProp*>(
				CMapSmartProp::GetClassInfo().CreateNode(scene->m_pDoc->GetFileId(), __FILE__, __LINE__));
			node->SetOrigin(Vector(float(models) * 2048.0f, 0.0f, 0.0f));
			node->SetSmartPropFilename(("smartprops/reload_" + std::to_string(models) + ".zsmart").c_str());
			scene->m_pDoc->AddObject(node);
			scene->m_Nodes[models] = node;
		}
		CMapDoc::UpdateDirtyProceduralObjects(scene->m_pDoc.get(), false);
		return scene;
	}();
	return s_pScene;
}

// The node of the model count with its evaluated instance, or null (with the benchmark stopped) when the scene is
// not what the benchmark measures.
CMapSmartProp* ReloadNode(benchmark::State& state, int models)
{
	ReloadScene_t* scene = GetReloadScene();
	CMapSmartProp* node = scene ? scene->m_Nodes[models] : nullptr;
	const CMapSmartPropInstance* instance = node && node->GetInstanceCount() > 0 ? node->GetInstance(0) : nullptr;
	if (!instance || instance->GetPartCount() != kPartCount)
	{
		state.SkipWithError("the smart prop did not place its parts");
		return nullptr;
	}
	return node;
}

void BM_SmartPropModelReload(benchmark::State& state)
{
	const int models = int(state.range(0));
	CMapSmartProp* node = ReloadNode(state, models);
	if (!node)
		return;
	ReloadScene_t* scene = GetReloadScene();
	std::vector<std::string> names;
	for (int i = 0; i < models; ++i)
		names.push_back(ModelName(i));
	std::vector<ToolResourceChange_t> changes;
	for (const std::string& name : names)
		changes.push_back(ToolResourceChange_t{2, name.c_str()});
	for (auto _ : state)
	{
		node->OnResourcesChanged(changes.data(), int32(changes.size()));
		state.PauseTiming();
		scene->m_Resources.m_Lookups.clear();
		state.ResumeTiming();
	}
	state.counters["models"] = double(models);
}
BENCHMARK(BM_SmartPropModelReload)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);

// Floor: the trace geometry of the same instance built once.
void BM_SmartPropModelReloadFloor(benchmark::State& state)
{
	CMapSmartProp* node = ReloadNode(state, int(state.range(0)));
	if (!node)
		return;
	CMapSmartPropInstance* instance = node->GetInstance(0);
	for (auto _ : state)
		instance->RebuildRaytraceEnvironment();
}
BENCHMARK(BM_SmartPropModelReloadFloor)->Arg(1)->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond);
} // namespace
