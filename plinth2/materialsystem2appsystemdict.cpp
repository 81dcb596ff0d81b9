/*
 * Chooses and loads a render system module, adds the material systems on top of it and later
 * creates the render device. Init runs SetupMaterialSystem, which must succeed before
 * SetupRenderDevice, because the latter needs the device manager that came from the module.
 * Interfaces travel through factories: one publishes this dictionary as the device setup, the
 * other comes from the created device. The destructor releases the swap chain and then withdraws
 * both factories.
 */
#include <plinth2/materialsystem2appsystemdict.h>

#include <appframework/interfaces.h>
#include <plinth0/commandline.h>
#include <plinth0/gameinfo.h>
#include <plinth0/keyvalues.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth2/plinth2switches.h>

#include <cstring>
#include <strings.h>

namespace
{
// RenderDeviceSetupFactory has no object to work from, so it finds the current dictionary here.
// The latest SetupMaterialSystem call sets it.
IRenderDeviceSetup* s_pRenderDeviceSetup = nullptr;

// Looks the interface up on every call instead of caching it, since the connected device changes
// as systems connect. Callers treat null as no device.
IRenderDevice* ConnectedRenderDevice()
{
	return static_cast<IRenderDevice*>(*FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION));
}
} // namespace

RenderViewport_t MakeRenderViewport(int32 width, int32 height)
{
	RenderViewport_t viewport;
	viewport.m_nWidth = width;
	viewport.m_nHeight = height;
	return viewport;
}

float32 VideoModeAspectRatio(int32 width, int32 height)
{
	// The cast comes before the division to keep the fraction: 1920 by 1080 gives about 1.78. A
	// height of 0 returns the width itself, so 1920 by 0 gives 1920.
	return height == 0 ? float32(width) : float32(width) / float32(height);
}

void* CMaterialSystem2AppSystemDict::RenderDeviceSetupFactory(const char* name, int* status)
{
	if (name && strcasecmp(name, RENDER_DEVICE_SETUP_INTERFACE_VERSION) == 0)
	{
		if (status)
			*status = IFACE_OK;
		return s_pRenderDeviceSetup;
	}
	if (status)
		*status = IFACE_FAILED;
	return nullptr;
}

CMaterialSystem2AppSystemDict::CMaterialSystem2AppSystemDict() = default;

CMaterialSystem2AppSystemDict::~CMaterialSystem2AppSystemDict()
{
	// The swap chain goes first, while the device's factory is still registered.
	if (IRenderDevice* device = ConnectedRenderDevice())
	{
		if (m_hSwapChain)
			device->ReleaseSwapChain(m_hSwapChain);
		m_hSwapChain = nullptr;
	}
	if (m_pRenderDeviceFactory)
		RemoveFactory(m_pRenderDeviceFactory);
	if (m_bSetupFactoryAdded)
		RemoveFactory(RenderDeviceSetupFactory);
	// Another dictionary may have put itself here since, and its pointer must survive this
	// destructor.
	if (s_pRenderDeviceSetup == static_cast<IRenderDeviceSetup*>(this))
		s_pRenderDeviceSetup = nullptr;
}

bool CMaterialSystem2AppSystemDict::Init()
{
	if (!CPlinth2AppSystemDict::Init())
		return false;
	if (CommandLine()->HasParm(Plinth2Switch::kWindowSize))
		SetWindowSizeOverride(true);
	return SetupMaterialSystem();
}

bool CMaterialSystem2AppSystemDict::SetupMaterialSystem()
{
	HoldStartupManifests();
	// Published before any system is added, so that systems can already find the setup interface
	// while they connect.
	s_pRenderDeviceSetup = this;
	// Keeps a repeated call from registering the factory twice; the destructor removes it once.
	if (!m_bSetupFactoryAdded)
	{
		AddFactory(RenderDeviceSetupFactory);
		m_bSetupFactoryAdded = true;
	}

	// Failures are gathered in ok instead of returning early, so the startup manifests held above
	// are released on every path. After the first failure the remaining steps are skipped.
	bool ok = AddSystem("localize", "Localize_001", APPSYSTEM_FAIL_FATAL) != nullptr;
	ok = ok && ChooseRenderSystemModule();
	if (ok)
	{
		const AppSystemInfo_t systems[] = {{"materialsystem2", "ZMaterialSystem2_001"},
		                                   {"materialsystem2", "MaterialUtils_001"}};
		ok = AddSystems(2, systems);
	}
	ReleaseStartupManifests();
	return ok;
}

