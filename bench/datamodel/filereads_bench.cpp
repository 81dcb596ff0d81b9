// Many files read one after another in one process, as an import of thousands of DMX files or a map that refers to
// hundreds of map files does, without a flush of the changes in between. Each file: its record made by name, a few
// elements made in it and finished as a read finishes them (which lists them as changed once more), the end-of-read
// clean-up of the changed list, a few elements made outside the read (a copy the caller makes of the root), and the
// record found again by name. The counter is the time per file: a cost that grows with the files read before
// shows as a time per file that grows with N. The floor does the same work with a flush after every file, so the
// changed list never holds more than one file's entries.
#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
constexpr int ELEMENTS_READ = 16;
constexpr int ELEMENTS_KEPT_CHANGED = 4;

std::vector<std::string> FileNames(int count)
{
	std::vector<std::string> names;
	names.reserve(count);
	for (int i = 0; i < count; ++i)
		names.push_back("/tmp/quarn_filereads_bench/file_" + std::to_string(i) + ".dmx");
	return names;
}

// One file read: returns whether its record was found again.
bool ReadOneFile(const std::string& name, std::vector<DmElementHandle_t>& outside)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId(name.c_str());
	for (int i = 0; i < ELEMENTS_READ; ++i)
	{
		CDmElement* pElement = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "read", file));
		pElement->SetValue<int>("value", i);
		pElement->MarkUnserialized();
		pElement->OnUnserialized();
	}
	g_pDmElementFramework->RemoveCleanElements();
	for (int i = 0; i < ELEMENTS_KEPT_CHANGED; ++i)
		outside.push_back(g_pDataModel->CreateElement("DmElement", "copy"));
	return g_pDataModel->FindFileId(name.c_str()) == file;
}

void RunReads(benchmark::State& state, bool bFlushEachFile)
{
	const int count = int(state.range(0));
	g_pDataModel->SetUndoEnabled(false);
	const std::vector<std::string> names = FileNames(count);
	std::vector<DmFileHandle_t> files;
	std::vector<DmElementHandle_t> outside;
	int64_t found = 0;
	for (auto _ : state)
	{
		for (const std::string& name : names)
		{
			found += ReadOneFile(name, outside);
			if (bFlushEachFile)
				g_pDmElementFramework->FlushChanges();
		}
		state.PauseTiming();
		g_pDmElementFramework->FlushChanges();
		for (const std::string& name : names)
			g_pDataModel->RemoveFileId(g_pDataModel->FindFileId(name.c_str()));
		for (DmElementHandle_t h : outside)
			g_pDataModel->DestroyElement(h);
		outside.clear();
		g_pDmElementFramework->FlushChanges();
		state.ResumeTiming();
	}
	if (found != int64_t(count) * int64_t(state.iterations()))
		state.SkipWithError("a file was not found again by its name");
	state.counters["files"] = count;
	state.counters["per_file"] =
		benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ManyFileReads(benchmark::State& state)
{
	RunReads(state, false);
}

void BM_ManyFileReadsFloor(benchmark::State& state)
{
	RunReads(state, true);
}
} // namespace

BENCHMARK(BM_ManyFileReads)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyFileReadsFloor)->RangeMultiplier(4)->Range(256, 16384)->Unit(benchmark::kMillisecond);
