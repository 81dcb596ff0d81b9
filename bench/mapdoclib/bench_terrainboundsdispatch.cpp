// The document's changed-bounds dispatch for a world-height terrain layer's watched tiles (256 units each) under a
// diagonal paint stroke (a 48-unit dab every 64 units corner to corner), at terrains of 32, 64 and 128 tiles a side:
// every tile tested against every changed box (the dispatch's former form, growing with the cube of the side) beside
// the changed-box index (the boxes indexed once per dispatch, each tile testing only the boxes near it). Counters
// report tiles per second; the index form should stay about flat per tile as the side grows.
#include <mapdoclib/document/changedboxindex.h>
#include <mapdoclib/document/mapdoc.h>
#include <mathlib/boxqueries.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
constexpr float kDispatchBenchTile = 256.0f;

// Tile boxes, edges included, as the world-height layer watches them.
class CDispatchBenchTiles final : public IMapBoundsListener
{
public:
	explicit CDispatchBenchTiles(int side)
	{
		const float half = side * kDispatchBenchTile * 0.5f;
		for (int r = 0; r < side; ++r)
		{
			for (int c = 0; c < side; ++c)
			{
				BoundingBox_t box;
				box.m_vMinBounds = Vector(c * kDispatchBenchTile - half, r * kDispatchBenchTile - half, -512.0f);
				box.m_vMaxBounds = box.m_vMinBounds + Vector(kDispatchBenchTile, kDispatchBenchTile, 1024.0f);
				MapBoundsRegion_t region{};
				std::memcpy(region.m_Data, &box, sizeof(box));
				m_Regions.push_back(region);
			}
		}
	}
	void GetWatchedRegions(CUtlVector<MapBoundsRegion_t>* out) override
	{
		for (const MapBoundsRegion_t& region : m_Regions)
			out->AddToTail(region);
	}
	bool RegionIntersects(const MapBoundsRegion_t& region, const BoundingBox_t& box) override
	{
		const BoundingBox_t r = Box(region);
		return BoxesOverlap(r.m_vMinBounds, r.m_vMaxBounds, box.m_vMinBounds, box.m_vMaxBounds);
	}
	void OnRegionChanged(const MapBoundsRegion_t&, const BoundingBox_t&) override { ++m_nChanged; }
	bool GetRegionBounds(const MapBoundsRegion_t& region, BoundingBox_t* out) override
	{
		*out = Box(region);
		return true;
	}
	static BoundingBox_t Box(const MapBoundsRegion_t& region)
	{
		BoundingBox_t box;
		std::memcpy(&box, region.m_Data, sizeof(box));
		return box;
	}

	std::vector<MapBoundsRegion_t> m_Regions;
	int64 m_nChanged = 0;
};

std::vector<BoundingBox_t> DispatchBenchStroke(int side)
{
	const float half = side * kDispatchBenchTile * 0.5f;
	std::vector<BoundingBox_t> boxes;
	for (float t = -half; t + 48.0f <= half; t += 64.0f)
	{
		BoundingBox_t box;
		box.m_vMinBounds = Vector(t, t, -8.0f);
		box.m_vMaxBounds = Vector(t + 48.0f, t + 48.0f, 8.0f);
		boxes.push_back(box);
	}
	return boxes;
}

// One dispatch: each listener's regions asked for, each region told of the first box it touches.
template <bool Indexed>
void BM_TerrainBoundsDispatch(benchmark::State& state)
{
	const int side = int(state.range(0));
	CDispatchBenchTiles tiles(side);
	const std::vector<BoundingBox_t> boxes = DispatchBenchStroke(side);
	for (auto _ : state)
	{
		CUtlVector<MapBoundsRegion_t> regions;
		tiles.GetWatchedRegions(&regions);
		CChangedBoxIndex index;
		if (Indexed)
			index.Build(boxes.data(), int(boxes.size()));
		for (const MapBoundsRegion_t& region : regions)
		{
			const int found = Indexed
				? index.FindFirst(&tiles, region)
				: FindFirstChangedBoxByScan(&tiles, region, boxes.data(), int(boxes.size()));
			if (found >= 0)
				tiles.OnRegionChanged(region, boxes[size_t(found)]);
		}
		benchmark::DoNotOptimize(tiles.m_nChanged);
	}
	state.counters["tiles"] = double(side) * side;
	state.counters["boxes"] = double(boxes.size());
	state.counters["tiles/s"] =
		benchmark::Counter(double(side) * side * double(state.iterations()), benchmark::Counter::kIsRate);
	// Tiles told per dispatch: the same in both forms.
	state.counters["told"] = double(tiles.m_nChanged) / double(state.iterations());
}
} // namespace

BENCHMARK(BM_TerrainBoundsDispatch<false>)->Name("BM_TerrainBoundsDispatchScan")->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainBoundsDispatch<true>)->Name("BM_TerrainBoundsDispatchIndexed")->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
