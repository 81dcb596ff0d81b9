// Case-blind look-ups in a folder the program keeps writing into, as an import fills an output folder: after each of
// N files written through the file-system module, the file is looked up in another letter case. Measured at several
// N in one run, so the cost per file shows whether it grows with the folder; the floor does the same writes and then
// one plain stat of the exact name.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>

namespace
{
IFileSystem* FileSystem()
{
	static IFileSystem* s_pFileSystem = [] {
		auto* fs = static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		g_pFullFileSystem = fs;
		return fs;
	}();
	return s_pFileSystem;
}

// A fresh scratch folder per measured run, removed with its files outside the timing.
class CScratch
{
public:
	CScratch()
	{
		const char* tmp = std::getenv("TMPDIR");
		std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pathcase_bench_XXXXXX";
		if (::mkdtemp(pattern.data()))
			m_Root = pattern;
	}
	~CScratch()
	{
		std::error_code ignored;
		std::filesystem::remove_all(m_Root, ignored);
	}
	const std::string& Root() const { return m_Root; }

private:
	std::string m_Root;
};

// N writes of small files into one new folder; after each, lookup(stored spelling, other spelling) runs.
template <typename Lookup>
void WriteThenLookUp(benchmark::State& state, Lookup lookup)
{
	IFileSystem* fs = FileSystem();
	if (!fs)
	{
		state.SkipWithError("libfilesystem_stdio.so did not load");
		return;
	}
	const int count = int(state.range(0));
	CUtlBuffer bytes;
	bytes.Put("x", 1);
	for (auto _ : state)
	{
		state.PauseTiming();
		auto scratch = std::make_unique<CScratch>();
		const std::string folder = scratch->Root() + "/Out";
		::mkdir(folder.c_str(), 0777);
		std::string stored, asked;
		state.ResumeTiming();
		for (int i = 0; i < count; ++i)
		{
			const std::string n = std::to_string(i);
			stored = folder + "/Asset_" + n + ".ZMAT";
			asked = scratch->Root() + "/out/asset_" + n + ".zmat";
			if (!fs->WriteFile(stored.c_str(), nullptr, bytes))
			{
				state.SkipWithError("write failed");
				break;
			}
			if (!lookup(fs, stored, asked))
			{
				state.SkipWithError("look-up failed");
				break;
			}
		}
		state.PauseTiming();
		scratch.reset();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(int64(state.iterations()) * count);
}

void BM_CaseBlindLookUpAfterEachWrite(benchmark::State& state)
{
	WriteThenLookUp(state, [](IFileSystem* fs, const std::string&, const std::string& asked) {
		return fs->FileExists(asked.c_str(), nullptr);
	});
}
BENCHMARK(BM_CaseBlindLookUpAfterEachWrite)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Floor: the same writes, each followed by a plain stat of the exact name.
void BM_StatAfterEachWriteFloor(benchmark::State& state)
{
	WriteThenLookUp(state, [](IFileSystem*, const std::string& stored, const std::string&) {
		struct stat st;
		return ::stat(stored.c_str(), &st) == 0;
	});
}
BENCHMARK(BM_StatAfterEachWriteFloor)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
} // namespace
