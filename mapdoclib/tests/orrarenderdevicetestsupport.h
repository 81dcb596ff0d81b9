// The display-less render device module, which keeps the textures made on it in memory so tests read them back.
#pragma once

#include <plinth0/plat_module.h>
#include <plinth2/rendersystem.h>

inline IRenderDevice* OrraEmptyRenderDevice()
{
	static IRenderDevice* s_pDevice = []() -> IRenderDevice* {
		auto* mgr = static_cast<IRenderDeviceMgr*>(
			Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION));
		CreateInterfaceFn factory = mgr ? mgr->CreateDevice(0, 0, 0) : nullptr;
		return factory ? static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)) : nullptr;
	}();
	return s_pDevice;
}
