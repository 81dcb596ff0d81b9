/*
 * Keeps the live particle effects in a doubly linked list and advances them by a time step, on the
 * calling thread or in a pool job. StartAsyncUpdate queues Update, which lists the effects to
 * simulate, may retire some early, runs the list on one or more threads and marks finished
 * effects. Finish then waits for the job, runs the deferred calls and announces effects whose
 * notice was held back; RemoveMarkedEffects deletes the marked ones. m_Lock guards the effect
 * list, listeners, owners and job list, and the methods here that also need the effect lock take
 * that one first.
 */
#include <particleslib/particlemgr.h>

#include <appframework/interfaces.h>
#include <materialsystem2/imaterialsystem2.h>
#include <mathlib/vmatrix.h>
#include <particleslib/newparticleeffect.h>
#include <particleslib/particlenamedvalues.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_text.h>
#include <plinth0/threadid.h>
#include <plinth0/threadpool.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

CParticleMgr::CParticleMgr() = default;

CParticleMgr::~CParticleMgr()
{
	WaitForOutstandingJobs(); // no job may outlive the manager it updates
	DeleteAllEffects();
	if (m_pHost)
		m_pHost->Release();
}

// Can be called again on a live manager: running jobs are finished first because they read
// m_pHost. No reference is added to the host, yet Shutdown and the destructor release one, so the
// caller's reference passes to the manager. Giving the same host again releases nothing.
bool CParticleMgr::Init(IParticleMgrHost* host, IParticleCollectionSystem* collections)
{
	WaitForOutstandingJobs();
	DeleteAllEffects();
	if (m_pHost && m_pHost != host)
		m_pHost->Release();
	m_pHost = host;
	m_pCollections = collections;
	m_bInitialized = true;
	return true;
}

void CParticleMgr::Shutdown()
{
	WaitForOutstandingJobs();
	DeleteAllEffects();
	if (m_pHost)
		m_pHost->Release();
	// Cleared so that the destructor, or a second Shutdown, does not release the host again.
	m_pHost = nullptr;
	m_bInitialized = false;
}

ParticleSettings_t CParticleMgr::GetSettings() const
{
	// An override replaces the convar settings as a whole; the two are not merged.
	return m_pSettingsOverride ? *m_pSettingsOverride : ReadParticleConVarSettings();
}

void CParticleMgr::DeleteAllEffects()
{
	// The effect lock comes before m_Lock, as in Finish and RemoveMarkedEffects: two threads
	// taking the pair in opposite orders could deadlock.
	std::lock_guard<std::recursive_mutex> effects(GetParticleEffectLock());
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	while (CNewParticleEffect* effect = m_pEffects)
		delete effect; // unlinks itself
}

// Without a pointer of its own the manager looks the interface up on each call and does not store
// the answer, so a material system that appears later is still noticed.
bool CParticleMgr::IsMaterialSystemConnected() const
{
	IMaterialSystem2* materials = m_pMaterialSystem;
	if (!materials)
	{
		void** row = FindInterfaceGlobal(MATERIALSYSTEM2_INTERFACE_VERSION);
		materials = row ? static_cast<IMaterialSystem2*>(*row) : nullptr; // the factory's answer for that name
	}
	return materials && materials->IsConnected();
}

void CParticleMgr::AddListener(IParticleEffectListener* listener)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	// A listener is held once, so a repeated call does not make it hear of an effect twice.
	if (listener && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
		m_Listeners.push_back(listener);
}

void CParticleMgr::RemoveListener(IParticleEffectListener* listener)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
}

// Both callers, AddEffect and Finish, hold m_Lock here. It is recursive, so it would not stop a
// listener from adding or removing listeners inside the callback, which would break this loop's
// iterators.
void CParticleMgr::NotifyAdded(CNewParticleEffect* effect)
{
	for (IParticleEffectListener* listener : m_Listeners)
		listener->OnParticleEffectAdded(effect);
}

