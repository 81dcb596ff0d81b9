#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmxfileio.h>
#include <dmserializers/dmserializers.h>

#include "../common/benchtempdir.h"

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// BENCH_DUMP=<prefix> keeps the last file each write case saved as <prefix>.<encoding> (same file system as the
// bench temp folder), so that two builds' output can be compared byte for byte.
namespace
{
constexpr int ELEMENT_COUNT = 150000;
constexpr int FLOATS_PER_ELEMENT = 64;

struct BenchFiles_t
{
	std::string m_Dir;
	std::string m_Binary;
	std::string m_Text;
	int m_nElements = 0;
	bool m_bOk = false;
};

long FileSize(const std::string& path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
}

// One root holding every element in an array; each element has a few scalars, a string and a float array.
CDmElement* BuildGraph()
{
	CDmElement* pRoot = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "root"));
	CDmElementArrayRef all(pRoot, "all", true);
	for (int i = 0; i < ELEMENT_COUNT; ++i)
	{
		char name[32];
		std::snprintf(name, sizeof(name), "item%d", i);
		CDmElement* p = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", name));
		p->SetValue<int>("index", i);
		p->SetValue<float>("weight", static_cast<float>(i) * 0.5f);
		p->SetValue<Vec3D<float>>("pos", Vec3D<float>(1.0f * i, 2.0f, -3.0f));
		p->SetValue("tag", (i % 3) ? "odd" : "even");
		CDmArrayRef<float> values(p, "values", true);
		for (int k = 0; k < FLOATS_PER_ELEMENT; ++k)
			values.AddToTail(static_cast<float>(k) * 0.25f);
		all.AddToTail(p->GetHandle());
	}
	return pRoot;
}

void UnloadAll()
{
	for (int i = g_pDataModel->GetFileCount() - 1; i >= 0; --i)
		g_pDataModel->RemoveFileId(g_pDataModel->GetFileId(i));
}

BenchFiles_t& Files()
{
	static BenchFiles_t s_Files = [] {
		BenchFiles_t files;
		LoggingSystem_PushLoggingState(false, true);
		int error = 0;
		if (PlatModule_t module = Plat_LoadModule("filesystem_stdio", &error))
			if (CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(module))
				g_pFullFileSystem = static_cast<IFileSystem*>(factory(FILESYSTEM_INTERFACE_VERSION, nullptr));
		InstallDmElementFactories();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		g_pDataModel->SetUndoEnabled(false);
		if (!g_pFullFileSystem)
			return files;
		// The inputs stay until the program ends: with random interleaving any case may run last.
		files.m_Dir = MakeBenchTempDir("dmxbench");
		if (files.m_Dir.empty())
			return files;
		files.m_Binary = files.m_Dir + "/big.dmx";
		files.m_Text = files.m_Dir + "/big_text.dmx";
		CDmElement* pRoot = BuildGraph();
		files.m_nElements = ELEMENT_COUNT + 1;
		files.m_bOk = g_pDmxFileIO->SaveToFile(files.m_Binary.c_str(), nullptr, "binary", "dmx", pRoot) &&
			g_pDmxFileIO->SaveToFile(files.m_Text.c_str(), nullptr, "keyvalues2", "dmx", pRoot);
		pRoot->DestroyElementTree();
		return files;
	}();
	return s_Files;
}

