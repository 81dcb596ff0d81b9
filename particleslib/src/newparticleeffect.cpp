/*
 * Wraps one particle collection as an effect that a manager lists, a holder feeds with control
 * points and handles point at. Stop and restart requests are queued under their own mutex and
 * reach the collection only when RunQueuedCalls runs, while UpdateAt writes the fade straight into
 * the collection's state and has the holder refresh the control points. Ending is mostly indirect:
 * code here sets m_bMarkedForRemoval, and the destructor then detaches holder, manager, collection
 * and handles under the shared effect lock.
 */
#include <particleslib/newparticleeffect.h>

#include <particleslib/particlemgr.h>
#include <particleslib/particleproperty.h>

#include <plinth0/plat_time.h>

#include <algorithm>
#include <cfloat>

CNewParticleEffect::CNewParticleEffect(
	CParticleMgr* manager, void* owner, const char* definitionName, void* ownerSceneObject)
	: m_pManager(manager), m_pOwner(owner), m_vSortOrigin{FLT_MAX, FLT_MAX, FLT_MAX},
	  m_pOwnerSceneObject(ownerSceneObject)
{
	if (IParticleCollectionSystem* collections = manager->GetCollections())
		m_pCollection = collections->CreateCollection(definitionName);
	if (m_pCollection && ownerSceneObject && manager->GetSceneSystem())
		m_pSceneObject = manager->GetSceneSystem()->CreateParticleObject(m_pCollection, ownerSceneObject);
	// Listed even when no collection could be created, so m_pCollection may be null for a listed
	// effect and the methods test it.
	manager->AddEffect(this);
}

CNewParticleEffect::~CNewParticleEffect()
{
	std::lock_guard<std::recursive_mutex> lock(GetParticleEffectLock());
	// Cleared before anything is detached, so a Release reached from the calls below cannot delete
	// the object a second time.
	m_bDeleteOnRelease = false;
	if (m_pHolder)
		m_pHolder->DropEffect(this);
	m_pManager->RemoveEffect(this);
	// A collection drawn by a scene object goes with its object.
	if (m_pSceneObject)
		m_pManager->GetSceneSystem()->ReleaseParticleObject(m_pSceneObject, m_pManager->GetCollections());
	else if (m_pCollection && m_pManager->GetCollections())
		m_pManager->GetCollections()->ReleaseCollection(m_pCollection);
	m_pSceneObject = nullptr;
	m_pCollection = nullptr;
	{
		std::lock_guard<std::mutex> queue(m_QueueLock);
		m_Queued.clear();
	}
	// Set(nullptr) unlinks the head and moves m_pHandles on, which ends the loop. It takes the
	// effect lock again, which works because that mutex is recursive.
	while (m_pHandles)
		m_pHandles->Set(nullptr);
}

void CParticleEffectHandle::Set(CNewParticleEffect* effect)
{
	// Effects die on other threads too (the removal pass); the lock orders that against this.
	std::lock_guard<std::recursive_mutex> lock(GetParticleEffectLock());
	if (effect == m_pEffect)
		return;
	if (m_pEffect)
	{
		// A handle without a predecessor is the list head, so the effect's own pointer has to move
		// on instead.
		if (m_pPrev)
			m_pPrev->m_pNext = m_pNext;
		else
			m_pEffect->m_pHandles = m_pNext;
		if (m_pNext)
			m_pNext->m_pPrev = m_pPrev;
		m_pNext = m_pPrev = nullptr;
	}
	m_pEffect = effect;
	if (effect)
	{
		m_pNext = effect->m_pHandles;
		if (m_pNext)
			m_pNext->m_pPrev = this;
		effect->m_pHandles = this;
	}
}

void CNewParticleEffect::MoveHandlesTo(CNewParticleEffect* other)
{
	// The other effect must not be this one: Set returns early for an unchanged target, and the
	// head would never advance.
	while (m_pHandles)
		m_pHandles->Set(other);
}

void CNewParticleEffect::ReleaseHolderReference()
{
	// The count never drops below zero. Only the release that reaches zero can mark the effect,
	// and only if its collection is already done; one still running stays unmarked here.
	if (m_nHolderReferences > 0 && --m_nHolderReferences == 0 && m_bDeleteOnRelease && m_pCollection &&
		m_pCollection->State().m_bDone)
		m_bMarkedForRemoval = true;
}

const char* CNewParticleEffect::GetDefinitionName() const
{
	return m_pCollection && m_pCollection->GetDefinition() ? m_pCollection->GetDefinition()->GetName() : "";
}

void CNewParticleEffect::StopEmission(bool a, bool b, bool c, bool d)
{
	std::lock_guard<std::mutex> lock(m_QueueLock);
	m_Queued.push_back([a, b, c, d](IParticleCollection* collection) { collection->StopEmission(a, b, c, d); });
}

void CNewParticleEffect::Restart()
{
	std::lock_guard<std::mutex> lock(m_QueueLock);
	m_Queued.push_back([](IParticleCollection* collection) { collection->Restart(); });
}

void CNewParticleEffect::RunQueuedCalls()
{
	std::vector<std::function<void(IParticleCollection*)>> calls;
	{
		// Swapping the list out lets the calls run without the mutex, which is not recursive: a
		// call that queues another one does not deadlock, and the new one waits for the next run.
		// Without a collection the calls are discarded.
		std::lock_guard<std::mutex> lock(m_QueueLock);
		calls.swap(m_Queued);
	}
	if (m_pCollection)
		for (auto& call : calls)
			call(m_pCollection);
}

