// The particle library's schema registration: the atomic named-value reference, the thirteen enumerations and the
// twenty-one classes (inputs, variants, named-value records, effect classes), declared into the schema registry
// when the application frame installs the schema bindings.
#pragma once

#include <plinth0/platform.h>

class CSchemaRegistrationNode;

// The library's node of the process-wide registration list.
CSchemaRegistrationNode* GetParticlesLibSchemaRegistration();
// Completed registration calls of this process.
int32 GetParticlesLibSchemaRegistrationCalls();

// The class-level operations the schema system calls: 0 the class record, 2 allocate and construct, 3 destroy and
// free, 4 construct in place (in a), 5 destroy in place, 6 the object's own binding; anything else null.
enum ParticleClassAction_t : int32
{
	PARTICLE_CLASS_RESOLVE = 0,
	PARTICLE_CLASS_CREATE = 2,
	PARTICLE_CLASS_DESTROY = 3,
	PARTICLE_CLASS_CONSTRUCT_IN_PLACE = 4,
	PARTICLE_CLASS_DESTRUCT_IN_PLACE = 5,
	PARTICLE_CLASS_GET_BINDING = 6,
};
