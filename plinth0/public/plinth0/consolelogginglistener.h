// Console listeners: CSimpleLoggingListener writes messages to a stream as they are; CColorizedLoggingListener adds
// the message's colour (ANSI escapes on a terminal, nothing otherwise) and starts warnings on a fresh line.
#pragma once

#include <plinth0/consolecolor.h>
#include <plinth0/logging.h>

#include <cstdio>

class PLINTH0_API CSimpleLoggingListener : public ILoggingListener
{
public:
	explicit CSimpleLoggingListener(std::FILE* stream = nullptr);
	virtual ~CSimpleLoggingListener() = default;

	void Log(const LoggingContext_t* context, const char* message) override;
	void Flush() override;

	bool m_bSuppressConsole = false;
	bool m_bSuppressDebugger = false;
	std::FILE* m_pStream; // stdout when constructed with null
};

class PLINTH0_API CColorizedLoggingListener : public CSimpleLoggingListener
{
public:
	static constexpr int kNoPreviousSeverity = -256;

	explicit CColorizedLoggingListener(std::FILE* stream = nullptr);

	void Log(const LoggingContext_t* context, const char* message) override;

	Win32ConsoleColorContext_t m_ColorContext;
	int m_nPreviousSeverity = kNoPreviousSeverity;
};