// Links the effect in at the head, so the list runs from newest to oldest. Listeners hear of it at
// once, unless threaded creation is on: then it waits in m_PendingNewEffects and Finish announces
// it.
void CParticleMgr::AddEffect(CNewParticleEffect* effect)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	effect->m_pPrev = nullptr;
	effect->m_pNext = m_pEffects;
	if (m_pEffects)
		m_pEffects->m_pPrev = effect;
	m_pEffects = effect;
	if (m_nThreadedCreation.load() != 0)
	{
		effect->m_bDeferredNotification = true;
		std::lock_guard<std::mutex> pending(m_PendingLock);
		m_PendingNewEffects.push_back(effect);
	}
	else
		NotifyAdded(effect);
}

void CParticleMgr::RemoveEffect(CNewParticleEffect* effect)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	// An effect with no predecessor is the head only if m_pEffects says so. Without that test,
	// removing an effect that is not in the list would replace the head with null and lose the
	// whole list.
	if (effect->m_pPrev)
		effect->m_pPrev->m_pNext = effect->m_pNext;
	else if (m_pEffects == effect)
		m_pEffects = effect->m_pNext;
	if (effect->m_pNext)
		effect->m_pNext->m_pPrev = effect->m_pPrev;
	effect->m_pNext = effect->m_pPrev = nullptr;
	// An effect gone before the finishing pass is never announced.
	if (effect->m_bDeferredNotification)
	{
		std::lock_guard<std::mutex> pending(m_PendingLock);
		m_PendingNewEffects.erase(
			std::remove(m_PendingNewEffects.begin(), m_PendingNewEffects.end(), effect), m_PendingNewEffects.end());
		effect->m_bDeferredNotification = false;
	}
}

// Walks the list, so the cost grows with it; effects marked for removal count until they are
// deleted.
int32 CParticleMgr::GetEffectCount() const
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	int32 n = 0;
	for (CNewParticleEffect* e = m_pEffects; e; e = e->m_pNext)
		++n;
	return n;
}

void CParticleMgr::AddOwner(void* owner)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	// Duplicates are kept here, but one RemoveOwner takes out every copy: owners are not counted.
	m_Owners.push_back(owner);
}

void CParticleMgr::RemoveOwner(void* owner)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	m_Owners.erase(std::remove(m_Owners.begin(), m_Owners.end(), owner), m_Owners.end());
}

// Not locked: effects ask during the update, whose thread holds the lock while they run on workers; the list only
// changes under the lock, so never during an update.
bool CParticleMgr::HasOwner(const void* owner) const
{
	// An empty list means no restriction, so any owner passes until the first one is added.
	return m_Owners.empty() || std::find(m_Owners.begin(), m_Owners.end(), owner) != m_Owners.end();
}

void CParticleMgr::QueueDeferredCall(uint32 identifier, std::function<void()> call)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	// The identifier travels with the call because Finish hands it to the collection system just
	// before running the call.
	m_DeferredCalls.push_back({identifier, std::move(call)});
}

// Takes over the caller's reference to the job; WaitForOutstandingJobs releases it.
void CParticleMgr::AddOutstandingJob(CJob* job)
{
	if (!job)
		return;
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	m_OutstandingJobs.push_back(job);
}

// False means that no pool was there and nothing was queued, so the caller still has to run Update
// itself. The arguments are captured by value because the job can run after this call has
// returned.
bool CParticleMgr::StartAsyncUpdate(float32 frameTime, float32 stepScale, bool restricted)
{
	IThreadPool* pool = m_pHost ? m_pHost->GetThreadPool() : nullptr;
	if (!pool)
		return false;
	AddOutstandingJob(pool->AddFunctionJob(
		[this, frameTime, stepScale, restricted] { Update(frameTime, stepScale, restricted); },
		"Async Simulate Particles"));
	return true;
}

void CParticleMgr::WaitForOutstandingJobs()
{
	std::vector<CJob*> jobs;
	{
		std::lock_guard<std::recursive_mutex> lock(m_Lock);
		// Swapping the list out under the lock gives each job to exactly one caller, so two
		// threads waiting at once do not release the same job twice.
		jobs.swap(m_OutstandingJobs);
	}
	// Waited for without the lock: the jobs take it.
	for (CJob* job : jobs)
		job->WaitForFinish();
	for (CJob* job : jobs)
		job->Release();
}

