// Hull and preset data files (the input split at its first zero byte) chosen from by preset and by override path.
#include "../common/fuzzscratch.h"
#include <navlib/navhullrecords.h>
#include <navlib/navhulls.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <cstdio>
#include <plinth0/logging.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace
{
const std::string& Folder()
{
	static const std::string s_Folder = FuzzScratchFolder("navhulls", {"scripts"});
	return s_Folder;
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size)
{
	FILE* file = std::fopen((Folder() + "/" + name).c_str(), "wb");
	if (!file)
		std::abort();
	std::fwrite(data, 1, size, file);
	std::fclose(file);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Nothing the inputs make the library say is of interest here, and printing it would take most of the time.
	static const bool s_bQuiet = [] {
		LoggingSystem_PushLoggingState(false, true);
		return true;
	}();
	(void)s_bQuiet;
	if (size > (1 << 18))
		return 0;
	static const bool s_bReady = [] {
		const char* modules[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(modules, 1);
		g_pFullFileSystem =
			static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		if (g_pFullFileSystem)
			g_pFullFileSystem->AddSearchPath(Folder().c_str(), "GAME");
		return g_pFullFileSystem != nullptr;
	}();
	if (!s_bReady)
		std::abort();
	const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
	const size_t first = split ? size_t(split - data) : size;
	WriteFile("scripts/nav_hulls.zdata", data, first);
	WriteFile("scripts/nav_hulls_presets.zdata", split ? split + 1 : data, split ? size - first - 1 : 0);
	// A fresh set of resources per input: they keep what they loaded.
	CNavDataFileResources resources;
	SetNavDataFileResources(&resources);
	CUtlVector<NavGenHull_t> explicitHulls;
	explicitHulls.AddToTail(NavGenHull_t());
	for (const char* preset : {"default", "mixed", "MIXED", ""})
	{
		CNavGenParams params;
		params.m_bUseProjectDefaults = preset[0] == 'M';
		SelectHulls(params, preset, CUtlString("scripts/nav_hulls.zdata"), explicitHulls);
		if (params.m_Hulls.Count() > int(size) + 1)
			std::abort();
	}
	SetNavDataFileResources(nullptr);
	return 0;
}
