#include <plinth0/threadmutex.h>

#include <plinth0/logging.h>

#include <thread>

CThreadMutex::CThreadMutex(const char* name) : m_pszName(name) {}

void CThreadMutex::NoteAcquired(const char* file, int line)
{
	if (++m_nDepth == 1)
	{
		m_nOwner.store(ThreadGetCurrentId(), std::memory_order_relaxed);
		m_pszLockFile = file;
		m_nLockLine = line;
	}
}

void CThreadMutex::Lock(const char* file, int line)
{
	m_Mutex.lock();
	NoteAcquired(file, line);
}

bool CThreadMutex::TryLock(const char* file, int line)
{
	if (!m_Mutex.try_lock())
		return false;
	NoteAcquired(file, line);
	return true;
}

void CThreadMutex::Unlock(const char*, int)
{
	if (!IsOwnedByCurrentThread())
	{
		AssertMsg(false, "CThreadMutex unlocked by a thread that does not own it");
		return;
	}
	if (--m_nDepth == 0)
	{
		m_nOwner.store(0, std::memory_order_relaxed);
		m_pszLockFile = nullptr;
		m_nLockLine = 0;
	}
	m_Mutex.unlock();
}

bool CThreadMutex::IsOwnedByCurrentThread() const
{
	return m_nOwner.load(std::memory_order_relaxed) == ThreadGetCurrentId();
}

void CThreadMutex::AssertOwnedByCurrentThread() const
{
	AssertMsg(IsOwnedByCurrentThread(), "CThreadMutex not owned by the current thread");
}

bool CThreadSpinMutex::TryLock(const char*, int)
{
	const ThreadId_t self = ThreadGetCurrentId();
	if (m_nOwner.load(std::memory_order_relaxed) == self)
	{
		++m_nDepth;
		return true;
	}
	ThreadId_t expected = 0;
	if (m_nOwner.compare_exchange_strong(expected, self, std::memory_order_acquire, std::memory_order_relaxed))
	{
		m_nDepth = 1;
		return true;
	}
	return false;
}

void CThreadSpinMutex::Lock(const char* unit, int line)
{
	for (int spins = 0; !TryLock(unit, line); ++spins)
	{
		if (spins < 64)
			__builtin_ia32_pause();
		else
			std::this_thread::yield();
	}
}

void CThreadSpinMutex::Unlock(const char*, int)
{
	if (!IsOwnedByCurrentThread())
	{
		AssertMsg(false, "CThreadSpinMutex unlocked by a thread that does not own it");
		return;
	}
	if (--m_nDepth == 0)
		m_nOwner.store(0, std::memory_order_release);
}

bool CThreadSpinMutex::IsOwnedByCurrentThread() const
{
	return m_nOwner.load(std::memory_order_relaxed) == ThreadGetCurrentId();
}
