/*
 * Holds one process-wide physics system pointer, null until SetPhysicsSystem stores one.
 */
#include <mapdoclib/document/physicssystem.h>

namespace
{
IPhysicsSystem* g_pPhysicsSystem = nullptr;
}

IPhysicsSystem* GetPhysicsSystem()
{
	return g_pPhysicsSystem;
}

void SetPhysicsSystem(IPhysicsSystem* system)
{
	g_pPhysicsSystem = system;
}
