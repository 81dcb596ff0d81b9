// The process-wide logging system: channels, severities, colours, listeners and listener states.
#pragma once

#include <plinth0/color.h>
#include <plinth0/platform.h>

using LoggingChannelID_t = int;
constexpr LoggingChannelID_t INVALID_LOGGING_CHANNEL_ID = -1;

enum LoggingSeverity_t
{
	LS_DETAILED = 1,
	LS_MESSAGE = 2,
	LS_WARNING = 3,
	LS_ERROR = 5,
};

enum LoggingChannelFlags_t
{
	LCF_CONSOLE_ONLY = 0x1, // kept out of log files
};

// Handed to listeners with every message.
struct LoggingContext_t
{
	LoggingChannelID_t m_ChannelID = INVALID_LOGGING_CHANNEL_ID;
	int32 m_Flags = 0;
	LoggingSeverity_t m_Severity = LS_MESSAGE;
	Color m_Color;
	const char* m_pFile = nullptr;
	int m_nLine = 0;
	const char* m_pFunction = nullptr;
	const struct LoggingMetaData_t* m_pMetaData = nullptr;
};

class ILoggingListener
{
public:
	virtual void Log(const LoggingContext_t* context, const char* message) = 0;
	virtual void Flush() {}

protected:
	~ILoggingListener() = default;
};

using LoggingChannelTagFunc_t = void (*)(LoggingChannelID_t);

PLINTH0_API LoggingChannelID_t LoggingSystem_RegisterLoggingChannel(const char* name, LoggingChannelTagFunc_t tagFunc = nullptr,
	int flags = 0, int verbosity = 2, Color color = Color());
PLINTH0_API LoggingChannelID_t LoggingSystem_FindChannel(const char* name);
PLINTH0_API void LoggingSystem_SetChannelVerbosity(LoggingChannelID_t id, int verbosity);
PLINTH0_API bool LoggingSystem_IsChannelEnabled(LoggingChannelID_t id, LoggingSeverity_t severity);

PLINTH0_API void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, const char* fmt, ...) PLINTH0_PRINTF(3, 4);
PLINTH0_API void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* fmt, ...)
	PLINTH0_PRINTF(4, 5);
PLINTH0_API void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, const char* text);
PLINTH0_API void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* text);

PLINTH0_API void LoggingSystem_RegisterLoggingListener(ILoggingListener* listener);
PLINTH0_API void LoggingSystem_UnregisterLoggingListener(ILoggingListener* listener);
PLINTH0_API void LoggingSystem_PushLoggingState(bool threadLocal = false, bool clear = true);
PLINTH0_API void LoggingSystem_PopLoggingState(bool threadLocal = false);
PLINTH0_API void LoggingSystem_ResetCurrentLoggingState();
PLINTH0_API int LoggingSystem_GetLoggingStateDepth();
PLINTH0_API void LoggingSystem_FlushListeners();

// Built-in channels.
PLINTH0_API extern LoggingChannelID_t LOG_GENERAL;
PLINTH0_API extern LoggingChannelID_t LOG_DEVELOPER;
PLINTH0_API extern LoggingChannelID_t LOG_DEVELOPER_CONSOLE;

// Plain calls: LOG_GENERAL at message and warning severity, LOG_DEVELOPER for the Dev forms.
PLINTH0_API void Msg(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
PLINTH0_API void Warning(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
PLINTH0_API void DevMsg(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
PLINTH0_API void DevWarning(const char* fmt, ...) PLINTH0_PRINTF(1, 2);

// Logs "Assertion failed: %s (%s:%d)" at error severity once per call site and continues.
PLINTH0_API void Assert_ConditionFailed(const char* expression, const char* file, int line);

#define Assert(expr)                                                                                                   \
	do                                                                                                                 \
	{                                                                                                                  \
		if (!(expr))                                                                                                   \
			Assert_ConditionFailed(#expr, __FILE__, __LINE__);                                                         \
	} while (0)
#define AssertMsg(expr, msg)                                                                                           \
	do                                                                                                                 \
	{                                                                                                                  \
		if (!(expr))                                                                                                   \
			Assert_ConditionFailed(msg, __FILE__, __LINE__);                                                           \
	} while (0)
