// 1,000 smart-prop nodes of a 50-part definition in one document.
// - One node of 64, 512 and 4,096 parts, its full pass (evaluation, part loading, trace geometry, locators, bounds):
//   the cost per part should stay flat as the part count grows.
// - One procedural pass that evaluates every node (full request), on one worker and on every core, beside the floor:
//   EvaluateSmartPropDefinition for the same 1,000 placements one after another. Goal: one worker within 1.5x; the
//   all-core run reports the speed-up.
// - Saving and loading the node data of the 1,000 nodes (evaluation version, parameters, a painted stream per node)
//   beside the floor: writing and reading KeyValues3 tables equal to what the nodes save. Goal: within 2x.
// - Loading node data whose one element holds painted data of 1,000 to 16,000 models, beside reading the same table.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/proceduraljobs.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/smartprop/mapsmartprop.h>
#include <mapdoclib/smartprop/mapsmartpropdefinitionlibrary.h>
#include <mapdoclib/smartprop/mapsmartpropinstance.h>
#include <smartprops/smartpropdefinition.h>
#include <smartprops/smartproppartset.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr int kNodeCount = 1000;
constexpr int kPartCount = 50;
constexpr int kStreamValues = 64;
std::string g_Dir;

// The definition: models (50 unless asked), each moved by its own offset.
std::string MakeDefinition(int partCount = kPartCount)
{
	std::string text = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
					   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n{ m_nContentVersion = 1 "
					   "m_Children = [\n";
	for (int i = 0; i < partCount; ++i)
	{
		text += "{ _class = \"CSmartPropElement_Model\" m_nElementID = " + std::to_string(i + 1) +
			" m_sModelName = \"models/props/part" + std::to_string(i % 5) + ".zmdl\" m_Modifiers = [ { _class = "
			"\"CSmartPropOperation_Translate\" m_vPosition = [ " + std::to_string(i * 8) + ".0, 0.0, 4.0 ] } ] },\n";
	}
	return text + "] }\n";
}

class CBenchFiles final : public ISmartPropFileSource
{
public:
	bool ReadFile(const char* path, CUtlString* text) override
	{
		// "smartprops/parts_N.zsmart" has N parts; every other name the common 50.
		const char* sized = path ? std::strstr(path, "parts_") : nullptr;
		if (sized)
		{
			*text = MakeDefinition(std::atoi(sized + 6)).c_str();
			return true;
		}
		static const std::string s_Text = MakeDefinition();
		*text = s_Text.c_str();
		return true;
	}
};

void RemoveFiles()
{
	::unlink((g_Dir + "/maps/smartprops.zmap").c_str());
	::rmdir((g_Dir + "/maps").c_str());
	::rmdir(g_Dir.c_str());
}

struct Scene_t
{
	CBenchFiles m_Files;
	std::unique_ptr<CMapSmartPropDefinitionLibrary> m_pLibrary;
	std::unique_ptr<CMapDoc> m_pDoc;
	std::vector<CMapSmartProp*> m_Nodes;
};

Scene_t* GetScene()
{
	static Scene_t* s_pScene = []() -> Scene_t* {
		if (!StartMapDocBenchServices())
			return nullptr;
		g_Dir = MakeBenchTempDir("quarn_smartpropnode_bench");
		if (g_Dir.empty() || ::mkdir((g_Dir + "/maps").c_str(), 0700) != 0)
			return nullptr;
		std::atexit(RemoveFiles);
		auto* scene = new Scene_t;
		scene->m_pLibrary = std::make_unique<CMapSmartPropDefinitionLibrary>(&scene->m_Files);
		SetMapSmartPropDefinitionSource(scene->m_pLibrary.get());
		scene->m_pDoc = std::make_unique<CMapDoc>(nullptr, 3, 0);
		if (!scene->m_pDoc->NewMap((g_Dir + "/maps/smartprops.zmap").c_str()))
			return nullptr;
		for (int i = 0; i < kNodeCount; ++i)
		{
			auto* node = static_cast<CMapSmartProp*>(
				CMapSmartProp::GetClassInfo().CreateNode(scene->m_pDoc->GetFileId(), __FILE__, __LINE__));
			node->SetOrigin(Vector(float(i % 32) * 512.0f, float(i / 32) * 512.0f, 0.0f));
			node->SetSmartPropFilename("smartprops/bench.zsmart");
			scene->m_pDoc->AddObject(node);
			// A painted stream on the first part's model, which the output keeps placing.
			SmartPropElementPath_t path;
			path.AddToTail(1);
			auto* list = new CUtlVector<SmartPropModelVertexData_t*>();
			auto* record = new SmartPropModelVertexData_t();
			record->m_ModelName.SetName("models/props/part0.zmdl");
			SmartPropMeshVertexStream_t& stream = record->m_Streams[record->m_Streams.AddToTail()];
			stream.m_Name = "PerVertexLighting";
			for (int v = 0; v < kStreamValues; ++v)
				stream.m_Data.AddToTail(Vector4D(float(v), 0.5f, 0.25f, 1.0f));
			list->AddToTail(record);
			node->GetVertexDataStoreForModify().Insert(path, list);
			scene->m_Nodes.push_back(node);
		}
		CMapDoc::UpdateDirtyProceduralObjects(scene->m_pDoc.get(), false);
		return scene;
	}();
	return s_pScene;
}

// A digest of what the pass leaves: every part's placement and every bound, bit for bit, so that a change to the pass
// shows whether it still places the same parts.
struct Digest_t
{
	uint64_t m_nValue = 1469598103934665603ull;
	void Add(const void* data, size_t size)
	{
		const auto* bytes = static_cast<const unsigned char*>(data);
		for (size_t i = 0; i < size; ++i)
			m_nValue = (m_nValue ^ bytes[i]) * 1099511628211ull;
	}
	void Add(const Vector& v) { Add(&v, sizeof(v)); }
};

std::string DigestPassOutput(const Scene_t& scene)
{
	Digest_t digest;
	for (const CMapSmartProp* node : scene.m_Nodes)
	{
		digest.Add(node->GetOutputMins());
		digest.Add(node->GetOutputMaxs());
		digest.Add(node->GetOwnInstanceMins());
		digest.Add(node->GetOwnInstanceMaxs());
		for (int i = 0; i < node->GetInstanceCount(); ++i)
		{
			const CMapSmartPropInstance* instance = node->GetInstance(i);
			digest.Add(instance->GetWorldMins());
			digest.Add(instance->GetWorldMaxs());
			for (int p = 0; p < instance->GetPartCount(); ++p)
			{
				const SmartPropPart_t& part = *instance->GetPart(p);
				digest.Add(part.m_Transform.m_vPosition);
				digest.Add(&part.m_Transform.m_orientation, sizeof(part.m_Transform.m_orientation));
				digest.Add(&part.m_Transform.m_flScale, sizeof(part.m_Transform.m_flScale));
				digest.Add(part.m_vNonUniformScale);
				digest.Add(&part.m_nResourceNameIndex, sizeof(part.m_nResourceNameIndex));
			}
		}
	}
	char text[32];
	std::snprintf(text, sizeof(text), "output %016llx", static_cast<unsigned long long>(digest.m_nValue));
	return text;
}

// BENCH_DUMP=<file>: what the pass leaves on every node as text (its saved node data, then each instance's placed
// parts as the document stores them), for byte comparisons between two builds.
[[gnu::cold, gnu::noinline]] void DumpPassOutput(const Scene_t& scene, const char* path)
{
	FILE* f = std::fopen(path, "wb");
	if (!f)
		return;
	for (CMapSmartProp* node : scene.m_Nodes)
	{
		KeyValues3 table;
		table.SetToEmptyTable();
		CKV3TransferSaveContext context;
		context.PushValue(&table);
		node->SaveNodeDataKV3(&context);
		context.PopValue();
		KeyValues3* instances = table.FindOrCreateMember(KV3MemberName_t("benchInstances"));
		instances->SetArrayElementCount(node->GetInstanceCount(), KV3_TYPE_TABLE);
		for (int i = 0; i < node->GetInstanceCount(); ++i)
			node->GetInstance(i)->SaveOutputToKV3(instances->GetArrayElement(i));
		CUtlString text, error;
		if (SaveKV3Text_NoHeader(&table, &error, &text))
			std::fputs(text.Get(), f);
		else
			std::fprintf(f, "save failed: %s\n", error.Get());
	}
	std::fclose(f);
}

void BM_ProceduralPass(benchmark::State& state)
{
	Scene_t* scene = GetScene();
	if (!scene)
	{
		state.SkipWithError("no document");
		return;
	}
	SetParallelProceduralJobsOverride(int(state.range(0)));
	int64 parts = 0;
	for (auto _ : state)
	{
		for (CMapSmartProp* node : scene->m_Nodes)
			node->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
		CMapDoc::UpdateDirtyProceduralObjects(scene->m_pDoc.get(), false);
		parts = 0;
		for (CMapSmartProp* node : scene->m_Nodes)
			parts += node->GetInstance(0)->GetPartCount();
	}
	SetParallelProceduralJobsOverride(-1);
	if (parts != int64(kNodeCount) * kPartCount)
		state.SkipWithError("the pass did not place every part");
	state.SetLabel(DigestPassOutput(*scene));
	if (const char* dump = std::getenv("BENCH_DUMP"))
		DumpPassOutput(*scene, dump);
	state.counters["parts"] = double(parts);
	state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_ProceduralPass)->ArgName("parallel")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProceduralPassFloor(benchmark::State& state)
{
	Scene_t* scene = GetScene();
	if (!scene)
	{
		state.SkipWithError("no document");
		return;
	}
	const SmartPropDefinitionResource_t* definition = scene->m_Nodes[0]->GetLoadedDefinition();
	std::vector<CUtlVector<SmartPropElementConfig_t>> configs(scene->m_Nodes.size());
	CSmartPropPartSet output;
	int64 parts = 0;
	for (auto _ : state)
	{
		parts = 0;
		for (size_t i = 0; i < scene->m_Nodes.size(); ++i)
		{
			CMapSmartProp* node = scene->m_Nodes[i];
			SmartPropEvaluationRequest_t request;
			request.m_pDefinition = definition;
			request.m_Transform = CTransform(node->GetOrigin(), 1.0f, Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
			request.m_pParameterValues = &node->GetParameterValues();
			request.m_pElementConfigs = &configs[i];
			output.Purge();
			EvaluateSmartPropDefinition(request, output);
			parts += output.PartCount();
		}
	}
	if (parts != int64(kNodeCount) * kPartCount)
		state.SkipWithError("the floor did not place every part");
	state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_ProceduralPassFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// One node of the given part count, added to the common document far from the others on first use.
CMapSmartProp* GetSizedNode(Scene_t& scene, int partCount)
{
	static std::vector<std::pair<int, CMapSmartProp*>> s_Nodes;
	for (const auto& entry : s_Nodes)
	{
		if (entry.first == partCount)
			return entry.second;
	}
	auto* node = static_cast<CMapSmartProp*>(
		CMapSmartProp::GetClassInfo().CreateNode(scene.m_pDoc->GetFileId(), __FILE__, __LINE__));
	node->SetOrigin(Vector(-65536.0f, float(s_Nodes.size()) * 65536.0f, 0.0f));
	node->SetSmartPropFilename(("smartprops/parts_" + std::to_string(partCount) + ".zsmart").c_str());
	scene.m_pDoc->AddObject(node);
	CMapDoc::UpdateDirtyProceduralObjects(scene.m_pDoc.get(), false);
	s_Nodes.emplace_back(partCount, node);
	return node;
}

void BM_OneNodePass(benchmark::State& state)
{
	Scene_t* scene = GetScene();
	if (!scene)
	{
		state.SkipWithError("no document");
		return;
	}
	const int partCount = int(state.range(0));
	CMapSmartProp* node = GetSizedNode(*scene, partCount);
	SetParallelProceduralJobsOverride(0);
	for (auto _ : state)
	{
		node->RequestUpdate(MAPSMARTPROP_UPDATE_FULL);
		CMapDoc::UpdateDirtyProceduralObjects(scene->m_pDoc.get(), false);
	}
	SetParallelProceduralJobsOverride(-1);
	if (node->GetInstanceCount() != 1 || node->GetInstance(0)->GetPartCount() != partCount ||
		node->GetInstance(0)->GetItemCount() != partCount)
		state.SkipWithError("the pass did not place and load every part");
	state.SetItemsProcessed(state.iterations() * partCount);
}
BENCHMARK(BM_OneNodePass)->ArgName("parts")->Arg(64)->Arg(512)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime();

void SaveNode(CMapSmartProp* node, KeyValues3& out)
{
	out.SetToEmptyTable();
	CKV3TransferSaveContext context;
	context.PushValue(&out);
	node->SaveNodeDataKV3(&context);
	context.PopValue();
}

void BM_NodeDataSaveLoad(benchmark::State& state)
{
	Scene_t* scene = GetScene();
	if (!scene)
	{
		state.SkipWithError("no document");
		return;
	}
	std::vector<KeyValues3> tables(scene->m_Nodes.size());
	for (auto _ : state)
	{
		for (size_t i = 0; i < scene->m_Nodes.size(); ++i)
		{
			SaveNode(scene->m_Nodes[i], tables[i]);
			CKV3TransferLoadContext context;
			context.PushValue(&tables[i]);
			scene->m_Nodes[i]->LoadNodeDataKV3(&context);
			context.PopValue();
		}
	}
	if (scene->m_Nodes[0]->GetVertexDataStore().Count() != 1)
		state.SkipWithError("the vertex data did not survive");
	state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_NodeDataSaveLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// Reads every value of a table the way a loader touches it.
double ReadAll(KeyValues3& value)
{
	double sum = 0.0;
	if (value.IsTable())
	{
		for (int i = 0; i < value.GetMemberCount(); ++i)
			sum += ReadAll(*value.GetMember(i));
	}
	else if (value.IsArray())
	{
		for (int i = 0; i < value.GetArrayElementCount(); ++i)
			sum += ReadAll(*value.GetArrayElement(i));
	}
	else if (value.IsTypedArray())
	{
		// Typed arrays of numbers (paths, vectors): read as the loaders read them, element by element.
		KeyValues3 copy;
		copy.CopyFrom(value);
		copy.ExpandTypedArray();
		for (int i = 0; i < copy.GetArrayElementCount(); ++i)
			sum += copy.GetArrayElement(i)->GetFloat();
	}
	else if (value.IsString())
		sum += double(value.GetString()[0]);
	else
		sum += value.GetFloat();
	return sum;
}

void BM_NodeDataSaveLoadFloor(benchmark::State& state)
{
	Scene_t* scene = GetScene();
	if (!scene)
	{
		state.SkipWithError("no document");
		return;
	}
	std::vector<KeyValues3> saved(scene->m_Nodes.size());
	for (size_t i = 0; i < scene->m_Nodes.size(); ++i)
		SaveNode(scene->m_Nodes[i], saved[i]);
	std::vector<KeyValues3> tables(scene->m_Nodes.size());
	double sum = 0.0;
	for (auto _ : state)
	{
		for (size_t i = 0; i < saved.size(); ++i)
		{
			tables[i].CopyFrom(saved[i]);
			sum += ReadAll(tables[i]);
		}
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(BM_NodeDataSaveLoadFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// Node data whose one element holds painted data for many distinct models (a damaged or generated file), loaded into
// a node beside the floor that reads the same table: each model finds its record without searching the others, so
// the cost per model stays flat from 1,000 to 16,000 models.
KeyValues3 ManyModelsOnOnePath(int models)
{
	KeyValues3 table;
	table.SetToEmptyTable();
	KeyValues3* elements = table.FindOrCreateMember(KV3MemberName_t("elementVertexData"));
	elements->SetArrayElementCount(1, KV3_TYPE_TABLE);
	KeyValues3* element = elements->GetArrayElement(0);
	element->SetToEmptyTable();
	KeyValues3* path = element->FindOrCreateMember(KV3MemberName_t("elementPath"));
	path->SetArrayElementCount(1);
	path->GetArrayElement(0)->SetInt(1);
	KeyValues3* list = element->FindOrCreateMember(KV3MemberName_t("modelVertexData"));
	list->SetArrayElementCount(models, KV3_TYPE_TABLE);
	for (int m = 0; m < models; ++m)
	{
		KeyValues3* model = list->GetArrayElement(m);
		model->SetToEmptyTable();
		model->SetMemberString(KV3MemberName_t("modelName"), ("models/props/painted" + std::to_string(m) + ".zmdl").c_str(),
			KV3_SUBTYPE_RESOURCE_NAME);
	}
	return table;
}

CMapSmartProp* GetLoadTarget(Scene_t& scene)
{
	static CMapSmartProp* s_pNode = [&scene] {
		auto* node = static_cast<CMapSmartProp*>(
			CMapSmartProp::GetClassInfo().CreateNode(scene.m_pDoc->GetFileId(), __FILE__, __LINE__));
		scene.m_pDoc->AddObject(node);
		return node;
	}();
	return s_pNode;
}

void BM_NodeDataLoadManyModelsOnOnePath(benchmark::State& state)
{
	Scene_t* scene = GetScene();
	if (!scene)
	{
		state.SkipWithError("no document");
		return;
	}
	const int models = int(state.range(0));
	KeyValues3 table = ManyModelsOnOnePath(models);
	CMapSmartProp* node = GetLoadTarget(*scene);
	for (auto _ : state)
	{
		CKV3TransferLoadContext context;
		context.PushValue(&table);
		node->LoadNodeDataKV3(&context);
		context.PopValue();
	}
	const CUtlVector<SmartPropModelVertexData_t*>* list = node->GetVertexDataStore().Count() == 1
		? node->GetVertexDataStore()[node->GetVertexDataStore().FirstIndex()]
		: nullptr;
	if (!list || list->Count() != models)
		state.SkipWithError("every model should have its own record");
	state.SetItemsProcessed(state.iterations() * models);
}
BENCHMARK(BM_NodeDataLoadManyModelsOnOnePath)->ArgName("models")->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_NodeDataLoadManyModelsOnOnePathFloor(benchmark::State& state)
{
	const int models = int(state.range(0));
	const KeyValues3 saved = ManyModelsOnOnePath(models);
	KeyValues3 table;
	double sum = 0.0;
	for (auto _ : state)
	{
		table.CopyFrom(saved);
		sum += ReadAll(table);
	}
	benchmark::DoNotOptimize(sum);
	state.SetItemsProcessed(state.iterations() * models);
}
BENCHMARK(BM_NodeDataLoadManyModelsOnOnePathFloor)->ArgName("models")->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
