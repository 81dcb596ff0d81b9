// The two Pulse domains of particle content, "Particle Binding" and "Particle Binding (Real)", as game-data
// classes, with the Pulse class-metadata helpers they need.
#pragma once

#include <plinth0/platform.h>

class CGameDataClass;
class GameData;

// Pulse API feature flags (those the particle domains use).
enum PulseApiFeature_t : int32
{
	AF_NONE = 0,
	AF_ENTITIES = 1,
	AF_PARTICLES = 8,
};

// Stand-ins for the Pulse cell library's class-metadata operations, until that library lands.
// "domain_scope": 0 "pulse_system.dll", 1 "server.dll", 2 "client.dll", 3 "resourcecompiler.dll", 4 "[test]", other
// "[unknown]".
void PulseStandIn_SetDomainScope(CGameDataClass* gameDataClass, int32 scope);
// ORs the feature into "allowed_api_features" (absent or null reads as none) and writes the set back as the names
// of its flags joined by '|', or as an int32 number when no name matches.
void PulseStandIn_AddAllowedApiFeature(CGameDataClass* gameDataClass, int32 feature);
// The base Pulse domain class ("Base Pulse Domain"), made on demand.
CGameDataClass* PulseStandIn_FindOrAddBaseDomain(GameData* gameData);

// Adds (once) "CParticleCollectionBindingInstance" and "CParticleBindingRealPulse" to the game data.
CGameDataClass* FindOrAddParticleCollectionBindingInstance(GameData* gameData);
CGameDataClass* FindOrAddParticleBindingRealPulse(GameData* gameData);
