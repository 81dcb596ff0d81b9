// A render context of the render device for one drawing pass: created and begun here, ended and released when the
// holder goes out of scope.
#pragma once

#include <plinth2/rendersystem.h>

// The render device the application connected ("RenderDevice003"), or null while none is.
IRenderDevice* GetConnectedRenderDevice();

class CRenderContextPtr
{
public:
	// debugName is accepted for callers and not used. Without a context from the device, the holder is empty and
	// a warning is logged; the caller must not draw through it.
	CRenderContextPtr(int kind, IRenderDevice* device, const RenderContextSetup_t* setup, const char* debugName);
	~CRenderContextPtr();
	CRenderContextPtr(const CRenderContextPtr&) = delete;
	CRenderContextPtr& operator=(const CRenderContextPtr&) = delete;

	IRenderContext* Get() const { return m_pContext; }
	IRenderContext* operator->() const { return m_pContext; }
	IRenderDevice* GetDevice() const { return m_pDevice; }

private:
	IRenderContext* m_pContext = nullptr;
	IRenderDevice* m_pDevice = nullptr;
};
