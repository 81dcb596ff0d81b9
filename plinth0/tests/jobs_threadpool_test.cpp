/*
 * Pins down how the thread pool behaves: worker counts, job states, references, priorities,
 * waiting, nesting and shutdown. Tests that need jobs to stay queued hold the pool's single worker
 * with CWorkerBlocker, add their jobs, and let it go when the blocker leaves scope. WaitForFinish
 * may run a queued job on the waiting thread, whereas WaitFinishedWithoutHelping just polls and so
 * leaves the work to a worker. Each job pointer from AddFunctionJob carries a reference that the
 * test gives back with Release. The death tests configure the process pool in a child process and
 * return their result as its exit code.
 */
#include <plinth0/commandline.h>
#include <plinth0/cpuinformation.h>
#include <plinth0/threadpool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace
{
struct PoolDeleter
{
	void operator()(IThreadPool* pool) const { DestroyThreadPool(pool); }
};
using PoolPtr = std::unique_ptr<IThreadPool, PoolDeleter>;
PoolPtr MakePool(int workers)
{
	return PoolPtr(CreateThreadPool(workers));
}

class CCountingJob final : public IMultipleWorkerJob
{
public:
	void ExecuteWorker() override
	{
		m_nCalls.fetch_add(1);
		if (std::this_thread::get_id() == m_Caller)
			m_nOnCaller.fetch_add(1);
	}
	// Captured when the job object is built, so the object must be created on the thread that
	// later passes it to ExecuteMultipleWorkerJob.
	std::thread::id m_Caller = std::this_thread::get_id();
	std::atomic<int> m_nCalls{0};
	std::atomic<int> m_nOnCaller{0};
};

// Keeps the pool's only worker busy until Open is called.
class CWorkerBlocker
{
public:
	// Returns once the worker is inside the blocking job; without that wait, a job added next with
	// a higher priority could be taken first. The pool needs a worker: with 0 workers the job
	// would run inside AddFunctionJob and wait for a gate nobody can open.
	explicit CWorkerBlocker(IThreadPool* pool)
	{
		std::shared_future<void> gate = m_Gate.get_future().share();
		m_pJob = pool->AddFunctionJob(
		    [this, gate]
		    {
			    m_Started.set_value();
			    gate.wait();
		    },
		    "blocker");
		m_Started.get_future().wait();
	}
	// The job uses m_Started through this object, so the destructor opens the gate and polls until
	// the job has finished before the members go away.
	~CWorkerBlocker()
	{
		Open();
		while (!m_pJob->IsFinished())
			std::this_thread::yield();
		m_pJob->Release();
	}
	void Open()
	{
		// Setting a promise twice throws, and the destructor calls Open again after an explicit
		// call, so the flag turns repeats into no-ops.
		if (!m_bOpen)
		{
			m_bOpen = true;
			m_Gate.set_value();
		}
	}
	CJob* Job() const { return m_pJob; }

private:
	std::promise<void> m_Gate;
	std::promise<void> m_Started;
	bool m_bOpen = false;
	CJob* m_pJob = nullptr;
};

// Needs a worker free to take the job; while the only worker is blocked this loop would spin
// forever.
void WaitFinishedWithoutHelping(CJob* job)
{
	while (!job->IsFinished())
		std::this_thread::yield();
}
} // namespace

TEST(ThreadPool, ReportsItsWorkerCountAndThreadIndex)
{
	for (int workers : {0, 1, 3})
	{
		PoolPtr pool = MakePool(workers);
		EXPECT_EQ(pool->NumThreads(), workers);
		EXPECT_EQ(pool->GetCurrentThreadIndex(), -1);
	}

	PoolPtr pool = MakePool(3);
	PoolPtr other = MakePool(1);
	// -2 is neither a worker index nor the -1 of an outside thread, so a job that never wrote its
	// results fails the checks below.
	std::atomic<int> index{-2};
	std::atomic<int> indexInOther{-2};
	CJob* job = pool->AddFunctionJob(
	    [&]
	    {
		    index = pool->GetCurrentThreadIndex();
		    indexInOther = other->GetCurrentThreadIndex();
	    },
	    "index");
	// Polling matters here: if this thread ran the job itself, the index would be -1 instead of 0
	// to 2.
	WaitFinishedWithoutHelping(job);
	job->Release();
	EXPECT_GE(index.load(), 0);
	EXPECT_LT(index.load(), 3);
	EXPECT_EQ(indexInOther.load(), -1);
}

