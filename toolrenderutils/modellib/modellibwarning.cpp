/*
 * Turns printf-style arguments into one log entry; a disabled channel returns first, so neither
 * the debugger break nor the formatting happens.
 */
#include "modellibwarning.h"

#include <meshutils/meshutilsregistrations.h>
#include <plinth0/logging.h>
#include <plinth0/plat_system.h>

#include <cstdarg>

void ModelLibWarning(const char* fmt, ...)
{
	const LoggingChannelID_t channel = GetModelLibChannel();
	if (!LoggingSystem_IsChannelEnabled(channel, LS_WARNING))
		return;
	Plat_DebugBreak();
	va_list args;
	va_start(args, fmt);
	LoggingSystem_LogV(channel, LS_WARNING, Color(), fmt, args);
	va_end(args);
}
