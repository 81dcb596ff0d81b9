// 10,000 box brushes made into mesh nodes the way the map conversion makes them (CreateMapMesh, the construction from
// texture-plane polygons, RemoveBadFaces, CenterPivotOnMesh), beside the floor: the same brushes built into polygon
// meshes by BuildFromFaceArrays alone from arrays made before the timing. Goal: within 3x. The same nodes from brushes
// of several layouts met in turn show what the weld costs when fewer of its layouts repeat, and one brush of growing
// side count shows how the build grows with the brush.
#include "../common/polygonmeshdump.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <meshutils/polygonmesh.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <vector>

namespace
{
constexpr int kBrushCount = 10000;
int BrushCount()
{
	static const int s_nCount = std::getenv("BENCH_BRUSHES") ? std::atoi(std::getenv("BENCH_BRUSHES")) : kBrushCount;
	return s_nCount;
}

// Heap bytes in use, to report what each built mesh keeps.
double HeapInUse()
{
	const struct mallinfo2 info = mallinfo2();
	return double(info.uordblks) + double(info.hblkhd);
}

void SetUpModel()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bReady;
}

const int kLoops[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};

Vector Corner(int brush, int i)
{
	const Vector o(float(brush % 100) * 80.0f, float(brush / 100) * 80.0f, 0.0f);
	const float s = 64.0f;
	return Vector(o.x + (i & 1 ? s : 0), o.y + (i & 2 ? s : 0), o.z + (i & 4 ? s : 0));
}

// Every brush's six sides, as the conversion hands them over. With nLayouts above one, brush b starts the corner
// loops of its first three sides at corners given by b's layout (b modulo nLayouts, in base 4), so the brushes come
// in that many layouts, one after another.
std::vector<CUtlVector<TexturePlanePolygon_t>> MakeBrushes(int nLayouts)
{
	std::vector<CUtlVector<TexturePlanePolygon_t>> brushes;
	brushes.resize(size_t(BrushCount()));
	for (int b = 0; b < BrushCount(); ++b)
	{
		const int nLayout = b % nLayouts;
		for (int f = 0; f < 6; ++f)
		{
			TexturePlanePolygon_t& side = brushes[size_t(b)][brushes[size_t(b)].AddToTail()];
			side.m_Material = f == 1 ? "materials/ground/grass.zmat" : "materials/brick/wall.zmat";
			const int nStart = f < 3 ? (nLayout >> (2 * f)) & 3 : 0;
			for (int k = 0; k < 4; ++k)
			{
				TexturePlaneVertex_t& v = side.m_Vertices[side.m_Vertices.AddToTail()];
				v.m_vPosition = Corner(b, kLoops[f][(k + nStart) % 4]);
				v.m_vTexcoord = Vector2D(v.m_vPosition.x / 128.0f, v.m_vPosition.y / 128.0f + v.m_vPosition.z / 128.0f);
			}
		}
	}
	return brushes;
}

const std::vector<CUtlVector<TexturePlanePolygon_t>>& Brushes()
{
	static const std::vector<CUtlVector<TexturePlanePolygon_t>> s_Brushes = MakeBrushes(1);
	return s_Brushes;
}

// The floor's inputs: each brush's 24 corners as their own vertices, a texture-coordinate corner stream and a
// material-index face stream.
struct FaceArrays_t
{
	CPolygonMeshComponentData m_Vertices;
	CPolygonMeshComponentData m_Corners{ComponentHandleWithListPointer_t{}, true};
	CPolygonMeshComponentData m_Faces;
	int m_Sizes[6] = {4, 4, 4, 4, 4, 4};
	int m_Indices[24];
};

const std::vector<std::unique_ptr<FaceArrays_t>>& Arrays()
{
	static const std::vector<std::unique_ptr<FaceArrays_t>> s_Arrays = [] {
		std::vector<std::unique_ptr<FaceArrays_t>> all;
		for (int b = 0; b < BrushCount(); ++b)
		{
			auto arrays = std::make_unique<FaceArrays_t>();
			const PolygonMeshStreamId_t position = arrays->m_Vertices.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
			const PolygonMeshStreamId_t texcoord = arrays->m_Corners.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
			const PolygonMeshStreamId_t material = arrays->m_Faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
			arrays->m_Vertices.SetRecordCount(24);
			arrays->m_Corners.SetRecordCount(24);
			arrays->m_Faces.SetRecordCount(6);
			const CUtlVector<TexturePlanePolygon_t>& sides = Brushes()[size_t(b)];
			for (int f = 0; f < 6; ++f)
			{
				for (int k = 0; k < 4; ++k)
				{
					const int c = f * 4 + k;
					arrays->m_Vertices.GetStreamValues<Vector>(position)[c] = sides[f].m_Vertices[k].m_vPosition;
					arrays->m_Corners.GetStreamValues<Vector2D>(texcoord)[c] = sides[f].m_Vertices[k].m_vTexcoord;
					arrays->m_Indices[c] = c;
				}
				arrays->m_Faces.GetStreamValues<int>(material)[f] = f == 1 ? 1 : 0;
			}
			all.push_back(std::move(arrays));
		}
		return all;
	}();
	return s_Arrays;
}

