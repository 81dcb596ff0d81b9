// A queue of calls, run later in order on this thread or all together on the thread pool.
#pragma once

#include <plinth0/jobfunction.h>
#include <plinth0/platform.h>
#include <plinth0/threadpool.h>

#include <mutex>
#include <utility>
#include <vector>

class PLINTH0_API CCallQueue
{
public:
	CCallQueue() = default;
	~CCallQueue();
	CCallQueue(const CCallQueue&) = delete;
	CCallQueue& operator=(const CCallQueue&) = delete;

	// Safe from any thread, also from inside a call being run.
	template <typename Fn> void QueueCall(Fn&& fn) { QueueFunction(CJobFunction(std::forward<Fn>(fn))); }
	void QueueFunction(CJobFunction fn);

	// Runs every queued call on the pool (the caller helping) and returns when all are done; calls queued
	// meanwhile run too. Each call is destroyed once it has run.
	void ParallelCallQueued(const char* name = nullptr, IThreadPool* pool = nullptr);
	// Runs the queued calls in queue order on this thread, then destroys them.
	void CallQueued();
	// Destroys the queued calls without running them.
	void Purge();
	int Count() const;

private:
	std::vector<CJobFunction> TakeAll();

	mutable std::mutex m_Mutex;
	std::vector<CJobFunction> m_Calls;
};
