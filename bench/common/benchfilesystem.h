// The file-system module of a benchmark, loaded from the build's binary folder (a benchmark need not run from beside
// the modules). False when it does not load.
#pragma once

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

inline bool StartBenchFileSystem(const char* binDir)
{
	const char* modules[] = {binDir};
	Plat_SetModuleSearchPaths(modules, 1);
	if (!g_pFullFileSystem)
		g_pFullFileSystem =
			static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	return g_pFullFileSystem != nullptr;
}
