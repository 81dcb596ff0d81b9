// A mod of 1,000, 10,000 and 50,000 files (generatedmod.h) imported by the program itself, run as a user runs it
// ("-r *.*" over the old mod, its log to a file), beside the floor of reading the same old files, parsing the text
// ones as KeyValues and writing the bytes the import wrote, with plain calls. The time per file should not grow with
// the mod, the import should stay within a small factor of its floor, and its peak memory should grow no faster
// than the number of files.
#include "generatedmod.h"
#include "importscaleroot.h"

#include <plinth0/keyvalues.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

struct ModCase_t
{
	GeneratedMod_t m_Mod;
	bool m_bReady = false;
	// The files one import wrote (absolute path, bytes), for the floor.
	std::vector<std::pair<std::string, std::string>> m_Written;
};

ModCase_t& Case(int files)
{
	static std::map<int, std::unique_ptr<ModCase_t>> s_Cases;
	std::unique_ptr<ModCase_t>& entry = s_Cases[files];
	if (!entry)
	{
		entry = std::make_unique<ModCase_t>();
		CImportScaleRoot& root = SharedImportScaleRoot();
		if (root.IsReady())
		{
			const std::string folder = root.Path("mod" + std::to_string(files));
			entry->m_bReady = MakeGeneratedMod(folder, QUARN_SAMPLES_DIR, files, entry->m_Mod);
		}
	}
	return *entry;
}

