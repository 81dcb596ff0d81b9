// Collects the warnings and errors of an import, each group after the progress line of its file, and writes them
// to files in the export game folder.
#pragma once

#include <plinth0/logging.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#define QUARN1IMPORT_WARNINGS_LASTRUN_FILE "quarn1importwarnings_lastrun.txt"
#define QUARN1IMPORT_WARNINGS_LOG_FILE "quarn1importlibwarnings_log.txt"
#define QUARN1IMPORT_BLACKLISTED_LASTRUN_FILE "quarn1import_blacklistedfiles_lastrun.txt"
// Left by older runs; the driver removes it when an import starts.
#define QUARN1IMPORT_OLD_WARNINGS_FILE "quarn1importliblastimportwarnings.txt"

class CWarningLoggingListener : public ILoggingListener
{
public:
	void Log(const LoggingContext_t* context, const char* message) override;
	void Flush() override {}

	void SetEnabled(bool enabled) { m_bEnabled = enabled; }
	bool IsEnabled() const { return m_bEnabled; }

	void BeginWarningCollection();
	void ClearWarningContext();
	void FlushWarnings();
	void EndWarningCollection();
	void WriteBlacklistedFiles();

	// While one is held, each message of this thread is taken line by line, every line as if it had come alone: a
	// sender may then send in one message the lines it would send one by one, and what is collected stays the same.
	class CLinesAsMessages
	{
	public:
		CLinesAsMessages();
		~CLinesAsMessages();
		CLinesAsMessages(const CLinesAsMessages&) = delete;
		CLinesAsMessages& operator=(const CLinesAsMessages&) = delete;
	};

	int GetWarningCount() const { return m_Warnings.Count(); }
	int GetBlacklistedCount() const { return m_BlacklistedLines.Count(); }
	// Back to the start state (disabled, nothing collected, nothing written).
	void Reset();

private:
	void LogOne(const LoggingContext_t& context, const char* message);

	bool m_bEnabled = false;
	bool m_bWarningsWritten = false;
	bool m_bContextRecorded = false;
	CUtlVector<CUtlString> m_ContextLines;
	CUtlVector<CUtlString> m_Warnings;
	bool m_bBlacklistWritten = false;
	CUtlVector<CUtlString> m_BlacklistedLines;
};

// The one process-wide instance.
CWarningLoggingListener& GetWarningLoggingListener();
