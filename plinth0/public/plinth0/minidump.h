// Fatal exits, crash reports and start-up hooks. No dump files: a crash report is the reason and a backtrace on stderr.
#pragma once

#include <plinth0/platform.h>

// Start-up hooks handed to the platform library (callback list node).
struct StartupHookNode_t
{
	void* m_pUserData;
	void (*m_pCallback)(void* userData);
	StartupHookNode_t* m_pNext;
};

PLINTH0_API uint32 GetDefaultMiniDumpTypeFlags();
PLINTH0_API void Plinth0GenericMiniDumpHandler_SetOptions(uint32 dumpTypeFlags, bool createDumps, bool interactive);
PLINTH0_API uint32 Plinth0GenericMiniDumpHandler_GetFlags();
// Writes "<reason>" and a backtrace to stderr; returns (the caller ends the process).
PLINTH0_API void InvokeMiniDumpHandler(const char* reason, uint32 dumpTypeFlags);
PLINTH0_API void MinidumpAgeLogs(int maxAgeDays);
PLINTH0_API void MinidumpLog(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
// Keeps the start-up hook list; the list is run at shut-down by RunStartupHooks.
PLINTH0_API void EarlyInit_Plinth0(StartupHookNode_t* hooks);
PLINTH0_API StartupHookNode_t* Plinth0_GetStartupHooks();

// Crash report with the reason, then exit code 1. Never returns.
[[noreturn]] PLINTH0_API void FatalExitWithCrashDump(const char* reason);
// As above, after breaking into an attached debugger. The platform library routes pure virtual calls here with
// the reason "purecall".
[[noreturn]] PLINTH0_API void FatalExitWithCrashDumpOrBreak(const char* reason);
// Initialising: hands the list to EarlyInit_Plinth0. Shutting down: calls every node in order and empties *head.
PLINTH0_API void RunStartupHooks(bool initialising, StartupHookNode_t** head);
// Breaks into an attached debugger when the clock gives 0.
PLINTH0_API void BreakIfNoClock();
