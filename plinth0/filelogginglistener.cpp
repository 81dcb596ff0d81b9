/*
 * Writes log messages to a file through a threaded logger, with an optional timestamp and channel
 * name at the start of a line. SetLogFile closes the former file, resolves the path and opens a
 * new logger; until it succeeds, Log drops what it is given. A line may arrive in several
 * messages, so a line-start flag is carried from one Log call to the next.
 */
#include <plinth0/filelogginglistener.h>

#include <plinth0/plat_system.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools_file.h>
#include <plinth0/threadedlogger.h>

#include <cstdio>
#include <algorithm>
#include <cstring>

CFileLoggingListener::~CFileLoggingListener()
{
	CloseLogFile();
}

int CFileLoggingListener::CloseLogFile()
{
	delete m_pLogger; // stops the writer and closes the file
	m_pLogger = nullptr;
	m_bAtLineStart = true;
	m_nFlags = 0;
	return 0;
}

bool CFileLoggingListener::SetLogFile(const char* fileName, int flags, const char* pathID)
{
	CloseLogFile();
	m_nFlags = flags;
	m_bAtLineStart = true;
	if (!m_pResolver || !fileName)
		return false;
	char fullPath[MAX_PATH];
	if (!m_pResolver->ResolveLogFilePath(fileName, pathID, fullPath, sizeof(fullPath)))
		return false;
	CThreadedFileLogger* logger = new CThreadedFileLogger;
	if (!logger->Open(fullPath, (flags & FILELOG_APPEND) != 0))
	{
		delete logger;
		return false;
	}
	if (flags & FILELOG_REDIRECT_STDIO)
		Plat_RedirectThisProcessStdioToFile(logger->GetFileDescriptor(), 3);
	// Stored only after the open succeeded, so a non-null m_pLogger means there is an open file to
	// write to.
	m_pLogger = logger;
	return true;
}

void CFileLoggingListener::Log(const LoggingContext_t* context, const char* message)
{
	if (!context || (context->m_Flags & LCF_CONSOLE_ONLY) || !m_pLogger || !message || !*message)
		return;
	if (m_bAtLineStart && (m_nFlags & (FILELOG_TIMESTAMP | FILELOG_CHANNEL_NAME)))
	{
		char prefix[256];
		int length = 0;
		if (m_nFlags & FILELOG_TIMESTAMP)
		{
			PlatLocalTime_t t;
			Plat_GetLocalTime(&t);
			length = std::snprintf(prefix, sizeof(prefix), "%02i/%02i %02i:%02i:%02i ", t.m_nMonth, t.m_nDay, t.m_nHour,
			                       t.m_nMinute, t.m_nSecond);
		}
		if (m_nFlags & FILELOG_CHANNEL_NAME && context->m_ChannelID != LOG_GENERAL)
		{
			if (const LoggingChannel_t* channel = LoggingSystem_GetChannel(context->m_ChannelID))
			{
				// "[" name "] " with the name cut so that the prefix stays within 251 bytes.
				const int room = 251 - length - 3;
				const int nameLength = static_cast<int>(std::strlen(channel->m_pName));
				// After the 15-byte timestamp the room is 251 - 15 - 3 = 233 bytes, and a longer
				// channel name is cut there.
				length += std::snprintf(prefix + length, sizeof(prefix) - length, "[%.*s] ",
				                        room > 0 ? std::min(room, nameLength) : 0, channel->m_pName);
			}
		}
		if (length > 0)
			m_pLogger->Write(prefix, length);
		m_bAtLineStart = false;
	}
	const int messageLength = static_cast<int>(std::strlen(message));
	m_pLogger->Write(message, messageLength);
	// Only the last byte counts: "a" followed by "b\n" shares one prefix, and line breaks inside a
	// message start no new prefix.
	m_bAtLineStart = message[messageLength - 1] == '\n';
	if (context->m_Severity > LS_WARNING)
		m_pLogger->Flush();
}

void CFileLoggingListener::Flush()
{
	if (m_pLogger)
		m_pLogger->Flush();
	if (m_nFlags & FILELOG_REDIRECT_STDIO)
	{
		std::fflush(stdout);
		std::fflush(stderr);
		Z_fflush(Z_Get_stdout());
		Z_fflush(Z_Get_stderr());
	}
}
