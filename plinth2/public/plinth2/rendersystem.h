// The render system as the frame sees it: the device manager a render-system module exports, the device it makes,
// and the contexts drawing code opens on that device. Interfaces only; a render-system module implements them.
// The resource operations have bodies that answer "nothing" so that devices which only make contexts (test
// doubles, minimal modules) need not spell them out.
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

// Texel formats are those of the image library (bitmap/imageformat.h); callers that name one include it.
enum ImageFormat : int32;

// Device resources are named by handles; 0 names none. A device never hands the same handle out twice, so a
// stale handle cannot reach a newer resource.
using RenderTextureHandle_t = uint32;
constexpr RenderTextureHandle_t RENDER_TEXTURE_HANDLE_INVALID = 0;

// RenderTextureCreateDesc_t::m_nFlags.
enum RenderTextureCreateFlags_t : uint32
{
	RENDER_TEXTURE_CREATE_RENDER_TARGET = 0x01, // may be bound as a render target
	RENDER_TEXTURE_CREATE_DYNAMIC = 0x10, // rewritten through contexts after creation
};

// RenderTextureCreateDesc_t::m_nAddressMode: how texels outside the texture are sampled.
enum RenderTextureAddressMode_t : uint32
{
	RENDER_TEXTURE_ADDRESS_WRAP = 0,
	RENDER_TEXTURE_ADDRESS_MIRROR = 1,
	RENDER_TEXTURE_ADDRESS_CLAMP = 2,
	RENDER_TEXTURE_ADDRESS_BORDER = 3, // m_vBorderColor
};

// What a texture is made with, and what the description query answers. Callers fill it in field order, so the
// order is part of the interface.
struct RenderTextureCreateDesc_t
{
	int16 m_nWidth = 0;
	int16 m_nHeight = 0;
	int16 m_nDepth = 1;
	int16 m_nMipCount = 1;
	uint32 m_nFlags = 0; // RenderTextureCreateFlags_t
	float m_vBorderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
	uint32 m_nAddressMode = RENDER_TEXTURE_ADDRESS_WRAP;
	ImageFormat m_Format = static_cast<ImageFormat>(0); // texel format on the device; 0 is RGBA8888
};

// Vertex and index buffers. Index buffers hold 32-bit indices.
using RenderBufferHandle_t = uint32;
constexpr RenderBufferHandle_t RENDER_BUFFER_HANDLE_INVALID = 0;

// A vertex input layout of the mesh utilities (meshutils/vertexlayout.h); the device only keeps its length.
struct InputLayoutElement_t;

struct RenderBufferDesc_t
{
	bool m_bIndexBuffer = false;
	int32 m_nElementCount = 0;
	int32 m_nElementSize = 0; // bytes: the vertex stride, or 4 for indices
	int32 m_nLayoutElementCount = 0; // elements of the vertex layout given; 0 for the standard tool vertex
	const char* m_pName = ""; // the device's copies, valid while the buffer lives
	const char* m_pDebugGroup = "";
};

// Tokens of IRenderDevice::QueryCapability.
enum RenderCapability_t : uint32
{
	// The device can run material shaders (composites into render targets); a device without it draws nothing
	// but clears.
	RENDER_CAPABILITY_DRAW_MATERIALS = 0x3A7C51D2u,
};

