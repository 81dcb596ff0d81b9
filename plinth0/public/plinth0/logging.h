// The process-wide logging system: channels, tags, severities, colours, listeners, listener states, assertions.
#pragma once

#include <plinth0/color.h>
#include <plinth0/platform.h>

#include <cstdarg>

using LoggingChannelID_t = int;
constexpr LoggingChannelID_t INVALID_LOGGING_CHANNEL_ID = -1;

enum LoggingSeverity_t
{
	LS_DETAILED = 1,
	LS_MESSAGE = 2,
	LS_WARNING = 3,
	LS_ASSERT = 4,
	LS_ERROR = 5,
};

enum LoggingChannelFlags_t
{
	LCF_CONSOLE_ONLY = 0x1, // kept out of log files
};

// Data that travels with one message: an 8-character type tag (not zero-terminated when it uses all 8) and a
// block the record owns. Listeners that do not know the tag ignore it.
struct PLINTH0_API LoggingMetaData_t
{
	char m_TypeTag[8] = {};
	void* m_pData = nullptr;
	uint32 m_nDataSize = 0;

	LoggingMetaData_t() = default;
	~LoggingMetaData_t() { Purge(); }
	LoggingMetaData_t(const LoggingMetaData_t&) = delete;
	LoggingMetaData_t& operator=(const LoggingMetaData_t&) = delete;
	LoggingMetaData_t(LoggingMetaData_t&& other) noexcept;
	LoggingMetaData_t& operator=(LoggingMetaData_t&& other) noexcept;

	// Copies at most 8 characters of tag.
	void SetTypeTag(const char* tag);
	bool HasTypeTag(const char* tag) const;
	// Replaces the block with an uninitialised one of size bytes (on the platform heap) and returns it.
	void* AllocData(uint32 size);
	void SetData(const void* data, uint32 size);
	void Purge();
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
	const LoggingMetaData_t* m_pMetaData = nullptr;
};
using LoggingContext = LoggingContext_t;

class ILoggingListener
{
public:
	virtual void Log(const LoggingContext_t* context, const char* message) = 0;
	virtual void Flush() {}

protected:
	~ILoggingListener() = default;
};

// The record of a channel; lives until the process ends.
struct LoggingChannel_t
{
	LoggingChannelID_t m_ID;
	int32 m_Flags;
	int32 m_nVerbosity;
	Color m_Color;
	const char* m_pName;
};

using LoggingChannelTagFunc_t = void (*)(LoggingChannelID_t);

// Registering an existing name (case-blind) returns its id and changes nothing.
PLINTH0_API LoggingChannelID_t LoggingSystem_RegisterLoggingChannel(const char* name,
                                                                    LoggingChannelTagFunc_t tagFunc = nullptr,
                                                                    int flags = 0, int verbosity = 2,
                                                                    Color color = Color());
PLINTH0_API LoggingChannelID_t LoggingSystem_FindChannel(const char* name);
// Null for an unknown id.
PLINTH0_API const LoggingChannel_t* LoggingSystem_GetChannel(LoggingChannelID_t id);
PLINTH0_API int LoggingSystem_GetChannelCount();
PLINTH0_API void LoggingSystem_AddTagToChannel(LoggingChannelID_t id, const char* tag);
PLINTH0_API bool LoggingSystem_HasTag(LoggingChannelID_t id, const char* tag);
PLINTH0_API void LoggingSystem_SetChannelVerbosity(LoggingChannelID_t id, int verbosity);
PLINTH0_API int LoggingSystem_GetChannelVerbosity(LoggingChannelID_t id);
// Verbosity 0 shows errors only, 1 adds warnings, 2 (default) messages, 3 and above detail.
PLINTH0_API bool LoggingSystem_IsChannelEnabled(LoggingChannelID_t id, LoggingSeverity_t severity);

PLINTH0_API void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, const char* fmt, ...)
    PLINTH0_PRINTF(3, 4);
PLINTH0_API void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* fmt, ...)
    PLINTH0_PRINTF(4, 5);
