// Figures in MB/s of entry data; the floor benchmarks touch exactly the same bytes.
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
constexpr int kMeanEntryBytes = 20000;

struct Corpus
{
	Corpus()
	{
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
			for (size_t b = 0; b + 4 <= bytes.size(); b += 4)
			{
				const uint32 word = next();
				std::memcpy(&bytes[b], &word, 4);
			}
			total += int64_t(bytes.size());
			data.push_back(std::move(bytes));
		}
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
	static Corpus corpus;
	return corpus;
}

void BM_FloorCopy(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	for (auto _ : state)
	{
		CUtlBuffer out;
		out.EnsureCapacity(int(corpus.total));
		for (const std::string& bytes : corpus.data)
			out.Put(bytes.data(), int(bytes.size()));
		benchmark::DoNotOptimize(out.Base());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_FloorCopy)->Unit(benchmark::kMillisecond);

void BM_FloorCopyAndCrc32(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	for (auto _ : state)
	{
		CUtlBuffer out;
		out.EnsureCapacity(int(corpus.total));
		uint32 crc = 0;
		for (const std::string& bytes : corpus.data)
		{
			out.Put(bytes.data(), int(bytes.size()));
			crc ^= CRC32_ProcessSingleBuffer(bytes.data(), int(bytes.size()));
		}
		benchmark::DoNotOptimize(crc);
		benchmark::DoNotOptimize(out.Base());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_FloorCopyAndCrc32)->Unit(benchmark::kMillisecond);

void BM_WriteToBuffer(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	for (auto _ : state)
	{
		CUtlBuffer out;
		if (!corpus.archive->WriteToBuffer(out))
			state.SkipWithError("write refused");
		benchmark::DoNotOptimize(out.Base());
	}
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_WriteToBuffer)->Unit(benchmark::kMillisecond);

void BM_LoadFromBuffer(benchmark::State& state)
{
	Corpus& corpus = TheCorpus();
	IZip* zip = CreateZipArchive(nullptr, false);
	for (auto _ : state)
	{
		zip->LoadFromBuffer(corpus.written.Base(), corpus.written.TellPut());
		benchmark::DoNotOptimize(zip);
	}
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
	for (auto _ : state)
	{
		const ZipFileHandle_t file = zip->LoadFromFile(corpus.path.c_str());
		if (file == ZIP_INVALID_FILE_HANDLE)
		{
			state.SkipWithError("archive not loaded");
			break;
		}
		CUtlBuffer out;
		out.EnsureCapacity(int(corpus.total));
		for (const std::string& name : corpus.names)
			zip->ReadEntryFromArchiveFile(file, name.c_str(), false, out);
		if (out.TellPut() != corpus.total)
			state.SkipWithError("bytes lost");
		::close(file);
		benchmark::DoNotOptimize(out.Base());
	}
	ReleaseZipArchive(zip);
	state.SetBytesProcessed(int64_t(state.iterations()) * corpus.total);
}
BENCHMARK(BM_LoadFromFileAndReadEveryEntry)->Unit(benchmark::kMillisecond);
} // namespace
