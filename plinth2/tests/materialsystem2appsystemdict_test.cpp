/*
 * Checks how the material system dictionary picks its render system module, falls back when one
 * will not load, and creates a render device. The command line and the gameinfo steer these
 * choices, so tests set the switches first and then run either the whole start-up or a single step
 * of it. Device creation is tested with a fake device manager that records the adapter, flags and
 * shader model it is asked for. Short tests of the setup factory and the viewport helpers close
 * the file.
 */
#include <plinth2/materialsystem2appsystemdict.h>

#include <appframework/interfaces.h>
#include <plinth0/keyvalues.h>

#include "plinth2testsupport.h"

using plinth2test::CapturedLog;
using plinth2test::ScratchRoot;
using plinth2test::SetCommandLine;

namespace
{
class MaterialSystemDictTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_Root.UseGameDirectories({"game"});
		m_Root.Write("game/mymod/gameinfo.gi", "GameInfo { FileSystem { SearchPaths { game mymod } } "
		                                       "MaterialSystem2 { ResizableWindow 1 } }");
		m_Root.MakeDir("content");
	}
	// The command line is shared by the whole process, so switches left here would reach the next
	// test.
	void TearDown() override { SetCommandLine({}); }

	ScratchRoot m_Root;
};

// A render-device manager whose adapter count the test sets.
class CFakeDeviceMgr final : public CBaseAppSystem<IRenderDeviceMgr>
{
public:
	int GetAdapterCount() override { return m_nAdapters; }
	CreateInterfaceFn CreateDevice(int adapter, uint32 flags, int shaderModel) override
	{
		m_nLastAdapter = adapter;
		m_nLastFlags = flags;
		m_nLastShaderModel = shaderModel;
		++m_nCreated;
		// The call is recorded before the failure is decided, so m_nCreated counts failed attempts
		// too; a null factory is how failure is reported.
		return m_bFail ? nullptr : FakeDeviceFactory;
	}
	int GetLastAdapter() override { return m_nLastAdapter; }
	uint32 GetLastDeviceFlags() override { return m_nLastFlags; }
	int GetLastShaderModel() override { return m_nLastShaderModel; }

	static void* FakeDeviceFactory(const char*, int* status)
	{
		if (status)
			*status = IFACE_FAILED;
		return nullptr;
	}

	int m_nAdapters = 1;
	bool m_bFail = false;
	int m_nCreated = 0;
	int m_nLastAdapter = -1;
	uint32 m_nLastFlags = 0;
	int m_nLastShaderModel = -1;
};
} // namespace

TEST_F(MaterialSystemDictTest, StartsWithTheEmptyRenderSystemAndADevice)
{
	SetCommandLine({"-game", "mymod", "-windowsize"});
	CMaterialSystem2AppSystemDict dict;
	ASSERT_TRUE(dict.Init());
	EXPECT_STREQ(dict.GetRenderSystemModuleName().Get(), "rendersystemempty.dll");
	// FindInterfaceGlobal gives the address of the global that holds the interface, hence the
	// extra dereference.
	EXPECT_NE(*FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION), nullptr);
	EXPECT_NE(*FindInterfaceGlobal(RENDER_HARDWARE_CONFIG_INTERFACE_VERSION), nullptr);
	EXPECT_NE(dict.GetRenderDeviceFactory(), nullptr);
	EXPECT_NE(dict.FindSystem("Localize_001"), nullptr);
	EXPECT_NE(dict.FindSystem("ZMaterialSystem2_001"), nullptr);
	EXPECT_NE(dict.FindSystem("MaterialUtils_001"), nullptr);
	EXPECT_NE(dict.GetWindowSizeOverride(), nullptr);

	auto* manager = static_cast<IRenderDeviceMgr*>(dict.FindSystem(RENDER_DEVICE_MGR_INTERFACE_VERSION));
	ASSERT_NE(manager, nullptr);
	// The gameinfo asks for a resizable window; no switch changes the shader model.
	EXPECT_EQ(manager->GetLastDeviceFlags(), uint32(RENDER_DEVICE_RESIZABLE_WINDOW));
	EXPECT_EQ(manager->GetLastAdapter(), 0);
	EXPECT_EQ(manager->GetLastShaderModel(), 111);
	EXPECT_FALSE(dict.AreStartupManifestsPending());
}

