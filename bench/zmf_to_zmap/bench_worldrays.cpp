// Rays against the world's meshes as the decal placement casts them: a map of n box meshes on a grid and one decal
// per eight boxes, each decal tracing its six 16-unit searches. A short ray should meet only the meshes near it, so
// the cost should grow with the number of rays, not with rays times meshes.
#include "../common/mapdocbenchservices.h"
#include "worldrays.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
// One axis-aligned box from its corners (corner i takes x from bit 0, y from bit 1, z from bit 2).
CMapMesh* RayBenchBox(float x, float y, float size, float height)
{
	constexpr int kFaces[6][4] = {{0, 1, 5, 4}, {1, 3, 7, 5}, {3, 2, 6, 7}, {2, 0, 4, 6}, {0, 2, 3, 1}, {4, 5, 7, 6}};
	Vector corners[8];
	for (int i = 0; i < 8; ++i)
		corners[i] = Vector(i & 1 ? x + size : x, i & 2 ? y + size : y, i & 4 ? height : 0.0f);
	CUtlVector<TexturePlanePolygon_t> polygons;
	for (const auto& face : kFaces)
	{
		TexturePlanePolygon_t& polygon = polygons[polygons.AddToTail()];
		polygon.m_Material = "materials/concrete/floor01.zmat";
		for (int corner : face)
		{
			TexturePlaneVertex_t& vertex = polygon.m_Vertices[polygon.m_Vertices.AddToTail()];
			vertex.m_vPosition = corners[corner];
			vertex.m_vTexcoord = Vector2D(0.0f, 0.0f);
		}
	}
	CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, "mesh", __FILE__, __LINE__);
	mesh->SetTileMeshFlag(false);
	mesh->ConstructFromTexturePlanePolygons(polygons, MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
	return mesh;
}

void BM_DecalSearchRays(benchmark::State& state)
{
	static const bool s_bReady = StartMapDocBenchServices();
	if (!s_bReady)
	{
		state.SkipWithError("no file system");
		return;
	}
	const int boxes = static_cast<int>(state.range(0));
	constexpr int kRow = 128;
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	doc->NewMap("bench_worldrays.zmap");
	for (int i = 0; i < boxes; ++i)
		doc->AddObject(RayBenchBox(float((i % kRow) * 80), float((i / kRow) * 80), 64.0f, 32.0f), nullptr);
	const Vector directions[] = {Vector(1, 0, 0),  Vector(-1, 0, 0), Vector(0, 1, 0),
	                             Vector(0, -1, 0), Vector(0, 0, 1),  Vector(0, 0, -1)};
	for (auto _ : state)
	{
		const CZmfWorldSurfaces surfaces(doc.get(), nullptr);
		int hits = 0;
		for (int i = 0; i < boxes; i += 8)
		{
			// Beside the box's +x face, as a decal on a wall stands.
			const Vector origin(float((i % kRow) * 80) + 72.0f, float((i / kRow) * 80) + 32.0f, 16.0f);
			for (const Vector& direction : directions)
			{
				ZmfWorldHit_t hit;
				hits += surfaces.Trace(origin, direction * 16.0f, true, hit) ? 1 : 0;
			}
		}
		benchmark::DoNotOptimize(hits);
	}
	state.SetComplexityN(boxes);
}
} // namespace

BENCHMARK(BM_DecalSearchRays)->RangeMultiplier(4)->Range(1 << 10, 1 << 14)->Unit(benchmark::kMillisecond)->Complexity();
