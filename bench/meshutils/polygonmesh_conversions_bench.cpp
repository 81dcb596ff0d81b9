// Conversions between component kinds with a count list over grids of growing size: the faces of an n x n quad
// grid to their edges and vertices, and its vertices to their edges and faces. Each result's count is found again
// in the second pass, so the cost per input should stay flat as the grid grows.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <memory>
#include <vector>

namespace
{
struct ConversionGrid_t
{
	CPolygonMesh m_Mesh;
	PolygonMeshHandleList_t m_Faces;
	PolygonMeshHandleList_t m_Vertices;
};

std::unique_ptr<ConversionGrid_t> MakeConversionGrid(int n)
{
	auto pGrid = std::make_unique<ConversionGrid_t>();
	CPolygonMesh& mesh = pGrid->m_Mesh;
	std::vector<VertexHandle_t> v(size_t((n + 1) * (n + 1)));
	mesh.AddVertices(int(v.size()), v.data());
	auto at = [&](int i, int j) { return v[size_t(j * (n + 1) + i)]; };
	for (int j = 0; j < n; ++j)
	{
		for (int i = 0; i < n; ++i)
		{
			const VertexHandle_t loop[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
			mesh.AddFace(loop, 4, nullptr, nullptr);
		}
	}
	mesh.GetTopology().GetAllFaces(pGrid->m_Faces);
	mesh.GetTopology().GetAllVertices(pGrid->m_Vertices);
	return pGrid;
}

template <class Convert>
void RunConversion(benchmark::State& state, Convert&& convert)
{
	const std::unique_ptr<ConversionGrid_t> pGrid = MakeConversionGrid(int(state.range(0)));
	PolygonMeshHandleList_t out;
	CUtlVector<int> counts;
	for (auto _ : state)
	{
		convert(*pGrid, out, counts);
		benchmark::DoNotOptimize(counts.Base());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * pGrid->m_Faces.Count());
	state.counters["results"] = double(out.Count());
}

void BM_ConvertFacesToEdgesCounted(benchmark::State& state)
{
	RunConversion(state, [](ConversionGrid_t& grid, PolygonMeshHandleList_t& out, CUtlVector<int>& counts) {
		grid.m_Mesh.ConvertFacesToEdges(grid.m_Faces.Base(), grid.m_Faces.Count(), out, &counts);
	});
}

void BM_ConvertVerticesToFacesCounted(benchmark::State& state)
{
	RunConversion(state, [](ConversionGrid_t& grid, PolygonMeshHandleList_t& out, CUtlVector<int>& counts) {
		grid.m_Mesh.ConvertVerticesToFaces(grid.m_Vertices.Base(), grid.m_Vertices.Count(), out, &counts);
	});
}

void BM_ConvertVerticesToEdgesCounted(benchmark::State& state)
{
	RunConversion(state, [](ConversionGrid_t& grid, PolygonMeshHandleList_t& out, CUtlVector<int>& counts) {
		grid.m_Mesh.ConvertVerticesToEdges(grid.m_Vertices.Base(), grid.m_Vertices.Count(), out, &counts);
	});
}
} // namespace

BENCHMARK(BM_ConvertFacesToEdgesCounted)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertVerticesToFacesCounted)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertVerticesToEdgesCounted)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
