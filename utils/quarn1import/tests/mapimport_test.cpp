// The built program on the sample town: the map, the instance map it references, the gameplay and prefab maps, the
// reference list, the compiled-map modes with a stand-in for the old map compiler, and the cull of a second run.
//
// The maps are compared as keyvalues2 text (the DMX converter turns the binary maps into text) with the values that
// differ from run to run masked: element ids, node reference ids, random seeds and the editor build number.
// QUARN1IMPORT_WRITE_MAP_EXPECTED=1 writes the expected files from this run instead of comparing them.
#include "importtestenv.h"

#include <bsptestsupport/compiledmapwriter.h>
#include <gtest/gtest.h>
#include <plinth0/processutils.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
const char* const kMapImportExpectedDir = QUARN_TEST_SOURCE_DIR "/fixtures/ImportZMFtoZMAP/expected";

// Every file the map import writes, relative to the new content tree.
const char* const kMapImportOutputs[] = {
	"maps/town.zmap",
	"maps/town_refs.txt",
	"maps/instances/lamppost.zmap",
	"maps/prefabs/town/town_gameplay.zmap",
	"maps/prefabs/town/town_environment_prefab.zmap",
	"maps/prefabs/town/town_lighting_prefab.zmap",
	"maps/prefabs/town/town_cubemaps_prefab.zmap",
	"maps/prefabs/town/town_audio_prefab.zmap",
	"maps/prefabs/town/town_nav_prefab.zmap",
};

// Outputs of stages that a build may not have yet: an expected file exists exactly when the output does.
const char* const kMapImportStageOutputs[] = {
	"lighting/postprocessing/town/town.zpost",
};

bool MapImportWritesExpected()
{
	const char* value = std::getenv("QUARN1IMPORT_WRITE_MAP_EXPECTED");
	return value && value[0] == '1';
}

// The values a save makes up anew each time, masked.
std::string MapImportMasked(std::string text)
{
	static const std::regex s_Ids("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
	static const std::regex s_References("\"uint64\" \"0x[0-9a-f]+\"");
	static const std::regex s_Seeds("\"randomSeed\" \"int\" \"-?[0-9]+\"");
	static const std::regex s_Build("\"editorbuild\" \"int\" \"[0-9]+\"");
	text = std::regex_replace(text, s_Ids, "<id>");
	text = std::regex_replace(text, s_References, "\"uint64\" \"<reference>\"");
	text = std::regex_replace(text, s_Seeds, "\"randomSeed\" \"int\" \"<seed>\"");
	return std::regex_replace(text, s_Build, "\"editorbuild\" \"int\" \"<build>\"");
}

// A map as keyvalues2 text through the DMX converter; empty when it does not convert.
std::string MapImportAsText(const std::string& map, const std::string& scratch)
{
	std::filesystem::remove(scratch);
	const std::string program = std::string(QUARN_BIN_DIR) + "/rararizedo";
	const char* const argv[] = {program.c_str(), "-i", map.c_str(), "-o", scratch.c_str(), "-oe", "keyvalues2", "-of",
		"zmap", nullptr};
	std::string output;
	int exitCode = -1;
	if (!ProcessUtils()->RunProcessToString(argv, nullptr, &output, &exitCode) || exitCode != 0)
		return std::string();
	return importtest::ReadText(scratch);
}

void MapImportReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
		text.replace(at, what.size(), with);
}

// The entity classes of a map's text, in order of appearance.
std::vector<std::string> MapImportClasses(const std::string& text)
{
	static const std::regex s_Class("\"classname\" \"string\" \"([a-z_0-9]+)\"");
	std::vector<std::string> classes;
	for (auto it = std::sregex_iterator(text.begin(), text.end(), s_Class); it != std::sregex_iterator(); ++it)
		classes.push_back((*it)[1].str());
	return classes;
}

size_t MapImportCount(const std::string& text, const std::string& what)
{
	size_t count = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		++count;
	return count;
}