void CParticleMgr::Finish()
{
	m_nThreadedCreation.store(0);
	WaitForOutstandingJobs();

	// A deferred call may make or destroy effects, which takes the effect lock: it comes first.
	std::lock_guard<std::recursive_mutex> effects(GetParticleEffectLock());
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	// The calls run from a swapped-out list, so one that queues another call does not change the
	// vector being walked; the new call waits for the next Finish.
	std::vector<DeferredCall_t> calls;
	calls.swap(m_DeferredCalls);
	for (DeferredCall_t& call : calls)
	{
		if (m_pCollections)
			m_pCollections->SetCurrentCallIdentifier(call.m_nIdentifier);
		if (call.m_Call)
			call.m_Call();
	}
	calls.clear();
	// Taken only after the deferred calls have run, so an effect they created is announced in this
	// same pass.
	std::vector<CNewParticleEffect*> pending;
	{
		std::lock_guard<std::mutex> pendingLock(m_PendingLock);
		pending.swap(m_PendingNewEffects);
	}
	for (CNewParticleEffect* effect : pending)
	{
		effect->m_bDeferredNotification = false;
		NotifyAdded(effect);
	}
}

void CParticleMgr::RemoveMarkedEffects()
{
	// While the material system is not connected nothing is deleted; the marks stay for a later
	// pass.
	if (!IsMaterialSystemConnected())
		return;
	std::lock_guard<std::recursive_mutex> effects(GetParticleEffectLock());
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	for (CNewParticleEffect* e = m_pEffects; e;)
	{
		// Read before the delete, which destroys the link.
		CNewParticleEffect* next = e->m_pNext;
		if (e->m_bMarkedForRemoval)
		{
			// Queued calls and listeners come before the delete because both still need a living
			// effect.
			e->RunQueuedCalls();
			for (IParticleEffectListener* listener : m_Listeners)
				listener->OnParticleEffectRemoved(e);
			delete e; // leaves the list
		}
		e = next;
	}
	m_nUpdating.store(0);
	if (m_pHost)
		m_pHost->OnUpdateFinished();
}

void CParticleMgr::Update(float32 frameTime, float32 stepScale, bool restricted)
{
	if (!m_pHost || !IsMaterialSystemConnected())
		return;
	// Cleared by the removal pass, which ends the update.
	m_nUpdating.store(1);
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	// One copy serves the fallback values below; UpdateNewEffects reads the settings again for
	// itself.
	const ParticleSettings_t settings = GetSettings();
	if (m_pCollections)
		m_pCollections->SetFallbackSettings(float32(settings.m_nFallbackBase), settings.m_flFallbackMultiplier,
			settings.m_flSimFallbackBaseMultiplier, settings.m_flSimFallbackThresholdMs);
	// Caps a long frame: with a step scale of 1 at most 0.1 is simulated, so a frame time of 0.25
	// becomes 0.1. A negative or NaN frame time fails the test below and simulates nothing.
	const float32 step = std::min(frameTime, stepScale * 0.1f);
	if (step >= 0.0f)
		UpdateNewEffects(step, restricted);
}

