// A graph that builds a text in a variable: each "Build" event appends an 8-byte piece 1,000 times, each time moving
// the variable into a register (GET_VAR_DETACH), appending in place, storing it back (SET_VAR) and detaching the
// register. Ours: 1, 4 and 16 events on a fresh instance (1,000 to 16,000 appends, texts of 8 to 128 KB). Floor: a
// std::string that takes the same pieces. A store or a move that copies the text makes each append cost the length
// of the text so far, and the run grows with the square of the number of appends; without copies what remains of
// that growth is the read of the text for its length that each append makes.
#include "../common/pulsebenchgraph.h"

#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <pulse_runtime_lib/pulsevariant.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
constexpr int kAppendsPerEvent = 1000;
const char kPiece[] = "abcdefgh";

const char* kGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 1 },
		{ m_nCode = "GET_CONST" m_nReg0 = 3 m_nConstIdx = 2 },
		{ m_nCode = "GET_CONST" m_nReg0 = 4 m_nConstIdx = 3 },
		{ m_nCode = "GET_VAR_DETACH" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "ADD" m_nReg0 = 0 m_nReg1 = 0 m_nReg2 = 1 },
		{ m_nCode = "SET_VAR" m_nReg0 = 0 m_nVar = 0 },
		{ m_nCode = "DETACH_REGISTER" m_nReg0 = 0 },
		{ m_nCode = "ADD" m_nReg0 = 2 m_nReg1 = 2 m_nReg2 = 4 },
		{ m_nCode = "LT" m_nReg0 = 5 m_nReg1 = 2 m_nReg2 = 3 },
		{ m_nCode = "JUMP_COND" m_nReg0 = 5 m_nDestInstruction = 4 },
		{ m_nCode = "RETURN_VOID" } ]
	m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_STRING" m_OriginName = "text" m_nWrittenByInstruction = 4 },
		{ m_nReg = 1 m_Type = "PVAL_STRING" m_OriginName = "piece" m_nWrittenByInstruction = 0 },
		{ m_nReg = 2 m_Type = "PVAL_INT" m_OriginName = "i" m_nWrittenByInstruction = 1 },
		{ m_nReg = 3 m_Type = "PVAL_INT" m_OriginName = "end" m_nWrittenByInstruction = 2 },
		{ m_nReg = 4 m_Type = "PVAL_INT" m_OriginName = "step" m_nWrittenByInstruction = 3 },
		{ m_nReg = 5 m_Type = "PVAL_BOOL" m_OriginName = "more" m_nWrittenByInstruction = 9 } ]
	m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 ] } ]
	m_Cells = [ { _class = "CPulseCell_Inflow_EventHandler" m_nEditorNodeID = 20 m_EntryChunk = 0 m_EventName = "Build" } ]
	m_Vars = [ { m_Name = "Text" m_Type = "PVAL_STRING" m_DefaultValue = "" } ]
	m_Constants = [ { m_Type = "PVAL_STRING" m_Value = "abcdefgh" }, { m_Type = "PVAL_INT" m_Value = 0 },
		{ m_Type = "PVAL_INT" m_Value = 1000 }, { m_Type = "PVAL_INT" m_Value = 1 } ] })";

PulseBenchGraph_t& Graph()
{
	static PulseBenchGraph_t s_Graph(kGraph, "bench/text.zpulse", "Build");
	return s_Graph;
}

void BM_TextVariableAppends(benchmark::State& state)
{
	PulseBenchGraph_t& graph = Graph();
	if (!graph.m_bOk)
	{
		state.SkipWithError("the bench graph did not load");
		return;
	}
	const int events = int(state.range(0));
	for (auto _ : state)
	{
		CBasePulseGraphInstance instance;
		instance.InitInstance(graph.m_hGraph, nullptr, 1);
		for (int i = 0; i < events; ++i)
			instance.RunEventHandler(graph.m_Event, nullptr);
		CPulseVariant text;
		if (!instance.ReadVariableByName("Text", text) ||
			text.As<CUtlString>().Length() != events * kAppendsPerEvent * int(sizeof(kPiece) - 1))
		{
			state.SkipWithError("the text did not grow by every piece");
			return;
		}
		benchmark::DoNotOptimize(text);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * events * kAppendsPerEvent);
}
BENCHMARK(BM_TextVariableAppends)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

void BM_Floor_StdStringAppends(benchmark::State& state)
{
	const int appends = int(state.range(0)) * kAppendsPerEvent;
	for (auto _ : state)
	{
		std::string text;
		for (int i = 0; i < appends; ++i)
			text += kPiece;
		benchmark::DoNotOptimize(text.data());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * appends);
}
BENCHMARK(BM_Floor_StdStringAppends)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
