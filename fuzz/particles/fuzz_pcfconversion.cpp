// Keyvalues2 DMX bytes as an old particle file ("pcf" format, version 2 so no converter runs), converted whole: every
// definition through the attribute, operator and custom-importer conversion and written as KeyValues3 text.
#include "../common/fuzzscratch.h"
#include "dmxfuzzmodel.h"

#include <pcf_to_quarn2/pcf_to_quarn2.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <quarn1importlib/nameremaptable.h>
#include <quarn1importlib/particlematerials.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
// Set once by SetUp; every input then reuses the same folder tree.
std::string s_Root;

// The order matters: the module path is set before the filesystem loads, and the remap tables come
// last because they are looked up through the EXPORT_CONTENT path added just before.
bool SetUp()
{
	s_Root = FuzzMakeTempFolder("pcfconversion");
	const char* modules[] = {QUARN_BIN_DIR};
	Plat_SetModuleSearchPaths(modules, 1);
	g_pFullFileSystem =
	    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
		return false;
	std::filesystem::create_directories(s_Root + "/game/mod/particles");
	std::filesystem::create_directories(s_Root + "/content/mod");
	g_pFullFileSystem->AddSearchPath((s_Root + "/game/mod").c_str(), "IMPORT_GAME", PATH_ADD_TO_TAIL);
	g_pFullFileSystem->AddSearchPath((s_Root + "/content/mod").c_str(), "EXPORT_CONTENT", PATH_ADD_TO_TAIL);
	LoadNameRemapTables("EXPORT_CONTENT");
	return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// Set up on the first call only. If the filesystem module did not load, this and every later
	// input returns at once.
	static const bool s_bReady = SetUp();
	if (!s_bReady || size > (1 << 16))
		return 0;
	CFuzzDataModel model;
	const std::string path = s_Root + "/game/mod/particles/fuzz.pcf";
	{
		// The inner block closes the stream, so the whole file is written out before the import
		// opens it by path. Truncating keeps the tail of a longer earlier input out.
		std::ofstream out(path, std::ios::binary | std::ios::trunc);
		const char header[] = "<!-- dmx encoding keyvalues2 1 format pcf 2 -->\n";
		// The terminating zero is left out: the array holds 49 bytes and 48 are written.
		out.write(header, sizeof(header) - 1);
		out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
	}
	ImportPCFFile(path.c_str(), (s_Root + "/content/mod").c_str(), nullptr, nullptr, 0, AddParticleRemapEntry);
	ClearParticleImportWarnings();
	return 0;
}
