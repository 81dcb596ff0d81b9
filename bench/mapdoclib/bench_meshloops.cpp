// The edge loops between selected edges over one editor mesh of many separate open tubes (bands of eight quads),
// two top edges selected on each with one edge between them, at several tube counts: each tube's loop is trimmed
// to its own two edges, so the cost per tube shows whether each trim pays for the whole selection. And the loops
// through many edges of the same few loops of a grid (every other edge of a line across it, of a column of
// rings around a tube and of its border), at several grid sizes: the cost per given edge shows whether each
// edge walks its whole loop again.
#include <benchmark/benchmark.h>

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <meshutils/polygonmeshedit.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct TubeField_t
{
	CDravikPolyMesh m_Mesh;
	PolygonMeshHandleList_t m_Selected;

	explicit TubeField_t(int nTubes)
	{
		m_Mesh.SetLoadMaterials(false);
		m_Mesh.DisableRayTraceData();
		m_Mesh.EnsureStandardStreams();
		CPolygonMeshScopedEdit build(&m_Mesh, "Build", false, false);
		std::vector<VertexHandle_t> vertices(16);
		for (int t = 0; t < nTubes; ++t)
		{
			m_Mesh.AddVertices(16, vertices.data());
			Vector* pPositions = m_Mesh.m_VertexData.GetStreamValues<Vector>(
			    m_Mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
			const float ox = float(t % 64) * 4.0f, oy = float(t / 64) * 4.0f;
			for (int z = 0; z < 2; ++z)
			{
				for (int i = 0; i < 8; ++i)
				{
					const float a = float(i) * 0.78539816f;
					pPositions[m_Mesh.GetVertexDataIndex(vertices[size_t(z * 8 + i)])] =
					    Vector(ox + std::cos(a), oy + std::sin(a), float(z));
				}
			}
			for (int i = 0; i < 8; ++i)
			{
				const VertexHandle_t loop[4] = {vertices[size_t(i)], vertices[size_t((i + 1) % 8)],
				                                vertices[size_t(8 + (i + 1) % 8)], vertices[size_t(8 + i)]};
				m_Mesh.AddFace(loop, 4, nullptr, nullptr);
			}
			m_Selected.AddToTail(m_Mesh.m_Topology.FindHalfEdgeBetweenVertices(vertices[8], vertices[9]));
			m_Selected.AddToTail(m_Mesh.m_Topology.FindHalfEdgeBetweenVertices(vertices[10], vertices[11]));
		}
	}
};

void BM_SelectLoopsBetweenEdges(benchmark::State& state)
{
	const int nTubes = int(state.range(0));
	const std::unique_ptr<TubeField_t> pField = std::make_unique<TubeField_t>(nTubes);
	PolygonMeshHandleList_t out;
	for (auto _ : state)
	{
		pField->m_Mesh.SelectLoopsBetweenEdges(pField->m_Selected, out);
		benchmark::DoNotOptimize(out.Count());
	}
	if (out.Count() != 3 * nTubes)
		state.SkipWithError("unexpected selection");
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nTubes));
	state.counters["tubes"] = double(nTubes);
}
} // namespace

BENCHMARK(BM_SelectLoopsBetweenEdges)->Arg(250)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

namespace
{
// An open tube of n x n quads: n around, n along its axis. Vertex (i around, j along) is j * n + i.
struct Tube_t
{
	CDravikPolyMesh m_Mesh;
	PolygonMeshHandleList_t m_Given;

	explicit Tube_t(int n)
	{
		m_Mesh.SetLoadMaterials(false);
		m_Mesh.DisableRayTraceData();
		m_Mesh.EnsureStandardStreams();
		CPolygonMeshScopedEdit build(&m_Mesh, "Build", false, false);
		std::vector<VertexHandle_t> vertices(size_t(n) * size_t(n + 1));
		m_Mesh.AddVertices(int(vertices.size()), vertices.data());
		Vector* pPositions = m_Mesh.m_VertexData.GetStreamValues<Vector>(
		    m_Mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		const auto at = [&](int i, int j) { return vertices[size_t(j) * size_t(n) + size_t(i % n)]; };
		for (int j = 0; j <= n; ++j)
		{
			for (int i = 0; i < n; ++i)
			{
				const float a = float(i) * 6.2831853f / float(n);
				pPositions[m_Mesh.GetVertexDataIndex(at(i, j))] = Vector(64.0f * std::cos(a), 64.0f * std::sin(a), float(j));
			}
		}
		for (int j = 0; j < n; ++j)
		{
			for (int i = 0; i < n; ++i)
			{
				const VertexHandle_t quad[4] = {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)};
				m_Mesh.AddFace(quad, 4, nullptr, nullptr);
			}
		}
		const CHalfEdgeMesh& topology = m_Mesh.GetTopology();
		for (int k = 0; k + 1 < n; k += 2)
		{
			// A line along the axis (an open loop), a ring around the middle (a closed loop), the border ring.
			m_Given.AddToTail(topology.FindHalfEdgeBetweenVertices(at(0, k), at(0, k + 1)));
			m_Given.AddToTail(topology.FindHalfEdgeBetweenVertices(at(k, n / 2), at(k + 1, n / 2)));
			m_Given.AddToTail(topology.FindHalfEdgeBetweenVertices(at(k, 0), at(k + 1, 0)));
		}
	}
};

void BM_FindEdgeLoopsThroughManyEdgesOfOneLoop(benchmark::State& state)
{
	const int n = int(state.range(0));
	const std::unique_ptr<Tube_t> pTube = std::make_unique<Tube_t>(n);
	PolygonMeshHandleList_t out;
	for (auto _ : state)
	{
		pTube->m_Mesh.FindEdgeLoops(pTube->m_Given, out);
		benchmark::DoNotOptimize(out.Count());
	}
	if (out.Count() != 3 * n)
		state.SkipWithError("unexpected loops");
	state.counters["ns_per_given_edge"] = benchmark::Counter(double(state.iterations()) * double(pTube->m_Given.Count()),
	    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_FindEdgeLoopsThroughManyEdgesOfOneLoop)->RangeMultiplier(2)->Range(64, 512)->Unit(benchmark::kMicrosecond);
