// The document's detail-prop object tracking at 1,000, 4,000 and 16,000 registered nodes: every node registered
// (each enters the dirty set), all marked dirty again as a reload of the prop types does, each marked dirty once more
// by a change notification, and every node removed. The dirty set is looked up per node, so the time per node stays
// flat as the count grows when the look-up does not walk the set.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/maptestnode.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_DetailPropBenchDir;

void RemoveDetailPropBenchFiles()
{
	::rmdir((g_DetailPropBenchDir + "/maps").c_str());
	::rmdir(g_DetailPropBenchDir.c_str());
}

CMapDoc* DetailPropBenchDocument()
{
	static std::unique_ptr<CMapDoc> s_pDoc = []() -> std::unique_ptr<CMapDoc> {
		if (!StartMapDocBenchServices())
			return nullptr;
		g_DetailPropBenchDir = MakeBenchTempDir("quarn_detailpropobjects_bench");
		if (g_DetailPropBenchDir.empty() || ::mkdir((g_DetailPropBenchDir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemoveDetailPropBenchFiles);
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_DetailPropBenchDir + "/maps/detailprops.zmap").c_str()))
			return nullptr;
		return doc;
	}();
	return s_pDoc.get();
}

void BM_DetailPropObjectsRegisterDirtyRemove(benchmark::State& state)
{
	CMapDoc* doc = DetailPropBenchDocument();
	CDetailPropObjectManager* objects = doc ? doc->GetDetailPropObjects() : nullptr;
	if (!objects || !objects->IsEnabled())
	{
		state.SkipWithError("no document or detail props off");
		return;
	}
	const int count = int(state.range(0));
	std::vector<CMapNode*> nodes;
	for (int i = 0; i < count; ++i)
	{
		CMapNode* node = CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
		doc->AddObject(node, nullptr);
		nodes.push_back(node);
	}
	if (nodes.empty() || !nodes.front())
	{
		state.SkipWithError("nodes not made");
		return;
	}
	for (auto _ : state)
	{
		for (CMapNode* node : nodes)
			objects->RegisterObject(node);
		objects->InvalidateAll();
		for (CMapNode* node : nodes)
			objects->MarkObjectDirty(node);
		benchmark::DoNotOptimize(objects->IsDirty(nodes.back()));
		for (CMapNode* node : nodes)
			objects->RemoveObject(node);
	}
	state.SetItemsProcessed(state.iterations() * count);
	for (CMapNode* node : nodes)
		doc->RemoveObject(node, 0);
}
BENCHMARK(BM_DetailPropObjectsRegisterDirtyRemove)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
