// The cull of files not changed after a changelist (-bOnlyIfAfterPrevChangelist and -bOnlyIfAfterCurrentChangelist)
// over lists of 1,000, 4,000 and 16,000 old files held by a local depot, every other one at an earlier changelist
// (dropped) and the rest at a later one (kept): a list that closed ranks for every file dropped would move the kept
// files behind it each time.
#include "../common/benchtempdir.h"
#include "culling.h"

#include <p4lib/ip4.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
constexpr int kFilesPerFolder = 500;

class CQuietListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char*) override {}
};

void BM_ChangelistCull(benchmark::State& state)
{
	const int files = int(state.range(0));
	const std::string root = MakeBenchTempDir("changelistcull_bench");
	std::string records;
	CUtlVector<CUtlString> paths;
	for (int i = 0; i < files; ++i)
	{
		const std::string relative =
		    "old/scripts/set" + std::to_string(i / kFilesPerFolder) + "/file_" + std::to_string(i) + ".txt";
		std::filesystem::create_directories(std::filesystem::path(root + "/" + relative).parent_path());
		const int fd = ::open((root + "/" + relative).c_str(), O_CREAT | O_WRONLY, 0644);
		if (fd >= 0)
			::close(fd);
		records += "file\t" + relative + "\t1\t" + (i % 2 ? "200" : "100") + "\tadd\t0\n";
		paths.AddToTail(CUtlString((root + "/" + relative).c_str()));
	}
	FILE* depot = std::fopen((root + "/.depot_local.txt").c_str(), "wb");
	if (!depot)
	{
		state.SkipWithError("no depot records");
		return;
	}
	std::fwrite(records.data(), 1, records.size(), depot);
	std::fclose(depot);
	IP4* client = static_cast<IP4*>(Plat_LoadModuleInterface("p4lib", P4_INTERFACE_VERSION));
	if (!client || !client->SetLocalDepotRoot(root.c_str()))
	{
		state.SkipWithError("no depot");
		return;
	}
	g_pP4 = client;

	CQuietListener quiet;
	LoggingSystem_PushLoggingState(false, true);
	LoggingSystem_RegisterLoggingListener(&quiet);
	{
		CUtlVector<CUtlString> list;
		for (int i = 0; i < paths.Count(); ++i)
			list.AddToTail(paths[i]);
		CullFilesBeforeChangelist(150, list);
		if (list.Count() != files / 2)
			state.SkipWithError("the cull did not keep exactly the files changed after the changelist");
	}
	for (auto _ : state)
	{
		state.PauseTiming();
		CUtlVector<CUtlString> list;
		for (int i = 0; i < paths.Count(); ++i)
			list.AddToTail(paths[i]);
		state.ResumeTiming();
		CullFilesBeforeChangelist(150, list);
		benchmark::DoNotOptimize(list.Count());
	}
	LoggingSystem_PopLoggingState();
	client->SetLocalDepotRoot(nullptr);
	g_pP4 = nullptr;
	state.SetItemsProcessed(state.iterations() * files);
}
} // namespace

BENCHMARK(BM_ChangelistCull)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
