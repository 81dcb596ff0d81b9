// File list + blacklist + dispatch + ordering for a generated old-mod tree of 100,000 files, against the floor of a
// bare recursive directory walk over the same tree, on one thread and level by level on the same pool as the listing:
// once with an absolute file pattern, once with the relative catch-all that users pass (scanned through the old mod's
// search path).
#include "../common/benchtempdir.h"
#include "blacklist.h"
#include "filelist.h"
#include "importdriver.h"
#include "textfileimportmap.h"

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/parallelfor.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace
{
constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 500;
const char* const kKinds[] = {"materials", "scripts", "sound", "particles", "maps"};
const char* const kExtensions[] = {"zmt", "txt", "wav", "pcf", "zmf"};
constexpr int kFiles = kFolders * kFilesPerFolder;
constexpr int kUnknownFiles = kFiles / 10;     // the ".bak" ones
constexpr int kBlacklistedFiles = kFiles / 10; // the "dev_" ones

// The messages of blacklisting are part of the real run, but printing 100,000 lines would measure the terminal. While
// counting (before the timed runs) it tallies the lines of the run's listings and removals, so the run is known to list
// what it must.
class CSilentListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char* message) override
	{
		if (!m_bCounting)
			return;
		for (const char* line = message; *line;)
		{
			const char* end = strchr(line, '\n');
			const size_t length = end ? size_t(end - line) + 1 : strlen(line);
			const std::string_view text(line, length);
			if (text.starts_with("Found file to import "))
				++m_Counts.m_nFound;
			else if (text.starts_with("Removing blacklisted file from import "))
				++m_Counts.m_nBlacklisted;
			else if (text.starts_with("\tDon't know how to import file "))
				++m_Counts.m_nUnknown;
			else if (text.starts_with("\t"))
				++m_Counts.m_nOrdered;
			line += length;
		}
	}

	struct Counts_t
	{
		int m_nFound = 0;
		int m_nBlacklisted = 0;
		int m_nUnknown = 0;
		int m_nOrdered = 0; // the lines of the final import list
	};
	bool m_bCounting = false;
	Counts_t m_Counts;
};

void WriteText(const std::string& path, const char* text)
{
	const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
	if (fd < 0)
		return;
	const ssize_t length = static_cast<ssize_t>(strlen(text));
	const bool complete = ::write(fd, text, static_cast<size_t>(length)) == length;
	::close(fd);
	(void)complete;
}

struct BenchTree_t
{
	std::string m_Root;
	CSilentListener m_Silent;

	BenchTree_t()
	{
		m_Root = MakeBenchTempDir("quarn1import_bench");
		for (int folder = 0; folder < kFolders; ++folder)
		{
			const int kind = folder % 5;
			const std::string dir = m_Root + "/old/" + kKinds[kind] + "/set" + std::to_string(folder);
			std::filesystem::create_directories(dir);
			for (int file = 0; file < kFilesPerFolder; ++file)
			{
				// Every tenth file of a folder lies in a blacklisted part or has an unknown extension.
				const char* extension = (file % 10 == 9) ? "bak" : kExtensions[kind];
				const std::string path = dir + "/" + ((file % 10 == 7) ? "dev_" : "asset_") + std::to_string(file) + "." + extension;
				const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
				::close(fd);
			}
		}

		g_pFullFileSystem =
		    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));

		const std::string game = m_Root + "/game/newmod";
		std::filesystem::create_directories(game);
		WriteText(game + "/quarn1import_blacklist.txt", R"(blacklist { assetType "*" "*" "\dev_" })");
		WriteText(game + "/quarn1import_txtmap.txt", R"(textFileImportMap
{
	"assetTypeOrder" "zmt"
	"assetTypeOrder" "wav"
	"assetTypeOrder" "txt"
	"assetTypeOrder" "zmf"
	"assetTypeOrder" "pcf"
	"materials\*.zmt" { "importfunc" "ImportZMTToZMat" }
	"sound\*.wav" { "importfunc" "ImportSoundFile" }
	"scripts\" { "importfunc" "ImportUpdateResourceRefs" }
	"maps\*.zmf" { "importfunc" "ImportZMFtoZMAP" }
	"particles\*.pcf" { "importfunc" "ImportPCFtoZPCF" }
})");
		if (g_pFullFileSystem)
		{
			g_pFullFileSystem->AddSearchPath(game.c_str(), "GAME");
			g_pFullFileSystem->AddSearchPath((m_Root + "/old").c_str(), "IMPORT_GAME");
		}
		ResetImportSettings();
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(&m_Silent);
	}
	~BenchTree_t()
	{
		LoggingSystem_PopLoggingState(false);
		std::error_code ignored;
		std::filesystem::remove_all(m_Root, ignored);
	}
};

