// Culling gathers of small boxes over one flat floor of side x side quads, at three sizes: the first gather after an
// edit (the face-bounds index made anew), the gather that makes the triangle store, and, once it is made, the
// triangles of the touched faces from the store beside the walk it replaces (the faces collected and triangulated).
#include "../common/gridfloor.h"
#include "meshes/mapmesh_gather.h"
#include "meshes/meshfaceboundsindex.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mathlib/matrix3x4.h>
#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshtriangulate.h>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace
{
constexpr float kCell = 4.0f;
constexpr int kBoxes = 256; // one round of gathers, spread over the floor

std::unique_ptr<CDravikPolyMesh> MakeFloor(int side)
{
	auto mesh = std::make_unique<CDravikPolyMesh>();
	mesh->SetLoadMaterials(false);
	mesh->EnsureStandardStreams();
	mesh->FindOrAddMaterial("materials/dev/floor.zmat");
	{
		CPolygonMeshScopedEdit build(mesh.get(), "Build");
		AddGridFloor(*mesh, side, side, kCell);
	}
	mesh->ComputeAllNormals();
	return mesh;
}

CDravikPolyMesh& Floor(int side)
{
	static std::map<int, std::unique_ptr<CDravikPolyMesh>> s_Floors;
	std::unique_ptr<CDravikPolyMesh>& floor = s_Floors[side];
	if (!floor)
		floor = MakeFloor(side);
	return *floor;
}

// An overlay-sized box (18 x 18 units, 4.5 cells) at the i-th of kBoxes places spread over the floor.
void BoxAt(int side, int i, Vector& mins, Vector& maxs)
{
	const float extent = float(side) * kCell - 24.0f;
	const float x = 2.0f + extent * float((i * 37) % kBoxes) / float(kBoxes);
	const float y = 2.0f + extent * float((i * 101) % kBoxes) / float(kBoxes);
	mins = Vector(x, y, -9.0f);
	maxs = Vector(x + 18.0f, y + 18.0f, 25.0f);
}

matrix3x4_t IdentityTransform()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

int64 GatherOne(const CDravikPolyMesh& mesh, int side, int i)
{
	Vector mins, maxs;
	BoxAt(side, i, mins, maxs);
	CUtlVector<Vector> positions, normals;
	GatherEditorMeshGeometry(mesh, mins, maxs, MAPMESH_GATHER_CONTRIBUTES, IdentityTransform(), nullptr, positions,
		&normals, nullptr, nullptr);
	return positions.Count();
}

void SetSizeCounters(benchmark::State& state, int side, int64 corners, int64 gathers)
{
	state.counters["faces"] = double(side) * double(side);
	state.counters["corners"] = benchmark::Counter(double(corners), benchmark::Counter::kAvgIterations);
	state.SetItemsProcessed(gathers);
}

void BM_GatherFirstAfterEdit(benchmark::State& state)
{
	const int side = int(state.range(0));
	CDravikPolyMesh& mesh = Floor(side);
	int64 corners = 0, i = 0;
	for (auto _ : state)
	{
		mesh.InvalidateFaceBoundsIndex();
		corners += GatherOne(mesh, side, int(i++ % kBoxes));
	}
	SetSizeCounters(state, side, corners, state.iterations());
}

void BM_GatherThatMakesTheStore(benchmark::State& state)
{
	const int side = int(state.range(0));
	CDravikPolyMesh& mesh = Floor(side);
	int64 corners = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		mesh.InvalidateFaceBoundsIndex();
		for (int i = 0; i < MESH_GATHERS_BEFORE_TRIANGLE_STORE; ++i)
			GatherOne(mesh, side, i);
		state.ResumeTiming();
		corners += GatherOne(mesh, side, MESH_GATHERS_BEFORE_TRIANGLE_STORE);
	}
	SetSizeCounters(state, side, corners, state.iterations());
}

// The triangles of the touched faces of each box from the store, beside the walk the store replaces (the touched
// faces collected through the index and triangulated): the same corners before the gather culls them.
void TrianglesOfTheTouchedFaces(benchmark::State& state, bool bFromStore)
{
	const int side = int(state.range(0));
	CDravikPolyMesh& mesh = Floor(side);
	for (int i = 0; i <= MESH_GATHERS_BEFORE_TRIANGLE_STORE; ++i)
		GatherOne(mesh, side, i);
	if (!mesh.m_pFaceBoundsCache->GetGatherData(mesh, nullptr).m_pTriangles)
	{
		state.SkipWithError("no triangle store");
		return;
	}
	const matrix3x4_t identity = IdentityTransform();
	const uint8 mask[1] = {1};
	int64 corners = 0;
	for (auto _ : state)
	{
		for (int i = 0; i < kBoxes; ++i)
		{
			Vector mins, maxs;
			BoxAt(side, i, mins, maxs);
			CUtlVector<FaceHandle_t> faces;
			CUtlVector<Vector> positions, normals;
			if (bFromStore)
				GatherBuildFacesInBox(mesh, mask, mins, maxs, identity, faces, &positions, &normals);
			else
			{
				CollectBuildFacesInBox(mesh, mask, mins, maxs, identity, faces);
				TriangulateFacesWithAttributes(mesh, faces.Base(), faces.Count(), &positions, &normals, nullptr, nullptr);
			}
			corners += positions.Count();
		}
	}
	SetSizeCounters(state, side, corners, state.iterations() * kBoxes);
}

void BM_TrianglesFromTheStore(benchmark::State& state)
{
	TrianglesOfTheTouchedFaces(state, true);
}

void BM_TrianglesWalkingTheFaces(benchmark::State& state)
{
	TrianglesOfTheTouchedFaces(state, false);
}
} // namespace

BENCHMARK(BM_GatherFirstAfterEdit)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherThatMakesTheStore)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrianglesFromTheStore)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrianglesWalkingTheFaces)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMicrosecond);
