// The meshsystem module: "MeshSystem001". Connecting it gives the module's own copies of the tool renderer's
// services (scene, material and render device, resources) from the application's factory, so that the models and
// render meshes it makes take and release their references where the rest of the program does.
#include <meshsystem/toolmeshsystem.h>

#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>

#include <plinth0/interface.h>

namespace
{
class CMeshSystemModule final : public CToolMeshSystem
{
public:
	bool Connect(CreateInterfaceFn factory) override
	{
		if (!factory)
			return true;
		ConnectToolRenderServices(factory);
		ConnectToolRenderDevice(factory);
		ConnectToolMaterialServices(factory);
		SetMeshSystem(this);
		return true;
	}
	void Disconnect() override
	{
		DisconnectToolRenderServices();
		SetToolMaterialServices(nullptr, nullptr);
	}
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CMeshSystemModule, IMeshSystem, MESH_SYSTEM_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