// A scratch copy of the sample mods with their generated binaries (old textures, model), as the demo runs them.
class MapImportRun : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const auto options = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
		std::filesystem::copy(QUARN_SAMPLES_DIR, m_Tree.Root(), options);
		std::filesystem::copy(QUARN_SAMPLES_GENERATED_DIR, m_Tree.Root(), options);
	}
	importtest::ProgramRun_t Run(const std::vector<std::string>& extra, const std::string& environment = "") const
	{
		std::vector<std::string> args = {"-game", "quarn2mod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/quarn1mod")};
		args.insert(args.end(), extra.begin(), extra.end());
		return importtest::RunImporter(args, environment + " PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
	}
	std::string NewContent(const std::string& relative) const
	{
		return m_Tree.Path("content/quarn2mod_imported/" + relative);
	}
	std::string NewMapText(const std::string& relative) const
	{
		return MapImportAsText(NewContent(relative), m_Tree.Path("map_as_text.txt"));
	}
	// A stand-in for the old map compiler: records its arguments, one line per run, and copies the prepared compiled
	// map to where the compiler's output goes (the -outdir folder, named after the map). exitCode: its ending.
	std::string InstallStandInCompiler(const bsptest::CCompiledMapWriter& compiled, int exitCode = 0)
	{
		const std::string prepared = m_Tree.Path("compiler/prepared.bsp");
		m_Tree.MakeDir("compiler");
		EXPECT_TRUE(compiled.WriteFile(prepared));
		const std::string script = "#!/bin/sh\n"
			"printf '%s\\n' \"$*\" >> '" + m_Tree.Path("compiler/arguments.txt") + "'\n"
			"out=\"$4\"; map=\"$5\"; name=$(basename \"$map\" .zmf)\n"
			"cp '" + prepared + "' \"$out/$name.bsp\"\n"
			"exit " + std::to_string(exitCode) + "\n";
		const std::string path = m_Tree.Write("compiler/zmfcompile", script);
		::chmod(path.c_str(), 0755);
		return path;
	}
	importtest::ScratchTree m_Tree;
};

bsptest::FaceDesc_t MapImportSquare(float x, float y, float z, const char* material)
{
	bsptest::FaceDesc_t face;
	face.m_Points = {{x, y, z}, {x + 64, y, z}, {x + 64, y + 64, z}, {x, y + 64, z}};
	face.m_pMaterial = material;
	return face;
}
} // namespace