float32 CNewParticleEffect::Bias(float32 x, float32 b)
{
	// Keeps the division below away from zero. A bias of 0.5 returns x unchanged; 0.2 bends the
	// curve down, so x = 0.5 gives 0.5 / (3 * 0.5 + 1) = 0.2.
	b = std::clamp(b, FLT_MIN, 1.0f);
	return x / ((1.0f / b - 2.0f) * (1.0f - x) + 1.0f);
}

void CNewParticleEffect::StartFade(bool fadeOut, double start, float32 duration)
{
	m_bFading = true;
	m_bFadingOut = fadeOut;
	m_flFadeStart = start;
	m_flFadeDuration = duration;
}

void CNewParticleEffect::Update(float32 /*step*/)
{
	UpdateAt(Plat_FloatTime());
}

void CNewParticleEffect::UpdateAt(double now)
{
	if (!m_pCollection)
		return;
	IParticleSystemDefinition* definition = m_pCollection->GetDefinition();
	if (definition && definition->GetAnswers().m_bScreenSpace)
		SetHiddenBit(HIDDEN_BY_OWNER, m_pOwner && !m_pManager->HasOwner(m_pOwner));
	ParticleCollectionState_t& state = m_pCollection->State();
	if (m_bFading)
	{
		const double end = m_flFadeStart + double(m_flFadeDuration);
		// A zero duration counts as complete instead of dividing by zero; a time before the start
		// clamps to 0.
		const float32 t = m_flFadeDuration > 0.0f
			? std::clamp(float32((now - m_flFadeStart) / double(m_flFadeDuration)), 0.0f, 1.0f)
			: 1.0f;
		if (now < end)
			state.m_flFade = m_bFadingOut ? Bias(1.0f - t, 0.2f) : Bias(t, 0.5f);
		else
		{
			// The exact end value is written once; with m_bFading off, later updates leave the
			// collection's fade alone.
			state.m_flFade = m_bFadingOut ? 0.0f : 1.0f;
			m_bFading = false;
		}
	}
	if (!state.m_bDone && !m_bMarkedForRemoval && m_pHolder)
		m_pHolder->ApplyControlPoints(this);
}

void CNewParticleEffect::SetHidden(bool hidden)
{
	SetHiddenBit(HIDDEN_BY_CALLER, hidden);
}

void CNewParticleEffect::SetHiddenBit(uint8 bit, bool hidden)
{
	// Each reason to hide has its own bit, and the effect draws only when none is set. The
	// collection is told only when that overall answer flips, so clearing one of two bits changes
	// nothing.
	const bool drew = m_nHidden == 0;
	m_nHidden = hidden ? uint8(m_nHidden | bit) : uint8(m_nHidden & ~bit);
	if (drew != (m_nHidden == 0) && m_pCollection)
		m_pCollection->SetDraw(m_nHidden == 0);
}

void CNewParticleEffect::DetectChanges()
{
	if (!m_pCollection)
		return;
	const ParticleCollectionState_t& state = m_pCollection->State();
	for (int k = 0; k < 3; ++k)
	{
		// Without bounds the box is inverted, minimum above maximum, so it reads as empty.
		m_vBoundsMin[k] = state.m_bHasBounds ? state.m_vBoundsMin[k] : FLT_MAX;
		m_vBoundsMax[k] = state.m_bHasBounds ? state.m_vBoundsMax[k] : -FLT_MAX;
	}
}

void CNewParticleEffect::SetSortOrigin(const float32 origin[3])
{
	// All three at FLT_MAX is the unset value the constructor stores, and it never overwrites a
	// real origin.
	if (origin[0] == FLT_MAX && origin[1] == FLT_MAX && origin[2] == FLT_MAX)
		return;
	for (int k = 0; k < 3; ++k)
		m_vSortOrigin[k] = origin[k];
	if (m_pCollection)
		m_pCollection->SetSortOrigin(m_vSortOrigin);
}

void CNewParticleEffect::Release()
{
	if (m_bDeleteOnRelease)
		delete this;
}

void CNewParticleEffect::SetViewSlot(int32 slot)
{
	if (slot == m_nViewSlot)
		return;
	m_nViewSlot = slot;
	IParticleMgrHost* host = m_pManager->GetHost();
	// Slot 3 becomes mask 8. The range test also keeps the shift defined, since shifting by a
	// negative count or by 64 is not.
	if (m_pSceneObject && host && host->AcceptsViewSlot(slot) && slot >= 0 && slot < 64)
		m_pManager->GetSceneSystem()->SetViewMask(m_pSceneObject, uint64(1) << slot);
}

CNewParticleEffect* CNewParticleEffect::Replace(const char* replacementDefinition)
{
	// This only queues the stop. With a null replacement name nothing else happens, and the effect
	// is not marked.
	StopEmission(false, true, true, false);
	if (!replacementDefinition)
		return nullptr;
	CNewParticleEffect* replacement = new CNewParticleEffect(m_pManager, m_pOwner, replacementDefinition, m_pOwnerSceneObject);
	if (!replacement->IsValid())
	{
		// A replacement that cannot be made would sit in the manager's list for good.
		delete replacement;
		m_bMarkedForRemoval = true;
		return nullptr;
	}
	if (m_pCollection)
	{
		const ParticleCollectionState_t& state = m_pCollection->State();
		for (int cp = 0; cp < PARTICLE_MAX_CONTROL_POINTS; ++cp)
			if (state.m_nSetControlPoints & (uint64(1) << cp))
				replacement->m_pCollection->SetControlPoint(cp, state.m_ControlPoints[cp]);
	}
	// The row and the handles move before this effect is marked, so by then their holders already
	// refer to the replacement.
	if (m_pHolder)
		m_pHolder->HandOverRow(this, replacement);
	MoveHandlesTo(replacement);
	m_bMarkedForRemoval = true;
	return replacement;
}