// CPU time of the whole process, every thread's (the pool's workers too), in milliseconds.
double ProcessCpuMs()
{
	rusage usage{};
	getrusage(RUSAGE_SELF, &usage);
	return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3) +
	       (double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
}

// The process's CPU time per iteration of the timed loop, as the counter "cpu_all_ms": the work on the pool counts
// too, where the benchmark's own CPU column sees the calling thread only.
class CProcessCpu
{
public:
	explicit CProcessCpu(benchmark::State& state) : m_State(state), m_fStart(ProcessCpuMs()) {}
	~CProcessCpu()
	{
		if (m_State.iterations() > 0)
			m_State.counters["cpu_all_ms"] = (ProcessCpuMs() - m_fStart) / double(m_State.iterations());
	}

private:
	benchmark::State& m_State;
	double m_fStart;
};

BenchTree_t& Tree()
{
	static BenchTree_t s_Tree;
	return s_Tree;
}

// Reads one folder's entries with plain calls: each sub-folder's path to onFolder (while the folder is still open,
// as a recursive walk goes), each file's name to onFile.
template <class OnFolder, class OnFile>
void ReadFolderBare(const std::string& folder, OnFolder&& onFolder, OnFile&& onFile)
{
	DIR* dir = ::opendir(folder.c_str());
	if (!dir)
		return;
	while (dirent* entry = ::readdir(dir))
	{
		if (entry->d_name[0] == '.' && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
			continue;
		if (entry->d_type == DT_DIR)
			onFolder(folder + "/" + entry->d_name);
		else
			onFile(entry->d_name);
	}
	::closedir(dir);
}

// The full paths of every file below the folder, as the bare walk finds them.
void CollectBare(const std::string& folder, std::vector<std::string>& paths)
{
	ReadFolderBare(
		folder, [&](const std::string& sub) { CollectBare(sub, paths); },
		[&](const char* name) { paths.push_back(folder + "/" + name); });
}

void WalkBare(const std::string& folder, int64_t& count)
{
	ReadFolderBare(
		folder, [&](const std::string& sub) { WalkBare(sub, count); }, [&](const char*) { ++count; });
}

void BM_BareRecursiveWalk(benchmark::State& state)
{
	BenchTree_t& tree = Tree();
	int64_t count = 0;
	WalkBare(tree.m_Root + "/old", count);
	if (count != kFiles)
		return state.SkipWithError("the walk does not find every file");
	CProcessCpu cpu(state);
	for (auto _ : state)
	{
		count = 0;
		WalkBare(tree.m_Root + "/old", count);
		benchmark::DoNotOptimize(count);
	}
	state.counters["files"] = static_cast<double>(count);
}
BENCHMARK(BM_BareRecursiveWalk)->Unit(benchmark::kMillisecond);

// The entries of one folder: the files counted, the sub-folders' paths kept for the next level.
void ListFolderBare(const std::string& folder, int64_t& files, std::vector<std::string>& subFolders)
{
	ReadFolderBare(
		folder, [&](std::string sub) { subFolders.push_back(std::move(sub)); }, [&](const char*) { ++files; });
}

// The bare walk on the same pool and cores as the listing: the folders of one level of the tree are read on the
// pool, each into its own slot, and the next level is gathered from them, as the listing gathers its levels.
int64_t WalkBarePooled(const std::string& root)
{
	int64_t files = 0;
	std::vector<std::string> level{root};
	while (!level.empty())
	{
		std::vector<int64_t> counts(level.size(), 0);
		std::vector<std::vector<std::string>> subFolders(level.size());
		ParallelFor(int(level.size()), "BareWalk",
			[&](int i) { ListFolderBare(level[size_t(i)], counts[size_t(i)], subFolders[size_t(i)]); });
		std::vector<std::string> next;
		for (size_t i = 0; i < level.size(); ++i)
		{
			files += counts[i];
			for (std::string& folder : subFolders[i])
				next.push_back(std::move(folder));
		}
		level = std::move(next);
	}
	return files;
}

void BM_BareRecursiveWalk_Pooled(benchmark::State& state)
{
	BenchTree_t& tree = Tree();
	if (WalkBarePooled(tree.m_Root + "/old") != kFiles)
		return state.SkipWithError("the pooled walk does not find every file");
	int64_t count = 0;
	CProcessCpu cpu(state);
	for (auto _ : state)
	{
		count = WalkBarePooled(tree.m_Root + "/old");
		benchmark::DoNotOptimize(count);
	}
	state.counters["files"] = static_cast<double>(count);
	state.counters["threads"] = static_cast<double>(g_pThreadPool ? g_pThreadPool->NumThreads() + 1 : 1);
}
BENCHMARK(BM_BareRecursiveWalk_Pooled)->Unit(benchmark::kMillisecond)->UseRealTime();

// The scan alone, through the file-system module.
void BM_FileListOnly(benchmark::State& state)
{
	BenchTree_t& tree = Tree();
	int64_t listed = 0;
	{
		// The scan lists the very files the bare walk finds (in an order of its own).
		CUtlVector<CUtlString> list;
		BuildFileList((tree.m_Root + "/old/").c_str(), "*.*", nullptr, true, list);
		std::vector<std::string> listed, walked;
		for (const CUtlString& path : list)
		{
			std::string text = path.Get();
			for (char& c : text)
				if (c == '\\')
					c = '/';
			listed.push_back(std::move(text));
		}
		CollectBare(tree.m_Root + "/old", walked);
		std::sort(listed.begin(), listed.end());
		std::sort(walked.begin(), walked.end());
		if (listed.size() != kFiles || listed != walked)
			return state.SkipWithError(("the scan does not list the files the walk finds; first listed: " +
				(listed.empty() ? std::string() : listed.front()) + ", first found: " +
				(walked.empty() ? std::string() : walked.front())).c_str());
	}
	CProcessCpu cpu(state);
	for (auto _ : state)
	{
		CUtlVector<CUtlString> list;
		BuildFileList((tree.m_Root + "/old/").c_str(), "*.*", nullptr, true, list);
		listed = list.Count();
	}
	state.counters["files"] = static_cast<double>(listed);
}
BENCHMARK(BM_FileListOnly)->Unit(benchmark::kMillisecond);

// What handing the list back costs: freeing the listed paths. The scan makes them on the pool's threads; beside it
// the same paths made on this thread, and the scan's paths freed on the pool in pieces (two threads freeing into the
// allocator's same lists at once), which the importer does not do.
enum class FreeMode_t
{
	MadeOnPool,
	MadeOnThisThread,
	FreedOnPool,
};

void FreeListedPaths(benchmark::State& state, FreeMode_t mode)
{
	BenchTree_t& tree = Tree();
	for (auto _ : state)
	{
		state.PauseTiming();
		CUtlVector<CUtlString> list;
		BuildFileList((tree.m_Root + "/old/").c_str(), "*.*", nullptr, true, list);
		if (mode == FreeMode_t::MadeOnThisThread)
		{
			CUtlVector<CUtlString> copies;
			copies.EnsureCapacity(list.Count());
			for (int i = 0; i < list.Count(); ++i)
				copies.AddToTail(CUtlString(list[i].Get()));
			list.Purge();
			list.Swap(copies);
		}
		state.ResumeTiming();
		if (mode == FreeMode_t::FreedOnPool)
		{
			constexpr int kChunk = 4096;
			const int count = list.Count();
			ParallelFor((count + kChunk - 1) / kChunk, "FreePaths", [&](int chunk) {
				for (int i = chunk * kChunk; i < std::min(count, (chunk + 1) * kChunk); ++i)
					list[i].Purge();
			});
		}
		list.Purge();
	}
}

void BM_FreeListedPaths(benchmark::State& state) { FreeListedPaths(state, FreeMode_t::MadeOnPool); }
BENCHMARK(BM_FreeListedPaths)->Unit(benchmark::kMillisecond);

void BM_FreeListedPaths_MadeOnThisThread(benchmark::State& state) { FreeListedPaths(state, FreeMode_t::MadeOnThisThread); }
BENCHMARK(BM_FreeListedPaths_MadeOnThisThread)->Unit(benchmark::kMillisecond);

void BM_FreeListedPaths_FreedOnPool(benchmark::State& state) { FreeListedPaths(state, FreeMode_t::FreedOnPool); }
BENCHMARK(BM_FreeListedPaths_FreedOnPool)->Unit(benchmark::kMillisecond)->UseRealTime();

// The importer's whole -showmatchesonly run over one file pattern: scan, blacklist, dispatch with path fix-up,
// ordering, listing.
void RunShowMatches(benchmark::State& state, const std::string& pattern)
{
	CUtlVector<CUtlString> fileArgs;
	fileArgs.AddToTail(CUtlString(pattern.c_str()));
	ImportOptions_t options;
	options.m_bRecurse = true;
	options.m_bShowMatchesOnly = true;
	// One run first must see the whole tree: every file found, the "dev_" ones blacklisted, every unknown extension
	// counted, the rest in the final list.
	CSilentListener& listener = Tree().m_Silent;
	listener.m_Counts = CSilentListener::Counts_t();
	listener.m_bCounting = true;
	ImportFiles(fileArgs, &options, nullptr);
	listener.m_bCounting = false;
	const CSilentListener::Counts_t counts = listener.m_Counts;
	if (GetLastImportCounts().m_bNothingMatched || GetLastImportCounts().m_nUnknown != kUnknownFiles ||
	    counts.m_nFound != kFiles || counts.m_nBlacklisted != kBlacklistedFiles || counts.m_nUnknown != kUnknownFiles ||
	    counts.m_nOrdered != kFiles - kBlacklistedFiles - kUnknownFiles)
		return state.SkipWithError(("the run does not list the whole tree: found " + std::to_string(counts.m_nFound) +
		                            ", blacklisted " + std::to_string(counts.m_nBlacklisted) + ", unknown " +
		                            std::to_string(counts.m_nUnknown) + ", ordered " +
		                            std::to_string(counts.m_nOrdered))
		                               .c_str());
	CProcessCpu cpu(state);
	for (auto _ : state)
	{
		const int result = ImportFiles(fileArgs, &options, nullptr);
		benchmark::DoNotOptimize(result);
	}
	state.counters["unknown"] = static_cast<double>(GetLastImportCounts().m_nUnknown);
}

void BM_ShowMatchesPipeline(benchmark::State& state) { RunShowMatches(state, Tree().m_Root + "/old/*.*"); }
BENCHMARK(BM_ShowMatchesPipeline)->Unit(benchmark::kMillisecond);

// The same run as users start it: the catch-all file pattern relative to the old mod's search path, whose files
// are then named by their full paths there.
void BM_ShowMatchesPipelineRelative(benchmark::State& state)
{
	Tree();
	RunShowMatches(state, "*.*");
}
BENCHMARK(BM_ShowMatchesPipelineRelative)->Unit(benchmark::kMillisecond);
} // namespace
