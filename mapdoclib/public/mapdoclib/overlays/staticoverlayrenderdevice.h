// The render-device operations the overlay surface is drawn with: named vertex and index buffers filled inside a
// named render context, a capability query, and ray-tracing geometry built from two buffers. A host with a GPU
// renderer installs its own device; without one the built-in device keeps the buffers' bytes on the CPU side, with a
// copy on the render device when one is installed, and traces no rays.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

// The capability token of ray tracing.
constexpr uint32 STATIC_OVERLAY_RAY_TRACING_CAPABILITY = 0x665A99FCu;

struct StaticOverlayRenderBuffer_t
{
	CUtlString m_Name;
	CUtlString m_Group;
	bool m_bIndexBuffer = false;
	int32 m_nElementCount = 0;
	int32 m_nElementSize = 0;
	CUtlVector<uint8> m_Bytes;
	// The built-in device's copy on the installed render device, filled at each unlock (0 without a render device,
	// and for buffers of other devices): what the overlay surface is drawn from.
	uint32 m_hRenderBuffer = 0;
};

struct StaticOverlayRayTraceGeometry_t
{
	CUtlString m_Name;
	int32 m_nTriangleCount = 0;
	int32 m_nVertexCount = 0;
	int32 m_nPositionFormat = 0;
	bool m_b32BitIndices = true;
	const StaticOverlayRenderBuffer_t* m_pVertexBuffer = nullptr;
	const StaticOverlayRenderBuffer_t* m_pIndexBuffer = nullptr;
};

class IStaticOverlayRenderDevice
{
public:
	// Null when the device cannot make it.
	virtual StaticOverlayRenderBuffer_t* CreateBuffer(bool indexBuffer, int32 elementCount, int32 elementSize,
		const char* name, const char* group) = 0;
	virtual void DestroyBuffer(StaticOverlayRenderBuffer_t* buffer) = 0;
	// Writable bytes of the whole buffer inside the render context of that name; null when it cannot be locked.
	virtual void* LockBuffer(const char* contextName, StaticOverlayRenderBuffer_t* buffer) = 0;
	virtual void UnlockBuffer(StaticOverlayRenderBuffer_t* buffer) = 0;
	// Non-zero when the device has the capability named by the token.
	virtual int32 QueryCapability(uint32 token) = 0;
	virtual StaticOverlayRayTraceGeometry_t* CreateRayTraceGeometry(const char* name,
		const StaticOverlayRenderBuffer_t* vertexBuffer, const StaticOverlayRenderBuffer_t* indexBuffer,
		int32 triangleCount, int32 vertexCount, int32 positionFormat) = 0;
	virtual void DestroyRayTraceGeometry(StaticOverlayRayTraceGeometry_t* geometry) = 0;

protected:
	~IStaticOverlayRenderDevice() = default;
};

// The installed device, else the built-in CPU-side one; null restores the built-in device.
IStaticOverlayRenderDevice* GetStaticOverlayRenderDevice();
void SetStaticOverlayRenderDevice(IStaticOverlayRenderDevice* device);
