// One face of n corners (the outline of a large cap or a traced hole, as old maps hold them) built from face arrays,
// and the same face removed again. The cost per corner shows whether gathering the loop, linking its new edges or
// walking its ring reads the whole ring once per corner.
#include <benchmark/benchmark.h>

#include <meshutils/polygonmesh.h>

#include <cmath>
#include <vector>

namespace
{
struct Ngon_t
{
	CPolygonMeshComponentData m_Vertices;
	CPolygonMeshComponentData m_Corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData m_Faces;
	std::vector<int> m_VertexIndices;
	std::vector<int> m_CornerIndices;
	int m_nSize = 0;

	explicit Ngon_t(int n)
	{
		const PolygonMeshStreamId_t idPosition = m_Vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		m_Corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		for (int i = 0; i < n; ++i)
		{
			const int nVertex = m_Vertices.AppendElement(ComponentHandleWithListPointer_t{});
			const float a = 6.2831853f * float(i) / float(n);
			m_Vertices.GetStreamValues<Vector>(idPosition)[nVertex] = Vector(std::cos(a) * 1024.0f, std::sin(a) * 1024.0f, 0.0f);
			m_VertexIndices.push_back(nVertex);
			m_CornerIndices.push_back(m_Corners.AddFaceVertexElement(ComponentHandleWithListPointer_t{}));
		}
		m_Faces.AppendElement(ComponentHandleWithListPointer_t{});
		m_nSize = n;
	}

	int Build(CPolygonMesh& mesh) const
	{
		return mesh.BuildFromFaceArrays(m_Vertices, &m_nSize, 1, m_VertexIndices.data(), m_CornerIndices.data(), m_Corners, m_Faces,
			nullptr, 0, nullptr);
	}
};

void BM_BuildNgonFromFaceArrays(benchmark::State& state)
{
	const Ngon_t input(int(state.range(0)));
	for (auto _ : state)
	{
		CPolygonMesh mesh;
		benchmark::DoNotOptimize(input.Build(mesh));
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_RemoveNgon(benchmark::State& state)
{
	const Ngon_t input(int(state.range(0)));
	PolygonMeshHandleList_t faces;
	for (auto _ : state)
	{
		state.PauseTiming();
		CPolygonMesh mesh;
		input.Build(mesh);
		mesh.GetTopology().GetAllFaces(faces);
		state.ResumeTiming();
		mesh.RemoveFace(faces[0], true);
		benchmark::DoNotOptimize(mesh.GetTopology().GetVertexCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
} // namespace

BENCHMARK(BM_BuildNgonFromFaceArrays)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveNgon)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);
