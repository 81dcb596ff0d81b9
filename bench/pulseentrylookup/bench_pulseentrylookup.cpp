// Ours: a prepared graph of N cells, one in four an event handler, one in four a method, one in four an
// observable-variable listener and the rest waits; every event handler is looked up by its name once, and then the
// listeners are gathered as many times (each change of an observable variable gathers them: by walking the cells,
// and from what the prepared definition keeps). Floor: as many walks of the cells
// that read each cell's editor id. A look-up that walks every cell costs what the floor does per look-up; one that
// finds its cell through an index costs the same at every size.
#include <pulse_runtime_lib/pulseentrypointcells.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsequeuecells.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
struct EntryGraph_t
{
	explicit EntryGraph_t(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			CPulseCell_Base* cell = nullptr;
			const std::string name = "Entry" + std::to_string(i / 4);
			switch (i % 4)
			{
			case 0:
			{
				auto* handler = new CPulseCell_Inflow_EventHandler();
				MakePulseSymbol(handler->m_EventName, name.c_str());
				cell = handler;
				break;
			}
			case 1:
			{
				auto* method = new CPulseCell_Inflow_Method();
				MakePulseSymbol(method->m_MethodName, name.c_str());
				cell = method;
				break;
			}
			case 2:
				cell = new CPulseCell_Inflow_ObservableVariableListener();
				break;
			default:
				cell = new CPulseCell_WaitForCursorsWithTag();
				break;
			}
			cell->m_nEditorNodeID = i + 1;
			m_Graph.m_Cells.AddToTail(cell);
			if (i % 4 == 0)
				m_Names.push_back(MakePulseSymbol(name.c_str()));
		}
		// As a loaded graph is before any instance runs it.
		m_bPrepared = m_Graph.Prepare(nullptr);
	}
	CPulseGraphDef m_Graph;
	std::vector<PulseSymbol_t> m_Names;
	bool m_bPrepared = false;
};

void BM_EventHandlersByName(benchmark::State& state)
{
	EntryGraph_t g(int(state.range(0)));
	if (!g.m_bPrepared)
	{
		state.SkipWithError("the graph was refused");
		return;
	}
	for (auto _ : state)
		for (size_t k = 0; k < g.m_Names.size(); ++k)
		{
			const CPulseCell_Inflow_EventHandler* found = FindPulseEventHandlerCell(g.m_Graph, g.m_Names[k]);
			if (!found || found->m_nEditorNodeID.m_Value != int32(k * 4 + 1))
			{
				state.SkipWithError("an event found another cell than its own");
				return;
			}
		}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.m_Names.size()));
}
BENCHMARK(BM_EventHandlersByName)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_ObservableListenersGathered(benchmark::State& state)
{
	EntryGraph_t g(int(state.range(0)));
	if (!g.m_bPrepared)
	{
		state.SkipWithError("the graph was refused");
		return;
	}
	for (auto _ : state)
		for (size_t k = 0; k < g.m_Names.size(); ++k)
		{
			CUtlVector<CPulseCell_Base*> cells;
			g.m_Graph.FindCellsOfClass("CPulseCell_Inflow_ObservableVariableListener", cells);
			if (cells.Count() != int(g.m_Names.size()))
			{
				state.SkipWithError("the listeners gathered were not one in four cells");
				return;
			}
		}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.m_Names.size()));
}
BENCHMARK(BM_ObservableListenersGathered)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

// What a change of an observable variable reads of a prepared definition now: the listeners it kept.
void BM_ObservableListenersOfPreparedGraph(benchmark::State& state)
{
	EntryGraph_t g(int(state.range(0)));
	if (!g.m_bPrepared)
	{
		state.SkipWithError("the graph was refused");
		return;
	}
	for (auto _ : state)
		for (size_t k = 0; k < g.m_Names.size(); ++k)
		{
			const CUtlVector<CPulseCell_Base*>* cells = g.m_Graph.GetPreparedObservableListeners();
			if (!cells || cells->Count() != int(g.m_Names.size()))
			{
				state.SkipWithError("the listeners kept were not one in four cells");
				return;
			}
			benchmark::DoNotOptimize(cells->Base());
		}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.m_Names.size()));
}
BENCHMARK(BM_ObservableListenersOfPreparedGraph)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_Floor_WalkTheCells(benchmark::State& state)
{
	EntryGraph_t g(int(state.range(0)));
	for (auto _ : state)
		for (size_t k = 0; k < g.m_Names.size(); ++k)
		{
			int64_t sum = 0;
			for (const CPulseCell_Base* cell : g.m_Graph.m_Cells)
				sum += cell->m_nEditorNodeID.m_Value;
			benchmark::DoNotOptimize(sum);
		}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.m_Names.size()));
}
BENCHMARK(BM_Floor_WalkTheCells)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
} // namespace