TEST_F(MaterialSystemDictTest, TheRenderSystemFollowsTheSwitchesInRuleOrder)
{
	struct Case
	{
		std::vector<std::string> m_Switches;
		const char* m_pExpected;
		bool m_bDefault;
	};
	// The rules decide, not the position on the command line: "-vulkan" wins although "-dx11"
	// stands before it. Asking for the empty system by switch gives the default's module name but
	// does not count as the default.
	const Case cases[] = {
	    {{}, "rendersystemempty.dll", true},
	    {{"-rendersystem", "rendersystemcustom"}, "rendersystemcustom", false},
	    {{"-empty", "-dx11"}, "rendersystemempty.dll", false},
	    {{"-dx11", "-vulkan"}, "rendersystemvulkan.dll", false},
	    {{"-vulkan_sm6"}, "rendersystemvulkan.dll", false},
	    {{"-dx11"}, "rendersystemdx11.dll", false},
	};
	for (const Case& c : cases)
	{
		SetCommandLine(c.m_Switches);
		CMaterialSystem2AppSystemDict dict;
		// Starts with the wrong answer, so the check fails if the call leaves the flag unwritten.
		bool isDefault = !c.m_bDefault;
		EXPECT_STREQ(dict.ChooseRenderSystemModuleName(&isDefault), c.m_pExpected);
		EXPECT_EQ(isDefault, c.m_bDefault) << c.m_pExpected;
	}

	// The gameinfo can insist on the other system.
	KeyValues* gameInfo = new KeyValues("GameInfo");
	gameInfo->FindKey("RenderSystem", true)->SetInt("VulkanOnly", 1);
	// The gameinfo pointer is global, so the old one is kept and put back before this tree is
	// deleted; otherwise later code could read freed memory.
	KeyValues* saved = Plat_GetGameInfoKeyValues();
	Plat_SetGameInfoKeyValues(gameInfo);
	SetCommandLine({"-dx11"});
	{
		CMaterialSystem2AppSystemDict dict;
		EXPECT_STREQ(dict.ChooseRenderSystemModuleName(nullptr), "rendersystemvulkan.dll");
	}
	Plat_SetGameInfoKeyValues(saved);
	gameInfo->deleteThis();
}

TEST_F(MaterialSystemDictTest, AMissingRenderSystemFallsBackToTheDefaultWithAWarning)
{
	// This test depends on neither the Vulkan nor the DX11 module being loadable where it runs.
	SetCommandLine({"-game", "mymod", "-vulkan"});
	CMaterialSystem2AppSystemDict dict;
	CapturedLog log;
	ASSERT_TRUE(dict.Init());
	EXPECT_TRUE(log.Contains("Failed to load rendersystemvulkan.dll. Likely missing Vulkan loader (vulkan-1.dll) that "
	                         "is installed by drivers supporting Vulkan.  Falling back to the default rendersystem "
	                         "rendersystemempty.dll.\n"));
	EXPECT_STREQ(dict.GetRenderSystemModuleName().Get(), "rendersystemempty.dll");

	SetCommandLine({"-game", "mymod", "-dx11"});
	CapturedLog log2;
	EXPECT_TRUE(dict.ChooseRenderSystemModule());
	EXPECT_TRUE(log2.Contains("Failed to load rendersystemdx11.dll. Your launch options or video config may be "
	                          "incorrect or out-of-date.  Falling back to the default rendersystem "
	                          "rendersystemempty.dll.\n"));
}