void CParticleMgr::UpdateNewEffects(float32 step, bool restricted)
{
	const ParticleSettings_t settings = GetSettings();
	if (settings.m_bFreeze)
		return;
	step *= settings.m_flTimescale;
	// A time scale that is not a number, or infinite, gives a step no clock recovers from: every effect would keep a
	// clock of NaN or infinity for good. Such a frame simulates nothing, as a frozen one.
	if (!std::isfinite(step))
		return;
	const double start = Plat_FloatTime();

	m_SimList.clear();
	BuildParticleSimList(m_SimList, restricted);
	// Set before the retirement pass, which adds it to the clocks of replacement effects, and
	// before the workers start, which read it in SimulateOne.
	m_flCurrentStep = step;
	// Retirement can swap effects for others and stop children, so the first list no longer holds
	// and is built anew.
	if (EarlyRetireParticleSystems(m_SimList, settings))
	{
		m_SimList.clear();
		BuildParticleSimList(m_SimList, restricted);
	}

	int32 systems = 0;
	if (!m_SimList.empty())
	{
		// Counting walks every collection tree, so it is done only when a limit is set; otherwise
		// the count stays 0 and the report below is off.
		if (settings.m_nMaxCount >= 1)
			for (const ParticleSimListItem_t& item : m_SimList)
				systems += CountSystems(item.m_pEffect->GetCollection());
		m_pHost->OnSimulationStart();
		// Costliest first: workers claim entries from the front, so a long one starts early
		// instead of keeping the frame waiting at the end. Equal costs keep their list order.
		std::stable_sort(m_SimList.begin(), m_SimList.end(),
			[](const ParticleSimListItem_t& a, const ParticleSimListItem_t& b) { return a.m_nCost > b.m_nCost; });
		SimulateParticles(m_SimList, settings);
		m_pHost->OnSimulationEnd();
	}
	// Runs after all the workers are done, on this thread alone, and covers skipped entries as
	// well.
	for (const ParticleSimListItem_t& item : m_SimList)
		item.m_pEffect->DetectChanges();

	if (m_pCollections)
		m_pCollections->ReportSimulationTime(Plat_FloatTime() - start);
	if (settings.m_nMaxCount > 0 && systems >= settings.m_nMaxCount)
		PrintTooManyReport();
	// Set at the end of the simulation: while it is 1, AddEffect queues its announcements instead
	// of calling listeners.
	m_nThreadedCreation.store(settings.m_bThreaded && settings.m_bThreadedCreation ? 1 : 0);
}

namespace
{
// The part of the view a collection's bounds cover: the square of its screen-space radius around its projected
// centre, clipped to the view (-1 to 1 on both axes; the whole view has area 4).
float32 ScreenCoverage(const ParticleCollectionState_t& state, const VMatrix& worldToScreen, float32 tanHalfFov)
{
	if (!state.m_bHasBounds)
		return 0.0f;
	Vector centre;
	float32 radius2 = 0.0f;
	for (int k = 0; k < 3; ++k)
	{
		centre[k] = 0.5f * (state.m_vBoundsMin[k] + state.m_vBoundsMax[k]);
		const float32 half = 0.5f * (state.m_vBoundsMax[k] - state.m_vBoundsMin[k]);
		radius2 += half * half;
	}
	// Half the diagonal of the box, which is the sphere that encloses it.
	const float32 radius = std::sqrt(radius2);
	Vector4D clip;
	VMatrixTransformPointTo4D(worldToScreen, centre, clip);
	const float32 depth = clip.w;
	// Bounds around the eye fill the view; bounds wholly behind it cover nothing.
	if (depth <= radius)
		return depth > -radius ? 4.0f : 0.0f;
	// The test above leaves a depth greater than the radius, hence above zero, so the divisions
	// are defined.
	const float32 x = clip.x / depth;
	const float32 y = clip.y / depth;
	const float32 r = radius / (depth * tanHalfFov);
	// For depth 100, radius 10 and a 90 degree view the tangent is 1 and r is 0.1. Centred, this
	// gives 0.2 by 0.2, or 0.04. At x = 0.95 the right side is clipped at 1, the width is 0.15 and
	// the result 0.03. A square wholly outside gives a negative width or height and counts as 0.
	const float32 width = std::min(x + r, 1.0f) - std::max(x - r, -1.0f);
	const float32 height = std::min(y + r, 1.0f) - std::max(y - r, -1.0f);
	return width > 0.0f && height > 0.0f ? width * height : 0.0f;
}

// One child of a root while it is weighed. The coverage is computed anew for each view, but
// m_bStopped lasts across views so that a child is not stopped twice.
struct RetireCandidate_t
{
	IParticleCollection* m_pCollection;
	float32 m_flCoverage;
	bool m_bStopped;
};
} // namespace

