// Ours: N parent cursors wait at a fire cell, each for two children waiting elsewhere and tagged with the parent's
// id; the children finish one by one and after each the parent looks up the children it still has (the resume of a
// fire that waits for its children). Floor: the same cursors made, suspended, tagged and ended, with no look-up.
// A resume should cost what it finds, so both grow linearly with N; a look-up that walks every suspended cursor
// makes ours grow with N squared.
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsetimedcells.h>
#include <pulse_runtime_lib/pulsevaluetype.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr const char* kParentTag = "__FireCursorsParent__";
constexpr int kChildrenEach = 2;

struct Cells_t
{
	Cells_t()
	{
		m_Fire.m_nEditorNodeID = 11;
		m_Child.m_nEditorNodeID = 12;
	}
	CPulseCell_FireCursors m_Fire, m_Child;
};

// One round at size n; with lookUp false, only the floor's work.
int64_t RunRound(int n, bool lookUp)
{
	Cells_t cells;
	CBasePulseGraphInstance instance;
	std::vector<CPulseExecCursor*> parents(size_t(n), nullptr);
	std::vector<CPulseExecCursor*> children;
	children.reserve(size_t(n) * kChildrenEach);
	for (CPulseExecCursor*& parent : parents)
	{
		parent = new CPulseExecCursor(&instance);
		parent->YieldAt(&cells.m_Fire);
		const CPulseVariant id = PulseParentTagValue(parent);
		for (int k = 0; k < kChildrenEach; ++k)
		{
			auto* child = new CPulseExecCursor(&instance);
			child->YieldAt(&cells.m_Child);
			child->AddTag(kParentTag, id, 0);
			children.push_back(child);
		}
	}
	int64_t stillWaiting = 0;
	for (size_t c = 0; c < children.size(); ++c)
	{
		delete children[c];
		if (lookUp)
			stillWaiting += PulseObserveTaggedChildren(parents[c / kChildrenEach], kParentTag, 11) ? 1 : 0;
	}
	for (CPulseExecCursor* parent : parents)
		delete parent;
	return stillWaiting;
}

void BM_FiresResumedByTheirChildren(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
	{
		// Each parent still has its second child after the first finishes, none after the second.
		if (RunRound(n, true) != n)
		{
			state.SkipWithError("a parent did not find the child it still had");
			return;
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * n * kChildrenEach);
}
BENCHMARK(BM_FiresResumedByTheirChildren)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_Floor_MakeSuspendTagAndEnd(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(RunRound(n, false));
	state.SetItemsProcessed(int64_t(state.iterations()) * n * kChildrenEach);
}
BENCHMARK(BM_Floor_MakeSuspendTagAndEnd)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
} // namespace
