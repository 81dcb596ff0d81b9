// The entity conversion's walk into instance maps: ConvertInstance over 256 to 4,096 func_instance entities of a map,
// each named, over 8 instance maps of 64 box solids and 64 named entities each (round robin), beside the floor: the 8 maps parsed once
// before timing and each reference walked over its parsed map. Before timing, both are compared (every registered
// name, its instance and its entity) and a difference stops the case. The time per reference should stay flat and
// near the floor's: the walk stays per reference, as the names inside depend on its instance name.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"

#include <zmftozmap/zmftozmap.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsearchpaths.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
// Times how a converter registers the names of entities inside referenced instance maps, once from
// the map files and once from trees already in memory. Ready writes and mounts the old game a
// single time, MakeBlocks makes the references, and ParseMaps builds trees from the same text that
// went to disk. BM_InstanceWalk is instantiated with RunOurs or RunFloor, both of which fill the
// name records of a fresh converter. CheckAgainstFloor has to accept those records for a given
// count before the timed loop starts.
constexpr int kInstanceMaps = 8;
constexpr int kEntitiesPerMap = 64;
constexpr int kSolidsPerMap = 64;

std::string g_Dir;

bool WriteTextFile(const std::string& path, const std::string& text)
{
	// The error code is not looked at: if a folder is missing, the stream fails to open and the
	// function returns false.
	std::error_code ec;
	std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
	std::ofstream out(path, std::ios::binary);
	out << text;
	return bool(out);
}

// The text depends on the map number alone. StartImport and ParseMaps both rely on this to give
// the two runs equal maps.
std::string InstanceMapText(int map)
{
	// The world's box solids, six sides each, as instance maps mostly hold.
	std::string text = "versioninfo\n{\n\t\"mapversion\" \"1\"\n}\nworld\n{\n\t\"classname\" \"worldspawn\"\n";
	char side[320];
	for (int solid = 0; solid < kSolidsPerMap; ++solid)
	{
		text += "\tsolid\n\t{\n";
		for (int i = 0; i < 6; ++i)
		{
			std::snprintf(side, sizeof(side),
			              "\t\tside\n\t\t{\n\t\t\t\"id\" \"%d\"\n\t\t\t\"plane\" \"(%d 0 0) (%d 64 0) (%d 64 64)\"\n"
			              "\t\t\t\"material\" \"BRICK/WALL_%d\"\n\t\t\t\"uaxis\" \"[1 0 0 0] 0.25\"\n"
			              "\t\t\t\"vaxis\" \"[0 -1 0 0] 0.25\"\n\t\t\t\"lightmapscale\" \"16\"\n\t\t}\n",
			              solid * 6 + i, solid * 64, solid * 64, solid * 64, i);
			text += side;
		}
		text += "\t}\n";
	}
	text += "}\n";
	char entity[256];
	for (int i = 0; i < kEntitiesPerMap; ++i)
	{
		// The map number in the name keeps doors of different maps apart: map 3 holds door_3_0 to
		// door_3_63. References to the same map repeat these names and differ only by their
		// instance name.
		std::snprintf(entity, sizeof(entity),
		              "entity\n{\n\t\"id\" \"%d\"\n\t\"classname\" \"func_door\"\n\t\"targetname\" \"door_%d_%d\"\n"
		              "\t\"origin\" \"%d 16 0\"\n\t\"speed\" \"100\"\n\teditor\n\t{\n\t\t\"visgroupshown\" \"1\"\n\t}\n}\n",
		              i + 2, map, i, i * 32);
		text += entity;
	}
	return text;
}

// Relative to the maps folder. The file on disk and the "file" key of a block both come from here,
// so they cannot drift apart.
std::string InstanceFile(int map)
{
	return "instances/wing_" + std::to_string(map) + ".zmf";
}

// An old game whose content holds the instance maps.
bool StartImport()
{
	// The gameinfo lists only its own folder; the maps go into the content tree beside it,
	// q1/content/brix/maps, under the same mod name.
	const std::string oldGame = g_Dir + "/q1/game/brix";
	if (!WriteTextFile(oldGame + "/gameinfo.txt", "\"GameInfo\"\n{\n\t\"FileSystem\"\n\t{\n\t\t\"SearchPaths\"\n\t\t{\n"
	                                              "\t\t\t\"game\" \"|gameinfo_path|.\"\n\t\t}\n\t}\n}\n"))
		return false;
	for (int map = 0; map < kInstanceMaps; ++map)
		if (!WriteTextFile(g_Dir + "/q1/content/brix/maps/" + InstanceFile(map), InstanceMapText(map)))
			return false;
	return AddImportSearchPathsFromQuarn1GameInfo(oldGame.c_str(), nullptr);
}

bool Ready()
{
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		g_Dir = MakeBenchTempDir("quarn_instancewalk_bench");
		// The folder is tested first, as an empty g_Dir would make StartImport write to /q1 at the
		// root of the disk.
		return !g_Dir.empty() && StartImport();
	}();
	return s_bReady;
}

