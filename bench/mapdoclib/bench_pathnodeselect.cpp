// Every node of one path of n nodes (n = 500 to 4,000) selected one at a time through the document's selection, as
// a user adds the nodes by clicking them: each addition checks the node's validity against the set and marks the
// path's children render-dirty. The time per node shows how much each addition depends on the nodes already chosen.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/paths/mappath.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_PathSelectBenchDir;

void RemovePathSelectBenchFiles()
{
	::rmdir((g_PathSelectBenchDir + "/maps").c_str());
	::rmdir(g_PathSelectBenchDir.c_str());
}

CMapDoc* PathSelectBenchDocument()
{
	static std::unique_ptr<CMapDoc> s_pDoc = []() -> std::unique_ptr<CMapDoc> {
		if (!StartMapDocBenchServices())
			return nullptr;
		g_PathSelectBenchDir = MakeBenchTempDir("quarn_pathnodeselect_bench");
		if (g_PathSelectBenchDir.empty() || ::mkdir((g_PathSelectBenchDir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemovePathSelectBenchFiles);
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_PathSelectBenchDir + "/maps/pathselect.zmap").c_str()))
			return nullptr;
		return doc;
	}();
	return s_pDoc.get();
}

void BM_PathNodesSelectedOneAtATime(benchmark::State& state)
{
	CMapDoc* doc = PathSelectBenchDocument();
	if (!doc || !doc->GetSelection())
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = int(state.range(0));
	CMapPath* path = CreateMapPath(doc->GetFileId(), "path", __FILE__, __LINE__);
	doc->AddObject(path, nullptr);
	std::vector<CMapNode*> nodes;
	for (int i = 0; i < count; ++i)
	{
		CMapPathNode* node = CreateMapPathNode(doc->GetFileId(), "node", __FILE__, __LINE__);
		node->SetOrderKey(CPathNodeOrderKey{i});
		node->SetOrigin(Vector(32.0f * float(i), 0.0f, 0.0f));
		doc->AddObject(node, path);
		nodes.push_back(node);
	}
	for (auto _ : state)
	{
		for (CMapNode* node : nodes)
			doc->GetSelection()->SelectNode(node, SELECTION_MODE_ADD, false);
		ISelectionSet* selected = doc->GetSelection()->GetCurrentSelectionSet();
		benchmark::DoNotOptimize(selected->GetCount());
		state.counters["selected"] = double(selected->GetCount());
		state.PauseTiming();
		doc->GetSelection()->ClearSelection();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
	doc->GetSelection()->ClearSelection();
	doc->RemoveObjectDefault(path);
}
BENCHMARK(BM_PathNodesSelectedOneAtATime)->Arg(500)->Arg(1000)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);
} // namespace
