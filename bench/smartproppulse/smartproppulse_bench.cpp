// One smart prop evaluated through its graph (the graph instance, the interpreter, the cells' bindings and the model
// library function), against the floor of the same smart prop walked in its element form. Both start every
// iteration from no stored choices, so each makes the weighted draw of its pick.
#include <benchmark/benchmark.h>

#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourcename.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsegraphinstance.h>
#include <smartprops/smartpropapi.h>
#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulsegroupcells.h>
#include <smartprops/smartproppulseinstance.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Reads the whole file in binary mode, so its bytes arrive unchanged. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadFixture(const char* name)
{
	std::ifstream in(std::string(SMARTPROP_FIXTURE_DIR) + "/" + name, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

// Serves one definition from memory: the text is read from disk once, when the object is built,
// and a request for another path returns false with the output untouched.
class CFixtureFiles final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* path, CUtlString* text) override
	{
		if (std::string(path) != "smartprops/pickplace.zsmart")
			return false;
		text->Set(m_Text.c_str());
		return true;
	}
	std::string m_Text = ReadFixture("pickplace.zsmart");
};

// Does not return, so code after a failed check can rely on what was checked, and a broken setup
// yields no timings.
void Fail(const char* what)
{
	std::fprintf(stderr, "smartproppulse_bench: %s\n", what);
	std::abort();
}

struct Fixture
{
	CFixtureFiles m_Files;
	CResourceHandleTable m_Handles;
	// Holds the addresses of the two members above, which must therefore stay declared before it:
	// members are built in this order and destroyed in reverse.
	CSmartPropDefinitionLoader m_Loader{&m_Files, &m_Handles};
	const SmartPropDefinitionResource_t* m_pDefinition = nullptr;
	CPulseGraphDef m_Graph;
	ResourceHandle_t m_hGraph = nullptr;
	CPulseGraphInstance_SmartPropEval m_Instance;

	Fixture()
	{
		LinkPulseBaseCells();
		LinkSmartPropPulseBindings();
		LinkSmartPropGroupCells();
		m_pDefinition = m_Loader.Load("smartprops/pickplace.zsmart");
		if (!m_pDefinition)
			Fail(m_Loader.GetLastError().Get());

		// The global keeps pointing into this fixture, which lives until exit because GetFixture
		// holds it as a static. The graph's handle below comes from the same table.
		g_pPulseResourceHandleUtils = &m_Handles;
		const std::string text = ReadFixture("pickplace_graph.kv3");
		KeyValues3 stored;
		CUtlString error;
		// The steps run in order and stop at the first failure, so the shared error string comes
		// from the step that failed.
		if (!LoadKV3Text_NoHeader(&stored, &error, text.c_str()) || !m_Graph.LoadFromKV3(stored, &error) ||
			!m_Graph.Prepare(&error))
			Fail(error.Get());
		CResourceNameTyped name;
		name.SetNameChecked("smartprops/pickplace.zpulse", ResourceTypeCodeFromExtension("zpulse"));
		m_hGraph = m_Handles.FindOrCreateResourceHandle(name, 0);
		// Must precede InitInstance, which is given only the handle and not the graph itself.
		BindLoadedPulseGraph(m_hGraph, &m_Graph);
		if (!m_Instance.InitInstance(m_hGraph, nullptr, 1))
			Fail("the graph instance did not start");
	}
};

Fixture& GetFixture()
{
	// Built on the first call, ahead of the timing loop, and then shared by both benchmarks.
	static Fixture f;
	return f;
}

void BM_EvaluateThroughGraph(benchmark::State& state)
{
	Fixture& f = GetFixture();
	CSmartPropPartSet parts;
	CUtlVector<SmartPropElementConfig_t> configs;
	for (auto _ : state)
	{
		// The request takes the configs by pointer, so without this emptying the choices of one
		// iteration would reach the next.
		parts.Purge();
		configs.Purge();
		SmartPropEvaluationRequest_t request;
		request.m_pElementConfigs = &configs;
		// The count is a lower bound: 3 parts abort the run, 4 or more pass.
		if (!EvaluateSmartPropPulseGraph(f.m_Instance, request, parts) || parts.PartCount() < 4)
			Fail("the graph placed too little");
		benchmark::DoNotOptimize(parts.m_Parts.Base());
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateThroughGraph);

// Floor: the same smart prop walked in its element form.
void BM_Floor_EvaluateElementForm(benchmark::State& state)
{
	Fixture& f = GetFixture();
	CSmartPropPartSet parts;
	CUtlVector<SmartPropElementConfig_t> configs;
	for (auto _ : state)
	{
		parts.Purge();
		configs.Purge();
		SmartPropEvaluationRequest_t request;
		// The request names the definition here; in the graph run the instance carries the work
		// instead.
		request.m_pDefinition = f.m_pDefinition;
		request.m_pElementConfigs = &configs;
		EvaluateSmartPropDefinition(request, parts);
		if (parts.PartCount() < 4)
			Fail("the element form placed too little");
		benchmark::DoNotOptimize(parts.m_Parts.Base());
	}
	// One item is one whole evaluation, as in the graph run, so the two rates compare directly.
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Floor_EvaluateElementForm);
} // namespace