// The demo's map: every output against its hand-checked expected file, the log naming the top map as imported and
// the instance map as a referenced map, and the classes each prefab map holds.
TEST_F(MapImportRun, TheSampleTownBecomesItsMapsPrefabMapsAndReferenceList)
{
	const importtest::ProgramRun_t run = Run({"maps\\*.zmf"});
	ASSERT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_NE(run.m_Output.find(" OK: 1 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("\t*** Imported \"" + m_Tree.Path("quarn1/game/quarn1mod/maps/town.zmf") + "\" -> \"" +
	                            NewContent("maps/town.zmap") + "\""),
	          std::string::npos)
	    << run.m_Output;
	EXPECT_NE(run.m_Output.find("\tConverting referenced map " +
	                            m_Tree.Path("quarn1/content/quarn1mod/maps/instances/lamppost.zmf") + " -> " +
	                            NewContent("maps/instances/lamppost.zmap") + "\n"),
	          std::string::npos)
	    << run.m_Output;
	// The instance map is converted once, as a referenced map, and never dispatched on its own.
	EXPECT_EQ(MapImportCount(run.m_Output, "lamppost.zmf"), 1u) << run.m_Output;

	for (const char* output : kMapImportOutputs)
	{
		SCOPED_TRACE(output);
		const std::string relative(output);
		const bool isMap = relative.ends_with(".zmap");
		const std::string text = isMap ? MapImportMasked(NewMapText(relative)) : importtest::ReadText(NewContent(relative));
		ASSERT_FALSE(text.empty());
		const std::string expectedPath = std::string(kMapImportExpectedDir) + "/" + relative + (isMap ? ".txt" : "");
		if (MapImportWritesExpected())
		{
			std::filesystem::create_directories(std::filesystem::path(expectedPath).parent_path());
			testsupport::WriteFileBytes(expectedPath, text);
			continue;
		}
		EXPECT_EQ(text, importtest::ReadText(expectedPath));
	}

	for (const char* output : kMapImportStageOutputs)
	{
		SCOPED_TRACE(output);
		const std::string written = NewContent(output);
		const std::string expectedPath = std::string(kMapImportExpectedDir) + "/" + output;
		if (MapImportWritesExpected())
		{
			std::filesystem::remove(expectedPath);
			if (std::filesystem::exists(written))
				testsupport::WriteFileBytes(expectedPath, importtest::ReadText(written));
			continue;
		}
		ASSERT_EQ(std::filesystem::exists(written), std::filesystem::exists(expectedPath));
		if (std::filesystem::exists(written))
		{
			EXPECT_EQ(importtest::ReadText(written), importtest::ReadText(expectedPath));
		}
	}

	// The top map holds one prefab per category.
	const std::string top = NewMapText("maps/town.zmap");
	EXPECT_EQ(MapImportCount(top, "\t\"CMapPrefab\"\n"), 6u) << top;
	// The classes each map holds, one line per map, as the demo lists them.
	std::string classes;
	for (const char* output : kMapImportOutputs)
	{
		if (!std::string(output).ends_with(".zmap"))
			continue;
		classes += std::string(output) + ":";
		for (const std::string& className : MapImportClasses(NewMapText(output)))
			classes += " " + className;
		classes += "\n";
	}
	const std::string classesPath = std::string(kMapImportExpectedDir) + "/classes.txt";
	if (MapImportWritesExpected())
		testsupport::WriteFileBytes(classesPath, classes);
	else
		EXPECT_EQ(classes, importtest::ReadText(classesPath));
	// The instance stays a prefab of the gameplay map, pointing at the converted instance map.
	const std::string gameplay = NewMapText("maps/prefabs/town/town_gameplay.zmap");
	EXPECT_NE(gameplay.find("\"maps/instances/lamppost.zmap\""), std::string::npos) << gameplay;
	EXPECT_EQ(MapImportClasses(NewMapText("maps/instances/lamppost.zmap")),
	          (std::vector<std::string>{"light_omni", "worldspawn"}));

	// Nothing lands in the old trees.
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("quarn1/game/quarn1mod/maps/town.zmap")));
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("quarn1/content/quarn1mod/maps/instances/lamppost.zmap")));
}

