// Also, by graph size: a graph of N events, each pausing at a Yield of its own, holds one cursor at each; its saved
// state is loaded into a fresh instance. Each restored frame names the node and port it waits at, so the per-cursor
// cost stays flat when the place is found through a table and grows with N when every invocation is walked.
// Ours: 100,000 cursors enter a graph and pause at a Yield; the instance is saved, a fresh instance loads it (the
// cursors are rebuilt and placed back at their cell), then every cursor is resumed and runs to its end. Floor: the
// same objects allocated and freed - the cursors with their yield records, and the saved tables, one per cursor.
#include "../common/pulsebenchgraph.h"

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

#include <memory>
#include <string>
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

PulseBenchGraph_t& Graph()
{
	static PulseBenchGraph_t s_Graph(kGraph, "bench/pause.zpulse", "Pause");
	return s_Graph;
}

void BM_CursorsYieldSaveLoadResume(benchmark::State& state)
{
	PulseBenchGraph_t& graph = Graph();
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
				instance.RunEventHandler(graph.m_Event, nullptr);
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
	PulseBenchGraph_t& graph = Graph();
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
// A graph of n events ("Pause0"...), event i entering chunk i, which pauses at Yield cell n + i.
std::string ManyPlacesGraphText(int n)
{
	std::string chunks, cells, handlers, yields, bindings;
	for (int i = 0; i < n; ++i)
	{
		const std::string id = std::to_string(i);
		chunks += "{ m_Instructions = [ { m_nCode = \"CELL_INVOKE\" m_nInvokeBindingIndex = " + id +
			" }, { m_nCode = \"RETURN_VOID\" } ] m_InstructionEditorIDs = [ " + std::to_string(2 * n + 2 * i) + ", " +
			std::to_string(2 * n + 2 * i + 1) + " ] },\n";
		handlers += "{ _class = \"CPulseCell_Inflow_EventHandler\" m_nEditorNodeID = " + std::to_string(i + 1) +
			" m_EntryChunk = " + id + " m_EventName = \"Pause" + id + "\" },\n";
		yields += "{ _class = \"CPulseCell_Inflow_Yield\" m_nEditorNodeID = " + std::to_string(n + i + 1) +
			" m_UnyieldResume = { m_nDestChunk = " + std::to_string(n) + " m_nInstruction = 0 } },\n";
		bindings += "{ m_RegisterMap = { m_Inparams = { } m_Outparams = { } } m_FuncName = "
					"\"CPulseCell_Inflow_Yield::Pause\" m_nCellIndex = " +
			std::to_string(n + i) + " m_nSrcChunk = " + id + " m_nSrcInstruction = 0 },\n";
	}
	chunks += "{ m_Instructions = [ { m_nCode = \"RETURN_VOID\" } ] m_InstructionEditorIDs = [ " +
		std::to_string(4 * n) + " ] }\n";
	return "{ m_DomainIdentifier = \"BaseDomain\" m_Chunks = [ " + chunks + " ] m_Cells = [ " + handlers + yields +
		" ] m_InvokeBindings = [ " + bindings + " ] }";
}

void BM_CursorsLoadedByGraphSize(benchmark::State& state)
{
	const int n = int(state.range(0));
	PulseBenchGraph_t& shared = Graph(); // the resource table and the Pulse base cells
	if (!shared.m_bOk)
	{
		state.SkipWithError("the bench graph did not load");
		return;
	}
	CPulseGraphDef graph;
	KeyValues3 stored;
	CUtlString error;
	if (!LoadKV3Text_NoHeader(&stored, &error, ManyPlacesGraphText(n).c_str()) || !graph.LoadFromKV3(stored, &error) ||
		!graph.Prepare(&error))
	{
		state.SkipWithError("the graph of many places did not load");
		return;
	}
	CResourceNameTyped name;
	name.SetNameChecked(("bench/places" + std::to_string(n) + ".zpulse").c_str(), ResourceTypeCodeFromExtension("zpulse"));
	const ResourceHandle_t handle = shared.m_Resources.FindOrCreateResourceHandle(name, 0);
	BindLoadedPulseGraph(handle, &graph);
	KeyValues3 saved;
	saved.SetToEmptyTable();
	{
		CBasePulseGraphInstance instance;
		instance.InitInstance(handle, nullptr, 3);
		for (int i = 0; i < n; ++i)
			instance.RunEventHandler(MakePulseSymbol(("Pause" + std::to_string(i)).c_str()), nullptr);
		CKV3TransferSaveContext context;
		context.PushValue(&saved);
		instance.SaveInstance(&context);
		context.PopValue();
	}
	for (auto _ : state)
	{
		CBasePulseGraphInstance restored;
		CKV3TransferLoadContext context;
		CKV3Transfer_EmptyResourceLoadInterface loader(&shared.m_Resources, "bench");
		context.AddInterface(KV3TI_ResourceLoad, &loader);
		context.PushValue(&saved);
		restored.LoadInstance(&context, false);
		context.PopValue();
		// Each cursor back at its own cell.
		const std::vector<CPulseExecCursor*> cursors = restored.GetSuspendedCursors();
		bool placed = int(cursors.size()) == n;
		for (size_t i = 0; placed && i < cursors.size(); ++i)
			placed = cursors[i]->GetYieldingCell() && cursors[i]->GetYieldingCell()->m_nEditorNodeID.m_Value ==
				int32(n + 1) + int32(cursors[i]->GetCursorID().m_Value - cursors.front()->GetCursorID().m_Value);
		if (!placed)
		{
			state.SkipWithError("a cursor did not come back at its own cell");
			return;
		}
	}
	BindLoadedPulseGraph(handle, nullptr);
	state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_CursorsLoadedByGraphSize)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
} // namespace
