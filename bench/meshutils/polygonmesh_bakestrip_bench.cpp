// Baking every face of a strip of n level-1 quads into real quads at three lengths. Every face splits edges beside
// the one open border that runs the length of the strip and collapses its inner polygon, so the cost per face shows
// whether a bake step reads the whole border or the whole mesh.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <vector>

namespace
{
void BM_BakeStripOfSubdividedQuads(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CPolygonMesh mesh;
		const PolygonMeshStreamId_t id = mesh.GetVertexData().EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		std::vector<VertexHandle_t> v(size_t(2 * (n + 1)));
		mesh.AddVertices(int(v.size()), v.data());
		for (int i = 0; i <= n; ++i)
		{
			mesh.GetVertexData().GetStreamValues<Vector>(id)[mesh.GetTopology().GetVertexRecord(v[size_t(2 * i)])->m_nData] = Vector(float(i), 0, 0);
			mesh.GetVertexData().GetStreamValues<Vector>(id)[mesh.GetTopology().GetVertexRecord(v[size_t(2 * i + 1)])->m_nData] = Vector(float(i), 1, 0);
		}
		PolygonMeshHandleList_t faces;
		for (int i = 0; i < n; ++i)
		{
			const VertexHandle_t loop[4] = {v[size_t(2 * i)], v[size_t(2 * i + 2)], v[size_t(2 * i + 3)], v[size_t(2 * i + 1)]};
			FaceHandle_t hFace;
			mesh.AddFace(loop, 4, &hFace, nullptr);
			mesh.SetFaceSubdivisionLevel(hFace, 1);
			faces.AddToTail(hFace);
		}
		state.ResumeTiming();
		mesh.BakeFaceSubdivision(faces.Base(), faces.Count(), false, nullptr, nullptr);
		benchmark::DoNotOptimize(mesh.GetFaceCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
} // namespace

BENCHMARK(BM_BakeStripOfSubdividedQuads)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
