// A whole map import through the importer's map launcher: a generated old map of 5,000 box solids, 10,000 point
// entities and 50 func_instance blocks (naming five instance maps of the old content tree, each with a few solids and
// entities), converted with its instance maps, split into its gameplay and prefab maps and listed in its reference
// list. The floor, in the same run, is the map conversion library doing the same maps directly: each map converted by
// CZMFtoZMAP::ConvertZMFtoZMAP and the top map split by WriteGameplayAndPrefabMaps. Goal: the launcher within 1.25x of
// the floor. BENCH_SOLIDS, BENCH_ENTITIES and BENCH_INSTANCES change the amounts.
#include "../common/benchtempdir.h"
#include "../common/mapdocbenchservices.h"
#include "mapconverters.h"
#include "zmffixtureapplication.h"

#include <zmftozmap/prefabmaps.h>
#include <zmftozmap/zmftozmap.h>

#include <appframework/interfaces.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Sets up one old and one new mod in a temporary folder, writes a generated town map with its part
// maps there, and times two ways of converting them. ImportBenchReady does the setup once for both
// cases, and everything else builds its paths on the folder it made. Before each iteration
// ImportBenchCleanOutputs drops the maps, open documents and cache left by the one before, with
// the clock stopped. The launcher case passes only the top map's path, while the library case
// names each part map itself and splits the top map last.
constexpr int kImportBenchInstanceMaps = 5;
std::string g_ImportBenchDir;
KeyValues* g_pImportBenchGameInfo = nullptr;

// Text that is no number reads as 0, and 0 is accepted: BENCH_SOLIDS=abc gives a map without
// solids. A negative number gives the fallback.
int ImportBenchAmount(const char* name, int fallback)
{
	const char* text = std::getenv(name);
	const int value = text ? std::atoi(text) : fallback;
	return value >= 0 ? value : fallback;
}

// A box solid of one material, its sides as the old editor writes them.
std::string ImportBenchBox(int id, float x, float y, float size, float height)
{
	const float x1 = x + size, y1 = y + size;
	// The points of each side are ordered so that (p0 - p1) x (p2 - p1) points out of the box: for
	// the top, (-size, 0, 0) x (0, -size, 0) gives +z. Swapping two points of a row would turn
	// that side inward.
	const float planes[6][9] = {
		{x, y1, height, x1, y1, height, x1, y, height},
		{x, y, 0, x1, y, 0, x1, y1, 0},
		{x, y1, height, x, y, height, x, y, 0},
		{x1, y1, 0, x1, y, 0, x1, y, height},
		{x1, y1, height, x, y1, height, x, y1, 0},
		{x1, y, 0, x, y, 0, x, y, height},
	};
	std::string text = "\tsolid\n\t{\n\t\t\"id\" \"" + std::to_string(id) + "\"\n";
	char line[320];
	for (const float* p : planes)
	{
		// %g keeps six significant digits, enough for whole coordinates up to 999999; the default
		// 5,000 boxes reach only x = 99 * 80 + 64 = 7984.
		std::snprintf(line, sizeof(line),
			"\t\tside\n\t\t{\n\t\t\t\"plane\" \"(%g %g %g) (%g %g %g) (%g %g %g)\"\n\t\t\t\"material\" "
			"\"concrete/floor01\"\n\t\t\t\"uaxis\" \"[1 0 0 0] 0.25\"\n\t\t\t\"vaxis\" \"[0 -1 0 0] 0.25\"\n\t\t}\n",
			p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8]);
		text += line;
	}
	return text + "\t}\n";
}

// The closing brace follows keys directly, so keys has to consist of whole lines, each ending in a
// newline.
std::string ImportBenchEntity(int id, const char* className, const std::string& keys)
{
	return "entity\n{\n\t\"id\" \"" + std::to_string(id) + "\"\n\t\"classname\" \"" + className + "\"\n" + keys + "}\n";
}

