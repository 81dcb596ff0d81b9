// The logging system: channels, verbosity rule, tags, listener state stack, backdoor listener, assertions.
#include <plinth0/logging.h>

#include <plinth0/strtools_file.h>
#include <plinth0/memalloc.h>
#include <plinth0/plat_time.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>
#include <strings.h>

namespace
{
// m_Record.m_pName points into m_Name, so a channel must stay at one address once AddChannel has
// filled it in.
struct Channel_t
{
	LoggingChannel_t m_Record;
	std::string m_Name;
	std::vector<std::string> m_Tags;
};

// The bottom state's listener: every message to stdout as it is.
class CStdoutListener final : public ILoggingListener
{
public:
	void Log(const LoggingContext_t*, const char* message) override
	{
		Z_fwrite(message, 1, std::strlen(message), stdout);
	}
	void Flush() override { std::fflush(stdout); }
};

// One mutex guards everything here. The pointers in m_States and m_pBackdoor are borrowed: nothing
// in this struct deletes a listener.
struct LoggingSystem_t
{
	// Recursive: a listener may log while a message is being delivered.
	std::recursive_mutex m_Mutex;
	// The index is the channel id and channels are never removed, so ids stay valid. Holding them
	// by pointer keeps each Channel_t in place when the vector grows.
	std::vector<std::unique_ptr<Channel_t>> m_Channels;
	// The last entry is the current state. The constructor pushes one and popping keeps at least
	// one, so back() can be used without a check.
	std::vector<std::vector<ILoggingListener*>> m_States;
	ILoggingListener* m_pBackdoor = nullptr;
	// File and line of each assertion already reported.
	std::set<std::pair<std::string, int>> m_FailedAsserts;
	int m_AssertPrompt[2] = {0, 0};
	CStdoutListener m_Stdout;

	LoggingSystem_t()
	{
		// Built-in channels have fixed ids so that static registrations may log before any initialiser runs.
		AddChannel("General", 0, 2);
		// Ids come from the channel count, so the order of these calls must match the LOG_ values
		// below. Verbosity 1 lets warnings through but not plain messages.
		AddChannel("Developer", 0, 1);
		AddChannel("DeveloperConsole", 0, 1);
		m_States.push_back({&m_Stdout});
	}

	// Neither locks nor looks for a duplicate name; a caller outside the constructor must hold the
	// mutex and search first.
	LoggingChannelID_t AddChannel(const char* name, int flags, int verbosity, Color color = Color())
	{
		auto channel = std::make_unique<Channel_t>();
		channel->m_Name = name ? name : "";
		const LoggingChannelID_t id = static_cast<int>(m_Channels.size());
		channel->m_Record = {id, flags, verbosity, color, nullptr};
		channel->m_Record.m_pName = channel->m_Name.c_str();
		m_Channels.push_back(std::move(channel));
		return id;
	}

