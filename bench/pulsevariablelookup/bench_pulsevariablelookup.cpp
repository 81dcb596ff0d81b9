// Ours: a prepared graph of N variables; each variable is looked up by its editor node id (as every change of an
// observable variable does for each cursor waiting on a condition, and a blackboard write does), and by its name
// (as a host reading a variable, or a breakpoint expression, does). Floor: as many walks of the variables that read
// each one's id. A look-up that walks the variables costs what the floor does per look-up; one that finds its
// variable through an index costs about the same at every size.
#include <pulse_runtime_lib/pulsegraphdef.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
struct VariableGraph_t
{
	explicit VariableGraph_t(int n)
	{
		for (int i = 0; i < n; ++i)
		{
			CPulse_Variable var;
			m_Names.push_back("Variable" + std::to_string(i));
			MakePulseSymbol(var.m_Name, m_Names.back().c_str());
			var.m_Type = CPulseValueFullType(PVAL_INT);
			// Ids not in variable order, as an editor hands them out.
			var.m_nEditorNodeID = (i * 7919) % (4 * n) + 1;
			m_Ids.push_back(var.m_nEditorNodeID.m_Value);
			m_Graph.m_Vars.AddToTail(var);
		}
		m_bPrepared = m_Graph.Prepare(nullptr);
	}
	CPulseGraphDef m_Graph;
	std::vector<std::string> m_Names;
	std::vector<int32> m_Ids;
	bool m_bPrepared = false;
};

void BM_VariablesByEditorNodeID(benchmark::State& state)
{
	VariableGraph_t g(int(state.range(0)));
	if (!g.m_bPrepared)
	{
		state.SkipWithError("the graph was refused");
		return;
	}
	for (auto _ : state)
		for (size_t k = 0; k < g.m_Ids.size(); ++k)
			if (g.m_Graph.FindVariableByEditorNodeID(g.m_Ids[k]).m_Value != int32(k))
			{
				state.SkipWithError("an id found another variable than its own");
				return;
			}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.m_Ids.size()));
}
BENCHMARK(BM_VariablesByEditorNodeID)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_VariablesByName(benchmark::State& state)
{
	VariableGraph_t g(int(state.range(0)));
	if (!g.m_bPrepared)
	{
		state.SkipWithError("the graph was refused");
		return;
	}
	for (auto _ : state)
		for (size_t k = 0; k < g.m_Names.size(); ++k)
			if (g.m_Graph.FindVariableByName(g.m_Names[k].c_str()).m_Value != int32(k))
			{
				state.SkipWithError("a name found another variable than its own");
				return;
			}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.m_Names.size()));
}
BENCHMARK(BM_VariablesByName)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

void BM_Floor_WalkTheVariables(benchmark::State& state)
{
	VariableGraph_t g(int(state.range(0)));
	for (auto _ : state)
		for (size_t k = 0; k < g.m_Ids.size(); ++k)
		{
			int64_t sum = 0;
			for (const CPulse_Variable& var : g.m_Graph.m_Vars)
				sum += var.m_nEditorNodeID.m_Value;
			benchmark::DoNotOptimize(sum);
		}
	state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g.m_Ids.size()));
}
BENCHMARK(BM_Floor_WalkTheVariables)->Arg(256)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