// Weighs new effects by the screen area their children cover and, above the budget, stops children
// or replaces the whole effect. True means that effects were weighed, not that one was stopped;
// the caller rebuilds its list either way.
bool CParticleMgr::EarlyRetireParticleSystems(std::vector<ParticleSimListItem_t>& list,
	const ParticleSettings_t& settings)
{
	const float32 budget = 1000.0f * settings.m_flRetireCost;
	if (!m_bEarlyRetirement || !m_pHost || m_pHost->GetViewCount() < 1 || budget == 0.0f)
		return false;

	// A new effect is weighed once per detail level of its definition.
	const int32 level = m_pHost->GetDetailLevel();
	std::vector<CNewParticleEffect*> roots;
	for (const ParticleSimListItem_t& item : list)
	{
		CNewParticleEffect* e = item.m_pEffect;
		IParticleCollection* collection = e->GetCollection();
		IParticleSystemDefinition* definition = collection ? collection->GetDefinition() : nullptr;
		if (item.m_bSkip || !e->m_bSimulateOnce || !definition || !(definition->GetAnswers().m_flRetireCost > 0.0f))
			continue;
		if (definition->IsAtDetailLevel(level))
			continue;
		// Marks the shared definition, so further effects of it in this list are passed over as
		// well.
		definition->SetDetailLevel(level);
		roots.push_back(e);
	}

	const int32 views = m_pHost->GetViewCount();
	std::vector<RetireCandidate_t> candidates;
	for (CNewParticleEffect* root : roots)
	{
		IParticleCollection* collection = root->GetCollection();
		const ParticleDefinitionAnswers_t& rootAnswers = collection->GetDefinition()->GetAnswers();
		candidates.clear();
		// Only direct children that enable retirement are weighed; deeper levels are not visited.
		for (int32 i = 0; i < collection->GetChildCount(); ++i)
		{
			IParticleCollection* child = collection->GetChild(i);
			IParticleSystemDefinition* definition = child ? child->GetDefinition() : nullptr;
			if (definition && definition->GetAnswers().m_bEnablesRetirement)
				candidates.push_back({child, 0.0f, false});
		}
		bool replaced = false;
		for (int32 v = 0; v < views && !replaced; ++v)
		{
			float32 fov = 0.0f;
			VMatrix worldToScreen;
			if (!m_pHost->GetView(v, fov, worldToScreen))
				continue;
			// A view with no angle, or one of half a turn or more, has no screen to cover.
			if (!(fov > 0.0f && fov < 180.0f))
				continue;
			// The range check above keeps the half angle between 0 and 90 degrees, where the
			// tangent is positive and finite.
			const float32 tanHalfFov = std::tan(0.5f * fov * float32(M_PI / 180.0));
			float32 total = 0.0f;
			for (RetireCandidate_t& candidate : candidates)
			{
				candidate.m_flCoverage = candidate.m_bStopped
					? 0.0f
					: ScreenCoverage(candidate.m_pCollection->State(), worldToScreen, tanHalfFov) *
						rootAnswers.m_flRetireCost;
				total += candidate.m_flCoverage;
			}
			// Without a replacement a lone candidate is left running, so the effect does not lose
			// its only weighed child.
			if (!(total > budget) || (!rootAnswers.m_pszReplacement && candidates.size() < 2))
				continue;
			std::vector<RetireCandidate_t*> order;
			for (RetireCandidate_t& candidate : candidates)
				order.push_back(&candidate);
			std::stable_sort(order.begin(), order.end(),
				[](const RetireCandidate_t* a, const RetireCandidate_t* b) { return a->m_flCoverage > b->m_flCoverage; });
			// Takes the widest child first. With a setting of 0.001 the budget is 1; a root cost
			// of 20 turns coverages of 0.04 and 0.03 into 0.8 and 0.6. Their sum 1.4 is over, the
			// first is stopped if its definition allows it, and 0.6 ends the loop.
			for (RetireCandidate_t* candidate : order)
			{
				if (!(total > budget))
					break;
				if (!candidate->m_bStopped &&
					candidate->m_pCollection->GetDefinition()->GetAnswers().m_bAllowsReplacement)
				{
					candidate->m_pCollection->StopEmission(false, true, true, false);
					candidate->m_bStopped = true;
					// The whole root goes to its replacement, once.
					if (rootAnswers.m_pszReplacement && !replaced)
					{
						if (CNewParticleEffect* replacement = root->Replace(rootAnswers.m_pszReplacement))
						{
							replacement->m_flClock += m_flCurrentStep;
							if (IParticleCollection* fresh = replacement->GetCollection())
								fresh->State().m_flTime += m_flCurrentStep;
						}
						// Set even when Replace returned null, so a failed replacement is not
						// tried again for the other children or views.
						replaced = true;
					}
				}
				total -= candidate->m_flCoverage;
			}
		}
	}
	return !roots.empty();
}