TEST(ThreadPool, MultipleWorkerJobRunsOnceForEveryParticipantWithTheCallerAmongThem)
{
	struct Case_t
	{
		int workers;
		int requested;
		int expectedRuns;
	};
	const Case_t cases[] = {
	    {3, 1, 1}, {3, 2, 2}, {3, 4, 4}, {3, 9, 9}, // more participants than threads still all run
	    {3, 0, 4}, {1, 0, 2}, {0, 0, 1},            // 0: one per worker plus the caller
	    {0, 5, 5},                                  // inline pool: all on the caller
	};
	for (const Case_t& c : cases)
	{
		PoolPtr pool = MakePool(c.workers);
		CCountingJob job;
		// The job is on the stack, so this call must not return before the last participant is
		// done. In the row with 9 requested on 3 workers, 9 runs share at most 4 threads, so some
		// thread calls ExecuteWorker more than once.
		pool->ExecuteMultipleWorkerJob(&job, c.requested, JOB_PRIORITY_HIGH, "count");
		EXPECT_EQ(job.m_nCalls.load(), c.expectedRuns) << c.workers << " workers, " << c.requested << " requested";
		EXPECT_GE(job.m_nOnCaller.load(), 1);
		if (c.workers == 0)
		{
			EXPECT_EQ(job.m_nOnCaller.load(), c.expectedRuns);
		}
	}
}

TEST(ThreadPool, FunctionJobRunsAndIsReferenceCounted)
{
	for (int workers : {0, 1, 4})
	{
		PoolPtr pool = MakePool(workers);
		std::atomic<int> runs{0};
		CJob* job = pool->AddFunctionJob([&] { runs++; }, "run");
		// Adds a second reference, so the job object survives the first Release and can still be
		// queried before the second one drops it.
		job->AddRef();
		job->WaitForFinish();
		EXPECT_TRUE(job->IsFinished());
		EXPECT_FALSE(job->WasAborted());
		EXPECT_EQ(runs.load(), 1);
		EXPECT_STREQ(job->GetName(), "run");
		EXPECT_FALSE(job->Abort()); // already ran
		job->Release();
		EXPECT_TRUE(job->IsFinished()); // still ours: one reference left
		job->Release();
	}
}

TEST(ThreadPool, InlinePoolRunsJobsBeforeAddReturns)
{
	PoolPtr pool = MakePool(0);
	// No atomic and no wait are needed, since a pool without workers finishes the job before
	// AddFunctionJob returns.
	std::thread::id ranOn;
	CJob* job = pool->AddFunctionJob([&] { ranOn = std::this_thread::get_id(); }, "inline");
	EXPECT_TRUE(job->IsFinished());
	EXPECT_EQ(ranOn, std::this_thread::get_id());
	job->Release();
}

TEST(ThreadPool, AbortStopsAJobThatHasNotStarted)
{
	PoolPtr pool = MakePool(1);
	std::atomic<int> runs{0};
	// Declared outside the block because the job is still waited on and released after the blocker
	// has gone.
	CJob* queued = nullptr;
	{
		CWorkerBlocker blocker(pool.get());
		EXPECT_FALSE(blocker.Job()->Abort()); // running: too late
		queued = pool->AddFunctionJob([&] { runs++; }, "aborted");
		EXPECT_FALSE(queued->IsFinished());
		EXPECT_TRUE(queued->Abort());
		EXPECT_FALSE(queued->Abort()); // only once
		// An aborted job also counts as finished, so waiters do not hang on it; WasAborted tells
		// the two outcomes apart.
		EXPECT_TRUE(queued->IsFinished());
		EXPECT_TRUE(queued->WasAborted());
	}
	queued->WaitForFinish(); // returns at once for an aborted job
	// Let the worker take the aborted entry off the queue, then prove it never ran.
	CJob* after = pool->AddFunctionJob([] {}, "after");
	WaitFinishedWithoutHelping(after);
	after->Release();
	EXPECT_EQ(runs.load(), 0);
	queued->Release();
}

TEST(ThreadPool, WaitForFinishRunsAQueuedJobOnTheWaitingThread)
{
	PoolPtr pool = MakePool(1);
	// The worker stays held for the whole test, so a WaitForFinish that did not run the job itself
	// would hang. The blocker is declared after the pool and is therefore destroyed first, which
	// frees the worker before the pool shuts down.
	CWorkerBlocker blocker(pool.get());
	std::thread::id ranOn;
	CJob* job = pool->AddFunctionJob([&] { ranOn = std::this_thread::get_id(); }, "here");
	job->WaitForFinish();
	EXPECT_EQ(ranOn, std::this_thread::get_id());
	job->Release();
}

