// The physics debug-mesh service: an atomic pointer, as drawing may run on update jobs.
#include <toolrenderutils/physicsdebugmesh.h>

#include <atomic>

namespace
{
std::atomic<IPhysicsDebugMeshes*> g_pPhysicsDebugMeshes{nullptr};
} // namespace

IPhysicsDebugMeshes* GetPhysicsDebugMeshes()
{
	return g_pPhysicsDebugMeshes.load();
}

void SetPhysicsDebugMeshes(IPhysicsDebugMeshes* physics)
{
	g_pPhysicsDebugMeshes.store(physics);
}
