// A counting loop of typed instructions. Ours: cursors run the prepared chunk, 10,000 instructions per run (the run
// budget) and 1,000 runs, so 10,000,000 instructions. Floor: a bare switch over the same decoded instructions doing
// the same register reads and writes, the same number of times.
#include <keyvalues3/kv3file.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
// Three cases push cursors through small generated graphs, and a fourth runs the first graph's
// decoded instructions through a plain switch. Graph text goes through PreparedGraph once per
// graph and stays in a function-local static, so repeated calls of a case pay nothing for loading.
// Each run then creates a cursor on a CBenchInstance, runs chunk 0 from instruction 0, reads
// register 0 and only then releases the cursor. The instance records a blown instruction budget in
// a flag, which the cases check after timing. Pass counts appear both as constants here and as
// literals inside the graph text, and the two must agree.
constexpr int kRuns = 1000;
// 3 set-up instructions + 3 per pass + the return = 10,000 instructions a run.
constexpr int kPasses = 3332;

// The body is instructions 3 to 5 with the test at the bottom: i is raised first and then
// compared, so it runs 1 to 3332, and the LT at 3332 is false and falls through to the return. The
// literal 3332 in m_Constants has to equal kPasses, which the floor uses.
const char* kLoopGraph = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
	{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 },
	{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 1 },
	{ m_nCode = "GET_CONST" m_nReg0 = 3 m_nConstIdx = 2 },
	{ m_nCode = "ADD" m_nReg0 = 0 m_nReg1 = 0 m_nReg2 = 3 },
	{ m_nCode = "LT" m_nReg0 = 1 m_nReg1 = 0 m_nReg2 = 2 },
	{ m_nCode = "JUMP_COND" m_nReg0 = 1 m_nDestInstruction = 3 },
	{ m_nCode = "RETURN_VOID" } ]
  m_Registers = [
	{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "i" m_nWrittenByInstruction = 0 },
	{ m_nReg = 1 m_Type = "PVAL_BOOL" m_OriginName = "more" m_nWrittenByInstruction = 4 },
	{ m_nReg = 2 m_Type = "PVAL_INT" m_OriginName = "end" m_nWrittenByInstruction = 1 },
	{ m_nReg = 3 m_Type = "PVAL_INT" m_OriginName = "step" m_nWrittenByInstruction = 2 } ]
  m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7 ] } ]
  m_Constants = [ { m_Type = "PVAL_INT" m_Value = 0 }, { m_Type = "PVAL_INT" m_Value = 3332 },
	{ m_Type = "PVAL_INT" m_Value = 1 } ] })";

// Just what a cursor needs of an instance.
class CBenchInstance final : public IPulseCursorInstance
{
public:
	// The graph is borrowed, not owned, and has to outlive the instance.
	explicit CBenchInstance(const CPulseGraphDef* graph) : m_pGraph(graph) {}
	CBasePulseGraphInstance* GetBaseGraphInstance() override { return nullptr; }
	const CPulseGraphDef* GetGraphDef() const override { return m_pGraph; }
	const void* GetDefinitionHandle() const override { return m_pGraph; }
	PulseGraphInstanceID_t GetInstanceID() const override { return 1u; }
	PulseSymbol_t GetDomainIdentifier() override { return {}; }
	// Ids start at 1 and rise by one for the life of the instance, so cursors made on the same
	// instance never share one.
	PulseCursorID_t AllocateCursorId() override { return m_nNext++; }
	CPulseExecCursor* CreateCursor(CPulseExecCursor* originator) override
	{
		return new CPulseExecCursor(this, originator);
	}
	void AddSuspendedCursor(CPulseExecCursor*) override {}
	void RemoveSuspendedCursor(CPulseExecCursor*) override {}
	CPulseExecCursor* FindSuspendedCursor(PulseCursorID_t) const override { return nullptr; }
	IPulseDebugListener* GetDebugListener() const override { return nullptr; }
	float GetCurrentTime(PulseSymbol_t*) override { return 0.0f; }
	void OnRunawayCursorCreation(CPulseExecCursor*, int32) override {}
	// This is the one callback that leaves a trace. The flag is never cleared, so a single run
	// over budget marks the whole measurement.
	void OnInfiniteLoop(CPulseExecCursor*, int32) override { m_bLooped = true; }
	bool IsPoisoned() const override { return false; }
	void* GetVariableStorage(PulseRuntimeVarIndex_t) override { return nullptr; }
	void WriteVariable(PulseRuntimeVarIndex_t, const void*, CPulseExecCursor*) override {}
	void WriteVariableArrayElement(PulseRuntimeVarIndex_t, const void*, int32, CPulseExecCursor*) override {}
	void DetachVariable(PulseRuntimeVarIndex_t) override {}
	bool ReadVariable(PulseRuntimeVarIndex_t, CPulseVariant&) override { return false; }
	void* GetDomainValueStorage(const CPulse_DomainValue&) override { return nullptr; }
	bool ResolveDomainValue(const CPulse_DomainValue&, void*) override { return false; }
	IPulseGameBlackboard* FindGameBlackboard(const PulseSymbol_t&) override { return nullptr; }
	void MarkCursorRetired(CPulseExecCursor*) override {}
	void MarkTagAdded(CPulseExecCursor*, const char*) override {}
	void MarkTagRemoved(CPulseExecCursor*, const char*) override {}
	void MarkRequirementResult(CPulseExecCursor*, PulseDocNodeID_t, bool) override {}