	// Null for an id out of range. Call it with the mutex held, since the vector may grow; the
	// returned pointer outlives the lock.
	Channel_t* Get(LoggingChannelID_t id)
	{
		return id >= 0 && id < static_cast<int>(m_Channels.size()) ? m_Channels[id].get() : nullptr;
	}
};

// Built on the first call, so a static initialiser elsewhere can log whatever the initialisation
// order.
LoggingSystem_t& Sys()
{
	static LoggingSystem_t* s = new LoggingSystem_t; // never destroyed: logging works during exit
	return *s;
}

// Formats in two passes: the first only measures, the second writes into a string of exactly that
// size.
std::string FormatV(const char* fmt, va_list args)
{
	if (!fmt)
		return std::string();
	// vsnprintf uses up the list it is given, so the measuring pass gets a copy and args is left
	// for the second.
	va_list copy;
	va_copy(copy, args);
	const int n = std::vsnprintf(nullptr, 0, fmt, copy);
	va_end(copy);
	// Negative means a formatting error and zero an empty result; both give an empty string.
	if (n <= 0)
		return std::string();
	std::string s(static_cast<std::size_t>(n), '\0');
	// The extra byte is the string's own terminator: for "42", n is 2 and vsnprintf is told 3.
	std::vsnprintf(s.data(), s.size() + 1, fmt, args);
	return s;
}

// Severities from LS_ASSERT up show even at verbosity 0; below that, warnings need 1, messages 2
// and the rest 3.
bool VerbosityShows(int verbosity, LoggingSeverity_t severity)
{
	if (severity >= LS_ASSERT)
		return true;
	if (severity == LS_WARNING)
		return verbosity >= 1;
	if (severity == LS_MESSAGE)
		return verbosity >= 2;
	return verbosity >= 3;
}

struct Source_t
{
	const char* m_pFile = nullptr;
	int m_nLine = 0;
	const char* m_pFunction = nullptr;
	const LoggingMetaData_t* m_pMetaData = nullptr;
};

// The mutex is held through the listener calls, so messages from two threads reach a listener one
// after the other, and a slow listener delays other threads that log.
void Deliver(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* text,
             const Source_t& source = {})
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	const Channel_t* channel = sys.Get(id);
	// LogDirect arrives here unfiltered, and the verbosity may have changed since LogV looked. An
	// unknown id counts as verbosity 2.
	if (!VerbosityShows(channel ? channel->m_Record.m_nVerbosity : 2, severity))
		return;
	// Lives on this stack frame, so a listener must not keep the pointer after Log returns.
	LoggingContext_t ctx;
	ctx.m_ChannelID = id;
	ctx.m_Severity = severity;
	ctx.m_Color = color;
	ctx.m_pFile = source.m_pFile;
	ctx.m_nLine = source.m_nLine;
	ctx.m_pFunction = source.m_pFunction;
	ctx.m_pMetaData = source.m_pMetaData;
	if (channel)
	{
		ctx.m_Flags = channel->m_Record.m_Flags;
		// A colour given by the caller wins over the channel's.
		if (color.IsUnset())
			ctx.m_Color = channel->m_Record.m_Color;
	}
	// A copy: a listener may change the state while it is called. A few listeners are the rule, so the copy lives
	// on the stack and a message costs no allocation.
	const std::vector<ILoggingListener*>& current = sys.m_States.back();
	ILoggingListener* inlineCopy[8];
	std::vector<ILoggingListener*> largeCopy;
	ILoggingListener* const* listeners = inlineCopy;
	const std::size_t count = current.size();
	if (count <= std::size(inlineCopy))
		std::copy(current.begin(), current.end(), inlineCopy);
	else
	{
		largeCopy = current;
		listeners = largeCopy.data();
	}
	ILoggingListener* backdoor = sys.m_pBackdoor;
	// Only the copy is used from here on, as a listener that pushes a state can reallocate
	// m_States and leave current dangling. A listener unregistered during the loop may still get
	// this message, so it must stay alive until delivery ends.
	for (std::size_t i = 0; i < count; ++i)
		listeners[i]->Log(&ctx, text);
	// A backdoor listener that is also in the current state gets the message once.
	if (backdoor && std::find(listeners, listeners + count, backdoor) == listeners + count)
		backdoor->Log(&ctx, text);
}
} // namespace

LoggingChannelID_t LOG_GENERAL = 0;
LoggingChannelID_t LOG_DEVELOPER = 1;
LoggingChannelID_t LOG_DEVELOPER_CONSOLE = 2;

// The assignment purges its target first, so this relies on m_pData being null before the body
// runs.
LoggingMetaData_t::LoggingMetaData_t(LoggingMetaData_t&& other) noexcept
{
	*this = std::move(other);
}

LoggingMetaData_t& LoggingMetaData_t::operator=(LoggingMetaData_t&& other) noexcept
{
	// Without this test, a self-move would free the data it is meant to keep.
	if (this != &other)
	{
		Purge();
		std::memcpy(m_TypeTag, other.m_TypeTag, sizeof(m_TypeTag));
		// Ownership moves over; the source is left with null and size 0, so its own Purge frees
		// nothing.
		m_pData = std::exchange(other.m_pData, nullptr);
		m_nDataSize = std::exchange(other.m_nDataSize, 0u);
	}
	return *this;
}

