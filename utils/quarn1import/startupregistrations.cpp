// Process-wide objects of the importer created before main, with their clean-up at exit.
#include "importerlogging.h"
#include "removeobsolete.h"
#include "inertsteps.h"
#include "particlesteps.h"

#include <plinth0/consolelogginglistener.h>
#include <plinth0/logging.h>
#include <plinth0/minidump.h>
#include <plinth0/threadmutex.h>
#include <quarn1importlib/libraryregistrations.h>

#include <cstdlib>

namespace
{
struct StartupConstants_t
{
	float m_IdentityRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	float m_Zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
[[maybe_unused]] const StartupConstants_t s_Constants; // made at start-up with the other objects; nothing reads it

const LoggingChannelID_t LOG_VR = LoggingSystem_RegisterLoggingChannel("VR");

CThreadMutex s_ImporterMutex;

// The console listener: standard output, coloured only on a terminal without NO_COLOR (redirected logs stay plain).
// It takes the place of the plain listener of the bottom logging state, so every message before and after the
// application's own logging state goes through it. Never destroyed: messages of exit-time clean-up still reach it.
CColorizedLoggingListener& ConsoleListener()
{
	static CColorizedLoggingListener* s_pListener = new CColorizedLoggingListener(stdout);
	return *s_pListener;
}

void RunShutdownHooks()
{
	StartupHookNode_t* hooks = Plinth0_GetStartupHooks();
	RunStartupHooks(false, &hooks);
}

void ReleaseGlobalPathLists()
{
	FreeImportIgnoreLists();
	FreeParticleNameLists();
}

struct StartupRegistrations_t
{
	StartupRegistrations_t()
	{
		LoggingSystem_ResetCurrentLoggingState();
		LoggingSystem_RegisterLoggingListener(&ConsoleListener());
		LinkImportLibraryRegistrations();
		BreakIfNoClock();
		StartupHookNode_t* hooks = Plinth0_GetStartupHooks();
		RunStartupHooks(true, &hooks);
		std::atexit(RunShutdownHooks);
		std::atexit(ReleaseGlobalPathLists);
	}
};
const StartupRegistrations_t s_Registrations;
} // namespace
