// First cut of the logging system: channels, verbosity rule, listener state stack, stdout listener.
#include <plinth0/logging.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>
#include <strings.h>
#include <unistd.h>

namespace
{
struct Channel_t
{
	std::string m_Name;
	int m_nFlags;
	int m_nVerbosity;
	Color m_Color;
};

class CStdoutListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t* context, const char* message) override
	{
		std::FILE* out = context->m_Severity >= LS_WARNING ? stderr : stdout;
		std::fputs(message, out);
	}
	void Flush() override
	{
		std::fflush(stdout);
		std::fflush(stderr);
	}
};

struct LoggingSystem_t
{
	std::recursive_mutex m_Mutex;
	std::vector<Channel_t> m_Channels;
	std::vector<std::vector<ILoggingListener*>> m_States;
	CStdoutListener m_Stdout;

	LoggingSystem_t()
	{
		// Built-in channels have fixed ids so that static registrations may log before any initialiser runs.
		m_Channels.push_back({"General", 0, 2, Color()});
		m_Channels.push_back({"Developer", 0, 1, Color()});
		m_Channels.push_back({"DeveloperConsole", 0, 1, Color()});
		m_States.push_back({&m_Stdout});
	}
};

LoggingSystem_t& Sys()
{
	static LoggingSystem_t* s = new LoggingSystem_t; // never destroyed: logging works during exit
	return *s;
}

std::string FormatV(const char* fmt, va_list args)
{
	va_list copy;
	va_copy(copy, args);
	const int n = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	if (n <= 0)
		return std::string();
	std::string s(static_cast<std::size_t>(n), '\0');
	std::vsnprintf(s.data(), s.size() + 1, fmt, args);
	return s;
}

void Deliver(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* text)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	if (!LoggingSystem_IsChannelEnabled(id, severity))
		return;
	LoggingContext_t ctx;
	ctx.m_ChannelID = id;
	ctx.m_Severity = severity;
	ctx.m_Color = color;
	if (id >= 0 && id < static_cast<int>(sys.m_Channels.size()))
	{
		ctx.m_Flags = sys.m_Channels[id].m_nFlags;
		if (color.IsUnset())
			ctx.m_Color = sys.m_Channels[id].m_Color;
	}
	for (ILoggingListener* l : sys.m_States.back())
		l->Log(&ctx, text);
}
} // namespace

LoggingChannelID_t LOG_GENERAL = 0;
LoggingChannelID_t LOG_DEVELOPER = 1;
LoggingChannelID_t LOG_DEVELOPER_CONSOLE = 2;

LoggingChannelID_t LoggingSystem_RegisterLoggingChannel(const char* name, LoggingChannelTagFunc_t tagFunc, int flags,
	int verbosity, Color color)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	const LoggingChannelID_t existing = LoggingSystem_FindChannel(name);
	if (existing != INVALID_LOGGING_CHANNEL_ID)
		return existing;
	sys.m_Channels.push_back({name ? name : "", flags, verbosity, color});
	const LoggingChannelID_t id = static_cast<int>(sys.m_Channels.size()) - 1;
	if (tagFunc)
		tagFunc(id);
	return id;
}

LoggingChannelID_t LoggingSystem_FindChannel(const char* name)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	for (std::size_t i = 0; i < sys.m_Channels.size(); ++i)
		if (name && strcasecmp(sys.m_Channels[i].m_Name.c_str(), name) == 0)
			return static_cast<int>(i);
	return INVALID_LOGGING_CHANNEL_ID;
}

void LoggingSystem_SetChannelVerbosity(LoggingChannelID_t id, int verbosity)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	if (id >= 0 && id < static_cast<int>(sys.m_Channels.size()))
		sys.m_Channels[id].m_nVerbosity = verbosity;
}

bool LoggingSystem_IsChannelEnabled(LoggingChannelID_t id, LoggingSeverity_t severity)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	int verbosity = 2;
	if (id >= 0 && id < static_cast<int>(sys.m_Channels.size()))
		verbosity = sys.m_Channels[id].m_nVerbosity;
	switch (severity)
	{
	case LS_ERROR: return true;
	case LS_WARNING: return verbosity >= 1;
	case LS_MESSAGE: return verbosity >= 2;
	default: return verbosity >= 3;
	}
}

void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	Deliver(id, severity, Color(), text.c_str());
}

void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	Deliver(id, severity, color, text.c_str());
}

void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, const char* text)
{
	Deliver(id, severity, Color(), text ? text : "");
}

void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* text)
{
	Deliver(id, severity, color, text ? text : "");
}

void LoggingSystem_RegisterLoggingListener(ILoggingListener* listener)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	sys.m_States.back().push_back(listener);
}

void LoggingSystem_UnregisterLoggingListener(ILoggingListener* listener)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	auto& top = sys.m_States.back();
	std::erase(top, listener);
}

void LoggingSystem_PushLoggingState(bool, bool clear)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	if (clear)
		sys.m_States.emplace_back();
	else
		sys.m_States.push_back(sys.m_States.back());
}

void LoggingSystem_PopLoggingState(bool)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	if (sys.m_States.size() > 1)
		sys.m_States.pop_back();
}

void LoggingSystem_ResetCurrentLoggingState()
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	sys.m_States.back().clear();
}

int LoggingSystem_GetLoggingStateDepth()
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	return static_cast<int>(sys.m_States.size());
}

void LoggingSystem_FlushListeners()
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	for (ILoggingListener* l : sys.m_States.back())
		l->Flush();
}

#define PLINTH0_LOG_FORWARD(name, channel, severity)                                                                    \
	void name(const char* fmt, ...)                                                                                    \
	{                                                                                                                  \
		va_list args;                                                                                                  \
		va_start(args, fmt);                                                                                           \
		const std::string text = FormatV(fmt, args);                                                                   \
		va_end(args);                                                                                                  \
		Deliver(channel, severity, Color(), text.c_str());                                                             \
	}
PLINTH0_LOG_FORWARD(Msg, LOG_GENERAL, LS_MESSAGE)
PLINTH0_LOG_FORWARD(Warning, LOG_GENERAL, LS_WARNING)
PLINTH0_LOG_FORWARD(DevMsg, LOG_DEVELOPER, LS_MESSAGE)
PLINTH0_LOG_FORWARD(DevWarning, LOG_DEVELOPER, LS_WARNING)
#undef PLINTH0_LOG_FORWARD

void Assert_ConditionFailed(const char* expression, const char* file, int line)
{
	LoggingSystem_Log(LOG_GENERAL, LS_ERROR, "Assertion failed: %s (%s:%d)\n", expression, file, line);
}

void Plat_FatalError(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	Deliver(LOG_GENERAL, LS_ERROR, Color(255, 0, 0), text.c_str());
	LoggingSystem_FlushListeners();
	std::fflush(nullptr);
	_exit(1);
}

void Plat_NonFatalErrorFunc(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	Deliver(LOG_GENERAL, LS_ERROR, Color(255, 0, 0), text.c_str());
}
