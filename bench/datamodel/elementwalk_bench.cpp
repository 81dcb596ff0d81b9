// Walks that keep a set of the elements they have seen: the memory estimate of a root and the N elements its array
// holds, and moving each of N elements to another file one by one (a walk of one element, as prefab collapse and tile
// sets do). Counters are elements per second, so a cost per element that grows with N shows as a rate that falls with
// N. The floor walks the same elements through the same handle lookups with a std::unordered_set as its seen-set.
#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

namespace
{
struct Tree_t
{
	DmElementHandle_t m_hRoot = DMELEMENT_HANDLE_INVALID;
	std::vector<DmElementHandle_t> m_Children;
};

Tree_t MakeTree(int count, DmFileHandle_t file)
{
	Tree_t tree;
	tree.m_hRoot = g_pDataModel->CreateElement("DmElement", "root", file);
	CDmElementArrayRef children(g_pDataModel->GetElement(tree.m_hRoot), "children", true);
	children.EnsureCapacity(count);
	for (int i = 0; i < count; ++i)
	{
		const DmElementHandle_t h = g_pDataModel->CreateElement("DmElement", "child", file);
		g_pDataModel->GetElement(h)->SetValue<int>("value", i);
		children.AddToTail(h);
		tree.m_Children.push_back(h);
	}
	return tree;
}

void DestroyTree(const Tree_t& tree)
{
	for (DmElementHandle_t h : tree.m_Children)
		g_pDataModel->DestroyElement(h);
	g_pDataModel->DestroyElement(tree.m_hRoot);
	g_pDmElementFramework->FlushChanges();
}

void BM_EstimateTreeMemory(benchmark::State& state)
{
	g_pDataModel->SetUndoEnabled(false);
	const int count = static_cast<int>(state.range(0));
	const Tree_t tree = MakeTree(count, DMFILEID_INVALID);
	for (auto _ : state)
		benchmark::DoNotOptimize(g_pDataModel->EstimateElementMemory(tree.m_hRoot, TD_ALL));
	state.SetItemsProcessed(state.iterations() * (count + 1));
	DestroyTree(tree);
}

// Floor: the same elements reached from the root, each checked against a standard set once.
void BM_EstimateTreeMemoryFloor(benchmark::State& state)
{
	g_pDataModel->SetUndoEnabled(false);
	const int count = static_cast<int>(state.range(0));
	const Tree_t tree = MakeTree(count, DMFILEID_INVALID);
	for (auto _ : state)
	{
		std::unordered_set<uint32> seen;
		std::vector<DmElementHandle_t> stack{tree.m_hRoot};
		seen.insert(uint32(tree.m_hRoot));
		int attributes = 0;
		while (!stack.empty())
		{
			const CDmElement* pElement = g_pDataModel->GetElement(stack.back());
			stack.pop_back();
			for (const CDmAttribute* p = pElement->FirstAttribute(); p; p = p->NextAttribute())
				++attributes;
			pElement->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t h) {
				if (seen.insert(uint32(h)).second)
					stack.push_back(h);
			});
		}
		benchmark::DoNotOptimize(attributes);
	}
	state.SetItemsProcessed(state.iterations() * (count + 1));
	DestroyTree(tree);
}

void BM_MoveElementsToFileOneByOne(benchmark::State& state)
{
	g_pDataModel->SetUndoEnabled(false);
	const int count = static_cast<int>(state.range(0));
	const DmFileHandle_t from = g_pDataModel->FindOrCreateFileId("/bench/walk_from.dmx");
	const DmFileHandle_t to = g_pDataModel->FindOrCreateFileId("/bench/walk_to.dmx");
	const Tree_t tree = MakeTree(count, from);
	bool bToSecond = true;
	for (auto _ : state)
	{
		for (DmElementHandle_t h : tree.m_Children)
			g_pDataModel->GetElement(h)->SetFileId(bToSecond ? to : from, TD_NONE);
		bToSecond = !bToSecond;
	}
	state.SetItemsProcessed(state.iterations() * count);
	DestroyTree(tree);
	g_pDataModel->RemoveFileId(from);
	g_pDataModel->RemoveFileId(to);
}
} // namespace

BENCHMARK(BM_EstimateTreeMemory)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EstimateTreeMemoryFloor)->RangeMultiplier(8)->Range(1 << 10, 1 << 19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoveElementsToFileOneByOne)->RangeMultiplier(8)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMicrosecond);
