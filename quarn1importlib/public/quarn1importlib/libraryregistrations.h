// What the units linked with the importer library register before main: the module's resource manifests and the
// memory pools of the compiled-map reader. The library's logging channels are in importlogging.h.
#pragma once

#include <plinth0/utlmemorypool.h>

struct ResourceManifestDesc_t;

// The program calls this once so that the linker keeps this unit, and with it the registrations its static
// initialisers make (a unit of a static library that nothing names is left out of the program).
void LinkImportLibraryRegistrations();

// The tool renderer's material manifest, built on first call (the argument is not used).
ResourceManifestDesc_t* BuildToolMaterialManifest(const char* unused = nullptr);

// The compiled-map reader's record pools, in the order they are created: 256 blocks of 40 bytes, 1024 of 12 bytes
// and 2048 of 4 bytes per blob.
enum CompiledMapPool_t
{
	COMPILED_MAP_POOL_40 = 0,
	COMPILED_MAP_POOL_12,
	COMPILED_MAP_POOL_4,
	COMPILED_MAP_POOL_COUNT
};
CUtlMemoryPool& GetCompiledMapPool(CompiledMapPool_t pool);
