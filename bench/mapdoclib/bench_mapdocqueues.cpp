// The document's node queues at several sizes, to show how their cost grows with the nodes queued:
// - n nodes registered for the frame update and all answering done in one UpdateFrameUpdateNodes;
// - a group of n nodes, every one registered for the frame update, removed from the document (each leaving node is
//   taken out of the queue);
// - a group of n nodes, every one waiting in the state refresh queue and in the deferred post-load list (as after a
//   load), removed from the document;
// - n nodes hidden and then shown again inside one visibility batch (one event at its end);
// - a group of n selected nodes removed from the document (each leaving node leaves the selection);
// - n selected nodes removed as one list (the selection changes once, after the last);
// - a group of n nodes removed while a stored selection set holds them, or holds n other nodes.
// Linear queues keep the time per node flat as n grows.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
std::string g_QueueBenchDir;

void RemoveQueueBenchFiles()
{
	::rmdir((g_QueueBenchDir + "/maps").c_str());
	::rmdir(g_QueueBenchDir.c_str());
}

CMapDoc* QueueBenchDocument()
{
	static std::unique_ptr<CMapDoc> s_pDoc = []() -> std::unique_ptr<CMapDoc> {
		if (!StartMapDocBenchServices())
			return nullptr;
		g_QueueBenchDir = MakeBenchTempDir("quarn_mapdocqueues_bench");
		if (g_QueueBenchDir.empty() || ::mkdir((g_QueueBenchDir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemoveQueueBenchFiles);
		auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!doc->NewMap((g_QueueBenchDir + "/maps/queues.zmap").c_str()))
			return nullptr;
		return doc;
	}();
	return s_pDoc.get();
}

// Made through the class descriptors, which also keeps both classes linked into the benchmark.
CMapNode* MakeQueueBenchNode(CMapDoc* doc, const CMapClassInfo& info)
{
	return info.CreateNode(doc->GetFileId(), __FILE__, __LINE__);
}

// count test nodes added straight under the document's world.
std::vector<CMapNode*> AddQueueBenchNodes(CMapDoc* doc, int count)
{
	std::vector<CMapNode*> nodes;
	for (int i = 0; i < count; ++i)
	{
		CMapNode* node = MakeQueueBenchNode(doc, CMapTestNode::GetClassInfo());
		doc->AddObject(node, nullptr);
		nodes.push_back(node);
	}
	return nodes;
}

// Selects exactly nodes in the document; a skipped benchmark when the selection does not hold them all.
bool SelectAllOf(benchmark::State& state, CMapDoc* doc, CUtlVector<CMapNode*>& nodes)
{
	doc->GetSelection()->SelectNodes(&nodes, SELECTION_MODE_REPLACE, false);
	ISelectionSet* selected = doc->GetSelection()->GetCurrentSelectionSet();
	if (selected && selected->GetCount() == nodes.Count())
		return true;
	state.SkipWithError("nodes not selected");
	return false;
}

void BM_FrameUpdateNodesAllDone(benchmark::State& state)
{
	CMapDoc* doc = QueueBenchDocument();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = int(state.range(0));
	const std::vector<CMapNode*> nodes = AddQueueBenchNodes(doc, count);
	if (nodes.empty() || !nodes.front() || nodes.front()->GetMapDoc() != doc)
	{
		state.SkipWithError("nodes not made");
		return;
	}
	for (auto _ : state)
	{
		for (CMapNode* node : nodes)
			doc->RegisterFrameUpdateNode(node);
		benchmark::DoNotOptimize(doc->UpdateFrameUpdateNodes());
	}
	state.SetItemsProcessed(state.iterations() * count);
	for (CMapNode* node : nodes)
		doc->RemoveObject(node, 0);
}
BENCHMARK(BM_FrameUpdateNodesAllDone)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_RemoveGroupOfFrameUpdateNodes(benchmark::State& state)
{
	CMapDoc* doc = QueueBenchDocument();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapNode* group = MakeQueueBenchNode(doc, CMapGroup::GetClassInfo());
		doc->AddObject(group, nullptr);
		for (int i = 0; i < count; ++i)
		{
			CMapNode* node = MakeQueueBenchNode(doc, CMapTestNode::GetClassInfo());
			doc->AddObject(node, group);
			doc->RegisterFrameUpdateNode(node);
		}
		state.ResumeTiming();
		doc->RemoveObject(group, 0);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RemoveGroupOfFrameUpdateNodes)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_RemoveGroupOfRefreshAndPostLoadNodes(benchmark::State& state)
{
	CMapDoc* doc = QueueBenchDocument();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapNode* group = MakeQueueBenchNode(doc, CMapGroup::GetClassInfo());
		doc->AddObject(group, nullptr);
		std::vector<CMapNode*> nodes;
		nodes.reserve(size_t(count));
		for (int i = 0; i < count; ++i)
		{
			CMapNode* node = MakeQueueBenchNode(doc, CMapTestNode::GetClassInfo());
			doc->AddObject(node, group);
			nodes.push_back(node);
		}
		// Post-load steps are deferred only while the world loads.
		doc->SetWorldLoadDepth(1);
		for (CMapNode* node : nodes)
		{
			doc->DeferUntilLoaded(node);
			doc->QueueNodeStateRefresh(node);
		}
		doc->SetWorldLoadDepth(0);
		state.ResumeTiming();
		doc->RemoveObject(group, 0);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_RemoveGroupOfRefreshAndPostLoadNodes)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
void BM_VisibilityBatchOfNodes(benchmark::State& state)
{
	CMapDoc* doc = QueueBenchDocument();
	if (!doc)
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = int(state.range(0));
	const std::vector<CMapNode*> nodes = AddQueueBenchNodes(doc, count);
	for (auto _ : state)
	{
		doc->BeginVisibilityChangeBatch();
		for (CMapNode* node : nodes)
			doc->QueueVisibilityChange(node, false);
		for (CMapNode* node : nodes)
			doc->QueueVisibilityChange(node, true);
		doc->EndVisibilityChangeBatch();
	}
	state.SetItemsProcessed(state.iterations() * count);
	for (CMapNode* node : nodes)
		doc->RemoveObject(node, 0);
}
BENCHMARK(BM_VisibilityBatchOfNodes)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
// n selected nodes removed from the document: as one group (each leaving node leaves the selection), or as one list,
// as the editor's delete of a selection (the selection changes once, after the last).
void RemoveSelectedNodes(benchmark::State& state, bool asGroup)
{
	CMapDoc* doc = QueueBenchDocument();
	if (!doc || !doc->GetSelection())
	{
		state.SkipWithError("no document");
		return;
	}
	const int count = int(state.range(0));
	for (auto _ : state)
	{
		state.PauseTiming();
		CMapNode* group = nullptr;
		if (asGroup)
		{
			group = MakeQueueBenchNode(doc, CMapGroup::GetClassInfo());
			doc->AddObject(group, nullptr);
		}
		CUtlVector<CMapNode*> nodes;
		for (int i = 0; i < count; ++i)
		{
			CMapNode* node = MakeQueueBenchNode(doc, CMapTestNode::GetClassInfo());
			doc->AddObject(node, group);
			nodes.AddToTail(node);
		}
		if (!SelectAllOf(state, doc, nodes))
			return;
		state.ResumeTiming();
		if (asGroup)
			doc->RemoveObject(group, 0);
		else
			doc->RemoveObjects(nodes);
	}
	state.SetItemsProcessed(state.iterations() * count);
}
void BM_RemoveGroupOfSelectedNodes(benchmark::State& state)
{
	RemoveSelectedNodes(state, true);
}
void BM_RemoveListOfSelectedNodes(benchmark::State& state)
{
	RemoveSelectedNodes(state, false);
}
BENCHMARK(BM_RemoveGroupOfSelectedNodes)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveListOfSelectedNodes)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// A group of n nodes removed while a stored selection set holds n nodes: the group's own nodes (as the hidden nodes
// a load gathers), or n other nodes that stay.
void RemoveGroupBesideStoredSet(benchmark::State& state, bool members)
{
	CMapDoc* doc = QueueBenchDocument();
	CMapRootElement* root = doc ? doc->GetRootElement() : nullptr;
	if (!root)
	{
		state.SkipWithError("no document");
		return;
	}
	CSelectionSetManager* manager = root->GetSelectionSetManager();
	const int count = int(state.range(0));
	CMapNode* others = nullptr;
	for (auto _ : state)
	{
		state.PauseTiming();
		CUtlVector<CMapNode*> stored;
		if (!members)
		{
			others = MakeQueueBenchNode(doc, CMapGroup::GetClassInfo());
			doc->AddObject(others, nullptr);
			for (int i = 0; i < count; ++i)
			{
				CMapNode* node = MakeQueueBenchNode(doc, CMapTestNode::GetClassInfo());
				doc->AddObject(node, others);
				stored.AddToTail(node);
			}
		}
		CMapNode* group = MakeQueueBenchNode(doc, CMapGroup::GetClassInfo());
		doc->AddObject(group, nullptr);
		for (int i = 0; i < count; ++i)
		{
			CMapNode* node = MakeQueueBenchNode(doc, CMapTestNode::GetClassInfo());
			doc->AddObject(node, group);
			if (members)
				stored.AddToTail(node);
		}
		CMapSelectionSet* set = manager->GetOrCreateSelectionSet("members", manager->GetRootSelectionSet());
		if (!set)
		{
			state.SkipWithError("no stored set");
			return;
		}
		CObjectSelectionSet contents;
		contents.SelectObjects(stored, SELECTION_MODE_ADD);
		set->AddItemsFromSelection(&contents, SELECTION_MODE_ADD, 0);
		if (!set->GetSelectionData() || set->GetSelectionData()->GetCount() != count)
		{
			state.SkipWithError("nodes not in the stored set");
			return;
		}
		state.ResumeTiming();
		doc->RemoveObject(group, 0);
		state.PauseTiming();
		if (others)
			doc->RemoveObject(others, 0);
		others = nullptr;
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * count);
}
void BM_RemoveGroupOfStoredSetMembers(benchmark::State& state)
{
	RemoveGroupBesideStoredSet(state, true);
}
void BM_RemoveGroupBesideLargeStoredSet(benchmark::State& state)
{
	RemoveGroupBesideStoredSet(state, false);
}
BENCHMARK(BM_RemoveGroupOfStoredSetMembers)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveGroupBesideLargeStoredSet)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