	const CPulseGraphDef* m_pGraph;
	int32 m_nNext = 1;
	bool m_bLooped = false;
};

// A graph of the given text, loaded and prepared once for the whole program; a graph refused ends it.
CPulseGraphDef* PreparedGraph(const char* text)
{
	// The caller takes the graph over. Nothing here frees it, and the callers keep it in statics
	// until the program ends.
	auto* graph = new CPulseGraphDef();
	KeyValues3 stored;
	CUtlString error;
	// The order matters, since each step works on the result of the one before. The first failure
	// ends the chain, so no later step runs on a half-built graph.
	if (!LoadKV3Text_NoHeader(&stored, &error, text) || !graph->LoadFromKV3(stored, &error) ||
		!graph->Prepare(&error))
	{
		std::fprintf(stderr, "graph refused: %s\n", error.Get());
		std::abort();
	}
	return graph;
}

// The timed work of a case: runs cursors of the graph from its first instruction, each to its end.
void RunCursors(benchmark::State& state, const CPulseGraphDef& graph, int runs, int64_t itemsPerRun)
{
	// One instance serves all runs, so its construction stays outside the timed loop while the
	// making and release of each cursor are inside it.
	CBenchInstance instance(&graph);
	for (auto _ : state)
	{
		for (int run = 0; run < runs; ++run)
		{
			auto* cursor = new CPulseExecCursor(&instance);
			cursor->RunCursor(0, 0);
			// Register 0 is read as an int32, so this helper only suits graphs that declare it
			// PVAL_INT. The string case has its own loop for that reason. The read comes before
			// the release because the cursor is not to be touched afterwards.
			benchmark::DoNotOptimize(*static_cast<int32*>(cursor->GetActiveFrame().GetRegister(0)));
			cursor->ReleaseIfFinished();
		}
	}
	if (instance.m_bLooped)
		state.SkipWithError("a run went past its budget");
	// itemsPerRun is taken on trust from the caller: 1,000 runs of 10,000 instructions count as
	// 10,000,000 items per iteration, whatever the graph really executed.
	state.SetItemsProcessed(state.iterations() * int64_t(runs) * itemsPerRun);
}

const CPulseGraphDef& LoopGraph()
{
	// Prepared on the first call and shared with the floor, so both sides work from the same
	// chunk.
	static const CPulseGraphDef* s_pGraph = PreparedGraph(kLoopGraph);
	return *s_pGraph;
}

void BM_PulseCursorTypedLoop(benchmark::State& state)
{
	// The 10000 is 3 + 3 * 3332 + 1. It has to change together with kPasses and the end constant
	// in the graph text.
	RunCursors(state, LoopGraph(), kRuns, 10000);
}
BENCHMARK(BM_PulseCursorTypedLoop)->Unit(benchmark::kMillisecond);

// Synchronous calls in graphs of growing cell counts: each call and each return looks up the cell of the called
// method by its editor node id (here the last cell of the list), so the cost per call should not follow the
// number of cells. 1,999 calls a run, 100 runs.
constexpr int kCallRuns = 100;
// Also written as the end constant in the text below. With the callee's return counted, a pass is
// 5 instructions, so a run takes 3 + 5 * 1,999 + 1 = 9,999. One more pass would exceed 10,000.
constexpr int kCallPasses = 1999;