TEST_F(MapImportRun, ASecondRunReusingTheCachesCullsTheMaps)
{
	const importtest::ProgramRun_t first = Run({"-reuse_cache", "maps\\*.zmf"});
	ASSERT_NE(first.m_Output.find(" OK: 1 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos)
	    << first.m_Output;
	const importtest::ProgramRun_t second = Run({"-reuse_cache", "maps\\*.zmf"});
	EXPECT_EQ(second.m_nExitCode, 0) << second.m_Output;
	EXPECT_EQ(MapImportCount(second.m_Output, "\n- ("), 0u) << second.m_Output;
	EXPECT_EQ(second.m_Output.find("Converting referenced map"), std::string::npos) << second.m_Output;
	// Without -reuse_cache the map is converted again.
	const importtest::ProgramRun_t fresh = Run({"maps\\*.zmf"});
	EXPECT_NE(fresh.m_Output.find(" OK: 1 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos)
	    << fresh.m_Output;
}

// Both compiled-map modes that use the compiler's faces: the compiler runs once per map with its argument vector,
// the faces of its compiled map replace the old map's world solids, and its scratch folder is gone afterwards.
TEST_F(MapImportRun, TheCompiledMapModesRunTheCompilerPerMapAndTakeItsFaces)
{
	// With -forcegrasstile the walk hands the compiled map's detail data to the grass stage instead of storing it.
	const std::vector<std::vector<std::string>> modes = {{"-usebsp"}, {"-usebsp_onlybsp"}, {"-usebsp", "-forcegrasstile"}};
	for (const std::vector<std::string>& mode : modes)
	{
		SCOPED_TRACE(mode.back());
		std::filesystem::remove_all(m_Tree.Path("content/quarn2mod_imported"));
		std::filesystem::remove_all(m_Tree.Path("compiler"));
		bsptest::CCompiledMapWriter compiled;
		compiled.AddFace(MapImportSquare(0, 0, 0, "dev/compiled_floor"));
		const std::string compiler = InstallStandInCompiler(compiled);
		std::vector<std::string> args = mode;
		args.push_back("maps\\*.zmf");
		const importtest::ProgramRun_t run = Run(args, "QUARN1IMPORT_MAP_COMPILER='" + compiler + "'");
		ASSERT_EQ(run.m_nExitCode, 0) << run.m_Output;

		const std::string arguments = importtest::ReadText(m_Tree.Path("compiler/arguments.txt"));
		const std::regex line("-game (\\S+) -outdir (\\S+) (\\S+)\n");
		std::vector<std::string> maps, folders;
		for (auto it = std::sregex_iterator(arguments.begin(), arguments.end(), line); it != std::sregex_iterator(); ++it)
		{
			EXPECT_EQ((*it)[1].str() + "/", m_Tree.Path("quarn1/game/quarn1mod/"));
			folders.push_back((*it)[2].str());
			maps.push_back((*it)[3].str());
		}
		ASSERT_EQ(maps.size(), 2u) << arguments;
		EXPECT_EQ(maps[0], m_Tree.Path("quarn1/game/quarn1mod/maps/town.zmf"));
		EXPECT_EQ(maps[1], m_Tree.Path("quarn1/content/quarn1mod/maps/instances/lamppost.zmf"));
		for (const std::string& folder : folders)
			EXPECT_FALSE(std::filesystem::exists(folder)) << folder;

		// The compiled face stands in for the world's brick solids.
		const std::string environment = NewMapText("maps/prefabs/town/town_environment_prefab.zmap");
		EXPECT_NE(environment.find("materials/dev/compiled_floor.zmat"), std::string::npos);
		EXPECT_EQ(environment.find("materials/brick/wall01.zmat"), std::string::npos);
	}
}

// With grass forced and the new mod asking for compiled-map detail data, the compiled map beside the old map is read
// for its detail lump. One whose entity text nests 100,000 variable definitions on a line that ends too soon is
// refused by name; the map converts without it and the run ends with its summary.
TEST_F(MapImportRun, ACompiledMapOfDeeplyNestedEntityTextIsRefusedAndTheRunGoesOn)
{
	std::string entityText;
	for (int i = 0; i < 100000; ++i)
		entityText += "$definevariable ";
	entityText += "\n{\n\"classname\" \"worldspawn\"\n}\n";
	bsptest::CCompiledMapWriter compiled;
	compiled.SetEntityText(entityText);
	compiled.AddGameLump(COMPILED_GAME_LUMP_DETAIL, 4, std::string(92, '\0'));
	ASSERT_TRUE(compiled.WriteFile(m_Tree.Path("quarn1/game/quarn1mod/maps/town.bsp")));
	std::string gameInfo = importtest::ReadText(m_Tree.Path("game/quarn2mod/gameinfo.gi"));
	const size_t block = gameInfo.find("importmod");
	ASSERT_NE(block, std::string::npos) << gameInfo;
	gameInfo.insert(block, "loadBSPDetailData\t\t\"1\"\n\t\t");
	m_Tree.Write("game/quarn2mod/gameinfo.gi", gameInfo);

	const importtest::ProgramRun_t run = Run({"-forcegrasstile", "maps\\*.zmf"});
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_NE(run.m_Output.find(">>> Reading bsp from path " + m_Tree.Path("quarn1/game/quarn1mod/maps/town.bsp")),
	          std::string::npos)
	    << run.m_Output;
	EXPECT_NE(run.m_Output.find("Line 1 is incomplete"), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find("town.bsp: the entity lump cannot be read (line 1)"), std::string::npos) << run.m_Output;
	EXPECT_EQ(run.m_Output.find("Converting detail foliage"), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find(" OK: 1 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos) << run.m_Output;
	EXPECT_TRUE(std::filesystem::exists(NewContent("maps/town.zmap")));
}

// Without compiled-map mode no compiler runs, whatever the environment names; with it, a compiler that is missing,
// that fails, or whose compiled map has no faces is reported by name.
TEST_F(MapImportRun, CompilerProblemsFailTheMapByNameOrConvertWithoutTheCompiledMap)
{
	const struct
	{
		std::vector<std::string> m_Args;
		bool m_bInstallCompiler;
		int m_nCompilerExit;
		bool m_bWithFaces;
		int m_nExit;
		const char* m_pMessage;
	} cases[] = {
		{{"-usebsp"}, false, 0, true, 255, "ERROR: The old map compiler <compiler> is missing; <map> cannot be compiled\n"},
		{{"-usebsp"}, true, 3, true, 255, "ERROR: The old map compiler <compiler> ended with code 3 on <map>\n"},
		{{"-usebsp"}, true, 0, false, 0, "\tThe compiled map of <map> has no faces; converting the map without it.\n"},
		{{}, false, 0, true, 0, nullptr},
	};
	for (const auto& test : cases)
	{
		std::filesystem::remove_all(m_Tree.Path("compiler"));
		std::filesystem::remove_all(m_Tree.Path("content/quarn2mod_imported"));
		std::string compiler = m_Tree.Path("compiler/zmfcompile");
		if (test.m_bInstallCompiler)
		{
			bsptest::CCompiledMapWriter compiled;
			if (test.m_bWithFaces)
				compiled.AddFace(MapImportSquare(0, 0, 0, "dev/compiled_floor"));
			compiler = InstallStandInCompiler(compiled, test.m_nCompilerExit);
		}
		std::vector<std::string> args = test.m_Args;
		args.push_back("maps\\*.zmf");
		const importtest::ProgramRun_t run = Run(args, "QUARN1IMPORT_MAP_COMPILER='" + compiler + "'");
		SCOPED_TRACE(run.m_Output);
		EXPECT_EQ(run.m_nExitCode, test.m_nExit);
		if (test.m_pMessage)
		{
			std::string message = test.m_pMessage;
			MapImportReplaceAll(message, "<compiler>", compiler);
			MapImportReplaceAll(message, "<map>", m_Tree.Path("quarn1/game/quarn1mod/maps/town.zmf"));
			EXPECT_NE(run.m_Output.find(message), std::string::npos) << message;
		}
		else
		{
			EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("compiler/arguments.txt")));
		}
		// A failed top map writes no split and no reference list.
		EXPECT_EQ(std::filesystem::exists(NewContent("maps/town_refs.txt")), test.m_nExit == 0);
	}
}

// Instance maps that reference themselves and each other: each map is converted once and the chain ends.
TEST_F(MapImportRun, ReferencedMapsAreConvertedOnceAndCyclesEnd)
{
	const std::string instance = [] {
		return std::string("versioninfo\n{\n\t\"editorversion\" \"400\"\n}\nvisgroups\n{\n}\nviewsettings\n{\n}\n"
		                   "world\n{\n\t\"id\" \"1\"\n\t\"classname\" \"worldspawn\"\n}\n");
	}();
	const auto instanceBlock = [](int id, const char* file) {
		return "entity\n{\n\t\"id\" \"" + std::to_string(id) + "\"\n\t\"classname\" \"func_instance\"\n\t\"targetname\" \"i" +
		       std::to_string(id) + "\"\n\t\"file\" \"" + file + "\"\n\t\"origin\" \"0 0 0\"\n}\n";
	};
	// lamppost -> itself and post_top; post_top -> lamppost and itself.
	std::string lamppost = importtest::ReadText(m_Tree.Path("quarn1/content/quarn1mod/maps/instances/lamppost.zmf"));
	lamppost += instanceBlock(50, "instances/lamppost.zmf") + instanceBlock(51, "instances\\post_top.zmf");
	m_Tree.Write("quarn1/content/quarn1mod/maps/instances/lamppost.zmf", lamppost);
	m_Tree.Write("quarn1/content/quarn1mod/maps/instances/post_top.zmf",
	             instance + instanceBlock(60, "instances/LAMPPOST.zmf") + instanceBlock(61, "instances/post_top.zmf"));

	const importtest::ProgramRun_t run = Run({"maps\\*.zmf"});
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_NE(run.m_Output.find(" OK: 1 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos) << run.m_Output;
	EXPECT_EQ(MapImportCount(run.m_Output, "\tConverting referenced map "), 2u) << run.m_Output;
	EXPECT_EQ(MapImportCount(run.m_Output, "maps/instances/lamppost.zmf -> "), 1u) << run.m_Output;
	EXPECT_EQ(MapImportCount(run.m_Output, "maps/instances/post_top.zmf -> "), 1u) << run.m_Output;
	EXPECT_TRUE(std::filesystem::exists(NewContent("maps/instances/post_top.zmap")));
	EXPECT_TRUE(std::filesystem::exists(NewContent("maps/prefabs/town/town_gameplay.zmap")));
}

// A referenced map that is missing fails the import by name, and what was written for the failed map is removed:
// the top map, its post-processing file, no split and no reference list. A file the run replaced gets its old bytes
// back.
TEST_F(MapImportRun, AMissingReferencedMapFailsTheImportByNameAndLeavesNothingWritten)
{
	std::filesystem::remove(m_Tree.Path("quarn1/content/quarn1mod/maps/instances/lamppost.zmf"));
	m_Tree.Write("content/quarn2mod_imported/maps/town.zmap", "from an earlier run");
	const importtest::ProgramRun_t run = Run({"maps\\*.zmf"});
	EXPECT_EQ(run.m_nExitCode, 255) << run.m_Output;
	EXPECT_NE(run.m_Output.find("\tCannot find referenced map maps/instances/lamppost.zmf of " +
	                            m_Tree.Path("quarn1/game/quarn1mod/maps/town.zmf") + "\n"),
	          std::string::npos)
	    << run.m_Output;
	EXPECT_NE(run.m_Output.find(" ERROR: 0 imported, 1 failed, 0 skipped, 0 unknown, "), std::string::npos)
	    << run.m_Output;
	EXPECT_EQ(importtest::ReadText(NewContent("maps/town.zmap")), "from an earlier run");
	for (const char* output : kMapImportOutputs)
	{
		if (std::string(output) != "maps/town.zmap")
		{
			EXPECT_FALSE(std::filesystem::exists(NewContent(output))) << output;
		}
	}
	for (const char* output : kMapImportStageOutputs)
		EXPECT_FALSE(std::filesystem::exists(NewContent(output))) << output;
	EXPECT_NE(run.m_Output.find("Restored " + NewContent("maps/town.zmap") + " as it was before the failed conversion"),
	          std::string::npos)
	    << run.m_Output;
}

// For the brix game the map exclusion list of the new mod leaves a map out: skipped, nothing written.
TEST_F(MapImportRun, AnExcludedMapIsSkipped)
{
	m_Tree.Write("quarn1/game/brixq1mod/maps/town.zmf",
	             importtest::ReadText(m_Tree.Path("quarn1/game/quarn1mod/maps/town.zmf")));
	std::string importMap = importtest::ReadText(m_Tree.Path("game/brixmod/quarn1import_txtmap.txt"));
	importMap.insert(importMap.rfind('}'),
	                 "\t\"assetTypeOrder\"\t\"zmf\"\n\t\"maps\\*.zmf\"\n\t{\n\t\t\"importfunc\"\t\"ImportZMFtoZMAP\"\n\t}\n");
	m_Tree.Write("game/brixmod/quarn1import_txtmap.txt", importMap);
	m_Tree.Write("game/brixmod/import_scripts/quarn1import_map_zmfexclusionlist.txt", "// left out\nmaps/TOWN\n");
	const importtest::ProgramRun_t run = importtest::RunImporter(
	    {"-game", "brixmod", "-qrn1gameinfodir", m_Tree.Path("quarn1/game/brixq1mod"), "maps\\*.zmf"},
	    "PLINTH0_GAME_DIR='" + m_Tree.Path("game") + "'");
	EXPECT_EQ(run.m_nExitCode, 0) << run.m_Output;
	EXPECT_NE(run.m_Output.find("Skipping disallowed ZMF: "), std::string::npos) << run.m_Output;
	EXPECT_NE(run.m_Output.find(" OK: 0 imported, 0 failed, 1 skipped, 0 unknown, "), std::string::npos) << run.m_Output;
	EXPECT_FALSE(std::filesystem::exists(m_Tree.Path("content/brixmod_imported/maps")));
}
