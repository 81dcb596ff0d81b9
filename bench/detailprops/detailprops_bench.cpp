// Placing detail props over 50,000 triangles with two types (about a million points) against the floor of drawing
// as many barycentric points with the same generator in a plain loop, on one thread and in chunks on the same pool. The placement draws the sorted positions,
// shuffles, computes the points in jobs, and draws and tests each model's values before building its transform.
#include <toolutils2/detailprops/detailpropinstancesets.h>
#include <toolutils2/detailprops/detailproptype.h>
#include <toolutils2/detailprops/materialsampler.h>
#include <toolutils2/detailprops/surfacepoints.h>

#include <plinth0/logging.h>
#include <plinth0/parallelfor.h>
#include <plinth0/uniformrandomstream.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kQuadsX = 125;
constexpr int kQuadsY = 200; // 25,000 quads of 1440 square units: 250,000 square feet

struct Fixture_t
{
	Fixture_t()
	{
		grass.m_flDensity = 2.5f;
		rocks.m_flDensity = 1.5f;
		CDetailPropModel blade;
		blade.m_flBlendWeightMin = 0.1f;
		grass.m_Models.AddToTail(blade);
		blade.m_flWeight = 3.0f;
		grass.m_Models.AddToTail(blade);
		CDetailPropModel pebble;
		pebble.m_flBlendWeightMin = 0.1f;
		pebble.m_flMaxSurfaceSlope = 60.0f;
		pebble.m_flRandomScaleMin = 0.5f;
		pebble.m_flRandomScaleMax = 1.5f;
		rocks.m_Models.AddToTail(pebble);
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{&grass, 0, "grass"});
		surface.m_Types.AddToTail(DetailPropTypeLayer_t{&rocks, 1, "rocks"});
		for (int y = 0; y < kQuadsY; ++y)
			for (int x = 0; x < kQuadsX; ++x)
			{
				// A gentle wave so the normals differ.
				auto height = [](int i, int j) { return float((i * 7 + j * 3) % 5); };
				const Vector p[4] = {Vector(36.0f * x, 40.0f * y, height(x, y)),
					Vector(36.0f * (x + 1), 40.0f * y, height(x + 1, y)),
					Vector(36.0f * (x + 1), 40.0f * (y + 1), height(x + 1, y + 1)),
					Vector(36.0f * x, 40.0f * (y + 1), height(x, y + 1))};
				for (int corner : {0, 1, 2, 0, 2, 3})
				{
					surface.m_Positions.AddToTail(p[corner]);
					DetailPropCornerAttributes_t a;
					a.m_flLayers[0] = corner == 1 ? 0.5f : 1.0f;
					a.m_flLayers[1] = 0.8f;
					a.m_vTexCoord = Vector2D(p[corner].x / 512.0f, p[corner].y / 512.0f);
					a.m_flPlacementScalar = 1.0f;
					surface.m_CornerAttributes.AddToTail(a);
				}
			}
	}
	CDetailPropType grass;
	CDetailPropType rocks;
	DetailPropGeometryGroup_t surface;
};

const Fixture_t& Surface()
{
	static const Fixture_t s_Fixture;
	return s_Fixture;
}

constexpr int64 kPoints = 1000000; // 250,000 square feet at 2.5 and 1.5 per square foot

void BM_ComputeDetailPropsForSurface(benchmark::State& state)
{
	const Fixture_t& fixture = Surface();
	CMaterialSampler sampler;
	int64 instances = 0;
	for (auto _ : state)
	{
		CUtlVector<DetailPropModelPoints_t> results;
		ComputeDetailPropsForSurface(7, &sampler, nullptr, fixture.surface, results);
		instances = 0;
		for (const DetailPropModelPoints_t& r : results)
			instances += r.m_Instances.Count();
		benchmark::DoNotOptimize(results.Base());
	}
	state.counters["instances"] = double(instances);
	state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ComputeDetailPropsForSurface)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the placement's buffers kept across calls, as a caller placing surface after surface keeps them.
