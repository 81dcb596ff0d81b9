// The particle manager of one host: keeps the live effects, advances them once per update (simulation list,
// serial, parallel or time-budgeted jobs on a thread pool, bounds change detection) and reports when too many
// systems are active. The collections live in the engine's particle-system manager.
#pragma once

#include <particles/iparticlescenesystem.h>
#include <particles/iparticlesystemmgr.h>
#include <plinth0/platform.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CNewParticleEffect;
class IThreadPool;

// The settings the manager and the effects read each frame (the library's console variables, or a caller's set).
struct ParticleSettings_t
{
	int32 m_nFallbackBase = 0;
	float32 m_flFallbackMultiplier = 0.0f;
	int32 m_nMaxCount = 0;
	float32 m_flRetireCost = 0.0f;
	float32 m_flSimFallbackBaseMultiplier = 0.0f;
	float32 m_flSimFallbackThresholdMs = 0.0f;
	bool m_bSimulate = false;
	bool m_bFreeze = false;
	bool m_bLimitJobDuration = false;
	float32 m_flTimescale = 0.0f;
	bool m_bThreadedCreation = false;
	bool m_bThreaded = false;
	bool m_bAggregate = false;
	int32 m_nBatchMode = 0;
};
// The current values of the console variables (placeholders, all zero, before the variable system connects).
ParticleSettings_t ReadParticleConVarSettings();

// The manager's host: the document's side of the particle library.
class IParticleMgrHost
{
public:
	virtual void Release() = 0;
	// Whether the material system is connected: nothing updates before.
	virtual bool IsMaterialSystemConnected() = 0;
	virtual float32 GetTimeGroupTime(int32 group) = 0;
	// 0 all hidden, 1 all visible, 2 one flag per effect in hidden; anything else counts as 0.
	virtual int32 QueryVisibility(CNewParticleEffect* const* effects, int32 count, bool* hidden) = 0;
	virtual int32 GetViewCount() = 0;
	virtual void OnSimulationStart() = 0;
	virtual void OnSimulationEnd() = 0;
	virtual IThreadPool* GetThreadPool() = 0;
	// Whether an effect's scene object may be drawn in the view slot; only slots 0 to 63 have a mask bit.
	virtual bool AcceptsViewSlot(int32 slot) { return slot >= 0 && slot < 64; }

protected:
	~IParticleMgrHost() = default;
};

class CParticleMgr
{
public:
	struct ParticleSimListItem_t
	{
		CNewParticleEffect* m_pEffect;
		uint64 m_nCost;
		bool m_bSkip;
	};

	CParticleMgr();
	virtual ~CParticleMgr();
	CParticleMgr(const CParticleMgr&) = delete;
	CParticleMgr& operator=(const CParticleMgr&) = delete;

	// Drops every effect and a previous host; keeps the host.
	bool Init(IParticleMgrHost* host, IParticleCollectionSystem* collections);
	void Shutdown();
	// Null: read the console variables each frame.
	void SetSettingsOverride(const ParticleSettings_t* settings) { m_pSettingsOverride = settings; }
	ParticleSettings_t GetSettings() const;

	// The step is the frame time limited to a tenth of the step scale, times the timescale.
	void Update(float32 frameTime, float32 stepScale, bool restricted);
	// Removes the effects marked for removal (never during an update).
	void RemoveMarkedEffects();

	void AddEffect(CNewParticleEffect* effect);
	void RemoveEffect(CNewParticleEffect* effect);
	int32 GetEffectCount() const;
	CNewParticleEffect* GetFirstEffect() const { return m_pEffects; }

	// An empty owner list counts as holding every owner.
	void AddOwner(void* owner) { m_Owners.push_back(owner); }
	bool HasOwner(const void* owner) const;

	IParticleMgrHost* GetHost() const { return m_pHost; }
	IParticleCollectionSystem* GetCollections() const { return m_pCollections; }
	// The scene system's particle objects; null: effects get no scene object.
	void SetSceneSystem(IParticleSceneSystem* sceneSystem) { m_pSceneSystem = sceneSystem; }
	IParticleSceneSystem* GetSceneSystem() const { return m_pSceneSystem; }
	float32 GetCurrentStep() const { return m_flCurrentStep; }
	bool IsUpdating() const { return m_nUpdating.load() != 0; }
	bool IsThreadedCreation() const { return m_nThreadedCreation.load() != 0; }

	// Builds the simulation list and simulates it; public for the benchmarks.
	void BuildParticleSimList(std::vector<ParticleSimListItem_t>& list, bool restricted);
	void SimulateParticles(std::vector<ParticleSimListItem_t>& list, const ParticleSettings_t& settings);

private:
	void UpdateNewEffects(float32 step, bool restricted);
	void SimulateOne(ParticleSimListItem_t& item);
	int32 CountSystems(IParticleCollection* collection) const;
	void PrintTooManyReport() const;
	void DeleteAllEffects();

	IParticleMgrHost* m_pHost = nullptr;
	IParticleCollectionSystem* m_pCollections = nullptr;
	IParticleSceneSystem* m_pSceneSystem = nullptr;
	bool m_bInitialized = false;
	std::vector<void*> m_Owners;
	CNewParticleEffect* m_pEffects = nullptr;
	std::atomic<int32> m_nUpdating{0};
	std::atomic<int32> m_nThreadedCreation{0};
	mutable std::recursive_mutex m_Lock;
	const ParticleSettings_t* m_pSettingsOverride = nullptr;
	float32 m_flCurrentStep = 0.0f;
	std::vector<ParticleSimListItem_t> m_SimList;
};