TEST(ThreadPool, HigherPriorityJobsAreTakenFirst)
{
	PoolPtr pool = MakePool(1);
	std::mutex mutex;
	std::vector<int> order;
	auto record = [&](int value)
	{
		// The value is copied because record's parameter is gone by the time the job runs; the
		// mutex and the vector outlive the jobs and are captured by reference.
		return [&, value]
		{
			std::lock_guard<std::mutex> lock(mutex);
			order.push_back(value);
		};
	};
	std::vector<CJob*> jobs;
	{
		// All four jobs are queued while the worker is held. With a free worker, the low one could
		// start before the others were added.
		CWorkerBlocker blocker(pool.get());
		jobs.push_back(pool->AddFunctionJob(record(0), "low", JOB_PRIORITY_LOW));
		jobs.push_back(pool->AddFunctionJob(record(1), "normal", JOB_PRIORITY_NORMAL));
		jobs.push_back(pool->AddFunctionJob(record(2), "high", JOB_PRIORITY_HIGH));
		jobs.push_back(pool->AddFunctionJob(record(3), "normal2", JOB_PRIORITY_NORMAL));
	}
	for (CJob* job : jobs)
	{
		// WaitForFinish could run a job on this thread and disturb the order being measured.
		WaitFinishedWithoutHelping(job);
		job->Release();
	}
	// High comes first, then the two normal jobs in the order they were added, then low.
	EXPECT_EQ(order, (std::vector<int>{2, 1, 3, 0}));
}

namespace
{
// A binary tree of jobs where every job queues two children and waits for them.
int RunJobTree(IThreadPool* pool, int depth)
{
	// A leaf counts as one node, so depth 1 gives 1 + 1 + 1 = 3.
	if (depth == 0)
		return 1;
	std::atomic<int> left{0}, right{0};
	CJob* a = pool->AddFunctionJob([&] { left = RunJobTree(pool, depth - 1); }, "left");
	CJob* b = pool->AddFunctionJob([&] { right = RunJobTree(pool, depth - 1); }, "right");
	// The children write to locals of this frame, so both waits must end before the sums are read
	// or the frame is left. Being able to run a queued child here is what lets a one-worker pool
	// get through the tree, because the parent occupies that worker while it waits.
	b->WaitForFinish();
	a->WaitForFinish();
	a->Release();
	b->Release();
	return 1 + left + right;
}
} // namespace

TEST(ThreadPool, NestedJobsThatWaitFinishWithOneWorker)
{
	for (int workers : {0, 1, 2})
	{
		PoolPtr pool = MakePool(workers);
		std::atomic<int> total{0};
		CJob* root = pool->AddFunctionJob([&] { total = RunJobTree(pool.get(), 7); }, "root");
		root->WaitForFinish();
		root->Release();
		EXPECT_EQ(total.load(), 255) << workers; // 2^8 - 1 nodes
	}
}

TEST(ThreadPool, MultipleWorkerJobsNestedInsideJobsFinishWithOneWorker)
{
	class CNested final : public IMultipleWorkerJob
	{
	public:
		explicit CNested(IThreadPool* pool, int depth) : m_pPool(pool), m_nDepth(depth) {}
		void ExecuteWorker() override
		{
			// m_nTotal is used without a null check, so it has to be assigned before the job is
			// executed; the constructor leaves it null. All levels add to the same counter through
			// it.
			m_nTotal->fetch_add(1);
			if (m_nDepth > 0)
			{
				CNested inner(m_pPool, m_nDepth - 1);
				inner.m_nTotal = m_nTotal;
				m_pPool->ExecuteMultipleWorkerJob(&inner, 3, JOB_PRIORITY_HIGH, "inner");
			}
		}
		IThreadPool* m_pPool;
		int m_nDepth;
		std::atomic<int>* m_nTotal = nullptr;
	};
	PoolPtr pool = MakePool(1);
	std::atomic<int> total{0};
	CNested outer(pool.get(), 3);
	outer.m_nTotal = &total;
	pool->ExecuteMultipleWorkerJob(&outer, 3, JOB_PRIORITY_HIGH, "outer");
	// Each run above depth 0 starts three more, so depths 3, 2, 1 and 0 add 3, 9, 27 and 81, or
	// 120 in total.
	EXPECT_EQ(total.load(), 3 + 9 + 27 + 81);
}

TEST(ThreadPool, DestroyRunsWhatIsStillQueued)
{
	// A raw pointer, because the test destroys the pool halfway through and then inspects what is
	// left.
	IThreadPool* pool = CreateThreadPool(1);
	std::atomic<int> runs{0};
	std::vector<CJob*> jobs;
	for (int i = 0; i < 50; i++)
		jobs.push_back(pool->AddFunctionJob([&] { runs++; }, "drain"));
	DestroyThreadPool(pool);
	EXPECT_EQ(runs.load(), 50);
	// The test's references keep the job objects alive after their pool is gone.
	for (CJob* job : jobs)
	{
		EXPECT_TRUE(job->IsFinished());
		job->Release();
	}
}

