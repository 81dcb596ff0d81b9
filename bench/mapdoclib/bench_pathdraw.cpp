// Drawing one selected spline path in a viewport: its segments (outline, line and highlight) and its node markers,
// at 64 to 4,096 nodes in one run. Every segment and every marker is a fixed amount of drawing, so the time per node
// shows whether drawing a segment or a node depends on how many nodes the path has.
#include "../common/mapnodebenchmodel.h"
#include "benchpathworld.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/paths/mappath.h>
#include <plinth0/logging.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace
{
void BM_SelectedPathDraw(benchmark::State& state)
{
	StartMapNodeBenchModel();
	const int count = int(state.range(0));
	rendertest::CScopedRenderServices services;
	CEditorOptions& options = GetEditorOptions();
	options.m_bShowHelpers = true;
	options.m_bShowGameObjectsOnly = false;
	options.m_bShowCollisionModels = false;

	const BenchPathWorld_t bench = MakeBenchPathWorld(
		count, true, [](int i) { return Vector(64.0f * float(i), 24.0f * std::sin(0.7f * float(i)), 0.0f); });
	CMapWorld* world = bench.m_pWorld;
	CMapPath* path = bench.m_pPath;
	CUtlVector<CMapPathNode*> nodes;
	path->GetPathNodes(&nodes);
	nodes[0]->SetSelected(true);

	rendertest::CTestRenderHost host;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto drawing = std::make_unique<rendertest::CTestDrawing>(&host, TOOL_SCENE_VIEW_MAIN);
		state.ResumeTiming();
		path->DrawSegments(&drawing->Context(), true, true, false);
		benchmark::DoNotOptimize(path->DrawNodes(&drawing->Context()));
		state.PauseTiming();
		drawing.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
	world->DestroyElementTree(TD_ALL);
}
BENCHMARK(BM_SelectedPathDraw)->RangeMultiplier(4)->Range(64, 4096)->Unit(benchmark::kMillisecond);
} // namespace
