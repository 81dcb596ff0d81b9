// Lookups of old particle-system names that only the item effects' table holds, one name per item folder, as the
// references of item scripts are rewritten: n folders, n names, one lookup each. The cost of one lookup must not
// grow with the number of item folders (items/s flat across the sizes).
#include <quarn1importlib/nameremaptable.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
void BM_ItemEffectNameLookups(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<std::string> names;
	std::vector<std::string> paths;
	for (int i = 0; i < count; ++i)
	{
		names.push_back("Item_Glow_" + std::to_string(i));
		paths.push_back("particles/econ/items/hero/item_" + std::to_string(i) + "/item_glow_" + std::to_string(i) +
		                ".zpcf");
	}
	FreeNameRemapTables();
	if (!LoadNameRemapTables(nullptr))
	{
		state.SkipWithError("no remap table");
		return;
	}
	for (int i = 0; i < count; ++i)
		AddRemapEntry("zpcf", names[size_t(i)].c_str(), paths[size_t(i)].c_str(), false);
	for (auto _ : state)
	{
		char found[260];
		int hits = 0;
		for (int i = 0; i < count; ++i)
			hits += NameRemapTable_LookupParticleSystem(nullptr, "zpcf", names[size_t(i)].c_str(), found, sizeof(found));
		if (hits != count)
		{
			state.SkipWithError("a name was not found in the table");
			break;
		}
		benchmark::DoNotOptimize(found);
	}
	FreeNameRemapTables();
	state.SetItemsProcessed(state.iterations() * count);
	state.SetLabel("lookups");
}
BENCHMARK(BM_ItemEffectNameLookups)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

// The records of renamed files, as the converters make them: n files of one folder whose names gained underscores,
// each name a path of keys below its type. The cost of one record must not grow with the number of files in the
// folder (items/s flat across the sizes).
void BM_FileNameChangeRecords(benchmark::State& state)
{
	const int count = int(state.range(0));
	std::vector<std::string> newPaths;
	std::vector<std::string> oldPaths;
	for (int i = 0; i < count; ++i)
	{
		newPaths.push_back("sounds/ambient/footstep_" + std::to_string(i) + ".wav");
		oldPaths.push_back("sound/ambient/Footstep " + std::to_string(i) + ".wav");
	}
	for (auto _ : state)
	{
		FreeNameRemapTables();
		if (!LoadNameRemapTables(nullptr))
		{
			state.SkipWithError("no remap table");
			break;
		}
		for (int i = 0; i < count; ++i)
			AddRemapEntry("qrn2filenamechange", newPaths[size_t(i)].c_str(), oldPaths[size_t(i)].c_str(), false);
		char found[260];
		if (NameRemapTable_LookupGeneral("qrn2filenamechange", newPaths.back().c_str(), found, sizeof(found), false) !=
		        1 ||
		    oldPaths.back() != found)
		{
			state.SkipWithError("the last record was not found in the table");
			break;
		}
	}
	FreeNameRemapTables();
	state.SetItemsProcessed(state.iterations() * count);
	state.SetLabel("records");
}
BENCHMARK(BM_FileNameChangeRecords)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
} // namespace
