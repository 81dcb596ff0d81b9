// A render system without a display: one adapter, devices that accept every context and draw nothing. Start-up
// needs a device to exist, so the manager makes one whenever it is asked. The device describes textures from their
// compiled headers and measures their reflectivity on the CPU; the textures and buffers tool code makes on it are
// kept in memory (emptyrenderresources.h).
#include "emptyrenderresources.h"
#include "texturereflectivity.h"

#include <plinth2/rendersystem.h>
#include <texturelib/lightsimservices.h>

#include <plinth0/interface.h>
#include <plinth0/logging.h>

#include <cstring>

namespace
{
// One object answers for two interfaces, the render device and the hardware config. Nearly all
// resource calls go straight to m_Resources, the same store that the contexts write into, so a
// caller can create through the device, submit through a context and read back through the device.
class CEmptyRenderDevice final : public ILightSimRenderDevice, public IRenderHardwareConfig
{
public:
	// Kind, flags and set-up are ignored. The context keeps a reference to m_Resources, so it must
	// be released before this device is destroyed.
	IRenderContext* CreateRenderContext(int /*kind*/, uint32 /*flags*/, const RenderContextSetup_t* /*setup*/) override
	{
		return new CEmptyRenderContext(m_Resources);
	}
	// The downcast is unchecked: pass only contexts that CreateRenderContext made. Null does
	// nothing.
	void ReleaseRenderContext(IRenderContext* context) override { delete static_cast<CEmptyRenderContext*>(context); }
	// The empty device claims no shader model, so no shader-model-specific start-up runs.
	const char* GetShaderModelText() override { return "ps_0_0"; }
	int QueryCapability(uint32 /*token*/) override { return 0; }
	void ReleaseSwapChain(SwapChainHandle_t /*swapChain*/) override {}
	bool HasCapability(int /*capability*/) override { return false; }

	// Works from the resource's header fields alone and creates nothing in m_Resources. On null it
	// returns false and leaves out as it was.
	bool DescribeTexture(const TextureResourceData_t* texture, RenderTextureDesc_t& out) override
	{
		if (!texture)
			return false;
		// Start from defaults, so that fields not set below don't keep values from the caller's
		// earlier use of out.
		out = RenderTextureDesc_t();
		out.m_nWidth = int16(texture->m_nWidth);
		out.m_nHeight = int16(texture->m_nHeight);
		out.m_nDepth = int16(texture->m_nDepth);
		out.m_nMipCount = int16(texture->m_nMipCount);
		out.m_Format = texture->m_Format;
		// Only bit 0x10 is translated and the rest are dropped: 0x12 gives
		// RENDER_TEXTURE_CUBE_MAP, 0x02 gives 0.
		out.m_nFlags = (texture->m_nCompiledFlags & 0x10) ? uint32(RENDER_TEXTURE_CUBE_MAP) : 0u;
		return true;
	}
	bool GetTextureReflectivity(MaterialTexture_t texture, float out[3]) override
	{
		return MeasureTextureReflectivity(texture, out);
	}

