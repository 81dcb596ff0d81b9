// Costs of the local depot behind "ZP4003", each beside a floor of the plain file work it cannot avoid.
#include "../common/benchtempdir.h"

#include <benchmark/benchmark.h>

#include <p4lib/ip4.h>
#include <plinth0/fioreadfile.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
IP4* Client()
{
	static IP4* s_pP4 = static_cast<IP4*>(Plat_LoadModuleInterface("p4lib", P4_INTERFACE_VERSION));
	return s_pP4;
}

// A scratch depot root listing fileCount files (none on disk but "new.txt").
std::string MakeDepot(int fileCount)
{
	const std::string root = MakeBenchTempDir("p4lib_bench");
	if (root.empty())
		return root;
	std::string record;
	for (int i = 0; i < fileCount; ++i)
		record += "file\tgame/materials/file" + std::to_string(i) + ".zmat\t1\t" + std::to_string(i + 1) + "\tadd\t0\n";
	FILE* file = std::fopen((root + "/.depot_local.txt").c_str(), "wb");
	std::fwrite(record.data(), 1, record.size(), file);
	std::fclose(file);
	file = std::fopen((root + "/new.txt").c_str(), "wb");
	std::fputs("new\n", file);
	std::fclose(file);
	return root;
}

void RemoveDepot(const std::string& root)
{
	std::error_code ignored;
	std::filesystem::remove_all(root, ignored);
}

void BM_OpenForAddAndRevert(benchmark::State& state)
{
	IP4* p4 = Client();
	const std::string root = MakeDepot(int(state.range(0)));
	if (!p4 || !p4->SetLocalDepotRoot(root.c_str()))
	{
		state.SkipWithError("no depot");
		return;
	}
	const std::string path = root + "/new.txt";
	// The pair must work before it is timed: opened for add, then no longer opened.
	if (!p4->OpenForAdd(path.c_str(), 0, -1) || p4->GetOpenedAction(path.c_str()) == P4_ACTION_NONE ||
		!p4->Revert(path.c_str()) || p4->GetOpenedAction(path.c_str()) != P4_ACTION_NONE)
	{
		p4->SetLocalDepotRoot(nullptr);
		RemoveDepot(root);
		state.SkipWithError("open for add and revert do not work");
		return;
	}
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(p4->OpenForAdd(path.c_str(), 0, -1));
		benchmark::DoNotOptimize(p4->Revert(path.c_str()));
	}
	p4->SetLocalDepotRoot(nullptr);
	RemoveDepot(root);
}
BENCHMARK(BM_OpenForAddAndRevert)->Arg(100)->Arg(10000);

// Floor: the two journal lines appended the cheapest way.
void BM_AppendTwoLinesFloor(benchmark::State& state)
{
	const std::string root = MakeDepot(0);
	const std::string path = root + "/journal.txt";
	for (auto _ : state)
	{
		for (const char* line : {"open\tnew.txt\tadd\t0\t0\t-\t-\t\n", "revert\tnew.txt\n"})
		{
			FILE* file = std::fopen(path.c_str(), "ab");
			std::fputs(line, file);
			std::fclose(file);
		}
	}
	RemoveDepot(root);
}
BENCHMARK(BM_AppendTwoLinesFloor);

void BM_LoadRecord(benchmark::State& state)
{
	IP4* p4 = Client();
	const int count = int(state.range(0));
	const std::string root = MakeDepot(count);
	// The load must know what the record lists before it is timed: its first and last files, and no file past them.
	const std::string files = root + "/game/materials/file";
	const bool bKnown = p4 && p4->SetLocalDepotRoot(root.c_str()) && p4->IsInDepot((files + "0.zmat").c_str()) &&
	                    p4->IsInDepot((files + std::to_string(count - 1) + ".zmat").c_str()) &&
	                    !p4->IsInDepot((files + std::to_string(count) + ".zmat").c_str());
	if (!bKnown)
	{
		if (p4)
			p4->SetLocalDepotRoot(nullptr);
		RemoveDepot(root);
		return state.SkipWithError("the loaded record does not hold the files it lists");
	}
	for (auto _ : state)
	{
		if (!p4->SetLocalDepotRoot(root.c_str()))
		{
			state.SkipWithError("no depot");
			break;
		}
	}
	if (p4)
		p4->SetLocalDepotRoot(nullptr);
	state.SetItemsProcessed(state.iterations() * state.range(0));
	RemoveDepot(root);
}
BENCHMARK(BM_LoadRecord)->Arg(10000);

// Floor: reading the record's bytes.
void BM_ReadRecordFloor(benchmark::State& state)
{
	const std::string root = MakeDepot(int(state.range(0)));
	const std::string record = root + "/.depot_local.txt";
	{
		// The floor reads the whole record: as many bytes as the file holds.
		CUtlBuffer buffer(0, 0, 0);
		std::error_code ec;
		const auto size = std::filesystem::file_size(record, ec);
		if (ec || FioReadFileToBuffer(record.c_str(), buffer, -1) != 0 || std::uintmax_t(buffer.TellPut()) != size)
		{
			RemoveDepot(root);
			return state.SkipWithError("the floor does not read the whole record");
		}
	}
	for (auto _ : state)
	{
		CUtlBuffer buffer(0, 0, 0);
		benchmark::DoNotOptimize(FioReadFileToBuffer(record.c_str(), buffer, -1));
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	RemoveDepot(root);
}
BENCHMARK(BM_ReadRecordFloor)->Arg(10000);
} // namespace
