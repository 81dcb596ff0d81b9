// Loadable modules: lib<name>.so found beside the executable, in named folders or by the loader, and their exports.
#pragma once

#include <plinth0/platform.h>

using PlatModule_t = void*;
typedef void* (*CreateInterfaceFn)(const char* version, int* returnCode);

// Folders searched after the executable's folder and before the dynamic loader's own path.
PLINTH0_API void Plat_SetModuleSearchPaths(const char* const* folders, int count);
// Loads lib<name>.so (a ".dll" or ".so" extension is replaced; a "lib" prefix is not doubled). On failure returns
// null, stores an errno value in *error and warns unless quiet.
PLINTH0_API PlatModule_t Plat_LoadModule(const char* name, int* error = nullptr, bool quiet = false);
// dlopen of exactly that path (separators fixed); returns 0 or an errno value.
PLINTH0_API int Plat_LoadModuleRaw(const char* path, PlatModule_t* outHandle, int flags = -1, bool quiet = false);
PLINTH0_API CreateInterfaceFn Plat_GetModuleInterfaceFactory(PlatModule_t module, int* error = nullptr);
// Loads the module (kept loaded) and asks its factory for the interface of that version; null when any step fails.
PLINTH0_API void* Plat_LoadModuleInterface(const char* moduleName, const char* version, bool quiet = false);
PLINTH0_API void* Plat_GetModuleProcAddress(PlatModule_t module, const char* name);
PLINTH0_API void Plat_UnloadModule(PlatModule_t module);
// Records the handle; nothing else needs doing on Linux.
PLINTH0_API void Plat_RegisterModule(PlatModule_t module);

// Full path of the executable (/proc/self/exe).
PLINTH0_API const char* Plat_GetModuleFilename();
PLINTH0_API bool Plat_GetExecutablePathUTF8(char* out, int outSize);
// Folder of the executable, without trailing separator.
PLINTH0_API bool Plat_GetExecutableDirectory(char* out, int outSize);
