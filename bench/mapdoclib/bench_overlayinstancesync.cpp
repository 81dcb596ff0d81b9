// An overlay's per-path states brought in line with the paths through which it is seen, for one overlay in a map
// shown by 256, 1,024 and 4,096 instances placed in the world (nothing changes between runs, the common case when
// an edit near one instance queues the overlay). The pairwise match of states and paths (each state looked for
// among the paths, each path among the states: the former form, growing with the square of the count) beside the
// overlay's own SyncInstanceData, both after the same walk for the paths, and that walk alone as the floor. Last,
// the overlay's watched boxes, one per path, as the document's changed-bounds dispatch lists them at every
// dispatch. As the count grows the counter "paths/s" stays about flat for the walk and the watched boxes, falls with
// the log of the count for SyncInstanceData (it sorts by hash) and with the count for the pairwise match.
// Then the bake's side, for 256 to 16,384 instances: every placement's baked-lighting target asks the overlay for its
// state (its vertex positions), beside the same look-up by a walk of the states (the former form, growing with the
// square of the count) and, as the floor, each state read directly. "targets/s" stays about flat for the targets
// and the floor, and falls with the count for the walk.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/bake/bakedlightingtarget.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/overlays/mapstaticoverlay.h>
#include <mapdoclib/overlays/staticoverlayinstancedata.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
CMapNode* MakeNode(const CMapClassInfo& info)
{
	return info.CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
}

struct SyncBenchScene_t
{
	CMapWorld* m_pWorld = nullptr;
	CMapStaticOverlay* m_pOverlay = nullptr;
};

// A map holding the overlay, shown by count instances in the world.
bool BuildSyncBenchScene(SyncBenchScene_t& scene, int count)
{
	static const bool s_bReady = StartMapDocBenchServices() && !MakeBenchTempDir("quarn_overlaysync_bench").empty();
	if (!s_bReady)
		return false;
	scene.m_pWorld =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	if (!scene.m_pWorld)
		return false;
	CMapNode::InitWorldIdentity(scene.m_pWorld, nullptr);
	CMapNode* target = MakeNode(CMapEntityIONode::GetClassInfo());
	scene.m_pOverlay = CreateStaticOverlay(DMFILEID_INVALID, "overlay", __FILE__, __LINE__);
	if (!target || !scene.m_pOverlay)
		return false;
	target->AddChild(scene.m_pOverlay);
	scene.m_pWorld->AddChild(target);
	for (int i = 0; i < count; ++i)
	{
		auto* instance = static_cast<CMapInstance*>(MakeNode(CMapInstance::GetClassInfo()));
		scene.m_pWorld->AddChild(instance);
		instance->SetTarget(target, false);
	}
	scene.m_pOverlay->SyncInstanceData();
	return scene.m_pOverlay->GetOverlayInstanceDataCount() >= count;
}

// The former match: every state against the paths, then every path against the states.
bool PairwiseSync(const CMapStaticOverlay* overlay)
{
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(overlay, &paths, 2);
	bool changed = false;
	for (int i = 0; i < overlay->GetOverlayInstanceDataCount(); ++i)
	{
		bool seen = false;
		for (const CMapInstancePath& path : paths)
		{
			if (path == overlay->GetOverlayInstanceData(i)->GetInstancePath())
			{
				seen = true;
				break;
			}
		}
		changed |= !seen;
	}
	for (const CMapInstancePath& path : paths)
		changed |= overlay->FindOverlayInstanceData(path) == nullptr;
	return changed;
}

enum SyncBenchForm_t
{
	SYNC_BENCH_WALK,
	SYNC_BENCH_PAIRWISE,
	SYNC_BENCH_SYNC,
	SYNC_BENCH_WATCHED,
};

// The floor: the walk for the paths alone.
bool WalkOnly(const CMapStaticOverlay* overlay)
{
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(overlay, &paths, 2);
	return paths.Count() != overlay->GetOverlayInstanceDataCount();
}

// What the changed-bounds dispatch asks of the overlay each time: one watched box per path, placed through it.
bool ListWatchedBounds(CMapStaticOverlay* overlay)
{
	CUtlVector<WatchedBoundsRecord_t> records;
	overlay->GetWatchedBounds(&records);
	return records.Count() != overlay->GetOverlayInstanceDataCount();
}

