/*
 * Collects the warnings and errors of an import run and writes them to list files in the export
 * game folder. Log hands messages to LogOne, which remembers the latest context line, sets
 * blacklist lines apart and queues the rest. BeginWarningCollection pushes a logging state with
 * the listener on it, FlushWarnings writes the queue out and renews that state, and
 * EndWarningCollection pops it and appends the last run to the lasting log.
 */
#include <quarn1importlib/warninglogging.h>

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstring>

namespace
{
// Line-batch scopes held by this thread.
thread_local int t_nLinesAsMessages = 0;

void Concatenate(const CUtlVector<CUtlString>& lines, CUtlBuffer& out)
{
	for (int i = 0; i < lines.Count(); ++i)
		out.Put(lines[i].Get(), int(lines[i].Length()));
}

void WriteToExportGame(const char* fileName, const char* mode, CUtlBuffer& buffer)
{
	if (!g_pFullFileSystem)
		return;
	// The export folder may lie in an old tree, which is never changed; the lists are a by-product, so the run goes on.
	CBufferString target;
	// A path that cannot be resolved is not refused here; the open below then decides.
	if (g_pFullFileSystem->ResolveWritePath(fileName, "EXPORT_GAME", target) && IsPathInQuarn1Tree(target.Get()))
	{
		Log_Warning(LOG_QUARN1IMPORT, "Not writing %s: it lies in a quarn 1 tree\n", CDisplayPath(target.Get()).Get());
		return;
	}
	FileHandle_t file = g_pFullFileSystem->Open(fileName, mode, 0, "EXPORT_GAME");
	if (!file)
	{
		// The export folder may not exist yet when it lies outside the mod folder and nothing was converted so far.
		CBufferString folder;
		if (g_pFullFileSystem->GetSearchPath("EXPORT_GAME", false, &folder, 1) && !folder.IsEmpty())
			g_pFullFileSystem->CreateDirHierarchy(folder.Get(), nullptr);
		file = g_pFullFileSystem->Open(fileName, mode, 0, "EXPORT_GAME");
	}
	if (!file)
	{
		Log_Warning(LOG_QUARN1IMPORT, "Unable to write %s to the export game folder\n", fileName);
		return;
	}
	// An empty buffer still opens the file, so mode "w" leaves an empty list in place of an old
	// one.
	if (buffer.TellMaxPut() > 0)
		g_pFullFileSystem->Write(buffer.Base(), buffer.TellMaxPut(), file);
	g_pFullFileSystem->Close(file);
}
} // namespace

CWarningLoggingListener& GetWarningLoggingListener()
{
	static CWarningLoggingListener s_Listener;
	return s_Listener;
}

// A count, not a flag, so that scopes may nest. It is kept per thread, so a scope must end on the
// thread that began it.
CWarningLoggingListener::CLinesAsMessages::CLinesAsMessages() { ++t_nLinesAsMessages; }

CWarningLoggingListener::CLinesAsMessages::~CLinesAsMessages() { --t_nLinesAsMessages; }

void CWarningLoggingListener::Log(const LoggingContext_t* context, const char* message)
{
	if (!context || !message)
		return;
	if (t_nLinesAsMessages == 0)
	{
		LogOne(*context, message);
		return;
	}
	for (const char* line = message; *line;)
	{
		const char* end = std::strchr(line, '\n');
		// The newline stays with its line: "a\nb" is logged as "a\n" (length 2) and then "b"
		// (length 1).
		const int length = end ? int(end + 1 - line) : int(std::strlen(line));
		LogOne(*context, CUtlString(line, length).Get());
		line += length;
	}
}

