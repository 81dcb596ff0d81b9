#include <particleslib/particlebindingdomain.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsescope.h>

namespace
{
const char* const kDomainDescription =
	"Pulse domain which enables particle content to query leaf code to introspect game state.";

void PopulateParticleDomain(CGameDataClass* c, CGameDataClass* base, const char* friendlyName, bool addFeatures)
{
	c->InheritFrom(base, nullptr);
	SetDomainScope(c, PULSE_DOMAIN_SCOPE_TEST);
	c->SetClassType(17); // zdata
	c->SetFriendlyName(friendlyName);
	c->SetDescription(kDomainDescription);
	KeyValues3& meta = c->GetMetaData();
	meta.SetMemberBool("is_pulse_domain", true);
	if (addFeatures)
	{
		SetAllowedApiFeatures(c, AF_ENTITIES);
		SetAllowedApiFeatures(c, AF_PARTICLES);
	}
	meta.SetMemberBool("debugger_can_create_instance", false);
	meta.SetMemberBool("is_game_blackboard", false);
	meta.SetMemberBool("hidden_in_tool", true);
}
} // namespace

CGameDataClass* FindOrAddParticleCollectionBindingInstance(GameData* gameData)
{
	return gameData->FindOrAddClass("CParticleCollectionBindingInstance", [gameData](CGameDataClass* c) {
		PopulateParticleDomain(c, FindOrAddPulseGameDataClass(gameData, "BaseDomain"), "Particle Binding", true);
	});
}

CGameDataClass* FindOrAddParticleBindingRealPulse(GameData* gameData)
{
	return gameData->FindOrAddClass("CParticleBindingRealPulse", [gameData](CGameDataClass* c) {
		PopulateParticleDomain(c, FindOrAddParticleCollectionBindingInstance(gameData), "Particle Binding (Real)",
			false);
	});
}
