// Ours, observers: N cursors suspend and each registers as an observer of one running cursor, as the waiters of a
// cursor queue do; then all register once more, which must add nothing. Ours, wait limit: N cursors suspend in
// turn, alternating between two wait cells, and before each suspends the cursors already waiting in its cell are
// counted, as a tag wait with a limit does on every arrival. Floor: the same cursors made, suspended and ended.
// Each step should cost the same at every size, so all grow linearly with N; a step that walks every observer or
// every suspended cursor makes ours grow with N squared.
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsequeuecells.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
enum class WaitersStep_t
{
	None,
	Observe,
	CountWaiting,
};

struct WaitCells_t
{
	WaitCells_t()
	{
		m_Cells[0].m_nEditorNodeID = 21;
		m_Cells[1].m_nEditorNodeID = 22;
	}
	CPulseCell_WaitForCursorsWithTag m_Cells[2];
};

// One round at size n; returns what the step saw (observers kept, or the sum of the waiting counts).
int64_t RunWaitersRound(int n, WaitersStep_t step)
{
	WaitCells_t cells;
	CBasePulseGraphInstance instance;
	auto* running = new CPulseExecCursor(&instance);
	std::vector<CPulseExecCursor*> waiters(size_t(n), nullptr);
	int64_t seen = 0;
	for (int i = 0; i < n; ++i)
	{
		CPulseCell_WaitForCursorsWithTag* cell = &cells.m_Cells[i & 1];
		if (step == WaitersStep_t::CountWaiting)
			seen += instance.CountCursorsWaitingIn(cell);
		waiters[size_t(i)] = new CPulseExecCursor(&instance);
		waiters[size_t(i)]->YieldAt(cell);
		if (step == WaitersStep_t::Observe)
			running->RegisterObserver(*waiters[size_t(i)]);
	}
	if (step == WaitersStep_t::Observe)
	{
		for (CPulseExecCursor* waiter : waiters)
			running->RegisterObserver(*waiter);
		seen = running->GetControlStorage() ? running->GetControlStorage()->m_ObserverCursors.Count() : 0;
	}
	for (CPulseExecCursor* waiter : waiters)
		delete waiter;
	delete running;
	return seen;
}

void BM_ObserversOfOneCursor(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
		if (RunWaitersRound(n, WaitersStep_t::Observe) != n)
		{
			state.SkipWithError("the running cursor did not keep each waiter once");
			return;
		}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ObserversOfOneCursor)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_WaitLimitCounts(benchmark::State& state)
{
	const int n = int(state.range(0));
	// Arrival i finds i / 2 cursors in its own cell.
	int64_t expected = 0;
	for (int i = 0; i < n; ++i)
		expected += i / 2;
	for (auto _ : state)
		if (RunWaitersRound(n, WaitersStep_t::CountWaiting) != expected)
		{
			state.SkipWithError("an arrival miscounted the cursors waiting in its cell");
			return;
		}
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_WaitLimitCounts)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);

void BM_Floor_MakeSuspendAndEnd(benchmark::State& state)
{
	const int n = int(state.range(0));
	for (auto _ : state)
		benchmark::DoNotOptimize(RunWaitersRound(n, WaitersStep_t::None));
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_Floor_MakeSuspendAndEnd)->Arg(256)->Arg(1024)->Arg(4096)->Arg(16384)->Unit(benchmark::kMillisecond);
} // namespace
