// Removing every face of a strip of n quads, one face after the other from one end, with the vertices left alone
// going too. Each removal opens the edges of the next quad onto one long border, so the cost per face shows whether
// a removal reads the whole border or only the corners it changes.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <vector>

namespace
{
void BuildRemovalStrip(CPolygonMesh& mesh, int n, PolygonMeshHandleList_t& faces)
{
	std::vector<VertexHandle_t> v(size_t(2 * (n + 1)));
	mesh.AddVertices(int(v.size()), v.data());
	for (int i = 0; i < n; ++i)
	{
		const VertexHandle_t loop[4] = {v[size_t(2 * i)], v[size_t(2 * i + 2)], v[size_t(2 * i + 3)], v[size_t(2 * i + 1)]};
		mesh.AddFace(loop, 4, nullptr, nullptr);
	}
	mesh.GetTopology().GetAllFaces(faces);
}

void BM_RemoveStripFacesOneByOne(benchmark::State& state)
{
	const int n = int(state.range(0));
	PolygonMeshHandleList_t faces;
	for (auto _ : state)
	{
		state.PauseTiming();
		CPolygonMesh mesh;
		BuildRemovalStrip(mesh, n, faces);
		state.ResumeTiming();
		for (const FaceHandle_t& hFace : faces)
			mesh.RemoveFace(hFace, true);
		benchmark::DoNotOptimize(mesh.GetTopology().GetVertexCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
} // namespace

BENCHMARK(BM_RemoveStripFacesOneByOne)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