void BuildNodes(const std::vector<CUtlVector<TexturePlanePolygon_t>>& brushes, std::vector<CMapMesh*>& nodes)
{
	for (const CUtlVector<TexturePlanePolygon_t>& sides : brushes)
	{
		CMapMesh* mesh = CreateMapMesh(DMFILEID_INVALID, nullptr, __FILE__, __LINE__);
		mesh->GetMesh().SetLoadMaterials(false);
		mesh->ConstructFromTexturePlanePolygons(sides, MAPMESH_CONSTRUCT_BLEND | MAPMESH_CONSTRUCT_NO_MATERIAL_LOAD);
		mesh->RemoveBadFaces();
		mesh->CenterPivotOnMesh();
		nodes.push_back(mesh);
	}
}

void DestroyNodes(std::vector<CMapMesh*>& nodes)
{
	for (CMapMesh* mesh : nodes)
		g_pDataModel->DestroyElement(mesh->GetHandle());
	nodes.clear();
}

void BuildFloorMeshes(const std::vector<std::unique_ptr<FaceArrays_t>>& arrays,
	std::vector<std::unique_ptr<CPolygonMesh>>& meshes)
{
	const char* materials[2] = {"materials/brick/wall.zmat", "materials/ground/grass.zmat"};
	for (const std::unique_ptr<FaceArrays_t>& a : arrays)
	{
		auto mesh = std::make_unique<CPolygonMesh>();
		mesh->BuildFromFaceArrays(a->m_Vertices, a->m_Sizes, 6, a->m_Indices, a->m_Indices, a->m_Corners, a->m_Faces,
			materials, 2, nullptr);
		meshes.push_back(std::move(mesh));
	}
}

// Both sides first build and free one untimed round: the process's first round takes every page of its heap fresh
// from the system, and a side timed on that round alone (the nodes at 10,000 brushes, whose one iteration is long
// enough to be reported) would carry page faults the other side, run on a heap already grown, does not.
void BM_MeshNodesFromBrushes(benchmark::State& state)
{
	SetUpModel();
	const std::vector<CUtlVector<TexturePlanePolygon_t>>& brushes = Brushes();
	std::vector<CMapMesh*> nodes;
	nodes.reserve(brushes.size());
	BuildNodes(brushes, nodes);
	DestroyNodes(nodes);
	double flHeapPerNode = 0.0;
	for (auto _ : state)
	{
		const double flHeapBefore = HeapInUse();
		BuildNodes(brushes, nodes);
		state.PauseTiming();
		flHeapPerNode = (HeapInUse() - flHeapBefore) / double(brushes.size());
		if (nodes.front()->GetMesh().GetVertexCount() != 8)
			state.SkipWithError("the weld did not close the brush");
		// BENCH_DUMP=<file>: the whole state of the meshes built, for byte comparisons between two builds.
		if (const char* pszDump = std::getenv("BENCH_DUMP"))
		{
			if (FILE* f = std::fopen(pszDump, "wb"))
			{
				for (CMapMesh* mesh : nodes)
				{
					const Vector origin = mesh->GetOrigin();
					std::fwrite(&origin, sizeof(origin), 1, f);
					benchmeshdump::DumpMesh(f, mesh->GetMesh());
				}
				std::fclose(f);
			}
		}
		DestroyNodes(nodes);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(brushes.size()));
	state.counters["heap_per_mesh"] = flHeapPerNode;
}