PLINTH0_API void LoggingSystem_LogV(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* fmt,
                                    va_list args);
PLINTH0_API void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, const char* text);
PLINTH0_API void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, Color color,
                                         const char* text);
// The full form: source position, metadata (may be null) and colour.
PLINTH0_API void LoggingSystem_LogEx(LoggingChannelID_t id, LoggingSeverity_t severity, const char* file, int line,
                                     const char* function, const LoggingMetaData_t* metaData, Color color,
                                     const char* fmt, ...) PLINTH0_PRINTF(8, 9);

#define Log_Detailed(channel, ...)                                                                                     \
	LoggingSystem_LogEx(channel, LS_DETAILED, __FILE__, __LINE__, __func__, nullptr, Color(), __VA_ARGS__)
#define Log_Msg(channel, ...)                                                                                          \
	LoggingSystem_LogEx(channel, LS_MESSAGE, __FILE__, __LINE__, __func__, nullptr, Color(), __VA_ARGS__)
#define Log_Warning(channel, ...)                                                                                      \
	LoggingSystem_LogEx(channel, LS_WARNING, __FILE__, __LINE__, __func__, nullptr, Color(), __VA_ARGS__)
#define Log_Error(channel, ...)                                                                                        \
	LoggingSystem_LogEx(channel, LS_ERROR, __FILE__, __LINE__, __func__, nullptr, Color(), __VA_ARGS__)

// Listeners of the current (top) state.
PLINTH0_API void LoggingSystem_RegisterLoggingListener(ILoggingListener* listener);
PLINTH0_API void LoggingSystem_UnregisterLoggingListener(ILoggingListener* listener);
// Pushes a copy of the current set, or an empty set when clear. The stack is process-wide: threadLocal is ignored.
PLINTH0_API void LoggingSystem_PushLoggingState(bool threadLocal = false, bool clear = true);
// The bottom state (a plain stdout listener) is never popped.
PLINTH0_API void LoggingSystem_PopLoggingState(bool threadLocal = false);
PLINTH0_API void LoggingSystem_ResetCurrentLoggingState();
PLINTH0_API int LoggingSystem_GetLoggingStateDepth();
// Flushes every listener of every state and the backdoor listener.
PLINTH0_API void LoggingSystem_FlushListeners();

// The backdoor listener receives every message whatever the state (the console log file).
PLINTH0_API void LoggingSystem_RegisterBackdoorLoggingListener(ILoggingListener* listener);
PLINTH0_API void LoggingSystem_ResetBackdoorLoggingState();

// Built-in channels.
PLINTH0_API extern LoggingChannelID_t LOG_GENERAL;
PLINTH0_API extern LoggingChannelID_t LOG_DEVELOPER;
PLINTH0_API extern LoggingChannelID_t LOG_DEVELOPER_CONSOLE;

// Plain calls: LOG_GENERAL at message and warning severity, LOG_DEVELOPER for the Dev forms.
PLINTH0_API void Msg(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
PLINTH0_API void Warning(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
PLINTH0_API void DevMsg(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
PLINTH0_API void DevWarning(const char* fmt, ...) PLINTH0_PRINTF(1, 2);

// Start-up timing: "[%8.3f] text" (seconds since start) at detail severity on LOG_GENERAL.
PLINTH0_API void COM_TimestampedLog(const char* fmt, ...) PLINTH0_PRINTF(1, 2);
// Timed events are numbered and otherwise ignored; they log nothing.
PLINTH0_API int TimestampedEventMsgV(int kind, const char* fmt, va_list args);
PLINTH0_API int TimestampedEventMsg(int kind, const char* fmt, ...) PLINTH0_PRINTF(2, 3);
PLINTH0_API int TimestampedEvent(int kind, int id, int phase);

// Logs "Assertion failed: %s (%s:%d)" at error severity once per call site and continues.
PLINTH0_API void Assert_ConditionFailed(const char* expression, const char* file, int line);
// Recorded only; assertions never prompt.
PLINTH0_API void SetAssertionPrompt(int kind, int mode);
PLINTH0_API int GetAssertionPrompt(int kind);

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