TEST_F(MaterialSystemDictTest, DeviceSetUpChecksTheAdapterAndPicksFlagsAndShaderModel)
{
	CMaterialSystem2AppSystemDict dict;
	// The qualified call skips the derived class's Init, so the fake can be registered as the
	// device manager and a single step run without the full start-up.
	ASSERT_TRUE(dict.CAppSystemDict::Init());
	CFakeDeviceMgr manager;
	ASSERT_NE(dict.AddSystemObject(&manager, RENDER_DEVICE_MGR_INTERFACE_VERSION), nullptr);

	// Adapter number too high: the yellow message on the "VR" channel, no device.
	manager.m_nAdapters = 2;
	// Adapters count from 0, so with two of them 1 is the highest number and 2 is refused.
	SetCommandLine({"-adapter", "2"});
	{
		CapturedLog log;
		EXPECT_FALSE(dict.SetupRenderDevice());
		const int index = log.IndexOf("Specified too high an adapter number on the command line (2/2)!\n");
		ASSERT_GE(index, 0);
		EXPECT_EQ(log.m_Channels[index], LoggingSystem_FindChannel("VR"));
		EXPECT_EQ(log.m_Colors[index].r(), 255);
		EXPECT_EQ(log.m_Colors[index].g(), 255);
		EXPECT_EQ(log.m_Colors[index].b(), 0);
		EXPECT_EQ(manager.m_nCreated, 0);
	}

	// No adapters and no switch: the software rasterizer.
	manager.m_nAdapters = 0;
	SetCommandLine({"-sm6"});
	{
		CapturedLog log;
		// With a count of 0 even adapter 0 is out of range, but without a switch this becomes a
		// software device and not an error.
		EXPECT_TRUE(dict.SetupRenderDevice());
		EXPECT_TRUE(log.Contains("No display adapters found. Falling back to software rasterizer. (nAdapterCount=0, "
		                         "nAdapter=0)\n"));
		EXPECT_EQ(manager.m_nLastFlags, uint32(RENDER_DEVICE_SOFTWARE_RASTERIZER));
		EXPECT_EQ(manager.m_nLastShaderModel, 120);
	}

	struct Case
	{
		std::vector<std::string> m_Switches;
		int m_nAdapters;
		int m_nAdapter;
		uint32 m_nFlags;
		int m_nShaderModel;
	};
	// A software rasterizer request ignores the adapter number: 9 of 2 gives adapter 0 and no
	// error. "-vulkan_sm6" beats an explicit shader model, so 95 becomes 120.
	const Case cases[] = {
	    {{"-adapter", "1"}, 2, 1, 0, 111},
	    {{"-softwarerasterizer", "-adapter", "9"}, 2, 0, RENDER_DEVICE_SOFTWARE_RASTERIZER, 111},
	    {{"-shadermodel", "95"}, 1, 0, 0, 95},
	    {{"-shadermodel", "95", "-vulkan_sm6"}, 1, 0, 0, 120},
	};
	for (const Case& c : cases)
	{
		manager.m_nAdapters = c.m_nAdapters;
		// The first switch labels the checks below, so a case here needs at least one.
		SetCommandLine(c.m_Switches);
		EXPECT_TRUE(dict.SetupRenderDevice()) << c.m_Switches[0];
		EXPECT_EQ(manager.m_nLastAdapter, c.m_nAdapter) << c.m_Switches[0];
		EXPECT_EQ(manager.m_nLastFlags, c.m_nFlags) << c.m_Switches[0];
		EXPECT_EQ(manager.m_nLastShaderModel, c.m_nShaderModel) << c.m_Switches[0];
	}

	// The last case left one adapter, so the adapter check passes and the failure comes from
	// device creation itself.
	manager.m_bFail = true;
	SetCommandLine({});
	CapturedLog log;
	EXPECT_FALSE(dict.SetupRenderDevice());
	EXPECT_TRUE(log.Contains("Unable to set mode!\n"));
	// The fake is declared after the dictionary and dies before it, so it must be taken out first.
	dict.RemoveSystem(&manager);
}

TEST(RenderDeviceSetupFactoryTest, AnswersOnlyTheSetUpInterface)
{
	CMaterialSystem2AppSystemDict dict;
	ASSERT_TRUE(dict.CAppSystemDict::Init());
	ASSERT_TRUE(dict.SetupMaterialSystem());
	int status = -1;
	void* answer = CMaterialSystem2AppSystemDict::RenderDeviceSetupFactory("zrenderdevicesetupv001", &status);
	EXPECT_EQ(status, IFACE_OK);
	// The cast picks the address of the interface part inside the dictionary, which can differ
	// from the address of the object itself.
	EXPECT_EQ(answer, static_cast<IRenderDeviceSetup*>(&dict));
	EXPECT_EQ(CMaterialSystem2AppSystemDict::RenderDeviceSetupFactory("RenderDevice003", &status), nullptr);
	EXPECT_EQ(status, IFACE_FAILED);
}

TEST(RenderViewportTest, ViewportAndAspectRatio)
{
	const RenderViewport_t viewport = MakeRenderViewport(640, 480);
	EXPECT_EQ(viewport.m_nVersion, 1);
	EXPECT_EQ(viewport.m_nTopLeftX, 0);
	EXPECT_EQ(viewport.m_nTopLeftY, 0);
	EXPECT_EQ(viewport.m_nWidth, 640);
	EXPECT_EQ(viewport.m_nHeight, 480);
	EXPECT_EQ(viewport.m_flMinZ, 0.0f);
	EXPECT_EQ(viewport.m_flMaxZ, 1.0f);
	EXPECT_EQ(VideoModeAspectRatio(1920, 1080), 1920.0f / 1080.0f);
	// A zero height gives the width itself and not a division by zero: 800 by 0 is 800.
	EXPECT_EQ(VideoModeAspectRatio(800, 0), 800.0f);
}
