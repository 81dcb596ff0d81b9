// Whole old maps of 1,000 to 16,000 point entities converted by CZMFtoZMAP::ConvertZMFtoZMAP: plain entities (floor),
// the same entities all in one visibility group and one group, and the same entities each aiming a connection at the
// next one; and one func_detail of 250 to 16,000 box solids beside as many plain entities. Then 500 to 4,000 plain
// entities beside as many each in a visibility group and a group of its own, as many sharing one name and each
// aiming a connection at it, and as many each aiming a connection at every name that begins alike ("t*"). The time per entity (per solid) should stay flat as they grow, and each kind near the
// floor.
#include "../common/mapdocbenchservices.h"
#include "zmfbenchfolder.h"

#include <zmftozmap/zmftozmap.h>

#include <mapdoclib/document/mapfilemanager.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string g_BenchDir;

enum EntityKind_t
{
	ENTITIES_PLAIN,
	ENTITIES_GROUPED,
	ENTITIES_CONNECTED,
	ENTITIES_DETAIL_SOLIDS, // one func_detail holding a box solid per entity instead
	ENTITIES_OWN_GROUPS,    // each entity in a visibility group and a group of its own
	ENTITIES_SHARED_NAME,   // every entity of one name, each aiming a connection at that name
	ENTITIES_WILDCARD,      // each entity aiming a connection at every name that begins alike
};

bool BenchReady()
{
	static const bool s_bReady = [] {
		g_BenchDir = MakeZmfBenchFolder("quarn_entityeditor_bench",
			"@PointClass = info_target : \"A target\"\n[\n\ttargetname(target_source) : \"Name\"\n"
			"\tinput Use(void) : \"Use\"\n\toutput OnUser1(void) : \"User\"\n]\n");
		return !g_BenchDir.empty();
	}();
	return s_bReady;
}

// A 32-unit box solid in a row of them, as the old editor writes one.
std::string DetailBoxText(int index)
{
	const int x = (index % 100) * 48, y = (index / 100) * 48;
	const int corners[6][9] = {
		{x, y, 32, x, y + 32, 32, x + 32, y + 32, 32}, {x, y + 32, 0, x, y, 0, x + 32, y, 0},
		{x, y, 0, x, y + 32, 0, x, y + 32, 32}, {x + 32, y + 32, 0, x + 32, y, 0, x + 32, y, 32},
		{x + 32, y + 32, 0, x, y + 32, 0, x, y + 32, 32}, {x, y, 0, x + 32, y, 0, x + 32, y, 32},
	};
	std::string text = "\tsolid\n\t{\n\t\t\"id\" \"" + std::to_string(index + 10) + "\"\n";
	for (const int(&c)[9] : corners)
	{
		char line[256];
		std::snprintf(line, sizeof(line),
			"\t\tside\n\t\t{\n\t\t\t\"plane\" \"(%d %d %d) (%d %d %d) (%d %d %d)\"\n\t\t\t\"material\" "
			"\"concrete/floor01\"\n\t\t\t\"uaxis\" \"[1 0 0 0] 0.25\"\n\t\t\t\"vaxis\" \"[0 -1 0 0] 0.25\"\n\t\t}\n",
			c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8]);
		text += line;
	}
	return text + "\t}\n";
}

// Each entity in a visibility group and a group of its own, as a map of prefabs pasted one by one often has; the
// visibility groups share one name in pairs, so half of them are renamed.
std::string OwnGroupsMapText(int entities)
{
	std::string text = "versioninfo\n{\n\t\"editorversion\" \"400\"\n}\nvisgroups\n{\n";
	for (int i = 0; i < entities; ++i)
		text += "\tvisgroup\n\t{\n\t\t\"name\" \"set" + std::to_string(i / 2) + "\"\n\t\t\"visgroupid\" \"" +
			std::to_string(i + 1) + "\"\n\t}\n";
	text += "}\nviewsettings\n{\n}\nworld\n{\n\t\"id\" \"1\"\n\t\"classname\" \"worldspawn\"\n";
	for (int i = 0; i < entities; ++i)
		text += "\tgroup\n\t{\n\t\t\"id\" \"" + std::to_string(i + 1) + "\"\n\t}\n";
	text += "}\n";
	for (int i = 0; i < entities; ++i)
	{
		text += "entity\n{\n\t\"id\" \"" + std::to_string(entities + i + 3) +
			"\"\n\t\"classname\" \"info_target\"\n\t\"targetname\" \"t" + std::to_string(i) + "\"\n\t\"origin\" \"" +
			std::to_string((i % 100) * 32) + " " + std::to_string((i / 100) * 32) + " 96\"\n\teditor\n\t{\n\t\t" +
			"\"visgroupid\" \"" + std::to_string(i + 1) + "\"\n\t\t\"groupid\" \"" + std::to_string(i + 1) +
			"\"\n\t}\n}\n";
	}
	return text;
}

