#include <particleslib/particletransforminput.h>
#include <particleslib/particlevecinput.h>

#include <gamedata/toolattrhost.h>

void RegisterParticleInputDefaultTests()
{
	// The host keeps the first registration of a name, so this must run before the game data's stand-ins.
	RegisterDefaultTestFunction("CParticleFloatInputDefaultTestFunc", &CParticleFloatInputDefaultTestFunc);
	RegisterDefaultTestFunction("CParticleVecInputDefaultTestFunc", &CParticleVecInputDefaultTestFunc);
	RegisterDefaultTestFunction("CParticleTransformInputDefaultTestFunc", &CParticleTransformInputDefaultTestFunc);
	RegisterDefaultTestFunction("CParticleModelInputDefaultTestFunc", &CParticleModelInputDefaultTestFunc);
}

