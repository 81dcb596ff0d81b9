// Bytes a polygon mesh takes in a map of many meshes: n meshes made and kept (empty ones, and quads of four
// vertices and one face), the heap growth (mallinfo2, the meshes' own records included),
// divided by n. The figure should stay the same from a few hundred meshes to many thousands.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <malloc.h>

#include <memory>
#include <vector>

namespace
{
double HeapBytes()
{
	const struct mallinfo2 info = mallinfo2();
	return double(info.uordblks) + double(info.hblkhd);
}

void MakeQuad(CPolygonMesh& mesh)
{
	VertexHandle_t vertices[4];
	mesh.AddVertices(4, vertices);
	FaceHandle_t hFace;
	mesh.AddFace(vertices, 4, &hFace, nullptr);
}

void MeasureMeshes(benchmark::State& state, bool bQuad)
{
	const int nMeshes = int(state.range(0));
	double flBytes = 0.0;
	for (auto _ : state)
	{
		std::vector<std::unique_ptr<CPolygonMesh>> meshes;
		meshes.reserve(nMeshes);
		const double flBefore = HeapBytes();
		for (int i = 0; i < nMeshes; ++i)
		{
			meshes.push_back(std::make_unique<CPolygonMesh>());
			if (bQuad)
				MakeQuad(*meshes.back());
		}
		flBytes = HeapBytes() - flBefore;
		if (bQuad && meshes.back()->GetFaceCount() != 1)
			state.SkipWithError("the quad was not built");
		state.PauseTiming();
		meshes.clear();
		state.ResumeTiming();
	}
	state.counters["bytes_a_mesh"] = flBytes / nMeshes;
	state.counters["record_bytes"] = double(sizeof(CPolygonMesh));
	state.SetItemsProcessed(state.iterations() * nMeshes);
}

void BM_EmptyMeshFootprint(benchmark::State& state) { MeasureMeshes(state, false); }
void BM_QuadMeshFootprint(benchmark::State& state) { MeasureMeshes(state, true); }
} // namespace

BENCHMARK(BM_EmptyMeshFootprint)->Arg(500)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QuadMeshFootprint)->Arg(500)->Arg(4000)->Arg(32000)->Unit(benchmark::kMillisecond);
