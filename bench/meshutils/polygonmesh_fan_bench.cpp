// A fan of n triangles around one centre vertex, open between its first and last rim vertex: building it face by
// face with AddFace, and removing its centre vertex. The centre's valence grows with n, so the cost per triangle
// shows whether either step walks the whole ring around the centre for every triangle.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <vector>

namespace
{
void BuildBenchFan(CPolygonMesh& mesh, int n, VertexHandle_t& hCentre)
{
	std::vector<VertexHandle_t> v(size_t(n + 2));
	mesh.AddVertices(int(v.size()), v.data());
	hCentre = v[0];
	for (int i = 1; i <= n; ++i)
	{
		const VertexHandle_t loop[3] = {v[0], v[size_t(i)], v[size_t(i + 1)]};
		mesh.AddFace(loop, 3, nullptr, nullptr);
	}
}

void BM_BuildFanByAddFace(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
	{
		CPolygonMesh mesh;
		VertexHandle_t hCentre;
		BuildBenchFan(mesh, n, hCentre);
		if (mesh.GetTopology().GetFaceCount() != n)
		{
			state.SkipWithError("fan not built");
			return;
		}
		benchmark::DoNotOptimize(mesh.GetTopology().GetFaceCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_RemoveFanCentreVertex(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CPolygonMesh mesh;
		VertexHandle_t hCentre;
		BuildBenchFan(mesh, n, hCentre);
		state.ResumeTiming();
		mesh.RemoveVertex(hCentre, true);
		if (mesh.GetTopology().GetFaceCount() != 0)
		{
			state.SkipWithError("fan faces left");
			return;
		}
		benchmark::DoNotOptimize(mesh.GetTopology().GetVertexCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
} // namespace

BENCHMARK(BM_BuildFanByAddFace)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveFanCentreVertex)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
