// Definition work that grows with the definition, each at several sizes so the growth shows:
// - loading a zsmart definition (parse, then every element, attribute and list member by member with class defaults
//   and polymorphic creation) beside the floor: parsing the same text into a KeyValues3 tree;
// - collecting the path names of a definition whose place-on-path elements name distinct paths;
// - resolving the nested references of a definition that names distinct files;
// - asking whether the first of a chain of definitions depends on a resource that none of them names;
// - loading through the definition loader a definition whose nested elements name distinct files, each named twice.
#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcehandletable.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartpropelement.h>
#include <smartprops/smartpropplaceonpath.h>
#include <smartprops/smartpropreferences.h>
#include <smartprops/smartproproot.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Groups of nine models under one group each, with constants, variable references, per-component forms and
// expressions among their attributes.
std::string MakeDefinition(int elementCount)
{
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{\n"
					   "\tm_nContentVersion = 1\n\tm_nMaxDepth = 32\n"
					   "\tm_Variables = [ { _class = \"CSmartPropVariable_Float\" m_nElementID = 1 m_VariableName = \"s\" "
					   "m_DefaultValue = 1.0 } ]\n\tm_Choices = []\n\tm_Children =\n\t[\n";
	int id = 2;
	for (int group = 0; group < elementCount / 10; ++group)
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

const std::string& Definition(int elementCount)
{
	static std::map<int, std::string> s_Texts;
	auto it = s_Texts.find(elementCount);
	if (it == s_Texts.end())
		it = s_Texts.emplace(elementCount, MakeDefinition(elementCount)).first;
	return it->second;
}

void BM_LoadDefinition(benchmark::State& state)
{
	const int elementCount = int(state.range(0));
	const std::string& text = Definition(elementCount);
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
		if (!root || root->GetOwnedElements().Count() != elementCount)
			state.SkipWithError("the definition did not load");
		benchmark::DoNotOptimize(root);
		delete root;
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
	state.SetItemsProcessed(int64_t(state.iterations()) * elementCount);
}
BENCHMARK(BM_LoadDefinition)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Floor_ParseKV3Text(benchmark::State& state)
{
	const int elementCount = int(state.range(0));
	const std::string& text = Definition(elementCount);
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
	state.SetItemsProcessed(int64_t(state.iterations()) * elementCount);
}
BENCHMARK(BM_Floor_ParseKV3Text)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// n place-on-path elements naming n / 2 distinct paths, every name twice in two letter cases.
void BM_CollectPathNames(benchmark::State& state)
{
	const int count = int(state.range(0));
	SmartPropDefinitionResource_t definition;
	definition.m_pRoot = new CSmartPropRoot;
	for (int i = 0; i < count; ++i)
	{
		CSmartPropElement_PlaceOnPath* element = new CSmartPropElement_PlaceOnPath;
		const std::string name = (i % 2 ? "RAIL_" : "rail_") + std::to_string(i / 2);
		element->m_PathName.Set(name.c_str());
		definition.m_pRoot->m_Children.AddToTail(element);
	}
	definition.m_pRoot->TakeOwnershipOfTree();
	CUtlVector<SmartPropPathName_t> names;
	for (auto _ : state)
	{
		CollectDefinitionPathNames(&definition, names);
		if (names.Count() != count / 2)
			state.SkipWithError("wrong number of path names");
		benchmark::DoNotOptimize(names.Base());
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_CollectPathNames)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

// n names, each naming a distinct file once and then again.
void BM_ResolveReferences(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<CResourceNameTyped> names(size_t(count) * 2);
	for (int i = 0; i < count; ++i)
	{
		const std::string name = "smartprops/part_" + std::to_string(i) + ".zsmart";
		names[size_t(i)].SetName(name.c_str());
		names[size_t(count + i)].SetName(name.c_str());
	}
	CResourceNameTyped own;
	own.SetName("smartprops/own.zsmart");
	for (auto _ : state)
	{
		CSmartPropReferenceResolver resolver(own);
		int32 last = 0;
		for (const CResourceNameTyped& name : names)
			last = resolver.ResolveReference(name);
		if (last != count - 1)
			state.SkipWithError("wrong reference index");
		benchmark::DoNotOptimize(last);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count * 2);
}
BENCHMARK(BM_ResolveReferences)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

// A chain of n definitions, each referring to the next and back to the first: the query visits each once.
void BM_DefinitionReferencesResource(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<std::unique_ptr<SmartPropDefinitionResource_t>> chain;
	for (int i = 0; i < count; ++i)
		chain.push_back(std::make_unique<SmartPropDefinitionResource_t>());
	for (int i = 0; i + 1 < count; ++i)
	{
		chain[size_t(i)]->m_ReferencedData.AddToTail(chain[size_t(i + 1)].get());
		chain[size_t(i)]->m_ReferencedData.AddToTail(chain[0].get());
	}
	SmartPropDefinitionResource_t other;
	for (auto _ : state)
	{
		const bool found = DefinitionReferencesResource(chain[0].get(), &other);
		if (found)
			state.SkipWithError("an unreferenced resource was found");
		benchmark::DoNotOptimize(found);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_DefinitionReferencesResource)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

// Definition texts by path, from memory.
class CBenchDefinitionFiles final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* path, CUtlString* text) override
	{
		auto it = m_Files.find(path);
		if (it == m_Files.end())
			return false;
		text->Set(it->second.c_str());
		return true;
	}
	std::map<std::string, std::string> m_Files;
};

// A main definition with 2n nested elements naming n distinct small definitions (each twice, in two letter cases),
// loaded with all of them: the loader finds earlier references and loaded definitions by name at every step.
void BM_LoaderNestedReferences(benchmark::State& state)
{
	const int count = int(state.range(0));
	const char* header = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						 "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";
	CBenchDefinitionFiles files;
	std::string main = std::string(header) + "{ m_Children = [\n";
	for (int pass = 0; pass < 2; ++pass)
	{
		for (int i = 0; i < count; ++i)
		{
			const std::string name = (pass ? "SMARTPROPS/LEAF_" : "smartprops/leaf_") + std::to_string(i) + ".zsmart";
			main += "{ _class = \"CSmartPropElement_SmartProp\" m_nElementID = " + std::to_string(pass * count + i + 1) +
					" m_sSmartProp = resource_name:\"" + name + "\" },\n";
			if (!pass)
				files.m_Files[name] = std::string(header) + "{ m_Children = [] }";
		}
	}
	main += "] }";
	files.m_Files["smartprops/main.zsmart"] = main;
	for (auto _ : state)
	{
		CResourceHandleTable handles;
		CSmartPropDefinitionLoader loader(&files, &handles);
		const SmartPropDefinitionResource_t* loaded = loader.Load("smartprops/main.zsmart");
		if (!loaded || loaded->m_References.Count() != count || !loaded->m_ReferencedData[count - 1])
			state.SkipWithError("the nested definitions did not load");
		benchmark::DoNotOptimize(loaded);
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * count);
}
BENCHMARK(BM_LoaderNestedReferences)->Arg(500)->Arg(2000)->Arg(8000)->Unit(benchmark::kMillisecond);
} // namespace
