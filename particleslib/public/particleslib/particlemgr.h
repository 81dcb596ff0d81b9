// The particle manager of one host: keeps the live effects, advances them once per update (simulation list, early
// retirement of costly new effects, serial, parallel or time-budgeted jobs on a thread pool, bounds change
// detection), reports when too many systems are active, and ends each frame with its finishing and removal passes.
// The collections live in the engine's particle-system manager.
#pragma once

#include <particles/iparticlescenesystem.h>
#include <particles/iparticlesystemmgr.h>
#include <plinth0/platform.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

class CJob;
class CNewParticleEffect;
class IMaterialSystem2;
class IThreadPool;
class VMatrix;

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
	virtual float32 GetTimeGroupTime(int32 group) = 0;
	// 0 all hidden, 1 all visible, 2 one flag per effect in hidden; anything else counts as 0.
	virtual int32 QueryVisibility(CNewParticleEffect* const* effects, int32 count, bool* hidden) = 0;
	virtual int32 GetViewCount() = 0;
	// View 0 to GetViewCount() - 1: its full horizontal field of view in degrees and its view-projection matrix
	// (clip x and y over w run from -1 to 1 across the view, w is the depth in front of the eye); false: no view.
	virtual bool GetView(int32 view, float32& fovDegrees, VMatrix& worldToScreen) = 0;
	// The detail level early retirement is weighed at.
	virtual int32 GetDetailLevel() = 0;
	virtual void OnSimulationStart() = 0;
	virtual void OnSimulationEnd() = 0;
	// The removal pass has run: the update is over.
	virtual void OnUpdateFinished() = 0;
	virtual IThreadPool* GetThreadPool() = 0;
	// Whether an effect's scene object may be drawn in the view slot; only slots 0 to 63 have a mask bit.
	virtual bool AcceptsViewSlot(int32 slot) { return slot >= 0 && slot < 64; }

protected:
	~IParticleMgrHost() = default;
};

// Told about every effect that joins or leaves a manager. An effect made while creation is threaded is announced
// by the finishing pass; one removed by the removal pass is announced before it is deleted.
class IParticleEffectListener
{
public:
	virtual void OnParticleEffectAdded(CNewParticleEffect* effect) = 0;
	virtual void OnParticleEffectRemoved(CNewParticleEffect* effect) = 0;

protected:
	~IParticleEffectListener() = default;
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

	// The step is the frame time limited to a tenth of the step scale, times the timescale. Nothing happens while
	// the material system is not connected.
	void Update(float32 frameTime, float32 stepScale, bool restricted);
	// Runs Update as a job on the host's pool; the finishing pass waits for it.
	bool StartAsyncUpdate(float32 frameTime, float32 stepScale, bool restricted);
	// The finishing pass: waits for the outstanding jobs, runs the deferred calls and announces pending effects.
	void Finish();
	// Removes the effects marked for removal (never during an update) and ends the update.
	void RemoveMarkedEffects();

	// Run by the finishing pass, after the outstanding jobs; the particle-system manager is told the identifier.
	void QueueDeferredCall(uint32 identifier, std::function<void()> call);
	// A job started for the asynchronous update; the finishing pass waits for it and releases it.
	void AddOutstandingJob(CJob* job);

	void AddListener(IParticleEffectListener* listener);
	void RemoveListener(IParticleEffectListener* listener);

	void AddEffect(CNewParticleEffect* effect);
	void RemoveEffect(CNewParticleEffect* effect);
	int32 GetEffectCount() const;
	CNewParticleEffect* GetFirstEffect() const { return m_pEffects; }

	// An empty owner list counts as holding every owner.
	void AddOwner(void* owner);
	void RemoveOwner(void* owner);
	bool HasOwner(const void* owner) const;

	IParticleMgrHost* GetHost() const { return m_pHost; }
	IParticleCollectionSystem* GetCollections() const { return m_pCollections; }
	// The scene system's particle objects; null: effects get no scene object.
	void SetSceneSystem(IParticleSceneSystem* sceneSystem) { m_pSceneSystem = sceneSystem; }
	IParticleSceneSystem* GetSceneSystem() const { return m_pSceneSystem; }
	// Null: the application's "ZMaterialSystem2_001".
	void SetMaterialSystem(IMaterialSystem2* materialSystem) { m_pMaterialSystem = materialSystem; }
	bool IsMaterialSystemConnected() const;
	// On by default; off, no effect is retired early.
	void SetEarlyRetirement(bool enabled) { m_bEarlyRetirement = enabled; }
	float32 GetCurrentStep() const { return m_flCurrentStep; }
	bool IsUpdating() const { return m_nUpdating.load() != 0; }
	bool IsThreadedCreation() const { return m_nThreadedCreation.load() != 0; }

	// Builds the simulation list and simulates it; public for the benchmarks.
	void BuildParticleSimList(std::vector<ParticleSimListItem_t>& list, bool restricted);
	void SimulateParticles(std::vector<ParticleSimListItem_t>& list, const ParticleSettings_t& settings);
	// Stops (and, where the definition names one, replaces) the costliest new effects while their screen coverage
	// exceeds the budget; true when at least one effect was weighed.
	bool EarlyRetireParticleSystems(std::vector<ParticleSimListItem_t>& list, const ParticleSettings_t& settings);

private:
	struct DeferredCall_t
	{
		uint32 m_nIdentifier;
		std::function<void()> m_Call;
	};

	void UpdateNewEffects(float32 step, bool restricted);
	// Returns the clock reading taken when the entry was done.
	uint64 SimulateOne(ParticleSimListItem_t& item);
	int32 CountSystems(IParticleCollection* collection) const;
	void PrintTooManyReport() const;
	void DeleteAllEffects();
	void WaitForOutstandingJobs();
	void NotifyAdded(CNewParticleEffect* effect);

	IParticleMgrHost* m_pHost = nullptr;
	IParticleCollectionSystem* m_pCollections = nullptr;
	IParticleSceneSystem* m_pSceneSystem = nullptr;
	IMaterialSystem2* m_pMaterialSystem = nullptr;
	bool m_bInitialized = false;
	bool m_bEarlyRetirement = true;
	std::vector<void*> m_Owners;
	CNewParticleEffect* m_pEffects = nullptr;
	std::vector<IParticleEffectListener*> m_Listeners;
	std::atomic<int32> m_nUpdating{0};
	std::atomic<int32> m_nThreadedCreation{0};
	// Guards the effect list, the listeners, the outstanding jobs and the deferred calls. Where both are taken,
	// the process-wide effect lock comes first.
	mutable std::recursive_mutex m_Lock;
	std::vector<CJob*> m_OutstandingJobs;
	std::vector<DeferredCall_t> m_DeferredCalls;
	std::mutex m_PendingLock;
	std::vector<CNewParticleEffect*> m_PendingNewEffects;
	const ParticleSettings_t* m_pSettingsOverride = nullptr;
	float32 m_flCurrentStep = 0.0f;
	std::vector<ParticleSimListItem_t> m_SimList;
};