const CPulseGraphDef& CallGraph(int cells)
{
	static std::map<int, CPulseGraphDef*> s_Graphs;
	// A new size gets a null slot here, and the reference lets the assignment at the end fill it.
	// Later calls with that size return early.
	CPulseGraphDef*& graph = s_Graphs[cells];
	if (graph)
		return *graph;
	// Chunk 0 is the counting loop with a call at instruction 3, which is also the jump target, so
	// each pass makes one call. Chunk 1 is a lone return, which leaves the call and return
	// themselves as the cost.
	std::string text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 0 m_nConstIdx = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 1 },
		{ m_nCode = "GET_CONST" m_nReg0 = 3 m_nConstIdx = 2 },
		{ m_nCode = "PULSE_CALL_SYNC" m_nChunk = 1 m_nDestInstruction = 0 m_nCallInfoIndex = 0 },
		{ m_nCode = "ADD" m_nReg0 = 0 m_nReg1 = 0 m_nReg2 = 3 },
		{ m_nCode = "LT" m_nReg0 = 1 m_nReg1 = 0 m_nReg2 = 2 },
		{ m_nCode = "JUMP_COND" m_nReg0 = 1 m_nDestInstruction = 3 },
		{ m_nCode = "RETURN_VOID" } ]
	  m_Registers = [
		{ m_nReg = 0 m_Type = "PVAL_INT" m_OriginName = "i" m_nWrittenByInstruction = 0 },
		{ m_nReg = 1 m_Type = "PVAL_BOOL" m_OriginName = "more" m_nWrittenByInstruction = 5 },
		{ m_nReg = 2 m_Type = "PVAL_INT" m_OriginName = "end" m_nWrittenByInstruction = 1 },
		{ m_nReg = 3 m_Type = "PVAL_INT" m_OriginName = "step" m_nWrittenByInstruction = 2 } ]
	  m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7, 8 ] },
	{ m_Instructions = [ { m_nCode = "RETURN_VOID" } ] m_InstructionEditorIDs = [ 9 ] } ]
	m_CallInfos = [ { m_PortName = "Callee" m_nEditorNodeID = 4 m_CallMethodID = )";
	// The id of the last cell written by the loop below: with 16 cells the ids run from 1000 to
	// 1015 and this gives 1015. At least one cell is needed, since 0 would give 999, which no cell
	// has.
	text += std::to_string(1000 + cells - 1);
	text += R"( m_nSrcChunk = 0 m_nSrcInstruction = 3 } ]
	m_Constants = [ { m_Type = "PVAL_INT" m_Value = 0 }, { m_Type = "PVAL_INT" m_Value = 1999 },
		{ m_Type = "PVAL_INT" m_Value = 1 } ]
	m_Cells = [ )";
	for (int i = 0; i < cells; ++i)
		text += std::string(i ? ", " : "") + "{ _class = \"CPulseCell_BaseFlow\" m_nEditorNodeID = " +
			std::to_string(1000 + i) + " }";
	text += " ] }";
	graph = PreparedGraph(text.c_str());
	return *graph;
}

void BM_PulseCursorSyncCallsByCellCount(benchmark::State& state)
{
	// Items are calls here, not instructions: 100 * 1,999 = 199,900 per iteration.
	RunCursors(state, CallGraph(int(state.range(0))), kCallRuns, kCallPasses);
}
BENCHMARK(BM_PulseCursorSyncCallsByCellCount)->Arg(16)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

// A text grown by appending in a register, R0 = R0 + "ab", for a growing number of passes (4 instructions a pass, so
// at most 2,498 in one run's budget). Items are appends: a flat rate across sizes means each append costs the same
// however long the text already is.
const CPulseGraphDef& AppendGraph(int passes)
{
	static std::map<int, CPulseGraphDef*> s_Graphs;
	CPulseGraphDef*& graph = s_Graphs[passes];
	if (graph)
		return *graph;
	// No GET_CONST fills register 0, so the text relies on it starting as an empty string in each
	// new cursor. A run takes 4 + 4 * passes + 1 instructions: 9,997 at 2,498 passes, while 2,499
	// would need 10,001.
	std::string text = R"({ m_DomainIdentifier = "BaseDomain" m_Chunks = [ { m_Instructions = [
		{ m_nCode = "GET_CONST" m_nReg0 = 1 m_nConstIdx = 0 },
		{ m_nCode = "GET_CONST" m_nReg0 = 2 m_nConstIdx = 1 },
		{ m_nCode = "GET_CONST" m_nReg0 = 3 m_nConstIdx = 2 },
		{ m_nCode = "GET_CONST" m_nReg0 = 4 m_nConstIdx = 3 },
		{ m_nCode = "ADD" m_nReg0 = 0 m_nReg1 = 0 m_nReg2 = 1 },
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
		{ m_nReg = 5 m_Type = "PVAL_BOOL" m_OriginName = "more" m_nWrittenByInstruction = 6 } ]
	  m_InstructionEditorIDs = [ 1, 2, 3, 4, 5, 6, 7, 8, 9 ] } ]
	m_Constants = [ { m_Type = "PVAL_STRING" m_Value = "ab" }, { m_Type = "PVAL_INT" m_Value = 0 },
		{ m_Type = "PVAL_INT" m_Value = )";
	// Becomes constant 2, loaded into register 3 as the end of the count.
	text += std::to_string(passes);
	text += R"( }, { m_Type = "PVAL_INT" m_Value = 1 } ] })";
	graph = PreparedGraph(text.c_str());
	return *graph;
}

