// The two Pulse domains of particle content, "Particle Binding" and "Particle Binding (Real)", as game-data
// classes.
#pragma once

class CGameDataClass;
class GameData;

// Adds (once) "CParticleCollectionBindingInstance" and "CParticleBindingRealPulse" to the game data.
CGameDataClass* FindOrAddParticleCollectionBindingInstance(GameData* gameData);
CGameDataClass* FindOrAddParticleBindingRealPulse(GameData* gameData);
