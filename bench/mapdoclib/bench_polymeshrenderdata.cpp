// Rebuilding the render data of a 200 x 200 quad mesh (position, texture coordinate and normal streams, one
// material) on the display-less render device, shown flat and with every face at level 1, against floors measured in
// the same run: the same faces triangulated by TriangulatePolygon with their positions copied out, and for level 1
// the mesh utilities' own triangulation of the subdivided faces with positions. The flat rebuild also runs without a
// render device, which shows what the device's in-memory buffers cost.
#include "../common/gridfloor.h"

#include <benchmark/benchmark.h>

#include <mapdoclib/render/polygonmeshrenderdata.h>

#include <rendertestsupport/renderservicesfixture.h>
#include <toolrenderutils/renderservices.h>

#include <mathlib/geometryqueries.h>
#include <meshutils/polygonmesh.h>
#include <meshutils/polygonmeshtriangulate.h>
#include <meshutils/triangulatepolygon.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kSide = 200;

struct Grid_t
{
	CPolygonMesh m_Mesh;
	std::vector<FaceHandle_t> m_Faces;

	explicit Grid_t(int level)
	{
		CPolygonMesh& mesh = m_Mesh;
		mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		const PolygonMeshStreamId_t normal = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
		mesh.FindOrAddMaterial("materials/bench.zmat");
		m_Faces.reserve(size_t(kSide) * kSide);
		AddGridFloor(mesh, kSide, kSide, 16.0f, &m_Faces);
		Vector2D* uvs = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv);
		Vector* normals = mesh.m_FaceVertexData.GetStreamValues<Vector>(normal);
		for (int i = 0; i < mesh.m_FaceVertexData.GetElementCount(); ++i)
		{
			uvs[i] = Vector2D(float(i % 7) * 0.125f, float(i % 5) * 0.25f);
			normals[i] = Vector(0.0f, 0.0f, 1.0f);
		}
		for (const FaceHandle_t& face : m_Faces)
		{
			if (level > 0)
				mesh.SetFaceSubdivisionLevel(face, level);
		}
	}
};

struct Services_t
{
	rendertest::CScopedRenderServices m_Services;
	rendertest::CTestMaterial m_Material{"materials/bench.zmat"};

	Services_t()
	{
		m_Services.Materials().AddMaterial(m_Material.Get());
		m_Services.Materials().SetInputSignature(m_Material.Get(), {rendertest::MakeSignatureEntry("posxyz", "POSITION", 0),
			rendertest::MakeSignatureEntry("uv", "TEXCOORD", 0), rendertest::MakeSignatureEntry("normal", "NORMAL", 0)});
	}
};

Services_t& Services()
{
	static Services_t s_Services;
	return s_Services;
}

void RunUpdate(benchmark::State& state, int level)
{
	Services_t& services = Services();
	if (!services.m_Services.Device())
	{
		state.SkipWithError("no render device");
		return;
	}
	Grid_t grid(level);
	CPolygonMeshRenderData data;
	const ResourceHandle_t materials[1] = {services.m_Material.Get()};
	const int32 flags[1] = {0};
	const int setting = level > 0 ? 0 : -1;
	if (data.Update(&grid.m_Mesh, materials, flags, 1, -1, setting, nullptr) != kSide * kSide)
	{
		state.SkipWithError("the grid did not build");
		return;
	}
	for (auto _ : state)
	{
		// Changed vertex data: the groups stay, every buffer is built again.
		grid.m_Mesh.m_VertexData.BumpChangeCounters(1);
		benchmark::DoNotOptimize(data.Update(&grid.m_Mesh, materials, flags, 1, -1, setting, nullptr));
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.m_Faces.size()));
	state.counters["vertices"] = double(data.GetAuxVertexCount());
}

void BM_UpdateDisplayOff(benchmark::State& state)
{
	RunUpdate(state, 0);
}

void BM_UpdateLevelOne(benchmark::State& state)
{
	RunUpdate(state, 1);
}

void BM_UpdateDisplayOffNoDevice(benchmark::State& state)
{
	Services();
	IRenderDevice* device = GetRenderDevice();
	SetRenderDevice(nullptr);
	RunUpdate(state, 0);
	SetRenderDevice(device);
}
BENCHMARK(BM_UpdateDisplayOffNoDevice)->Unit(benchmark::kMillisecond);

// Floor: every face's corners gathered, its normal computed, TriangulatePolygon, and the positions copied out.
void BM_TriangulateAndCopyFloor(benchmark::State& state)
{
	Grid_t grid(0);
	const CPolygonMesh& mesh = grid.m_Mesh;
	std::vector<Vector> out;
	out.reserve(grid.m_Faces.size() * 4);
	std::vector<int32> indices(16);
	const Vector* positions = mesh.m_VertexData.GetStreamValues<Vector>(
		mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION));
	for (auto _ : state)
	{
		out.clear();
		int total = 0;
		for (const FaceHandle_t& face : grid.m_Faces)
		{
			Vector corners[4];
			HalfEdgeHandle_t h = mesh.GetFaceFirstHalfEdge(face);
			for (int i = 0; i < 4; ++i, h = mesh.GetHalfEdgeNext(h))
				corners[i] = positions[mesh.GetVertexDataIndex(mesh.GetHalfEdgeVertex(h))];
			Vector normal;
			float plane;
			PolygonNormalAndArea(corners, 4, normal, plane);
			total += TriangulatePolygon(corners, 4, normal, indices.data(), int(indices.size()));
			out.insert(out.end(), corners, corners + 4);
		}
		benchmark::DoNotOptimize(total);
		benchmark::DoNotOptimize(out.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.m_Faces.size()));
}

// Floor of level 1: the mesh utilities' triangulation of the subdivided faces with their positions.
void BM_TriangulateSubdividedFloor(benchmark::State& state)
{
	Grid_t grid(1);
	CUtlVector<Vector> positions;
	CUtlVector<int32> indices;
	for (auto _ : state)
	{
		const int n = TriangulateFaces(grid.m_Mesh, TRIANGULATE_HONOUR_SUBDIVISION, grid.m_Faces.data(),
			int(grid.m_Faces.size()), &positions, &indices, nullptr, nullptr, nullptr, nullptr);
		benchmark::DoNotOptimize(n);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(grid.m_Faces.size()));
}
} // namespace

BENCHMARK(BM_TriangulateAndCopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateDisplayOff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TriangulateSubdividedFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdateLevelOne)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
