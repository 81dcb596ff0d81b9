// The thread pool: one shared queue per priority, worker threads, and waits that run queued work meanwhile.
#include "threadpool_internal.h"

#include <plinth0/commandline.h>
#include <plinth0/cpuinformation.h>

#include <algorithm>
#include <thread>

namespace
{
struct ThreadPoolSlot_t
{
	const CThreadPool* m_pPool = nullptr;
	int m_nIndex = -1;
};
thread_local ThreadPoolSlot_t t_PoolSlot;

// A queued lambda job; one reference belongs to the queue until the job is run or skipped.
class CFunctionJob final : public CJob, public CPoolItem
{
public:
	CFunctionJob(CThreadPool* pool, CJobFunction&& fn, const char* name)
	    : m_pPool(pool), m_Fn(std::move(fn)), m_pszName(name ? name : "")
	{
	}

	bool Abort() override
	{
		int expected = STATE_QUEUED;
		if (!m_nState.compare_exchange_strong(expected, STATE_ABORTED))
			return false;
		m_Fn.Reset();
		m_pPool->NotifyProgress();
		return true;
	}

	void WaitForFinish() override
	{
		if (TryRun())
			return;
		m_pPool->WaitHelping([this] { return IsFinished(); });
	}

	bool IsFinished() const override
	{
		int state = m_nState.load(std::memory_order_acquire);
		return state == STATE_DONE || state == STATE_ABORTED;
	}
	bool WasAborted() const override { return m_nState.load(std::memory_order_acquire) == STATE_ABORTED; }
	const char* GetName() const override { return m_pszName; }

	void AddRef() override { m_nRefs.fetch_add(1, std::memory_order_relaxed); }
	void Release() override
	{
		if (m_nRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
			delete this;
	}

	// Called by the pool when it takes the job off the queue.
	void ExecuteItem() override
	{
		TryRun();
		Release();
	}

	// Runs the job here when nobody started or aborted it; false otherwise.
	bool TryRun()
	{
		int expected = STATE_QUEUED;
		if (!m_nState.compare_exchange_strong(expected, STATE_RUNNING))
			return false;
		m_Fn();
		m_Fn.Reset();
		m_nState.store(STATE_DONE, std::memory_order_release);
		m_pPool->NotifyProgress();
		return true;
	}

private:
	enum
	{
		STATE_QUEUED,
		STATE_RUNNING,
		STATE_DONE,
		STATE_ABORTED,
	};

	CThreadPool* m_pPool;
	CJobFunction m_Fn;
	const char* m_pszName;
	std::atomic<int> m_nRefs{2};
	std::atomic<int> m_nState{STATE_QUEUED};
};

// Shared by the queued participants of one multiple-worker job.
struct MultipleWorkerRun_t
{
	IMultipleWorkerJob* m_pJob = nullptr;
	std::atomic<int> m_nOutstanding{0};
};

class CWorkerParticipant final : public CPoolItem
{
public:
	CWorkerParticipant(CThreadPool* pool, MultipleWorkerRun_t* run) : m_pPool(pool), m_pRun(run) {}
	void ExecuteItem() override
	{
		// Read everything needed before counting out: the run record lives on the starting thread's stack.
		CThreadPool* pool = m_pPool;
		MultipleWorkerRun_t* run = m_pRun;
		delete this;
		run->m_pJob->ExecuteWorker();
		run->m_nOutstanding.fetch_sub(1, std::memory_order_acq_rel);
		pool->NotifyProgress();
	}

private:
	CThreadPool* m_pPool;
	MultipleWorkerRun_t* m_pRun;
};
} // namespace

CThreadPool::CThreadPool(int nWorkers) : m_nRequestedWorkers(nWorkers) {}

CThreadPool::~CThreadPool()
{
	Stop();
}

int CThreadPool::DefaultWorkerCount()
{
	int fromCommandLine = CommandLine()->ParmValueInt(CUtlStringToken("-threads"), -1);
	if (fromCommandLine >= 0)
		return fromCommandLine;
	// The calling thread takes part in every wait, so one core is left to it.
	return std::max(1, GetUsableProcessorCount() - 1);
}

void CThreadPool::EnsureStarted()
{
	std::call_once(m_StartOnce,
	               [this]
	               {
		               int count = m_nRequestedWorkers >= 0 ? m_nRequestedWorkers : DefaultWorkerCount();
		               m_nWorkers.store(count, std::memory_order_release);
		               m_Threads.reserve(count);
		               for (int i = 0; i < count; i++)
			               m_Threads.emplace_back([this, i] { WorkerMain(i); });
	               });
}

void CThreadPool::Stop()
{
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		if (m_bStop)
			return;
		m_bStop = true;
	}
	m_cvChanged.notify_all();
	for (std::thread& thread : m_Threads)
	{
		if (thread.get_id() == std::this_thread::get_id())
			thread.detach();
		else if (thread.joinable())
			thread.join();
	}
	m_Threads.clear();
	// With no workers (or none left), what is still queued runs here so no handle waits forever.
	while (CPoolItem* item = PopLocked())
		item->ExecuteItem();
}

CPoolItem* CThreadPool::PopUnlocked()
{
	for (int priority = JOB_PRIORITY_HIGH; priority >= JOB_PRIORITY_LOW; priority--)
	{
		std::deque<CPoolItem*>& queue = m_Queues[priority];
		if (!queue.empty())
		{
			CPoolItem* item = queue.front();
			queue.pop_front();
			return item;
		}
	}
	return nullptr;
}