// Counts the collection itself and everything below it: a root with two children that have one
// child each gives 5. Null counts as 0.
int32 CParticleMgr::CountSystems(IParticleCollection* collection) const
{
	if (!collection)
		return 0;
	int32 n = 1;
	for (int32 i = 0; i < collection->GetChildCount(); ++i)
		n += CountSystems(collection->GetChild(i));
	return n;
}

// Decides which effects take part in this step and moves each collection's time to that of its
// time group. Some effects are listed outright; the rest are gathered and put to the host in a
// single visibility query.
void CParticleMgr::BuildParticleSimList(std::vector<ParticleSimListItem_t>& list, bool restricted)
{
	const ParticleSettings_t settings = GetSettings();
	if (!settings.m_bSimulate)
		return;
	int32 group = 0;
	float32 groupTime = m_pHost->GetTimeGroupTime(0);
	std::vector<CNewParticleEffect*> collected;
	for (CNewParticleEffect* e = m_pEffects; e; e = e->m_pNext)
	{
		IParticleCollection* collection = e->GetCollection();
		if (e->m_bMarkedForRemoval || !collection)
			continue;
		ParticleCollectionState_t& state = collection->State();
		// The host is asked only when the group differs from that of the previous effect, so runs
		// of one group cost one call.
		if (state.m_nTimeGroup != group)
		{
			group = state.m_nTimeGroup;
			groupTime = m_pHost->GetTimeGroupTime(group);
		}
		// The old time is kept because the next line overwrites it and the due test further down
		// compares it. The overwrite also happens for effects that the restricted test then leaves
		// out.
		const float32 collectionTime = state.m_flTime;
		state.m_flTime = groupTime;
		if (restricted && !e->m_bAlwaysSimulate && !state.m_bWantsSimulation && state.m_nTimeGroup == 0)
			continue;
		// Prepared before the due test, which reads the state afterwards.
		if (e->m_bSimulateOnce)
			collection->Prepare();
		// Any one of these lists the effect without a visibility query, so an effect that has no
		// particles yet and is not idle can still get its first ones.
		const bool due = collectionTime > groupTime || (state.m_nParticles == 0 && !state.m_bIdle) ||
			state.m_bWantsSimulation || e->m_bSimulateOnce;
		if (due)
		{
			state.m_bCulled = false;
			list.push_back({e, e->m_nCost, false});
		}
		else
			collected.push_back(e);
	}
	if (collected.empty())
		return;
	// Bytes instead of vector<bool>, which packs its values into bits and has no bool array to
	// hand to the host.
	std::vector<char> hiddenFlags(collected.size(), 0);
	int32 answer = m_pHost->QueryVisibility(collected.data(), int32(collected.size()),
		reinterpret_cast<bool*>(hiddenFlags.data()));
	if (answer < 0 || answer > 2)
		answer = 0;
	for (size_t i = 0; i < collected.size(); ++i)
	{
		CNewParticleEffect* e = collected[i];
		ParticleCollectionState_t& state = e->GetCollection()->State();
		// An answer of 0 hides all, 1 shows all and 2 leaves it to the flag of each effect.
		// Answers outside 0 to 2 were turned into 0 above.
		const bool hidden = answer == 0 || (answer == 2 && hiddenFlags[i]);
		if (!hidden)
		{
			state.m_bCulled = false;
			list.push_back({e, e->m_nCost, false});
		}
		else
		{
			state.m_bCulled = true;
			if (e->m_bSimulate && state.m_bWantsSimulation)
				list.push_back({e, e->m_nCost, true});
		}
	}
}

