// Texture-coordinate islands of a fan of n triangles around one centre vertex, every coordinate equal so that every
// edge is continuous and the walk crosses all of them: the cost per triangle shows whether finding the corners of an
// edge walks the whole ring around the centre. Beside it, the floor: a strip of n triangles, no vertex of more than
// six edges.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshuvislands.h>

#include <vector>

namespace
{
PolygonMeshStreamId_t BuildIslandBenchMesh(CPolygonMesh& mesh, int n, bool fan)
{
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	std::vector<VertexHandle_t> v(size_t(n + 2));
	mesh.AddVertices(int(v.size()), v.data());
	for (int i = 1; i <= n; ++i)
	{
		// The strip alternates its winding so that neighbours agree on their shared edge.
		const VertexHandle_t loop[3] = {fan ? v[0] : v[size_t(i - 1)], v[size_t(i)], v[size_t(i + 1)]};
		const VertexHandle_t flipped[3] = {loop[0], loop[2], loop[1]};
		mesh.AddFace(!fan && (i % 2 == 0) ? flipped : loop, 3, nullptr, nullptr);
	}
	return uv;
}

void GroupIslands(benchmark::State& state, bool fan)
{
	const int n = int(state.range(0));
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = BuildIslandBenchMesh(mesh, n, fan);
	if (mesh.GetTopology().GetFaceCount() != n)
	{
		state.SkipWithError("mesh not built");
		return;
	}
	CUtlVector<CUtlVector<ComponentHandleWithListPointer_t>> islands;
	for (auto _ : state)
	{
		GroupAllFacesIntoUVIslands(uv, &mesh, 0, islands);
		benchmark::DoNotOptimize(islands.Count());
	}
	if (islands.Count() != 1 || islands[0].Count() != n)
		state.SkipWithError("the triangles did not make one island");
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}

void BM_GroupUVIslandsOfAFan(benchmark::State& state)
{
	GroupIslands(state, true);
}
BENCHMARK(BM_GroupUVIslandsOfAFan)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_Floor_GroupUVIslandsOfAStrip(benchmark::State& state)
{
	GroupIslands(state, false);
}
BENCHMARK(BM_Floor_GroupUVIslandsOfAStrip)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
