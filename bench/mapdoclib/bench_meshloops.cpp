// The edge loops between selected edges over one editor mesh of many separate open tubes (bands of eight quads),
// two top edges selected on each with one edge between them, at several tube counts: each tube's loop is trimmed
// to its own two edges, so the cost per tube shows whether each trim pays for the whole selection.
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
