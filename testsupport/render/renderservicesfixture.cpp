/*
 * Swaps the global render services for a test's own set while a scope object lives, then puts the
 * former ones back. The constructor notes all four current pointers before it installs what the
 * options ask for, so nested scopes must end in reverse order of creation.
 */
#include <rendertestsupport/renderservicesfixture.h>

#include <toolrenderutils/renderservices.h>

#include <plinth0/plat_module.h>

namespace rendertest
{
IRenderDevice* LoadEmptyRenderDevice()
{
	// The static initialiser runs once, so a failed load is remembered too: later calls return the
	// same null without trying again.
	static IRenderDevice* s_pDevice = []() -> IRenderDevice* {
		auto* mgr =
			static_cast<IRenderDeviceMgr*>(Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION));
		if (!mgr)
			return nullptr;
		CreateInterfaceFn factory = mgr->CreateDevice(0, 0, 0);
		return factory ? static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)) : nullptr;
	}();
	return s_pDevice;
}

CScopedRenderServices::CScopedRenderServices(const Options_t& options)
	: m_pPreviousScene(GetSceneSystem()), m_pPreviousMaterials(GetMaterialSystem()), m_pPreviousMeshes(GetMeshSystem()),
	  m_pPreviousDevice(GetRenderDevice())
{
	if (options.m_bSceneSystem)
		SetSceneSystem(&m_Scene);
	if (options.m_bMaterialSystem)
		SetMaterialSystem(&m_Materials);
	if (options.m_bMeshSystem)
		SetMeshSystem(&m_Meshes);
	if (options.m_bRenderDevice)
	{
		m_pDevice = LoadEmptyRenderDevice();
		// A null from a failed load is installed as well.
		SetRenderDevice(m_pDevice);
	}
}

CScopedRenderServices::~CScopedRenderServices()
{
	// The recording scene system deletes the objects still alive after this, ending their records itself. Services
	// installed before these (an enclosing scope's) come back.
	DisconnectToolRenderServices();
	SetSceneSystem(m_pPreviousScene);
	SetMaterialSystem(m_pPreviousMaterials);
	SetMeshSystem(m_pPreviousMeshes);
	SetRenderDevice(m_pPreviousDevice);
}
} // namespace rendertest