const char* CMaterialSystem2AppSystemDict::GetDefaultRenderSystemModule(bool isGame)
{
	// The only render system built for this platform is the empty one, so it is the default for every program;
	// the other names still load when such a module is installed beside the executable.
	(void)isGame;
	return "rendersystemempty.dll";
}

// Picks a name by falling priority: an explicit kRenderSystem value, kEmpty, the Vulkan switches
// or the VulkanOnly setting, kDx11, then the default. So kDx11 together with VulkanOnly still
// gives Vulkan. isDefault becomes true just when nothing asked for a particular module, which
// decides how ChooseRenderSystemModule treats a load failure.
const char* CMaterialSystem2AppSystemDict::ChooseRenderSystemModuleName(bool* isDefault) const
{
	ICommandLine* commandLine = CommandLine();
	char executable[4096] = {};
	Plat_GetExecutablePathUTF8(executable, sizeof(executable));
	// Just the file name is tested below, so a folder called "contentbuilder" in the path has no
	// effect. A path without '/' is used whole.
	const char* fileName = std::strrchr(executable, '/');
	fileName = fileName ? fileName + 1 : executable;
	const bool contentBuilder = std::strstr(fileName, "contentbuilder") != nullptr;
	const bool vulkanOnly = GetGameInfoBool("RenderSystem/VulkanOnly", false);

	if (isDefault)
		*isDefault = false;
	const char* chosen = commandLine->ParmValue(Plinth2Switch::kRenderSystem, nullptr);
	if (chosen && chosen[0])
		return chosen;
	// A content builder ignores kEmpty and goes on to the later choices.
	if (commandLine->HasParm(Plinth2Switch::kEmpty) && !contentBuilder)
		return "rendersystemempty.dll";
	if (commandLine->HasParm(Plinth2Switch::kVulkanSM6) || commandLine->HasParm(Plinth2Switch::kVulkan) || vulkanOnly)
		return "rendersystemvulkan.dll";
	if (commandLine->HasParm(Plinth2Switch::kDx11))
		return "rendersystemdx11.dll";
	if (isDefault)
		*isDefault = true;
	return GetDefaultRenderSystemModule(IsGame());
}

bool CMaterialSystem2AppSystemDict::ChooseRenderSystemModule()
{
	bool isDefault = false;
	CUtlString moduleName(ChooseRenderSystemModuleName(&isDefault));
	const char* defaultName = GetDefaultRenderSystemModule(IsGame());

	// A module that was asked for and does not load gets a warning and is replaced by the default.
	// If the default itself does not load, nothing is left to fall back on and the error is fatal.
	PlatModule_t module = Plat_LoadModule(moduleName.Get(), nullptr, false);
	if (!module)
	{
		if (isDefault)
			Plat_FatalError("Failed to load %s, which is the default rendersystem and should not fail to load. Please "
			                "verify the game install in Calder.\n",
			                moduleName.Get());
		if (strcasecmp(moduleName.Get(), "rendersystemvulkan.dll") == 0)
			LoggingSystem_Log(LOG_GENERAL, LS_WARNING,
			                  "Failed to load rendersystemvulkan.dll. Likely missing Vulkan loader (vulkan-1.dll) that "
			                  "is installed by drivers supporting Vulkan.  Falling back to the default rendersystem "
			                  "%s.\n",
			                  defaultName);
		else
			LoggingSystem_Log(LOG_GENERAL, LS_WARNING,
			                  "Failed to load %s. Your launch options or video config may be incorrect or "
			                  "out-of-date.  Falling back to the default rendersystem %s.\n",
			                  moduleName.Get(), defaultName);
		moduleName.Set(defaultName);
		module = Plat_LoadModule(moduleName.Get(), nullptr, false);
		if (!module)
			Plat_FatalError("Failed to load %s, which is the default rendersystem and should not fail to load. Please "
			                "verify the game install in Calder.\n",
			                moduleName.Get());
	}
	// Records the module really loaded, which after a fallback is the default and not the
	// requested one.
	m_RenderSystemModule = moduleName;

	AddSystemFromModule(module, RENDER_DEVICE_MGR_INTERFACE_VERSION, APPSYSTEM_FAIL_FATAL);
	AddSystemFromModule(module, RENDER_UTILS_INTERFACE_VERSION, APPSYSTEM_FAIL_FATAL);
	// Success is judged by whether a render device interface is now connected, not by the results
	// of the two calls above.
	if (ConnectedRenderDevice())
		return true;
	Warning("Unable to create render device for %s!\n", moduleName.Get());
	return false;
}

