// The path-trace material lookup's texture loading and the compressed sky loader on fuzzed compiled files, served
// by the resource-system stand-in from a scratch game folder. The first input byte picks the file's name among a
// few (so the resource system's remembered header sometimes disagrees with the file) and which loader runs; the rest
// is the file.
#include "../common/fuzzscratch.h"
#include <texturelib/lightsimservices.h>
#include <texturelib/pathtracematerials.h>
#include <texturelib/skytexture.h>

#include <bitmap/floatbitmap.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
std::string g_Root;

bool SetUp()
{
	LoggingSystem_PushLoggingState(false, true);
	g_Root = FuzzMakeTempFolder("lightsim");
	const char* modules[] = {QUARN_BIN_DIR};
	Plat_SetModuleSearchPaths(modules, 1);
	g_pFullFileSystem = static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	auto* resources = static_cast<ILightSimResourceSystem*>(
		Plat_LoadModuleInterface("resourcesystem", RESOURCESYSTEM_INTERFACE_VERSION));
	auto* mgr = static_cast<IRenderDeviceMgr*>(Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION));
	if (!g_pFullFileSystem || !resources || !mgr)
		return false;
	CreateInterfaceFn factory = mgr->CreateDevice(0, 0, 0);
	auto* device = factory ? static_cast<ILightSimRenderDevice*>(
								 static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)))
						   : nullptr;
	if (!device)
		return false;
	std::filesystem::create_directories(g_Root + "/game/materials");
	g_pFullFileSystem->AddSearchPath((g_Root + "/game").c_str(), "GAME");
	LightSimServices().m_pResourceSystem = resources;
	LightSimServices().m_pRenderDevice = device;
	return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_Ready = SetUp();
	if (!s_Ready || size < 1 || size > (1 << 20))
		return 0;
	const std::string name = "materials/fuzz" + std::to_string(data[0] & 7) + ".ztex";
	if (FILE* f = std::fopen((g_Root + "/game/" + name + "_c").c_str(), "wb"))
	{
		std::fwrite(data + 1, 1, size - 1, f);
		std::fclose(f);
	}
	if (data[0] & 0x80)
	{
		FloatBitMap_t sky;
		LoadCompressedSkyTexture(name.c_str(), (data[0] >> 3) & 7, &sky);
	}
	else
	{
		CPathTraceMaterialLookup lookup;
		const uint64 handle = LightSimServices().m_pResourceSystem->FindOrCreateResourceHandle(name.c_str());
		const int32 flags[] = {0x1, 0x2, 0x18, 0x27, 0x10, 0x20, 0x30, 0x8};
		lookup.AddTexture(handle, flags[(data[0] >> 3) & 7]);
	}
	return 0;
}
