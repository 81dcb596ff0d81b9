// A thread pool that stands in for the process pool while it lives: it notes every job handed to it, runs the
// participants of a multiple-worker job one after another on the calling thread (so the outcome does not depend on
// timing) and passes function jobs on to the pool it replaced.
#pragma once

#include <plinth0/threadpool.h>

#include <functional>
#include <string>
#include <vector>

class CRecordingThreadPool final : public IThreadPool
{
public:
	struct MultipleWorkerRun_t
	{
		std::string m_Name;
		int m_nThreads;
		JobPriority_t m_nPriority;
	};

	// workers: the worker count the pool reports.
	explicit CRecordingThreadPool(int workers) : m_nWorkers(workers), m_pReplaced(g_pThreadPool) { g_pThreadPool = this; }
	~CRecordingThreadPool() { g_pThreadPool = m_pReplaced; }
	CRecordingThreadPool(const CRecordingThreadPool&) = delete;
	CRecordingThreadPool& operator=(const CRecordingThreadPool&) = delete;

	int NumThreads() override { return m_nWorkers; }
	int GetCurrentThreadIndex() override { return -1; }
	void ExecuteMultipleWorkerJob(IMultipleWorkerJob* job, int nThreads, JobPriority_t priority,
		const char* name) override
	{
		m_Runs.push_back({name ? name : "", nThreads, priority});
		for (int i = 0; i < (nThreads > 0 ? nThreads : m_nWorkers + 1); ++i)
			job->ExecuteWorker();
	}
	CJob* AddFunctionJob(CJobFunction fn, const char* name, JobPriority_t priority) override
	{
		m_FunctionJobs.push_back(name ? name : "");
		CJobFunction run = [this, fn = std::move(fn)] {
			fn();
			if (m_AfterFunctionJob)
				m_AfterFunctionJob();
		};
		return m_pReplaced->AddFunctionJob(std::move(run), name, priority);
	}
	void WaitHelping(const std::function<bool()>& done) override { m_pReplaced->WaitHelping(done); }

	std::vector<MultipleWorkerRun_t> m_Runs;
	std::vector<std::string> m_FunctionJobs;
	// Run on the job's thread right after each function job.
	std::function<void()> m_AfterFunctionJob;

private:
	int m_nWorkers;
	IThreadPool* m_pReplaced;
};
