// The call queue.
#include <plinth0/callqueue.h>

#include <algorithm>
#include <atomic>

namespace
{
// The participants of one parallel pass take calls by index.
class CCallQueueRun final : public IMultipleWorkerJob
{
public:
	explicit CCallQueueRun(std::vector<CJobFunction>& calls) : m_Calls(calls) {}
	// Runs in every participant at once. The shared counter hands out each index once, so with
	// three calls a fourth fetch gets 3 and that participant stops.
	void ExecuteWorker() override
	{
		const size_t count = m_Calls.size();
		for (;;)
		{
			size_t index = m_nNext.fetch_add(1, std::memory_order_relaxed);
			if (index >= count)
				return;
			m_Calls[index]();
			// Frees what the call holds right after it ran, not at the end of the pass.
			m_Calls[index].Reset();
		}
	}

private:
	std::vector<CJobFunction>& m_Calls;
	std::atomic<size_t> m_nNext{0};
};
} // namespace

CCallQueue::~CCallQueue()
{
	Purge();
}

void CCallQueue::QueueFunction(CJobFunction fn)
{
	if (!fn)
		return;
	std::lock_guard<std::mutex> lock(m_Mutex);
	m_Calls.push_back(std::move(fn));
}

// Empties the queue by a swap under the lock, so calls run without it and may queue more.
std::vector<CJobFunction> CCallQueue::TakeAll()
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	std::vector<CJobFunction> calls;
	calls.swap(m_Calls);
	return calls;
}

void CCallQueue::ParallelCallQueued(const char* name, IThreadPool* pool)
{
	if (!pool)
		pool = g_pThreadPool;
	// Repeats until a pass finds nothing, which also picks up calls queued by the calls
	// themselves.
	for (;;)
	{
		std::vector<CJobFunction> calls = TakeAll();
		if (calls.empty())
			return;
		// No more participants than calls: 3 calls on a pool of 8 threads use 3.
		int participants = static_cast<int>(std::min<size_t>(calls.size(), pool->NumThreads() + 1));
		CCallQueueRun run(calls);
		pool->ExecuteMultipleWorkerJob(&run, participants, JOB_PRIORITY_HIGH, name);
	}
}

void CCallQueue::CallQueued()
{
	for (;;)
	{
		std::vector<CJobFunction> calls = TakeAll();
		if (calls.empty())
			return;
		for (CJobFunction& call : calls)
		{
			call();
			call.Reset();
		}
	}
}

void CCallQueue::Purge()
{
	// Unrun calls are destroyed here, after TakeAll has released the lock.
	std::vector<CJobFunction> calls = TakeAll();
}

int CCallQueue::Count() const
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return static_cast<int>(m_Calls.size());
}
