// 4,096 displacement-like meshes (9 x 9 vertices, 8 x 8 quads each) laid out in square clusters of touching tiles,
// welded by MergeOpenEdgesAndMeshes, beside the floor: CollectOpenEdges over all meshes plus MergeMeshList of the
// known clusters (the mesh merges without finding the groups and without the edge merges). Goal: within 2x.
// BENCH_CLUSTER sets the cluster side in tiles (default 4: 256 clusters of 16 tiles).
// Then MergeMeshesWithSharedOpenEdges of 1,000 to 4,000 single quads along the border of one long strip listed after
// them, the quads a quad apart so that each meets only the strip: every quad joins the group that already holds the
// strip and the quads before it. Beside it, as the floor, the mesh merges of the group found; the time above the floor
// per quad stays flat when joining two groups does not move the larger one. Last, CMapMesh::MergeMesh of many one-quad
// meshes into one, one after another.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include "../common/polygonmeshdump.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/selection/meshmerge.h>
#include <meshutils/polygonmeshedit.h>

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kMeshCount = 4096;
constexpr int kGrid = 9;
constexpr float kTileSize = 64.0f;
std::string g_Dir;

int ClusterSide()
{
	static const int s_nSide = std::getenv("BENCH_CLUSTER") ? std::atoi(std::getenv("BENCH_CLUSTER")) : 4;
	return s_nSide > 0 ? s_nSide : 1;
}

void RemoveFiles()
{
	::unlink((g_Dir + "/merge.zmap").c_str());
	::rmdir(g_Dir.c_str());
}

bool Ready()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		g_Dir = MakeBenchTempDir("quarn_meshmerge_bench");
		if (!g_pFullFileSystem || g_Dir.empty())
			return false;
		std::atexit(RemoveFiles);
		return true;
	}();
	return s_bReady;
}

// One tile: a 9 x 9 grid of vertices over a 64-unit square with a gentle height field, placed by the node's origin.
void FillTile(CMapMesh* node)
{
	CDravikPolyMesh& mesh = node->GetMesh();
	mesh.SetLoadMaterials(false);
	mesh.EnsureStandardStreams();
	CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
	VertexHandle_t vertices[kGrid * kGrid];
	mesh.AddVertices(kGrid * kGrid, vertices);
	CPolygonMeshComponentData& data = mesh.GetVertexData();
	Vector* positions = data.GetStreamValues<Vector>(data.GetStreamTable().GetStandardStream(PMSA_POSITION));
	const float step = kTileSize / float(kGrid - 1);
	for (int y = 0; y < kGrid; ++y)
	{
		for (int x = 0; x < kGrid; ++x)
		{
			// The height is zero on the border so touching tiles meet exactly.
			const bool border = x == 0 || y == 0 || x == kGrid - 1 || y == kGrid - 1;
			positions[mesh.GetVertexDataIndex(vertices[y * kGrid + x])] =
				Vector(float(x) * step, float(y) * step, border ? 0.0f : float((x * 7 + y * 3) % 5));
		}
	}
	for (int y = 0; y + 1 < kGrid; ++y)
	{
		for (int x = 0; x + 1 < kGrid; ++x)
		{
			const VertexHandle_t quad[4] = {vertices[y * kGrid + x], vertices[y * kGrid + x + 1],
				vertices[(y + 1) * kGrid + x + 1], vertices[(y + 1) * kGrid + x]};
			FaceHandle_t face;
			mesh.AddFace(quad, 4, &face, nullptr);
		}
	}
}

// The tiles in input order, and the clusters they form (the groups the floor merges directly).
struct Scene_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	CUtlVector<CMapNode*> m_Meshes;
	CUtlVector<CUtlVector<CMapNode*>> m_Clusters;
};