// The tag is zero-padded and has no terminator when it fills the field. Longer tags are cut, and
// null clears it.
void LoggingMetaData_t::SetTypeTag(const char* tag)
{
	std::memset(m_TypeTag, 0, sizeof(m_TypeTag));
	if (tag)
		std::memcpy(m_TypeTag, tag, strnlen(tag, sizeof(m_TypeTag)));
}

bool LoggingMetaData_t::HasTypeTag(const char* tag) const
{
	if (!tag)
		return false;
	// Looks one byte past the field width, to tell a tag that just fits from one that is too long.
	const std::size_t n = strnlen(tag, sizeof(m_TypeTag) + 1);
	if (n > sizeof(m_TypeTag))
		return false;
	// The zero check rejects mere prefixes: "abc" does not match a stored "abcd". An empty tag
	// matches only a cleared one.
	return std::memcmp(m_TypeTag, tag, n) == 0 && (n == sizeof(m_TypeTag) || m_TypeTag[n] == 0);
}

// Frees the previous block first, so earlier pointers to it become invalid. Size 0 just leaves the
// object empty.
void* LoggingMetaData_t::AllocData(uint32 size)
{
	Purge();
	if (size == 0)
		return nullptr;
	m_pData = g_pMemAlloc->Alloc(size);
	m_nDataSize = size;
	return m_pData;
}

// data must not point into the block already held, which AllocData frees before the copy.
void LoggingMetaData_t::SetData(const void* data, uint32 size)
{
	void* p = AllocData(size);
	if (p && data)
		std::memcpy(p, data, size);
}

void LoggingMetaData_t::Purge()
{
	if (m_pData)
		g_pMemAlloc->Free(m_pData);
	m_pData = nullptr;
	m_nDataSize = 0;
}

LoggingChannelID_t LoggingSystem_RegisterLoggingChannel(const char* name, LoggingChannelTagFunc_t tagFunc, int flags,
                                                        int verbosity, Color color)
{
	LoggingSystem_t& sys = Sys();
	LoggingChannelID_t id;
	{
		// Search and add share one lock, so two threads registering the same name get the same id.
		// FindChannel locks again, which the recursive mutex allows.
		std::lock_guard lock(sys.m_Mutex);
		const LoggingChannelID_t existing = LoggingSystem_FindChannel(name);
		// The first registration wins: later flags, verbosity, colour and tagFunc are ignored.
		if (existing != INVALID_LOGGING_CHANNEL_ID)
			return existing;
		id = sys.AddChannel(name, flags, verbosity, color);
	}
	// Runs after the lock is released, and only for the call that created the channel.
	if (tagFunc)
		tagFunc(id);
	return id;
}

LoggingChannelID_t LoggingSystem_FindChannel(const char* name)
{
	if (!name)
		return INVALID_LOGGING_CHANNEL_ID;
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	for (std::size_t i = 0; i < sys.m_Channels.size(); ++i)
		if (strcasecmp(sys.m_Channels[i]->m_Name.c_str(), name) == 0)
			return static_cast<int>(i);
	return INVALID_LOGGING_CHANNEL_ID;
}

// The pointer stays valid after the lock is gone, because channels are never removed or moved.
const LoggingChannel_t* LoggingSystem_GetChannel(LoggingChannelID_t id)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	const Channel_t* channel = sys.Get(id);
	return channel ? &channel->m_Record : nullptr;
}

int LoggingSystem_GetChannelCount()
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	return static_cast<int>(sys.m_Channels.size());
}

void LoggingSystem_AddTagToChannel(LoggingChannelID_t id, const char* tag)
{
	if (!tag)
		return;
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	Channel_t* channel = sys.Get(id);
	// HasTag ignores case, so "Net" is not added after "net".
	if (channel && !LoggingSystem_HasTag(id, tag))
		channel->m_Tags.emplace_back(tag);
}

