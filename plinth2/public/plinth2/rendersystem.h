// The render system as the frame sees it: the device manager a render-system module exports, the device it makes,
// and the contexts drawing code opens on that device. Interfaces only; a render-system module implements them.
#pragma once

#include <plinth0/appsystem.h>
#include <plinth0/interface.h>
#include <plinth0/platform.h>

#define RENDER_DEVICE_MGR_INTERFACE_VERSION "RenderDeviceMgr001"
#define RENDER_UTILS_INTERFACE_VERSION "RenderUtils_001"
#define RENDER_DEVICE_INTERFACE_VERSION "RenderDevice003"
#define RENDER_HARDWARE_CONFIG_INTERFACE_VERSION "RenderHardwareConfig002"
#define RENDER_DEVICE_SETUP_INTERFACE_VERSION "ZRenderDeviceSetupV001"

// Device flags handed to IRenderDeviceMgr::CreateDevice.
enum RenderDeviceFlags_t
{
	RENDER_DEVICE_RESIZABLE_WINDOW = 1,
	RENDER_DEVICE_SOFTWARE_RASTERIZER = 2,
	RENDER_DEVICE_TOOLS_MODE = 4,
};

using SwapChainHandle_t = void*;

// What a drawing pass renders into; the caller's, and it must outlive the context's creation.
struct RenderContextSetup_t
{
	void* m_pRenderTarget = nullptr;
	uint32 m_nFlags = 0;
};

class IRenderContext
{
public:
	virtual void BeginRendering(const RenderContextSetup_t* setup) = 0;
	virtual void EndRendering() = 0;

protected:
	virtual ~IRenderContext() = default;
};

class IRenderDevice
{
public:
	// Null when the device cannot make a context of that kind.
	virtual IRenderContext* CreateRenderContext(int kind, uint32 flags, const RenderContextSetup_t* setup) = 0;
	virtual void ReleaseRenderContext(IRenderContext* context) = 0;
	// Such as "ps_5_0".
	virtual const char* GetShaderModelText() = 0;
	// Non-zero when the device has the capability named by the token.
	virtual int QueryCapability(uint32 token) = 0;
	virtual void ReleaseSwapChain(SwapChainHandle_t swapChain) = 0;

protected:
	virtual ~IRenderDevice() = default;
};

class IRenderHardwareConfig
{
public:
	virtual bool HasCapability(int capability) = 0;

protected:
	virtual ~IRenderHardwareConfig() = default;
};

// Made by the render-system module; while it initialises it looks up "ZRenderDeviceSetupV001" through the
// factory it was connected with and asks that object to set the device up.
class IRenderDeviceMgr : public IAppSystem
{
public:
	virtual int GetAdapterCount() = 0;
	// The factory of the new device's interfaces ("RenderDevice003", "RenderHardwareConfig002"), or null.
	virtual CreateInterfaceFn CreateDevice(int adapter, uint32 flags, int shaderModel) = 0;
	// What the last CreateDevice was asked for (diagnostics and tests); -1 before any.
	virtual int GetLastAdapter() = 0;
	virtual uint32 GetLastDeviceFlags() = 0;
	virtual int GetLastShaderModel() = 0;
};

// The one operation the render-device manager calls back.
class IRenderDeviceSetup
{
public:
	virtual bool SetupRenderDevice() = 0;

protected:
	~IRenderDeviceSetup() = default;
};