void BM_PulseCursorStringAppend(benchmark::State& state)
{
	const int passes = int(state.range(0));
	const CPulseGraphDef& graph = AppendGraph(passes);
	CBenchInstance instance(&graph);
	constexpr int kAppendRuns = 100;
	// Stays false once any run fails the length check, so a later good run cannot hide a bad one.
	bool grown = true;
	for (auto _ : state)
	{
		for (int run = 0; run < kAppendRuns; ++run)
		{
			auto* cursor = new CPulseExecCursor(&instance);
			cursor->RunCursor(0, 0);
			// The pointer refers to storage in the cursor's frame, so the length has to be checked
			// before the release below.
			const auto* text = static_cast<const CUtlString*>(cursor->GetActiveFrame().GetRegister(0));
			// Each pass adds the two characters of "ab", so 1,024 passes must leave a length of
			// 2,048.
			grown = grown && text && text->Length() == 2 * passes;
			cursor->ReleaseIfFinished();
		}
	}
	if (instance.m_bLooped || !grown)
		state.SkipWithError("a run went past its budget or did not grow the text");
	state.SetItemsProcessed(state.iterations() * int64_t(kAppendRuns) * passes);
}
BENCHMARK(BM_PulseCursorStringAppend)->Arg(256)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond);

// Floor: the same instructions decoded into a plain array, the same register reads and writes through a switch.
struct Decoded_t
{
	int32 m_nCode, m_nReg0, m_nReg1, m_nReg2, m_nDest;
};

void BM_BareSwitchLoop(benchmark::State& state)
{
	// This has to be the prepared chunk: the cases below match the typed codes ADD_INT and LT_INT,
	// while the graph text says ADD and LT. The register offsets come from it too.
	const CPulse_Chunk& chunk = *LoopGraph().GetChunk(0);
	std::vector<Decoded_t> code;
	for (const PGDInstruction_t& in : chunk.m_Instructions)
		code.push_back({int32(in.m_nCode), in.m_nReg0.m_Value, in.m_nReg1.m_Value, in.m_nReg2.m_Value,
			in.m_nDestInstruction});
	// Same values and order as m_Constants in the loop graph: start, end, step.
	const int32 constants[3] = {0, kPasses, 1};
	for (auto _ : state)
	{
		for (int run = 0; run < kRuns; ++run)
		{
			// The buffer must reach past the highest register offset in the chunk: three 4-byte
			// integers and a one-byte bool. It is cleared for each run.
			alignas(8) uint8 registers[16] = {};
			int32 pc = 0, constant = 0, executed = 0;
			for (bool going = true; going;)
			{
				const Decoded_t& in = code[size_t(pc)];
				++executed;
				int32 a, b;
				switch (PulseInstructionCode_t(in.m_nCode))
				{
				case PulseInstructionCode_t::GET_CONST:
					// Constants are handed out in order rather than by index. That works because
					// the three loads use indices 0, 1 and 2 in turn and the jump back to
					// instruction 3 never repeats them.
					std::memcpy(registers + chunk.m_RegisterOffsets[in.m_nReg0].m_Value, &constants[constant++], 4);
					++pc;
					break;
				case PulseInstructionCode_t::ADD_INT:
					std::memcpy(&a, registers + chunk.m_RegisterOffsets[in.m_nReg1].m_Value, 4);
					std::memcpy(&b, registers + chunk.m_RegisterOffsets[in.m_nReg2].m_Value, 4);
					// Added as unsigned so that an overflow wraps instead of being undefined
					// behaviour.
					a = int32(uint32(a) + uint32(b));
					std::memcpy(registers + chunk.m_RegisterOffsets[in.m_nReg0].m_Value, &a, 4);
					++pc;
					break;
				case PulseInstructionCode_t::LT_INT:
					std::memcpy(&a, registers + chunk.m_RegisterOffsets[in.m_nReg1].m_Value, 4);
					std::memcpy(&b, registers + chunk.m_RegisterOffsets[in.m_nReg2].m_Value, 4);
					// The bool takes a single byte, and JUMP_COND reads back just that byte.
					registers[chunk.m_RegisterOffsets[in.m_nReg0].m_Value] = a < b;
					++pc;
					break;
				case PulseInstructionCode_t::JUMP_COND:
					pc = registers[chunk.m_RegisterOffsets[in.m_nReg0].m_Value] ? in.m_nDest : pc + 1;
					break;
				// RETURN_VOID ends the run here, as would any code without a case above. It is
				// counted in executed before the switch, which makes the total 10,000.
				default: going = false; break;
				}
			}
			// Keeps the compiler from dropping the loop, whose results are otherwise unused.
			benchmark::DoNotOptimize(executed);
			benchmark::DoNotOptimize(registers[0]);
		}
	}
	state.SetItemsProcessed(state.iterations() * int64_t(kRuns) * 10000);
}
BENCHMARK(BM_BareSwitchLoop)->Unit(benchmark::kMillisecond);
} // namespace
