/*
 * Finds the "Dravik" log channel once, registering it if absent, and keeps its id.
 */
#include "mapdoclog.h"

LoggingChannelID_t GetMapDocLogChannel()
{
	static const LoggingChannelID_t s_Channel = [] {
		const LoggingChannelID_t found = LoggingSystem_FindChannel("Dravik");
		return found != INVALID_LOGGING_CHANNEL_ID ? found : LoggingSystem_RegisterLoggingChannel("Dravik");
	}();
	return s_Channel;
}