// Advances one effect and may run on any worker, which works because each list entry is claimed
// once. Returns the clock reading taken at the end so that a budgeted job need not read the clock
// again.
uint64 CParticleMgr::SimulateOne(ParticleSimListItem_t& item)
{
	const uint64 started = Plat_GetTicks();
	CNewParticleEffect* e = item.m_pEffect;
	IParticleCollection* collection = e->GetCollection();
	ParticleCollectionState_t& state = collection->State();
	const float32 step = m_flCurrentStep * state.m_flTimeFactor;
	e->m_flClock += step;
	// A skipped entry only has its clocks moved on, so it does not fall behind in time while it is
	// not simulated.
	if (item.m_bSkip)
		state.m_flTime += step;
	else
	{
		e->Update(step);
		e->RunQueuedCalls();
		// Tested after Update and the queued calls, since either may change what the collection
		// wants.
		if (e->m_bSimulateOnce || state.m_bWantsSimulation)
		{
			e->m_bSimulateOnce = false;
			collection->Simulate(step);
		}
	}
	// Only marked here: other workers are running and the list still points to the effect, so the
	// deletion is left to RemoveMarkedEffects.
	if (state.m_bFinished && !e->m_bStayWhenFinished)
		e->m_bMarkedForRemoval = true;
	const uint64 finished = Plat_GetTicks();
	const uint64 ticks = finished - started;
	// A cost of 0 means not measured yet, so the first measurement is taken whole. After that one
	// sixteenth of the new value is mixed in: an old cost of 1600 and a run of 3200 ticks give
	// (3200 + 24000) / 16 = 1700.
	const uint64 old = e->m_nCost ? e->m_nCost : ticks;
	e->m_nCost = (ticks + 15 * old) / 16;
	return finished;
}

namespace
{
// Shares one counter among all workers of the job. It holds references only, so the counter and
// the function must outlive every worker.
class CSimulateAll final : public IMultipleWorkerJob
{
public:
	CSimulateAll(std::atomic<size_t>& next, size_t count, const std::function<void(size_t)>& run)
		: m_Next(next), m_nCount(count), m_Run(run)
	{
	}
	void ExecuteWorker() override
	{
		// fetch_add gives each index to one worker. Every worker overshoots the count once, which
		// is how it learns that nothing is left.
		for (size_t i = m_Next.fetch_add(1); i < m_nCount; i = m_Next.fetch_add(1))
			m_Run(i);
	}

private:
	std::atomic<size_t>& m_Next;
	size_t m_nCount;
	const std::function<void(size_t)>& m_Run;
};
} // namespace

