// A live particle effect: one collection of the engine's particle-system manager, kept by a CParticleMgr and
// created by a control-point holder.
#pragma once

#include <particles/iparticlescenesystem.h>
#include <particles/iparticlesystemmgr.h>
#include <plinth0/platform.h>

#include <functional>
#include <mutex>
#include <vector>

class CNewParticleEffect;
class CParticleMgr;
class CParticleProperty;

// The process-wide lock held while a holder creates an effect and while an effect is destroyed.
std::recursive_mutex& GetParticleEffectLock();

class IParticleEffect
{
public:
	virtual ~IParticleEffect() = default;
	virtual void Update(float32 /*step*/) {}
	virtual bool GetSimulate() const = 0;
	virtual void SetSimulate(bool simulate) = 0;
	virtual void Release() {}
	virtual const float32* GetRenderOrigin() const = 0;
};

// A reference to an effect that does not keep it alive: cleared when the effect dies, moved to the new effect when
// the effect is replaced. Set and read it where effects are made and destroyed (under the effect lock).
class CParticleEffectHandle
{
public:
	CParticleEffectHandle() = default;
	explicit CParticleEffectHandle(CNewParticleEffect* effect) { Set(effect); }
	~CParticleEffectHandle() { Set(nullptr); }
	CParticleEffectHandle(const CParticleEffectHandle&) = delete;
	CParticleEffectHandle& operator=(const CParticleEffectHandle&) = delete;

	void Set(CNewParticleEffect* effect);
	CNewParticleEffect* Get() const { return m_pEffect; }

private:
	friend class CNewParticleEffect;
	CParticleEffectHandle* m_pNext = nullptr;
	CParticleEffectHandle* m_pPrev = nullptr;
	CNewParticleEffect* m_pEffect = nullptr;
};

class CNewParticleEffect final : public IParticleEffect
{
public:
	// Null collection (IsValid false) when the definition cannot be created. With the owner's scene object and a
	// scene system on the manager, the collection is drawn by a scene object under the owner's.
	CNewParticleEffect(CParticleMgr* manager, void* owner, const char* definitionName,
		void* ownerSceneObject = nullptr);
	~CNewParticleEffect() override;

	bool IsValid() const { return m_pCollection != nullptr; }
	IParticleCollection* GetCollection() const { return m_pCollection; }
	const char* GetDefinitionName() const;
	void* GetOwner() const { return m_pOwner; }

	// Owner visibility, fading and control points; now is Plat_FloatTime unless given.
	void Update(float32 step) override;
	void UpdateAt(double now);
	// Hidden by its caller; the collection draws only while the effect is hidden neither so nor by its owner.
	void SetHidden(bool hidden);
	bool IsHidden() const { return m_nHidden != 0; }
	bool GetSimulate() const override { return m_bSimulate; }
	void SetSimulate(bool simulate) override { m_bSimulate = simulate; }
	// Deletes the effect unless its delete-on-release flag was cleared.
	void Release() override;
	const float32* GetRenderOrigin() const override { return m_vRenderOrigin; }

	// Queued and run on the collection before its next simulation.
	void StopEmission(bool a, bool b, bool c, bool d);
	void Restart();
	void RunQueuedCalls();

	// Fades the collection in or out over duration seconds from start (Plat_FloatTime seconds).
	void StartFade(bool fadeOut, double start, float32 duration);
	// bias(x, b) = x / ((1/b - 2)(1 - x) + 1), b clamped to [smallest normal float, 1].
	static float32 Bias(float32 x, float32 b);

	void DetectChanges();
	// Stops this effect and, with a replacement, hands its holder row, control points and handles to a new effect.
	CNewParticleEffect* Replace(const char* replacementDefinition);
	// Holders that use the effect. When the last lets go of an effect that is deleted on release, a collection
	// that is done marks it for removal.
	void AddHolderReference() { ++m_nHolderReferences; }
	void ReleaseHolderReference();
	int32 GetHolderReferenceCount() const { return m_nHolderReferences; }
	void SetSortOrigin(const float32 origin[3]);
	// A new slot is stored; when the manager's host accepts it, the scene object is drawn in that view only.
	void SetViewSlot(int32 slot);
	ParticleSceneObject_t* GetSceneObject() const { return m_pSceneObject; }

	// Manager list links and flags.
	CNewParticleEffect* m_pNext = nullptr;
	CNewParticleEffect* m_pPrev = nullptr;
	CParticleMgr* m_pManager;
	void* m_pOwner;
	CParticleProperty* m_pHolder = nullptr;
	uint64 m_nCost = 0;
	bool m_bStayWhenFinished = false;
	bool m_bMarkedForRemoval = false;
	bool m_bSimulateOnce = true;
	bool m_bDeleteOnRelease = true;
	bool m_bSimulate = true;
	bool m_bAlwaysSimulate = false;
	float32 m_flClock = 0.0f;
	float32 m_vBoundsMin[3] = {1e6f, 1e6f, 1e6f};
	float32 m_vBoundsMax[3] = {-1e6f, -1e6f, -1e6f};
	float32 m_vSortOrigin[3];
	float32 m_vRenderOrigin[3] = {0.0f, 0.0f, 0.0f};
	int32 m_nViewSlot = -1;
	// Its listeners hear of it in the manager's finishing pass (made while creation was threaded).
	bool m_bDeferredNotification = false;
	bool m_bFading = false;
	bool m_bFadingOut = false;
	double m_flFadeStart = 0.0;
	float32 m_flFadeDuration = 0.0f;

private:
	enum : uint8
	{
		HIDDEN_BY_CALLER = 1,
		HIDDEN_BY_OWNER = 2, // a screen-space effect whose owner the manager does not list
	};
	void SetHiddenBit(uint8 bit, bool hidden);

	friend class CParticleEffectHandle;
	void MoveHandlesTo(CNewParticleEffect* other);

	IParticleCollection* m_pCollection = nullptr;
	uint8 m_nHidden = 0;
	int32 m_nHolderReferences = 0;
	CParticleEffectHandle* m_pHandles = nullptr;
	void* m_pOwnerSceneObject;
	ParticleSceneObject_t* m_pSceneObject = nullptr;
	std::vector<std::function<void(IParticleCollection*)>> m_Queued;
	std::mutex m_QueueLock;
};
