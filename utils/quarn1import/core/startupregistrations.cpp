// Process-wide objects of the importer created before main, with their clean-up at exit.
#include "importerlogging.h"
#include "removeobsolete.h"
#include "inertsteps.h"

#include <plinth0/logging.h>
#include <plinth0/minidump.h>
#include <plinth0/threadmutex.h>

#include <cstdlib>

namespace
{
struct StartupConstants_t
{
	float m_IdentityRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
	float m_Zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
const StartupConstants_t s_Constants;

const LoggingChannelID_t LOG_VR = LoggingSystem_RegisterLoggingChannel("VR");

CThreadMutex s_ImporterMutex;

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
		BreakIfNoClock();
		StartupHookNode_t* hooks = Plinth0_GetStartupHooks();
		RunStartupHooks(true, &hooks);
		// Exit handlers run in reverse order of registration, so ReleaseGlobalPathLists runs
		// before RunShutdownHooks.
		std::atexit(RunShutdownHooks);
		std::atexit(ReleaseGlobalPathLists);
	}
};
// Has to stay the last object here: objects of one source file are constructed in order, so the
// channel and mutex above exist before the hooks run and are destroyed only after both exit
// handlers.
const StartupRegistrations_t s_Registrations;
} // namespace
