// Placing the samples of every corner of a re-cut subdivided sheet on its snapshot: n x n level-2 patches stored,
// compacted, and the n x n new corners (each shifted by a fraction of a patch) looked up. Each lookup reads the
// patches near its corner, so the cost per corner should stay flat as the sheet grows.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmeshremap.h>

#include <cmath>
#include <vector>

namespace
{
void SheetPatchPositions(float x0, float y0, Vector (&out)[9])
{
	for (int i = 0; i < 3; ++i)
	{
		for (int j = 0; j < 3; ++j)
		{
			const float x = x0 + 0.5f * float(j), y = y0 + 0.5f * float(i);
			out[i * 3 + j] = Vector(x, y, 0.25f * std::sin(x * 0.3f) * std::cos(y * 0.2f));
		}
	}
}

void BM_RemapLookupOfASheet(benchmark::State& state)
{
	const int n = int(state.range(0));
	CPolygonMeshSubdivisionRemappingData store;
	Vector positions[9];
	for (int y = 0; y < n; ++y)
	{
		for (int x = 0; x < n; ++x)
		{
			SheetPatchPositions(float(x), float(y), positions);
			store.AddPatch(2, positions);
		}
	}
	store.Compact();
	int indices[27];
	float weights[27];
	int nFound = 0;
	for (auto _ : state)
	{
		nFound = 0;
		for (int y = 0; y < n; ++y)
		{
			for (int x = 0; x < n; ++x)
			{
				SheetPatchPositions(float(x) + 0.3f, float(y) + 0.2f, positions);
				nFound += store.FindSampleWeights(2, positions, indices, weights) ? 1 : 0;
			}
		}
		benchmark::DoNotOptimize(nFound);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n * n);
	state.counters["found"] = double(nFound);
}
} // namespace

BENCHMARK(BM_RemapLookupOfASheet)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);