bool LoggingSystem_HasTag(LoggingChannelID_t id, const char* tag)
{
	if (!tag)
		return false;
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	const Channel_t* channel = sys.Get(id);
	if (!channel)
		return false;
	for (const std::string& t : channel->m_Tags)
		if (strcasecmp(t.c_str(), tag) == 0)
			return true;
	return false;
}

void LoggingSystem_SetChannelVerbosity(LoggingChannelID_t id, int verbosity)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	if (Channel_t* channel = sys.Get(id))
		channel->m_Record.m_nVerbosity = verbosity;
}

int LoggingSystem_GetChannelVerbosity(LoggingChannelID_t id)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	const Channel_t* channel = sys.Get(id);
	// Must match the fallback in Deliver, or the early check in LogV and the final one would
	// disagree on unknown ids.
	return channel ? channel->m_Record.m_nVerbosity : 2;
}

bool LoggingSystem_IsChannelEnabled(LoggingChannelID_t id, LoggingSeverity_t severity)
{
	return VerbosityShows(LoggingSystem_GetChannelVerbosity(id), severity);
}

void LoggingSystem_LogV(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* fmt, va_list args)
{
	// Spares the formatting cost for messages that would be dropped anyway.
	if (!LoggingSystem_IsChannelEnabled(id, severity))
		return;
	const std::string text = FormatV(fmt, args);
	Deliver(id, severity, color, text.c_str());
}

void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	LoggingSystem_LogV(id, severity, Color(), fmt, args);
	va_end(args);
}

void LoggingSystem_Log(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	LoggingSystem_LogV(id, severity, color, fmt, args);
	va_end(args);
}

// The text is not a format string, so percent signs come out as they are. Deliver does the
// filtering.
void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, const char* text)
{
	Deliver(id, severity, Color(), text ? text : "");
}

void LoggingSystem_LogDirect(LoggingChannelID_t id, LoggingSeverity_t severity, Color color, const char* text)
{
	Deliver(id, severity, color, text ? text : "");
}

void LoggingSystem_LogEx(LoggingChannelID_t id, LoggingSeverity_t severity, const char* file, int line,
                         const char* function, const LoggingMetaData_t* metaData, Color color, const char* fmt, ...)
{
	if (!LoggingSystem_IsChannelEnabled(id, severity))
		return;
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	Deliver(id, severity, color, text.c_str(), Source_t{file, line, function, metaData});
}

// Joins the current state only, so a pop drops it again. A repeated registration is ignored, which
// keeps messages from arriving twice.
void LoggingSystem_RegisterLoggingListener(ILoggingListener* listener)
{
	if (!listener)
		return;
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	auto& top = sys.m_States.back();
	if (std::find(top.begin(), top.end(), listener) == top.end())
		top.push_back(listener);
}

// Touches the current state only: a listener also present in a lower state is heard again after
// the pop.
void LoggingSystem_UnregisterLoggingListener(ILoggingListener* listener)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	std::erase(sys.m_States.back(), listener);
}

void LoggingSystem_PushLoggingState(bool, bool clear)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	// A cleared state starts with no listeners, not even stdout, leaving only the backdoor.
	// Otherwise the new state is a copy, and changes to it do not reach the one below.
	if (clear)
		sys.m_States.emplace_back();
	else
		sys.m_States.push_back(sys.m_States.back());
}

void LoggingSystem_PopLoggingState(bool)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	// The bottom state stays, since other functions use back() unchecked; surplus pops do nothing.
	if (sys.m_States.size() > 1)
		sys.m_States.pop_back();
}

// Empties the current state without bringing back the stdout listener; depth and backdoor are
// unchanged.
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
	// Covers all states, not just the current one. Gathering first flushes a shared listener once
	// and lets Flush change the states without upsetting the loop.
	std::vector<ILoggingListener*> all;
	for (const auto& state : sys.m_States)
		for (ILoggingListener* l : state)
			if (std::find(all.begin(), all.end(), l) == all.end())
				all.push_back(l);
	if (sys.m_pBackdoor && std::find(all.begin(), all.end(), sys.m_pBackdoor) == all.end())
		all.push_back(sys.m_pBackdoor);
	for (ILoggingListener* l : all)
		l->Flush();
}

