/*
 * Finds the connected render device and ties one drawing pass to the lifetime of a holder. The
 * constructor begins the new context with the same setup it was created from; the destructor ends
 * it before handing it back to that device, and does nothing for an empty holder.
 */
#include <plinth2/rendercontextptr.h>

#include <appframework/interfaces.h>
#include <plinth0/logging.h>

IRenderDevice* GetConnectedRenderDevice()
{
	void** slot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
	return slot ? static_cast<IRenderDevice*>(*slot) : nullptr;
}

CRenderContextPtr::CRenderContextPtr(int kind, IRenderDevice* device, const RenderContextSetup_t* setup,
                                     const char* /*debugName*/)
{
	IRenderContext* context = device ? device->CreateRenderContext(kind, 0, setup) : nullptr;
	m_pDevice = device;
	if (context)
	{
		m_pContext = context;
		m_pContext->BeginRendering(setup);
	}
	else
	{
		m_pContext = nullptr;
		Warning("WARNING: Trying to create a CRenderContextPtr without a valid context.\n");
	}
}

CRenderContextPtr::~CRenderContextPtr()
{
	if (!m_pContext)
		return;
	m_pContext->EndRendering();
	m_pDevice->ReleaseRenderContext(m_pContext);
	m_pContext = nullptr;
}
