// Many referrers of many map files through the map file manager, at several sizes in one run, so that the time per
// referrer shows whether finding a referrer's record walks every record of the table:
// - BM_ManyMapFileReferrers: N referrers over N/2 small map files (two each: the first reads the file, the second
//   copies the first's data); each reports a change and is made inactive and active again, as a prefab is when it
//   leaves and re-enters a world; then all are removed.
// - BM_ManyMapFilesFloor: the floor, the data model reading the same files and copying each root once, without the
//   manager.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include <datamodel/datamodel.h>
#include <datamodel/dmxfileio.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/document/maprootelement.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class CBenchReferrer : public IMapFileReference
{
public:
	void PreSaveMapFile(bool) override {}
	void PostSaveMapFile() override {}
	void SetMapFileName(const char*) override {}
	bool QueryHost() override { return false; }
	bool IsMapFileActive() override { return true; }
	void OnMapFileLoaded(CMapRootElement* root, int) override { m_pRoot = root; }

	CMapRootElement* m_pRoot = nullptr;
};

std::string g_Dir;

bool Ready()
{
	static const bool s_bReady = [] {
		StartMapDocBenchServices();
		// Map file keys are lower-cased paths: the folder is named in lower case.
		g_Dir = MakeBenchTempDir("quarn_mapfilerefs_bench");
		return g_pFullFileSystem && !g_Dir.empty();
	}();
	return s_bReady;
}

std::string MapPath(int index)
{
	return g_Dir + "/map_" + std::to_string(index) + ".zmap";
}

// Empty maps made and saved through the manager once; the table is empty again afterwards.
bool WriteMaps(int count)
{
	static int s_nWritten = 0;
	for (; s_nWritten < count; ++s_nWritten)
	{
		CBenchReferrer maker;
		if (!GetMapFileManager().CreateNewMapFile(&maker, MapPath(s_nWritten).c_str()) ||
			GetMapFileManager().SaveMapFile(&maker, 0, nullptr, false) != MAP_FILE_SAVE_OK)
			return false;
		GetMapFileManager().RemoveReference(&maker);
	}
	return true;
}

void SetPerReferrer(benchmark::State& state, int count)
{
	state.counters["referrers"] = count;
	state.counters["per_referrer"] =
		benchmark::Counter(double(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ManyMapFileReferrers(benchmark::State& state)
{
	const int count = int(state.range(0));
	if (!Ready() || !WriteMaps(count / 2))
	{
		state.SkipWithError("no file system or maps");
		return;
	}
	CMapFileManager& manager = GetMapFileManager();
	int64_t loaded = 0;
	for (auto _ : state)
	{
		std::vector<std::unique_ptr<CBenchReferrer>> referrers;
		for (int i = 0; i < count; ++i)
		{
			referrers.push_back(std::make_unique<CBenchReferrer>());
			loaded += manager.LoadMapFile(referrers.back().get(), MapPath(i / 2).c_str());
		}
		for (auto& referrer : referrers)
		{
			manager.NotifyMapFileChanged(referrer.get(), true);
			manager.SetReferenceActive(referrer.get(), false);
			manager.SetReferenceActive(referrer.get(), true);
		}
		for (auto& referrer : referrers)
			manager.RemoveReference(referrer.get());
	}
	if (loaded != int64_t(count) * int64_t(state.iterations()))
		state.SkipWithError("a load failed");
	SetPerReferrer(state, count);
}

void BM_ManyMapFilesFloor(benchmark::State& state)
{
	const int count = int(state.range(0));
	if (!Ready() || !WriteMaps(count / 2))
	{
		state.SkipWithError("no file system or maps");
		return;
	}
	for (auto _ : state)
	{
		for (int i = 0; i < count / 2; ++i)
		{
			CDmElement* root = nullptr;
			DmxHeader_t header;
			const DmFileHandle_t file =
				g_pDmxFileIO->RestoreFromFile(MapPath(i).c_str(), nullptr, nullptr, &root, CR_COPY_NEW, &header, 0);
			CDmElement* copy = root ? root->Copy(TD_ALL) : nullptr;
			benchmark::DoNotOptimize(copy);
			if (copy)
				copy->DestroyElementTree(TD_ALL);
			if (file != DMFILEID_INVALID)
			{
				g_pDataModel->MarkFileLoaded(file);
				g_pDataModel->RemoveFileId(file);
			}
		}
	}
	SetPerReferrer(state, count);
}
} // namespace

BENCHMARK(BM_ManyMapFileReferrers)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyMapFilesFloor)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond);
