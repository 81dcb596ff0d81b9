// Mutexes: CThreadMutex (recursive, blocking) and CThreadSpinMutex / CThreadFastMutex (re-entrant spin locks).
#pragma once

#include <plinth0/platform.h>
#include <plinth0/threadid.h>

#include <atomic>
#include <mutex>

class PLINTH0_API CThreadMutex
{
public:
	explicit CThreadMutex(const char* name = nullptr);
	CThreadMutex(const CThreadMutex&) = delete;
	CThreadMutex& operator=(const CThreadMutex&) = delete;

	// The source position is kept for diagnostics only.
	void Lock(const char* file = nullptr, int line = 0);
	void Unlock(const char* file = nullptr, int line = 0);
	bool TryLock(const char* file = nullptr, int line = 0);

	bool IsOwnedByCurrentThread() const;
	// Raises an assertion when the calling thread does not hold the mutex.
	void AssertOwnedByCurrentThread() const;

	const char* GetName() const { return m_pszName ? m_pszName : ""; }
	int GetDepth() const { return m_nDepth; }
	const char* GetLockFile() const { return m_pszLockFile; }
	int GetLockLine() const { return m_nLockLine; }

private:
	void NoteAcquired(const char* file, int line);

	std::recursive_mutex m_Mutex;
	std::atomic<ThreadId_t> m_nOwner{0};
	int m_nDepth = 0;
	const char* m_pszName = nullptr;
	const char* m_pszLockFile = nullptr;
	int m_nLockLine = 0;
};

// Spins briefly, then yields. Re-entrant for the owning thread (owner id + depth).
class PLINTH0_API CThreadSpinMutex
{
public:
	explicit CThreadSpinMutex(const char* name = nullptr) : m_pszName(name) {}
	CThreadSpinMutex(const CThreadSpinMutex&) = delete;
	CThreadSpinMutex& operator=(const CThreadSpinMutex&) = delete;

	void Lock(const char* unit = nullptr, int line = 0);
	void Unlock(const char* unit = nullptr, int line = 0);
	bool TryLock(const char* unit = nullptr, int line = 0);
	bool IsOwnedByCurrentThread() const;
	const char* GetName() const { return m_pszName ? m_pszName : ""; }

private:
	std::atomic<ThreadId_t> m_nOwner{0};
	int m_nDepth = 0;
	const char* m_pszName = nullptr;
};

class PLINTH0_API CThreadFastMutex : public CThreadSpinMutex
{
public:
	using CThreadSpinMutex::CThreadSpinMutex;
};

// Scope guard for any of the mutexes above.
template <typename MUTEX> class CAutoLockT
{
public:
	explicit CAutoLockT(MUTEX& mutex, const char* file = nullptr, int line = 0) : m_Mutex(mutex)
	{
		m_Mutex.Lock(file, line);
	}
	~CAutoLockT() { m_Mutex.Unlock(); }
	CAutoLockT(const CAutoLockT&) = delete;
	CAutoLockT& operator=(const CAutoLockT&) = delete;

private:
	MUTEX& m_Mutex;
};
using CAutoLock = CAutoLockT<CThreadMutex>;
