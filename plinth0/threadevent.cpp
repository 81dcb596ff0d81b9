#include <plinth0/threadevent.h>

#include <chrono>

namespace
{
// One process-wide condition for multi-waits: Set notifies it after the event's own, and a multi-waiter checks
// its events while holding this mutex, so no wake-up is lost between its check and its wait.
std::mutex& MultiWaitMutex()
{
	static std::mutex* s = new std::mutex;
	return *s;
}
std::condition_variable& MultiWaitCond()
{
	static std::condition_variable* s = new std::condition_variable;
	return *s;
}
} // namespace

void CThreadEvent::Set()
{
	{
		std::lock_guard lock(m_Mutex);
		m_bSignaled = true;
	}
	if (m_bManualReset)
		m_Cond.notify_all();
	else
		m_Cond.notify_one();
	{
		std::lock_guard lock(MultiWaitMutex());
	}
	MultiWaitCond().notify_all();
}

void CThreadEvent::Reset()
{
	std::lock_guard lock(m_Mutex);
	m_bSignaled = false;
}

bool CThreadEvent::TakeLocked()
{
	if (!m_bSignaled)
		return false;
	if (!m_bManualReset)
		m_bSignaled = false;
	return true;
}

bool CThreadEvent::Wait(int timeoutMs)
{
	std::unique_lock lock(m_Mutex);
	if (timeoutMs < 0)
		m_Cond.wait(lock, [this] { return m_bSignaled; });
	else if (!m_Cond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_bSignaled; }))
		return false;
	return TakeLocked();
}

bool CThreadEvent::Check()
{
	std::lock_guard lock(m_Mutex);
	return m_bSignaled;
}

int ThreadMultiWait(CThreadEvent* const* events, int count, bool waitAll, int timeoutMs)
{
	if (!events || count <= 0)
		return -1;
	for (int i = 0; i < count; ++i)
		if (!events[i])
			return -1;

	// Returns the satisfied index or -1; runs with the multi-wait mutex held.
	auto tryTake = [&]() -> int
	{
		if (!waitAll)
		{
			for (int i = 0; i < count; ++i)
			{
				std::lock_guard lock(events[i]->m_Mutex);
				if (events[i]->TakeLocked())
					return i;
			}
			return -1;
		}
		for (int i = 0; i < count; ++i)
			if (!events[i]->Check())
				return -1;
		for (int i = 0; i < count; ++i)
		{
			std::lock_guard lock(events[i]->m_Mutex);
			events[i]->TakeLocked();
		}
		return 0;
	};

	std::unique_lock lock(MultiWaitMutex());
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
	for (;;)
	{
		const int result = tryTake();
		if (result >= 0)
			return result;
		if (timeoutMs < 0)
			MultiWaitCond().wait(lock);
		else if (MultiWaitCond().wait_until(lock, deadline) == std::cv_status::timeout)
			return tryTake();
	}
}
