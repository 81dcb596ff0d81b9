// The map build's grass export of a 20480 x 20480 terrain (80 x 80 tiles) with four grass features sharing a height
// and a tint layer, each with its own density layer, all 512 x 512: BuildGrassData, records allocated, filled and
// freed, beside the floor: the same layers sampled at the same tile points through SampleAtPoints (densities and
// tint) and SampleHeights, into reused arrays. Goal: within 2x. Counters report tiles per second.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraindatasource.h>
#include <mapdoclib/terrain/terraingrassfeature.h>
#include <mapdoclib/terrain/terraingrassgroup.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
constexpr float kGrassBenchExtent = 20480.0f;
constexpr int kGrassBenchLayerSide = 512;
constexpr int kGrassBenchFeatures = 4;

// The scene lives in a document of its own, so that the inputs find their layers. It is left to the end of the
// process: destroyed from a static destructor it would outlive the data model it lives in.
CMapDoc* GetGrassBenchDoc()
{
	static CMapDoc* s_pDoc = []() -> CMapDoc* {
		std::unique_ptr<CMapDoc> doc;
		if (!StartMapDocBenchServices())
			return nullptr;
		const std::string dir = MakeBenchTempDir("bench_terrain");
		if (dir.empty())
			return nullptr;
		doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((dir + "/terrain.zmap").c_str()))
			doc.reset();
		return doc.release();
	}();
	return s_pDoc;
}

template <typename T>
T* MakeGrassBenchNode(const char* type, const char* name, CMapNode* parent)
{
	CMapDoc* doc = GetGrassBenchDoc();
	T* node = g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name, doc->GetFileId()));
	doc->AddObject(node, parent);
	return node;
}

// True when the scene is what the comparison needs: one group of four features whose layers all resolve.
bool GrassBenchSceneResolves(CMapTerrain* terrain)
{
	CUtlVector<TerrainGrassGroup_t> groups;
	BuildGrassGroups(terrain, &groups);
	if (groups.Count() != 1 || groups[0].m_nCount != kGrassBenchFeatures || !groups[0].m_pHeightSource ||
		!groups[0].m_pTintSource)
		return false;
	for (int k = 0; k < kGrassBenchFeatures; ++k)
	{
		if (!groups[0].m_pDensitySources[k])
			return false;
	}
	return true;
}

CMapTerrainLayerPaintable* MakeGrassBenchLayer(CMapNode* terrain, const char* name, int floats, uint32 seed)
{
	auto* layer = MakeGrassBenchNode<CMapTerrainLayerPaintable>("CMapTerrainLayerPaintable", name, terrain);
	layer->SetNumFloatsPerSample(floats);
	layer->SetResolution(kGrassBenchLayerSide, kGrassBenchLayerSide);
	CUtlVector<float> values;
	values.SetCount(kGrassBenchLayerSide * kGrassBenchLayerSide * floats);
	for (int i = 0; i < values.Count(); ++i)
	{
		seed = seed * 1664525u + 1013904223u;
		values[i] = 0.3f + 0.3f * std::sin(float(i % 4096) * 0.01f) + float(seed >> 24) / 1024.0f;
	}
	layer->SetAllValues(values, 0);
	return layer;
}

struct GrassBenchScene_t
{
	CMapTerrain* m_pTerrain = nullptr;
	CMapTerrainLayerPaintable* m_pHeight = nullptr;
	CMapTerrainLayerPaintable* m_pTint = nullptr;
	CMapTerrainLayerPaintable* m_pDensity[kGrassBenchFeatures] = {};
};

const GrassBenchScene_t& GetGrassBenchScene()
{
	static GrassBenchScene_t s_Scene = [] {
		GrassBenchScene_t scene;
		if (!GetGrassBenchDoc())
			return scene;
		scene.m_pTerrain = MakeGrassBenchNode<CMapTerrain>("CMapTerrain", "terrain", nullptr);
		scene.m_pTerrain->SetScales(Vector(kGrassBenchExtent, kGrassBenchExtent, 2048.0f));
		scene.m_pHeight = MakeGrassBenchLayer(scene.m_pTerrain, "height", 1, 1);
		scene.m_pTint = MakeGrassBenchLayer(scene.m_pTerrain, "tint", 3, 2);
		for (int k = 0; k < kGrassBenchFeatures; ++k)
		{
			scene.m_pDensity[k] = MakeGrassBenchLayer(scene.m_pTerrain, "density", 1, 10 + k);
			auto* grass = MakeGrassBenchNode<CMapTerrainGrass>("CMapTerrainGrass", "grass", scene.m_pTerrain);
			grass->SetMaterialName("materials/grass/bench.zmat");
			grass->m_HeightInput.SetSource(scene.m_pHeight, "Out");
			grass->m_TintInput.SetSource(scene.m_pTint, "Out");
			grass->m_DensityInput.SetSource(scene.m_pDensity[k], "Out");
		}
		return scene;
	}();
	return s_Scene;
}
} // namespace

static void BM_BuildGrassData(benchmark::State& state)
{
	const GrassBenchScene_t& scene = GetGrassBenchScene();
	if (!scene.m_pTerrain || !GrassBenchSceneResolves(scene.m_pTerrain))
	{
		state.SkipWithError("the grass features' layers do not resolve");
		return;
	}
	int64_t tiles = 0;
	for (auto _ : state)
	{
		CUtlVector<GrassTileBuildData_t*> records;
		scene.m_pTerrain->BuildGrassData(&records);
		tiles += records.Count();
		for (GrassTileBuildData_t* record : records)
			FreeGrassTileBuildData(record);
	}
	state.counters["tiles/s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

static void BM_Floor_SampleAtPoints(benchmark::State& state)
{
	const GrassBenchScene_t& scene = GetGrassBenchScene();
	if (!scene.m_pTerrain)
	{
		state.SkipWithError("no document");
		return;
	}
	CUtlVector<Vec2D<float>> centres;
	ComputeGrassTileCenters(Vec2D<float>(kGrassBenchExtent, kGrassBenchExtent), &centres);
	Vec2D<float> points[kTerrainGrassTileSamples];
	float density[kTerrainGrassTileSamples];
	float heights[kTerrainGrassTileSamples];
	float tint[3 * kTerrainGrassTileSamples];
	int64_t tiles = 0;
	for (auto _ : state)
	{
		for (const Vec2D<float>& centre : centres)
		{
			ComputeGrassTileSamplePoints(centre, points, kTerrainGrassTileSamples);
			for (CMapTerrainLayerPaintable* layer : scene.m_pDensity)
				static_cast<ITerrainDataSource*>(layer)->SampleAtPoints(points, kTerrainGrassTileSamples, density,
					kTerrainGrassTileSamples);
			static_cast<ITerrainDataSource*>(scene.m_pHeight)->SampleHeights(points, kTerrainGrassTileSamples, heights,
				kTerrainGrassTileSamples);
			static_cast<ITerrainDataSource*>(scene.m_pTint)->SampleAtPoints(points, kTerrainGrassTileSamples, tint,
				3 * kTerrainGrassTileSamples);
			benchmark::DoNotOptimize(density[0] + heights[0] + tint[0]);
		}
		tiles += centres.Count();
	}
	state.counters["tiles/s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_BuildGrassData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SampleAtPoints)->Unit(benchmark::kMillisecond);
