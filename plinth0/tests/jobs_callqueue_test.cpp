/*
 * Covers two ways of deferring work onto a pool: CCallQueue holds callables until one call runs
 * the whole queue, and CUtlMultiJobProcessor takes jobs that may queue further jobs and closes
 * each batch in Wait. Each pool is declared before the queue or processor that uses it, so it is
 * destroyed after them. Results come back through variables captured by reference. They are
 * atomics wherever a worker may write them, and plain variables where the work runs on the test's
 * own thread.
 */
#include <plinth0/callqueue.h>
#include <plinth0/multijobprocessor.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <memory>
#include <vector>

namespace
{
struct CallQueuePoolDeleter
{
	void operator()(IThreadPool* pool) const { DestroyThreadPool(pool); }
};
using CallQueuePoolPtr = std::unique_ptr<IThreadPool, CallQueuePoolDeleter>;

// Counts its own destructions, so a test can see when a queued call is destroyed.
struct DestroyCounter
{
	explicit DestroyCounter(std::atomic<int>* counter) : m_pCounter(counter) {}
	// The counter moves to the new object and the source is nulled, so moved-from leftovers
	// destroyed along the way add nothing and one queued callable counts as one destruction.
	DestroyCounter(DestroyCounter&& other) noexcept : m_pCounter(other.m_pCounter) { other.m_pCounter = nullptr; }
	DestroyCounter(const DestroyCounter&) = delete;
	~DestroyCounter()
	{
		if (m_pCounter)
			m_pCounter->fetch_add(1);
	}
	std::atomic<int>* m_pCounter;
};
} // namespace

TEST(CallQueue, CallQueuedRunsInQueueOrderHere)
{
	CCallQueue queue;
	std::vector<int> order;
	for (int i = 0; i < 10; i++)
		queue.QueueCall([&order, i] { order.push_back(i); });
	EXPECT_EQ(queue.Count(), 10);
	EXPECT_TRUE(order.empty());
	queue.CallQueued();
	EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
	EXPECT_EQ(queue.Count(), 0);
	queue.CallQueued(); // nothing left to run
	EXPECT_EQ(order.size(), 10u);
}

TEST(CallQueue, ParallelCallQueuedRunsEveryCallOnceAndDestroysIt)
{
	for (int workers : {0, 1, 3})
	{
		CallQueuePoolPtr pool(CreateThreadPool(workers));
		CCallQueue queue;
		// Atomics cannot be moved, so the vector gets its full size here and cannot grow later.
		std::vector<std::atomic<int>> hits(200);
		std::atomic<int> destroyed{0};
		// The guard makes this closure move-only, so QueueCall has to accept callables that cannot
		// be copied.
		for (int i = 0; i < 200; i++)
			queue.QueueCall([&hits, i, guard = DestroyCounter(&destroyed)] { hits[i].fetch_add(1); });
		queue.ParallelCallQueued("calls", pool.get());
		for (int i = 0; i < 200; i++)
			ASSERT_EQ(hits[i].load(), 1) << i;
		EXPECT_EQ(destroyed.load(), 200);
		EXPECT_EQ(queue.Count(), 0);
	}
}

TEST(CallQueue, CallsQueuedWhileRunningAlsoRun)
{
	CallQueuePoolPtr pool(CreateThreadPool(2));
	CCallQueue queue;
	std::atomic<int> runs{0};
	// Each of the 8 calls queues one more during the run, giving 8 + 8 = 16. Running just the
	// calls present at the start would stop at 8.
	for (int i = 0; i < 8; i++)
		queue.QueueCall(
		    [&]
		    {
			    runs++;
			    queue.QueueCall([&] { runs++; });
		    });
	queue.ParallelCallQueued("chain", pool.get());
	EXPECT_EQ(runs.load(), 16);
	EXPECT_EQ(queue.Count(), 0);
}

TEST(CallQueue, PurgeDestroysWithoutRunning)
{
	// Both counters are declared outside the block because the queue's destructor still writes to
	// destroyed through the third guard.
	std::atomic<int> destroyed{0};
	std::atomic<int> runs{0};
	{
		CCallQueue queue;
		queue.QueueCall([&runs, guard = DestroyCounter(&destroyed)] { runs++; });
		queue.QueueCall([&runs, guard = DestroyCounter(&destroyed)] { runs++; });
		queue.Purge();
		EXPECT_EQ(destroyed.load(), 2);
		queue.QueueCall([&runs, guard = DestroyCounter(&destroyed)] { runs++; });
	} // the destructor purges too
	EXPECT_EQ(destroyed.load(), 3);
	EXPECT_EQ(runs.load(), 0);
}

