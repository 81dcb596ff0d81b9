// The tool renderer's services installed for one test and taken away after it: a recording scene system, a
// recording material system, a fake mesh system and the display-less render device of the rendersystemempty
// module (loaded from the executable folder; the test program depends on that module).
#pragma once

#include <rendertestsupport/fakemeshsystem.h>
#include <rendertestsupport/recordingmaterialsystem.h>
#include <rendertestsupport/recordingscenesystem.h>

#include <plinth2/rendersystem.h>

namespace rendertest
{
// The device of the rendersystemempty module, null when the module cannot be loaded. One device per process.
IRenderDevice* LoadEmptyRenderDevice();

// Installs the services it holds on construction and, on destruction, puts back the ones installed before (null
// when none were; the scene system's objects still alive are deleted then). Scopes may nest.
class CScopedRenderServices
{
public:
	struct Options_t
	{
		bool m_bSceneSystem = true;
		bool m_bMaterialSystem = true;
		bool m_bMeshSystem = true;
		bool m_bRenderDevice = true;
	};
	CScopedRenderServices() : CScopedRenderServices(Options_t()) {}
	explicit CScopedRenderServices(const Options_t& options);
	~CScopedRenderServices();
	CScopedRenderServices(const CScopedRenderServices&) = delete;
	CScopedRenderServices& operator=(const CScopedRenderServices&) = delete;

	CRecordingSceneSystem& Scene() { return m_Scene; }
	CRecordingMaterialSystem& Materials() { return m_Materials; }
	CFakeMeshSystem& Meshes() { return m_Meshes; }
	IRenderDevice* Device() { return m_pDevice; }

private:
	ISceneSystem* m_pPreviousScene;
	IToolMaterialSystem* m_pPreviousMaterials;
	IMeshSystem* m_pPreviousMeshes;
	IRenderDevice* m_pPreviousDevice;
	CRecordingSceneSystem m_Scene;
	CRecordingMaterialSystem m_Materials;
	CFakeMeshSystem m_Meshes;
	IRenderDevice* m_pDevice = nullptr;
};

// A context of a device released when the holder goes.
class CScopedRenderContext
{
public:
	explicit CScopedRenderContext(IRenderDevice* device)
		: m_pDevice(device), m_pContext(device ? device->CreateRenderContext(0, 0, nullptr) : nullptr)
	{
	}
	~CScopedRenderContext()
	{
		if (m_pContext)
			m_pDevice->ReleaseRenderContext(m_pContext);
	}
	CScopedRenderContext(const CScopedRenderContext&) = delete;
	CScopedRenderContext& operator=(const CScopedRenderContext&) = delete;
	IRenderContext* Get() const { return m_pContext; }
	IRenderContext* operator->() const { return m_pContext; }

private:
	IRenderDevice* m_pDevice;
	IRenderContext* m_pContext;
};
} // namespace rendertest
