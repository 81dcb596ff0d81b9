// Drawing a million placed detail props in 8 sets (one object, one material naming a type of 8 models) against the
// floor of sorting their million world positions once with std::sort. A draw merges the instances into sets, splits
// every set into tiles of at most 2048 (one set per job on the pool) and hands each set to a clutter scene object of
// the recording scene system. A reload notice of many unused names against managers of several object counts,
// beside the floor of reading the notice's names once.
#include <toolutils2/detailpropmanager.h>
#include <toolutils2/detailprops/cluttersceneobject.h>
#include <toolutils2/detailprops/detailpropinstancesets.h>
#include <toolutils2/detailprops/detailproptypezdata.h>

#include <appframework/moduleexports.h>
#include <keyvalues3/resourcename.h>
#include <modeltestsupport/testmodels.h>
#include <rendertestsupport/recordingscenesystem.h>
#include <resourcesystem/toolmaterialresources.h>
#include <schemasystem/schemasystem.h>
#include <testsupport/materialmod.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>
#include <toolrenderutils/toolservices.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct ToolResource_t
{
	std::string m_Name;
	const void* m_pData = nullptr;
	int32 m_nRefs = 0;
};

namespace
{
constexpr int kModels = 8;
constexpr int kQuadsX = 100;
constexpr int kQuadsY = 100; // 10,000 quads of 1440 square units: 100,000 square feet at 10 per square foot

// Serves the eight models by name.
class CBenchModels final : public IToolResourceSystem
{
public:
	CBenchModels()
	{
		for (int m = 0; m < kModels; ++m)
		{
			const std::string name = "models/bench/prop" + std::to_string(m) + ".zmdl";
			m_Models.push_back(modeltest::MakeTestModel(
				modeltest::DescribeMeshes(name.c_str(), {{}}, Vector(-4, -4, 0), Vector(4, 4, 16)),
				modeltest::SharedTestMaterials()));
			m_Resources[name] = std::make_unique<ToolResource_t>(ToolResource_t{name, m_Models.back().get(), 0});
		}
	}
	ToolResourceHandle_t FindResource(const char* name, bool) override
	{
		const auto it = m_Resources.find(name ? name : "");
		return it == m_Resources.end() ? nullptr : it->second.get();
	}
	ToolResourceHandle_t LoadResourceStrong(const char* name, const char*) override
	{
		ToolResourceHandle_t handle = FindResource(name, true);
		if (handle)
			++handle->m_nRefs;
		return handle;
	}
	int32 GetStatus(ToolResourceHandle_t) override { return TOOL_RESOURCE_STATUS_LOADED; }
	uint32 GetFlags(ToolResourceHandle_t) override { return 0; }
	const char* GetName(ToolResourceHandle_t handle) override { return handle->m_Name.c_str(); }
	const void* GetData(ToolResourceHandle_t handle) override { return handle->m_pData; }
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override { ++handle->m_nRefs; }
	void Release(ToolResourceHandle_t handle) override { --handle->m_nRefs; }
	int32 GetRefCount(ToolResourceHandle_t handle) override { return handle->m_nRefs; }
	void BeginLoadingScope(const char*) override {}
	void EndLoadingScope() override {}
	void RegisterListener(IToolsResourceListener*) override {}
	void UnregisterListener(IToolsResourceListener*) override {}
	void NotifyResourcesChanged(const ToolResourceChange_t*, int32) override {}

private:
	std::vector<std::unique_ptr<CModel>> m_Models;
	std::map<std::string, std::unique_ptr<ToolResource_t>> m_Resources;
};

std::string TypeFile()
{
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
					   "{ clutter = { m_flDensity = 10.0 m_Models = [\n";
	for (int m = 0; m < kModels; ++m)
		text += "{ m_ModelName = resource_name:\"models/bench/prop" + std::to_string(m) +
			".zmdl\" m_vRandomRotationMin = [ -10.0, 0.0, -10.0 ] m_vRandomRotationMax = [ 10.0, 360.0, 10.0 ] "
			"m_flRandomScaleMin = 0.5 m_flRandomScaleMax = 1.5 },\n";
	return text + "] } }\n";
}

// One object of 20,000 triangles placed once: a million instances in eight lists of 125,000.
struct Scene_t
{
	Scene_t()
	{
		SetToolResourceSystem(&models);
		InstallSchemaBindings("SchemaSystem_001", SchemaSystem());
		material.SetByName(
			mod.WriteMaterial("clutter.zmat", "\tAttributes\n\t{\n\t\t\"detailprops.layer0.type_ab26ptle\" \"clutter\"\n\t}\n")
				.c_str());
		mod.WriteContentFile(kDetailPropTypesFileName, TypeFile());
		CResourceNameTyped name;
		name.SetName(kDetailPropTypesFileName);
		typeFile = GetToolMaterialResources()->FindOrBlockingLoad(name, "bench");
		DetailPropTypesManifestEntry().m_hHandle = typeFile;
		manager = std::make_unique<CDetailPropManager>(nullptr, nullptr);

		CUtlVector<ResourceHandle_t> materials;
		CUtlVector<Vector> corners;
		CUtlVector<DetailPropCornerAttributes_t> attributes;
		DetailPropCornerAttributes_t corner;
		corner.m_flLayers[0] = 1.0f;
		corner.m_flPlacementScalar = 1.0f;
		for (int y = 0; y < kQuadsY; ++y)
			for (int x = 0; x < kQuadsX; ++x)
			{
				const Vector p[4] = {Vector(36.0f * x, 40.0f * y, 0), Vector(36.0f * (x + 1), 40.0f * y, 0),
					Vector(36.0f * (x + 1), 40.0f * (y + 1), 0), Vector(36.0f * x, 40.0f * (y + 1), 0)};
				materials.AddToTail(material.Get());
				materials.AddToTail(material.Get());
				for (int c : {0, 1, 2, 0, 2, 3})
				{
					corners.AddToTail(p[c]);
					attributes.AddToTail(corner);
				}
			}
		DetailPropObjectKey_t key;
		key.AddToTail(1);
		matrix3x4_t transform;
		SetIdentityMatrix3x4(transform);
		transform[2][3] = 64.0f;
		manager->UpdateObject(key, 7, transform, materials, corners, attributes);

		scene.AddSceneObjectDesc(&clutterDesc);
		SetSceneSystem(&scene);
		world = scene.CreateSceneWorld("bench");
	}

