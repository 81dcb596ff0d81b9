// A mod's gameinfo files on arbitrary bytes: the loader (the mod's file, its branch file and the mod it is layered
// on) and, for a tree that loads, the file-system set-up that turns its search-path block into search paths.
// The input holds up to three files separated by zero bytes: game/fuzzmod/gameinfo.gi,
// game/fuzzmod/gameinfo_branchspecific.gi and game/basemod/gameinfo.gi (a file the input does not reach is removed).
#include "../common/fuzzscratch.h"
#include <plinth2/gameinfoloader.h>
#include <plinth2/plinth2appsystemdict.h>

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/plat_system.h>
#include <plinth0/utlstring.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
std::string s_Root;

void WriteOrRemove(const std::string& path, const std::string* bytes)
{
	if (!bytes)
	{
		std::error_code ignored;
		std::filesystem::remove(path, ignored);
		return;
	}
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes->data(), std::streamsize(bytes->size()));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	LoggingSystem_PushLoggingState(false, true);
	s_Root = FuzzMakeTempFolder("gameinfo");
	std::filesystem::create_directories(s_Root + "/game/fuzzmod");
	std::filesystem::create_directories(s_Root + "/game/basemod");
	std::filesystem::create_directories(s_Root + "/content");
	const std::string game = s_Root + "/game";
	const char* folders[] = {game.c_str()};
	Plat_SetGameDirectories(folders, 1);
	const char* modules[] = {QUARN_BIN_DIR};
	Plat_SetModuleSearchPaths(modules, 1);
	// The frame loads and unloads the file-system module with every set-up; one reference held here keeps its
	// coverage counters mapped for the fuzzer between inputs.
	if (!Plat_LoadModule("filesystem_stdio"))
		std::abort();
	const char* argv[] = {"fuzz_gameinfo", "-game", "fuzzmod"};
	CommandLine()->CreateCmdLine(3, argv);
	std::atexit([] {
		std::error_code ignored;
		std::filesystem::remove_all(s_Root, ignored);
	});
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 16))
		return 0;
	std::vector<std::string> files(1);
	for (size_t i = 0; i < size; ++i)
	{
		if (data[i] == 0 && files.size() < 3)
			files.emplace_back();
		else
			files.back() += char(data[i]);
	}
	const char* const names[] = {"/game/fuzzmod/gameinfo.gi", "/game/fuzzmod/gameinfo_branchspecific.gi",
	                             "/game/basemod/gameinfo.gi"};
	for (size_t i = 0; i < 3; ++i)
		WriteOrRemove(s_Root + names[i], i < files.size() ? &files[i] : nullptr);

	CUtlString error;
	KeyValues* tree = LoadGameInfoFile("fuzzmod", &error);
	if (!tree)
	{
		if (error.IsEmpty())
			std::abort(); // a refusal always says why
		return 0;
	}
	tree->deleteThis();

	// The tree loads, so the frame's own load cannot end the process: run the whole file-system set-up.
	{
		CPlinth2AppSystemDict dict;
		if (dict.Init() && g_pFullFileSystem)
		{
			CBufferString paths;
			for (const char* id : {"GAME", "MOD", "CONTENT", "GAMEBIN", "DEFAULT_WRITE_PATH", "ADDONS"})
				g_pFullFileSystem->GetSearchPath(id, false, &paths, -1);
		}
	}
	return 0;
}