// A region of a texture in texels.
struct RenderTextureBox_t
{
	int32 m_nX = 0;
	int32 m_nY = 0;
	int32 m_nZ = 0;
	int32 m_nWidth = 0;
	int32 m_nHeight = 0;
	int32 m_nDepth = 1;
};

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

	// Queues new texels for a region of an existing texture: dataBytes of data in dataFormat cover the box
	// exactly. They are in place once the context has been submitted. False when the write was refused.
	virtual bool WriteTexture(RenderTextureHandle_t /*texture*/, const RenderTextureBox_t& /*box*/,
		const void* /*data*/, ImageFormat /*dataFormat*/, uint64 /*dataBytes*/)
	{
		return false;
	}
	// Write access to bytes [offset, offset + bytes) of a buffer, or null when the range is not inside it or the
	// buffer is already locked. What is written there is in place once the buffer is unlocked.
	virtual void* LockBuffer(RenderBufferHandle_t /*buffer*/, uint64 /*offset*/, uint64 /*bytes*/) { return nullptr; }
	virtual void UnlockBuffer(RenderBufferHandle_t /*buffer*/) {}
	// The texture later clears and draws go to; it must have been made as a render target. 0 unbinds.
	virtual bool BindRenderTarget(RenderTextureHandle_t /*target*/) { return false; }
	virtual void SetViewport(float /*x*/, float /*y*/, float /*width*/, float /*height*/, float /*minDepth*/,
		float /*maxDepth*/)
	{
	}
	// Queues filling the bound render target with one colour (red, green, blue, alpha in 0..1 for byte formats).
	virtual bool ClearRenderTarget(const float /*rgba*/[4]) { return false; }
	// Hands everything queued on the context to the device.
	virtual void Submit() {}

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

	// A 2-D texture of desc's size and format holding one reference. data (dataBytes in dataFormat, converted to
	// the texture's format when they differ) fills it; null data gives zero texels. The name is for diagnostics.
	// 0 when the device cannot make it.
	virtual RenderTextureHandle_t CreateTexture2D(const char* /*name*/, const RenderTextureCreateDesc_t& /*desc*/,
		const void* /*data*/, ImageFormat /*dataFormat*/, uint64 /*dataBytes*/)
	{
		return RENDER_TEXTURE_HANDLE_INVALID;
	}
	// False for an unknown handle.
	virtual bool GetTextureDesc(RenderTextureHandle_t /*texture*/, RenderTextureCreateDesc_t& /*out*/) { return false; }
	// Counted references: the texture goes when the last one is released.
	virtual void AddTextureRef(RenderTextureHandle_t /*texture*/) {}
	virtual void ReleaseTexture(RenderTextureHandle_t /*texture*/) {}
	// Copies the whole texture into out, converted to outFormat; outBytes must be its exact size in that format.
	// Render targets are read back the same way.
	virtual bool ReadTexture(RenderTextureHandle_t /*texture*/, ImageFormat /*outFormat*/, void* /*out*/,
		uint64 /*outBytes*/)
	{
		return false;
	}
	// A texture that contexts can bind as a render target, its texels zero.
	virtual RenderTextureHandle_t CreateRenderTarget(const char* /*name*/, int /*width*/, int /*height*/,
		ImageFormat /*format*/)
	{
		return RENDER_TEXTURE_HANDLE_INVALID;
	}

	// Buffers of elementCount elements, zero-filled. A null layout stands for the standard 56-byte tool vertex.
	// debugGroup may be null. 0 when the device cannot make it.
	virtual RenderBufferHandle_t CreateVertexBuffer(const char* /*name*/, int /*elementCount*/, int /*stride*/,
		const InputLayoutElement_t* /*layout*/, int /*layoutCount*/, const char* /*debugGroup*/)
	{
		return RENDER_BUFFER_HANDLE_INVALID;
	}
	virtual RenderBufferHandle_t CreateIndexBuffer(const char* /*name*/, int /*indexCount*/,
		const char* /*debugGroup*/)
	{
		return RENDER_BUFFER_HANDLE_INVALID;
	}
	virtual void ReleaseBuffer(RenderBufferHandle_t /*buffer*/) {}
	virtual bool GetBufferDesc(RenderBufferHandle_t /*buffer*/, RenderBufferDesc_t& /*out*/) { return false; }
	// Copies bytes [offset, offset + bytes) of the buffer; false when the range is not inside it.
	virtual bool ReadBuffer(RenderBufferHandle_t /*buffer*/, uint64 /*offset*/, void* /*out*/, uint64 /*bytes*/)
	{
		return false;
	}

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
