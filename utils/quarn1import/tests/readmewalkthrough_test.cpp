// A user's first import, as the README tells it: the shell blocks of "Importing your own mod" run as they stand, in
// one shell, on a small hand-written old mod laid out as the README shows, with a home folder of the test's own.
// Only the build folder in the program's path is the one the tests were built in.
#include "importtestenv.h"
#include "readmetext.h"

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <texturelib/ztfdescription.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{
std::vector<std::string> ImportSection() { return readmetext::Section(readmetext::ReadReadme(), "Importing your own mod"); }

std::vector<std::string> Subsection(const std::string& heading)
{
	return readmetext::Section(readmetext::Join(ImportSection()), heading);
}

// The README's least old gameinfo.txt: the block of step 2 that holds "GameInfo", without the list item's indent.
std::string ReadmeOldGameInfo()
{
	for (const std::string& block : readmetext::FencedBlocks(Subsection("2. Lay out both mods"), ""))
	{
		if (block.find("\"GameInfo\"") == std::string::npos)
			continue;
		std::string text;
		for (const std::string& line : readmetext::Lines(block))
			text += (line.rfind("  ", 0) == 0 ? line.substr(2) : line) + "\n";
		return text;
	}
	return std::string();
}

std::string OldTexture(const char* description)
{
	CUtlBuffer out;
	CUtlString error;
	EXPECT_TRUE(BuildZTFFromDescription(description, out, error)) << error.Get();
	return std::string(static_cast<const char*>(out.Base()), size_t(out.TellMaxPut()));
}

// One side of a box solid of the sample room.
std::string Side(int id, const char* plane)
{
	return "\t\tside\n\t\t{\n\t\t\t\"id\" \"" + std::to_string(id) + "\"\n\t\t\t\"plane\" \"" + plane +
	       "\"\n\t\t\t\"material\" \"town/brick\"\n\t\t\t\"uaxis\" \"[1 0 0 0] 0.25\"\n\t\t\t\"vaxis\" \"[0 -1 0 0] 0.25\"\n\t\t}\n";
}

// The old mod of the README ("mytown"): a material with its old texture, a sound, a game-sound script, a weapon
// script, a cfg file named after the mod and a map of one floor with a player start and a prop.
void WriteOldMod(const importtest::ScratchTree& tree, const std::string& oldMod)
{
	using namespace std::string_literals;
	tree.Write(oldMod + "gameinfo.txt", ReadmeOldGameInfo());
	tree.Write(oldMod + "materials/town/brick.zmt",
	           "\"LightmappedGeneric\"\n{\n\t\"$basetexture\"\t\"town/brick\"\n\t\"$surfaceprop\"\t\"brick\"\n}\n");
	tree.Write(oldMod + "materials/town/brick.ztf",
	           OldTexture("size 8 8\nformat RGBA8888\npattern checker\ncell 4\ncolor 200 60 40 255\ncolor2 90 30 20 255\n"));
	// A 4-sample, 8-bit mono PCM sound.
	tree.Write(oldMod + "sound/ambient/wind.wav",
	           "RIFF\x28\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x01\x00\x11\x2b\x00\x00\x11\x2b\x00\x00\x01\x00\x08"
	           "\x00data\x04\x00\x00\x00\x80\xff\x80\x00"s);
	tree.Write(oldMod + "scripts/game_sounds_town.txt",
	           "\"Town.Wind\"\n{\n\t\"channel\"\t\"CHAN_STATIC\"\n\t\"volume\"\t\"0.7\"\n\t\"wave\"\t\"ambient/wind.wav\"\n}\n");
	tree.Write(oldMod + "scripts/weapon_axe.txt", R"(WeaponData
{
	"printname"	"Axe"
	"viewmodel"	"models/weapons/v_axe.mdl"
	TextureData
	{
		"weapon"
		{
			"file"	"town/brick.zmt"
		}
	}
}
)");
	tree.Write(oldMod + "cfg/mytown_autoexec.txt", "exec town.cfg\n");
	std::string map = "versioninfo\n{\n\t\"editorversion\" \"400\"\n\t\"mapversion\" \"1\"\n}\n"
	                  "viewsettings\n{\n\t\"bSnapToGrid\" \"1\"\n\t\"nGridSpacing\" \"16\"\n}\n"
	                  "world\n{\n\t\"id\" \"1\"\n\t\"classname\" \"worldspawn\"\n\tsolid\n\t{\n\t\t\"id\" \"2\"\n";
	map += Side(3, "(-64 64 0) (64 64 0) (64 -64 0)") + Side(4, "(-64 -64 -16) (64 -64 -16) (64 64 -16)") +
	       Side(5, "(-64 64 0) (-64 -64 0) (-64 -64 -16)") + Side(6, "(64 64 -16) (64 -64 -16) (64 -64 0)") +
	       Side(7, "(64 64 0) (-64 64 0) (-64 64 -16)") + Side(8, "(64 -64 -16) (-64 -64 -16) (-64 -64 0)");
	map += "\t}\n}\n"
	       "entity\n{\n\t\"id\" \"9\"\n\t\"classname\" \"info_player_start\"\n\t\"origin\" \"0 0 8\"\n}\n"
	       "entity\n{\n\t\"id\" \"10\"\n\t\"classname\" \"prop_static\"\n\t\"model\" \"models/props/bench.mdl\"\n"
	       "\t\"origin\" \"32 0 0\"\n}\n";
	tree.Write(oldMod + "maps/square.zmf", map);
}

struct ShellRun_t
{
	int m_nExitCode = -1000;
	std::string m_Output;
};

ShellRun_t RunScript(const std::string& script, const std::string& environment)
{
	ShellRun_t run;
	FILE* pipe = popen(("env -u PLINTH0_GAME_DIR " + environment + " bash '" + script + "' </dev/null 2>&1").c_str(), "r");
	if (!pipe)
		return run;
	char chunk[4096];
	for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;)
		run.m_Output.append(chunk, n);
	const int status = pclose(pipe);
	run.m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
	return run;
}

