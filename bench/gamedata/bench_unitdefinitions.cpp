// Unit definitions: a file of N units, each based on one base unit listed last, merged and their bases resolved
// (GameData::LoadUnits), beside the floor of reading the same file into a KeyValues tree. N = 1,000 to 16,000; the
// cost grows linearly with N, as the floor's does.
#include "../common/benchfilesystem.h"
#include "../common/benchtempdir.h"

#include <gamedata/gamedata.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace
{
struct BenchSetup_t
{
	std::string m_Root;
	bool m_bReady = false;
};

BenchSetup_t& Setup()
{
	static BenchSetup_t s_Setup = [] {
		BenchSetup_t setup;
		LoggingSystem_PushLoggingState(false, true);
		setup.m_Root = MakeBenchTempDir("unitdefinitions_bench");
		if (setup.m_Root.empty())
			return setup;
		if (!StartBenchFileSystem(QUARN_BIN_DIR))
			return setup;
		g_pFullFileSystem->AddSearchPath(setup.m_Root.c_str(), "GAME", PATH_ADD_TO_TAIL);
		setup.m_bReady = true;
		return setup;
	}();
	return s_Setup;
}

// "units_<n>.txt": n units of a few keys and a block, each naming the base unit that closes the file.
std::string UnitFile(int count)
{
	const std::string name = "units_" + std::to_string(count) + ".txt";
	const std::string path = Setup().m_Root + "/" + name;
	std::ifstream existing(path);
	if (existing.good())
		return name;
	std::ofstream out(path);
	out << "Units\n{\n\tVersion 1\n";
	for (int i = 0; i < count; ++i)
		out << "\tunit_" << i << " { BaseUnit unit_base speed " << (i % 7) << " gear { helmet " << (i % 3) << " } }\n";
	out << "\tunit_base { health 100 speed 3 armour 2 gear { helmet 1 boots 1 } }\n}\n";
	return name;
}

void BM_LoadUnitsSharingOneBase(benchmark::State& state)
{
	if (!Setup().m_bReady)
	{
		state.SkipWithError("no file system module");
		return;
	}
	const std::string file = UnitFile(int(state.range(0)));
	for (auto _ : state)
	{
		GameData gameData;
		if (!gameData.LoadUnits(file.c_str()))
			state.SkipWithError("the unit file did not load");
		benchmark::DoNotOptimize(gameData.GetUnits());
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadUnitsSharingOneBase)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

// The floor: reading the same file into a tree, without merging or bases.
void BM_ReadUnitFileFloor(benchmark::State& state)
{
	if (!Setup().m_bReady)
	{
		state.SkipWithError("no file system module");
		return;
	}
	const std::string file = UnitFile(int(state.range(0)));
	for (auto _ : state)
	{
		KeyValues* tree = new KeyValues("UnitFile");
		if (!tree->LoadFromFile(g_pFullFileSystem, file.c_str(), "GAME"))
			state.SkipWithError("the unit file did not read");
		benchmark::DoNotOptimize(tree);
		tree->deleteThis();
	}
	state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadUnitFileFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
} // namespace
