/*
 * Posts notifications to a separate program and starts that program when nobody takes them. The
 * group and post helpers build a message and hand it to PostZNotify, which resolves the source
 * path, serialises the message and passes it to TrySendZNotify. From there TrySendZNotifyOnChannel
 * tries one delivery, launches the program if that fails, and retries for a limited time. One
 * process-wide mutex covers that whole sequence, so a post can block its caller for seconds.
 */
#include <appframework/znotify.h>

#include <appframework/interfaces.h>
#include <appframework/znotifymailbox.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3file.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/plat_system.h>
#include <plinth0/processutils.h>
#include <plinth0/strtools_path.h>
#include <plinth0/threadid.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

#include <cstring>
#include <string>

namespace
{
constexpr int kLaunchAttempts = 50;
constexpr int kLaunchRetrySleepMs = 100;
constexpr int kNotifyProgramStartFlags = 0x28;

LoggingChannelID_t ZNotifyChannel()
{
	static const LoggingChannelID_t s_Channel = LoggingSystem_RegisterLoggingChannel("ZNotify");
	return s_Channel;
}

// Allocated once and not deleted, so the mutex stays usable for posts made while static objects
// are being destroyed.
CThreadMutex& SendMutex()
{
	static CThreadMutex* s_pMutex = new CThreadMutex("ZNotify_Internal_PostOrLaunchIfNeeded");
	return *s_pMutex;
}

// An empty result means the folder could not be found or was not absolute; TrySendZNotifyOnChannel
// then skips the launch and reports failure.
std::string DefaultProgramPath()
{
	char folder[MAX_PATH];
	// Never a bare name: that would be looked up on the search path.
	if (!Plat_GetExecutableDirectory(folder, sizeof(folder)) || !Z_IsAbsolutePath(folder))
		return std::string();
	std::string path = folder;
	if (!path.empty() && path.back() != '/')
		path += '/';
	return path + ZNOTIFY_PROGRAM_NAME;
}

// Opens a new connection for every attempt, so a retry sees a mailbox created since the last one.
// newer may be null.
bool Deliver(const char* channel, const KeyValues3& message, bool* newer, bool logFailedSend)
{
	CZNotifyConnection connection;
	if (!connection.Open(channel, ZNOTIFY_CLIENT_PROTOCOL_VERSION, newer))
		return false;
	if (connection.Send(message))
		return true;
	if (logFailedSend)
		LoggingSystem_Log(ZNotifyChannel(), LS_WARNING, "TrySendZNotify - SendKV3 failed\n");
	return false;
}

ZNotifyMessage MakeMessage(const char* group, const char* text, int32 type, int32 priority)
{
	ZNotifyMessage m;
	m.m_Group.Set(group ? group : "");
	m.m_Message.Set(text ? text : "");
	m.m_nType = type;
	m.m_nPriority = priority;
	m.m_nMonitorPid = uint32(Plat_GetCurrentProcessId());
	return m;
}
} // namespace

bool IsZNotifyEnabled()
{
	// Evaluated once: changing ZNOTIFY_DISABLE after the first call has no effect in this process.
	static const bool s_bEnabled =
	    !Plat_IsRunningOnCustomerMachine() && !Plat_IsInHeadlessMode() && !Plat_GetEnv("ZNOTIFY_DISABLE");
	return s_bEnabled;
}

// Returns true only when *resolved was filled; on false the caller must go on using the original
// message.
bool ResolveZNotifySourceFile(const ZNotifyMessage& message, ZNotifyMessage* resolved)
{
	const char* file = message.m_SourceFile.Get();
	if (!*file || Z_IsAbsolutePath(file) || !g_pFullFileSystem)
		return false;
	const char* relative = file;
	const char* pathId = message.m_SourceFileSearchPath.Get();
	// The prefix overrides the message's own search path: "game/maps/a.txt" becomes "maps/a.txt"
	// under GAMEROOT.
	if (std::strncmp(file, "game/", 5) == 0)
	{
		relative = file + 5;
		pathId = "GAMEROOT";
	}
	else if (std::strncmp(file, "content/", 8) == 0)
	{
		relative = file + 8;
		pathId = "CONTENTROOT";
	}
	*resolved = message;
	// Without a search path the copy keeps its file name as given. A lookup that fails clears the
	// name instead, so no unresolved path is sent.
	if (*pathId)
	{
		CBufferString full;
		if (g_pFullFileSystem->RelativePathToFullPath(relative, pathId, full))
			resolved->m_SourceFile.Set(full.Get());
		else
			resolved->m_SourceFile.Set("");
	}
	return true;
}

bool PostZNotify(const ZNotifyMessage& message)
{
	if (!IsZNotifyEnabled())
	{
		LoggingSystem_Log(ZNotifyChannel(), LS_DETAILED, "ZNotify Abandoned (Not enabled)\n");
		return false;
	}
	ZNotifyMessage copy;
	const ZNotifyMessage& sent = ResolveZNotifySourceFile(message, &copy) ? copy : message;
	KeyValues3 value;
	// A message that cannot be saved is still sent, as a null value.
	if (!SaveZNotifyMessage(sent, &value))
		value.SetToNull();
	return TrySendZNotify(value, nullptr);
}

