// Ours, resume: N cursors wait in Yield cells, eight to a cell, and each iteration resumes the cursors of one cell
// (the next cell each time), as a Yield's resume does. With no Pulse system the resumed cursors stay suspended with
// their resume pending, so every round finds the same eight. Ours, cancel: the same, cancelling the cursors of one
// cell at the priority that only marks them (a harder one would end them, and the next round would find none).
// Floor: the same eight completions, from a list of the cell's cursors held aside. Finding a cell's cursors should
// cost what it finds, so the time per resume stays flat; a walk of every waiting cursor grows with N.
// Observable change: one change offered to every waiting cursor's cell, as each change must; the time per cursor
// stays flat.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsewaitcells.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kPerCell = 8;

// A graph with no cells of its own: an observable change then reaches the waiting cursors' cells alone.
struct EmptyGraph_t
{
	EmptyGraph_t()
	{
		LinkPulseBaseCells();
		g_pPulseResourceHandleUtils = &m_Resources;
		KeyValues3 stored;
		CUtlString error;
		m_bOk = LoadKV3Text_NoHeader(&stored, &error, R"({ m_DomainIdentifier = "BaseDomain" })") &&
			m_Graph.LoadFromKV3(stored, &error) && m_Graph.Prepare(&error);
		CResourceNameTyped name;
		name.SetNameChecked("bench/waitingin.zpulse", ResourceTypeCodeFromExtension("zpulse"));
		m_hGraph = m_Resources.FindOrCreateResourceHandle(name, 0);
		BindLoadedPulseGraph(m_hGraph, &m_Graph);
	}
	CResourceHandleTable m_Resources;
	CPulseGraphDef m_Graph;
	ResourceHandle_t m_hGraph = nullptr;
	bool m_bOk = false;
};

EmptyGraph_t& Graph()
{
	static EmptyGraph_t s_Graph;
	return s_Graph;
}

// n cursors waiting in n / kPerCell cells, suspended round-robin so that each cell's cursors are spread over the
// whole list.
struct Waiting_t
{
	explicit Waiting_t(int n, ResourceHandle_t graph = nullptr)
		: m_Cells(size_t(n / kPerCell))
	{
		if (graph)
			m_Instance.InitInstance(graph, nullptr, 1);
		for (size_t c = 0; c < m_Cells.size(); ++c)
			m_Cells[c].m_nEditorNodeID = int32(c + 1);
		m_Of.resize(m_Cells.size());
		for (int k = 0; k < kPerCell; ++k)
			for (size_t c = 0; c < m_Cells.size(); ++c)
			{
				auto* cursor = new CPulseExecCursor(&m_Instance);
				cursor->YieldAt(&m_Cells[c]);
				m_Of[c].push_back(cursor);
			}
	}
	~Waiting_t()
	{
		for (const std::vector<CPulseExecCursor*>& cell : m_Of)
			for (CPulseExecCursor* cursor : cell)
				delete cursor;
	}
	// Whether exactly the cursors of cell c have a resume pending.
	bool OnlyPending(size_t c) const
	{
		for (size_t d = 0; d < m_Of.size(); ++d)
			for (const CPulseExecCursor* cursor : m_Of[d])
				if (!cursor->GetYieldState() || cursor->GetYieldState()->m_bResumePending != (d == c))
					return false;
		return true;
	}
	std::vector<CPulseCell_Inflow_Yield> m_Cells;
	std::vector<std::vector<CPulseExecCursor*>> m_Of;
	CBasePulseGraphInstance m_Instance;
};

const CPulse_ResumePoint kNowhere;

void BM_ResumeOneCell(benchmark::State& state)
{
	Waiting_t w(int(state.range(0)));
	w.m_Instance.ResumeCursorsWaitingIn(&w.m_Cells[1], PulseCursorExecResult_t::Succeeded, kNowhere);
	if (!w.OnlyPending(1))
	{
		state.SkipWithError("the resume did not reach exactly the cursors of its cell");
		return;
	}
	size_t c = 0;
	for (auto _ : state)
	{
		w.m_Instance.ResumeCursorsWaitingIn(&w.m_Cells[c], PulseCursorExecResult_t::Succeeded, kNowhere);
		c = c + 1 == w.m_Cells.size() ? 0 : c + 1;
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kPerCell);
}
BENCHMARK(BM_ResumeOneCell)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMicrosecond);

void BM_CancelOneCell(benchmark::State& state)
{
	Waiting_t w(int(state.range(0)));
	w.m_Instance.CancelCursorsWaitingIn(&w.m_Cells[1], PulseCursorCancelPriority_t::CancelOnSucceeded);
	for (size_t d = 0; d < w.m_Of.size(); ++d)
		for (const CPulseExecCursor* cursor : w.m_Of[d])
			if ((cursor->GetYieldState()->m_nRequestedCancel == PulseCursorCancelPriority_t::CancelOnSucceeded) !=
				(d == 1))
			{
				state.SkipWithError("the cancel did not reach exactly the cursors of its cell");
				return;
			}
	size_t c = 0;
	for (auto _ : state)
	{
		w.m_Instance.CancelCursorsWaitingIn(&w.m_Cells[c], PulseCursorCancelPriority_t::CancelOnSucceeded);
		c = c + 1 == w.m_Cells.size() ? 0 : c + 1;
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kPerCell);
}
BENCHMARK(BM_CancelOneCell)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMicrosecond);

void BM_Floor_CompleteHeldCursors(benchmark::State& state)
{
	Waiting_t w(int(state.range(0)));
	size_t c = 0;
	for (auto _ : state)
	{
		for (CPulseExecCursor* cursor : w.m_Of[c])
			if (w.m_Instance.ResolveOwnCursor(PulseCursorHandle::Make(cursor)))
				cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, kNowhere, nullptr);
		c = c + 1 == w.m_Cells.size() ? 0 : c + 1;
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kPerCell);
}
BENCHMARK(BM_Floor_CompleteHeldCursors)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMicrosecond);

void BM_ObservableChangeOffered(benchmark::State& state)
{
	EmptyGraph_t& graph = Graph();
	if (!graph.m_bOk)
	{
		state.SkipWithError("the bench graph did not load");
		return;
	}
	const int n = int(state.range(0));
	Waiting_t w(n, graph.m_hGraph);
	CPulseVariant previous, current;
	for (auto _ : state)
		benchmark::DoNotOptimize(w.m_Instance.NotifyObservableListeners(PulseSymbol_t(), 7, previous, current));
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_ObservableChangeOffered)->Arg(1000)->Arg(8000)->Arg(64000)->Unit(benchmark::kMicrosecond);
} // namespace
