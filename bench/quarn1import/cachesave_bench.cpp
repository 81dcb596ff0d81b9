// A converted-file cache, and the record of converted textures, saved as the import loop saves them: 200 new entries,
// then a save, until the import's files are all recorded; imports of 2,000, 8,000 and 32,000 files. Each save writes
// only what the run added since the last one, so the cost per file must not grow with the import.
#include "../common/benchtempdir.h"

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/texturebookkeeping.h>

#include <benchmark/benchmark.h>

#include <string>

namespace
{
// Two benchmarks share one pattern: mount a fresh temp folder as EXPORT_CONTENT, build all names
// before timing, then add entries one by one with a save after every 200. Each pass reloads what
// was written, untimed, and stops the run with an error if the first or last entry is missing. The
// file system pointer is global, so each benchmark removes its search path at the end, before
// another one mounts its own folder.
constexpr int kFilesPerSave = 200;

// The file system, with the case's own folder as the place caches and records are written.
bool MountBenchRoot(const std::string& root)
{
	g_pFullFileSystem =
	    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	// An empty root would turn into the search path "/", so it is refused before anything is
	// mounted.
	if (!g_pFullFileSystem || root.empty())
		return false;
	g_pFullFileSystem->AddSearchPath((root + "/").c_str(), "EXPORT_CONTENT");
	return true;
}

void BM_PeriodicCacheSaves(benchmark::State& state)
{
	const int files = int(state.range(0));
	const std::string root = MakeBenchTempDir("cachesave_bench");
	if (!MountBenchRoot(root))
	{
		state.SkipWithError("no file system");
		return;
	}
	std::vector<std::string> paths;
	paths.reserve(size_t(files));
	// Index 250 gives set2/file_250.txt. Only the path strings are made; no such files are created
	// here.
	for (int i = 0; i < files; ++i)
		paths.push_back(root + "/old/game/mod/scripts/set" + std::to_string(i / 100) + "/file_" + std::to_string(i) +
		                ".txt");
	for (auto _ : state)
	{
		CImportedFileCache cache("benchcachetemp.txt", false);
		for (int i = 0; i < files; ++i)
		{
			cache.AddFile(paths[size_t(i)].c_str());
			if ((i + 1) % kFilesPerSave == 0)
				cache.SaveCacheFile("quarn1fullpath");
		}
		// Covers a remainder below 200. With 2,000 files the tenth save in the loop already came
		// after the last entry.
		cache.SaveCacheFile("quarn1fullpath");
		state.PauseTiming();
		// A second cache object, so the check depends on the saved file and not on entries still
		// in memory.
		CImportedFileCache check("benchcachetemp.txt", false);
		check.LoadCacheFile();
		const bool whole = check.Contains(paths.back().c_str(), false) && check.Contains(paths.front().c_str(), false);
		// Removed so that the next pass starts without a saved file.
		g_pFullFileSystem->RemoveFile("benchcachetemp.txt", "EXPORT_CONTENT");
		state.ResumeTiming();
		if (!whole)
		{
			state.SkipWithError("the saved cache does not hold every path");
			break;
		}
	}
	g_pFullFileSystem->RemoveSearchPath((root + "/").c_str(), "EXPORT_CONTENT");
	state.SetItemsProcessed(state.iterations() * files);
}

void BM_PeriodicTextureRecordSaves(benchmark::State& state)
{
	const int files = int(state.range(0));
	const std::string root = MakeBenchTempDir("texturerecordsave_bench");
	if (!MountBenchRoot(root))
	{
		state.SkipWithError("no file system");
		return;
	}
	std::vector<std::string> names;
	names.reserve(size_t(files));
	for (int i = 0; i < files; ++i)
		names.push_back("materials\\gen\\set" + std::to_string(i / 100) + "\\t" + std::to_string(i) + "_color.tga");
	const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
	for (auto _ : state)
	{
		state.PauseTiming();
		// The file must go before the load, or the record would start with the previous pass's
		// textures.
		g_pFullFileSystem->RemoveFile("converteddesttexturestemp.txt", "EXPORT_CONTENT");
		LoadConvertedDestTextures();
		state.ResumeTiming();
		for (int i = 0; i < files; ++i)
		{
			RecordConvertedDestTexture(names[size_t(i)].c_str(), i % 2 == 0, color);
			if ((i + 1) % kFilesPerSave == 0)
				SaveConvertedDestTextures();
		}
		SaveConvertedDestTextures();
		state.PauseTiming();
		// Freeing before the reload makes the lookups answer from the saved file.
		FreeConvertedDestTextures();
		LoadConvertedDestTextures();
		bool wroteSolid = false;
		float read[4] = {};
		// The front name is looked up last on purpose: index 0 was recorded with true, while the
		// last index, such as 1999, is odd and was recorded with false.
		const bool whole = LookupConvertedDestTexture(names.back().c_str(), wroteSolid, read) &&
		                   LookupConvertedDestTexture(names.front().c_str(), wroteSolid, read) && wroteSolid;
		FreeConvertedDestTextures();
		state.ResumeTiming();
		if (!whole)
		{
			state.SkipWithError("the saved record does not hold every texture");
			break;
		}
	}
	g_pFullFileSystem->RemoveSearchPath((root + "/").c_str(), "EXPORT_CONTENT");
	state.SetItemsProcessed(state.iterations() * files);
}
} // namespace

BENCHMARK(BM_PeriodicTextureRecordSaves)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeriodicCacheSaves)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);