void BuildScene(Scene_t& scene)
{
	scene.m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	scene.m_pDoc->NewMap((g_Dir + "/merge.zmap").c_str());
	const int side = ClusterSide();
	const int perCluster = side * side;
	const int clusters = kMeshCount / perCluster;
	const int clustersPerRow = 16;
	scene.m_Meshes.RemoveAll();
	scene.m_Clusters.RemoveAll();
	scene.m_Clusters.SetCount(clusters);
	for (int c = 0; c < clusters; ++c)
	{
		// Clusters lie a tile apart, so only tiles of one cluster touch.
		const Vector clusterOrigin(float(c % clustersPerRow) * kTileSize * float(side + 1),
			float(c / clustersPerRow) * kTileSize * float(side + 1), 0.0f);
		for (int t = 0; t < perCluster; ++t)
		{
			CMapMesh* node = static_cast<CMapMesh*>(g_pDataModel->GetElement<CMapNode>(
				g_pDataModel->CreateElement("CMapMesh", "tile", scene.m_pDoc->GetFileId())));
			FillTile(node);
			scene.m_pDoc->AddObject(node);
			node->SetOrigin(clusterOrigin + Vector(float(t % side) * kTileSize, float(t / side) * kTileSize, 0.0f));
			scene.m_Meshes.AddToTail(node);
			scene.m_Clusters[c].AddToTail(node);
		}
	}
}

void BM_MergeOpenEdgesAndMeshes(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	int resulting = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		Scene_t scene;
		BuildScene(scene);
		state.ResumeTiming();
		CUtlVector<CMapNode*> result;
		MergeOpenEdgesAndMeshes(*scene.m_pDoc, scene.m_Meshes, &result);
		resulting = result.Count();
		state.PauseTiming();
		// BENCH_DUMP=<file>: the whole state of the meshes built, for byte comparisons between two builds.
		if (const char* pszDump = std::getenv("BENCH_DUMP"))
		{
			if (FILE* f = std::fopen(pszDump, "wb"))
			{
				for (CMapNode* node : result)
					benchmeshdump::DumpMesh(f, static_cast<CMapMesh*>(node)->GetMesh());
				std::fclose(f);
			}
		}
		scene.m_pDoc.reset();
		state.ResumeTiming();
	}
	state.counters["meshes_in"] = kMeshCount;
	state.counters["meshes_out"] = resulting;
}

