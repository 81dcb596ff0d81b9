// The dictionary of programs that need the renderer: the level-2 dictionary plus the localizer, a render system,
// the material system and the render device. This is the console form: no window, no swap chain, no prompts.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth2/plinth2appsystemdict.h>
#include <plinth2/rendersystem.h>

// A viewport record: 1, two zeros, width and height, then the depth range 0 to 1.
struct RenderViewport_t
{
	int32 m_nVersion = 1;
	int32 m_nTopLeftX = 0;
	int32 m_nTopLeftY = 0;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	float32 m_flMinZ = 0.0f;
	float32 m_flMaxZ = 1.0f;
};
RenderViewport_t MakeRenderViewport(int32 width, int32 height);
// The ratio handed to window creation: width / height, or width alone when height is 0.
float32 VideoModeAspectRatio(int32 width, int32 height);

class CMaterialSystem2AppSystemDict : public CPlinth2AppSystemDict, public IRenderDeviceSetup
{
public:
	CMaterialSystem2AppSystemDict();
	~CMaterialSystem2AppSystemDict() override;

	bool Init() override;
	bool SetupMaterialSystem();
	bool SetupRenderDevice() override;

	// The render-system module by the switches, the gameinfo and the default; "" before the choice.
	const char* ChooseRenderSystemModuleName(bool* isDefault) const;
	bool ChooseRenderSystemModule();
	static const char* GetDefaultRenderSystemModule(bool isGame);

	void SetAppName(const char* name) { m_AppName.Set(name ? name : ""); }
	const CUtlString& GetAppName() const { return m_AppName; }
	CreateInterfaceFn GetRenderDeviceFactory() const { return m_pRenderDeviceFactory; }
	const CUtlString& GetRenderSystemModuleName() const { return m_RenderSystemModule; }

	// "ZRenderDeviceSetupV001" (case-blind) gives the set-up object published last; anything else status 1.
	static void* RenderDeviceSetupFactory(const char* name, int* status);

private:
	SwapChainHandle_t m_hSwapChain = nullptr;
	CreateInterfaceFn m_pRenderDeviceFactory = nullptr;
	CUtlString m_AppName;
	CUtlString m_RenderSystemModule;
	bool m_bSetupFactoryAdded = false;
};