// The nodes of brushes in several layouts met in turn (the argument), against the one layout above: the weld of a
// layout met before is repeated from its recording, which only some of the layouts keep when there are many.
void BM_MeshNodesFromBrushesOfLayouts(benchmark::State& state)
{
	SetUpModel();
	const std::vector<CUtlVector<TexturePlanePolygon_t>> brushes = MakeBrushes(int(state.range(0)));
	std::vector<CMapMesh*> nodes;
	nodes.reserve(brushes.size());
	BuildNodes(brushes, nodes);
	DestroyNodes(nodes);
	for (auto _ : state)
	{
		BuildNodes(brushes, nodes);
		state.PauseTiming();
		if (nodes.front()->GetMesh().GetVertexCount() != 8)
			state.SkipWithError("the weld did not close the brush");
		DestroyNodes(nodes);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(brushes.size()));
}

// One brush of many small sides made into a mesh node, at growing side counts: a band of n quads around a ring
// closed at both ends by fans of n triangles (3n sides, 2n + 2 vertices once welded, the two fan tips each shared by
// n sides). The time per side shows how the build grows with the brush; the weld of the fan tips, each joined one
// side at a time around a growing fan, is what grows fastest here. (A ring closed by two n-cornered sides instead
// would time the triangulation of those two sides, which grows with the square of their corner count.)
CUtlVector<TexturePlanePolygon_t> MakeManySidedBrush(int n)
{
	CUtlVector<TexturePlanePolygon_t> sides;
	auto ring = [n](int i, float z) {
		const float a = 6.2831853f * float(i % n) / float(n);
		return Vector(256.0f * std::cos(a), 256.0f * std::sin(a), z);
	};
	auto add = [&sides](const std::vector<Vector>& loop, const char* material) {
		TexturePlanePolygon_t& side = sides[sides.AddToTail()];
		side.m_Material = material;
		for (const Vector& p : loop)
		{
			TexturePlaneVertex_t& v = side.m_Vertices[side.m_Vertices.AddToTail()];
			v.m_vPosition = p;
			v.m_vTexcoord = Vector2D(p.x / 128.0f, p.y / 128.0f + p.z / 128.0f);
		}
	};
	const Vector bottom(0.0f, 0.0f, -32.0f), top(0.0f, 0.0f, 96.0f);
	for (int i = 0; i < n; ++i)
	{
		add({ring(i, 0.0f), ring(i + 1, 0.0f), ring(i + 1, 64.0f), ring(i, 64.0f)}, "materials/brick/wall.zmat");
		add({ring(i + 1, 0.0f), ring(i, 0.0f), bottom}, "materials/ground/grass.zmat");
		add({ring(i, 64.0f), ring(i + 1, 64.0f), top}, "materials/ground/grass.zmat");
	}
	return sides;
}

void BM_MeshNodeFromManySidedBrush(benchmark::State& state)
{
	SetUpModel();
	const int n = int(state.range(0));
	const std::vector<CUtlVector<TexturePlanePolygon_t>> brushes(1, MakeManySidedBrush(n));
	std::vector<CMapMesh*> nodes;
	for (auto _ : state)
	{
		BuildNodes(brushes, nodes);
		state.PauseTiming();
		if (nodes.front()->GetMesh().GetVertexCount() != 2 * n + 2 || nodes.front()->GetMesh().GetFaceCount() != 3 * n)
			state.SkipWithError("the weld did not close the brush");
		DestroyNodes(nodes);
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(3 * n));
}

void BM_Floor_BuildFromFaceArrays(benchmark::State& state)
{
	const std::vector<std::unique_ptr<FaceArrays_t>>& arrays = Arrays();
	std::vector<std::unique_ptr<CPolygonMesh>> meshes;
	meshes.reserve(arrays.size());
	BuildFloorMeshes(arrays, meshes);
	meshes.clear();
	double flHeapPerMesh = 0.0;
	for (auto _ : state)
	{
		const double flHeapBefore = HeapInUse();
		BuildFloorMeshes(arrays, meshes);
		state.PauseTiming();
		flHeapPerMesh = (HeapInUse() - flHeapBefore) / double(arrays.size());
		if (meshes.front()->GetFaceCount() != 6)
			state.SkipWithError("the build lost faces");
		meshes.clear();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * int64_t(arrays.size()));
	state.counters["heap_per_mesh"] = flHeapPerMesh;
}
} // namespace

BENCHMARK(BM_MeshNodesFromBrushes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshNodesFromBrushesOfLayouts)->Arg(4)->Arg(16)->Arg(24)->Arg(32)->Arg(48)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshNodeFromManySidedBrush)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor_BuildFromFaceArrays)->Unit(benchmark::kMillisecond);