void CWarningLoggingListener::LogOne(const LoggingContext_t& context, const char* message)
{
	if (context.m_Severity == LS_MESSAGE)
	{
		// A message with "- " in it, such as "- wall.zmt", becomes the new context, while one with
		// "+- " anywhere does not. Other plain messages are dropped.
		if (std::strstr(message, "- ") && !std::strstr(message, "+- "))
		{
			m_ContextLines.RemoveAll();
			m_bContextRecorded = false;
			m_ContextLines.AddToTail(CUtlString(message));
		}
		return;
	}
	if (context.m_Severity != LS_WARNING && context.m_Severity != LS_ERROR)
		return;
	// Once the blacklist file is written, such lines count as ordinary warnings, since nothing
	// would write them out any more.
	if (!m_bBlacklistWritten && Z_stristr_fast(message, "blacklist"))
	{
		m_BlacklistedLines.AddToTail(CUtlString(message));
		return;
	}
	// The context goes in front of its first warning only: two warnings under one context give
	// three lines.
	if (!m_bContextRecorded && m_ContextLines.Count() > 0)
	{
		for (int i = 0; i < m_ContextLines.Count(); ++i)
			m_Warnings.AddToTail(m_ContextLines[i]);
		m_bContextRecorded = true;
	}
	m_Warnings.AddToTail(CUtlString(message));
}

void CWarningLoggingListener::BeginWarningCollection()
{
	if (!m_bEnabled)
		return;
	m_Warnings.RemoveAll();
	LoggingSystem_PushLoggingState(true, false);
	LoggingSystem_RegisterLoggingListener(this);
}

void CWarningLoggingListener::ClearWarningContext()
{
	m_bContextRecorded = false;
	m_ContextLines.RemoveAll();
}

void CWarningLoggingListener::FlushWarnings()
{
	if (!m_bEnabled)
		return;
	// Popped before the write and pushed again after it, so that warnings raised by the write
	// itself do not enter the queue being written.
	LoggingSystem_PopLoggingState(true);
	CUtlBuffer buffer;
	Concatenate(m_Warnings, buffer);
	// The first flush replaces the file of the previous run; later ones append to it.
	WriteToExportGame(QUARN1IMPORT_WARNINGS_LASTRUN_FILE, m_bWarningsWritten ? "a" : "w", buffer);
	m_bWarningsWritten = true;
	m_Warnings.RemoveAll();
	LoggingSystem_PushLoggingState(true, false);
	LoggingSystem_RegisterLoggingListener(this);
}

void CWarningLoggingListener::EndWarningCollection()
{
	if (!m_bEnabled)
		return;
	FlushWarnings();
	// FlushWarnings has just pushed the state again, so one more pop is needed to balance
	// BeginWarningCollection.
	LoggingSystem_PopLoggingState(true);
	if (!g_pFullFileSystem)
		return;
	CUtlBuffer lastRun;
	if (!g_pFullFileSystem->ReadFile(QUARN1IMPORT_WARNINGS_LASTRUN_FILE, "EXPORT_GAME", lastRun))
		return;
	WriteToExportGame(QUARN1IMPORT_WARNINGS_LOG_FILE, "a", lastRun);
}

void CWarningLoggingListener::WriteBlacklistedFiles()
{
	if (!m_bEnabled || m_bBlacklistWritten)
		return;
	CUtlBuffer buffer;
	Concatenate(m_BlacklistedLines, buffer);
	m_BlacklistedLines.RemoveAll();
	WriteToExportGame(QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE, "w", buffer);
	m_bBlacklistWritten = true;
}

void CWarningLoggingListener::Reset()
{
	// Call EndWarningCollection before this: with the flag off it returns at once and the pushed
	// logging state would stay.
	m_bEnabled = false;
	m_bWarningsWritten = false;
	m_bContextRecorded = false;
	m_ContextLines.RemoveAll();
	m_Warnings.RemoveAll();
	m_bBlacklistWritten = false;
	m_BlacklistedLines.RemoveAll();
}

// Created before main, as the driver expects it to exist from the first message on.
static const bool s_bListenerCreated = (GetWarningLoggingListener(), true);
