// Programs started with posix_spawnp; their merged output is read through one pipe while they run.
#include "process_internal.h"

#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace
{
int StatusToExitCode(int status)
{
	if (WIFEXITED(status))
		return WEXITSTATUS(status);
	if (WIFSIGNALED(status))
		return 128 + WTERMSIG(status);
	return -1;
}

int OpenPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
	long fd = syscall(SYS_pidfd_open, pid, 0);
	if (fd >= 0)
	{
		fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
		return static_cast<int>(fd);
	}
#endif
	(void)pid;
	return -1;
}

int64_t NowMs()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}
} // namespace

CProcess::CProcess(pid_t pid, int outputFd, bool detached)
    : m_Pid(pid), m_nOutputFd(outputFd), m_nPidFd(OpenPidFd(pid)), m_bDetached(detached)
{
	// Reads never block: every wait happens in poll.
	if (m_nOutputFd >= 0)
		fcntl(m_nOutputFd, F_SETFL, fcntl(m_nOutputFd, F_GETFL) | O_NONBLOCK);
}

CProcess::~CProcess()
{
	if (m_nOutputFd >= 0)
		close(m_nOutputFd);
	if (m_nPidFd >= 0)
		close(m_nPidFd);
}

bool CProcess::ReapNoHang()
{
	if (m_bExited)
		return true;
	int status = 0;
	pid_t result;
	do
		result = waitpid(m_Pid, &status, WNOHANG);
	while (result < 0 && errno == EINTR);
	if (result == m_Pid)
	{
		m_nExitCode = StatusToExitCode(status);
		m_bExited = true;
	}
	else if (result < 0)
	{
		// Someone else reaped it (or it is not our child): it has ended, with an unknown status.
		m_bExited = true;
	}
	return m_bExited;
}

bool CProcess::DrainOutput(bool block, int timeoutMs)
{
	if (m_nOutputFd < 0)
		return false;
	char chunk[65536];
	if (block)
	{
		pollfd fds[2] = {{m_nOutputFd, POLLIN, 0}, {m_nPidFd, POLLIN, 0}};
		int count = m_nPidFd >= 0 ? 2 : 1;
		int ready = poll(fds, count, timeoutMs);
		if (ready <= 0 || !(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
			return false;
	}
	bool any = false;
	for (;;)
	{
		ssize_t got = read(m_nOutputFd, chunk, sizeof(chunk));
		if (got > 0)
		{
			m_Output.append(chunk, static_cast<size_t>(got));
			any = true;
			continue;
		}
		if (got < 0 && errno == EINTR)
			continue;
		if (got == 0)
		{
			// End of file: every writer is gone.
			close(m_nOutputFd);
			m_nOutputFd = -1;
		}
		break;
	}
	return any;
}

bool CProcess::WaitForExit(int ms)
{
	const int64_t deadline = ms < 0 ? 0 : NowMs() + ms;
	for (;;)
	{
		if (ReapNoHang())
		{
			// The program is gone, so all it wrote is in the pipe; a background grandchild may still hold the pipe
			// open, so take what is there without waiting for end of file.
			DrainOutput(false, 0);
			return true;
		}
		int slice = 10; // without a pid descriptor, the exit is noticed by polling
		if (m_nPidFd >= 0)
			slice = -1;
		if (ms >= 0)
		{
			int64_t left = deadline - NowMs();
			if (left <= 0)
				return false;
			slice = slice < 0 ? static_cast<int>(left) : std::min<int>(slice, static_cast<int>(left));
		}
		if (m_nOutputFd >= 0)
		{
			DrainOutput(true, slice);
		}
		else if (m_nPidFd >= 0)
		{
			pollfd fd = {m_nPidFd, POLLIN, 0};
			poll(&fd, 1, slice);
		}
		else
		{
			std::this_thread::sleep_for(std::chrono::milliseconds(slice < 0 ? 10 : std::max(slice, 1)));
		}
	}
}

bool CProcess::HasExited()
{
	return ReapNoHang();
}

int CProcess::GetExitCode()
{
	ReapNoHang();
	return m_bExited ? m_nExitCode : -1;
}

void CProcess::ReadOutput(std::string& out)
{
	DrainOutput(false, 0);
	out.append(m_Output);
	m_Output.clear();
}

void CProcess::ReadOutput(CUtlBuffer& out)
{
	std::string bytes;
	ReadOutput(bytes);
	AppendOutput(out, bytes);
}

void CProcess::AppendOutput(CUtlBuffer& out, const std::string& bytes)
{
	// Buffer sizes are int32: hand the bytes over in pieces; a buffer that cannot take more records the overflow.
	constexpr size_t kPiece = 1u << 30;
	for (size_t offset = 0; offset < bytes.size(); offset += kPiece)
	{
		size_t size = std::min(kPiece, bytes.size() - offset);
		out.Put(bytes.data() + offset, static_cast<int>(size));
		if (!out.IsValid())
			break;
	}
}

int CProcess::GetProcessId()
{
	return static_cast<int>(m_Pid);
}

void CProcess::Release()
{
	if (!ReapNoHang())
	{
		pid_t pid = m_Pid;
		if (!m_bDetached)
			kill(pid, SIGKILL);
		// Reap in the background so no zombie is left; a detached program simply runs on meanwhile.
		std::thread(
		    [pid]
		    {
			    int status = 0;
			    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
			    {
			    }
		    })
		    .detach();
	}
	delete this;
}

CProcess* CProcess::Start(const char* const* argv, int flags, const char* workingFolder, int* errorOut)
{
	if (errorOut)
		*errorOut = 0;
	if (!argv || !argv[0] || !argv[0][0])
	{
		if (errorOut)
			*errorOut = EINVAL;
		return nullptr;
	}
	const bool detached = (flags & PROCESS_START_DETACHED) != 0;

	int pipeFds[2] = {-1, -1};
	if (!detached && pipe2(pipeFds, O_CLOEXEC) != 0)
	{
		if (errorOut)
			*errorOut = errno;
		return nullptr;
	}

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
	if (detached)
	{
		posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
	}
	else
	{
		posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
		posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
	}
	if (workingFolder && workingFolder[0])
		posix_spawn_file_actions_addchdir_np(&actions, workingFolder);

	posix_spawnattr_t attr;
	posix_spawnattr_init(&attr);
	short attrFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
	if (detached)
		attrFlags |= POSIX_SPAWN_SETSID; // keeps terminal signals of our session away from it
	posix_spawnattr_setflags(&attr, attrFlags);
	sigset_t noSignals;
	sigemptyset(&noSignals);
	posix_spawnattr_setsigmask(&attr, &noSignals);
	sigset_t defaults;
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	sigaddset(&defaults, SIGINT);
	sigaddset(&defaults, SIGQUIT);
	sigaddset(&defaults, SIGTERM);
	sigaddset(&defaults, SIGCHLD);
	posix_spawnattr_setsigdefault(&attr, &defaults);

	pid_t pid = -1;
	int error = posix_spawnp(&pid, argv[0], &actions, &attr, const_cast<char* const*>(argv), environ);
	posix_spawn_file_actions_destroy(&actions);
	posix_spawnattr_destroy(&attr);
	if (pipeFds[1] >= 0)
		close(pipeFds[1]);
	if (error != 0)
	{
		if (pipeFds[0] >= 0)
			close(pipeFds[0]);
		if (errorOut)
			*errorOut = error;
		return nullptr;
	}
	return new CProcess(pid, pipeFds[0], detached);
}
