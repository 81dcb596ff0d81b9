// One render update of a bake-resource helper whose entity is drawn through n instance paths (1,000 to 16,000):
// every path is drawn once (its entry found, or made on the first update, and its preview object told the
// attribute table), then the update's end drops the entries not drawn. The cost should grow with n, not n * n.
// Beside it, the floor: the same attribute tables built and handed to the same preview objects held in a plain
// array, with no entry to look for.
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/bake/bakeresourcehelper.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/globalobjects.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr const char kBenchFactoryName[] = "bench_bake_preview_factory";

class CBenchPreview final : public IBakeResourcePreviewObject
{
public:
	void Release(int flag) override
	{
		if (flag == 1)
			delete this;
	}
	void SetAttributes(const KeyValues3& attributes) override { m_nMembers += attributes.GetMemberCount(); }
	CSceneObject* CreateSceneObject(const matrix3x4_t&, ISceneWorld*) override { return nullptr; }
	bool FollowsNode() override { return false; }
	int64_t m_nMembers = 0;
};

class CBenchPreviewFactory final : public IBakeResourcePreviewFactory
{
public:
	IBakeResourcePreviewObject* Create(int) override { return new CBenchPreview; }
};

CBenchPreviewFactory g_BenchFactory;

CMapEntity* BenchEntity()
{
	static CMapEntity* s_pEntity = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		RegisterGlobalObject(kBenchFactoryName, &g_BenchFactory);
		auto* entity = static_cast<CMapEntity*>(
			CMapEntity::GetClassInfo().CreateNode(DMFILEID_INVALID, __FILE__, __LINE__));
		entity->SetKeyValue("classname", "func_combined_light_probe_volume");
		return entity;
	}();
	return s_pEntity;
}

std::unique_ptr<CBakeResourceHelper> MakeBenchHelper()
{
	CUtlVector<CUtlString> parameters;
	for (const char* p : {"irradiance_texture", "ztex", "irradiance", kBenchFactoryName})
		parameters.AddToTail(CUtlString(p));
	return std::make_unique<CBakeResourceHelper>(BenchEntity(), parameters);
}

// Paths of an entity inside a prefab placed n times, each placement inside one of 16 outer prefabs.
std::vector<CMapNodeIdPath> InstancePaths(int count)
{
	std::vector<CMapNodeIdPath> paths(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
	{
		paths[size_t(i)].AddToTail(100 + i % 16);
		paths[size_t(i)].AddToTail(1000 + i);
		paths[size_t(i)].AddToTail(7);
	}
	return paths;
}

void BM_BakeResourceUpdate(benchmark::State& state)
{
	const int count = int(state.range(0));
	auto helper = MakeBenchHelper();
	const std::vector<CMapNodeIdPath> paths = InstancePaths(count);
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	for (const CMapNodeIdPath& path : paths)
		helper->RenderInstance(path, identity, nullptr, nullptr);
	if (helper->GetEntryCount() != count)
	{
		state.SkipWithError("the helper did not keep one entry per path");
		return;
	}
	for (auto _ : state)
	{
		helper->UpdateRenderData(nullptr);
		// Drawn in the reverse order of the first update, as a view that sorts its items otherwise would.
		for (int i = count - 1; i >= 0; --i)
			helper->RenderInstance(paths[size_t(i)], identity, nullptr, nullptr);
		helper->PostRender(nullptr);
	}
	if (helper->GetEntryCount() != count)
		state.SkipWithError("an update dropped entries it drew");
	state.SetComplexityN(count);
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BakeResourceUpdate)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_BakeResourceUpdateFloor(benchmark::State& state)
{
	const int count = int(state.range(0));
	auto helper = MakeBenchHelper();
	const std::vector<CMapNodeIdPath> paths = InstancePaths(count);
	std::vector<CBenchPreview> previews(static_cast<size_t>(count));
	KeyValues3 attributes(KV3_TYPE_TABLE);
	for (auto _ : state)
	{
		for (int i = count - 1; i >= 0; --i)
		{
			helper->BuildAttributes(paths[size_t(i)], &attributes);
			previews[size_t(i)].SetAttributes(attributes);
		}
	}
	state.SetComplexityN(count);
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_BakeResourceUpdateFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
} // namespace