void BM_Floor_CollectOpenEdgesAndMergeKnownGroups(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	int resulting = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		Scene_t scene;
		BuildScene(scene);
		state.ResumeTiming();
		CUtlVector<OpenEdgeRecord_t> records;
		CollectOpenEdges(scene.m_Meshes.Base(), scene.m_Meshes.Count(), records);
		benchmark::DoNotOptimize(records.Base());
		CUtlVector<CMapNode*> result;
		for (const CUtlVector<CMapNode*>& cluster : scene.m_Clusters)
			MergeMeshList(*scene.m_pDoc, cluster, 0, &result);
		resulting = result.Count();
		state.PauseTiming();
		scene.m_pDoc.reset();
		state.ResumeTiming();
	}
	state.counters["meshes_in"] = kMeshCount;
	state.counters["meshes_out"] = resulting;
}
// A mesh of quads on the plane z = 0 with the given lower-left corners, each quad one unit wide and high.
CMapMesh* AddQuads(CMapDoc& doc, const std::vector<Vector>& corners)
{
	CMapMesh* node = static_cast<CMapMesh*>(
		g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapMesh", "quads", doc.GetFileId())));
	CDravikPolyMesh& mesh = node->GetMesh();
	mesh.SetLoadMaterials(false);
	mesh.EnsureStandardStreams();
	{
		CPolygonMeshScopedEdit edit(&mesh, "Build", false, false);
		std::vector<VertexHandle_t> vertices(corners.size() * 4);
		mesh.AddVertices(int(vertices.size()), vertices.data());
		CPolygonMeshComponentData& data = mesh.GetVertexData();
		Vector* positions = data.GetStreamValues<Vector>(data.GetStreamTable().GetStandardStream(PMSA_POSITION));
		for (size_t q = 0; q < corners.size(); ++q)
		{
			const Vector& c = corners[q];
			const Vector quad[4] = {c, c + Vector(1, 0, 0), c + Vector(1, 1, 0), c + Vector(0, 1, 0)};
			for (int k = 0; k < 4; ++k)
				positions[mesh.GetVertexDataIndex(vertices[q * 4 + size_t(k)])] = quad[k];
			FaceHandle_t face;
			mesh.AddFace(&vertices[q * 4], 4, &face, nullptr);
		}
	}
	doc.AddObject(node);
	return node;
}

// floor = 1: MergeMeshList of the group the step finds (the quads from the last to the first, then the strip), the
// mesh merges without finding the group.
void BM_GroupQuadsAlongOneStrip(benchmark::State& state)
{
	const bool floor = state.range(1) != 0;
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const int quads = int(state.range(0));
	int resulting = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		doc->NewMap((g_Dir + "/merge.zmap").c_str());
		CUtlVector<CMapNode*> meshes;
		std::vector<Vector> strip;
		for (int i = 0; i < quads; ++i)
		{
			meshes.AddToTail(AddQuads(*doc, {Vector(float(2 * i), 1.0f, 0.0f)}));
			strip.push_back(Vector(float(2 * i), 0.0f, 0.0f));
			strip.push_back(Vector(float(2 * i + 1), 0.0f, 0.0f));
		}
		// The strip's quads share their sides only through the welding of its own edges, which this step leaves.
		meshes.AddToTail(AddQuads(*doc, strip));
		CUtlVector<CMapNode*> result;
		if (floor)
		{
			CUtlVector<CMapNode*> group;
			for (int i = quads - 1; i >= 0; --i)
				group.AddToTail(meshes[i]);
			group.AddToTail(meshes.Tail());
			state.ResumeTiming();
			MergeMeshList(*doc, group, 0, &result);
		}
		else
		{
			state.ResumeTiming();
			MergeMeshesWithSharedOpenEdges(*doc, meshes, result);
		}
		resulting = result.Count();
		state.PauseTiming();
		doc.reset();
		state.ResumeTiming();
		if (resulting != 1)
		{
			state.SkipWithError("the quads did not end in one mesh");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * quads);
}

// CMapMesh::MergeMesh of 1,000 to 8,000 one-quad meshes into one mesh, one after another: each merge its own edit
// (shared = 0) or all inside one edit of the target, as a run of merges keeps it (shared = 1). The target grows by
// a quad per merge, so the time per quad stays flat only when a merge costs what the donor brings.
void BM_MergeQuadsOneByOne(benchmark::State& state)
{
	if (!Ready())
	{
		state.SkipWithError("no file system");
		return;
	}
	const int quads = int(state.range(0));
	const bool shared = state.range(1) != 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		doc->NewMap((g_Dir + "/merge.zmap").c_str());
		CMapMesh* target = AddQuads(*doc, {Vector(0, 0, 0)});
		std::vector<CMapMesh*> donors;
		for (int i = 0; i < quads; ++i)
			donors.push_back(AddQuads(*doc, {Vector(float(2 * (i % 128)), float(2 * (i / 128 + 1)), 0.0f)}));
		state.ResumeTiming();
		{
			std::unique_ptr<CPolygonMeshScopedEdit> edit;
			if (shared)
				edit = std::make_unique<CPolygonMeshScopedEdit>(&target->GetMesh(), "MergeRun");
			for (CMapMesh* donor : donors)
				target->MergeMesh(donor, 0);
		}
		state.PauseTiming();
		const int faces = target->GetMesh().GetFaceCount();
		doc.reset();
		state.ResumeTiming();
		if (faces != quads + 1)
		{
			state.SkipWithError("a merge was refused");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * quads);
}
} // namespace

BENCHMARK(BM_MergeOpenEdgesAndMeshes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Floor_CollectOpenEdgesAndMergeKnownGroups)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GroupQuadsAlongOneStrip)->ArgsProduct({{1000, 2000, 4000}, {0, 1}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeQuadsOneByOne)->ArgsProduct({{1000, 2000, 4000, 8000}, {0, 1}})->Unit(benchmark::kMillisecond);
