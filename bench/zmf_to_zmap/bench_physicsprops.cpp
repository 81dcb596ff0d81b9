// The physics props of one map with the old engine's size and physics-settings detection on: 100, 400 and 1,600
// prop_physics entities of 8 old models (1 MiB each, as old models often are), through the entity conversion of one
// converter (one map). Two models decide by size alone, two by their own "prop_data" mode, three through a "base"
// chain in the prop data file (a few hundred blocks) and one through a chain that decides nothing. The floor is the
// same entity conversion with the detection off, followed by the keys the models' settings give set directly, without
// reading any file. Before timing, the two are compared key by key over every prop and a difference stops the case.
// The time per prop should stay flat and near the floor: each model and the prop data file are read once a map.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <bsptestsupport/detaillumpwriter.h>
#include <zmftozmap/zmftozmap.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kModelCount = 8;
constexpr int kModelBytes = 1 << 20;
constexpr int kPropDataFillerBlocks = 300;
constexpr int kDebrisFlag = 0x2000;

// What each model says: its hull side, its embedded text, and what that makes of a prop (worked out from the model's
// own settings and the prop data file below, for the floor).
struct BenchModel_t
{
	float m_flSide;
	const char* m_pKeyValues;
	bool m_bClientSide;
	bool m_bDebris;
};
const BenchModel_t kModels[kModelCount] = {
	{10.0f, "", true, false},
	{40.0f, "", false, false},
	{40.0f, "mdlkeyvalue { prop_data { \"physicsmode\" \"3\" } }", true, false},
	{5.0f, "mdlkeyvalue { prop_data { \"physicsmode\" \"1\" } }", false, false},
	{40.0f, "mdlkeyvalue { prop_data { \"base\" \"Wooden.Small\" } }", false, true},
	{40.0f, "mdlkeyvalue { prop_data { \"base\" \"Metal.Large\" } }", true, false},
	{5.0f, "mdlkeyvalue { prop_data { \"base\" \"Stone.Medium\" } }", false, false},
	{10.0f, "mdlkeyvalue { prop_data { \"base\" \"Loop.A\" } }", true, false},
};

KeyValues* g_pGameInfo = nullptr;

std::string PropDataText()
{
	std::string text = "\"PropData.txt\"\n{\n";
	char line[128];
	for (int i = 0; i < kPropDataFillerBlocks; ++i)
	{
		std::snprintf(line, sizeof(line), "\t\"Filler.%03d\" { \"base\" \"Filler.%03d\" \"physicsmode\" \"%d\" }\n", i,
			(i + 1) % kPropDataFillerBlocks, 1 + i % 3);
		text += line;
	}
	text += "\t\"Wooden.Tiny\" { \"physicsmode\" \"2\" }\n"
			"\t\"Wooden.Small\" { \"base\" \"Wooden.Tiny\" }\n"
			"\t\"Metal.Large\" { \"physicsmode\" \"3\" }\n"
			"\t\"Stone.Large\" { \"physicsmode\" \"1\" }\n"
			"\t\"Stone.Medium\" { \"base\" \"Stone.Large\" }\n"
			"\t\"Loop.A\" { \"base\" \"Loop.B\" }\n"
			"\t\"Loop.B\" { \"base\" \"Loop.A\" }\n"
			"}\n";
	return text;
}

bool WriteFiles(const std::string& dir)
{
	std::error_code ec;
	std::filesystem::create_directories(dir + "/export/models/bench", ec);
	std::filesystem::create_directories(dir + "/game/scripts", ec);
	if (!bsptest::WriteBytesFile(dir + "/game/scripts/propdata.txt", PropDataText()))
		return false;
	char path[256];
	for (int i = 0; i < kModelCount; ++i)
	{
		bsptest::OldModelDesc_t desc;
		for (int axis = 0; axis < 3; ++axis)
		{
			desc.m_HullMin[axis] = -kModels[i].m_flSide / 2;
			desc.m_HullMax[axis] = kModels[i].m_flSide / 2;
		}
		desc.m_KeyValues = kModels[i].m_pKeyValues;
		std::string bytes = bsptest::BuildOldModel(desc);
		// The rest of a model (meshes, bones, animations) follows the header.
		bytes.resize(kModelBytes, '\x5a');
		std::snprintf(path, sizeof(path), "%s/export/models/bench/prop_%d.mdl", dir.c_str(), i);
		if (!bsptest::WriteBytesFile(path, bytes))
			return false;
	}
	return true;
}

