// The document's changed-bounds dispatch for a grid of registered one-quad overlays (16 units, 40 apart) under a
// diagonal stroke of changed boxes (a 12-unit dab every 20 units corner to corner), at 16, 32 and 64 overlays a side:
// every overlay's watched box tested against every changed box (the dispatch's former form for overlays, growing
// with the cube of the side) beside the changed-box index that the overlay's bounded watch lets the dispatch use,
// and the document's own dispatch of the same boxes. Counters report overlays per second and how many were told,
// which is the same in every form; the indexed forms should stay about flat per overlay as the side grows.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/changedboxindex.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
constexpr float kWatchBenchSpacing = 40.0f;
constexpr float kWatchBenchSize = 16.0f;

enum WatchBenchForm_t
{
	WATCH_BENCH_SCAN,
	WATCH_BENCH_INDEXED,
	WATCH_BENCH_DOCUMENT,
};

struct WatchBenchScene_t
{
	std::unique_ptr<CMapDoc> m_pDoc;
	std::vector<CMapStaticOverlay*> m_Overlays;
	std::vector<BoundingBox_t> m_Stroke;

	~WatchBenchScene_t()
	{
		m_Overlays.clear();
		m_pDoc.reset();
		GetMapFileManager().RemoveAllOpenFiles();
	}
};

bool BuildWatchBenchScene(WatchBenchScene_t& scene, int side)
{
	static const bool s_bServices = StartMapDocBenchServices();
	static const std::string s_Dir = MakeBenchTempDir("quarn_overlaybounds_bench");
	static int s_nDocs = 0;
	if (!s_bServices || s_Dir.empty())
		return false;
	const std::string maps = s_Dir + "/maps" + std::to_string(++s_nDocs);
	if (::mkdir(maps.c_str(), 0700) != 0)
		return false;
	scene.m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	CMapDoc* doc = scene.m_pDoc.get();
	if (!doc->NewMap((maps + "/doc.zmap").c_str()))
		return false;
	const Vector2D uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	for (int y = 0; y < side; ++y)
	{
		for (int x = 0; x < side; ++x)
		{
			CMapStaticOverlay* overlay = CreateStaticOverlay(doc->GetFileId(), "overlay", __FILE__, __LINE__);
			if (!overlay)
				return false;
			const float lx = float(x) * kWatchBenchSpacing, ly = float(y) * kWatchBenchSpacing;
			const Vector corners[4] = {{lx, ly, 8.0f}, {lx + kWatchBenchSize, ly, 8.0f},
				{lx + kWatchBenchSize, ly + kWatchBenchSize, 8.0f}, {lx, ly + kWatchBenchSize, 8.0f}};
			CreateFaceLocalFromPoints(overlay, corners, uvs, 4, "materials/decals/bench.zmat");
			overlay->SetProjectionFar(16.0f);
			doc->AddObject(overlay, nullptr);
			scene.m_Overlays.push_back(overlay);
		}
	}
	CMapDoc::UpdateDirtyProceduralObjects(doc, false);
	CMapDoc::DispatchChangedBounds(doc);
	for (CMapStaticOverlay* overlay : scene.m_Overlays)
	{
		if (!overlay->GetBoundsWatch() || overlay->GetOverlayInstanceDataCount() != 1)
			return false;
	}
	const float span = float(side) * kWatchBenchSpacing;
	for (float t = 0.0f; t + 12.0f <= span; t += 20.0f)
	{
		BoundingBox_t box;
		box.m_vMinBounds = Vector(t, t, 0.0f);
		box.m_vMaxBounds = Vector(t + 12.0f, t + 12.0f, 12.0f);
		scene.m_Stroke.push_back(box);
	}
	return true;
}

int64 CountDirtyOverlays(const WatchBenchScene_t& scene, bool clear)
{
	int64 dirty = 0;
	for (CMapStaticOverlay* overlay : scene.m_Overlays)
	{
		CStaticOverlayInstanceData* data = overlay->GetOverlayInstanceData(0);
		dirty += data->IsDirty() ? 1 : 0;
		if (clear)
			data->SetDirty(false);
	}
	return dirty;
}

template <WatchBenchForm_t Form>
void BM_OverlayBoundsDispatch(benchmark::State& state)
{
	const int side = int(state.range(0));
	WatchBenchScene_t scene;
	if (!BuildWatchBenchScene(scene, side))
	{
		state.SkipWithError("the scene could not be built");
		return;
	}
	const std::vector<BoundingBox_t>& boxes = scene.m_Stroke;
	CountDirtyOverlays(scene, true);
	int64 told = 0;
	for (auto _ : state)
	{
		if (Form == WATCH_BENCH_DOCUMENT)
		{
			for (const BoundingBox_t& box : boxes)
				scene.m_pDoc->RecordChangedBounds(box);
			CMapDoc::DispatchChangedBounds(scene.m_pDoc.get());
		}
		else
		{
			// The dispatch's loop over its listeners, each overlay one listener with one watched region.
			CChangedBoxIndex index;
			if (Form == WATCH_BENCH_INDEXED)
				index.Build(boxes.data(), int(boxes.size()));
			for (CMapStaticOverlay* overlay : scene.m_Overlays)
			{
				IMapBoundsListener* listener = overlay->GetBoundsWatch();
				CUtlVector<MapBoundsRegion_t> regions;
				listener->GetWatchedRegions(&regions);
				for (const MapBoundsRegion_t& region : regions)
				{
					const int found = Form == WATCH_BENCH_INDEXED
						? index.FindFirst(listener, region)
						: FindFirstChangedBoxByScan(listener, region, boxes.data(), int(boxes.size()));
					if (found >= 0)
						listener->OnRegionChanged(region, boxes[size_t(found)]);
				}
			}
		}
		state.PauseTiming();
		told += CountDirtyOverlays(scene, true);
		state.ResumeTiming();
	}
	const double overlays = double(scene.m_Overlays.size());
	state.counters["overlays"] = overlays;
	state.counters["boxes"] = double(boxes.size());
	state.counters["overlays/s"] = benchmark::Counter(overlays * double(state.iterations()), benchmark::Counter::kIsRate);
	state.counters["told"] = benchmark::Counter(double(told), benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK(BM_OverlayBoundsDispatch<WATCH_BENCH_SCAN>)->Name("BM_OverlayBoundsDispatchScan")->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayBoundsDispatch<WATCH_BENCH_INDEXED>)->Name("BM_OverlayBoundsDispatchIndexed")->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayBoundsDispatch<WATCH_BENCH_DOCUMENT>)->Name("BM_OverlayBoundsDispatchDocument")->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);
