// CFileLoggingListener: copies messages into a log file through a CThreadedFileLogger, optionally prefixed with a
// time stamp and the channel name at the start of each line.
#pragma once

#include <plinth0/logging.h>

class CThreadedFileLogger;

enum FileLoggingFlags_t
{
	FILELOG_APPEND = 0x1,
	FILELOG_TIMESTAMP = 0x2,
	FILELOG_CHANNEL_NAME = 0x4,
	FILELOG_REDIRECT_STDIO = 0x8, // the process's stdout and stderr go into the log file as well
};

// Turns a log file name under a path ID into a full path (the file system's job); false when it cannot.
class ILogFilePathResolver
{
public:
	virtual bool ResolveLogFilePath(const char* fileName, const char* pathID, char* out, int outSize) = 0;

protected:
	~ILogFilePathResolver() = default;
};

class IFileLoggingListener : public ILoggingListener
{
public:
	virtual bool SetLogFile(const char* fileName, int flags, const char* pathID) = 0;
	virtual int CloseLogFile() = 0;

protected:
	~IFileLoggingListener() = default;
};

class PLINTH0_API CFileLoggingListener : public IFileLoggingListener
{
public:
	CFileLoggingListener() = default;
	virtual ~CFileLoggingListener();
	CFileLoggingListener(const CFileLoggingListener&) = delete;
	CFileLoggingListener& operator=(const CFileLoggingListener&) = delete;

	void Log(const LoggingContext_t* context, const char* message) override;
	void Flush() override;
	// Without a resolver (no file system connected) this returns false.
	bool SetLogFile(const char* fileName, int flags, const char* pathID) override;
	int CloseLogFile() override;

	void SetPathResolver(ILogFilePathResolver* resolver) { m_pResolver = resolver; }
	bool IsOpen() const { return m_pLogger != nullptr; }
	int GetFlags() const { return m_nFlags; }

private:
	int m_nFlags = 0;
	CThreadedFileLogger* m_pLogger = nullptr;
	bool m_bAtLineStart = true;
	ILogFilePathResolver* m_pResolver = nullptr;
};
