// The animation services of the tool model instances: atomic pointers, as update jobs read them too.
#include <toolrenderutils/animationservices.h>

#include <atomic>

namespace
{
std::atomic<IAnimationSystem*> g_pAnimationSystem{nullptr};
std::atomic<IAnimationSystemUtils*> g_pAnimationSystemUtils{nullptr};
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
