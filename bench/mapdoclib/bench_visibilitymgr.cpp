// The visibility manager's load repair on a damaged file: n hidden nodes of the map, listed each beside an entry
// that names no node (its element is missing from the file), for n = 2,000, 8,000 and 32,000. The repair drops the
// n dead entries and keeps the n live ones in order; the time per entry stays flat when the arrays are rebuilt
// once instead of closing up after every dropped entry.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
std::string g_VisibilityBenchDir;

void RemoveVisibilityBenchFiles()
{
	::rmdir(g_VisibilityBenchDir.c_str());
}

bool VisibilityBenchReady()
{
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		g_VisibilityBenchDir = MakeBenchTempDir("quarn_visibility_bench");
		if (g_VisibilityBenchDir.empty())
			return false;
		std::atexit(RemoveVisibilityBenchFiles);
		return true;
	}();
	return s_bReady;
}

void BM_LoadRepairDropsDeadEntries(benchmark::State& state)
{
	if (!VisibilityBenchReady())
		return state.SkipWithError("no services");
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap((g_VisibilityBenchDir + "/visibility.zmap").c_str()))
		return state.SkipWithError("no document");
	auto* manager = g_pDataModel->GetElement<CVisibilityMgr>(doc->GetRootElement()->m_hVisibility);
	if (!manager)
		return state.SkipWithError("no visibility manager");
	const int live = int(state.range(0));
	CUtlVector<DmElementHandle_t> handles;
	CUtlVector<int> flags;
	for (int i = 0; i < live; ++i)
	{
		CMapNode* node = CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
		if (!node)
			return state.SkipWithError("no node");
		doc->AddObject(node);
		handles.AddToTail(node->GetHandle());
		flags.AddToTail(1);
		handles.AddToTail(DMELEMENT_HANDLE_INVALID);
		flags.AddToTail(1);
	}
	CDmArrayAttributeOp<DmElementHandle_t> nodesOp(manager->CDmElement::FindAttribute("nodes"));
	CDmArrayAttributeOp<int> flagsOp(manager->CDmElement::FindAttribute("hiddenFlags"));
	for (auto _ : state)
	{
		state.PauseTiming();
		nodesOp.CopyArray(handles.Base(), handles.Count());
		flagsOp.CopyArray(flags.Base(), flags.Count());
		state.ResumeTiming();
		manager->PostLoadFromFile();
		if (manager->GetEntryCount() != live)
			return state.SkipWithError("the repair kept the wrong entries");
	}
	state.SetItemsProcessed(state.iterations() * live * 2);
}
BENCHMARK(BM_LoadRepairDropsDeadEntries)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
} // namespace
