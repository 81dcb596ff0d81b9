// The multi-job processor.
#include <plinth0/multijobprocessor.h>

CUtlMultiJobProcessor::CUtlMultiJobProcessor(IThreadPool* pool) : m_pPool(pool ? pool : g_pThreadPool) {}

void CUtlMultiJobProcessor::QueueFunction(CJobFunction fn, const char* name, JobPriority_t priority)
{
	m_nCount.fetch_add(1, std::memory_order_acq_rel);
	if (m_bRunInline)
	{
		fn();
		fn.Reset();
		JobFinished();
		return;
	}
	CJob* job = m_pPool->AddFunctionJob(
	    [this, call = std::move(fn)]() mutable
	    {
		    call();
		    // The work's own state goes before the count drops: the waiter may destroy us right after.
		    call.Reset();
		    JobFinished();
	    },
	    name, priority);
	job->Release();
}

void CUtlMultiJobProcessor::JobFinished()
{
	if (m_nCount.fetch_sub(1, std::memory_order_acq_rel) == 2)
	{
		OnAllJobsComplete();
		m_bSignaled.store(true, std::memory_order_release);
	}
}

void CUtlMultiJobProcessor::Wait()
{
	JobFinished(); // gives back the waiter's hold
	if (!m_bSignaled.load(std::memory_order_acquire))
		m_pPool->WaitHelping([this] { return m_bSignaled.load(std::memory_order_acquire); });
	m_nCount.store(2, std::memory_order_release);
	m_bSignaled.store(false, std::memory_order_release);
}