void BM_ComputeDetailPropsForSurfaceKeptBuffers(benchmark::State& state)
{
	const Fixture_t& fixture = Surface();
	CMaterialSampler sampler;
	DetailPropPlacementScratch_t scratch;
	int64 instances = 0;
	for (auto _ : state)
	{
		CUtlVector<DetailPropModelPoints_t> results;
		ComputeDetailPropsForSurface(7, &sampler, nullptr, fixture.surface, results, nullptr, &scratch);
		instances = 0;
		for (const DetailPropModelPoints_t& r : results)
			instances += r.m_Instances.Count();
		benchmark::DoNotOptimize(results.Base());
	}
	state.counters["instances"] = double(instances);
	state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_ComputeDetailPropsForSurfaceKeptBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();

// One barycentric point on a triangle of the surface from two draws of the stream.
inline Vector DrawPoint(CUniformRandomStreamImpl& random, const Vector* positions, int triangle)
{
	float b1 = random.RandomFloat(0.0f, 1.0f);
	float b2 = random.RandomFloat(0.0f, 1.0f);
	if (b1 + b2 > 1.0f)
	{
		b1 = 1.0f - b1;
		b2 = 1.0f - b2;
	}
	const float b3 = 1.0f - b1 - b2;
	return positions[3 * triangle] * b1 + positions[3 * triangle + 1] * b2 + positions[3 * triangle + 2] * b3;
}

// Floor: as many barycentric points on the same triangles, drawn with the same generator in one plain loop.
void BM_BarycentricPointsFloor(benchmark::State& state)
{
	const Fixture_t& fixture = Surface();
	const int triangles = fixture.surface.m_Positions.Count() / 3;
	const Vector* positions = fixture.surface.m_Positions.Base();
	std::vector<Vector> out(static_cast<size_t>(kPoints));
	for (auto _ : state)
	{
		CUniformRandomStreamImpl random(7);
		for (int64 i = 0; i < kPoints; ++i)
			out[size_t(i)] = DrawPoint(random, positions, int(i % triangles));
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_BarycentricPointsFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pooled floor: the same points cut into chunks of their own stream, drawn on the same pool (and so the same
// cores) as the placement; the points do not depend on which thread drew a chunk.
constexpr int64 kChunkPoints = 16384;
constexpr int kChunks = int((kPoints + kChunkPoints - 1) / kChunkPoints);

void DrawChunk(int chunk, const Vector* positions, int triangles, Vector* out)
{
	CUniformRandomStreamImpl random(7 + chunk);
	const int64 end = std::min(kPoints, int64(chunk + 1) * kChunkPoints);
	for (int64 i = int64(chunk) * kChunkPoints; i < end; ++i)
		out[i] = DrawPoint(random, positions, int(i % triangles));
}

void BM_BarycentricPointsFloor_Pooled(benchmark::State& state)
{
	const Fixture_t& fixture = Surface();
	const int triangles = fixture.surface.m_Positions.Count() / 3;
	const Vector* positions = fixture.surface.m_Positions.Base();
	std::vector<Vector> out(static_cast<size_t>(kPoints));
	{
		std::vector<Vector> inOrder(static_cast<size_t>(kPoints));
		for (int chunk = 0; chunk < kChunks; ++chunk)
			DrawChunk(chunk, positions, triangles, inOrder.data());
		ParallelFor(kChunks, "BarycentricPointsFloor",
			[&](int chunk) { DrawChunk(chunk, positions, triangles, out.data()); });
		if (std::memcmp(out.data(), inOrder.data(), out.size() * sizeof(Vector)) != 0)
			return state.SkipWithError("the pooled points differ from the same chunks drawn in order");
	}
	for (auto _ : state)
	{
		ParallelFor(kChunks, "BarycentricPointsFloor",
			[&](int chunk) { DrawChunk(chunk, positions, triangles, out.data()); });
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(state.iterations() * kPoints);
	state.counters["threads"] = double(g_pThreadPool ? g_pThreadPool->NumThreads() + 1 : 1);
}
BENCHMARK(BM_BarycentricPointsFloor_Pooled)->Unit(benchmark::kMillisecond)->UseRealTime();

// How the placement grows with the surface: the same quads and types over 25 to 200 rows (125,000 to a million
// points). Time per point stays flat when every stage is linear in the points.
void BM_ComputeDetailPropsForSurfaceBySize(benchmark::State& state)
{
	const Fixture_t& full = Surface();
	const int rows = int(state.range(0));
	DetailPropGeometryGroup_t surface;
	surface.m_Types = full.surface.m_Types;
	const int corners = rows * kQuadsX * 6;
	surface.m_Positions.AddMultipleToTail(corners, full.surface.m_Positions.Base());
	surface.m_CornerAttributes.AddMultipleToTail(corners, full.surface.m_CornerAttributes.Base());
	CMaterialSampler sampler;
	DetailPropPlacementScratch_t scratch;
	int64 instances = 0;
	for (auto _ : state)
	{
		CUtlVector<DetailPropModelPoints_t> results;
		ComputeDetailPropsForSurface(7, &sampler, nullptr, surface, results, nullptr, &scratch);
		instances = 0;
		for (const DetailPropModelPoints_t& r : results)
			instances += r.m_Instances.Count();
		benchmark::DoNotOptimize(results.Base());
	}
	const int64 points = kPoints * rows / kQuadsY;
	state.counters["points"] = double(points);
	state.counters["instances"] = double(instances);
	state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_ComputeDetailPropsForSurfaceBySize)
	->Arg(25)
	->Arg(50)
	->Arg(100)
	->Arg(200)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();

// How the tiles of one set grow with its instances: 16,384 to 1,048,576 instances scattered over a square, split
// into tiles of at most 2048. The splits make about log2(n / 2048) passes, so time per instance grows with that
// logarithm and no faster.
void BM_ComputeModelTilesBySize(benchmark::State& state)
{
	const int32 count = int32(state.range(0));
	DetailPropModelInstanceSet_t source;
	CUniformRandomStreamImpl random(11);
	const uint32 identity = PackDetailPropRotation(Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
	for (int32 i = 0; i < count; ++i)
	{
		source.m_Positions.AddToTail(
			Vector(random.RandomFloat(0.0f, 8192.0f), random.RandomFloat(0.0f, 8192.0f), random.RandomFloat(0.0f, 64.0f)));
		source.m_Rotations.AddToTail(identity);
		source.m_Scales.AddToTail(1.0f);
		source.m_Words.AddToTail(0xFFFFFFFFu);
	}
	int32 tileCount = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		DetailPropModelInstanceSet_t set;
		set.m_Positions = source.m_Positions;
		set.m_Rotations = source.m_Rotations;
		set.m_Scales = source.m_Scales;
		set.m_Words = source.m_Words;
		DetailPropBounds_t bounds;
		CUtlVector<DetailPropTile_t> tiles;
		ComputeModelTilesJob_t job{&set, &bounds, &tiles};
		state.ResumeTiming();
		ComputeModelTiles(job);
		tileCount = tiles.Count();
		benchmark::DoNotOptimize(set.m_Positions.Base());
	}
	state.counters["tiles"] = double(tileCount);
	state.SetItemsProcessed(state.iterations() * int64(count));
}
BENCHMARK(BM_ComputeModelTilesBySize)
	->Arg(16384)
	->Arg(65536)
	->Arg(262144)
	->Arg(1048576)
	->Unit(benchmark::kMillisecond)
	->UseRealTime();
} // namespace
