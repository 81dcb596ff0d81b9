// Process-level services: exit, debugger, environment, machine kind, game folders and Windows-only no-ops.
#pragma once

#include <plinth0/platform.h>

// Flushes the listeners and stdio, then _exit(code).
[[noreturn]] PLINTH0_API void Plat_ExitProcess(int code);
// Flushes the listeners and stdio.
PLINTH0_API void Plat_OnExecutableExitingMain();

// True when /proc/self/status shows a tracer.
PLINTH0_API bool Plat_IsInDebugSession();
PLINTH0_API void Plat_DebugString(const char* text);
PLINTH0_API void Plat_AttachDebuggerToProcess(bool wait);
PLINTH0_API void Plat_DebugBreak();
// One line "title: text" on stderr.
PLINTH0_API void Plat_MessageBox(const char* title, const char* text);

PLINTH0_API bool Plat_InitializeCOM();
PLINTH0_API void Plat_ShutdownCOM();
PLINTH0_API void Plat_NotifyOSAppIsNotHung();
PLINTH0_API bool Plat_CheckSDL();
PLINTH0_API void Plat_UnloadSDL();

// dup2 of fd onto stdout (mask bit 0) and stderr (mask bit 1).
PLINTH0_API void Plat_RedirectThisProcessStdioToFile(int fd, int mask);
PLINTH0_API void Plat_DisableIOBuffering();

PLINTH0_API bool Plat_IsRunningOnCustomerMachine();
PLINTH0_API bool Plat_IsInTestMode();
PLINTH0_API bool Plat_IsInHeadlessMode();
PLINTH0_API bool Plat_IsCPUEmulated();
PLINTH0_API bool Plat_IgnoreContentAsserts();
PLINTH0_API const char* Plat_GetEnv(const char* name);

// The i-th game folder, null past the end. Default: PLINTH0_GAME_DIR, else the current folder at start-up.
PLINTH0_API const char* Plat_GetGameDirectory(int index = 0);
PLINTH0_API void Plat_SetGameDirectories(const char* const* folders, int count);
