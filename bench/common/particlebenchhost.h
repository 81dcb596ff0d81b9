// The particle manager's host for benchmarks: every effect visible, no views, no detail level, and the thread pool
// the benchmark hands it (none by default, so the manager runs its work on the calling thread).
#pragma once

#include <particleslib/particlemgr.h>

class CParticleBenchHost final : public IParticleMgrHost
{
public:
	void Release() override {}
	float32 GetTimeGroupTime(int32) override { return 0.0f; }
	int32 QueryVisibility(CNewParticleEffect* const*, int32, bool*) override { return 1; }
	int32 GetViewCount() override { return 0; }
	bool GetView(int32, float32&, VMatrix&) override { return false; }
	int32 GetDetailLevel() override { return 0; }
	void OnSimulationStart() override {}
	void OnSimulationEnd() override {}
	void OnUpdateFinished() override {}
	IThreadPool* GetThreadPool() override { return m_pPool; }

	IThreadPool* m_pPool = nullptr;
};