std::string ImportBenchMap(int solids, int entities, int instances)
{
	std::string text = "versioninfo\n{\n\t\"editorversion\" \"400\"\n}\nvisgroups\n{\n}\nviewsettings\n{\n}\n"
					   "world\n{\n\t\"id\" \"1\"\n\t\"classname\" \"worldspawn\"\n";
	// One counter runs through solids, entities and instances, so no two share an id, and 1 is the
	// world's. With the default amounts solids take 2 to 5001, entities 5002 to 15001 and
	// instances 15002 to 15051.
	int id = 2;
	// Rows of 100 boxes, 80 units apart and 64 wide, so a gap of 16 keeps neighbours from
	// touching.
	for (int i = 0; i < solids; ++i)
		text += ImportBenchBox(id++, float((i % 100) * 80), float((i / 100) * 80), 64.0f, 32.0f);
	text += "}\n";
	char line[160];
	for (int i = 0; i < entities; ++i)
	{
		std::snprintf(line, sizeof(line), "\t\"targetname\" \"t%d\"\n\t\"origin\" \"%d %d 96\"\n", i, (i % 100) * 32,
			(i / 100) * 32);
		text += ImportBenchEntity(id++, "info_target", line);
	}
	// The instances take the part maps in turn: 50 of them name each of the five maps ten times.
	// Fewer than five would leave some part maps unnamed, though the library case converts all
	// five regardless.
	for (int i = 0; i < instances; ++i)
	{
		std::snprintf(line, sizeof(line),
			"\t\"targetname\" \"inst%d\"\n\t\"file\" \"instances/part%d.zmf\"\n\t\"fixup_style\" \"0\"\n"
			"\t\"origin\" \"%d -512 0\"\n",
			i, i % kImportBenchInstanceMaps, i * 128);
		text += ImportBenchEntity(id++, "func_instance", line);
	}
	return text;
}

void ImportBenchWrite(const std::string& relative, const std::string& text)
{
	// The folders come first, as an ofstream does not create missing ones.
	const std::filesystem::path path(g_ImportBenchDir + "/" + relative);
	std::filesystem::create_directories(path.parent_path());
	std::ofstream(path) << text;
}

bool ImportBenchReady()
{
	// The static runs the setup once and keeps a failure too, so after a failed start both cases
	// are skipped without another try.
	static const bool s_bReady = [] {
		if (!StartMapDocBenchServices())
			return false;
		// Under $TMPDIR, removed with everything in it when the program ends.
		g_ImportBenchDir = MakeBenchTempDir("quarn_importmap_bench");
		if (g_ImportBenchDir.empty())
			return false;
		ResetImportSettings();
		SetMapMode(0);
		// Each of the new mod's two folders is mounted under two path IDs, so that what is written
		// to the export side lies in the folder that GAME or CONTENT reads.
		const char* const folders[][2] = {
			{"old/game/benchmod", "IMPORT_GAME"}, {"old/content/benchmod", "IMPORT_CONTENT"},
			{"new/game/newmod", "GAME"}, {"new/game/newmod", "EXPORT_GAME"},
			{"new/content/newmod", "EXPORT_CONTENT"}, {"new/content/newmod", "CONTENT"},
		};
		for (const auto& folder : folders)
		{
			std::filesystem::create_directories(g_ImportBenchDir + "/" + folder[0]);
			g_pFullFileSystem->AddSearchPath((g_ImportBenchDir + "/" + folder[0]).c_str(), folder[1], PATH_ADD_TO_TAIL);
		}
		// Defines the two point classes that the generated maps place, in the file that the game
		// info below names.
		ImportBenchWrite("new/game/newmod/bench.fgd",
			"@PointClass = info_target : \"A target\"\n[\n\ttargetname(target_source) : \"Name\"\n]\n"
			"@PointClass = func_instance : \"An instance\"\n[\n\tfile(string) : \"Map file\" : \"\"\n]\n");
		g_pImportBenchGameInfo = new KeyValues("GameInfo");
		g_pImportBenchGameInfo->FindKey("Dravik", true)->SetString("fgd", "bench.fgd");
		SetQuarn2GameInfo(g_pImportBenchGameInfo);
		// Static, because g_pApplication keeps pointing at it after this lambda has returned.
		static CZmfFixtureApplication s_Application(g_pImportBenchGameInfo, "newmod");
		g_pApplication = &s_Application;

		ImportBenchWrite("old/game/benchmod/maps/town.zmf",
			ImportBenchMap(ImportBenchAmount("BENCH_SOLIDS", 5000), ImportBenchAmount("BENCH_ENTITIES", 10000),
				ImportBenchAmount("BENCH_INSTANCES", 50)));
		// The part maps hold no instances of their own, so the references end one level down.
		for (int i = 0; i < kImportBenchInstanceMaps; ++i)
			ImportBenchWrite("old/content/benchmod/maps/instances/part" + std::to_string(i) + ".zmf",
				ImportBenchMap(10, 10, 0));
		return true;
	}();
	return s_bReady;
}