	testsupport::CMaterialTestMod mod;
	CBenchModels models;
	CMaterialHandle material;
	ResourceHandle_t typeFile = nullptr;
	std::unique_ptr<CDetailPropManager> manager;
	CClutterSceneObjectDesc clutterDesc;
	rendertest::CRecordingSceneSystem scene;
	ISceneWorld* world = nullptr;
};

Scene_t& BenchScene()
{
	static Scene_t* s_pScene = new Scene_t; // kept to the end of the program
	return *s_pScene;
}

int64 InstanceCount()
{
	int64 count = 0;
	BenchScene().manager->ForEachObject([&](const CDetailPropObject& object) {
		for (const DetailPropModelPoints_t& list : object.m_PointLists)
			count += list.m_Instances.Count();
	});
	return count;
}

void BM_BuildSceneObjects(benchmark::State& state)
{
	Scene_t& scene = BenchScene();
	const int64 instances = InstanceCount();
	int32 objects = 0;
	for (auto _ : state)
	{
		CUtlVector<CSceneObject*> out;
		scene.manager->BuildSceneObjects(scene.world, out);
		objects = out.Count();
		state.PauseTiming();
		for (CSceneObject* object : out)
			scene.scene.DeleteSceneObject(object);
		state.ResumeTiming();
	}
	state.counters["instances"] = double(instances);
	state.counters["objects"] = double(objects);
	state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_BuildSceneObjects)->Unit(benchmark::kMillisecond)->UseRealTime();

// Floor: the same million world positions sorted once along x.
void BM_SortPositionsFloor(benchmark::State& state)
{
	Scene_t& scene = BenchScene();
	std::vector<Vector> positions;
	scene.manager->ForEachObject([&](const CDetailPropObject& object) {
		for (const DetailPropModelPoints_t& list : object.m_PointLists)
			for (const DetailPropInstance_t& instance : list.m_Instances)
				positions.push_back(Matrix3x4TransformPoint(object.m_Transform, instance.m_vOrigin));
	});
	std::vector<Vector> sorted(positions.size());
	for (auto _ : state)
	{
		state.PauseTiming();
		sorted = positions;
		state.ResumeTiming();
		std::sort(sorted.begin(), sorted.end(), [](const Vector& a, const Vector& b) { return a.x < b.x; });
		benchmark::DoNotOptimize(sorted.data());
	}
	state.counters["instances"] = double(positions.size());
	state.SetItemsProcessed(state.iterations() * int64(positions.size()));
}
BENCHMARK(BM_SortPositionsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// A manager of many objects (one small triangle each, of the bench material: one material and eight model handles
// per object), built once per object count.
CDetailPropManager& ManyObjects(int32 objects)
{
	// Never destroyed, as the scene is not: the managers release their resources at destruction, and a map made
	// before the scene's services (a case of many objects run first) would be destroyed after them.
	static auto& s_Managers = *new std::map<int32, std::unique_ptr<CDetailPropManager>>;
	std::unique_ptr<CDetailPropManager>& manager = s_Managers[objects];
	if (manager)
		return *manager;
	Scene_t& scene = BenchScene();
	manager = std::make_unique<CDetailPropManager>(nullptr, nullptr);
	CUtlVector<ResourceHandle_t> materials;
	materials.AddToTail(scene.material.Get());
	CUtlVector<Vector> corners;
	corners.AddToTail(Vector(0, 0, 0));
	corners.AddToTail(Vector(1, 0, 0));
	corners.AddToTail(Vector(0, 1, 0));
	CUtlVector<DetailPropCornerAttributes_t> attributes;
	attributes.SetCount(3);
	matrix3x4_t transform;
	SetIdentityMatrix3x4(transform);
	for (int32 i = 0; i < objects; ++i)
	{
		DetailPropObjectKey_t key;
		key.AddToTail(i + 1);
		manager->UpdateObject(key, i, transform, materials, corners, attributes);
	}
	return *manager;
}

// One reload notice of names no object uses, half materials and half models: what a rebuild of many assets sends.
std::vector<std::string> UnusedNames(int32 records)
{
	std::vector<std::string> names;
	for (int32 i = 0; i < records; ++i)
		names.push_back((i % 2 ? "models/other/prop" : "materials/other/surface") + std::to_string(i) +
			(i % 2 ? ".zmdl" : ".zmat"));
	return names;
}

std::vector<ToolResourceChange_t> ReloadRecords(const std::vector<std::string>& names)
{
	std::vector<ToolResourceChange_t> changes;
	for (const std::string& name : names)
		changes.push_back(ToolResourceChange_t{2, name.c_str()});
	return changes;
}

// Args: objects, records. The cost of a notice should grow with objects plus records, not with their product.
void BM_ReloadNotice(benchmark::State& state)
{
	CDetailPropManager& manager = ManyObjects(int32(state.range(0)));
	const std::vector<std::string> names = UnusedNames(int32(state.range(1)));
	const std::vector<ToolResourceChange_t> changes = ReloadRecords(names);
	for (auto _ : state)
		manager.OnResourcesChanged(changes.data(), int32(changes.size()));
	state.counters["objects"] = double(manager.GetObjectCount());
	state.SetItemsProcessed(state.iterations() * int64(changes.size()));
}
BENCHMARK(BM_ReloadNotice)
	->Args({500, 512})
	->Args({2000, 512})
	->Args({8000, 512})
	->Args({2000, 2048})
	->Unit(benchmark::kMicrosecond)
	->UseRealTime();

// Floor: the records' names read as typed resource names once, which any answer to a notice needs.
void BM_ReloadNoticeNamesFloor(benchmark::State& state)
{
	const std::vector<std::string> names = UnusedNames(int32(state.range(0)));
	for (auto _ : state)
	{
		uint64 types = 0;
		for (const std::string& name : names)
		{
			CResourceNameTyped typed;
			typed.SetName(name.c_str());
			types += typed.GetTypeCode();
		}
		benchmark::DoNotOptimize(types);
	}
	state.SetItemsProcessed(state.iterations() * int64(names.size()));
}
BENCHMARK(BM_ReloadNoticeNamesFloor)->Arg(512)->Arg(2048)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
