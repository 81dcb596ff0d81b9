// The installed engine services of the tools, and strong handles over the resource system.
#include <toolrenderutils/toolservices.h>

#include <atomic>

namespace
{
// These pointers are borrowed: installing another system neither releases nor deletes the one
// before. Being atomic, they can be read on one thread while another installs.
std::atomic<IToolResourceSystem*> g_pResources{nullptr};
std::atomic<IToolSceneSystem*> g_pScene{nullptr};
std::atomic<IToolRenderDevice*> g_pToolRenderDevice{nullptr};
} // namespace

IToolResourceSystem* GetToolResourceSystem()
{
	return g_pResources.load();
}
void SetToolResourceSystem(IToolResourceSystem* system)
{
	g_pResources.store(system);
}
IToolSceneSystem* GetToolSceneSystem()
{
	return g_pScene.load();
}
void SetToolSceneSystem(IToolSceneSystem* system)
{
	g_pScene.store(system);
}
IToolRenderDevice* GetToolRenderDevice()
{
	return g_pToolRenderDevice.load();
}
void SetToolRenderDevice(IToolRenderDevice* device)
{
	g_pToolRenderDevice.store(device);
}

void CToolStrongHandle::Set(ToolResourceHandle_t handle)
{
	if (handle == m_hResource)
		return;
	// The new resource gets its reference before Reset drops the old one, so it stays alive even
	// if the old resource was all that held it.
	if (handle)
	{
		if (IToolResourceSystem* system = GetToolResourceSystem())
			system->AddRef(handle);
	}
	Reset();
	m_hResource = handle;
}

// Takes over a reference the caller already owns, so there is no AddRef and the caller must not
// release it afterwards.
void CToolStrongHandle::Adopt(ToolResourceHandle_t handle)
{
	if (handle == m_hResource)
	{
		// The caller's extra reference is not needed.
		if (handle)
		{
			if (IToolResourceSystem* system = GetToolResourceSystem())
				system->Release(handle);
		}
		return;
	}
	Reset();
	m_hResource = handle;
}

void CToolStrongHandle::Reset()
{
	if (m_hResource)
	{
		if (IToolResourceSystem* system = GetToolResourceSystem())
			system->Release(m_hResource);
	}
	// The handle is cleared even when no resource system is installed to take the release.
	m_hResource = nullptr;
}
