// Particle-manager stand-in: the importer adds it at start-up (and for the particle-code job); the particle
// converters that will query it belong to later work, so it only takes part in the life cycle.
#include <plinth0/appsystem.h>
#include <plinth0/interface.h>

namespace
{
class IParticleSystemMgr : public IAppSystem
{
};

class CParticleSystemMgr final : public CBaseAppSystem<IParticleSystemMgr>
{
public:
	int GetLevel() override { return 2; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CParticleSystemMgr, IParticleSystemMgr, "ParticleSystemMgr003");
DEFINE_MODULE_CREATEINTERFACE()
