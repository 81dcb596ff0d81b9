// A scratch old mod and new mod wired to the importer's search paths, made once per fuzzing process and removed at
// its exit: old/game/quarn1mod is IMPORT_GAME, new/game/quarn2mod is GAME and EXPORT_GAME, new/content/quarn2mod
// is EXPORT_CONTENT. Nothing reaches the console.
#pragma once

#include "../common/fuzzscratch.h"
#include "textfileimportmap.h"

#include <p4lib/ip4.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace importfuzz
{
inline std::string& Root()
{
	static std::string s_Root;
	return s_Root;
}

inline std::string Path(const std::string& relative)
{
	return Root() + "/" + relative;
}

inline void Write(const std::string& relative, const char* data, std::size_t size)
{
	const std::filesystem::path path(Path(relative));
	std::filesystem::create_directories(path.parent_path());
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(data, std::streamsize(size));
}

inline void Write(const std::string& relative, const std::string& text)
{
	Write(relative, text.data(), text.size());
}

// The old file's full path as the driver hands it over: backslashes throughout.
inline std::string OldPath(const std::string& relative)
{
	std::string path = Path("old/game/quarn1mod/" + relative);
	for (char& c : path)
		c = c == '/' ? '\\' : c;
	return path;
}

// Every cache a converter may fill: emptied before each input so that no input is skipped as already converted.
inline void ClearCaches()
{
	for (CImportedFileCache* cache : {&GetScriptCache(), &GetGameSoundCache(), &GetCurrentResults(),
	                                  &GetCloseCaptionCache(), &GetIntegCache(), &GetSoundCache(),
	                                  &GetCustomFontCache()})
		cache->Clear();
}

// False when the file-system module cannot be loaded (the target then has nothing to run on). With box, the trees lie
// one folder below the process's scratch folder, so that a file written beside them is seen there.
inline bool SetUp(const char* box = nullptr)
{
	LoggingSystem_PushLoggingState(false, true);
	Root() = FuzzMakeTempFolder("quarn1import");
	if (box)
		Root() += std::string("/") + box;
	const char* modules[] = {QUARN_BIN_DIR};
	Plat_SetModuleSearchPaths(modules, 1);
	g_pFullFileSystem =
		static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
		return false;
	g_pP4 = nullptr; // files are written plainly, without a depot
	ResetImportSettings();
	SetVerbose(false);
	const char* const folders[][2] = {
		{"old/game/quarn1mod", "IMPORT_GAME"},       {"old/content/quarn1mod", "IMPORT_CONTENT"},
		{"new/game/quarn2mod", "GAME"},              {"new/game/quarn2mod", "EXPORT_GAME"},
		{"new/content/quarn2mod", "EXPORT_CONTENT"},
	};
	for (const auto& folder : folders)
	{
		std::filesystem::create_directories(Path(folder[0]));
		g_pFullFileSystem->AddSearchPath(Path(folder[0]).c_str(), folder[1], PATH_ADD_TO_TAIL);
	}
	SetQuarn2ModName("quarn2mod");
	DispatchContext_t context;
	context.m_pNewModName = "quarn2mod";
	context.m_pOldModName = "quarn1mod";
	SetProcessDispatchContext(context);
	return true;
}
} // namespace importfuzz