std::string ReadAll(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ProgramPath()
{
	std::error_code ignored;
	return fs::read_symlink("/proc/self/exe", ignored).parent_path().string() + "/quarn1import";
}

struct ImportRun_t
{
	bool m_bStarted = false;
	int m_nExitCode = -1;
	long m_nPeakKiB = 0;   // the program's peak resident size
	std::string m_Summary; // its " OK: ..." (or " ERROR: ...") line
};

// Runs the program on the mod with its output to a log file beside the trees; the summary is read from the log.
ImportRun_t RunImport(const GeneratedMod_t& mod)
{
	ImportRun_t run;
	const std::string program = ProgramPath();
	const std::string oldGame = OldGameFolder(mod);
	const std::string log = mod.m_Root + "/import.log";
	std::vector<std::string> args = {program, "-game", "quarn2mod", "-qrn1gameinfodir", oldGame, "-r", "*.*"};
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	std::vector<std::string> env = {"PLINTH0_GAME_DIR=" + mod.m_Root + "/game"};
	for (char** e = environ; *e; ++e)
	{
		if (std::string(*e).rfind("PLINTH0_GAME_DIR=", 0) != 0)
			env.emplace_back(*e);
	}
	std::vector<char*> envp;
	for (std::string& entry : env)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
	posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	pid_t pid = 0;
	run.m_bStarted = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
	posix_spawn_file_actions_destroy(&actions);
	if (!run.m_bStarted)
		return run;
	int status = 0;
	rusage usage{};
	if (::wait4(pid, &status, 0, &usage) != pid)
		return run;
	run.m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	run.m_nPeakKiB = usage.ru_maxrss;
	const std::string text = ReadAll(log);
	for (const char* head : {"\n OK: ", "\n WARNING: ", "\n ERROR: "})
	{
		const size_t at = text.rfind(head);
		if (at != std::string::npos)
		{
			const size_t end = text.find('\n', at + 1);
			run.m_Summary = text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
			break;
		}
	}
	return run;
}

// Empty when the run imported every convertible file and failed none, else what went wrong.
std::string CheckRun(const ImportRun_t& run, const GeneratedMod_t& mod)
{
	if (!run.m_bStarted)
		return "the program " + ProgramPath() + " did not start";
	const std::string expected = " OK: " + std::to_string(mod.m_nConvertible) + " imported, 0 failed, ";
	if (run.m_nExitCode != 0 || run.m_Summary.rfind(expected, 0) != 0)
		return "the import ended with code " + std::to_string(run.m_nExitCode) + " and \"" + run.m_Summary +
		       "\", not \"" + expected + "...\" (log: " + mod.m_Root + "/import.log)";
	return std::string();
}

void CaptureWritten(ModCase_t& modCase)
{
	modCase.m_Written.clear();
	for (const std::string& folder : {ImportedGameFolder(modCase.m_Mod), ImportedContentFolder(modCase.m_Mod)})
	{
		std::error_code ignored;
		for (fs::recursive_directory_iterator it(folder, ignored), end; !ignored && it != end; it.increment(ignored))
		{
			if (it->is_regular_file())
				modCase.m_Written.emplace_back(it->path().string(), ReadAll(it->path().string()));
		}
	}
}

// One whole file read with plain calls.
std::string ReadPlain(const std::string& path)
{
	std::string bytes;
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return bytes;
	struct stat info;
	if (::fstat(fd, &info) == 0)
	{
		bytes.resize(size_t(info.st_size));
		const ssize_t n = ::read(fd, bytes.data(), bytes.size());
		bytes.resize(n > 0 ? size_t(n) : 0);
	}
	::close(fd);
	return bytes;
}

// One file written with plain calls; its folder exists.
void WritePlain(const std::string& path, const std::string& bytes)
{
	const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return;
	benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
	::close(fd);
}

void SetCounters(benchmark::State& state, int files)
{
	state.counters["files"] = files;
	state.counters["per_file"] =
	    benchmark::Counter(files, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One import before the timed ones, which the floor's bytes come from: a tree written just now is still being
// written back to the disk, which the first run would pay for; the floor, too, reads a tree that has settled.
// False, with the case skipped, when that import does not end as it should.
bool ImportOnceUntimed(benchmark::State& state, ModCase_t& modCase)
{
	if (!modCase.m_Written.empty())
		return true;
	ResetNewMod(modCase.m_Mod);
	const std::string problem = CheckRun(RunImport(modCase.m_Mod), modCase.m_Mod);
	if (!problem.empty())
	{
		state.SkipWithError(problem.c_str());
		return false;
	}
	CaptureWritten(modCase);
	return true;
}

void BM_ModImport(benchmark::State& state)
{
	ModCase_t& modCase = Case(int(state.range(0)));
	if (!modCase.m_bReady)
	{
		state.SkipWithError("the generated mod could not be made");
		return;
	}
	const GeneratedMod_t& mod = modCase.m_Mod;
	if (!ImportOnceUntimed(state, modCase))
		return;
	long peakKiB = 0;
	for (auto _ : state)
	{
		state.PauseTiming();
		if (!ResetNewMod(mod))
		{
			state.SkipWithError("the new mod could not be reset");
			break;
		}
		state.ResumeTiming();
		const ImportRun_t run = RunImport(mod);
		state.PauseTiming();
		const std::string problem = CheckRun(run, mod);
		if (!problem.empty())
		{
			state.SkipWithError(problem.c_str());
			break;
		}
		peakKiB = std::max(peakKiB, run.m_nPeakKiB);
		state.ResumeTiming();
	}
	SetCounters(state, int(mod.m_Files.size()));
	state.counters["peak_MiB"] = double(peakKiB) / 1024.0;
	state.counters["peak_KiB_per_file"] = double(peakKiB) / double(mod.m_Files.size());
}
BENCHMARK(BM_ModImport)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(8);

// The floor: every old file read, the text ones parsed as KeyValues, and every file the import wrote written again
// with the same bytes, each folder made once.
void BM_ModFloor_ReadParseWrite(benchmark::State& state)
{
	ModCase_t& modCase = Case(int(state.range(0)));
	if (!modCase.m_bReady)
	{
		state.SkipWithError("the generated mod could not be made");
		return;
	}
	const GeneratedMod_t& mod = modCase.m_Mod;
	if (!ImportOnceUntimed(state, modCase))
		return;
	for (auto _ : state)
	{
		state.PauseTiming();
		ResetNewMod(mod);
		state.ResumeTiming();
		for (size_t f = 0; f < mod.m_Files.size(); ++f)
		{
			const std::string text = ReadPlain(mod.m_Files[f]);
			if (mod.m_bParsed[f])
			{
				KeyValues* kv = new KeyValues("file");
				benchmark::DoNotOptimize(kv->LoadFromText(mod.m_Files[f].c_str(), text.data(), int(text.size())));
				kv->deleteThis();
			}
			benchmark::DoNotOptimize(text.size());
		}
		std::unordered_set<std::string> made;
		for (const auto& [path, bytes] : modCase.m_Written)
		{
			const std::string parent = fs::path(path).parent_path().string();
			if (made.insert(parent).second)
			{
				std::error_code ignored;
				fs::create_directories(parent, ignored);
			}
			WritePlain(path, bytes);
		}
	}
	SetCounters(state, int(mod.m_Files.size()));
	state.counters["written"] = double(modCase.m_Written.size());
}
BENCHMARK(BM_ModFloor_ReadParseWrite)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