bool Ready()
{
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		const std::string dir = MakeBenchTempDir("quarn_physicsprops_bench");
		if (dir.empty() || !WriteFiles(dir))
			return false;
		g_pFullFileSystem->AddSearchPath((dir + "/export").c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
		g_pFullFileSystem->AddSearchPath((dir + "/game").c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
		g_pGameInfo = new KeyValues("GameInfo");
		g_pGameInfo->FindKey("Quarn1Import", true)->SetInt("removePropPhysicsAutodetect", 1);
		SetQuarn2GameInfo(g_pGameInfo);
		return GetQuarn1ImportBlock() != nullptr;
	}();
	return s_bReady;
}

void SetAutodetect(bool on)
{
	GetQuarn1ImportBlock()->SetInt("removePropPhysicsAutodetect", on ? 1 : 0);
}

// The old map's prop blocks: models taken in turn, a few keys each as a map has them.
std::vector<KeyValues*> MakeProps(int count)
{
	std::vector<KeyValues*> props;
	char text[96];
	for (int i = 0; i < count; ++i)
	{
		KeyValues* block = new KeyValues("entity");
		block->SetInt("id", 1000 + i);
		block->SetString("classname", "prop_physics");
		std::snprintf(text, sizeof(text), "models/bench/prop_%d.mdl", (i * 5) % kModelCount);
		block->SetString("model", text);
		std::snprintf(text, sizeof(text), "%d %d 0", (i % 40) * 64, (i / 40) * 64);
		block->SetString("origin", text);
		block->SetString("angles", "0 90 0");
		block->SetInt("spawnflags", 256);
		block->SetInt("skin", 0);
		props.push_back(block);
	}
	return props;
}

std::vector<KeyValues*> CopyProps(const std::vector<KeyValues*>& props)
{
	std::vector<KeyValues*> copies;
	copies.reserve(props.size());
	for (KeyValues* block : props)
		copies.push_back(block->MakeCopy());
	return copies;
}

void DeleteProps(std::vector<KeyValues*>& props)
{
	for (KeyValues* block : props)
		block->deleteThis();
	props.clear();
}

void RunOurs(std::vector<KeyValues*>& props)
{
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	for (KeyValues* block : props)
		converter.ConvertEntityBlock(block, state, false);
}

// The model index of a converted prop's "model" ("models/bench/prop_N.zmdl").
int ModelIndex(const char* model)
{
	const char* digit = model + sizeof("models/bench/prop_") - 1;
	return *digit - '0';
}

void RunFloor(std::vector<KeyValues*>& props)
{
	SetAutodetect(false);
	CZMFtoZMAP converter;
	ZmfEntityWalkState_t state;
	for (KeyValues* block : props)
	{
		converter.ConvertEntityBlock(block, state, false);
		const BenchModel_t& model = kModels[ModelIndex(block->GetString("model"))];
		if (model.m_bClientSide)
			block->SetInt("clientSideEntity", 1);
		else if (model.m_bDebris)
			block->SetInt("spawnflags", block->GetInt("spawnflags", 0) | kDebrisFlag);
	}
	SetAutodetect(true);
}

std::string KeysText(const std::vector<KeyValues*>& props)
{
	std::string text;
	for (KeyValues* block : props)
	{
		for (KeyValues* key = block->GetFirstSubKey(); key; key = key->GetNextKey())
			text.append(key->GetName()).append("=").append(key->GetString()).append(";");
		text += "\n";
	}
	return text;
}

const char* CheckAgainstFloor(int count, const std::vector<KeyValues*>& props)
{
	static std::map<int, const char*> s_Checked;
	auto found = s_Checked.find(count);
	if (found != s_Checked.end())
		return found->second;
	std::vector<KeyValues*> ours = CopyProps(props);
	std::vector<KeyValues*> floor = CopyProps(props);
	RunOurs(ours);
	RunFloor(floor);
	const std::string oursText = KeysText(ours);
	const char* problem = nullptr;
	if (oursText != KeysText(floor))
		problem = "the conversion and the floor gave the props different keys";
	else if (oursText.find("clientSideEntity=1") == std::string::npos || oursText.find("spawnflags=8448") == std::string::npos)
		problem = "the models decided neither a client-side prop nor a debris prop";
	DeleteProps(ours);
	DeleteProps(floor);
	return s_Checked.emplace(count, problem).first->second;
}

template <void (*Run)(std::vector<KeyValues*>&)>
void BM_PhysicsProps(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	if (!Ready())
		return state.SkipWithError("no file system for the old models and the prop data file");
	std::vector<KeyValues*> props = MakeProps(count);
	if (const char* problem = CheckAgainstFloor(count, props))
		state.SkipWithError(problem);
	else
	{
		for (auto _ : state)
		{
			state.PauseTiming();
			std::vector<KeyValues*> copies = CopyProps(props);
			state.ResumeTiming();
			Run(copies);
			state.PauseTiming();
			DeleteProps(copies);
			state.ResumeTiming();
		}
		state.counters["time_per_prop"] = benchmark::Counter(double(count),
			benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
		state.SetComplexityN(count);
	}
	DeleteProps(props);
}
} // namespace

BENCHMARK_TEMPLATE(BM_PhysicsProps, RunOurs)
	->Name("BM_PhysicsProps")
	->Arg(100)
	->Arg(400)
	->Arg(1600)
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->Complexity();
BENCHMARK_TEMPLATE(BM_PhysicsProps, RunFloor)
	->Name("BM_PhysicsProps_floor")
	->Arg(100)
	->Arg(400)
	->Arg(1600)
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->Complexity();
