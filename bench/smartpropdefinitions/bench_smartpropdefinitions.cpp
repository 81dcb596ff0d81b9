// Loading a zsmart definition (parse, then every element, attribute and list member by member with class defaults
// and polymorphic creation) beside the floor: parsing the same text into a KeyValues3 tree.
#include <keyvalues3/kv3file.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartproproot.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace
{
constexpr int kElementCount = 20000;

// Groups of nine models under one group each: 2,000 groups and 18,000 models, with constants, variable references,
// per-component forms and expressions among their attributes.
std::string MakeDefinition()
{
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{\n"
					   "\tm_nContentVersion = 1\n\tm_nMaxDepth = 32\n"
					   "\tm_Variables = [ { _class = \"CSmartPropVariable_Float\" m_nElementID = 1 m_VariableName = \"s\" "
					   "m_DefaultValue = 1.0 } ]\n\tm_Choices = []\n\tm_Children =\n\t[\n";
	int id = 2;
	for (int group = 0; group < kElementCount / 10; ++group)
	{
		text += "\t\t{ _class = \"CSmartPropElement_Group\" m_nElementID = " + std::to_string(id++) +
				" m_sLabel = \"row\" m_bEnabled = { m_SourceName = \"flag\" } m_Children = [\n";
		for (int model = 0; model < 9; ++model)
		{
			text += "\t\t\t{ _class = \"CSmartPropElement_Model\" m_nElementID = " + std::to_string(id++) +
					" m_sModelName = resource_name:\"models/crate.zmdl\" m_vModelScale = { m_Components = [ 1.0, "
					"{ m_SourceName = \"s\" }, { m_Expression = \"s * 2\" } ] } m_flUniformModelScale = 1.5 "
					"m_nDetailObjectFadeLevel = \"NORMAL\" },\n";
		}
		text += "\t\t] },\n";
	}
	text += "\t]\n\tm_Modifiers = []\n}\n";
	return text;
}

const std::string& Definition()
{
	static const std::string s_Text = MakeDefinition();
	return s_Text;
}

void BM_LoadDefinition(benchmark::State& state)
{
	const std::string& text = Definition();
	{
		// One untimed load first: class defaults and bindings are built once per process, and the allocator's
		// first growth is not part of a load.
		CUtlString error;
		delete LoadSmartPropRootFromText(text.c_str(), "bench.zsmart", &error);
	}
	for (auto _ : state)
	{
		CUtlString error;
		CSmartPropRoot* root = LoadSmartPropRootFromText(text.c_str(), "bench.zsmart", &error);
		if (!root || root->GetOwnedElements().Count() != kElementCount)
			state.SkipWithError("the definition did not load");
		benchmark::DoNotOptimize(root);
		delete root;
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LoadDefinition)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Floor_ParseKV3Text(benchmark::State& state)
{
	const std::string& text = Definition();
	{
		KeyValues3 warm;
		CUtlString error;
		LoadKV3(&warm, &error, text.c_str(), int(text.size()), "bench.zsmart");
	}
	for (auto _ : state)
	{
		KeyValues3 tree;
		CUtlString error;
		if (!LoadKV3(&tree, &error, text.c_str(), int(text.size()), "bench.zsmart"))
			state.SkipWithError("the text did not parse");
		benchmark::DoNotOptimize(tree);
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_Floor_ParseKV3Text)->Unit(benchmark::kMillisecond)->MinTime(2.0);
} // namespace