void SetRates(benchmark::State& state, long bytes, int elements)
{
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
	state.counters["elements/s"] =
		benchmark::Counter(static_cast<double>(elements) * static_cast<double>(state.iterations()),
			benchmark::Counter::kIsRate);
	state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

size_t ReadWhole(const std::string& path, std::vector<char>& bytes)
{
	FILE* f = std::fopen(path.c_str(), "rb");
	const size_t got = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
	if (f)
		std::fclose(f);
	return got;
}

// The floor: one fread of the whole file into a buffer that was touched before timing starts, from a file already in
// the page cache (one untimed read first), so neither page faults nor the disk are part of it.
void BareRead(benchmark::State& state, const std::string& path)
{
	const long size = FileSize(path);
	std::vector<char> bytes(static_cast<size_t>(size));
	if (size <= 0 || ReadWhole(path, bytes) != bytes.size())
		return state.SkipWithError(("cannot read " + path).c_str());
	for (auto _ : state)
		benchmark::DoNotOptimize(ReadWhole(path, bytes));
	SetRates(state, size, Files().m_nElements);
}

// Seconds of the fastest of five bare reads of the file, taken by the read case itself so its ratio never depends on
// which case ran before it; 0 when the file cannot be read whole.
double BareReadSeconds(const std::string& path)
{
	std::vector<char> bytes(static_cast<size_t>(FileSize(path)));
	if (bytes.empty() || ReadWhole(path, bytes) != bytes.size())
		return 0.0;
	double best = 1e30;
	for (int i = 0; i < 5; ++i)
	{
		const auto start = std::chrono::steady_clock::now();
		benchmark::DoNotOptimize(ReadWhole(path, bytes));
		best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
	}
	return best;
}

// CR_FORCE_COPY gives every element read a fresh id; CR_DELETE_NEW (the default) keeps the ids of the file.
void Read(benchmark::State& state, const std::string& path, DmIdConflictMode_t mode = CR_FORCE_COPY)
{
	const double bareSeconds = BareReadSeconds(path);
	if (bareSeconds <= 0.0)
		return state.SkipWithError(("cannot read " + path).c_str());
	std::chrono::duration<double> timed{0.0};
	for (auto _ : state)
	{
		CDmElement* pRoot = nullptr;
		const auto start = std::chrono::steady_clock::now();
		const DmFileHandle_t file = g_pDmxFileIO->RestoreFromFile(path.c_str(), nullptr, nullptr, &pRoot, mode);
		timed += std::chrono::steady_clock::now() - start;
		if (file == DMFILEID_INVALID || !pRoot)
		{
			state.SkipWithError("read failed");
			break;
		}
		state.PauseTiming();
		UnloadAll();
		state.ResumeTiming();
	}
	SetRates(state, FileSize(path), Files().m_nElements);
	// The read's time as a multiple of the bare read of the same bytes, measured by this case just before its loop.
	if (state.iterations() > 0)
		state.counters["x_bare_read"] = timed.count() / static_cast<double>(state.iterations()) / bareSeconds;
}

void Write(benchmark::State& state, const std::string& path, const char* encoding)
{
	CDmElement* pRoot = nullptr;
	if (g_pDmxFileIO->RestoreFromFile(Files().m_Binary.c_str(), nullptr, nullptr, &pRoot, CR_FORCE_COPY) ==
			DMFILEID_INVALID ||
		!pRoot)
	{
		state.SkipWithError("read failed");
		return;
	}
	const std::string out = path + ".out";
	for (auto _ : state)
		if (!g_pDmxFileIO->SaveToFile(out.c_str(), nullptr, encoding, "dmx", pRoot))
		{
			state.SkipWithError("write failed");
			break;
		}
	SetRates(state, FileSize(out), Files().m_nElements);
	// BENCH_DUMP=<prefix> keeps the last written file as <prefix>.<encoding>, to compare the bytes of two builds.
	const char* dump = std::getenv("BENCH_DUMP");
	if (dump && *dump && std::rename(out.c_str(), (std::string(dump) + "." + encoding).c_str()) == 0)
		return UnloadAll();
	::unlink(out.c_str());
	UnloadAll();
}

void BM_BareReadBinary(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no files");
	BareRead(state, Files().m_Binary);
}
void BM_BinaryRead(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no files");
	Read(state, Files().m_Binary);
}
void BM_BinaryReadFileIds(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no files");
	Read(state, Files().m_Binary, CR_DELETE_NEW);
}
void BM_BinaryWrite(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no files");
	Write(state, Files().m_Binary, "binary");
}
void BM_BareReadKeyValues2(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no files");
	BareRead(state, Files().m_Text);
}
void BM_KeyValues2Read(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no files");
	Read(state, Files().m_Text);
}
void BM_KeyValues2Write(benchmark::State& state)
{
	if (!Files().m_bOk)
		return state.SkipWithError("no files");
	Write(state, Files().m_Text, "keyvalues2");
}
} // namespace

BENCHMARK(BM_BareReadBinary)->Unit(benchmark::kMillisecond);
// Enough iterations per case that a median of repetitions (--benchmark_repetitions=3) is stable on a busy machine.
BENCHMARK(BM_BinaryRead)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_BinaryReadFileIds)->Unit(benchmark::kMillisecond)->Iterations(12);
BENCHMARK(BM_BinaryWrite)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_BareReadKeyValues2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyValues2Read)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeyValues2Write)->Unit(benchmark::kMillisecond)->Iterations(4);
