// The document's detail-prop object tracking at 1,000, 4,000 and 16,000 registered nodes: every node registered
// (each enters the dirty set), all marked dirty again as a reload of the prop types does, each marked dirty once more
// by a change notification, and every node removed. The dirty set is looked up per node, so the time per node stays
// flat as the count grows when the look-up does not walk the set.
// Also one tracked node of a group that 250 to 4,000 instances show, under a live edit so that each update moves its
// props along: every update matches the node's instance paths with those its props were built for, so the time per
// path stays flat when the match does not compare every path with every other.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodefactory.h>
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

int32 LiveEditState(const CMapNode*)
{
	return 1;
}

void BM_DetailPropObjectSeenThroughManyInstances(benchmark::State& state)
{
	// A document of its own, gone before the program ends: instances let go of their maps while it closes.
	std::unique_ptr<CMapDoc> ownDoc;
	if (DetailPropBenchDocument())
	{
		ownDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!ownDoc->NewMap((g_DetailPropBenchDir + "/maps/instances.zmap").c_str()))
			ownDoc.reset();
	}
	CMapDoc* doc = ownDoc.get();
	CDetailPropObjectManager* objects = doc ? doc->GetDetailPropObjects() : nullptr;
	if (!objects || !objects->IsEnabled())
	{
		state.SkipWithError("no document or detail props off");
		return;
	}
	const int count = int(state.range(0));
	CMapGroup* group = CreateMapGroup(doc->GetFileId(), "", __FILE__, __LINE__);
	doc->AddObject(group);
	CMapNode* node = CMapTestNode::GetClassInfo().CreateNode(doc->GetFileId(), __FILE__, __LINE__);
	doc->AddObject(node, group);
	for (int i = 0; i < count; ++i)
	{
		auto* instance = dynamic_cast<CMapInstance*>(
			CreateMapNodeElement(CMapInstance::GetStaticTypeSymbol(), "", doc->GetFileId(), __FILE__, __LINE__));
		instance->SetOrigin(Vector(float(i) * 256.0f, 0.0f, 0.0f));
		doc->AddObject(instance);
		instance->SetTarget(group);
	}
	CUtlVector<CMapInstancePath> paths;
	CMapNode::GetInstancePaths(node, &paths, 2);
	if (paths.Count() != count)
	{
		state.SkipWithError("the node is not seen through every instance");
		return;
	}
	SetDetailPropEditOverrideQuery(&LiveEditState);
	objects->RegisterObject(node);
	objects->UpdateDirtyObjects();
	for (auto _ : state)
		objects->UpdateDirtyObjects();
	if (!objects->IsDirty(node))
		state.SkipWithError("the node under a live edit left the dirty set");
	state.SetItemsProcessed(state.iterations() * count);
	SetDetailPropEditOverrideQuery(nullptr);
	objects->RemoveObject(node);
	ownDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
}
BENCHMARK(BM_DetailPropObjectSeenThroughManyInstances)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
} // namespace
