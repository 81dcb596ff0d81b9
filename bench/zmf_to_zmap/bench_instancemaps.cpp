// The referenced instance maps of one map: ConstructInstance over 1,024 to 16,384 instance entities of distinct files,
// then as many again naming the same files in another spelling of the same path, so every file is recorded once. The
// floor makes the same prefabs directly (path conversion, prefab, its target map) and keeps the old paths once through
// a hash set. Before timing, the two are compared (prefab count, every target map path and the referenced list in
// order) and a difference stops the case. The old mod is brix, so every instance is checked against a map exclusion
// list on GAME (lines that name none of the files). The cost per instance should not grow with the number of distinct
// files.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsearchpaths.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
std::string g_Dir;

bool WriteTextFile(const std::string& path, const std::string& text)
{
	std::error_code ec;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
	std::ofstream out(path, std::ios::binary);
	out << text;
	return bool(out);
}

// An old brix game and a new game whose map exclusion list holds 32 lines that match none of the instance files.
bool StartBrixImport()
{
	const std::string oldGame = g_Dir + "/q1/game/brix";
	const std::string newGame = g_Dir + "/q2/game/newmod";
	std::string list = "// maps left out of the import\n";
	char line[64];
	for (int i = 0; i < 32; ++i)
	{
		std::snprintf(line, sizeof(line), "instances/retired_%02d/\n", i);
		list += line;
	}
	if (!WriteTextFile(oldGame + "/gameinfo.txt", "\"GameInfo\"\n{\n\t\"FileSystem\"\n\t{\n\t\t\"SearchPaths\"\n\t\t{\n"
	                                              "\t\t\t\"game\" \"|gameinfo_path|.\"\n\t\t}\n\t}\n}\n") ||
	    !WriteTextFile(newGame + "/" + kZmfExclusionList, list))
		return false;
	std::error_code ec;
	std::filesystem::create_directories(g_Dir + "/q1/content/brix/maps", ec);
	g_pFullFileSystem->AddSearchPath(newGame.c_str(), "GAME", PATH_ADD_TO_TAIL);
	return AddImportSearchPathsFromQuarn1GameInfo(oldGame.c_str(), nullptr) && IsImportModBrix() &&
	       IsExcludedMapFile("maps/instances/retired_07/room.zmf");
}

bool Ready()
{
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		g_Dir = MakeBenchTempDir("quarn_instancemaps_bench");
		return !g_Dir.empty() && StartBrixImport();
	}();
	return s_bReady;
}

// The instance blocks: first count distinct files, then the same files again written with back slashes.
std::vector<KeyValues*> MakeBlocks(int count)
{
	std::vector<KeyValues*> blocks;
	char file[96];
	for (int pass = 0; pass < 2; ++pass)
	{
		for (int i = 0; i < count; ++i)
		{
			std::snprintf(file, sizeof(file), pass == 0 ? "instances/block_%05d/room.zmf" : "instances\\block_%05d\\room.zmf",
			              (i * 7919) % count);
			KeyValues* block = new KeyValues("entity");
			block->SetString("classname", "func_instance");
			block->SetString("file", file);
			blocks.push_back(block);
		}
	}
	return blocks;
}

struct Result_t
{
	std::vector<std::string> m_Targets;
	std::vector<std::string> m_Referenced;
	bool operator==(const Result_t& other) const = default;
};

Result_t RunOurs(CMapDoc& doc, const std::vector<KeyValues*>& blocks)
{
	CZMFtoZMAP converter;
	converter.m_pDoc = &doc;
	Result_t result;
	for (KeyValues* block : blocks)
		if (CMapPrefab* prefab = converter.ConstructInstance(block, doc.GetWorld()))
			result.m_Targets.push_back(prefab->GetTargetMapPath());
	converter.m_pDoc = nullptr;
	for (const CUtlString& path : converter.m_ReferencedMaps)
		result.m_Referenced.push_back(path.Get());
	return result;
}

// The floor: the same paths and prefabs, the old paths kept once in order through a hash set.
Result_t RunFloor(CMapDoc& doc, const std::vector<KeyValues*>& blocks)
{
	Result_t result;
	std::unordered_set<std::string> seen;
	for (KeyValues* block : blocks)
	{
		CUtlString oldPath, newPath;
		if (!GetConvertedMapPath(block->GetString("file", ""), &oldPath, &newPath))
			continue;
		CMapPrefab* prefab = CreateMapPrefab(doc.GetFileId(), "", __FILE__, __LINE__);
		doc.AddObject(prefab, doc.GetWorld());
		prefab->SetTargetMapPath(newPath.Get());
		result.m_Targets.push_back(prefab->GetTargetMapPath());
		if (seen.insert(oldPath.Get()).second)
			result.m_Referenced.push_back(oldPath.Get());
	}
	return result;
}

std::unique_ptr<CMapDoc> NewDoc()
{
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	doc->NewMap((g_Dir + "/instances.zmap").c_str());
	return doc;
}

const char* CheckAgainstFloor(int count, const std::vector<KeyValues*>& blocks)
{
	static std::map<int, const char*> s_Checked;
	auto found = s_Checked.find(count);
	if (found != s_Checked.end())
		return found->second;
	const Result_t ours = RunOurs(*NewDoc(), blocks);
	const Result_t floor = RunFloor(*NewDoc(), blocks);
	const char* problem = nullptr;
	if (ours.m_Referenced.size() != static_cast<size_t>(count))
		problem = "the conversion did not record each instance file once";
	else if (!(ours == floor))
		problem = "the conversion and the floor made different prefabs or lists";
	return s_Checked.emplace(count, problem).first->second;
}

template <Result_t (*Run)(CMapDoc&, const std::vector<KeyValues*>&)>
void BM_Instances(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	if (!Ready())
		return state.SkipWithError("no file system or no brix import with its exclusion list");
	const std::vector<KeyValues*> blocks = MakeBlocks(count);
	if (const char* problem = CheckAgainstFloor(count, blocks))
		state.SkipWithError(problem);
	else
	{
		for (auto _ : state)
		{
			state.PauseTiming();
			std::unique_ptr<CMapDoc> doc = NewDoc();
			state.ResumeTiming();
			benchmark::DoNotOptimize(Run(*doc, blocks));
			state.PauseTiming();
			doc.reset();
			state.ResumeTiming();
		}
		state.SetComplexityN(count);
	}
	for (KeyValues* block : blocks)
		block->deleteThis();
}
} // namespace

BENCHMARK_TEMPLATE(BM_Instances, RunOurs)
    ->Name("BM_ConstructInstances")
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();
BENCHMARK_TEMPLATE(BM_Instances, RunFloor)
    ->Name("BM_ConstructInstances_floor")
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();
