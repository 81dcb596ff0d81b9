// The process thread pool: prioritised jobs, multiple-worker jobs and lambda jobs.
//
// Every wait for pool work runs queued jobs on the waiting thread meanwhile ("waiting helps"), so a job that queues
// sub-jobs and waits for them never deadlocks, whatever the worker count. A pool with no workers runs every job
// inline on the caller.
#pragma once

#include <plinth0/jobfunction.h>
#include <plinth0/platform.h>

#include <functional>
#include <utility>

enum JobPriority_t
{
	JOB_PRIORITY_LOW = 0,
	JOB_PRIORITY_NORMAL = 1,
	JOB_PRIORITY_HIGH = 2,
};

// A routine that several participants run at once; the participants share the work among themselves (usually
// through an atomic counter) and the call that started them returns once every participant has returned.
class IMultipleWorkerJob
{
public:
	virtual void ExecuteWorker() = 0;

protected:
	~IMultipleWorkerJob() = default;
};

// Handle of a queued lambda job. Reference-counted: the caller of AddFunctionJob owns one reference and gives it
// back with Release.
class CJob
{
public:
	// True when the job had not started: it then never runs.
	virtual bool Abort() = 0;
	// Runs the job on this thread when it has not started; otherwise waits (helping) until it has finished.
	virtual void WaitForFinish() = 0;
	// True once the job has run to its end or was aborted: nothing of it will run any more.
	virtual bool IsFinished() const = 0;
	virtual bool WasAborted() const = 0;
	virtual const char* GetName() const = 0;
	virtual void AddRef() = 0;
	virtual void Release() = 0;

protected:
	virtual ~CJob() = default;
};

class IThreadPool
{
public:
	// Worker threads of the pool (0: jobs run inline on the caller).
	virtual int NumThreads() = 0;
	// Index of the calling thread among this pool's workers, -1 when it is not one of them.
	virtual int GetCurrentThreadIndex() = 0;

	// Runs job->ExecuteWorker() on nThreads participants (0 or less: one per worker plus the caller), the calling
	// thread among them; returns when all have returned.
	virtual void ExecuteMultipleWorkerJob(IMultipleWorkerJob* job, int nThreads, JobPriority_t priority,
	                                      const char* name) = 0;

	// Queues a callable; the returned handle holds one reference for the caller.
	virtual CJob* AddFunctionJob(CJobFunction fn, const char* name, JobPriority_t priority = JOB_PRIORITY_NORMAL) = 0;
	template <typename Fn, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Fn>, CJobFunction>>>
	CJob* AddFunctionJob(Fn&& fn, const char* name, JobPriority_t priority = JOB_PRIORITY_NORMAL)
	{
		return AddFunctionJob(CJobFunction(std::forward<Fn>(fn)), name, priority);
	}

	// Runs queued jobs on this thread until done() is true. done() is tested under the pool's lock and tested again
	// whenever a pool job finishes, so it must only become true through pool jobs (or before the call).
	virtual void WaitHelping(const std::function<bool()>& done) = 0;

protected:
	~IThreadPool() = default;
};

// The process-wide pool. Its workers start on first use: "-threads N" on the command line, else one less than the
// hardware threads, at least 1; "-threads 0" runs every job inline.
PLINTH0_API extern IThreadPool* g_pThreadPool;

// A private pool with a fixed worker count (0: inline), for code and tests that need one; workers start at once.
PLINTH0_API IThreadPool* CreateThreadPool(int nWorkers);
// Runs what is still queued, then stops and joins the workers.
PLINTH0_API void DestroyThreadPool(IThreadPool* pool);
