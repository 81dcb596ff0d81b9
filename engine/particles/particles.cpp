// Particle-manager stand-in: the importer adds it at start-up (and for the particle-code job). The operators
// belong to the particle library, which is not part of this module: every category is empty.
#include <particles/iparticlesystemmgr.h>
#include <plinth0/interface.h>

namespace
{
class CParticleSystemMgr final : public CBaseAppSystem<IParticleSystemMgr>
{
public:
	int GetLevel() override { return 2; }
	int GetOperatorDefinitionCount(int) override { return 0; }
	IParticleOperatorDefinition* GetOperatorDefinition(int, int) override { return nullptr; }
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CParticleSystemMgr, IParticleSystemMgr, "ParticleSystemMgr003");
DEFINE_MODULE_CREATEINTERFACE()