	RenderTextureHandle_t CreateTexture2D(const char* name, const RenderTextureCreateDesc_t& desc, const void* data,
		ImageFormat dataFormat, uint64 dataBytes) override
	{
		return m_Resources.CreateTexture2D(name, desc, data, dataFormat, dataBytes);
	}
	bool GetTextureDesc(RenderTextureHandle_t texture, RenderTextureCreateDesc_t& out) override
	{
		return m_Resources.GetTextureDesc(texture, out);
	}
	void AddTextureRef(RenderTextureHandle_t texture) override { m_Resources.AddTextureRef(texture); }
	void ReleaseTexture(RenderTextureHandle_t texture) override { m_Resources.ReleaseTexture(texture); }
	bool ReadTexture(RenderTextureHandle_t texture, ImageFormat outFormat, void* out, uint64 outBytes) override
	{
		return m_Resources.ReadTexture(texture, outFormat, out, outBytes);
	}
	RenderTextureHandle_t CreateRenderTarget(const char* name, int width, int height, ImageFormat format) override
	{
		return m_Resources.CreateRenderTarget(name, width, height, format);
	}
	RenderBufferHandle_t CreateVertexBuffer(const char* name, int elementCount, int stride,
		const InputLayoutElement_t* layout, int layoutCount, const char* debugGroup) override
	{
		return m_Resources.CreateBuffer(name, false, elementCount, stride, layout, layoutCount, debugGroup);
	}
	RenderBufferHandle_t CreateIndexBuffer(const char* name, int indexCount, const char* debugGroup) override
	{
		// Indices are always 4 bytes wide, so 300 indices ask for 1200 bytes. An index buffer
		// carries no vertex layout, hence the null and zero count.
		return m_Resources.CreateBuffer(name, true, indexCount, 4, nullptr, 0, debugGroup);
	}
	RenderInputLayoutHandle_t CreateInputLayout(const char* name, int count,
		const InputLayoutElement_t* elements) override
	{
		return m_Resources.CreateInputLayout(name, count, elements);
	}
	void AddInputLayoutRef(RenderInputLayoutHandle_t layout) override { m_Resources.AddInputLayoutRef(layout); }
	void ReleaseInputLayout(RenderInputLayoutHandle_t layout) override { m_Resources.ReleaseInputLayout(layout); }
	bool GetInputLayoutFields(RenderInputLayoutHandle_t layout, const InputLayoutElement_t** out,
		int* count) override
	{
		return m_Resources.GetInputLayoutFields(layout, out, count);
	}
	bool FillDrawInputLayouts(int slotCount, RenderInputLayoutHandle_t* slots, int layoutCount,
		const RenderInputLayoutHandle_t* layouts) override
	{
		return m_Resources.FillDrawInputLayouts(slotCount, slots, layoutCount, layouts);
	}
	// No shared stream pool: callers make buffers of their own (GetSharedStreamBuffer keeps its null answer).
	void ReleaseBuffer(RenderBufferHandle_t buffer) override { m_Resources.ReleaseBuffer(buffer); }
	bool GetBufferDesc(RenderBufferHandle_t buffer, RenderBufferDesc_t& out) override
	{
		return m_Resources.GetBufferDesc(buffer, out);
	}
	bool ReadBuffer(RenderBufferHandle_t buffer, uint64 offset, void* out, uint64 bytes) override
	{
		return m_Resources.ReadBuffer(buffer, offset, out, bytes);
	}
	~CEmptyRenderDevice() override = default;

private:
	CEmptyRenderResources m_Resources;
};

// The module's one device. Callers get plain pointers to it and must not delete them.
CEmptyRenderDevice g_EmptyDevice;

// Looks an interface up by its version string. An unknown or null name gives null and
// IFACE_FAILED.
void* EmptyDeviceFactory(const char* name, int* returnCode)
{
	void* result = nullptr;
	// The pointer travels as void*, so each branch first casts to the exact interface the caller
	// will cast back to. The two bases lie at different addresses inside the object, and a bare
	// &g_EmptyDevice would not fit both.
	if (name && std::strcmp(name, RENDER_DEVICE_INTERFACE_VERSION) == 0)
		result = static_cast<IRenderDevice*>(static_cast<ILightSimRenderDevice*>(&g_EmptyDevice));
	else if (name && std::strcmp(name, RENDER_HARDWARE_CONFIG_INTERFACE_VERSION) == 0)
		result = static_cast<IRenderHardwareConfig*>(&g_EmptyDevice);
	// The return code is optional; null from the factory tells the same.
	if (returnCode)
		*returnCode = result ? IFACE_OK : IFACE_FAILED;
	return result;
}

class CEmptyRenderDeviceMgr final : public CBaseAppSystem<IRenderDeviceMgr>
{
public:
	// Only remembers the factory. Init is what uses it, so Connect has to come first.
	bool Connect(CreateInterfaceFn factory) override
	{
		m_pFactory = factory;
		return true;
	}
	void Disconnect() override { m_pFactory = nullptr; }
	int Init() override
	{
		// The host sets the device up now; without a set-up object there is nothing to make.
		if (!m_pFactory)
			return INIT_OK;
		// Starts as failed, so a factory that never sets the status counts as a failure. A missing
		// set-up object is passed over silently; only a set-up that runs and returns false warns,
		// and Init still succeeds.
		int status = IFACE_FAILED;
		auto* setup = static_cast<IRenderDeviceSetup*>(m_pFactory(RENDER_DEVICE_SETUP_INTERFACE_VERSION, &status));
		if (setup && status == IFACE_OK && !setup->SetupRenderDevice())
			Warning("rendersystemempty: render device set-up failed\n");
		return INIT_OK;
	}
	int GetLevel() override { return 2; }
	bool IsSingleton() override { return true; }

	int GetAdapterCount() override { return 1; }
	// Makes nothing new: it records the request for the GetLast calls and returns the factory for
	// the static device. Any adapter number is accepted, and repeated calls lead to the same
	// device and its resources.
	CreateInterfaceFn CreateDevice(int adapter, uint32 flags, int shaderModel) override
	{
		m_nLastAdapter = adapter;
		m_nLastFlags = flags;
		m_nLastShaderModel = shaderModel;
		return EmptyDeviceFactory;
	}
	int GetLastAdapter() override { return m_nLastAdapter; }
	uint32 GetLastDeviceFlags() override { return m_nLastFlags; }
	int GetLastShaderModel() override { return m_nLastShaderModel; }

private:
	CreateInterfaceFn m_pFactory = nullptr;
	// -1 here and in the shader model means that CreateDevice hasn't been called yet.
	int m_nLastAdapter = -1;
	uint32 m_nLastFlags = 0;
	int m_nLastShaderModel = -1;
};

// Adds no methods to IAppSystem; it gives the utilities system an interface type of its own to be
// exposed under.
class IRenderUtils : public IAppSystem
{
};

class CEmptyRenderUtils final : public CBaseAppSystem<IRenderUtils>
{
public:
	int GetLevel() override { return 2; }
};
} // namespace

// Only the manager and the utilities are exposed by name. The device is reached through the
// factory that CreateDevice returns.
EXPOSE_SINGLE_INTERFACE(CEmptyRenderDeviceMgr, IRenderDeviceMgr, RENDER_DEVICE_MGR_INTERFACE_VERSION);
EXPOSE_SINGLE_INTERFACE(CEmptyRenderUtils, IRenderUtils, RENDER_UTILS_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
