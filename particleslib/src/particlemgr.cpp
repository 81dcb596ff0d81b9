#include <particleslib/particlemgr.h>

#include <particleslib/newparticleeffect.h>
#include <particleslib/particlenamedvalues.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_text.h>
#include <plinth0/threadid.h>
#include <plinth0/threadpool.h>

#include <algorithm>
#include <map>
#include <string>

CParticleMgr::CParticleMgr() = default;

CParticleMgr::~CParticleMgr()
{
	DeleteAllEffects();
	if (m_pHost)
		m_pHost->Release();
}

bool CParticleMgr::Init(IParticleMgrHost* host, IParticleCollectionSystem* collections)
{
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
	DeleteAllEffects();
	if (m_pHost)
		m_pHost->Release();
	m_pHost = nullptr;
	m_bInitialized = false;
}

ParticleSettings_t CParticleMgr::GetSettings() const
{
	return m_pSettingsOverride ? *m_pSettingsOverride : ReadParticleConVarSettings();
}

void CParticleMgr::DeleteAllEffects()
{
	while (CNewParticleEffect* effect = m_pEffects)
		delete effect; // unlinks itself
}

void CParticleMgr::AddEffect(CNewParticleEffect* effect)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	effect->m_pPrev = nullptr;
	effect->m_pNext = m_pEffects;
	if (m_pEffects)
		m_pEffects->m_pPrev = effect;
	m_pEffects = effect;
}

void CParticleMgr::RemoveEffect(CNewParticleEffect* effect)
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	if (effect->m_pPrev)
		effect->m_pPrev->m_pNext = effect->m_pNext;
	else if (m_pEffects == effect)
		m_pEffects = effect->m_pNext;
	if (effect->m_pNext)
		effect->m_pNext->m_pPrev = effect->m_pPrev;
	effect->m_pNext = effect->m_pPrev = nullptr;
}

int32 CParticleMgr::GetEffectCount() const
{
	std::lock_guard<std::recursive_mutex> lock(m_Lock);
	int32 n = 0;
	for (CNewParticleEffect* e = m_pEffects; e; e = e->m_pNext)
		++n;
	return n;
}

bool CParticleMgr::HasOwner(const void* owner) const
{
	return m_Owners.empty() || std::find(m_Owners.begin(), m_Owners.end(), owner) != m_Owners.end();
}

void CParticleMgr::RemoveMarkedEffects()
{
	std::vector<CNewParticleEffect*> marked;
	{
		std::lock_guard<std::recursive_mutex> lock(m_Lock);
		for (CNewParticleEffect* e = m_pEffects; e; e = e->m_pNext)
			if (e->m_bMarkedForRemoval)
				marked.push_back(e);
	}
	for (CNewParticleEffect* e : marked)
		delete e;
}

void CParticleMgr::Update(float32 frameTime, float32 stepScale, bool restricted)
{
	if (!m_pHost || !m_pHost->IsMaterialSystemConnected())
		return;
	m_nUpdating.store(1);
	{
		std::lock_guard<std::recursive_mutex> lock(m_Lock);
		const ParticleSettings_t settings = GetSettings();
		if (m_pCollections)
			m_pCollections->SetFallbackSettings(float32(settings.m_nFallbackBase), settings.m_flFallbackMultiplier,
				settings.m_flSimFallbackBaseMultiplier, settings.m_flSimFallbackThresholdMs);
		const float32 step = std::min(frameTime, stepScale * 0.1f);
		if (step >= 0.0f)
			UpdateNewEffects(step, restricted);
	}
	m_nUpdating.store(0);
}

void CParticleMgr::UpdateNewEffects(float32 step, bool restricted)
{
	const ParticleSettings_t settings = GetSettings();
	if (settings.m_bFreeze)
		return;
	step *= settings.m_flTimescale;
	const double start = Plat_FloatTime();

	m_SimList.clear();
	BuildParticleSimList(m_SimList, restricted);
	m_flCurrentStep = step;

	int32 systems = 0;
	if (!m_SimList.empty())
	{
		if (settings.m_nMaxCount >= 1)
			for (const ParticleSimListItem_t& item : m_SimList)
				systems += CountSystems(item.m_pEffect->GetCollection());
		m_pHost->OnSimulationStart();
		std::stable_sort(m_SimList.begin(), m_SimList.end(),
			[](const ParticleSimListItem_t& a, const ParticleSimListItem_t& b) { return a.m_nCost > b.m_nCost; });
		SimulateParticles(m_SimList, settings);
		m_pHost->OnSimulationEnd();
	}
	for (const ParticleSimListItem_t& item : m_SimList)
		item.m_pEffect->DetectChanges();

	if (m_pCollections)
		m_pCollections->ReportSimulationTime(Plat_FloatTime() - start);
	if (settings.m_nMaxCount > 0 && systems >= settings.m_nMaxCount)
		PrintTooManyReport();
	m_nThreadedCreation.store(settings.m_bThreaded && settings.m_bThreadedCreation ? 1 : 0);
}

