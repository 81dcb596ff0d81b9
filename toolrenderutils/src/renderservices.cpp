// The engine services of the tool renderer: atomic pointers, as update jobs read them from several threads.
#include <toolrenderutils/renderservices.h>

#include <toolrenderutils/meshsystem.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/textlayout.h>
#include <toolrenderutils/toolmaterialsystem.h>

#include <plinth0/appsystem.h>
#include <plinth2/rendersystem.h>

#include <atomic>

namespace
{
// Borrowed pointers, null until connected and again after disconnecting, so users of the getters
// must be ready for null.
std::atomic<ISceneSystem*> g_pSceneSystem{nullptr};
std::atomic<IMeshSystem*> g_pMeshSystem{nullptr};
std::atomic<IToolMaterialSystem*> g_pMaterialSystem{nullptr};
std::atomic<ITextLayout*> g_pTextLayout{nullptr};
std::atomic<IRenderDevice*> g_pRenderDevice{nullptr};

constexpr char kMaterialSystemVersion[] = "ZMaterialSystem2_001";

// The version string is used twice: the factory finds the system by it, then the system returns
// its face for it. The result is an untyped pointer, so the caller must cast it to exactly the
// type that belongs to that version.
void* QueryFace(CreateInterfaceFn factory, const char* version)
{
	auto* system = static_cast<IAppSystem*>(factory(version, nullptr));
	return system ? system->QueryInterface(version) : nullptr;
}
} // namespace

ISceneSystem* GetSceneSystem()
{
	return g_pSceneSystem.load();
}
void SetSceneSystem(ISceneSystem* system)
{
	g_pSceneSystem.store(system);
}
IMeshSystem* GetMeshSystem()
{
	return g_pMeshSystem.load();
}
void SetMeshSystem(IMeshSystem* system)
{
	g_pMeshSystem.store(system);
}
IToolMaterialSystem* GetMaterialSystem()
{
	return g_pMaterialSystem.load();
}
void SetMaterialSystem(IToolMaterialSystem* system)
{
	g_pMaterialSystem.store(system);
}
ITextLayout* GetTextLayout()
{
	return g_pTextLayout.load();
}
void SetTextLayout(ITextLayout* layout)
{
	g_pTextLayout.store(layout);
}
IRenderDevice* GetRenderDevice()
{
	return g_pRenderDevice.load();
}
void SetRenderDevice(IRenderDevice* device)
{
	g_pRenderDevice.store(device);
}

// Returns how many of the four services were found, 0 to 4. Each result is stored even when null,
// so a service missing this time replaces an earlier pointer. A null factory changes nothing.
int ConnectToolRenderServices(CreateInterfaceFn factory)
{
	if (!factory)
		return 0;
	auto* scene = static_cast<ISceneSystem*>(QueryFace(factory, SCENE_SYSTEM_INTERFACE_VERSION));
	auto* mesh = static_cast<IMeshSystem*>(QueryFace(factory, MESH_SYSTEM_INTERFACE_VERSION));
	auto* material = static_cast<IToolMaterialSystem*>(QueryFace(factory, kMaterialSystemVersion));
	auto* text = static_cast<ITextLayout*>(QueryFace(factory, TEXT_LAYOUT_INTERFACE_VERSION));
	SetSceneSystem(scene);
	SetMeshSystem(mesh);
	SetMaterialSystem(material);
	SetTextLayout(text);
	return int(scene != nullptr) + int(mesh != nullptr) + int(material != nullptr) + int(text != nullptr);
}

// Unlike the call above, a null factory here clears the stored device. The factory's result is
// taken as the device itself, with no QueryInterface step.
bool ConnectToolRenderDevice(CreateInterfaceFn deviceFactory)
{
	auto* device =
		deviceFactory ? static_cast<IRenderDevice*>(deviceFactory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)) : nullptr;
	SetRenderDevice(device);
	return device != nullptr;
}

// Forgets the pointers without shutting the services down. Scene objects look the scene system up
// when they are destroyed, so they should be gone before this.
void DisconnectToolRenderServices()
{
	SetSceneSystem(nullptr);
	SetMeshSystem(nullptr);
	SetMaterialSystem(nullptr);
	SetTextLayout(nullptr);
	SetRenderDevice(nullptr);
}