// The caller owns the blocks. Block i names map i % kInstanceMaps, and RunFloor picks its tree by
// the same rule, so the two must change together. With 256 blocks each map is referenced 32 times.
std::vector<KeyValues*> MakeBlocks(int count)
{
	std::vector<KeyValues*> blocks;
	for (int i = 0; i < count; ++i)
	{
		KeyValues* block = new KeyValues("entity");
		block->SetString("classname", "func_instance");
		block->SetString("targetname", ("wing_" + std::to_string(i)).c_str());
		block->SetString("file", InstanceFile(i % kInstanceMaps).c_str());
		blocks.push_back(block);
	}
	return blocks;
}

// Every registered record as "instance|entity|class", in the registry's order.
std::vector<std::string> RegisteredNames(const CZMFtoZMAP& converter)
{
	// The pattern "*" matches every name. The records are only pointed to, so their text is copied
	// into strings that outlast the converter.
	CUtlVector<const EntityNameRecord_t*> records;
	converter.FindEntityRecordsByName("*", records);
	std::vector<std::string> names;
	for (const EntityNameRecord_t* record : records)
		names.push_back(std::string(record->m_InstanceName.Get()) + "|" + record->m_EntityName.Get() + "|" +
		                record->m_ClassName.Get());
	return names;
}

// The last parameter is unused; it gives both runs the one signature that the template of
// BM_InstanceWalk takes.
void RunOurs(CZMFtoZMAP& converter, const std::vector<KeyValues*>& blocks, const std::vector<KeyValues*>&)
{
	ZmfEntityWalkState_t state;
	for (KeyValues* block : blocks)
		converter.ConvertInstance(block, state);
}

// The floor: each reference walked over its map parsed before timing.
void RunFloor(CZMFtoZMAP& converter, const std::vector<KeyValues*>& blocks, const std::vector<KeyValues*>& parsed)
{
	ZmfEntityWalkState_t state;
	for (std::size_t i = 0; i < blocks.size(); ++i)
		for (KeyValues* top = parsed[i % kInstanceMaps]; top; top = top->GetNextKey())
			converter.WalkInstanceMap(top, blocks[i]->GetString("targetname"), 0, state, false);
}

std::vector<KeyValues*> ParseMaps()
{
	std::vector<KeyValues*> parsed;
	for (int map = 0; map < kInstanceMaps; ++map)
	{
		KeyValues* tree = new KeyValues("map");
		tree->LoadFromBuffer("map", InstanceMapText(map).c_str());
		parsed.push_back(tree);
	}
	return parsed;
}

const char* CheckAgainstFloor(int count, const std::vector<KeyValues*>& blocks, const std::vector<KeyValues*>& parsed)
{
	// Kept by count, as the blocks and trees follow from it alone. The library may call a case
	// several times to settle its iterations, and both cases use the same counts, so each
	// comparison is made once. A null entry means that the two agreed.
	static std::map<int, const char*> s_Checked;
	auto found = s_Checked.find(count);
	if (found != s_Checked.end())
		return found->second;
	CZMFtoZMAP ours, floor;
	RunOurs(ours, blocks, parsed);
	RunFloor(floor, blocks, parsed);
	const std::vector<std::string> names = RegisteredNames(ours);
	const char* problem = nullptr;
	// The number is checked before the names, since two runs that both registered nothing would
	// compare equal. For 256 references 256 * 64 = 16,384 records are expected.
	if (names.size() != static_cast<std::size_t>(count) * kEntitiesPerMap)
		problem = "the conversion did not register every entity of every reference";
	else if (names != RegisteredNames(floor))
		problem = "the conversion and the floor registered different names";
	return s_Checked.emplace(count, problem).first->second;
}

template <void (*Run)(CZMFtoZMAP&, const std::vector<KeyValues*>&, const std::vector<KeyValues*>&)>
void BM_InstanceWalk(benchmark::State& state)
{
	const int count = static_cast<int>(state.range(0));
	if (!Ready())
		return state.SkipWithError("no file system or no old game with its instance maps");
	const std::vector<KeyValues*> blocks = MakeBlocks(count);
	const std::vector<KeyValues*> parsed = ParseMaps();
	if (const char* problem = CheckAgainstFloor(count, blocks, parsed))
		state.SkipWithError(problem);
	else
	{
		for (auto _ : state)
		{
			CZMFtoZMAP converter;
			Run(converter, blocks, parsed);
			state.PauseTiming();
			// The converter is destroyed only after the clock runs again, so it is emptied here to
			// keep that release out of the time.
			converter.Reset();
			state.ResumeTiming();
		}
		state.SetComplexityN(count);
		// The inverted rate is the time divided by references and iterations: 4,096 references in
		// 8.192 ms would show as 2 us.
		state.counters["per_reference"] =
			benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
	}
	// Reached after a failed check as well as after timing; the early return above comes before
	// anything is allocated.
	for (KeyValues* block : blocks)
		block->deleteThis();
	for (KeyValues* tree : parsed)
		tree->deleteThis();
}
} // namespace

// Gives 256, 1,024 and 4,096 references. Wall-clock time is used, so that waiting for the map
// files counts too.
BENCHMARK_TEMPLATE(BM_InstanceWalk, RunOurs)
    ->Name("BM_ConvertInstances")
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();
// The same range as above, so that each count has its floor to be read against.
BENCHMARK_TEMPLATE(BM_InstanceWalk, RunFloor)
    ->Name("BM_ConvertInstances_floor")
    ->RangeMultiplier(4)
    ->Range(1 << 8, 1 << 12)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity();
