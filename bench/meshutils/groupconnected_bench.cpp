// Grouping every edge of an n x n quad grid into connected groups, at three sizes, beside the same grouping with
// the work list scanned for every candidate (how it was done before). Both give one group of every edge; the
// scanned form grows with the square of the edge count, the grouping itself should stay near flat per edge. Then the
// edges of fans of growing size, whose centre every spoke reaches.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <memory>
#include <vector>

namespace
{
std::unique_ptr<CPolygonMesh> MakeGroupGrid(int n, PolygonMeshHandleList_t& edges)
{
	auto pMesh = std::make_unique<CPolygonMesh>();
	std::vector<VertexHandle_t> v(size_t((n + 1) * (n + 1)));
	pMesh->AddVertices(int(v.size()), v.data());
	auto at = [&](int i, int j) { return v[size_t(j * (n + 1) + i)]; };
	for (int j = 0; j < n; ++j)
	{
		for (int i = 0; i < n; ++i)
		{
			const VertexHandle_t loop[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
			pMesh->AddFace(loop, 4, nullptr, nullptr);
		}
	}
	pMesh->GetAllEdges(edges);
	return pMesh;
}

// The earlier form: the work list scanned for every neighbour.
int ScannedEdgeGroups(const CHalfEdgeMesh& t, const PolygonMeshHandleList_t& edges)
{
	PolygonMeshHandleList_t work = edges;
	auto find = [&](const EdgeHandle_t& h) {
		for (int i = 0; i < work.Count(); ++i)
		{
			if (work[i] == h)
				return i;
		}
		return -1;
	};
	auto take = [&](int i) {
		work[i] = work.Tail();
		work.RemoveMultipleFromTail(1);
	};
	PolygonMeshHandleList_t around, scratch, group;
	int nGroups = 0;
	while (!work.IsEmpty())
	{
		const EdgeHandle_t x = work[0];
		take(0);
		if (!t.IsHalfEdgeValid(x))
			continue;
		++nGroups;
		group.RemoveAll();
		group.AddToTail(x);
		for (int g = 0; g < group.Count(); ++g)
		{
			const EdgeHandle_t y = group[g];
			VertexHandle_t a, b;
			t.GetHalfEdgeVertices(y, &a, &b);
			t.GetVertexEdges(a, around, VERTEXEDGES_ALL);
			t.GetVertexEdges(b, scratch, VERTEXEDGES_ALL);
			for (const EdgeHandle_t& h : scratch)
				around.AddToTail(h);
			for (const EdgeHandle_t& z : around)
			{
				if (z == y)
					continue;
				const int nAt = find(z);
				if (nAt >= 0)
				{
					group.AddToTail(z);
					take(nAt);
				}
			}
		}
	}
	return nGroups;
}

void BM_GroupConnectedEdgesAll(benchmark::State& state)
{
	PolygonMeshHandleList_t edges;
	const std::unique_ptr<CPolygonMesh> pMesh = MakeGroupGrid(int(state.range(0)), edges);
	CUtlVector<PolygonMeshHandleList_t> groups;
	for (auto _ : state)
	{
		groups.RemoveAll();
		pMesh->GroupConnectedEdges(edges.Base(), edges.Count(), groups);
		benchmark::DoNotOptimize(groups.Base());
	}
	if (groups.Count() != 1 || groups[0].Count() != edges.Count())
		state.SkipWithError("expected one group of every edge");
	state.SetItemsProcessed(int64_t(state.iterations()) * edges.Count());
	state.counters["edges"] = double(edges.Count());
}
BENCHMARK(BM_GroupConnectedEdgesAll)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

void BM_GroupConnectedEdgesAllScanned(benchmark::State& state)
{
	PolygonMeshHandleList_t edges;
	const std::unique_ptr<CPolygonMesh> pMesh = MakeGroupGrid(int(state.range(0)), edges);
	int nGroups = 0;
	for (auto _ : state)
	{
		nGroups = ScannedEdgeGroups(pMesh->GetTopology(), edges);
		benchmark::DoNotOptimize(nGroups);
	}
	if (nGroups != 1)
		state.SkipWithError("expected one group");
	state.SetItemsProcessed(int64_t(state.iterations()) * edges.Count());
	state.counters["edges"] = double(edges.Count());
}
BENCHMARK(BM_GroupConnectedEdgesAllScanned)->Arg(32)->Arg(64)->Arg(128)->Unit(benchmark::kMillisecond);

// Every edge of a fan of n triangles (a cap whose centre has n edges) grouped: each spoke reaches its neighbours
// through the centre, so the cost per edge shows whether the centre's edges are gathered once or once per spoke.
void BM_GroupConnectedEdgesOfFan(benchmark::State& state)
{
	const int n = int(state.range(0));
	CPolygonMesh mesh;
	std::vector<VertexHandle_t> v(size_t(n + 1));
	mesh.AddVertices(int(v.size()), v.data());
	for (int i = 0; i < n; ++i)
	{
		const VertexHandle_t loop[3] = {v[0], v[size_t(1 + i)], v[size_t(1 + (i + 1) % n)]};
		mesh.AddFace(loop, 3, nullptr, nullptr);
	}
	PolygonMeshHandleList_t edges;
	mesh.GetAllEdges(edges);
	CUtlVector<PolygonMeshHandleList_t> groups;
	for (auto _ : state)
	{
		groups.RemoveAll();
		mesh.GroupConnectedEdges(edges.Base(), edges.Count(), groups);
		benchmark::DoNotOptimize(groups.Base());
	}
	if (groups.Count() != 1 || groups[0].Count() != edges.Count())
		state.SkipWithError("expected one group of every edge");
	state.SetItemsProcessed(int64_t(state.iterations()) * edges.Count());
	state.counters["edges"] = double(edges.Count());
}
BENCHMARK(BM_GroupConnectedEdgesOfFan)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
} // namespace
