// SetItems of 100,000 nodes into a change-tracking selection set in modes 2 (add to an empty set), 4 (toggle a list
// that overlaps the selection by half) and 3 (remove half of the selection), beside the floor: an item array with a
// sorted (item, position) index doing the same work (append and merge the index; mark, compact and rebuild).
// Goal: within 3x.
#include <mapdoclib/selection/selectionsetimpl.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

namespace
{
constexpr int kCount = 100000;
int g_nKind = 1;

class CBenchNodeSet : public CSelectionSet<CMapNode*>
{
public:
	CBenchNodeSet() : CSelectionSet<CMapNode*>(nullptr) { SetChangeTracking(true); }
	bool SelectFromSet(ISelectionSet*, SelectionMode_t, uint32) override { return false; }
	ISelectionState* CreateSelectionState() override { return nullptr; }
	void RestoreSelectionState(ISelectionState*) override {}
	const int* GetSelectionKind() override { return &g_nKind; }
	const char* GetKindName() override { return "Bench"; }
	bool IsItemInWorld(CMapNode*, CMapNode* const&) override { return true; }
};

// Distinct fake node addresses in a shuffled order (the set never dereferences them).
const std::vector<CMapNode*>& Nodes()
{
	static const std::vector<CMapNode*> s_Nodes = [] {
		std::vector<CMapNode*> nodes(kCount * 2);
		for (int i = 0; i < kCount * 2; ++i)
			nodes[i] = reinterpret_cast<CMapNode*>(uintptr_t(0x10000) + uintptr_t(i) * 64);
		std::shuffle(nodes.begin(), nodes.end(), std::mt19937(7));
		return nodes;
	}();
	return s_Nodes;
}

CUtlVector<CMapNode*> Slice(int first, int count)
{
	CUtlVector<CMapNode*> list;
	list.CopyArray(Nodes().data() + first, count);
	return list;
}

// The floor: an item array and a sorted index.
struct FloorSet_t
{
	std::vector<CMapNode*> m_Items;
	std::vector<std::pair<CMapNode*, int>> m_Index;

	int Find(CMapNode* node) const
	{
		auto it = std::lower_bound(m_Index.begin(), m_Index.end(), std::make_pair(node, INT32_MIN));
		return it != m_Index.end() && it->first == node ? it->second : -1;
	}
	void Rebuild()
	{
		m_Index.resize(m_Items.size());
		for (size_t i = 0; i < m_Items.size(); ++i)
			m_Index[i] = {m_Items[i], int(i)};
		std::sort(m_Index.begin(), m_Index.end());
	}
	void Apply(const CUtlVector<CMapNode*>& list, int mode)
	{
		std::vector<unsigned char> marks;
		if (mode != 2)
		{
			marks.assign(m_Items.size(), 0);
			for (CMapNode* node : list)
			{
				const int at = Find(node);
				if (at >= 0)
					marks[at] = 1;
			}
		}
		const size_t oldCount = m_Items.size();
		if (mode != 3)
		{
			std::vector<std::pair<CMapNode*, int>> added;
			for (CMapNode* node : list)
			{
				if (Find(node) >= 0)
					continue;
				added.push_back({node, int(m_Items.size())});
				m_Items.push_back(node);
			}
			std::sort(added.begin(), added.end());
			const size_t middle = m_Index.size();
			m_Index.insert(m_Index.end(), added.begin(), added.end());
			std::inplace_merge(m_Index.begin(), m_Index.begin() + middle, m_Index.end());
		}
		if (!marks.empty())
		{
			std::vector<CMapNode*> kept;
			kept.reserve(m_Items.size());
			for (size_t i = 0; i < m_Items.size(); ++i)
			{
				if (i >= oldCount || !marks[i])
					kept.push_back(m_Items[i]);
			}
			m_Items.swap(kept);
			Rebuild();
		}
	}
};

// Mode, the slice in the set before, the slice applied.
struct Scenario_t
{
	int m_nMode;
	int m_nStartFirst, m_nStartCount;
	int m_nListFirst, m_nListCount;
};
Scenario_t ScenarioOf(int mode)
{
	switch (mode)
	{
	case 2:
		return {2, 0, 0, 0, kCount};
	case 4:
		return {4, 0, kCount, kCount / 2, kCount};
	default:
		return {3, 0, kCount, kCount / 2, kCount / 2};
	}
}

void BM_SetItems(benchmark::State& state)
{
	const Scenario_t s = ScenarioOf(int(state.range(0)));
	const CUtlVector<CMapNode*> start = Slice(s.m_nStartFirst, s.m_nStartCount);
	const CUtlVector<CMapNode*> list = Slice(s.m_nListFirst, s.m_nListCount);
	int count = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		auto* set = new CBenchNodeSet;
		set->SetItems(start, SELECTION_MODE_ADD, 0);
		set->DeliverPendingChanges();
		state.ResumeTiming();
		set->SetItems(list, s.m_nMode, 0);
		count = set->GetCount();
		state.PauseTiming();
		delete set;
		state.ResumeTiming();
	}
	state.counters["items_after"] = count;
}

void BM_Floor_SortedIndexAndArray(benchmark::State& state)
{
	const Scenario_t s = ScenarioOf(int(state.range(0)));
	const CUtlVector<CMapNode*> start = Slice(s.m_nStartFirst, s.m_nStartCount);
	const CUtlVector<CMapNode*> list = Slice(s.m_nListFirst, s.m_nListCount);
	int count = 0;
	for (auto _ : state)
	{
		// Made and destroyed outside the timer, as the selection set is: only the applied change is timed.
		state.PauseTiming();
		auto* set = new FloorSet_t;
		set->Apply(start, 2);
		state.ResumeTiming();
		set->Apply(list, s.m_nMode);
		count = int(set->m_Items.size());
		benchmark::DoNotOptimize(set->m_Index.data());
		state.PauseTiming();
		delete set;
		state.ResumeTiming();
	}
	state.counters["items_after"] = count;
}
} // namespace

BENCHMARK(BM_SetItems)->Arg(2)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_SortedIndexAndArray)->Arg(2)->Arg(4)->Arg(3)->Unit(benchmark::kMillisecond);