std::string MapText(int entities, int kind)
{
	if (kind == ENTITIES_OWN_GROUPS)
		return OwnGroupsMapText(entities);
	std::string text = "versioninfo\n{\n\t\"editorversion\" \"400\"\n}\nvisgroups\n{\n\tvisgroup\n\t{\n\t\t\"name\" "
					   "\"props\"\n\t\t\"visgroupid\" \"1\"\n\t}\n}\nviewsettings\n{\n}\nworld\n{\n\t\"id\" \"1\"\n\t"
					   "\"classname\" \"worldspawn\"\n\tgroup\n\t{\n\t\t\"id\" \"2\"\n\t}\n}\n";
	if (kind == ENTITIES_DETAIL_SOLIDS)
	{
		text += "entity\n{\n\t\"id\" \"3\"\n\t\"classname\" \"func_detail\"\n";
		for (int i = 0; i < entities; ++i)
			text += DetailBoxText(i);
		return text + "}\n";
	}
	for (int i = 0; i < entities; ++i)
	{
		const std::string name = kind == ENTITIES_SHARED_NAME ? "t" : "t" + std::to_string(i);
		text += "entity\n{\n\t\"id\" \"" + std::to_string(i + 3) + "\"\n\t\"classname\" \"info_target\"\n\t\"targetname\" \"" +
				name + "\"\n\t\"origin\" \"" + std::to_string((i % 100) * 32) + " " +
				std::to_string((i / 100) * 32) + " 96\"\n";
		if (kind == ENTITIES_SHARED_NAME)
			text += "\tconnections\n\t{\n\t\t\"OnUser1\" \"t,Use,,0,-1\"\n\t}\n";
		if (kind == ENTITIES_WILDCARD)
			text += "\tconnections\n\t{\n\t\t\"OnUser1\" \"t*,Use,,0,-1\"\n\t}\n";
		if (kind == ENTITIES_CONNECTED)
			text += "\tconnections\n\t{\n\t\t\"OnUser1\" \"t" + std::to_string((i + 1) % entities) + ",Use,,0,-1\"\n\t}\n";
		if (kind == ENTITIES_GROUPED)
			text += "\teditor\n\t{\n\t\t\"visgroupid\" \"1\"\n\t\t\"groupid\" \"2\"\n\t}\n";
		text += "}\n";
	}
	return text;
}

void BM_ConvertEntities(benchmark::State& state)
{
	if (!BenchReady())
	{
		state.SkipWithError("no file system");
		return;
	}
	const int entities = int(state.range(0));
	const int kind = int(state.range(1));
	const std::string name = std::to_string(entities) + "_" + std::to_string(kind);
	const std::string oldPath = g_BenchDir + "/map" + name + ".zmf";
	const std::string newPath = g_BenchDir + "/converted" + name + ".zmap";
	std::ofstream(oldPath) << MapText(entities, kind);
	for (auto _ : state)
	{
		CZMFtoZMAP converter;
		if (!converter.ConvertZMFtoZMAP(oldPath.c_str(), newPath.c_str(), false))
		{
			state.SkipWithError("the conversion failed");
			return;
		}
		state.PauseTiming();
		GetMapFileManager().RemoveAllOpenFiles();
		state.ResumeTiming();
	}
	state.counters["per_entity"] =
		benchmark::Counter(entities, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(BM_ConvertEntities)
	->ArgsProduct({{1000, 4000, 16000}, {ENTITIES_PLAIN, ENTITIES_GROUPED, ENTITIES_CONNECTED}})
	->ArgNames({"entities", "kind"})
	->Unit(benchmark::kMillisecond)
	->Iterations(1);
BENCHMARK(BM_ConvertEntities)
	->ArgsProduct({{250, 1000, 4000, 16000}, {ENTITIES_PLAIN, ENTITIES_DETAIL_SOLIDS}})
	->ArgNames({"entities", "kind"})
	->Unit(benchmark::kMillisecond)
	->Iterations(1);
BENCHMARK(BM_ConvertEntities)
	->ArgsProduct({{500, 1000, 2000, 4000}, {ENTITIES_PLAIN, ENTITIES_OWN_GROUPS, ENTITIES_SHARED_NAME, ENTITIES_WILDCARD}})
	->ArgNames({"entities", "kind"})
	->Unit(benchmark::kMillisecond)
	->Iterations(1);
