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

// A vertex input layout field of the mesh utilities (meshutils/vertexlayout.h); the device copies fields as bytes.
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

// Vertex input layouts: a named list of InputLayoutElement_t fields (76 bytes each) made on the device and counted
// (the creator holds one reference). 0 names none; handles are never handed out twice.
using RenderInputLayoutHandle_t = uint64;
constexpr RenderInputLayoutHandle_t RENDER_INPUT_LAYOUT_INVALID = 0;
constexpr int RENDER_INPUT_LAYOUT_ELEMENT_BYTES = 76;

// Primitive types of a draw.
enum RenderPrimitiveType_t : int32
{
	RENDER_PRIM_POINTS = 0,
	RENDER_PRIM_LINES = 1,
	RENDER_PRIM_TRIANGLES = 5,
};

// A dynamic vertex buffer asked of a context: room for m_nVertexCount vertices of m_nVertexSize bytes.
struct RenderDynamicVertexDesc_t
{
	int32 m_nVertexCount = 0;
	int32 m_nVertexSize = 0;
};

// One draw a display-less context recorded: what was bound as stream 0 and a copy of the vertex bytes the draw
// covered (first vertex to first vertex + count, at the bound offset and stride), taken when the draw was issued.
struct RenderRecordedDraw_t
{
	int32 m_nPrimitiveType = 0;
	int32 m_nFirstVertex = 0;
	int32 m_nVertexCount = 0;
	int32 m_nInstanceCount = 0;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	int32 m_nOffset = 0;
	int32 m_nStride = 0;
	const uint8* m_pVertexBytes = nullptr; // m_nVertexCount * m_nStride bytes; valid while the context lives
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
	// The viewport last set (x, y, width, height); all zero before any.
	virtual void GetViewport(float out[4]) { out[0] = out[1] = out[2] = out[3] = 0.0f; }

	// Starts a pass with the device's default state (nothing bound, default viewport).
	virtual void BeginWithDefaultState() {}
	// Copies bytes into the start of a buffer; false when the buffer is unknown or too small.
	virtual bool UploadBuffer(RenderBufferHandle_t /*buffer*/, const void* /*data*/, uint64 /*bytes*/) { return false; }
	// The input layout a vertex buffer was made with; two buffers whose answers agree take the same vertices.
	// 0 for an unknown buffer or one made without a layout.
	virtual RenderInputLayoutHandle_t GetBufferVertexLayout(RenderBufferHandle_t /*buffer*/)
	{
		return RENDER_INPUT_LAYOUT_INVALID;
	}
	// A vertex buffer that lives until the context is released, its whole range locked for writing: the write
	// pointer, or null when the device has none of that size (the caller skips what it meant to draw). The handle
	// goes to *outBuffer. name is for diagnostics.
	virtual void* LockDynamicVertexBuffer(const RenderDynamicVertexDesc_t& /*desc*/, const char* /*name*/,
		RenderBufferHandle_t* outBuffer)
	{
		if (outBuffer)
			*outBuffer = RENDER_BUFFER_HANDLE_INVALID;
		return nullptr;
	}
	// Ends the write of a dynamic buffer: the first bytesWritten bytes are its content.
	virtual void UnlockDynamicVertexBuffer(RenderBufferHandle_t /*buffer*/, uint64 /*bytesWritten*/) {}
	// Binds a vertex buffer to an input stream for the following draws.
	virtual void BindVertexBuffer(int /*stream*/, RenderBufferHandle_t /*buffer*/, int /*offset*/, int /*stride*/) {}
	// Draws vertexCount vertices of the buffer bound to stream 0 as primitiveType (RenderPrimitiveType_t).
	virtual void Draw(int /*primitiveType*/, int /*firstVertex*/, int /*vertexCount*/, int /*instanceCount*/) {}
	// What a display-less context recorded of its draws, in order (diagnostics and tests); none on a real device.
	virtual int GetRecordedDrawCount() { return 0; }
	virtual const RenderRecordedDraw_t* GetRecordedDraw(int /*index*/) { return nullptr; }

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

	// Buffers of elementCount elements, zero-filled. A null layout stands for the standard 56-byte tool vertex;
	// a vertex buffer made with a layout keeps it (GetBufferVertexLayout). debugGroup may be null. 0 when the device
	// cannot make it.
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
	// A buffer of the device's shared stream pool holding vertexCount vertices of stride bytes from data, or 0 when
	// the device has no pool (the caller then makes a buffer of its own). Given back with ReturnSharedStreamBuffer.
	virtual RenderBufferHandle_t GetSharedStreamBuffer(int /*vertexCount*/, int /*stride*/, const void* /*data*/)
	{
		return RENDER_BUFFER_HANDLE_INVALID;
	}
	virtual void ReturnSharedStreamBuffer(RenderBufferHandle_t /*buffer*/) {}
	virtual void ReleaseBuffer(RenderBufferHandle_t /*buffer*/) {}
	virtual bool GetBufferDesc(RenderBufferHandle_t /*buffer*/, RenderBufferDesc_t& /*out*/) { return false; }
	// Copies bytes [offset, offset + bytes) of the buffer; false when the range is not inside it.
	virtual bool ReadBuffer(RenderBufferHandle_t /*buffer*/, uint64 /*offset*/, void* /*out*/, uint64 /*bytes*/)
	{
		return false;
	}

	// A context whose work is labelled with a scope name ("InputLayoutBuilder", "AreVertexBuffersCompatible", ...).
	virtual IRenderContext* CreateScopedRenderContext(uint32 flags, const char* /*scopeName*/)
	{
		return CreateRenderContext(0, flags, nullptr);
	}

	// An input layout of count fields (RENDER_INPUT_LAYOUT_ELEMENT_BYTES each, copied); name may be null. 0 when
	// the device cannot make it.
	virtual RenderInputLayoutHandle_t CreateInputLayout(const char* /*name*/, int /*count*/,
		const InputLayoutElement_t* /*elements*/)
	{
		return RENDER_INPUT_LAYOUT_INVALID;
	}
	virtual void AddInputLayoutRef(RenderInputLayoutHandle_t /*layout*/) {}
	// The layout goes with its last reference.
	virtual void ReleaseInputLayout(RenderInputLayoutHandle_t /*layout*/) {}
	// The fields of a layout (valid while it lives); false for an unknown handle.
	virtual bool GetInputLayoutFields(RenderInputLayoutHandle_t /*layout*/, const InputLayoutElement_t** out,
		int* count)
	{
		if (out)
			*out = nullptr;
		if (count)
			*count = 0;
		return false;
	}
	// Fills slotCount handles for a draw from the layouts of its vertex buffers, in binding order (each filled
	// slot holds one reference for the caller). False, every slot 0, when the device cannot.
	virtual bool FillDrawInputLayouts(int slotCount, RenderInputLayoutHandle_t* slots, int /*layoutCount*/,
		const RenderInputLayoutHandle_t* /*layouts*/)
	{
		for (int i = 0; i < slotCount; ++i)
			slots[i] = RENDER_INPUT_LAYOUT_INVALID;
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
