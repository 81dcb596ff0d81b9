// Pass 3 of 1,000 one-quad overlays on a 200,000-triangle floor (one mesh node of 100,000 quads): every overlay
// marked for re-projection, then the document's procedural update, which gathers each overlay's box from the
// document, projects, and computes normals. Beside it, the floor: the mesh utilities' projection alone of the same
// polygons onto the triangles each overlay gathers (prepared beforehand), on this thread and, as the document's
// update runs its overlays, shared out over the thread pool. Goal: within 1.5x.
#include "../common/benchtempdir.h"
#include "../common/gridfloor.h"
#include "../common/mapdocbenchservices.h"
#include "bench_overlayproject_floor.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <meshutils/polygonmeshedit.h>

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <plinth0/filesystem.h>
#include <plinth0/icvar.h>
#include <plinth0/interface.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/threadpool.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kFloorColumns = 400;
constexpr int kFloorRows = 250; // 100,000 quads, 200,000 triangles
constexpr float kFloorCell = 4.0f;
constexpr int kOverlayColumns = 40;
constexpr int kOverlayRows = 25; // 1,000 overlays
constexpr float kOverlaySpacing = 40.0f;
constexpr float kOverlaySize = 16.0f;
constexpr float kOverlayHeight = 8.0f;
constexpr float kOverlayDepth = 16.0f;

struct OverlayScene_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	std::vector<CMapStaticOverlay*> m_Overlays;
	std::string m_Dir;
	bool m_bReady = false;

	~OverlayScene_t()
	{
		m_Overlays.clear();
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
		::rmdir((m_Dir + "/maps").c_str());
		::rmdir(m_Dir.c_str());
	}
};

void BuildFloor(CDravikPolyMesh& mesh)
{
	mesh.SetLoadMaterials(false);
	mesh.EnsureStandardStreams();
	mesh.FindOrAddMaterial("materials/dev/floor.zmat");
	CPolygonMeshScopedEdit build(&mesh, "Build");
	AddGridFloor(mesh, kFloorColumns, kFloorRows, kFloorCell);
}

OverlayScene_t& Scene()
{
	// The scene's clean-up at exit frees its document and closes its files, so the services and the file manager
	// are made before it and outlive it.
	static const bool s_bServices = StartMapDocBenchServices();
	static CMapFileManager& s_Manager = GetMapFileManager();
	(void)s_Manager;
	static OverlayScene_t s_Scene;
	static const bool s_bBuilt = [] {
		if (!s_bServices)
			return false;
		s_Scene.m_Dir = MakeBenchTempDir("quarn_overlayproject_bench");
		if (!g_pFullFileSystem || s_Scene.m_Dir.empty() ||
			::mkdir((s_Scene.m_Dir + "/maps").c_str(), 0700) != 0)
			return false;
		s_Scene.m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		CMapDoc* doc = s_Scene.m_pDoc.get();
		if (!doc->NewMap((s_Scene.m_Dir + "/maps/doc.zmap").c_str()))
			return false;

		CMapMesh* floor = CreateMapMesh(doc->GetFileId(), "floor", __FILE__, __LINE__);
		if (!floor)
			return false;
		BuildFloor(floor->GetMesh());
		doc->AddObject(floor, nullptr);

		const Vector2D uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
		for (int y = 0; y < kOverlayRows; ++y)
		{
			for (int x = 0; x < kOverlayColumns; ++x)
			{
				CMapStaticOverlay* overlay = CreateStaticOverlay(doc->GetFileId(), "overlay", __FILE__, __LINE__);
				if (!overlay)
					return false;
				const float lx = 10.0f + float(x) * kOverlaySpacing, ly = 10.0f + float(y) * kOverlaySpacing;
				const Vector corners[4] = {{lx, ly, kOverlayHeight}, {lx + kOverlaySize, ly, kOverlayHeight},
					{lx + kOverlaySize, ly + kOverlaySize, kOverlayHeight}, {lx, ly + kOverlaySize, kOverlayHeight}};
				CreateFaceLocalFromPoints(overlay, corners, uvs, 4, "materials/decals/bench.zmat");
				overlay->SetProjectionFar(kOverlayDepth);
				doc->AddObject(overlay, nullptr);
				s_Scene.m_Overlays.push_back(overlay);
			}
		}
		CMapDoc::UpdateDirtyProceduralObjects(doc, false);

		// The floor's inputs: each overlay's polygon and exactly the triangles its box gathered, kept by the
		// projection while the debug variable that draws them is on.
		auto* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
		if (!store)
			return false;
		g_pCVar = store;
		GetConVarRegistrar().Register(0);
		store->SetConVarValueFromText(store->FindConVar("dravik_draw_overlay_triangles_in_box"), "1");
		for (CMapStaticOverlay* overlay : s_Scene.m_Overlays)
			overlay->Reproject();
		CMapDoc::UpdateDirtyProceduralObjects(doc, false);
		store->SetConVarValueFromText(store->FindConVar("dravik_draw_overlay_triangles_in_box"), "0");
		for (CMapStaticOverlay* overlay : s_Scene.m_Overlays)
		{
			const CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
			if (!data || data->GetGroupCount() != 1 || data->GetGroup(0)->m_Positions.IsEmpty())
				return false;
			const CTriangulatedPolygon& polygon = data->GetGroup(0)->m_Polygons[0];
			OverlayFloorAddCase(polygon.m_Points.Base(), polygon.m_UVs.Base(), polygon.m_Points.Count(),
				data->GetBoxTriangles());
		}
		return true;
	}();
	s_Scene.m_bReady = s_bBuilt;
	return s_Scene;
}