template <SyncBenchForm_t Form>
void BM_OverlayInstanceSync(benchmark::State& state)
{
	SyncBenchScene_t scene;
	if (!BuildSyncBenchScene(scene, int(state.range(0))))
	{
		state.SkipWithError("the scene could not be built");
		return;
	}
	int64 changed = 0;
	for (auto _ : state)
	{
		const bool any = Form == SYNC_BENCH_WALK ? WalkOnly(scene.m_pOverlay)
			: Form == SYNC_BENCH_PAIRWISE       ? PairwiseSync(scene.m_pOverlay)
			: Form == SYNC_BENCH_WATCHED        ? ListWatchedBounds(scene.m_pOverlay)
												: scene.m_pOverlay->SyncInstanceData();
		changed += any ? 1 : 0;
		benchmark::DoNotOptimize(any);
	}
	const double paths = double(scene.m_pOverlay->GetOverlayInstanceDataCount());
	state.counters["paths"] = paths;
	state.counters["paths/s"] = benchmark::Counter(paths * double(state.iterations()), benchmark::Counter::kIsRate);
	state.counters["changed"] = benchmark::Counter(double(changed), benchmark::Counter::kAvgIterations);
}

enum TargetBenchForm_t
{
	TARGET_BENCH_STATES,
	TARGET_BENCH_WALK,
	TARGET_BENCH_TARGETS,
};

// The former look-up: the first state, in list order, whose path equals the one asked for.
const CStaticOverlayInstanceData* WalkForState(const CMapStaticOverlay* overlay, const CMapInstancePath& path)
{
	for (int i = 0; i < overlay->GetOverlayInstanceDataCount(); ++i)
	{
		if (overlay->GetOverlayInstanceData(i)->GetInstancePath() == path)
			return overlay->GetOverlayInstanceData(i);
	}
	return nullptr;
}

template <TargetBenchForm_t Form>
void BM_OverlayBakeTargets(benchmark::State& state)
{
	SyncBenchScene_t scene;
	if (!BuildSyncBenchScene(scene, int(state.range(0))))
	{
		state.SkipWithError("the scene could not be built");
		return;
	}
	// One target per placement, made once, as the bake's gather makes them.
	std::vector<CBakedLightingTarget> targets(size_t(scene.m_pOverlay->GetOverlayInstanceDataCount()));
	for (size_t i = 0; i < targets.size(); ++i)
	{
		if (!targets[i].Init(scene.m_pOverlay, scene.m_pOverlay->GetOverlayInstanceData(int(i))->GetInstancePath()))
		{
			state.SkipWithError("the overlay is no baked-lighting target");
			return;
		}
	}
	CUtlVector<Vector> positions;
	int64 found = 0;
	for (auto _ : state)
	{
		for (size_t i = 0; i < targets.size(); ++i)
		{
			positions.RemoveAll();
			if (Form == TARGET_BENCH_TARGETS)
			{
				targets[i].GetOperations().GetVertexPositions(targets[i], &positions);
				continue;
			}
			const CStaticOverlayInstanceData* data = Form == TARGET_BENCH_WALK
				? WalkForState(scene.m_pOverlay, targets[i].GetInstancePath())
				: scene.m_pOverlay->GetOverlayInstanceData(int(i));
			if (data)
			{
				data->CollectTriangles(&positions, nullptr);
				found += 1;
			}
		}
		benchmark::DoNotOptimize(positions.Base());
	}
	const double count = double(targets.size());
	state.counters["targets"] = count;
	state.counters["targets/s"] = benchmark::Counter(count * double(state.iterations()), benchmark::Counter::kIsRate);
	// The kind's operation tells nothing of what it found (the states have no surface yet); the other forms do.
	if (Form != TARGET_BENCH_TARGETS)
		state.counters["found"] = benchmark::Counter(double(found), benchmark::Counter::kAvgIterations);
}
} // namespace

BENCHMARK(BM_OverlayBakeTargets<TARGET_BENCH_STATES>)->Name("BM_OverlayBakeTargetStatesRead")->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayBakeTargets<TARGET_BENCH_WALK>)->Name("BM_OverlayBakeTargetsByWalk")->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayBakeTargets<TARGET_BENCH_TARGETS>)->Name("BM_OverlayBakeTargets")->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayInstanceSync<SYNC_BENCH_WALK>)->Name("BM_OverlayInstancePathWalk")->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayInstanceSync<SYNC_BENCH_PAIRWISE>)->Name("BM_OverlayInstanceSyncPairwise")->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayInstanceSync<SYNC_BENCH_SYNC>)->Name("BM_OverlayInstanceSync")->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OverlayInstanceSync<SYNC_BENCH_WATCHED>)->Name("BM_OverlayWatchedBounds")->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
