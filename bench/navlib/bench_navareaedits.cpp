// Destroying areas of a loaded mesh one at a time, at several mesh sizes, with and without ladders: each destruction
// takes the area out of its neighbours' lists, the grid, the id table and the ladders that end on it. With one ladder
// per 20 areas the mesh finds those ladders in its record of the ladders at each area (made once, at the first
// destruction, which is not timed), so the time per destruction stays flat as the mesh grows; looking at every
// ladder's seven links made it grow with the mesh.
#include <navlib/nav_mesh.h>

#include <navtestsupport/navfilewriter.h>

#include <benchmark/benchmark.h>

#include <map>
#include <utility>
#include <string>

namespace
{
constexpr int kDestroyed = 1000;

// A grid of that many areas, with one ladder per 20 areas or none.
const std::string& GridFile(int areas, bool bLadders)
{
	static std::map<std::pair<int, bool>, std::string> s_Files;
	std::string& bytes = s_Files[{areas, bLadders}];
	if (bytes.empty())
		bytes = navtest::WriteNavFile(navtest::MakeGridFile(areas, bLadders ? areas / 20 : 0));
	return bytes;
}

// kDestroyed areas from the middle of the list of a mesh of range(0) areas, with ladders when range(1) is 1; the
// load and one destruction before the timed ones are left out of the time.
void BM_DestroyAreas(benchmark::State& state)
{
	const int areas = int(state.range(0));
	const std::string& bytes = GridFile(areas, state.range(1) != 0);
	CNavMesh mesh;
	for (auto _ : state)
	{
		state.PauseTiming();
		if (mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())) != CNavMesh::LOAD_OK)
			state.SkipWithError("load failed");
		// The first destruction moves the id lookup into the hash table, once per mesh; it is left out too.
		mesh.DestroyArea(mesh.GetArea(0));
		state.ResumeTiming();
		for (int i = 0; i < kDestroyed; ++i)
			mesh.DestroyArea(mesh.GetArea(areas / 2));
		benchmark::DoNotOptimize(mesh.GetAreaCount());
	}
	state.SetItemsProcessed(state.iterations() * kDestroyed);
}
BENCHMARK(BM_DestroyAreas)
	->ArgNames({"areas", "ladders"})
	->ArgsProduct({{5000, 20000, 80000}, {0, 1}})
	->Unit(benchmark::kMillisecond)
	// Each iteration loads the mesh untimed, which takes far longer than the timed part: a short minimum keeps the
	// run to seconds.
	->MinTime(0.05);

// The post-load checks alone (connection validation, then portals and pruning) over a loaded mesh of range(0)
// areas: both visit each connection a fixed number of times.
void BM_ConnectionChecks(benchmark::State& state)
{
	const int areas = int(state.range(0));
	const std::string& bytes = GridFile(areas, false);
	CNavMesh mesh;
	if (mesh.LoadNavMesh(bytes.data(), uint32(bytes.size())) != CNavMesh::LOAD_OK)
		state.SkipWithError("load failed");
	for (auto _ : state)
	{
		mesh.ValidateConnections();
		mesh.ComputePortalsAndPruneOverlaps();
	}
	state.SetItemsProcessed(state.iterations() * areas);
}
BENCHMARK(BM_ConnectionChecks)->ArgName("areas")->Arg(5000)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
} // namespace
