/*
 * Writes log messages to a stream and, in a debug session, to the debugger too, each of which can
 * be suppressed separately. The colourised listener does its own writing instead of calling the
 * simple one, wrapping each message in a colour change and its restoration. It also remembers the
 * last severity to decide on line breaks.
 */
#include <plinth0/consolelogginglistener.h>

#include <plinth0/plat_system.h>
#include <plinth0/strtools_file.h>

#include <algorithm>
#include <cstring>

CSimpleLoggingListener::CSimpleLoggingListener(std::FILE* stream) : m_pStream(stream ? stream : Z_Get_stdout()) {}

void CSimpleLoggingListener::Log(const LoggingContext_t*, const char* message)
{
	if (!message)
		return;
	if (!m_bSuppressConsole)
		Z_fwrite(message, 1, std::strlen(message), m_pStream);
	if (!m_bSuppressDebugger && Plat_IsInDebugSession())
		Plat_DebugString(message);
}

void CSimpleLoggingListener::Flush()
{
	if (!m_bSuppressConsole)
		Z_fflush(m_pStream);
}

CColorizedLoggingListener::CColorizedLoggingListener(std::FILE* stream) : CSimpleLoggingListener(stream)
{
	// Initialisation points the context at stdout, so the stream and its colour test must be set
	// again afterwards.
	InitWin32ConsoleColorContext(&m_ColorContext);
	m_ColorContext.m_pStream = m_pStream;
	m_ColorContext.m_bAnsi = Plat_StreamWantsAnsiColor(m_pStream);
}

void CColorizedLoggingListener::Log(const LoggingContext_t* context, const char* message)
{
	if (!context || !message)
		return;
	const int severity = context->m_Severity;
	if (!m_bSuppressConsole)
	{
		// A warning or error after an unfinished line of another severity starts on a line of its own.
		if (m_nPreviousSeverity != kNoPreviousSeverity && m_nPreviousSeverity != severity && severity >= LS_WARNING &&
		    GetWin32ConsoleCursorColumnIndex(&m_ColorContext) != 0)
			Z_fwrite("\n", 1, 1, m_pStream);
		const Color& c = context->m_Color;
		const bool colored = !c.IsUnset();
		int previous = 0;
		// A colour counts as intense when its strongest channel exceeds 128: 200, 0, 0 does, 128,
		// 128, 128 does not.
		if (colored)
			previous =
			    SetWin32ConsoleColor(&m_ColorContext, c.r(), c.g(), c.b(), std::max({c.r(), c.g(), c.b()}) > 128);
		Z_fwrite(message, 1, std::strlen(message), m_pStream);
		if (colored)
			RestoreWin32ConsoleColor(&m_ColorContext, previous);
	}
	if (!m_bSuppressDebugger && Plat_IsInDebugSession())
		Plat_DebugString(message);
	// Recorded even when console output is suppressed.
	m_nPreviousSeverity = severity;
}