namespace
{
class CCountingProcessor final : public CUtlMultiJobProcessor
{
public:
	using CUtlMultiJobProcessor::CUtlMultiJobProcessor;
	std::atomic<int> m_nCompletions{0};
	// Stays -1 until a completion is recorded with m_pRuns set.
	std::atomic<int> m_nRunsAtCompletion{-1};
	std::atomic<int>* m_pRuns = nullptr;

protected:
	// The run count is sampled inside the callback, so a completion fired before the last job
	// would leave a number below the full total.
	void OnAllJobsComplete() override
	{
		m_nCompletions++;
		m_nRunsAtCompletion = m_pRuns ? m_pRuns->load() : -1;
	}
};

// Queues a job that queues two subtrees, 2^(depth+1) - 1 jobs in total: depth 2 gives 1 + 2 + 4 =
// 7. The lambda copies its arguments because this call can return before the job runs.
void QueueTree(CUtlMultiJobProcessor* processor, std::atomic<int>* runs, int depth)
{
	processor->QueueJob(
	    [=]
	    {
		    runs->fetch_add(1);
		    if (depth > 0)
		    {
			    // Both children are queued before the parent job returns, so some job is still
			    // running as long as part of the tree is unqueued.
			    QueueTree(processor, runs, depth - 1);
			    QueueTree(processor, runs, depth - 1);
		    }
	    },
	    "RefineNodeJob");
}
} // namespace

TEST(MultiJobProcessor, WaitReturnsAfterEveryJobOfATreeWithOneWorker)
{
	for (int workers : {0, 1, 4})
	{
		CallQueuePoolPtr pool(CreateThreadPool(workers));
		CCountingProcessor processor(pool.get());
		std::atomic<int> runs{0};
		processor.m_pRuns = &runs;
		QueueTree(&processor, &runs, 8);
		processor.Wait();
		EXPECT_EQ(runs.load(), 511) << workers; // 2^9 - 1 jobs
		EXPECT_EQ(processor.m_nCompletions.load(), 1);
		EXPECT_EQ(processor.m_nRunsAtCompletion.load(), 511);

		// Usable again.
		QueueTree(&processor, &runs, 2);
		processor.Wait();
		EXPECT_EQ(runs.load(), 511 + 7);
		EXPECT_EQ(processor.m_nCompletions.load(), 2);
	}
}

TEST(MultiJobProcessor, WaitWithNoJobsCompletesAtOnce)
{
	CallQueuePoolPtr pool(CreateThreadPool(1));
	CCountingProcessor processor(pool.get());
	processor.Wait();
	EXPECT_EQ(processor.m_nCompletions.load(), 1);
}

TEST(MultiJobProcessor, JobsFinishingBeforeWaitDoNotComplete)
{
	CallQueuePoolPtr pool(CreateThreadPool(0)); // jobs run as they are queued
	CCountingProcessor processor(pool.get());
	std::atomic<int> runs{0};
	processor.QueueJob([&] { runs++; });
	processor.QueueJob([&] { runs++; });
	EXPECT_EQ(runs.load(), 2);
	// Running out of jobs does not complete the batch by itself; the callback comes from Wait,
	// even when nothing is left to wait for.
	EXPECT_EQ(processor.m_nCompletions.load(), 0);
	EXPECT_FALSE(processor.IsDone());
	processor.Wait();
	EXPECT_EQ(processor.m_nCompletions.load(), 1);
}

TEST(MultiJobProcessor, InlineSwitchRunsJobsOnTheQueuingThread)
{
	CallQueuePoolPtr pool(CreateThreadPool(2));
	CCountingProcessor processor(pool.get());
	processor.SetRunInline(true);
	EXPECT_TRUE(processor.IsRunInline());
	// A plain variable read without a Wait: this works because the inline job has ended by the
	// time QueueJob returns.
	std::thread::id ranOn;
	processor.QueueJob([&] { ranOn = std::this_thread::get_id(); });
	EXPECT_EQ(ranOn, std::this_thread::get_id());
	processor.Wait();
	EXPECT_EQ(processor.m_nCompletions.load(), 1);
}
