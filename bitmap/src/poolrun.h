// One multiple-worker job of the platform pool over a lambda, for the block encoders that take their rows from a
// counter of their own.
#pragma once

#include <plinth0/threadpool.h>

// Runs fn on nWorkers participants of one pool job (0: every worker and the caller); inline without a pool.
template <typename Fn> void RunWorkers(int nWorkers, const char* pName, Fn&& fn)
{
	struct Job final : IMultipleWorkerJob
	{
		explicit Job(Fn& f) : m_Fn(f) {}
		void ExecuteWorker() override { m_Fn(); }
		Fn& m_Fn;
	} job(fn);
	if (!g_pThreadPool || g_pThreadPool->NumThreads() == 0)
		fn();
	else
		g_pThreadPool->ExecuteMultipleWorkerJob(&job, nWorkers, JOB_PRIORITY_HIGH, pName);
}
