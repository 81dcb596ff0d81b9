// Resource-compiler stand-in: the importer adds it at start-up; compiling resources is done by running the
// compiler program, so the in-process system only takes part in the life cycle.
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>

namespace
{
class IResourceCompilerSystem : public IAppSystem
{
};

class CResourceCompilerSystem final : public CBaseAppSystem<IResourceCompilerSystem>
{
public:
	int GetLevel() override { return 2; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CResourceCompilerSystem, IResourceCompilerSystem, "ResourceCompilerSystem001");
DEFINE_MODULE_CREATEINTERFACE()
