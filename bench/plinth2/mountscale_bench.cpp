// Costs that grow with a mod's size at start-up: the dictionary's set-up over a gameinfo listing 250 / 1,000 / 2,000
// "game" search paths, and mounting then unmounting 250 / 1,000 / 2,000 addon folders one after another. The cost per
// entry should not grow with the number of entries (items/s flat across sizes); where it does, the file system's
// search-path list is the place to look (each add and remove compares the folder with every folder of the ID).
#include "../common/benchtempdir.h"

#include <plinth0/commandline.h>
#include <plinth0/plat_system.h>
#include <plinth2/plinth2appsystemdict.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace
{
std::string AddonName(int i)
{
	return "addon" + std::to_string(100000 + i);
}

// An install whose gameinfo lists entries "game" folders (each present on disk) and whose addon root holds addons
// addon folders.
std::string MakeInstall(int entries, int addons)
{
	const std::string root = MakeBenchTempDir("mountscale_bench");
	const std::string game = root + "/game";
	std::filesystem::create_directories(game + "/mymod");
	std::filesystem::create_directories(root + "/content/mymod");
	std::ofstream info(game + "/mymod/gameinfo.gi");
	info << "GameInfo { FileSystem { SearchPaths {\n  game mymod\n";
	for (int i = 0; i < entries; ++i)
	{
		const std::string folder = "layer" + std::to_string(i);
		std::filesystem::create_directories(game + "/" + folder);
		info << "  game " << folder << "\n";
	}
	info << "  addonroot mymod_addons\n} } }";
	info.close();
	std::filesystem::create_directories(game + "/mymod_addons");
	for (int i = 0; i < addons; ++i)
		std::filesystem::create_directories(game + "/mymod_addons/" + AddonName(i));
	return game;
}

void UseInstall(const std::string& game)
{
	const char* folders[] = {game.c_str()};
	Plat_SetGameDirectories(folders, 1);
	const char* argv[] = {"mountscale_bench", "-game", "mymod"};
	CommandLine()->CreateCmdLine(3, argv);
}

void BM_StartUpWithManySearchPaths(benchmark::State& state)
{
	const int entries = int(state.range(0));
	UseInstall(MakeInstall(entries, 0));
	for (auto _ : state)
	{
		CPlinth2AppSystemDict dict;
		if (!dict.Init())
		{
			state.SkipWithError("the dictionary did not start on the install");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * entries);
	state.SetLabel("search path entries");
}

void BM_MountAndUnmountManyAddons(benchmark::State& state)
{
	const int addons = int(state.range(0));
	UseInstall(MakeInstall(0, addons));
	CPlinth2AppSystemDict dict;
	if (!dict.Init())
	{
		state.SkipWithError("the dictionary did not start on the install");
		return;
	}
	dict.SetAllowAddonChanges(true);
	std::vector<std::string> names;
	for (int i = 0; i < addons; ++i)
		names.push_back(AddonName(i));
	for (auto _ : state)
	{
		for (const std::string& name : names)
			if (!dict.MountAddon(name.c_str(), false))
			{
				state.SkipWithError("an addon did not mount");
				return;
			}
		for (const std::string& name : names)
			dict.UnmountAddon(name.c_str(), false);
	}
	state.SetItemsProcessed(state.iterations() * addons);
	state.SetLabel("addons");
}

BENCHMARK(BM_StartUpWithManySearchPaths)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MountAndUnmountManyAddons)->Arg(250)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);
} // namespace
