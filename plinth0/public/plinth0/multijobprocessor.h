// Counts the outstanding jobs of a job tree (jobs may queue more jobs) and lets one thread wait for all of them.
#pragma once

#include <plinth0/jobfunction.h>
#include <plinth0/platform.h>
#include <plinth0/threadpool.h>

#include <atomic>
#include <utility>

class PLINTH0_API CUtlMultiJobProcessor
{
public:
	explicit CUtlMultiJobProcessor(IThreadPool* pool = nullptr);
	virtual ~CUtlMultiJobProcessor() = default;
	CUtlMultiJobProcessor(const CUtlMultiJobProcessor&) = delete;
	CUtlMultiJobProcessor& operator=(const CUtlMultiJobProcessor&) = delete;

	// Safe from any thread, also from inside a job of this processor.
	template <typename Fn>
	void QueueJob(Fn&& fn, const char* name = nullptr, JobPriority_t priority = JOB_PRIORITY_NORMAL)
	{
		QueueFunction(CJobFunction(std::forward<Fn>(fn)), name, priority);
	}
	void QueueFunction(CJobFunction fn, const char* name, JobPriority_t priority);

	// Returns once every job queued so far, and every job they queued, has finished; the waiting thread runs pool
	// jobs meanwhile. The processor can be used again afterwards.
	void Wait();
	bool IsDone() const { return m_bSignaled.load(std::memory_order_acquire); }

	// Inline: queued jobs run at once on the queuing thread.
	void SetRunInline(bool runInline) { m_bRunInline = runInline; }
	bool IsRunInline() const { return m_bRunInline; }

protected:
	// Runs on the thread that finishes the last job, before the waiter is released.
	virtual void OnAllJobsComplete() {}

private:
	void JobFinished();

	IThreadPool* m_pPool;
	// 1 + one hold that Wait gives back + one per outstanding job: it falls to 1 only when Wait has been entered
	// and no job is left, so jobs finishing before Wait cannot signal early.
	std::atomic<int> m_nCount{2};
	std::atomic<bool> m_bSignaled{false};
	bool m_bRunInline = false;
};
