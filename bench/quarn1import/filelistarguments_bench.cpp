// The file list of -usefilelist read into file arguments: lists of 1,000, 4,000 and 16,000 values, one in ten
// repeating an earlier value in another letter case, so every value is checked against those taken before it.
#include "../common/benchtempdir.h"
#include "importfilelist.h"

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <cctype>
#include <fstream>
#include <string>

namespace
{
void BM_FileListArguments(benchmark::State& state)
{
	const int values = int(state.range(0));
	const std::string root = MakeBenchTempDir("filelistarguments_bench");
	int distinct = 0;
	{
		std::ofstream list(root + "/importlist.txt");
		list << "importfilelist\n{\n";
		for (int i = 0; i < values; ++i)
		{
			std::string value = "materials\\set" + std::to_string(i / 100) + "\\wall_" + std::to_string(i) + ".zmt";
			if (i % 10 == 9)
			{
				// The value nine before, in capitals: taken once.
				value = "materials\\set" + std::to_string((i - 9) / 100) + "\\wall_" + std::to_string(i - 9) + ".zmt";
				for (char& c : value)
					c = char(std::toupper(static_cast<unsigned char>(c)));
			}
			else
				++distinct;
			list << "\t\"file\" \"" << value << "\"\n";
		}
		list << "}\n";
	}

	g_pFullFileSystem =
	    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
	{
		state.SkipWithError("no file system");
		return;
	}
	g_pFullFileSystem->AddSearchPath(root.c_str(), "EXPORT_CONTENT");
	{
		CUtlVector<CUtlString> args;
		if (CollectFileListArguments("importlist.txt", "", args) != 0 || args.Count() != distinct)
		{
			g_pFullFileSystem->RemoveSearchPath(root.c_str(), "EXPORT_CONTENT");
			state.SkipWithError("the list was not read into its distinct values");
			return;
		}
	}
	for (auto _ : state)
	{
		CUtlVector<CUtlString> args;
		CollectFileListArguments("importlist.txt", "", args);
		benchmark::DoNotOptimize(args.Count());
	}
	g_pFullFileSystem->RemoveSearchPath(root.c_str(), "EXPORT_CONTENT");
	state.SetItemsProcessed(state.iterations() * values);
}
} // namespace

BENCHMARK(BM_FileListArguments)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);
