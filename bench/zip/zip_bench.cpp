// Figures in MB/s of entry data; the floor benchmarks touch exactly the same bytes, into the same kind of memory
// (fresh or kept) as the cases beside them.
#include "../common/benchtempdir.h"
#include <benchmark/benchmark.h>

#include <zip/zip_utils.h>

#include <plinth0/crc32.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int kEntries = 10000;
// Sizes are drawn from 10000 to 29999 bytes, around this mean, so the corpus comes to about 200
// MB. That total is cast to int for the output buffer's capacity, which limits how far these two
// numbers can grow.
constexpr int kMeanEntryBytes = 20000;

struct Corpus
{
	Corpus()
	{
		// The fixed seed gives the same sizes and bytes in each run, so figures from separate runs
		// can be compared.
		uint32 seed = 0x1234567u;
		auto next = [&seed] {
			seed = seed * 1664525u + 1013904223u;
			return seed;
		};
		names.reserve(kEntries);
		data.reserve(kEntries);
		for (int i = 0; i < kEntries; ++i)
		{
			names.push_back("models/items/set" + std::to_string(i % 97) + "/item_" + std::to_string(i) + ".bin");
			std::string bytes(size_t(kMeanEntryBytes / 2 + next() % kMeanEntryBytes), '\0');
			// Fills whole 4-byte words; a length not divisible by 4 leaves its tail at zero, as
			// with 10003 bytes, where the last 3 stay zero.
			for (size_t b = 0; b + 4 <= bytes.size(); b += 4)
			{
				const uint32 word = next();
				std::memcpy(&bytes[b], &word, 4);
			}
			total += int64_t(bytes.size());
			data.push_back(std::move(bytes));
		}
		// The corpus is kept in three forms: the live archive, its bytes in memory, and the same
		// bytes in a temporary file. Entries go in by index, so names and data must stay in step
		// for the checks to compare in that order.
		archive = CreateZipArchive(nullptr, false);
		for (int i = 0; i < kEntries; ++i)
			archive->AddEntryFromBuffer(names[size_t(i)].c_str(), data[size_t(i)].data(), int32(data[size_t(i)].size()),
			                            false);
		archive->WriteToBuffer(written);
		std::string pattern = BenchTempRoot() + "/zip_bench_XXXXXX";
		const int fd = ::mkstemp(pattern.data());
		path = pattern;
		if (fd >= 0)
		{
			(void)!::write(fd, written.Base(), size_t(written.TellPut()));
			::close(fd);
		}
	}
	~Corpus()
	{
		ReleaseZipArchive(archive);
		::unlink(path.c_str());
	}
	std::vector<std::string> names;
	std::vector<std::string> data;
	int64_t total = 0;
	IZip* archive = nullptr;
	CUtlBuffer written;
	std::string path;
};

Corpus& TheCorpus()
{
	// Built on first use and shared by the cases, which ask for it before their timed loops. Its
	// destructor runs at program exit and removes the temporary file.
	static Corpus corpus;
	return corpus;
}

// Every case that writes bytes writes them into memory of the same kind: Arg 0 a fresh buffer each iteration (its
// pages are faulted in as they are written), Arg 1 one buffer kept across the iterations and written once before
// timing, so its pages are already there.
class COutputMemory
{
public:
	// Reads range(0), so a benchmark that uses this class must be registered with an Arg.
	COutputMemory(const benchmark::State& state, int64_t capacity) : m_bWarm(state.range(0) != 0), m_nCapacity(capacity)
	{
	}
	template <class Fn>
	void Run(Fn&& write)
	{
		// In the cold case this buffer dies with the call, so allocating and freeing it are part
		// of the measured time. Reserving the full capacity first keeps growth and recopying out
		// of the write.
		CUtlBuffer fresh;
		CUtlBuffer& out = m_bWarm ? m_Kept : fresh;
		out.Clear();
		out.EnsureCapacity(int(m_nCapacity));
		write(out);
	}
	// The untimed first run, into the kept buffer (so its bytes can be checked and, when warm, its pages are in).
	template <class Fn>
	const CUtlBuffer& RunFirst(Fn&& write)
	{
		m_Kept.Clear();
		m_Kept.EnsureCapacity(int(m_nCapacity));
		write(m_Kept);
		// The reference is to the kept buffer: callers must finish comparing before Checked(),
		// which may purge it, or Run(), which may overwrite it.
		return m_Kept;
	}
	// After the check: the cold case keeps no memory between iterations.
	void Checked()
	{
		if (!m_bWarm)
			m_Kept.Purge();
	}

private:
	bool m_bWarm;
	int64_t m_nCapacity;
	CUtlBuffer m_Kept;
};

// Whether the buffer holds every entry's bytes one after another.
bool HoldsEveryEntry(const Corpus& corpus, const CUtlBuffer& out)
{
	// The lengths must match first, since the comparisons below walk corpus.total bytes with no
	// bound of their own.
	if (out.TellPut() != corpus.total)
		return false;
	const char* at = static_cast<const char*>(out.Base());
	for (const std::string& bytes : corpus.data)
	{
		if (std::memcmp(at, bytes.data(), bytes.size()) != 0)
			return false;
		at += bytes.size();
	}
	return true;
}