// The process pool reads the command line when first used, so each case runs in a fresh process.
TEST(ThreadPoolDeathTest, ProcessPoolTakesItsWorkerCountFromTheCommandLine)
{
	// The threadsafe style starts the test binary again for each death statement, so the child's
	// pool has not yet been used when the lambda sets the command line.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	auto workersWith = [](const char* value)
	{
		const char* argv[] = {"prog", "-threads", value};
		// Without a value the count is 1, which hides both the option and the null pointer behind
		// it.
		CommandLine()->CreateCmdLine(value ? 3 : 1, argv);
		// Ends the process at once, without running destructors or exit handlers, and carries the
		// worker count out as the exit code.
		std::_Exit(g_pThreadPool->NumThreads());
	};
	EXPECT_EXIT(workersWith("2"), testing::ExitedWithCode(2), "");
	EXPECT_EXIT(workersWith("0"), testing::ExitedWithCode(0), "");
	// The default leaves one processor for the calling thread but keeps at least one worker: 8
	// usable processors give 7, and 1 gives 1.
	int usable = std::max(1, GetUsableProcessorCount() - 1);
	EXPECT_EXIT(workersWith(nullptr), testing::ExitedWithCode(usable), "");
}

TEST(ThreadPoolDeathTest, ProcessPoolWithZeroThreadsRunsJobsInline)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	auto run = []
	{
		const char* argv[] = {"prog", "-threads", "0"};
		CommandLine()->CreateCmdLine(3, argv);
		std::thread::id ranOn;
		CJob* job = g_pThreadPool->AddFunctionJob([&] { ranOn = std::this_thread::get_id(); }, "inline");
		// IsFinished is tested first, so ranOn is read only once the job has written it.
		bool inlineRun = job->IsFinished() && ranOn == std::this_thread::get_id();
		job->Release();
		// 7 marks success, so it cannot be mistaken for an ordinary exit with 0 or the failure
		// code 1.
		std::_Exit(inlineRun ? 7 : 1);
	};
	EXPECT_EXIT(run(), testing::ExitedWithCode(7), "");
}

namespace
{
// The first nCpus processors of this process's own mask (so the test also holds when run under a pinned shell).
bool PinToFirstCpus(int nCpus)
{
	cpu_set_t own;
	CPU_ZERO(&own);
	if (sched_getaffinity(0, sizeof(own), &own) != 0)
		return false;
	cpu_set_t want;
	CPU_ZERO(&want);
	int taken = 0;
	for (int cpu = 0; cpu < CPU_SETSIZE && taken < nCpus; cpu++)
	{
		if (CPU_ISSET(cpu, &own))
		{
			CPU_SET(cpu, &want);
			taken++;
		}
	}
	// With a mask of processors 2, 3 and 6 and nCpus of 2, the new mask is 2 and 3. If too few are
	// available, it returns false and leaves the mask alone. The change applies to the calling
	// thread and is inherited by threads it creates later, so it must come before the pool starts.
	return taken == nCpus && sched_setaffinity(0, sizeof(want), &want) == 0;
}
} // namespace

// A process pinned to a few cores must size its pool by them, not by the machine. Each case pins a fresh child.
TEST(ThreadPoolDeathTest, DefaultWorkerCountFollowsTheAffinityMask)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const int available = GetUsableProcessorCount();
	struct Case_t
	{
		int m_nCpus;
		int m_nWorkers; // the calling thread takes the last core; never fewer than one worker
	};
	const Case_t cases[] = {{1, 1}, {2, 1}, {3, 2}, {available, std::max(1, available - 1)}};
	for (const Case_t& c : cases)
	{
		// A machine with fewer processors than the case asks for cannot be pinned that way, so the
		// case is skipped.
		if (c.m_nCpus > available)
			continue;
		SCOPED_TRACE(c.m_nCpus);
		auto child = [](int nCpus)
		{
			// The child can report only through its exit code, so 200 stands for failed pinning
			// and 201 for a processor count that disagrees with the mask.
			if (!PinToFirstCpus(nCpus))
				std::_Exit(200);
			if (GetUsableProcessorCount() != nCpus)
				std::_Exit(201);
			const char* argv[] = {"prog"};
			CommandLine()->CreateCmdLine(1, argv);
			std::_Exit(g_pThreadPool->NumThreads());
		};
		EXPECT_EXIT(child(c.m_nCpus), testing::ExitedWithCode(c.m_nWorkers), "");
	}
}

TEST(ThreadPoolDeathTest, CommandLineThreadsStillOverridesTheAffinityMask)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	auto child = []
	{
		if (!PinToFirstCpus(1))
			std::_Exit(200);
		const char* argv[] = {"prog", "-threads", "5"};
		CommandLine()->CreateCmdLine(3, argv);
		std::_Exit(g_pThreadPool->NumThreads());
	};
	// One pinned processor would give a single worker by default, so 5 shows that the option took
	// precedence.
	EXPECT_EXIT(child(), testing::ExitedWithCode(5), "");
}
