#include <plinth0/crossprocessmutex.h>

#include <plinth0/logging.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace
{
// False when the whole path does not fit: a cut path would name another lock than the one asked for.
bool BuildLockPath(const char* name, char* out, std::size_t outSize)
{
	char clean[MAX_PATH];
	std::size_t n = 0;
	for (const char* p = name ? name : ""; *p && n + 1 < sizeof(clean); ++p)
		if (*p != '/')
			clean[n++] = *p;
	clean[n] = 0;

	const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
	int length;
	if (runtimeDir && *runtimeDir)
		length = std::snprintf(out, outSize, "%s/plinth0-%s.lock", runtimeDir, clean);
	else // /tmp is shared by every user: the user id keeps two users' locks apart.
		length = std::snprintf(out, outSize, "/tmp/plinth0-%s-%u.lock", clean, static_cast<unsigned>(getuid()));
	return length >= 0 && static_cast<std::size_t>(length) < outSize;
}
} // namespace

CThreadCrossProcessMutex::CThreadCrossProcessMutex(const char* name, bool) : m_Mutex("CThreadCrossProcessMutex")
{
	if (!BuildLockPath(name, m_szPath, sizeof(m_szPath)))
	{
		Warning("CThreadCrossProcessMutex: the lock file path for '%s' is longer than %d characters\n", name ? name : "",
		        MAX_PATH - 1);
		return;
	}
	// O_NOFOLLOW: a symbolic link planted under the lock name must not redirect us to someone else's file.
	m_nFd = open(m_szPath, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (m_nFd < 0)
		Warning("CThreadCrossProcessMutex: cannot open lock file %s (%s)\n", m_szPath, std::strerror(errno));
}

CThreadCrossProcessMutex::~CThreadCrossProcessMutex()
{
	if (m_nFd >= 0)
		close(m_nFd); // releases the flock if still held
}

bool CThreadCrossProcessMutex::TryLock(int timeoutMs, const char* file, int line)
{
	if (m_nFd < 0)
		return false;
	// Threads of this process serialise on the in-process mutex; the owner re-enters without touching the file.
	if (m_Mutex.IsOwnedByCurrentThread())
	{
		m_Mutex.Lock(file, line);
		++m_nDepth;
		return true;
	}
	const auto start = std::chrono::steady_clock::now();
	auto remaining = [&]() -> long
	{
		if (timeoutMs < 0)
			return 1;
		const auto spent =
		    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
		return timeoutMs - static_cast<long>(spent);
	};
	while (!m_Mutex.TryLock(file, line))
	{
		if (remaining() <= 0)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	for (;;)
	{
		if (flock(m_nFd, LOCK_EX | LOCK_NB) == 0)
		{
			m_nDepth = 1;
			return true;
		}
		if (errno != EWOULDBLOCK && errno != EINTR)
			break;
		if (remaining() <= 0)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	m_Mutex.Unlock();
	return false;
}

void CThreadCrossProcessMutex::Unlock()
{
	if (!m_Mutex.IsOwnedByCurrentThread())
	{
		AssertMsg(false, "CThreadCrossProcessMutex unlocked by a thread that does not own it");
		return;
	}
	if (--m_nDepth == 0)
		flock(m_nFd, LOCK_UN);
	m_Mutex.Unlock();
}
