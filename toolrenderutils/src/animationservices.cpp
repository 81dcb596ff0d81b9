// The animation and physics services of the tool model instances: atomic pointers, as update jobs read them too.
#include <toolrenderutils/animationservices.h>
#include <toolrenderutils/physicsservices.h>

#include <atomic>

namespace
{
std::atomic<IAnimationSystem*> g_pAnimationSystem{nullptr};
std::atomic<IAnimationSystemUtils*> g_pAnimationSystemUtils{nullptr};
std::atomic<IToolPhysicsData*> g_pToolPhysicsData{nullptr};
} // namespace

IAnimationSystem* GetAnimationSystem()
{
	return g_pAnimationSystem.load();
}
void SetAnimationSystem(IAnimationSystem* system)
{
	g_pAnimationSystem.store(system);
}
IAnimationSystemUtils* GetAnimationSystemUtils()
{
	return g_pAnimationSystemUtils.load();
}
void SetAnimationSystemUtils(IAnimationSystemUtils* utils)
{
	g_pAnimationSystemUtils.store(utils);
}
IToolPhysicsData* GetToolPhysicsData()
{
	return g_pToolPhysicsData.load();
}
void SetToolPhysicsData(IToolPhysicsData* physics)
{
	g_pToolPhysicsData.store(physics);
}
const void* GetSoftbodyDescription(const PhysicsModelData_t* data)
{
	IToolPhysicsData* physics = g_pToolPhysicsData.load();
	return data && physics ? physics->GetSoftbodyDescription(data) : nullptr;
}