void CopyEntries(const Corpus& corpus, CUtlBuffer& out)
{
	for (const std::string& bytes : corpus.data)
		out.Put(bytes.data(), int(bytes.size()));
}

void BM_FloorCopy(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	COutputMemory memory(state, corpus.total);
	if (!HoldsEveryEntry(corpus, memory.RunFirst([&](CUtlBuffer& out) { CopyEntries(corpus, out); })))
		return state.SkipWithError("the copy does not hold every entry");
	memory.Checked();
	for (auto _ : state)
		memory.Run([&](CUtlBuffer& out) {
			CopyEntries(corpus, out);
			benchmark::DoNotOptimize(out.Base());
		});
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_FloorCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

uint32 CopyEntriesAndCrc32(const Corpus& corpus, CUtlBuffer& out)
{
	uint32 crc = 0;
	for (const std::string& bytes : corpus.data)
	{
		out.Put(bytes.data(), int(bytes.size()));
		// XOR folds the entries' separate checksums into one result, so each of them counts as
		// used and the compiler cannot leave it out.
		crc ^= CRC32_ProcessSingleBuffer(bytes.data(), int(bytes.size()));
	}
	return crc;
}

void BM_FloorCopyAndCrc32(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	COutputMemory memory(state, corpus.total);
	if (!HoldsEveryEntry(corpus, memory.RunFirst([&](CUtlBuffer& out) { CopyEntriesAndCrc32(corpus, out); })))
		return state.SkipWithError("the copy does not hold every entry");
	memory.Checked();
	for (auto _ : state)
		memory.Run([&](CUtlBuffer& out) {
			benchmark::DoNotOptimize(CopyEntriesAndCrc32(corpus, out));
			benchmark::DoNotOptimize(out.Base());
		});
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_FloorCopyAndCrc32)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_WriteToBuffer(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	COutputMemory memory(state, corpus.written.TellPut());
	bool written = false;
	const CUtlBuffer& first = memory.RunFirst([&](CUtlBuffer& out) { written = corpus.archive->WriteToBuffer(out); });
	// The reference bytes came from an earlier write of the same archive, so this also demands
	// that writing again gives identical output. The length is compared first to keep memcmp
	// inside both buffers.
	if (!written || first.TellPut() != corpus.written.TellPut() ||
		std::memcmp(first.Base(), corpus.written.Base(), size_t(first.TellPut())) != 0)
		return state.SkipWithError("the write does not give the archive's bytes");
	memory.Checked();
	for (auto _ : state)
		memory.Run([&](CUtlBuffer& out) {
			if (!corpus.archive->WriteToBuffer(out))
				state.SkipWithError("write refused");
			benchmark::DoNotOptimize(out.Base());
		});
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_WriteToBuffer)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadFromBuffer(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	IZip* zip = CreateZipArchive(nullptr, false);
	for (auto _ : state)
	{
		zip->LoadFromBuffer(corpus.written.Base(), corpus.written.TellPut());
		benchmark::DoNotOptimize(zip);
	}
	// The same object was loaded over and over, so this count also fails if a reload adds to the
	// earlier entries. The walk starts at -1 and ends when -1 comes back; the names have at most
	// 32 characters, well inside the array.
	int32 length = 0;
	char name[256];
	int count = 0;
	for (int32 id = zip->NextEntry(-1, name, sizeof(name), length); id != -1;
	     id = zip->NextEntry(id, name, sizeof(name), length))
		++count;
	if (count != kEntries)
		state.SkipWithError("entries lost");
	ReleaseZipArchive(zip);
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_LoadFromBuffer)->Unit(benchmark::kMillisecond);

void BM_LoadFromFileAndReadEveryEntry(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	IZip* zip = CreateZipArchive(nullptr, false);
	COutputMemory memory(state, corpus.total);
	// One run covers opening the file, loading the archive, reading the entries and closing. The
	// descriptor is left to this code, which must close it or each iteration would leak one.
	// Entries are read in the order of names, which HoldsEveryEntry relies on.
	auto readAll = [&](CUtlBuffer& out) {
		const ZipFileHandle_t file = zip->LoadFromFile(corpus.path.c_str());
		if (file == ZIP_INVALID_FILE_HANDLE)
			return false;
		for (const std::string& name : corpus.names)
			zip->ReadEntryFromArchiveFile(file, name.c_str(), false, out);
		::close(file);
		return true;
	};
	bool loaded = false;
	const CUtlBuffer& first = memory.RunFirst([&](CUtlBuffer& out) { loaded = readAll(out); });
	if (!loaded || !HoldsEveryEntry(corpus, first))
	{
		ReleaseZipArchive(zip);
		return state.SkipWithError("the archive's entries were not all read back");
	}
	memory.Checked();
	for (auto _ : state)
		memory.Run([&](CUtlBuffer& out) {
			// Just the length is checked here, since comparing some 200 MB would weigh on the
			// timing; the contents were compared after the first run.
			if (!readAll(out) || out.TellPut() != corpus.total)
				state.SkipWithError("bytes lost");
			benchmark::DoNotOptimize(out.Base());
		});
	ReleaseZipArchive(zip);
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_LoadFromFileAndReadEveryEntry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
