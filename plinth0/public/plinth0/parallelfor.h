// Parallel runs over N work items: grains of items taken from a shared counter by the participants of one
// multiple-worker job, or everything in order on the caller when one thread suffices.
#pragma once

#include <plinth0/threadpool.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

// How a run over nItems is cut for a pool of nWorkers worker threads.
struct ParallelForPlan_t
{
	int m_nGrain = 1;   // items per grain: max(1, N / (2 (T + 1)))
	int m_nGrains = 0;  // ceil(N / grain)
	int m_nThreads = 0; // min(grains, T + 1); 1 or less runs inline
};

constexpr ParallelForPlan_t ParallelForPlan(int nItems, int nWorkers)
{
	ParallelForPlan_t plan;
	if (nItems <= 0)
		return plan;
	if (nWorkers < 0)
		nWorkers = 0;
	plan.m_nGrain = std::max(1, nItems / (2 * (nWorkers + 1)));
	plan.m_nGrains = nItems / plan.m_nGrain + (nItems % plan.m_nGrain ? 1 : 0);
	plan.m_nThreads = std::min(plan.m_nGrains, nWorkers + 1);
	return plan;
}

class CParallelProcessLauncher
{
public:
	// Every participant takes grains until the counter passes the end.
	template <typename Fn> class CParallelLambdaJob final : public IMultipleWorkerJob
	{
	public:
		CParallelLambdaJob(int nItems, int nGrain, Fn& fn) : m_nItems(nItems), m_nGrain(nGrain), m_Fn(fn) {}

		void ExecuteWorker() override
		{
			for (;;)
			{
				int64_t first = m_nNext.fetch_add(m_nGrain, std::memory_order_relaxed);
				if (first >= m_nItems)
					return;
				int end = static_cast<int>(std::min<int64_t>(first + m_nGrain, m_nItems));
				for (int i = static_cast<int>(first); i < end; i++)
					m_Fn(i);
				if (end >= m_nItems)
					return;
			}
		}

	private:
		const int m_nItems;
		const int m_nGrain;
		Fn& m_Fn;
		std::atomic<int64_t> m_nNext{0}; // 64-bit: claims may run past the end
	};
};

// Runs fn(i) for every i in [0, nItems) on the given pool; returns when every item has run.
template <typename Fn> void ParallelFor(IThreadPool* pool, int nItems, const char* name, Fn&& fn)
{
	if (nItems <= 0)
		return;
	ParallelForPlan_t plan = ParallelForPlan(nItems, pool ? pool->NumThreads() : 0);
	if (plan.m_nThreads <= 1)
	{
		for (int i = 0; i < nItems; i++)
			fn(i);
		return;
	}
	CParallelProcessLauncher::CParallelLambdaJob<std::remove_reference_t<Fn>> job(nItems, plan.m_nGrain, fn);
	pool->ExecuteMultipleWorkerJob(&job, plan.m_nThreads, JOB_PRIORITY_HIGH, name);
}

template <typename Fn> void ParallelFor(int nItems, const char* name, Fn&& fn)
{
	ParallelFor(g_pThreadPool, nItems, name, std::forward<Fn>(fn));
}