void BM_OverlayPassThree(benchmark::State& state)
{
	OverlayScene_t& scene = Scene();
	if (!scene.m_bReady)
	{
		state.SkipWithError("the scene could not be built");
		return;
	}
	int64 vertices = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		for (CMapStaticOverlay* overlay : scene.m_Overlays)
			overlay->Reproject();
		state.ResumeTiming();
		CMapDoc::UpdateDirtyProceduralObjects(scene.m_pDoc.get(), false);
		state.PauseTiming();
		for (CMapStaticOverlay* overlay : scene.m_Overlays)
			vertices += overlay->GetOverlayInstanceData(0)->GetGroup(0)->m_Positions.Count();
		state.ResumeTiming();
	}
	state.counters["overlays"] = double(scene.m_Overlays.size());
	state.counters["vertices"] = benchmark::Counter(double(vertices), benchmark::Counter::kAvgIterations);
}

// The projection alone, on this thread or shared out over the pool (first checked to give the one-thread positions).
void OverlayProjectionFloor(benchmark::State& state, bool bPooled)
{
	if (!Scene().m_bReady)
	{
		state.SkipWithError("the scene could not be built");
		return;
	}
	if (bPooled && !OverlayFloorPooledMatchesOneThread(kOverlayDepth))
	{
		state.SkipWithError("the pooled projection differs from the one-thread projection");
		return;
	}
	int64 vertices = 0;
	for (auto _ : state)
		vertices += bPooled ? OverlayFloorProjectAllPooled(kOverlayDepth) : OverlayFloorProjectAll(kOverlayDepth);
	state.counters["overlays"] = double(OverlayFloorCaseCount());
	state.counters["vertices"] = benchmark::Counter(double(vertices), benchmark::Counter::kAvgIterations);
	if (bPooled)
		state.counters["threads"] = double(g_pThreadPool ? g_pThreadPool->NumThreads() + 1 : 1);
}

void BM_OverlayProjectionFloor(benchmark::State& state)
{
	OverlayProjectionFloor(state, false);
}

void BM_OverlayProjectionFloor_Pooled(benchmark::State& state)
{
	OverlayProjectionFloor(state, true);
}
} // namespace

BENCHMARK(BM_OverlayProjectionFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayProjectionFloor_Pooled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OverlayPassThree)->Unit(benchmark::kMillisecond);
