// A workshop item whose one converted-tree entry is large (16, 64 and 256 MiB) through the program's workshop import,
// in this process. The archive is written to disk piece by piece, so making it costs no memory; the figure beside
// the time is the process's peak resident size after the case (the sizes run in ascending order, so each case's peak
// is its own), and its rise over the process's size before the first case as a multiple of the entry's size, which
// should stay near 2 (the submitted bytes and one copy of them) and not grow with the entry.
#include "importscaleroot.h"
#include "workshopitem.h"

#include "importoptions.h"
#include "workshopimport.h"

#include <plinth0/crc32.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

namespace
{
void PutLE(std::string& out, uint32 value, int bytes)
{
	for (int i = 0; i < bytes; ++i)
		out.push_back(char((value >> (8 * i)) & 0xFF));
}

// A stored zip of a manifest, the item's model and one large sound file of the item, written straight to path.
bool WriteLargeItem(const std::string& path, uint32 largeBytes)
{
	const std::string manifest =
	    "\"manifest\"\n{\n\t\"import_type\"\t\"Wearable\"\n\t\"class\"\t\"hero\"\n\t\"name\"\t\"axe\"\n}\n";
	const std::string model = "IDST" + std::string(60, '\0');
	std::vector<char> chunk(1 << 20);
	for (size_t i = 0; i < chunk.size(); ++i)
		chunk[i] = char((i * 37) & 0xFF);
	struct Entry_t
	{
		std::string m_Name;
		uint32 m_Size;
		const std::string* m_pSmall; // null: the large entry, made of chunks
		uint32 m_Crc = 0;
		uint32 m_Offset = 0;
	};
	std::vector<Entry_t> entries = {{"manifest.txt", uint32(manifest.size()), &manifest},
	                                {"models/items/hero/axe/axe.mdl", uint32(model.size()), &model},
	                                {"models/items/hero/axe/sounds/axe_swing.wav", largeBytes, nullptr}};
	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
		return false;
	uint32 at = 0;
	bool ok = true;
	auto put = [&](const void* data, size_t size)
	{
		ok = ok && std::fwrite(data, 1, size, file) == size;
		at += uint32(size);
	};
	for (Entry_t& entry : entries)
	{
		CRC32_t crc;
		CRC32_Init(&crc);
		if (entry.m_pSmall)
			CRC32_ProcessBuffer(&crc, entry.m_pSmall->data(), int(entry.m_Size));
		else
			for (uint32 done = 0; done < entry.m_Size; done += uint32(chunk.size()))
				CRC32_ProcessBuffer(&crc, chunk.data(),
				                    int(std::min<uint32>(uint32(chunk.size()), entry.m_Size - done)));
		CRC32_Final(&crc);
		entry.m_Crc = crc;
		entry.m_Offset = at;
		std::string header;
		PutLE(header, 0x04034B50u, 4);
		PutLE(header, 10, 2);
		PutLE(header, 0, 2);
		PutLE(header, 0, 2);
		PutLE(header, 0, 4);
		PutLE(header, entry.m_Crc, 4);
		PutLE(header, entry.m_Size, 4);
		PutLE(header, entry.m_Size, 4);
		PutLE(header, uint32(entry.m_Name.size()), 2);
		PutLE(header, 0, 2);
		header += entry.m_Name;
		put(header.data(), header.size());
		if (entry.m_pSmall)
			put(entry.m_pSmall->data(), entry.m_Size);
		else
			for (uint32 done = 0; done < entry.m_Size; done += uint32(chunk.size()))
				put(chunk.data(), std::min<uint32>(uint32(chunk.size()), entry.m_Size - done));
	}
	const uint32 central = at;
	for (const Entry_t& entry : entries)
	{
		std::string record;
		PutLE(record, 0x02014B50u, 4);
		PutLE(record, 20, 2);
		PutLE(record, 10, 2);
		PutLE(record, 0, 2);
		PutLE(record, 0, 2);
		PutLE(record, 0, 4);
		PutLE(record, entry.m_Crc, 4);
		PutLE(record, entry.m_Size, 4);
		PutLE(record, entry.m_Size, 4);
		PutLE(record, uint32(entry.m_Name.size()), 2);
		PutLE(record, 0, 2);
		PutLE(record, 0, 2);
		PutLE(record, 0, 2);
		PutLE(record, 0, 2);
		PutLE(record, 0, 4);
		PutLE(record, entry.m_Offset, 4);
		record += entry.m_Name;
		put(record.data(), record.size());
	}
	std::string end;
	PutLE(end, 0x06054B50u, 4);
	PutLE(end, 0, 4);
	PutLE(end, uint32(entries.size()), 2);
	PutLE(end, uint32(entries.size()), 2);
	PutLE(end, at - central, 4);
	PutLE(end, central, 4);
	PutLE(end, 0, 2);
	put(end.data(), end.size());
	return std::fclose(file) == 0 && ok;
}

double PeakMiB()
{
	rusage usage = {};
	getrusage(RUSAGE_SELF, &usage);
	return double(usage.ru_maxrss) / 1024.0;
}

void BM_WorkshopImportLargeEntry(benchmark::State& state)
{
	static const double s_StartMiB = PeakMiB(); // the process before the first case
	CImportScaleRoot& root = SharedImportScaleRoot();
	if (!root.IsReady())
	{
		state.SkipWithError("no scratch game root");
		return;
	}
	const uint32 largeBytes = uint32(state.range(0)) << 20;
	const std::string submitted = root.Path("submit/large.zip");
	const std::string compiler = root.Path("bin/resourcecompiler");
	CImportScaleRoot::WriteFile(compiler, "#!/bin/sh\nexit 0\n");
	::chmod(compiler.c_str(), 0755);
	if (!CImportScaleRoot::WriteFile(submitted, "") || !WriteLargeItem(submitted, largeBytes))
	{
		state.SkipWithError("the archive could not be written");
		return;
	}
	SetWorkshopResourceCompilerPath(compiler.c_str());
	UseWorkshopItemConverters();
	for (auto _ : state)
	{
		state.PauseTiming();
		root.ResetTrees();
		state.ResumeTiming();
		ImportOptions_t options;
		const int result = ImportWorkshopItem(submitted.c_str(), options);
		if (result != 0)
		{
			state.SkipWithError(("the import returned " + std::to_string(result)).c_str());
			break;
		}
	}
	DropWorkshopItemConverters();
	SetWorkshopResourceCompilerPath(nullptr);
	root.ResetTrees();
	std::remove(submitted.c_str());
	state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largeBytes));
	state.counters["peak_MiB"] = PeakMiB();
	state.counters["peak_over_start_per_entry_size"] = (PeakMiB() - s_StartMiB) / double(state.range(0));
}
BENCHMARK(BM_WorkshopImportLargeEntry)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
