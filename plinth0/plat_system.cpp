/*
 * Process-level services for Linux: orderly exit, debugger detection, stdio redirection, run-mode
 * switches and the list of game folders. Answers come from /proc, environment variables and the
 * command line, while some functions do nothing or return a fixed value. The game folder list is
 * filled during static initialisation and is guarded by its own mutex afterwards.
 */
#include <plinth0/plat_system.h>

#include <plinth0/logging.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>
#include <strings.h>
#include <unistd.h>

void Plat_ExitProcess(int code)
{
	// _exit runs no atexit handlers or static destructors and flushes no stdio, so both flushes
	// must come before it. Listeners go first, so that anything they write to stdio is covered by
	// the fflush.
	LoggingSystem_FlushListeners();
	std::fflush(nullptr);
	_exit(code);
}

void Plat_OnExecutableExitingMain()
{
	LoggingSystem_FlushListeners();
	std::fflush(nullptr);
}

namespace
{
bool ReadTracerPid()
{
	std::FILE* f = std::fopen("/proc/self/status", "r");
	if (!f)
		return false;
	char line[256];
	bool traced = false;
	while (std::fgets(line, sizeof(line), f))
	{
		if (std::strncmp(line, "TracerPid:", 10) == 0)
		{
			// The field is 0 when nothing traces the process; atoi skips the tab before the
			// number.
			traced = std::atoi(line + 10) != 0;
			break;
		}
	}
	std::fclose(f);
	return traced;
}
} // namespace

bool Plat_IsInDebugSession()
{
	// Every console message asks, and reading the process status costs far more than writing the message: the
	// answer is read again at most every quarter of a second, which is soon enough for a debugger that attaches.
	using Clock = std::chrono::steady_clock;
	// Starting at the lowest value makes the first call read the status.
	static std::atomic<int64> s_nNextReadTicks{std::numeric_limits<int64>::min()};
	static std::atomic<bool> s_bTraced{false};
	const int64 now = Clock::now().time_since_epoch().count();
	int64 next = s_nNextReadTicks.load(std::memory_order_acquire);
	// The exchange lets one thread per interval do the read. Others return the last stored answer
	// without waiting, which is false until the first read has finished.
	if (now >= next &&
	    s_nNextReadTicks.compare_exchange_strong(
	        next, now + std::chrono::duration_cast<Clock::duration>(std::chrono::milliseconds(250)).count()))
		s_bTraced.store(ReadTracerPid(), std::memory_order_release);
	return s_bTraced.load(std::memory_order_acquire);
}

void Plat_DebugString(const char*) {}

void Plat_AttachDebuggerToProcess(bool)
{
	std::fprintf(stderr, "Attach a debugger to process %d\n", static_cast<int>(getpid()));
}

void Plat_DebugBreak()
{
	// Without a debugger the default action of SIGTRAP would end the process, so the signal is
	// raised only when one is attached.
	if (Plat_IsInDebugSession())
		std::raise(SIGTRAP);
}

void Plat_MessageBox(const char* title, const char* text)
{
	std::fprintf(stderr, "%s: %s\n", title ? title : "", text ? text : "");
	std::fflush(stderr);
}

bool Plat_InitializeCOM()
{
	return true;
}
void Plat_ShutdownCOM() {}
void Plat_NotifyOSAppIsNotHung() {}
bool Plat_CheckSDL()
{
	return false;
}
void Plat_UnloadSDL() {}

// Bit 1 of mask selects stdout and bit 2 stderr, so 3 redirects both. Each stream is flushed
// before dup2, so text already buffered goes to the old target. The caller's fd stays open.
void Plat_RedirectThisProcessStdioToFile(int fd, int mask)
{
	if (fd < 0)
		return;
	if (mask & 1)
	{
		std::fflush(stdout);
		dup2(fd, STDOUT_FILENO);
	}
	if (mask & 2)
	{
		std::fflush(stderr);
		dup2(fd, STDERR_FILENO);
	}
}

void Plat_DisableIOBuffering()
{
	std::setvbuf(stdout, nullptr, _IONBF, 0);
	std::setvbuf(stderr, nullptr, _IONBF, 0);
}

namespace
{
// Only the exact text "1" counts; "true", "01" and an unset variable all give false.
bool EnvIsOne(const char* name)
{
	const char* v = std::getenv(name);
	return v && std::strcmp(v, "1") == 0;
}

bool ProcessCommandLineHas(const char* argument)
{
	std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
	if (!f)
		return false;
	std::string all;
	char buffer[4096];
	std::size_t n;
	while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
		all.append(buffer, n);
	std::fclose(f);
	// Arguments are separated by zero bytes and compared whole, ignoring case. For
	// "game\0-testmode\0" the first pass takes bytes 0 to 3, the next starts at 5 and ends at 14,
	// and start then becomes 15, the size, which stops the loop.
	for (std::size_t start = 0; start < all.size();)
	{
		const std::size_t end = all.find('\0', start);
		const std::string arg = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
		if (strcasecmp(arg.c_str(), argument) == 0)
			return true;
		if (end == std::string::npos)
			break;
		start = end + 1;
	}
	return false;
}

struct GameDirectories_t
{
	std::mutex m_Mutex;
	std::vector<std::string> m_Folders;
	// The list starts with exactly one folder: the environment variable if it is set and not
	// empty, else the current folder, or "." when that cannot be read.
	GameDirectories_t()
	{
		const char* env = std::getenv("PLINTH0_GAME_DIR");
		if (env && *env)
			m_Folders.emplace_back(env);
		else
		{
			char cwd[4096];
			m_Folders.emplace_back(getcwd(cwd, sizeof(cwd)) ? cwd : ".");
		}
	}
};

GameDirectories_t& GameDirectories()
{
	static GameDirectories_t* s = new GameDirectories_t;
	return *s;
}
// Taken at start-up, before anyone changes the current folder.
[[maybe_unused]] const bool s_bGameDirectoriesTaken = (GameDirectories(), true);
} // namespace

bool Plat_IsRunningOnCustomerMachine()
{
	return EnvIsOne("PLINTH0_CUSTOMER_MACHINE");
}

bool Plat_IsInTestMode()
{
	return EnvIsOne("PLINTH0_TEST_MODE") || ProcessCommandLineHas("-testmode");
}

bool Plat_IsInHeadlessMode()
{
	// A variable that is set but empty still counts as a display.
	return std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr;
}

bool Plat_IsCPUEmulated()
{
	return false;
}

bool Plat_IgnoreContentAsserts()
{
	return false;
}

const char* Plat_GetEnv(const char* name)
{
	return name ? std::getenv(name) : nullptr;
}

const char* Plat_GetGameDirectory(int index)
{
	GameDirectories_t& dirs = GameDirectories();
	std::lock_guard lock(dirs.m_Mutex);
	// Null past the end lets a caller walk the folders from 0 until it gets null.
	if (index < 0 || index >= static_cast<int>(dirs.m_Folders.size()))
		return nullptr;
	// Entries are only replaced by Plat_SetGameDirectories, which callers run once at start-up.
	return dirs.m_Folders[index].c_str();
}

void Plat_SetGameDirectories(const char* const* folders, int count)
{
	GameDirectories_t& dirs = GameDirectories();
	std::lock_guard lock(dirs.m_Mutex);
	dirs.m_Folders.clear();
	// Null entries are skipped and later ones move up: "a", null, "b" become indexes 0 and 1. Null
	// folders or a count of 0 leave the list empty.
	for (int i = 0; folders && i < count; ++i)
		if (folders[i])
			dirs.m_Folders.emplace_back(folders[i]);
}
