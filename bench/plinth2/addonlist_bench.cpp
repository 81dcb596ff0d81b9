// The dictionary's addon list over one addon root holding 1,000, 4,000 and 16,000 addon folders, each also present as
// a pack of the same name (so every name is met twice and listed once).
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
struct AddonRoot_t
{
	std::string m_Root;
	std::unique_ptr<CPlinth2AppSystemDict> m_pDict;
	int m_nAddons = 0;
};

// One install with an addon root of count addons, its dictionary initialised on it.
AddonRoot_t& Install(int count)
{
	static AddonRoot_t s_Install;
	if (s_Install.m_nAddons == count)
		return s_Install;
	s_Install.m_pDict.reset();
	s_Install.m_Root = MakeBenchTempDir("addonlist_bench");
	const std::string game = s_Install.m_Root + "/game";
	std::filesystem::create_directories(game + "/mymod");
	std::filesystem::create_directories(s_Install.m_Root + "/content/mymod");
	std::ofstream(game + "/mymod/gameinfo.gi")
	    << "GameInfo { FileSystem { SearchPaths {\n  game mymod\n  addonroot mymod_addons\n} } }";
	std::filesystem::create_directories(game + "/mymod_addons/zpks");
	for (int i = 0; i < count; ++i)
	{
		const std::string name = std::to_string(1000000 + i);
		std::filesystem::create_directories(game + "/mymod_addons/" + name);
		std::ofstream(game + "/mymod_addons/zpks/" + name + ".zpk") << "pack";
	}
	const char* folders[] = {game.c_str()};
	Plat_SetGameDirectories(folders, 1);
	const char* argv[] = {"addonlist_bench", "-game", "mymod"};
	CommandLine()->CreateCmdLine(3, argv);
	s_Install.m_pDict = std::make_unique<CPlinth2AppSystemDict>();
	s_Install.m_nAddons = s_Install.m_pDict->Init() ? count : 0;
	return s_Install;
}

void BM_AddonList(benchmark::State& state)
{
	const int count = int(state.range(0));
	AddonRoot_t& install = Install(count);
	if (install.m_nAddons != count)
	{
		state.SkipWithError("the dictionary did not start on the install");
		return;
	}
	for (auto _ : state)
	{
		CUtlVector<CUtlString> list;
		install.m_pDict->GetAddonList(&list, ADDON_LIST_FOLDERS | ADDON_LIST_PACKS);
		if (list.Count() != count)
		{
			state.SkipWithError("the list does not hold every addon once");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * count);
	state.SetLabel("addons");
}

BENCHMARK(BM_AddonList)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
