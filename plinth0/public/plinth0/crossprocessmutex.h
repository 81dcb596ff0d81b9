// A mutex shared between processes through an flock-ed lock file.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/threadmutex.h>

class PLINTH0_API CThreadCrossProcessMutex
{
public:
	// The lock file is "plinth0-<name without '/'>.lock" in $XDG_RUNTIME_DIR, else in /tmp with the user id added.
	// The flag is accepted for callers and has no effect.
	explicit CThreadCrossProcessMutex(const char* name, bool initialOwner = false);
	~CThreadCrossProcessMutex();
	CThreadCrossProcessMutex(const CThreadCrossProcessMutex&) = delete;
	CThreadCrossProcessMutex& operator=(const CThreadCrossProcessMutex&) = delete;

	// Waits up to timeoutMs (-1 forever, 0 a single try). Re-entrant inside the process.
	bool TryLock(int timeoutMs = 0, const char* file = nullptr, int line = 0);
	bool Lock(const char* file = nullptr, int line = 0) { return TryLock(-1, file, line); }
	void Unlock();

	const char* GetLockFilePath() const { return m_szPath; }
	bool IsValid() const { return m_nFd >= 0; }

private:
	CThreadMutex m_Mutex;
	int m_nFd = -1;
	int m_nDepth = 0;
	char m_szPath[MAX_PATH] = {};
};