bool CMaterialSystem2AppSystemDict::SetupRenderDevice()
{
	ICommandLine* commandLine = CommandLine();
	auto* manager = static_cast<IRenderDeviceMgr*>(FindSystem(RENDER_DEVICE_MGR_INTERFACE_VERSION));
	// Null when no render system module has supplied a device manager yet.
	if (!manager)
		return false;

	int adapter = 0;
	uint32 flags = 0;
	// Software rendering skips the adapter count and any kAdapter value; adapter stays 0.
	if (commandLine->HasParm(Plinth2Switch::kSoftwareRasterizer))
	{
		flags |= RENDER_DEVICE_SOFTWARE_RASTERIZER;
	}
	else
	{
		const int adapterCount = manager->GetAdapterCount();
		if (commandLine->HasParm(Plinth2Switch::kAdapter))
		{
			adapter = commandLine->ParmValueInt(Plinth2Switch::kAdapter, 0);
			// Adapters count from 0, so with two of them 1 is accepted and 2 is refused. With
			// none, even kAdapter 0 fails here: the software fallback below applies only when no
			// adapter was named.
			if (adapter >= adapterCount)
			{
				static const LoggingChannelID_t s_VRChannel = LoggingSystem_RegisterLoggingChannel("VR");
				LoggingSystem_Log(s_VRChannel, LS_WARNING, Color(255, 255, 0, 255),
				                  "Specified too high an adapter number on the command line (%d/%d)!\n", adapter,
				                  adapterCount);
				return false;
			}
		}
		else if (adapterCount == 0)
		{
			LoggingSystem_Log(LOG_GENERAL, LS_WARNING,
			                  "No display adapters found. Falling back to software rasterizer. (nAdapterCount=%d, "
			                  "nAdapter=%d)\n",
			                  0, 0);
			flags |= RENDER_DEVICE_SOFTWARE_RASTERIZER;
		}
	}

	KeyValues* gameInfo = GetGameInfo();
	if (gameInfo && gameInfo->GetInt("MaterialSystem2/ResizableWindow", 0) != 0)
		flags |= RENDER_DEVICE_RESIZABLE_WINDOW;
	if (GetApplication() && GetApplication()->IsInToolsMode())
		flags |= RENDER_DEVICE_TOOLS_MODE;

	int shaderModel = commandLine->ParmValueInt(Plinth2Switch::kShaderModel, 111);
	// Any one of these four requests overrides the number given with kShaderModel; a value of 111
	// there still ends up as 120.
	if (GetGameInfoBool("RenderSystem/VulkanRequireSM6", false) || commandLine->HasParm(Plinth2Switch::kRequestSM6) ||
	    GetGameInfoBool("RenderSystem/VulkanRequestSM6", false) || commandLine->HasParm(Plinth2Switch::kVulkanSM6))
		shaderModel = 120;

	CreateInterfaceFn factory = manager->CreateDevice(adapter, flags, shaderModel);
	if (!factory)
	{
		Warning("Unable to set mode!\n");
		return false;
	}
	// Remembered so that the destructor can remove this factory again.
	m_pRenderDeviceFactory = factory;
	AddFactory(factory);
	// Systems added earlier connected before this factory existed, so they must look up the device
	// and hardware config again. The factory has to be added first, or the lookup would not reach
	// the new device.
	ReconnectSystems(RENDER_DEVICE_INTERFACE_VERSION);
	ReconnectSystems(RENDER_HARDWARE_CONFIG_INTERFACE_VERSION);
	return true;
}
