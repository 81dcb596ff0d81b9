// Mesh-system stand-in: the importer adds it at start-up so the dictionary's life cycle matches the engine's; no
// converter of this program asks it for meshes yet, so it only connects, initialises and shuts down.
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>

namespace
{
class IMeshSystem : public IAppSystem
{
};

class CMeshSystem final : public CBaseAppSystem<IMeshSystem>
{
public:
	int GetLevel() override { return 2; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CMeshSystem, IMeshSystem, "MeshSystem001");
DEFINE_MODULE_CREATEINTERFACE()
