// Soundscape conversion with -use_soundscape_manifest over n old soundscape files against a manifest of n entries
// that lists none of them, so every file stops at the manifest check (no perl runs). The cost of one file must not
// grow with the size of the import: items/s flat across the sizes.
#include "../common/benchtempdir.h"
#include "soundscapeconverter.h"

#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
void BM_SoundscapeManifestCheck(benchmark::State& state)
{
	const int files = int(state.range(0));
	const std::string root = MakeBenchTempDir("soundscapemanifest_bench");
	if (root.empty())
	{
		state.SkipWithError("no scratch folder");
		return;
	}
	std::filesystem::create_directories(root + "/scripts");
	std::vector<std::string> oldPaths;
	{
		std::ofstream manifest(root + "/scripts/soundscapes_manifest.txt");
		manifest << "soundscapes_manifest\n{\n";
		for (int i = 0; i < files; ++i)
		{
			manifest << "\t\"file\"\t\"Scripts\\Soundscapes_Listed_" << i << ".txt\"\n";
			const std::string name = "scripts/soundscapes_area_" + std::to_string(i) + ".txt";
			std::ofstream(root + "/" + name) << "\"area.wind\" {}\n";
			std::string old = root + "/" + name;
			for (char& c : old)
				c = c == '/' ? '\\' : c;
			oldPaths.push_back(old);
		}
		manifest << "}\n";
	}
	// As an old game's manifest is: written long before the import reads it.
	const std::string manifestPath = root + "/scripts/soundscapes_manifest.txt";
	std::filesystem::last_write_time(manifestPath,
	                                 std::filesystem::last_write_time(manifestPath) - std::chrono::hours(24));

	g_pFullFileSystem =
	    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
	{
		state.SkipWithError("no file system");
		return;
	}
	g_pFullFileSystem->AddSearchPath(root.c_str(), "IMPORT_GAME");
	const char* argv[] = {"quarn1import", "-use_soundscape_manifest"};
	CommandLine()->CreateCmdLine(2, const_cast<char**>(argv));
	GetScriptCache().Clear();
	SetVerbose(false); // one skip line per file would be timed with it
	char out[260];
	for (auto _ : state)
	{
		int skipped = 0;
		for (const std::string& old : oldPaths)
			skipped += ImportSoundscape(old.c_str(), out, int(sizeof(out))) == IMPORT_RESULT_SKIPPED;
		if (skipped != files)
		{
			state.SkipWithError("a file the manifest does not list was not skipped");
			break;
		}
	}
	const char* plain[] = {"quarn1import"};
	CommandLine()->CreateCmdLine(1, const_cast<char**>(plain));
	g_pFullFileSystem->RemoveSearchPath(root.c_str(), "IMPORT_GAME");
	state.SetItemsProcessed(state.iterations() * files);
}
} // namespace

BENCHMARK(BM_SoundscapeManifestCheck)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
