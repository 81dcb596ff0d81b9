// "scripts/population.txt" (even first byte) or "navplace.db" (odd) read into a place-name table, which then
// resolves the place block of a navigation file made of the same bytes.
#include "../common/fuzzscratch.h"
#include <navlib/navfilereader.h>
#include <navlib/navplaces.h>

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
	static const std::string s_Folder = FuzzScratchFolder("navplaces", {"scripts"});
	return s_Folder;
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
	if (size < 1 || size > (1 << 18))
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
	const bool bPopulation = (data[0] & 1) == 0;
	const std::string population = Folder() + "/scripts/population.txt";
	const std::string navplace = Folder() + "/navplace.db";
	std::remove(population.c_str());
	std::remove(navplace.c_str());
	if (FILE* file = std::fopen((bPopulation ? population : navplace).c_str(), "wb"))
	{
		std::fwrite(data + 1, 1, size - 1, file);
		std::fclose(file);
	}
	NavPlaceNameTable_t table;
	LoadPlaceNames(table, true);
	for (uint32 i = 0; i < table.m_nCount; ++i)
	{
		if (!table.m_ppNames[i] || (!bPopulation && std::strlen(table.m_ppNames[i]) > 127))
			std::abort();
	}
	NavPlaceDirectory_t directory;
	CNavFileReader reader(data + 1, uint32(size - 1));
	if (LoadPlaceDirectory(directory, table, reader, 12))
	{
		for (int32 place : directory.m_Places)
			if (place < 1 || uint32(place) > table.m_nCount)
				std::abort();
	}
	return 0;
}