// Must run before every iteration of either case, as both write to the same maps folder and share
// the process-wide file manager and map cache.
void ImportBenchCleanOutputs()
{
	std::error_code ignored;
	std::filesystem::remove_all(g_ImportBenchDir + "/new/content/newmod/maps", ignored);
	GetMapFileManager().RemoveAllOpenFiles();
	GetMapCache().Clear();
}

void BM_ImportMapThroughLauncher(benchmark::State& state)
{
	if (!ImportBenchReady())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string oldPath = g_ImportBenchDir + "/old/game/benchmod/maps/town.zmf";
	for (auto _ : state)
	{
		state.PauseTiming();
		ImportBenchCleanOutputs();
		state.ResumeTiming();
		char outPath[260] = {};
		// Any result other than IMPORTED stops the case, so that a run which did less than the
		// whole import is not timed as one. SkipWithError does not leave the loop by itself, hence
		// the return.
		if (ImportZMFtoZMAP(oldPath.c_str(), outPath, sizeof(outPath)) != IMPORT_RESULT_IMPORTED)
		{
			state.SkipWithError("the import failed");
			return;
		}
	}
}

void BM_ConvertSameMapsInLibrary(benchmark::State& state)
{
	if (!ImportBenchReady())
	{
		state.SkipWithError("no file system");
		return;
	}
	const std::string oldTop = g_ImportBenchDir + "/old/game/benchmod/maps/town.zmf";
	const std::string newRoot = g_ImportBenchDir + "/new/content/newmod/maps/";
	for (auto _ : state)
	{
		state.PauseTiming();
		ImportBenchCleanOutputs();
		// The cleaning has just removed the whole maps folder, and the part maps are written
		// straight into maps/instances.
		std::filesystem::create_directories(newRoot + "instances");
		state.ResumeTiming();
		CZMFtoZMAP converter;
		CUtlVector<CUtlString> referenced;
		bool converted = converter.ConvertZMFtoZMAP(oldTop.c_str(), (newRoot + "town.zmap").c_str(), false, &referenced);
		// Stops at the first map that fails, so converted still holds that failure when it is
		// tested after the loop.
		for (int i = 0; i < kImportBenchInstanceMaps && converted; ++i)
		{
			const std::string name = "instances/part" + std::to_string(i);
			converted = converter.ConvertZMFtoZMAP(
				(g_ImportBenchDir + "/old/content/benchmod/maps/" + name + ".zmf").c_str(),
				(newRoot + name + ".zmap").c_str(), true, &referenced);
		}
		if (!converted)
		{
			state.SkipWithError("the conversion failed");
			return;
		}
		if (!WriteGameplayAndPrefabMaps(&converter, (newRoot + "town.zmap").c_str()))
		{
			state.SkipWithError("the split failed");
			return;
		}
	}
}
} // namespace

// The iterations are fixed at three because each one is a whole import; otherwise the library
// would choose the number from the measured time.
BENCHMARK(BM_ConvertSameMapsInLibrary)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ImportMapThroughLauncher)->Unit(benchmark::kMillisecond)->Iterations(3);