int32 CParticleMgr::CountSystems(IParticleCollection* collection) const
{
	if (!collection)
		return 0;
	int32 n = 1;
	for (int32 i = 0; i < collection->GetChildCount(); ++i)
		n += CountSystems(collection->GetChild(i));
	return n;
}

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
		if (state.m_nTimeGroup != group)
		{
			group = state.m_nTimeGroup;
			groupTime = m_pHost->GetTimeGroupTime(group);
		}
		const float32 collectionTime = state.m_flTime;
		state.m_flTime = groupTime;
		if (restricted && !e->m_bAlwaysSimulate && !state.m_bWantsSimulation && state.m_nTimeGroup == 0)
			continue;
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
	std::vector<char> hiddenFlags(collected.size(), 0);
	int32 answer = m_pHost->QueryVisibility(collected.data(), int32(collected.size()),
		reinterpret_cast<bool*>(hiddenFlags.data()));
	if (answer < 0 || answer > 2)
		answer = 0;
	for (size_t i = 0; i < collected.size(); ++i)
	{
		CNewParticleEffect* e = collected[i];
		ParticleCollectionState_t& state = e->GetCollection()->State();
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

void CParticleMgr::SimulateOne(ParticleSimListItem_t& item)
{
	const uint64 started = Plat_GetTicks();
	CNewParticleEffect* e = item.m_pEffect;
	IParticleCollection* collection = e->GetCollection();
	ParticleCollectionState_t& state = collection->State();
	const float32 step = m_flCurrentStep * state.m_flTimeFactor;
	e->m_flClock += step;
	if (item.m_bSkip)
		state.m_flTime += step;
	else
	{
		e->RunQueuedCalls();
		if (e->m_bSimulateOnce || state.m_bWantsSimulation)
		{
			e->m_bSimulateOnce = false;
			collection->Simulate(step);
		}
	}
	if (state.m_bFinished && !e->m_bStayWhenFinished)
		e->m_bMarkedForRemoval = true;
	const uint64 ticks = Plat_GetTicks() - started;
	const uint64 old = e->m_nCost ? e->m_nCost : ticks;
	e->m_nCost = (ticks + 15 * old) / 16;
}

namespace
{
class CSimulateAll final : public IMultipleWorkerJob
{
public:
	CSimulateAll(std::atomic<size_t>& next, size_t count, const std::function<void(size_t)>& run)
		: m_Next(next), m_nCount(count), m_Run(run)
	{
	}
	void ExecuteWorker() override
	{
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
		CSimulateAll job(next, count, run);
		pool->ExecuteMultipleWorkerJob(&job, 0, JOB_PRIORITY_NORMAL, "CParticleMgr::SimulateParticles()");
		return;
	}

	// Budgeted jobs: each claims entries until none is left or its budget is spent, and hands the rest on.
	std::mutex jobsLock;
	std::vector<CJob*> jobs;
	jobs.reserve(100);
	const double tickSeconds = 1.0 / double(Plat_CPUTickFrequency() ? Plat_CPUTickFrequency() : 1000000000ull);
	std::function<void()> submit;
	const auto budgeted = [&]() {
		const double budget = ThreadInMainThread() ? 200e-6 : 500e-6;
		const uint64 start = Plat_GetTicks();
		for (;;)
		{
			const size_t i = next.fetch_add(1);
			if (i >= count)
				return;
			run(i);
			if (double(Plat_GetTicks() - start) * tickSeconds >= budget)
			{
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
	for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1))
		run(i);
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
		if (!job->Abort())
			job->WaitForFinish();
		job->Release();
	}
}

void CParticleMgr::PrintTooManyReport() const
{
	struct Count_t
	{
		std::string m_Name;
		int32 m_nEffects = 0;
		int32 m_nParticles = 0;
	};
	std::vector<Count_t> counts;
	for (CNewParticleEffect* e = m_pEffects; e; e = e->m_pNext)
	{
		const char* name = e->GetDefinitionName();
		auto it = std::find_if(counts.begin(), counts.end(),
			[&](const Count_t& c) { return Z_stricmp_fast(c.m_Name.c_str(), name) == 0; });
		if (it == counts.end())
		{
			counts.push_back({name, 0, 0});
			it = counts.end() - 1;
		}
		++it->m_nEffects;
		if (IParticleCollection* c = e->GetCollection())
			it->m_nParticles += c->State().m_nParticles;
	}
	std::stable_sort(counts.begin(), counts.end(),
		[](const Count_t& a, const Count_t& b) { return a.m_nParticles > b.m_nParticles; });
	Log_Msg(ParticlesLibChannel(), "Too many simultaneously active particle systems!\n");
	Log_Msg(ParticlesLibChannel(), "Name\t\t\t\t\tCount\t\tParticle Count\n");
	for (const Count_t& c : counts)
		Log_Msg(ParticlesLibChannel(), "%30s\t\t%5d\t\t%5d\n", c.m_Name.c_str(), c.m_nEffects, c.m_nParticles);
}
