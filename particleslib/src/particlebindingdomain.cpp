/*
 * Describes two Pulse domains for particle content twice over: as static registration records
 * linked into the runtime during static initialisation, and as game data classes built on request
 * by the two FindOrAdd functions. The real domain derives from the binding instance, which derives
 * from BaseDomain. Names, labels, description and scope are repeated on both sides, so a change to
 * one has to be made in the other.
 */
#include <particleslib/particlebindingdomain.h>

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <pulse_gamedata/pulsegamedatadesc.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulseids.h>
#include <pulse_runtime_lib/pulsescope.h>
#include <pulse_runtime_lib/pulsestartup.h>

namespace
{
const char* const kDomainDescription =
	"Pulse domain which enables particle content to query leaf code to introspect game state.";

// ---- the runtime's side: domain descriptions and method tables, linked in at start-up ----

PulseDomainRegistration_t s_RealDomain{nullptr, "CParticleBindingRealPulse", "Particle Binding (Real)",
	kDomainDescription, "CPulseExecCursor", PULSE_DOMAIN_SCOPE_TEST};
PulseDomainRegistration_t s_BindingDomain{nullptr, "CParticleCollectionBindingInstance", "Particle Binding",
	kDomainDescription, "CPulseExecCursor", PULSE_DOMAIN_SCOPE_TEST};

// The binding instance's one method keeps its table from being empty; calling it does nothing and succeeds.
int32 InvokeUnusedBinding(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList*,
	uint32, CPulseArgumentList*)
{
	return 0;
}

const PulseBindingFunction_t kBindingInstanceMethods[] = {
	{"CParticleCollectionBindingInstance::HACK_UnusedBinding", "HAC K  Unused Binding", "", 0, nullptr, 0, nullptr, 0,
		nullptr, 0, 0, {0, 0}, 0, 0, &InvokeUnusedBinding}};
// This domain has no methods of its own, hence the zero count and null table; the record below
// counts the one entry of kBindingInstanceMethods.
PulseBindingClass_t s_RealMethods{nullptr, "CParticleBindingRealPulse", 0, 0, nullptr, {nullptr, nullptr},
	"CParticleBindingRealPulse", 0, 1};
PulseBindingClass_t s_BindingInstanceMethods{nullptr, "CParticleCollectionBindingInstance", 0, 1,
	kBindingInstanceMethods, {nullptr, nullptr}, "CParticleCollectionBindingInstance", 0, 1};

// The bool exists only so that its initialiser runs the linking. It stays below the records
// because statics in one source file are initialised in order of definition. The records are
// linked by address, so they need static lifetime.
const bool s_bDomainsLinked = [] {
	LinkPulseDomainRegistration(&s_RealDomain);
	LinkPulseDomainRegistration(&s_BindingDomain);
	RegisterPulseBindingClass(&s_RealMethods);
	RegisterPulseBindingClass(&s_BindingInstanceMethods);
	return true;
}();

void PopulateParticleDomain(CGameDataClass* c, CGameDataClass* base, const char* friendlyName, bool addFeatures)
{
	c->InheritFrom(base, nullptr);
	SetDomainScope(c, PULSE_DOMAIN_SCOPE_TEST);
	c->SetClassType(17); // zdata
	c->SetFriendlyName(friendlyName);
	c->SetDescription(kDomainDescription);
	KeyValues3& meta = c->GetMetaData();
	meta.SetMemberBool("is_pulse_domain", true);
	// Only the binding instance sets the entity and particle features itself; the real domain
	// passes false and has that class as its base.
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
	// Filling this class asks for its base through the other function, so the binding instance
	// need not have been added beforehand.
	return gameData->FindOrAddClass("CParticleBindingRealPulse", [gameData](CGameDataClass* c) {
		PopulateParticleDomain(c, FindOrAddParticleCollectionBindingInstance(gameData), "Particle Binding (Real)",
			false);
	});
}
