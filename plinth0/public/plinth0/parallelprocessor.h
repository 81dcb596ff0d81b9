// Runs a list of items through an item processor on the thread pool, the calling thread taking part. Items are
// claimed in chunks from a shared cursor; automatic chunks shrink near the end so the last items spread over the
// participants still running.
#pragma once

#include <plinth0/threadid.h>
#include <plinth0/threadpool.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <utility>

// Item processor over a callable taking the item by reference.
template <typename Item, typename Fn = void (*)(Item&)> class CFuncJobItemProcessor
{
public:
	CFuncJobItemProcessor() = default;
	explicit CFuncJobItemProcessor(Fn fn) : m_Fn(std::move(fn)) {}
	void Init(Fn fn) { m_Fn = std::move(fn); }
	void Process(Item& item) { m_Fn(item); }

private:
	Fn m_Fn{};
};

// How a run is cut: computed from the pool and the calling thread, exposed so the rule can be checked.
struct ParallelProcessPlan_t
{
	int m_nParticipants = 0; // threads that may take part, the caller included
	int m_nThreads = 0;      // threads the run uses: min(count, participants)
	int m_nChunk = 0;        // items per claim
	bool m_bAdaptive = false;
};

// workers: the pool's thread count; callerIsPoolThread / callerIsMainThread describe the calling thread.
constexpr ParallelProcessPlan_t ParallelProcessPlan(int nCount, int nChunk, int nMaxThreads, int nWorkers,
                                                    bool callerIsPoolThread, bool callerIsMainThread)
{
	ParallelProcessPlan_t plan;
	if (nCount <= 0)
		return plan;
	int workers = std::max(0, nWorkers - (callerIsPoolThread ? 1 : 0));
	int participants = workers + 1 + (callerIsMainThread ? 0 : 1);
	if (nMaxThreads >= 1)
		participants = std::min(participants, nMaxThreads);
	plan.m_nParticipants = participants;
	plan.m_nThreads = std::min(nCount, participants);
	if (participants == 1)
		plan.m_nChunk = nCount;
	else if (nChunk > 0)
		plan.m_nChunk = nChunk;
	else
	{
		int perClaim = 16 * participants;
		int chunk = nCount / perClaim + (nCount % perClaim ? 1 : 0);
		plan.m_bAdaptive = chunk >= 2;
		plan.m_nChunk = plan.m_bAdaptive ? chunk : 1;
	}
	return plan;
}

template <typename Item, typename Processor = CFuncJobItemProcessor<Item>>
class CParallelProcessor final : public IMultipleWorkerJob
{
public:
	CParallelProcessor() = default;
	explicit CParallelProcessor(Processor processor) : m_ItemProcessor(std::move(processor)) {}

	// Runs the processor once on every item; returns when all are done. nChunk -1 (or 0) chooses automatically;
	// nMaxThreads below 1 means no limit; a null pool is the process pool.
	void Run(Item* items, int nCount, int nChunk = -1, int nMaxThreads = INT_MAX, IThreadPool* pool = nullptr,
	         const char* name = nullptr)
	{
		if (nCount <= 0 || !items)
			return;
		if (!pool)
			pool = g_pThreadPool;
		ParallelProcessPlan_t plan = ParallelProcessPlan(nCount, nChunk, nMaxThreads, pool->NumThreads(),
		                                                 pool->GetCurrentThreadIndex() >= 0, ThreadInMainThread());
		m_pItems = items;
		m_nCount = nCount;
		m_nChunk = plan.m_nChunk;
		m_bAdaptive = plan.m_bAdaptive;
		m_nCursor.store(0, std::memory_order_relaxed);
		m_nActive.store(0, std::memory_order_relaxed);
		if (plan.m_nThreads <= 1)
			ExecuteWorker();
		else
			pool->ExecuteMultipleWorkerJob(this, plan.m_nThreads, JOB_PRIORITY_HIGH, name);
	}

	void ExecuteWorker() override
	{
		m_nActive.fetch_add(1, std::memory_order_relaxed);
		for (;;)
		{
			int chunk = m_nChunk;
			if (m_bAdaptive)
			{
				int remaining =
				    static_cast<int>(std::max<int64_t>(0, m_nCount - m_nCursor.load(std::memory_order_relaxed)));
				int active = std::max(1, m_nActive.load(std::memory_order_relaxed));
				if (remaining < chunk * active)
					chunk = std::max(1, (remaining + active - 1) / active);
			}
			int64_t first = m_nCursor.fetch_add(chunk, std::memory_order_relaxed);
			if (first >= m_nCount)
				break;
			int64_t end = std::min<int64_t>(first + chunk, m_nCount);
			for (int64_t i = first; i < end; i++)
				m_ItemProcessor.Process(m_pItems[i]);
		}
		m_nActive.fetch_sub(1, std::memory_order_relaxed);
	}

	Processor m_ItemProcessor;

private:
	Item* m_pItems = nullptr;
	int m_nCount = 0;
	int m_nChunk = 1;
	bool m_bAdaptive = false;
	std::atomic<int64_t> m_nCursor{0}; // 64-bit: claims may run past the end
	std::atomic<int> m_nActive{0};
};
