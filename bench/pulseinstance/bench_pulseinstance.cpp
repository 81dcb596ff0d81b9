// Ours: 100,000 cursors enter a graph and pause at a Yield; the instance is saved, a fresh instance loads it (the
// cursors are rebuilt and placed back at their cell), then every cursor is resumed and runs to its end. Floor: the
// same objects allocated and freed - the cursors with their yield records, and the saved tables, one per cursor.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsewaitcells.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kCursors = 100000;

const char* kGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [
	{ m_Instructions = [ { m_nCode = "CELL_INVOKE" m_nInvokeBindingIndex = 0 }, { m_nCode = "RETURN_VOID" } ] m_InstructionEditorIDs = [ 2, 3 ] },
	{ m_Instructions = [ { m_nCode = "RETURN_VOID" } ] m_InstructionEditorIDs = [ 4 ] } ]
	m_Cells = [ { _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 1 m_EntryChunk = 0 m_EventName = "Pause" },
		{ _class = "CPulseCell_Inflow_Yield" m_nEditorNodeID = 2 m_UnyieldResume = { m_nDestChunk = 1 m_nInstruction = 0 } } ]
	m_InvokeBindings = [ { m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "CPulseCell_Inflow_Yield::Pause"
		m_nCellIndex = 1 m_nSrcChunk = 0 m_nSrcInstruction = 0 } ] })";

struct BenchGraph_t
{
	BenchGraph_t()
	{
		LinkPulseBaseCells();
		g_pPulseResourceHandleUtils = &m_Resources;
		KeyValues3 stored;
		CUtlString error;
		m_bOk = LoadKV3Text_NoHeader(&stored, &error, kGraph) && m_Graph.LoadFromKV3(stored, &error) &&
			m_Graph.Prepare(&error);
		CResourceNameTyped name;
		name.SetNameChecked("bench/pause.zpulse", ResourceTypeCodeFromExtension("zpulse"));
		m_hGraph = m_Resources.FindOrCreateResourceHandle(name, 0);
		BindLoadedPulseGraph(m_hGraph, &m_Graph);
		MakePulseSymbol(m_Pause, "Pause");
	}
	CResourceHandleTable m_Resources;
	CPulseGraphDef m_Graph;
	ResourceHandle_t m_hGraph = nullptr;
	PulseSymbol_t m_Pause;
	bool m_bOk = false;
};

BenchGraph_t& Graph()
{
	static BenchGraph_t s_Graph;
	return s_Graph;
}

void BM_CursorsYieldSaveLoadResume(benchmark::State& state)
{
	BenchGraph_t& graph = Graph();
	if (!graph.m_bOk)
	{
		state.SkipWithError("the bench graph did not load");
		return;
	}
	auto* yield = dynamic_cast<CPulseCell_Inflow_Yield*>(graph.m_Graph.m_Cells[1]);
	for (auto _ : state)
	{
		KeyValues3 saved;
		saved.SetToEmptyTable();
		{
			CBasePulseGraphInstance instance;
			instance.InitInstance(graph.m_hGraph, nullptr, 1);
			for (int i = 0; i < kCursors; ++i)
				instance.RunEventHandler(graph.m_Pause, nullptr);
			CKV3TransferSaveContext context;
			context.PushValue(&saved);
			instance.SaveInstance(&context);
			context.PopValue();
		}
		CBasePulseGraphInstance restored;
		CKV3TransferLoadContext context;
		CKV3Transfer_EmptyResourceLoadInterface loader(&graph.m_Resources, "bench");
		context.AddInterface(KV3TI_ResourceLoad, &loader);
		context.PushValue(&saved);
		restored.LoadInstance(&context, false);
		context.PopValue();
		if (restored.GetSuspendedCursorCount() != kCursors)
		{
			state.SkipWithError("not every cursor came back");
			return;
		}
		// Without a Pulse system nothing delivers resumes: each resumed cursor is run on here.
		const std::vector<CPulseExecCursor*> cursors = restored.GetSuspendedCursors();
		for (CPulseExecCursor* cursor : cursors)
		{
			cursor->CompleteYield(PulseCursorExecResult_t::Succeeded, yield->m_UnyieldResume, nullptr);
			cursor->Resume(yield->m_UnyieldResume);
		}
		benchmark::DoNotOptimize(restored.GetSuspendedCursorCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCursors);
}
BENCHMARK(BM_CursorsYieldSaveLoadResume)->Unit(benchmark::kMillisecond);

// The floor: the same objects - two cursors per id (the first life and the restored one), a yield record each, and
// one saved table per cursor - allocated and freed.
void BM_Floor_AllocateAndFree(benchmark::State& state)
{
	BenchGraph_t& graph = Graph();
	CBasePulseGraphInstance instance;
	instance.InitInstance(graph.m_hGraph, nullptr, 2);
	auto* yield = dynamic_cast<CPulseCell_Inflow_Yield*>(graph.m_Graph.m_Cells[1]);
	std::vector<CPulseExecCursor*> cursors(kCursors);
	for (auto _ : state)
	{
		for (int pass = 0; pass < 2; ++pass)
		{
			for (CPulseExecCursor*& cursor : cursors)
			{
				cursor = new CPulseExecCursor(&instance);
				cursor->YieldAt(yield);
			}
			for (auto it = cursors.rbegin(); it != cursors.rend(); ++it)
				delete *it;
		}
		KeyValues3 saved;
		saved.SetArrayElementCount(kCursors, KV3_TYPE_NULL);
		for (int i = 0; i < kCursors; ++i)
			saved.GetArrayElement(i)->SetToEmptyTable();
		benchmark::DoNotOptimize(saved.GetArrayElementCount());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCursors);
}
BENCHMARK(BM_Floor_AllocateAndFree)->Unit(benchmark::kMillisecond);
} // namespace
