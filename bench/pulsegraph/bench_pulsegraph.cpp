// A generated graph of 20,000 instructions in 200 chunks and 2,000 cells, stored as KeyValues3 text. Ours: parse
// the text, load it as a definition and prepare it. Floor: parse the same text and deep-copy the tree once.
#include <keyvalues3/kv3file.h>
#include <plinth0/logging.h>
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <string>

namespace
{
// Two generated texts feed three cases. GraphText builds one large graph, which is either parsed,
// loaded and prepared, or only parsed and copied, so the difference between those two is the cost
// of the definition beyond reading its text. BlackboardGraph builds a graph of repeated
// references, whose distinct names are then gathered over and over. The texts and the blackboard
// graphs live in statics, so generating them is not repeated for each iteration.
constexpr int kChunks = 200;
// Includes the closing RETURN_VOID, so the generator writes 99 patterned instructions and then the
// return.
constexpr int kInstructionsPerChunk = 100;
// Has to stay above the highest cell index used by the invoke bindings, (kChunks - 1) * 10 = 1990.
constexpr int kCells = 2000;
constexpr int kVariables = 50;

// The operands are pasted in as they are. The entry ends in a comma even when it is the last of
// its list, so the text depends on the reader accepting trailing commas.
std::string Instruction(const char* code, const std::string& operands)
{
	return "{ m_nCode = \"" + std::string(code) + "\" " + operands + " },\n";
}

const std::string& GraphText()
{
	static const std::string s_Text = [] {
		std::string t = "{\n m_DomainIdentifier = \"BaseDomain\"\n m_DomainSubType = \"PVAL_INVALID\"\n"
						" m_ParentMapName = \"\"\n m_ParentXmlName = \"\"\n m_Chunks = [\n";
		for (int c = 0; c < kChunks; ++c)
		{
			t += "{ m_Instructions = [\n";
			for (int i = 0; i < kInstructionsPerChunk - 1; ++i)
			{
				// The remainder keeps the index inside m_Vars, and adding the chunk number spreads
				// the accesses: chunk 60, instruction 1 uses variable 61 % 50 = 11.
				const std::string var = std::to_string((c + i) % kVariables);
				// A repeating group of five: load a constant, read a variable, add them, store the
				// sum, invoke a cell. The last patterned instruction is 98, a SET_VAR, which
				// matches the last read given for the registers below.
				switch (i % 5)
				{
				case 0: t += Instruction("GET_CONST", "m_nReg0 = 0 m_nConstIdx = " + std::to_string(i % 10)); break;
				case 1: t += Instruction("GET_VAR", "m_nReg0 = 1 m_nVar = " + var); break;
				case 2: t += Instruction("ADD", "m_nReg0 = 2 m_nReg1 = 0 m_nReg2 = 1"); break;
				case 3: t += Instruction("SET_VAR", "m_nReg0 = 2 m_nVar = " + var); break;
				default: t += Instruction("CELL_INVOKE", "m_nInvokeBindingIndex = " + std::to_string(c)); break;
				}
			}
			t += Instruction("RETURN_VOID", "");
			t += "]\n m_Registers = [\n";
			const char* names[] = {"Value", "Current", "Sum"};
			for (int r = 0; r < 3; ++r)
				t += "{ m_nReg = " + std::to_string(r) + " m_Type = \"PVAL_INT\" m_OriginName = \"" + names[r] +
					 "\" m_nWrittenByInstruction = 0 m_nLastReadByInstruction = 98 },\n";
			t += "]\n m_InstructionEditorIDs = [ ";
			// One id for each instruction, the return included. The step of 1000 keeps chunks
			// apart: instruction 5 of chunk 2 gets 2005.
			for (int i = 0; i < kInstructionsPerChunk; ++i)
				t += std::to_string(c * 1000 + i) + ", ";
			t += "]\n},\n";
		}
		t += "]\n m_Cells = [\n";
		for (int i = 0; i < kCells; ++i)
			t += "{ _class = \"CPulseCell_BaseFlow\" m_nEditorNodeID = " + std::to_string(100000 + i) + " },\n";
		t += "]\n m_Vars = [\n";
		for (int v = 0; v < kVariables; ++v)
			t += "{ m_Name = \"Var" + std::to_string(v) +
				 "\" m_Description = \"\" m_Type = \"PVAL_INT\" m_DefaultValue = 0 m_nKeysSource = \"PRIVATE\" "
				 "m_bIsPublicBlackboardVariable = false m_bIsObservable = false m_nEditorNodeID = " +
				 std::to_string(v) + " },\n";
		t += "]\n m_PublicOutputs = []\n m_InvokeBindings = [\n";
		// One binding per chunk, in chunk order, because CELL_INVOKE uses the chunk number as its
		// binding index. Source instruction 4 is the first CELL_INVOKE of the chunk, and the cell
		// index is ten times the chunk number.
		for (int c = 0; c < kChunks; ++c)
			t += "{ m_RegisterMap = { m_Inparams = { a = 0 } m_Outparams = { retval = 2 } } m_FuncName = \"Run\" "
				 "m_nCellIndex = " + std::to_string(c * 10) + " m_nSrcChunk = " + std::to_string(c) +
				 " m_nSrcInstruction = 4 },\n";
		t += "]\n m_CallInfos = []\n m_Constants = [\n";
		for (int k = 0; k < 10; ++k)
			t += "{ m_Type = \"PVAL_INT\" m_Value = " + std::to_string(k) + " },\n";
		t += "]\n m_DomainValues = []\n m_BlackboardReferences = []\n m_OutputConnections = []\n}\n";
		return t;
	}();
	return s_Text;
}

void BM_PulseGraphLoadAndPrepare(benchmark::State& state)
{
	const std::string& text = GraphText();
	for (auto _ : state)
	{
		// The tree and the definition are made anew in each iteration, so their destruction is
		// part of the measured time as well.
		KeyValues3 stored;
		CUtlString error;
		LoadKV3Text_NoHeader(&stored, &error, text.c_str());
		CPulseGraphDef graph;
		// Prepare runs only if the load succeeded.
		const bool ok = graph.LoadFromKV3(stored, &error) && graph.Prepare(&error);
		if (!ok)
			state.SkipWithError(error.Get());
		benchmark::DoNotOptimize(graph.GetInstanceDataLayout().m_nSize);
	}
}
BENCHMARK(BM_PulseGraphLoadAndPrepare)->Unit(benchmark::kMillisecond);

// The distinct blackboards of a graph whose references name n blackboards, each twice: a graph instance asks for
// them when it starts. Items are references; a flat rate across sizes means each costs the same however many
// blackboards the graph names.
const CPulseGraphDef& BlackboardGraph(int boards)
{
	static std::map<int, CPulseGraphDef*> s_Graphs;
	CPulseGraphDef*& graph = s_Graphs[boards];
	if (graph)
		return *graph;
	std::string t = "{ m_DomainIdentifier = \"BaseDomain\" m_BlackboardReferences = [\n";
	// The second pass repeats every name a full list later rather than next to its twin, so
	// comparing neighbours would not find the duplicates. Node ids stay unique: with 256 boards,
	// board_3 gets 3 and 259.
	for (int pass = 0; pass < 2; ++pass)
		for (int i = 0; i < boards; ++i)
			t += "{ m_BlackboardResource = \"boards/board_" + std::to_string(i) + ".zpulse\" m_nNodeID = " +
				std::to_string(pass * boards + i) + " },\n";
	t += "] }";
	KeyValues3 stored;
	CUtlString error;
	graph = new CPulseGraphDef();
	// This graph is loaded but not prepared. A failure ends the program, so a partly loaded graph
	// is never returned from the map.
	if (!LoadKV3Text_NoHeader(&stored, &error, t.c_str()) || !graph->LoadFromKV3(stored, &error))
		std::abort();
	return *graph;
}

void BM_PulseGraphGameBlackboards(benchmark::State& state)
{
	const int boards = int(state.range(0));
	const CPulseGraphDef& graph = BlackboardGraph(boards);
	for (auto _ : state)
	{
		// Starts empty each time, so growing the list is part of the cost.
		CUtlVector<PulseSymbol_t> names;
		graph.GetGameBlackboards(names);
		// Each name occurs twice among the references and must come out once: 256 names from 512
		// references.
		if (names.Count() != boards)
			state.SkipWithError("wrong number of distinct blackboards");
		benchmark::DoNotOptimize(names.Base());
	}
	state.SetItemsProcessed(state.iterations() * int64_t(2 * boards));
}
BENCHMARK(BM_PulseGraphGameBlackboards)->Arg(256)->Arg(2048)->Arg(16384)->Unit(benchmark::kMicrosecond);

// Floor: the same text read into KeyValues3, and the tree copied once.
void BM_KV3LoadPlusDeepCopy(benchmark::State& state)
{
	const std::string& text = GraphText();
	for (auto _ : state)
	{
		KeyValues3 stored;
		CUtlString error;
		LoadKV3Text_NoHeader(&stored, &error, text.c_str());
		// Declared inside the loop, so the copy is also built and destroyed within the timed work.
		KeyValues3 copy;
		copy.CopyFrom(stored);
		benchmark::DoNotOptimize(copy.GetMemberCount());
	}
}
BENCHMARK(BM_KV3LoadPlusDeepCopy)->Unit(benchmark::kMillisecond);
} // namespace
