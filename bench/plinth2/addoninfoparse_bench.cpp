// Parsing an addon info whose text holds 1,000 / 4,000 / 16,000 map tables, each followed by a plain key (a
// generated or damaged file). Every table moves into "map_options" while the plain keys stay; the cost per table
// should not grow with the number of tables (items/s flat across sizes). The floor reads the same text into KeyValues3
// without moving anything.
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/utlstring.h>
#include <plinth2/plinth2appsystemdict.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
std::string MakeAddonInfo(int tables)
{
	std::string text = "\"AddonInfo\"\n{\n\t\"title\" \"generated\"\n";
	for (int i = 0; i < tables; ++i)
	{
		const std::string n = std::to_string(i);
		text += "\t\"map" + n + "\" { \"gamemode\" \"mode" + n + "\" }\n";
		text += "\t\"key" + n + "\" \"value" + n + "\"\n";
	}
	text += "}\n";
	return text;
}

void BM_ParseAddonInfoMapTables(benchmark::State& state)
{
	const int tables = int(state.range(0));
	const std::string text = MakeAddonInfo(tables);
	for (auto _ : state)
	{
		KeyValues3 info(KV3_TYPE_TABLE);
		const bool ok = ParseAddonInfoText(&info, text.c_str(), "addoninfo.txt");
		KeyValues3* options = info.FindMemberNoHint("map_options");
		if (!ok || !options || options->GetArrayElementCount() != tables)
		{
			state.SkipWithError("the map tables were not moved into map_options");
			break;
		}
		benchmark::DoNotOptimize(info.GetMemberCount());
	}
	state.SetItemsProcessed(state.iterations() * tables);
}

void BM_TranslateAddonInfoFloor(benchmark::State& state)
{
	const int tables = int(state.range(0));
	const std::string text = MakeAddonInfo(tables);
	for (auto _ : state)
	{
		KeyValues3 info(KV3_TYPE_TABLE);
		CUtlString error;
		if (!LoadKV3FromKV1Text_Translated(&info, &error, text.c_str(), "addoninfo.txt"))
		{
			state.SkipWithError("the text did not read");
			break;
		}
		benchmark::DoNotOptimize(info.GetMemberCount());
	}
	state.SetItemsProcessed(state.iterations() * tables);
}
} // namespace

BENCHMARK(BM_ParseAddonInfoMapTables)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_TranslateAddonInfoFloor)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
