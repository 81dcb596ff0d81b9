#include <plinth0/threadid.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
thread_local ThreadId_t t_nThreadId = 0;
std::atomic<ThreadId_t> s_nMainThreadId{0};

// The thread that loads the library is the main thread until someone says otherwise.
struct CMainThreadMark
{
	CMainThreadMark() { s_nMainThreadId.store(ThreadGetCurrentId()); }
} s_MainThreadMark;
} // namespace

ThreadId_t ThreadGetCurrentId()
{
	if (t_nThreadId == 0)
		t_nThreadId = static_cast<ThreadId_t>(syscall(SYS_gettid));
	return t_nThreadId;
}

void ThreadSleep(int milliseconds)
{
	if (milliseconds > 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
	else
		std::this_thread::yield();
}

int Plat_GetCurrentProcessId()
{
	return static_cast<int>(getpid());
}

void DeclareCurrentThreadIsMainThread()
{
	s_nMainThreadId.store(ThreadGetCurrentId());
}

bool ThreadInMainThread()
{
	return s_nMainThreadId.load() == ThreadGetCurrentId();
}

ThreadId_t ThreadGetMainThreadId()
{
	return s_nMainThreadId.load();
}