void CParticleMgr::SimulateParticles(std::vector<ParticleSimListItem_t>& list, const ParticleSettings_t& settings)
{
	IThreadPool* pool = m_pHost ? m_pHost->GetThreadPool() : nullptr;
	if (!settings.m_bThreaded || !pool)
	{
		for (ParticleSimListItem_t& item : list)
			SimulateOne(item);
		return;
	}
	std::atomic<size_t> next{0};
	const size_t count = list.size();
	const std::function<void(size_t)> run = [&](size_t i) { SimulateOne(list[i]); };
	if (!settings.m_bLimitJobDuration)
	{
		// The job lives on this stack frame, so this relies on the pool returning only after the
		// last worker has left it.
		CSimulateAll job(next, count, run);
		pool->ExecuteMultipleWorkerJob(&job, 0, JOB_PRIORITY_NORMAL, "CParticleMgr::SimulateParticles()");
		return;
	}

	// Budgeted jobs: each claims entries until none is left or its budget is spent, and hands the rest on.
	std::mutex jobsLock;
	std::vector<CJob*> jobs;
	jobs.reserve(100);
	// The budgets in ticks, converted once, and checked against the clock reading each entry's cost was measured
	// with: one more clock read and a conversion per entry were a visible share of a short entry's time.
	const double ticksPerSecond = double(Plat_CPUTickFrequency() ? Plat_CPUTickFrequency() : 1000000000ull);
	const uint64 mainBudget = uint64(200e-6 * ticksPerSecond + 0.5);
	const uint64 workerBudget = uint64(500e-6 * ticksPerSecond + 0.5);
	// Declared ahead of its body because the two lambdas call each other.
	std::function<void()> submit;
	const auto budgeted = [&]() {
		const uint64 budget = ThreadInMainThread() ? mainBudget : workerBudget;
		const uint64 start = Plat_GetTicks();
		for (;;)
		{
			const size_t i = next.fetch_add(1);
			if (i >= count)
				return;
			if (SimulateOne(list[i]) - start >= budget)
			{
				// A new job is worth its cost only for two or more unclaimed entries: with a count
				// of 10 it is made at 8 claimed, not at 9. A last single entry is picked up by the
				// caller's own loop below.
				if (next.load() + 2 <= count)
					submit();
				return;
			}
		}
	};
	submit = [&]() {
		CJob* job = pool->AddFunctionJob([&budgeted] { budgeted(); }, "SimulateParticles");
		std::lock_guard<std::mutex> lock(jobsLock);
		jobs.push_back(job);
	};
	for (int i = 0; i < pool->NumThreads(); ++i)
		submit();
	// The calling thread works without a budget until all entries are claimed, so the list gets
	// done even if no pool job ever starts.
	for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
		SimulateOne(list[i]);
	// The lock is dropped before waiting because a running job may need it to add its successor.
	// It does so before it finishes, so an empty vector means that no job is left which still
	// refers to this frame.
	for (;;)
	{
		CJob* job = nullptr;
		{
			std::lock_guard<std::mutex> lock(jobsLock);
			if (jobs.empty())
				break;
			job = jobs.back();
			jobs.pop_back();
		}
		// All entries are claimed by now, so a job that can still be aborted takes no work with
		// it.
		if (!job->Abort())
			job->WaitForFinish();
		job->Release();
	}
}

// Walks the list without locking; Update, from which this is reached, holds m_Lock.
void CParticleMgr::PrintTooManyReport() const
{
	struct Count_t
	{
		std::string m_Name;
		int32 m_nEffects = 0;
		int32 m_nParticles = 0;
	};
	// Rows in the order their names first appear; the index finds a name's row without searching the rows, so a
	// frame with thousands of effects of as many definitions costs one pass.
	std::vector<Count_t> counts;
	std::unordered_map<std::string, size_t> rowOfName;
	std::string key;
	for (CNewParticleEffect* e = m_pEffects; e; e = e->m_pNext)
	{
		const char* name = e->GetDefinitionName();
		// Names are grouped by their lower-case form, while the row shows the spelling met first.
		// A null name counts as an empty one.
		key.clear();
		for (const char* p = name ? name : ""; *p; ++p)
			key += Z_ToLowerAscii(*p);
		const auto [row, added] = rowOfName.try_emplace(key, counts.size());
		if (added)
			counts.push_back({name ? name : "", 0, 0});
		Count_t& count = counts[row->second];
		++count.m_nEffects;
		// Only the root collection's particles are added, not those of its children.
		if (IParticleCollection* c = e->GetCollection())
			count.m_nParticles += c->State().m_nParticles;
	}
	std::stable_sort(counts.begin(), counts.end(),
		[](const Count_t& a, const Count_t& b) { return a.m_nParticles > b.m_nParticles; });
	Log_Msg(ParticlesLibChannel(), "Too many simultaneously active particle systems!\n");
	Log_Msg(ParticlesLibChannel(), "Name\t\t\t\t\tCount\t\tParticle Count\n");
	for (const Count_t& c : counts)
		Log_Msg(ParticlesLibChannel(), "%30s\t\t%5d\t\t%5d\n", c.m_Name.c_str(), c.m_nEffects, c.m_nParticles);
}
