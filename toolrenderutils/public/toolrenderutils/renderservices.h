// The process-wide pointers through which the tool renderer reaches the engine services it draws with: the scene
// system, the mesh system, the material system, the text layout service and the render device. The application
// frame fills them by interface-version string; tests install their own. A null pointer means that the service is
// absent: the importer connects none of them, so nothing is drawn there.
#pragma once

#include <plinth0/interface.h>

class ISceneSystem;
class IMeshSystem;
class IToolMaterialSystem;
class ITextLayout;
class IRenderDevice;

ISceneSystem* GetSceneSystem();
void SetSceneSystem(ISceneSystem* system);
IMeshSystem* GetMeshSystem();
void SetMeshSystem(IMeshSystem* system);
IToolMaterialSystem* GetMaterialSystem();
void SetMaterialSystem(IToolMaterialSystem* system);
ITextLayout* GetTextLayout();
void SetTextLayout(ITextLayout* layout);
IRenderDevice* GetRenderDevice();
void SetRenderDevice(IRenderDevice* device);

// Fills the scene, mesh, material and text-layout pointers from a factory of application systems: each system the
// factory gives by its version ("SceneSystem_002", "MeshSystem001", "ZMaterialSystem2_001", "TextLayout_001") is
// asked, through QueryInterface with the same version, for the face the tools call. A system that is missing or
// has no such face leaves its pointer null. Returns how many were found.
int ConnectToolRenderServices(CreateInterfaceFn factory);
// The render device from a device factory ("RenderDevice003"); false, the pointer null, when it has none.
bool ConnectToolRenderDevice(CreateInterfaceFn deviceFactory);
// Every pointer back to null.
void DisconnectToolRenderServices();
