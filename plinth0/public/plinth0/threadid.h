// Thread and process identities, sleeping and the main-thread mark.
#pragma once

#include <plinth0/platform.h>

using ThreadId_t = uint64;

// Kernel thread id of the calling thread (gettid).
PLINTH0_API ThreadId_t ThreadGetCurrentId();
PLINTH0_API void ThreadSleep(int milliseconds);
PLINTH0_API int Plat_GetCurrentProcessId();

// The main thread is the one that last declared itself so (the first thread to load plinth0 until then).
PLINTH0_API void DeclareCurrentThreadIsMainThread();
PLINTH0_API bool ThreadInMainThread();
PLINTH0_API ThreadId_t ThreadGetMainThreadId();