// There is one slot outside the state stack, so pushes, pops and resets leave it alone. A new
// listener replaces the old, and null removes it.
void LoggingSystem_RegisterBackdoorLoggingListener(ILoggingListener* listener)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	sys.m_pBackdoor = listener;
}

void LoggingSystem_ResetBackdoorLoggingState()
{
	LoggingSystem_RegisterBackdoorLoggingListener(nullptr);
}

#define PLINTH0_LOG_FORWARD(name, channel, severity)                                                                   \
	void name(const char* fmt, ...)                                                                                    \
	{                                                                                                                  \
		va_list args;                                                                                                  \
		va_start(args, fmt);                                                                                           \
		LoggingSystem_LogV(channel, severity, Color(), fmt, args);                                                     \
		va_end(args);                                                                                                  \
	}
// With the initial verbosities, Msg, Warning and DevWarning show, while DevMsg needs the Developer
// channel raised to 2.
PLINTH0_LOG_FORWARD(Msg, LOG_GENERAL, LS_MESSAGE)
PLINTH0_LOG_FORWARD(Warning, LOG_GENERAL, LS_WARNING)
PLINTH0_LOG_FORWARD(DevMsg, LOG_DEVELOPER, LS_MESSAGE)
PLINTH0_LOG_FORWARD(DevWarning, LOG_DEVELOPER, LS_WARNING)
#undef PLINTH0_LOG_FORWARD

void COM_TimestampedLog(const char* fmt, ...)
{
	// Needs verbosity 3, so at the General channel's initial 2 nothing is written.
	if (!LoggingSystem_IsChannelEnabled(LOG_GENERAL, LS_DETAILED))
		return;
	va_list args;
	va_start(args, fmt);
	const std::string text = FormatV(fmt, args);
	va_end(args);
	// The text goes in as an argument, so its percent signs are not read as a format. A time of
	// 12.5 prints as "[  12.500]".
	LoggingSystem_Log(LOG_GENERAL, LS_DETAILED, "[%8.3f] %s\n", Plat_FloatTime(), text.c_str());
}

namespace
{
std::atomic<int> s_nNextTimedEvent{1};
}

int TimestampedEventMsgV(int, const char*, va_list)
{
	// Returns the value before the increment, so the first id is 1; being atomic, it needs no
	// lock.
	return s_nNextTimedEvent.fetch_add(1);
}

int TimestampedEventMsg(int kind, const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const int id = TimestampedEventMsgV(kind, fmt, args);
	va_end(args);
	return id;
}

int TimestampedEvent(int, int id, int)
{
	return id;
}

// Reports each file and line once per process, so an assertion failing in a loop does not flood
// the log. The expression is not part of the key.
void Assert_ConditionFailed(const char* expression, const char* file, int line)
{
	LoggingSystem_t& sys = Sys();
	{
		std::lock_guard lock(sys.m_Mutex);
		if (!sys.m_FailedAsserts.emplace(file ? file : "", line).second)
			return;
	}
	LoggingSystem_Log(LOG_GENERAL, LS_ERROR, "Assertion failed: %s (%s:%d)\n", expression ? expression : "",
	                  file ? file : "", line);
}

// A kind other than 0 or 1 is ignored here and reads back as 0 below.
void SetAssertionPrompt(int kind, int mode)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	if (kind >= 0 && kind < 2)
		sys.m_AssertPrompt[kind] = mode;
}

int GetAssertionPrompt(int kind)
{
	LoggingSystem_t& sys = Sys();
	std::lock_guard lock(sys.m_Mutex);
	return kind >= 0 && kind < 2 ? sys.m_AssertPrompt[kind] : 0;
}