bool TrySendZNotify(const KeyValues3& message, bool* newerOut)
{
	// The temporary path string lives until the call returns, which covers the launch inside it.
	return TrySendZNotifyOnChannel(ZNOTIFY_CHANNEL_NAME, DefaultProgramPath().c_str(), message, newerOut);
}

bool TrySendZNotifyOnChannel(const char* channel, const char* programPath, const KeyValues3& message, bool* newerOut)
{
	// Held through the launch and all retries, so two threads here cannot both start the program;
	// other senders wait meanwhile.
	CAutoLock lock(SendMutex());
	const LoggingChannelID_t log = ZNotifyChannel();
	if (LoggingSystem_IsChannelEnabled(log, LS_DETAILED))
	{
		const KeyValues3* text =
		    message.IsTable() ? const_cast<KeyValues3&>(message).FindMemberNoHint(KV3MemberName_t("message")) : nullptr;
		LoggingSystem_Log(log, LS_DETAILED, "ZNotify: %s\n", text ? text->GetString() : "");
	}
	bool localNewer = false;
	bool& newer = newerOut ? *newerOut : localNewer;
	newer = false;

	if (Deliver(channel, message, &newer, true))
	{
		LoggingSystem_Log(log, LS_DETAILED, "ZNotify Sent\n");
		return true;
	}
	// A receiver that speaks a newer protocol is already active, so launching the program would
	// not help.
	if (newer)
	{
		LoggingSystem_Log(log, LS_DETAILED, "ZNotify Abandoned (ActiveProtocolIsNewer)\n");
		return false;
	}
	if (!g_pProcessUtils)
	{
		LoggingSystem_Log(log, LS_WARNING, "ZNotify Abandoned (No ProcessUtils)\n");
		return false;
	}
	// By absolute path from the executable's folder: never a program found elsewhere on the search path.
	const char* argv[] = {programPath, nullptr};
	IProcess* process =
	    programPath && *programPath ? g_pProcessUtils->StartProcess(argv, kNotifyProgramStartFlags, nullptr) : nullptr;
	if (!process)
	{
		LoggingSystem_Log(log, LS_WARNING, "ZNotify StartProcess failed!\n");
		return false;
	}
	// Only our handle is given up here; the loop below watches for the program through its
	// mailbox, not through the process.
	process->Release();

	// The sleeps alone add up to 50 x 100 ms = 5 seconds before giving up. A version mismatch is
	// not told apart here and counts as one more failed attempt.
	for (int attempt = 1; attempt <= kLaunchAttempts; ++attempt)
	{
		if (Deliver(channel, message, nullptr, true))
		{
			LoggingSystem_Log(log, LS_DETAILED, "-> Success (%d attempts)\n", attempt);
			return true;
		}
		ThreadSleep(kLaunchRetrySleepMs);
	}
	CUtlString text;
	CUtlString error;
	SaveKV3Text_NoHeader(&message, &error, &text);
	LoggingSystem_Log(log, LS_WARNING, "WARNING: ZNotify abandoned after too many attempts:\n%s\n", text.Get());
	return false;
}

void ZNotifyBeginGroup(const char* group, const char* groupTitle, const char* message, int32 priority)
{
	ZNotifyMessage m = MakeMessage(group, message, ZNOTIFY_TYPE_INFO, priority);
	m.m_GroupTitle.Set(groupTitle ? groupTitle : "");
	// Clearing and waiting are set together, so the group starts empty and is marked as waiting
	// until ZNotifyEndGroup posts its end flag.
	m.m_bClearGroup = true;
	m.m_bWaitingGroup = true;
	PostZNotify(m);
}

void ZNotifyEndGroup(const char* group, const char* message, int32 type, int32 priority)
{
	ZNotifyMessage m = MakeMessage(group, message, type, priority);
	m.m_bEndGroup = true;
	PostZNotify(m);
}

void ZNotifyPostAt(const char* group, const char* message, int32 type, int32 priority, const char* sourceFile,
                   const char* sourceFileSearchPath, uint64 lineAndColumn)
{
	ZNotifyMessage m = MakeMessage(group, message, type, priority);
	m.m_SourceFile.Set(sourceFile ? sourceFile : "");
	m.m_SourceFileSearchPath.Set(sourceFileSearchPath ? sourceFileSearchPath : "");
	// Reverses the packing in ZDataInitInfo_t::ReportError: line in the low 32 bits, column in the
	// high 32.
	m.m_nSourceLine = int32(uint32(lineAndColumn));
	m.m_nSourceColumn = int32(uint32(lineAndColumn >> 32));
	PostZNotify(m);
}
