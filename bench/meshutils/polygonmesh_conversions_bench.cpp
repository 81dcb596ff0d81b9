// Conversions between component kinds with a count list over grids of growing size: the faces of an n x n quad
// grid to their edges and vertices, and its vertices to their edges and faces. Each result's count is found again
// in the second pass, so the cost per input should stay flat as the grid grows. Beside them, the border of a strip
// of n quads ordered as a loop and grouped into chains, at three lengths.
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
// The border edges of a 1 x n strip of quads, in edge record order.
struct BorderStrip_t
{
	CPolygonMesh m_Mesh;
	PolygonMeshHandleList_t m_Border;
};

std::unique_ptr<BorderStrip_t> MakeBorderStrip(int n)
{
	auto pStrip = std::make_unique<BorderStrip_t>();
	CPolygonMesh& mesh = pStrip->m_Mesh;
	std::vector<VertexHandle_t> v(size_t(2 * (n + 1)));
	mesh.AddVertices(int(v.size()), v.data());
	for (int i = 0; i < n; ++i)
	{
		const VertexHandle_t loop[4] = {v[size_t(2 * i)], v[size_t(2 * i + 2)], v[size_t(2 * i + 3)], v[size_t(2 * i + 1)]};
		mesh.AddFace(loop, 4, nullptr, nullptr);
	}
	PolygonMeshHandleList_t edges;
	mesh.GetAllEdges(edges);
	const CHalfEdgeMesh& t = mesh.GetTopology();
	for (const EdgeHandle_t& e : edges)
	{
		if (!t.GetHalfEdgeFace(e).HasIndex() || !t.GetHalfEdgeFace(t.GetHalfEdgeOpposite(e)).HasIndex())
			pStrip->m_Border.AddToTail(e);
	}
	return pStrip;
}

void BM_OrderBorderAsLoop(benchmark::State& state)
{
	const std::unique_ptr<BorderStrip_t> pStrip = MakeBorderStrip(int(state.range(0)));
	std::vector<EdgeHandle_t> out(size_t(pStrip->m_Border.Count()));
	for (auto _ : state)
		benchmark::DoNotOptimize(pStrip->m_Mesh.OrderEdgesAsPathOrLoop(pStrip->m_Border.Base(), pStrip->m_Border.Count(), out.data()));
	state.SetItemsProcessed(int64_t(state.iterations()) * pStrip->m_Border.Count());
}

void BM_GroupBorderIntoChains(benchmark::State& state)
{
	const std::unique_ptr<BorderStrip_t> pStrip = MakeBorderStrip(int(state.range(0)));
	CUtlVector<PolygonMeshHandleList_t> groups;
	for (auto _ : state)
	{
		pStrip->m_Mesh.GroupOpenEdgesIntoChains(pStrip->m_Border.Base(), pStrip->m_Border.Count(), groups);
		benchmark::DoNotOptimize(groups.Base());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * pStrip->m_Border.Count());
}

// Every other border edge of the strip: one border loop holding some n runs, each its own chain. Each chain's run is
// found by walking the loop from the first listed half-edge, so the cost per chain shows whether that walk passes
// again over the runs already taken.
void BM_GroupEveryOtherBorderEdgeIntoChains(benchmark::State& state)
{
	const std::unique_ptr<BorderStrip_t> pStrip = MakeBorderStrip(int(state.range(0)));
	// Every other open half-edge along the border loop, as edges.
	const CHalfEdgeMesh& t = pStrip->m_Mesh.GetTopology();
	HalfEdgeHandle_t h = pStrip->m_Border[0];
	if (t.GetHalfEdgeFace(h).HasIndex())
		h = t.GetHalfEdgeOpposite(h);
	PolygonMeshHandleList_t selected;
	for (int i = 0; i < pStrip->m_Border.Count(); ++i, h = t.GetHalfEdgeNext(h))
	{
		if (i % 2 == 0)
			selected.AddToTail(t.GetEdgeFromHalfEdge(h));
	}
	CUtlVector<PolygonMeshHandleList_t> groups;
	for (auto _ : state)
	{
		pStrip->m_Mesh.GroupOpenEdgesIntoChains(selected.Base(), selected.Count(), groups);
		benchmark::DoNotOptimize(groups.Base());
	}
	state.counters["chains"] = double(groups.Count());
	state.SetItemsProcessed(int64_t(state.iterations()) * selected.Count());
}
} // namespace

BENCHMARK(BM_GroupEveryOtherBorderEdgeIntoChains)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderBorderAsLoop)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupBorderIntoChains)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertFacesToEdgesCounted)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertVerticesToFacesCounted)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConvertVerticesToEdgesCounted)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);
