// The pool implementation behind IThreadPool, shared by the job sources of this library.
#pragma once

#include <plinth0/threadpool.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Anything the pool can take off its queue. ExecuteItem owns the item's lifetime from then on.
class CPoolItem
{
public:
	virtual void ExecuteItem() = 0;

protected:
	~CPoolItem() = default;
};

class CThreadPool final : public IThreadPool
{
public:
	explicit CThreadPool(int nWorkers); // -1: the process default
	~CThreadPool();

	int NumThreads() override;
	int GetCurrentThreadIndex() override;
	void ExecuteMultipleWorkerJob(IMultipleWorkerJob* job, int nThreads, JobPriority_t priority,
	                              const char* name) override;
	using IThreadPool::AddFunctionJob;
	CJob* AddFunctionJob(CJobFunction fn, const char* name, JobPriority_t priority) override;
	void WaitHelping(const std::function<bool()>& done) override;

	void EnsureStarted();
	// Wakes every waiter so it tests its condition again; called after a job or participant finishes.
	void NotifyProgress();

private:
	static int DefaultWorkerCount();
	void WorkerMain(int index);
	void Push(CPoolItem* item, JobPriority_t priority);
	CPoolItem* PopUnlocked();
	CPoolItem* PopLocked();
	void Stop();

	const int m_nRequestedWorkers;
	std::atomic<int> m_nWorkers{0};
	std::once_flag m_StartOnce;
	std::mutex m_Mutex;
	std::condition_variable m_cvChanged;
	std::deque<CPoolItem*> m_Queues[3];
	std::vector<std::thread> m_Threads;
	bool m_bStop = false;
};
