// Crash reports without dump files: the reason and a backtrace on stderr.
#include <plinth0/minidump.h>

#include <plinth0/plat_system.h>
#include <plinth0/plat_time.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

namespace
{
std::atomic<uint32> s_nDumpFlags{0};
std::atomic<StartupHookNode_t*> s_pStartupHooks{nullptr};

void WriteAll(int fd, const char* text, std::size_t n)
{
	while (n > 0)
	{
		const ssize_t w = write(fd, text, n);
		if (w <= 0)
			return;
		text += w;
		n -= static_cast<std::size_t>(w);
	}
}
} // namespace

uint32 GetDefaultMiniDumpTypeFlags()
{
	return 0;
}

void Plinth0GenericMiniDumpHandler_SetOptions(uint32 dumpTypeFlags, bool, bool)
{
	s_nDumpFlags.store(dumpTypeFlags);
}

uint32 Plinth0GenericMiniDumpHandler_GetFlags()
{
	return s_nDumpFlags.load();
}

void InvokeMiniDumpHandler(const char* reason, uint32)
{
	std::fflush(stdout);
	std::fflush(stderr);
	const char* text = reason ? reason : "";
	WriteAll(STDERR_FILENO, text, std::strlen(text));
	if (!*text || text[std::strlen(text) - 1] != '\n')
		WriteAll(STDERR_FILENO, "\n", 1);
	void* frames[64];
	const int count = backtrace(frames, 64);
	backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

void MinidumpAgeLogs(int) {}

void MinidumpLog(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	std::vfprintf(stderr, fmt, args);
	va_end(args);
}

void EarlyInit_Plinth0(StartupHookNode_t* hooks)
{
	s_pStartupHooks.store(hooks);
}

StartupHookNode_t* Plinth0_GetStartupHooks()
{
	return s_pStartupHooks.load();
}

void FatalExitWithCrashDump(const char* reason)
{
	InvokeMiniDumpHandler(reason, GetDefaultMiniDumpTypeFlags());
	Plat_ExitProcess(1);
}

void FatalExitWithCrashDumpOrBreak(const char* reason)
{
	Plat_DebugBreak();
	FatalExitWithCrashDump(reason);
}

// The C++ run time calls this for a pure virtual call (its own version aborts without a word). Every program of
// ours links the platform library ahead of the C++ library, so this definition is the one the loader binds: the
// handler is in place before any static constructor runs.
extern "C" [[noreturn]] PLINTH0_API void __cxa_pure_virtual()
{
	FatalExitWithCrashDumpOrBreak("purecall");
}

void RunStartupHooks(bool initialising, StartupHookNode_t** head)
{
	if (!head)
		return;
	if (initialising)
	{
		EarlyInit_Plinth0(*head);
		return;
	}
	for (StartupHookNode_t* node = *head; node; node = node->m_pNext)
		if (node->m_pCallback)
			node->m_pCallback(node->m_pUserData);
	*head = nullptr;
}

void BreakIfNoClock()
{
	if (Plat_GetTime() == 0)
		Plat_DebugBreak();
}