CPoolItem* CThreadPool::PopLocked()
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return PopUnlocked();
}

void CThreadPool::Push(CPoolItem* item, JobPriority_t priority)
{
	int slot =
	    std::clamp(static_cast<int>(priority), static_cast<int>(JOB_PRIORITY_LOW), static_cast<int>(JOB_PRIORITY_HIGH));
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		m_Queues[slot].push_back(item);
	}
	m_cvChanged.notify_all();
}

void CThreadPool::NotifyProgress()
{
	// Taking the lock orders this wake-up after any waiter's test of its condition.
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
	}
	m_cvChanged.notify_all();
}

void CThreadPool::WorkerMain(int index)
{
	t_PoolSlot.m_pPool = this;
	t_PoolSlot.m_nIndex = index;
	std::unique_lock<std::mutex> lock(m_Mutex);
	for (;;)
	{
		CPoolItem* item = PopUnlocked();
		if (item)
		{
			lock.unlock();
			item->ExecuteItem();
			lock.lock();
			continue;
		}
		if (m_bStop)
			break;
		m_cvChanged.wait(lock);
	}
}

int CThreadPool::NumThreads()
{
	EnsureStarted();
	return m_nWorkers.load(std::memory_order_acquire);
}

int CThreadPool::GetCurrentThreadIndex()
{
	return t_PoolSlot.m_pPool == this ? t_PoolSlot.m_nIndex : -1;
}

void CThreadPool::WaitHelping(const std::function<bool()>& done)
{
	EnsureStarted();
	std::unique_lock<std::mutex> lock(m_Mutex);
	for (;;)
	{
		if (done())
			return;
		CPoolItem* item = PopUnlocked();
		if (item)
		{
			lock.unlock();
			item->ExecuteItem();
			lock.lock();
			continue;
		}
		m_cvChanged.wait(lock);
	}
}

void CThreadPool::ExecuteMultipleWorkerJob(IMultipleWorkerJob* job, int nThreads, JobPriority_t priority,
                                           const char* /*name*/)
{
	if (!job)
		return;
	int workers = NumThreads();
	if (nThreads <= 0)
		nThreads = workers + 1;
	if (workers == 0)
	{
		for (int i = 0; i < nThreads; i++)
			job->ExecuteWorker();
		return;
	}

	MultipleWorkerRun_t run;
	run.m_pJob = job;
	run.m_nOutstanding.store(nThreads - 1, std::memory_order_relaxed);
	if (nThreads > 1)
	{
		{
			std::lock_guard<std::mutex> lock(m_Mutex);
			int slot = std::clamp(static_cast<int>(priority), static_cast<int>(JOB_PRIORITY_LOW),
			                      static_cast<int>(JOB_PRIORITY_HIGH));
			for (int i = 1; i < nThreads; i++)
				m_Queues[slot].push_back(new CWorkerParticipant(this, &run));
		}
		m_cvChanged.notify_all();
	}
	job->ExecuteWorker();
	WaitHelping([&run] { return run.m_nOutstanding.load(std::memory_order_acquire) == 0; });
}

CJob* CThreadPool::AddFunctionJob(CJobFunction fn, const char* name, JobPriority_t priority)
{
	CFunctionJob* job = new CFunctionJob(this, std::move(fn), name);
	if (NumThreads() == 0)
	{
		job->ExecuteItem();
		return job;
	}
	Push(job, priority);
	return job;
}

namespace
{
// g_pThreadPool points here from the start (constant initialisation); the real pool is made on first use and
// deliberately never destroyed, so modules may still use it while the process unwinds its statics.
class CGlobalThreadPool final : public IThreadPool
{
public:
	constexpr CGlobalThreadPool() = default;

	int NumThreads() override { return Get()->NumThreads(); }
	int GetCurrentThreadIndex() override { return Get()->GetCurrentThreadIndex(); }
	void ExecuteMultipleWorkerJob(IMultipleWorkerJob* job, int nThreads, JobPriority_t priority,
	                              const char* name) override
	{
		Get()->ExecuteMultipleWorkerJob(job, nThreads, priority, name);
	}
	using IThreadPool::AddFunctionJob;
	CJob* AddFunctionJob(CJobFunction fn, const char* name, JobPriority_t priority) override
	{
		return Get()->AddFunctionJob(std::move(fn), name, priority);
	}
	void WaitHelping(const std::function<bool()>& done) override { Get()->WaitHelping(done); }

private:
	static CThreadPool* Get()
	{
		static CThreadPool* s_pPool = new CThreadPool(-1);
		return s_pPool;
	}
};

constinit CGlobalThreadPool s_GlobalThreadPool;
} // namespace

IThreadPool* g_pThreadPool = &s_GlobalThreadPool;

IThreadPool* CreateThreadPool(int nWorkers)
{
	CThreadPool* pool = new CThreadPool(nWorkers < 0 ? 0 : nWorkers);
	pool->EnsureStarted();
	return pool;
}

void DestroyThreadPool(IThreadPool* pool)
{
	if (pool && pool != g_pThreadPool)
		delete static_cast<CThreadPool*>(pool);
}
