// The subdivision repair of one subdivided face of many corners (a disc cap), at several corner counts: stitching
// the patches, unifying the displacement at every corner and reconciling every edge; the patch texture
// coordinates of the same face; and its cage moved onto its displaced surface. The cost per corner shows whether
// each corner pays for the whole face.
#include <benchmark/benchmark.h>

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <meshutils/polygonmeshedit.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct Disc_t
{
	CDravikPolyMesh m_Mesh;
	FaceHandle_t m_hFace;

	explicit Disc_t(int nCorners)
	{
		m_Mesh.SetLoadMaterials(false);
		m_Mesh.DisableRayTraceData();
		m_Mesh.EnsureStandardStreams();
		CPolygonMeshScopedEdit build(&m_Mesh, "Build", false, false);
		std::vector<VertexHandle_t> vertices(static_cast<size_t>(nCorners));
		m_Mesh.AddVertices(nCorners, vertices.data());
		Vector* pPositions = m_Mesh.m_VertexData.GetStreamValues<Vector>(
		    m_Mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
		for (int i = 0; i < nCorners; ++i)
		{
			const float a = float(i) * 6.2831853f / float(nCorners);
			pPositions[m_Mesh.GetVertexDataIndex(vertices[size_t(i)])] = Vector(512.0f * std::cos(a), 512.0f * std::sin(a), 0.0f);
		}
		m_Mesh.AddFace(vertices.data(), nCorners, &m_hFace, nullptr);
		m_Mesh.SetFaceSubdivisionLevel(m_hFace, 2);
	}
};

void BM_RepairSubdivisionOfOneFace(benchmark::State& state)
{
	const int nCorners = int(state.range(0));
	const std::unique_ptr<Disc_t> pDisc = std::make_unique<Disc_t>(nCorners);
	for (auto _ : state)
	{
		pDisc->m_Mesh.RepairSubdivisionForFaces(&pDisc->m_hFace, 1, true);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * nCorners);
	state.counters["ns_per_corner"] = benchmark::Counter(double(state.iterations()) * nCorners,
	    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RepairSubdivisionOfOneFace)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMicrosecond);

// Every corner's patch texture coordinates read lines of every patch of the face.
void BM_SubdivisionTextureCoordinatesOfOneFace(benchmark::State& state)
{
	const int nCorners = int(state.range(0));
	const std::unique_ptr<Disc_t> pDisc = std::make_unique<Disc_t>(nCorners);
	for (auto _ : state)
	{
		pDisc->m_Mesh.ComputeSubdivisionTextureCoordinates(&pDisc->m_hFace, 1);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * nCorners);
	state.counters["ns_per_corner"] = benchmark::Counter(double(state.iterations()) * nCorners,
	    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SubdivisionTextureCoordinatesOfOneFace)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMicrosecond);

// Each corner's displaced patch is made from the whole face (its corner quad), so this cost grows with the square of
// the corner count; each vertex's displaced position needs the face's frame, which is made once.
void BM_AdaptOneFaceToDisplacement(benchmark::State& state)
{
	const int nCorners = int(state.range(0));
	const std::unique_ptr<Disc_t> pDisc = std::make_unique<Disc_t>(nCorners);
	for (auto _ : state)
	{
		AdaptFacesToDisplacement(&pDisc->m_Mesh, &pDisc->m_hFace, 1);
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(state.iterations() * nCorners);
	state.counters["ns_per_corner"] = benchmark::Counter(double(state.iterations()) * nCorners,
	    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AdaptOneFaceToDisplacement)->RangeMultiplier(2)->Range(32, 512)->Unit(benchmark::kMicrosecond);
} // namespace