// The output of each importer run of the shell's trace, which prints every command ("+ ...") before it runs.
std::vector<std::string> ImporterRuns(const std::string& output, const std::string& program)
{
	std::vector<std::string> runs;
	bool inRun = false;
	for (const std::string& line : readmetext::Lines(output))
	{
		if (line.rfind("+ ", 0) == 0)
		{
			inRun = line.find(program + " ") != std::string::npos;
			if (inRun)
				runs.emplace_back();
			continue;
		}
		if (inRun)
			runs.back() += line + "\n";
	}
	return runs;
}
} // namespace

TEST(ReadmeWalkthrough, TheStepsOfTheReadmeConvertAHandWrittenMod)
{
	const std::vector<std::string> blocks = readmetext::FencedBlocks(ImportSection(), "sh");
	ASSERT_GE(blocks.size(), 4u) << "the shell blocks of \"## Importing your own mod\"";
	std::string steps;
	for (const std::string& block : blocks)
		steps += block;
	// The program as built for the tests, in place of the Release build the README names.
	const std::string readmeBin = "$PWD/build/Release/game/bin/linux64";
	const size_t bin = steps.find(readmeBin);
	ASSERT_NE(bin, std::string::npos) << steps;
	ASSERT_EQ(steps.find(readmeBin, bin + 1), std::string::npos) << "the program's path is set once";
	steps.replace(bin, readmeBin.size(), QUARN_BIN_DIR);

	importtest::ScratchTree tree;
	const std::string home = tree.Path("home");
	const std::string oldMod = "home/quarnmods/quarn1/game/mytown/";
	ASSERT_FALSE(ReadmeOldGameInfo().empty()) << "the README's least gameinfo.txt";
	WriteOldMod(tree, oldMod);
	std::filesystem::create_directories(tree.Path("runtime"));
	// The clone the README's commands start in: the sources the tests were built from.
	const std::string script =
	    tree.Write("steps.sh", "set -ex\ncd '" + std::string(QUARN_SAMPLES_DIR) + "/..'\n" + steps);
	const ShellRun_t shell =
	    RunScript(script, "HOME='" + home + "' XDG_RUNTIME_DIR='" + tree.Path("runtime") + "' NO_COLOR=1");
	// Every command succeeded, each importer run with exit code 0.
	ASSERT_EQ(shell.m_nExitCode, 0) << shell.m_Output;

	const std::vector<std::string> runs = ImporterRuns(shell.m_Output, std::string(QUARN_BIN_DIR) + "/quarn1import");
	ASSERT_EQ(runs.size(), 5u) << shell.m_Output;
	const std::string oldFull = tree.Path(oldMod);
	const char* const oldFiles[] = {"materials/town/brick.zmt", "sound/ambient/wind.wav", "scripts/game_sounds_town.txt",
	                                "scripts/weapon_axe.txt", "cfg/mytown_autoexec.txt", "maps/square.zmf"};
	{
		SCOPED_TRACE("the dry run");
		const std::string& dry = runs[0];
		const size_t order = dry.find("Final import list order:\n");
		ASSERT_NE(order, std::string::npos) << dry;
		for (const char* file : oldFiles)
			EXPECT_NE(dry.find("\t" + oldFull + file + " \n", order), std::string::npos) << file << "\n" << dry;
		EXPECT_NE(dry.find("\tDon't know how to import file " + oldFull + "materials/town/brick.ztf\n"), std::string::npos);
		EXPECT_EQ(dry.find("Importing "), std::string::npos) << dry;
	}
	{
		SCOPED_TRACE("the import");
		EXPECT_NE(runs[1].find(" OK: 6 imported, 0 failed, 0 skipped, 2 unknown, "), std::string::npos) << runs[1];
		for (const char* file : oldFiles)
			EXPECT_NE(runs[1].find("*** Imported \"" + oldFull + file + "\" -> \""), std::string::npos) << file;
	}

	// Every file the README says the import writes is there, for every old file it names.
	const std::vector<std::vector<std::string>> landing = readmetext::FirstTable(Subsection("6. Import"));
	ASSERT_EQ(landing.size(), std::size(oldFiles));
	for (const std::vector<std::string>& row : landing)
	{
		const std::string old = readmetext::CodeSpans(row.at(0)).at(0);
		EXPECT_TRUE(std::filesystem::exists(oldFull + old)) << old << " is not in the test's old mod";
		int written = 0;
		for (const std::string& span : readmetext::CodeSpans(row.at(1)))
		{
			if (span.find('/') == std::string::npos)
				continue;
			++written;
			EXPECT_TRUE(std::filesystem::exists(tree.Path("home/quarnmods/quarn2/" + span))) << span << " of " << old;
		}
		EXPECT_GT(written, 0) << old;
	}
	// What the files hold.
	const std::string exportContent = tree.Path("home/quarnmods/quarn2/content/mymod_imported/");
	const std::string exportGame = tree.Path("home/quarnmods/quarn2/game/mymod_imported/");
	const std::string material = importtest::ReadText(exportContent + "materials/town/brick.zmat");
	EXPECT_NE(material.find("\"TextureColor\"\t\t\"materials/town/brick_color.tga\""), std::string::npos) << material;
	EXPECT_NE(material.find("\"PhysicsSurfaceProperties\"\t\t\"brick\""), std::string::npos) << material;
	EXPECT_EQ(importtest::ReadText(exportContent + "sounds/ambient/wind.wav"),
	          importtest::ReadText(oldFull + "sound/ambient/wind.wav"));
	const std::string sounds = importtest::ReadText(exportContent + "scripts/game_sounds_town.zsndevts");
	EXPECT_NE(sounds.find("<!-- kv3 encoding:text:"), std::string::npos) << sounds;
	EXPECT_NE(sounds.find("wave = \"ambient/wind.wav\""), std::string::npos) << sounds;
	const std::string weapon = importtest::ReadText(exportGame + "scripts/weapon_axe.txt");
	EXPECT_NE(weapon.find("\"file\"\t\"materials/town/brick.zmat\""), std::string::npos) << weapon;
	EXPECT_NE(weapon.find("\"viewmodel\"\t\"models/weapons/v_axe.zmdl\""), std::string::npos) << weapon;
	EXPECT_EQ(importtest::ReadText(exportGame + "cfg/mymod_autoexec.txt"), "exec town.cfg\n");
	const std::string references = importtest::ReadText(exportContent + "maps/square_refs.txt");
	EXPECT_NE(references.find("materials/town/brick.zmt\n"), std::string::npos) << references;
	EXPECT_NE(references.find("models/props/bench.mdl\n"), std::string::npos) << references;
	// Nothing is written into the new mod's own folder or the old mod.
	EXPECT_FALSE(std::filesystem::exists(tree.Path("home/quarnmods/quarn2/game/mymod/materials")));
	EXPECT_FALSE(std::filesystem::exists(oldFull + "materials/town/brick.zmat"));

	{
		SCOPED_TRACE("reruns with -reuse_cache");
		// The runs before saved no caches: the first run with the switch converts everything and saves them.
		EXPECT_NE(runs[2].find("Culled 0 files that the converted-file caches list as converted (-reuse_cache)\n"),
		          std::string::npos)
		    << runs[2];
		EXPECT_NE(runs[2].find(" OK: 6 imported, 0 failed, 0 skipped, 2 unknown, "), std::string::npos) << runs[2];
		EXPECT_TRUE(std::filesystem::exists(exportContent + "convertedmapfilestemp.txt"));
		EXPECT_NE(runs[3].find("Culled 6 files that the converted-file caches list as converted (-reuse_cache)\n"),
		          std::string::npos)
		    << runs[3];
		EXPECT_NE(runs[3].find(" WARNING: 0 imported, 0 failed, 0 skipped, 2 unknown, "), std::string::npos) << runs[3];
		EXPECT_EQ(runs[3].find("\n- ("), std::string::npos) << runs[3];
	}
	{
		SCOPED_TRACE("one file again");
		EXPECT_NE(runs[4].find("- (1/1) " + oldFull + "scripts/weapon_axe.txt\n"), std::string::npos) << runs[4];
		EXPECT_NE(runs[4].find(" OK: 1 imported, 0 failed, 0 skipped, 0 unknown, "), std::string::npos) << runs[4];
	}
}
