// The file-system module of a fuzz target, loaded once from the build's binary folder (the targets do not run from
// beside the modules). False when it does not load.
#pragma once

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

inline bool StartFuzzFileSystem(const char* binDir)
{
	const char* modules[] = {binDir};
	Plat_SetModuleSearchPaths(modules, 1);
	if (!g_pFullFileSystem)
		g_pFullFileSystem =
			static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	return g_pFullFileSystem != nullptr;
}
