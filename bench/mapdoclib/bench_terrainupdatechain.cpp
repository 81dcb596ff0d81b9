// A terrain's update pass over 1,024 to 16,384 elements chained one into the next (each reads the following one,
// the far end is changed), beside the floor: as many elements that read nothing, all changed, updated in one wave.
// Each element of the chain waits for the one before it, so the chain runs in as many waves as it has links; the
// cost per element should stay flat as the chain grows, and within a small factor of the floor.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terraingroup.h>
#include <mapdoclib/terrain/terraininput.h>

#include <benchmark/benchmark.h>
#include <datamodel/dmelementfactory.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// An element that reads at most one input and publishes one output, with no work of its own.
class CBenchChainLink : public CMapTerrainElement, public ITerrainDataSource
{
	DECLARE_MAP_ELEMENT_CLASS(CBenchChainLink, CMapTerrainElement)
	static const char* StaticMapClassName() { return "CBenchChainLink"; }
	const char* GetMapClassName() const override { return "CBenchChainLink"; }
	bool IsMapClass(const char* name) const override { return MapClassNameEquals(name, "CBenchChainLink"); }
	bool IsKindOfMapClass(const char* name) const override
	{
		return IsMapClass(name) || CMapTerrainElement::IsKindOfMapClass(name);
	}
	static const CMapClassInfo& GetClassInfo()
	{
		static CMapClassInfo s_Info("CBenchChainLink", "CMapTerrainElement", &CreateMapNodeOfType<CBenchChainLink>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	bool HasOutputs() override { return true; }
	void GetOutputNames(CUtlVector<const char*>* out) override { out->AddToTail("Out"); }
	ITerrainDataSource* FindOutput(const char*) override { return this; }
	void GetInputs(CUtlVector<CTerrainInput*>* out) override
	{
		if (m_bReads)
			out->AddToTail(&m_Input);
	}
	void OnInputChanged(CTerrainInput*) override { SetNeedsUpdate(true); }
	void PerformUpdate(const CUtlVector<ITerrainElementUpdateJob*>*, const CUtlVector<TerrainUpdateRecord*>*,
		CUtlVector<TerrainRegion_t>*) override
	{
	}

	const CMapTerrainLayer* GetLayer() const override { return nullptr; }
	CMapTerrainLayer* GetLayer() override { return nullptr; }
	void SampleAtPositions(const Vec3D<float>*, int, float*, int) override {}
	void SampleAtPoints(const Vec2D<float>*, int, float*, int) override {}
	bool DisplacePositions(Vec3D<float>*, int) override { return false; }
	void GetSurfaceTransforms(const Vec3D<float>*, int, float*) override {}
	void SampleHeights(const Vec2D<float>*, int, float*, int) override {}

	CTerrainInput m_Input;
	bool m_bReads = false;
};

IMPLEMENT_ELEMENT_FACTORY_LIST(CBenchChainLink, CBenchChainLink, CMapTerrainElement, 0)

CMapDoc* GetChainBenchDoc()
{
	static CMapDoc* s_pDoc = []() -> CMapDoc* {
		std::unique_ptr<CMapDoc> doc;
		if (!StartMapDocBenchServices())
			return nullptr;
		const std::string dir = MakeBenchTempDir("bench_terrainupdatechain");
		if (dir.empty())
			return nullptr;
		doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((dir + "/chain.zmap").c_str()))
			doc.reset();
		return doc.release();
	}();
	return s_pDoc;
}

template <typename T>
T* MakeChainBenchNode(const char* type, const char* name, CMapNode* parent)
{
	CMapDoc* doc = GetChainBenchDoc();
	T* node = g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name, doc->GetFileId()));
	doc->AddObject(node, parent);
	return node;
}

struct ChainBenchScene_t
{
	CMapTerrain* m_pTerrain = nullptr;
	std::vector<CBenchChainLink*> m_Links;
};

// count links in a group of a terrain (added to the group, so that each add does not regroup the terrain's grass);
// chained, link i reads link i + 1.
bool MakeChainBenchScene(benchmark::State& state, int count, bool chained, ChainBenchScene_t* out)
{
	if (!GetChainBenchDoc())
	{
		state.SkipWithError("no document");
		return false;
	}
	out->m_pTerrain = MakeChainBenchNode<CMapTerrain>("CMapTerrain", "terrain", nullptr);
	CMapTerrainGroup* group = MakeChainBenchNode<CMapTerrainGroup>("CMapTerrainGroup", "chain", out->m_pTerrain);
	if (!out->m_pTerrain || !group)
	{
		state.SkipWithError("no terrain");
		return false;
	}
	for (int i = 0; i < count; ++i)
	{
		CBenchChainLink* link = MakeChainBenchNode<CBenchChainLink>("CBenchChainLink", "link", group);
		link->m_Input.Init(link, "in");
		out->m_Links.push_back(link);
	}
	for (int i = 0; chained && i + 1 < count; ++i)
	{
		out->m_Links[size_t(i)]->m_bReads = true;
		out->m_Links[size_t(i)]->m_Input.SetSource(out->m_Links[size_t(i) + 1], "Out");
	}
	return true;
}

void RemoveChainBenchScene(ChainBenchScene_t& scene)
{
	if (scene.m_pTerrain)
		GetChainBenchDoc()->RemoveObject(scene.m_pTerrain, 0);
}

void RunChainBench(benchmark::State& state, bool chained)
{
	const int count = int(state.range(0));
	ChainBenchScene_t scene;
	if (!MakeChainBenchScene(state, count, chained, &scene))
		return;
	CUtlVector<TerrainUpdateRecord> records;
	for (auto _ : state)
	{
		if (chained)
			scene.m_Links.back()->SetNeedsUpdate(true);
		else
		{
			for (CBenchChainLink* link : scene.m_Links)
				link->SetNeedsUpdate(true);
		}
		records.RemoveAll();
		scene.m_pTerrain->UpdateTerrainElements(&records);
		benchmark::DoNotOptimize(records.Count());
	}
	if (records.Count() != count)
		state.SkipWithError("not every element updated");
	state.counters["s_per_element"] =
		benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	RemoveChainBenchScene(scene);
}

void BM_UpdatePass_Chain(benchmark::State& state)
{
	RunChainBench(state, true);
}

void BM_Floor_UpdatePass_Unchained(benchmark::State& state)
{
	RunChainBench(state, false);
}
} // namespace

BENCHMARK(BM_UpdatePass_Chain)->RangeMultiplier(4)->Range(1024, 16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_UpdatePass_Unchained)->RangeMultiplier(4)->Range(1024, 16384)->Unit(benchmark::kMillisecond);
