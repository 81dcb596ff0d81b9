// The importer at scale. A workshop item of 4,096, 16,384 and 65,535 stored entries (the archive format's limit) is
// imported through the program's workshop import: unpacked into the old trees, imported by the driver, compiled by
// a stand-in resource compiler that does nothing, and packed again. Its floor, at each size: our zip reader reading
// every entry of the same archive and writing it to disk. The cost per entry should not grow with the archive, and
// the import should stay within a small factor of its floor.
#include "importscaleroot.h"
#include "workshopitem.h"

#include "importoptions.h"
#include "workshopimport.h"

#include <plinth0/utlbuffer.h>
#include <zip/zip_utils.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

namespace
{
// The archives, made once per size.
const WorkshopItem_t& Item(int entries)
{
	static std::vector<std::unique_ptr<WorkshopItem_t>> s_Items;
	for (const auto& item : s_Items)
	{
		if (item->m_nEntries == entries)
			return *item;
	}
	s_Items.push_back(std::make_unique<WorkshopItem_t>(MakeWorkshopItem(entries)));
	return *s_Items.back();
}

CImportScaleRoot& Root() { return SharedImportScaleRoot(); }

int CountArchiveEntries(const std::string& path)
{
	CUtlBuffer bytes;
	struct stat info;
	if (::stat(path.c_str(), &info) != 0)
		return -1;
	FILE* file = std::fopen(path.c_str(), "rb");
	if (!file)
		return -1;
	std::string data(size_t(info.st_size), '\0');
	const size_t read = std::fread(data.data(), 1, data.size(), file);
	std::fclose(file);
	if (read != data.size())
		return -1;
	IZip* zip = CreateZipArchive(nullptr, false);
	zip->LoadFromBuffer(data.data(), int32(data.size()));
	int count = 0;
	char name[1024];
	int32 length = 0;
	for (int32 id = zip->NextEntry(-1, name, sizeof(name), length); id != -1;
	     id = zip->NextEntry(id, name, sizeof(name), length))
		++count;
	ReleaseZipArchive(zip);
	return count;
}

void BM_WorkshopImport(benchmark::State& state)
{
	CImportScaleRoot& root = Root();
	if (!root.IsReady())
	{
		state.SkipWithError("no scratch game root");
		return;
	}
	const WorkshopItem_t& item = Item(int(state.range(0)));
	const std::string submitted = root.Path("submit/item.zip");
	CImportScaleRoot::WriteFile(submitted, item.m_Bytes);
	const std::string compiler = root.Path("bin/resourcecompiler");
	CImportScaleRoot::WriteFile(compiler, "#!/bin/sh\nexit 0\n");
	::chmod(compiler.c_str(), 0755);
	SetWorkshopResourceCompilerPath(compiler.c_str());
	UseWorkshopItemConverters();

	// What a correct run packs: the pass-through entries and one new file per converted entry.
	const int expected = item.m_nPassThrough + item.m_nConverted;
	for (auto _ : state)
	{
		state.PauseTiming();
		root.ResetTrees();
		state.ResumeTiming();
		ImportOptions_t options;
		const int result = ImportWorkshopItem(submitted.c_str(), options);
		state.PauseTiming();
		const int packed = CountArchiveEntries(root.Path("new/item.zip"));
		if (result != 0 || packed != expected)
		{
			state.SkipWithError(("the import returned " + std::to_string(result) + " and packed " +
			                     std::to_string(packed) + " entries, not " + std::to_string(expected))
			                        .c_str());
			break;
		}
		state.ResumeTiming();
	}
	DropWorkshopItemConverters();
	SetWorkshopResourceCompilerPath(nullptr);
	root.ResetTrees();
	state.counters["entries"] = item.m_nEntries;
	state.counters["per_entry"] = benchmark::Counter(
	    item.m_nEntries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorkshopImport)->Arg(4096)->Arg(16384)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: every entry of the same archive read by our zip reader and written to its own file, folders made once.
void BM_WorkshopFloor_ReadAndWriteEntries(benchmark::State& state)
{
	CImportScaleRoot& root = Root();
	if (!root.IsReady())
	{
		state.SkipWithError("no scratch game root");
		return;
	}
	const WorkshopItem_t& item = Item(int(state.range(0)));
	const std::string folder = root.Path("floor");
	for (auto _ : state)
	{
		state.PauseTiming();
		std::error_code ignored;
		std::filesystem::remove_all(folder, ignored);
		std::filesystem::create_directories(folder, ignored);
		state.ResumeTiming();
		IZip* zip = CreateZipArchive(nullptr, false);
		zip->LoadFromBuffer(item.m_Bytes.data(), int32(item.m_Bytes.size()));
		std::unordered_set<std::string> made;
		char name[1024];
		int32 length = 0;
		int written = 0;
		CUtlBuffer bytes;
		for (int32 id = zip->NextEntry(-1, name, sizeof(name), length); id != -1;
		     id = zip->NextEntry(id, name, sizeof(name), length))
		{
			bytes.Clear();
			if (!zip->ReadEntry(name, false, bytes))
				continue;
			const std::string path = folder + "/" + name;
			const std::string parent = path.substr(0, path.rfind('/'));
			if (made.insert(parent).second)
				std::filesystem::create_directories(parent, ignored);
			written += CImportScaleRoot::WriteFile(path, bytes.Base(), size_t(bytes.TellPut())) ? 1 : 0;
		}
		ReleaseZipArchive(zip);
		if (written != item.m_nEntries)
		{
			state.SkipWithError("the floor did not write every entry");
			break;
		}
	}
	std::error_code ignored;
	std::filesystem::remove_all(folder, ignored);
	state.counters["entries"] = item.m_nEntries;
	state.counters["per_entry"] = benchmark::Counter(
	    item.m_nEntries, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_WorkshopFloor_ReadAndWriteEntries)->Arg(4096)->Arg(16384)->Arg(65535)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
