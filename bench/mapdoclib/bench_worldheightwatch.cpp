// The document's changed-bounds dispatch of one 48-unit box inside a world-height terrain layer, at terrains of 32,
// 64, 128 and 256 tiles a side (8,192 to 65,536 units at spacing 16): one box recorded and dispatched per iteration,
// the layer told of the one tile under it. A listener that names the tiles near the box costs about the same at every
// size; one asked for all its tiles grows with the tiles. Beside it, the floor: the same box recorded and dispatched
// with no listener but one that watches a single region.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
CMapDoc* GetWatchBenchDoc()
{
	static CMapDoc* s_pDoc = []() -> CMapDoc* {
		std::unique_ptr<CMapDoc> doc;
		if (!StartMapDocBenchServices())
			return nullptr;
		const std::string dir = MakeBenchTempDir("bench_worldheightwatch");
		if (dir.empty())
			return nullptr;
		doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((dir + "/watch.zmap").c_str()))
			doc.reset();
		// Left to the end of the process: destroyed from a static destructor it would outlive its data model.
		return doc.release();
	}();
	return s_pDoc;
}

template <typename T>
T* MakeWatchBenchNode(const char* type, const char* name, CMapNode* parent)
{
	CMapDoc* doc = GetWatchBenchDoc();
	T* node = g_pDataModel->GetElement<T>(g_pDataModel->CreateElement(type, name, doc->GetFileId()));
	doc->AddObject(node, parent);
	return node;
}

// One terrain of that many tiles a side at the origin, with a world-height layer; made once per size and hidden
// from the other sizes' runs by being removed again.
CMapTerrainLayerWorldHeight* MakeWatchBenchTerrain(int side)
{
	auto* terrain = MakeWatchBenchNode<CMapTerrain>("CMapTerrain", "terrain", nullptr);
	const float extent = float(side) * 16.0f * kTerrainWorldHeightDefaultSpacing;
	terrain->SetScales(Vector(extent, extent, 2048.0f));
	return MakeWatchBenchNode<CMapTerrainLayerWorldHeight>("CMapTerrainLayerWorldHeight", "height", terrain);
}

BoundingBox_t WatchBenchDab()
{
	BoundingBox_t box;
	box.m_vMinBounds = Vector(100.0f, 100.0f, -8.0f);
	box.m_vMaxBounds = Vector(148.0f, 148.0f, 8.0f);
	return box;
}

void BM_WorldHeightWatchOneDab(benchmark::State& state)
{
	const int side = int(state.range(0));
	CMapDoc* doc = GetWatchBenchDoc();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	CMapTerrainLayerWorldHeight* layer = MakeWatchBenchTerrain(side);
	const TerrainWorldHeightTiles_t tiles = layer->GetTileGrid();
	if (tiles.m_nTilesX != side || tiles.m_nTilesY != side)
	{
		state.SkipWithError("the layer's tile grid is not the size asked for");
		return;
	}
	CMapDoc::DispatchChangedBounds(doc);
	const BoundingBox_t dab = WatchBenchDab();
	for (auto _ : state)
	{
		doc->RecordChangedBounds(dab);
		CMapDoc::DispatchChangedBounds(doc);
	}
	// The dab lies inside one tile, near the terrain's middle: that tile is told.
	const int32 middle = (side / 2) * side + side / 2;
	if (!layer->IsTileDirty(middle))
		state.SkipWithError("the tile under the dab was not told");
	state.counters["tiles"] = double(side) * side;
	doc->RemoveObjectDefault(layer->GetParent());
}

// One region that the dab touches: the dispatch itself.
class CWatchBenchOneRegion final : public IMapBoundsListener
{
public:
	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) override { out->AddToTail(MapBoundsRegion_t{}); }
	bool RegionIntersects(const MapBoundsRegion_t&, const BoundingBox_t&) override { return true; }
	void OnRegionChanged(const MapBoundsRegion_t&, const BoundingBox_t&) override { ++m_nTold; }
	int64 m_nTold = 0;
};

void BM_Floor_DispatchOneDabToOneRegion(benchmark::State& state)
{
	CMapDoc* doc = GetWatchBenchDoc();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	CWatchBenchOneRegion listener;
	doc->AddBoundsListener(&listener);
	const BoundingBox_t dab = WatchBenchDab();
	for (auto _ : state)
	{
		doc->RecordChangedBounds(dab);
		CMapDoc::DispatchChangedBounds(doc);
	}
	doc->RemoveBoundsListener(&listener);
	benchmark::DoNotOptimize(listener.m_nTold);
}
} // namespace

BENCHMARK(BM_Floor_DispatchOneDabToOneRegion)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldHeightWatchOneDab)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
