// The library's console-variable references, its own variable and its two dump commands, registered at start-up.
#pragma once

#include <plinth0/platform.h>

class IParticleCollectionSystem;

// Callback form of the library's commands (the word count and the words, the command name first).
using ParticleCommandFn_t = void (*)(int argc, const char* const* argv);

// The dump commands: exactly two words pass the second as the name substring, anything else passes none.
void ParticlesDumpList(IParticleCollectionSystem* collections, int argc, const char* const* argv);
void ParticlesDumpSimList(IParticleCollectionSystem* collections, int argc, const char* const* argv);
// Where the registered commands send their dumps (the loaded particle-system manager).
void SetParticleDumpTarget(IParticleCollectionSystem* collections);
