// Keeps every message logged while it lives, with its severity, channel and colour.
#pragma once

#include <plinth0/color.h>
#include <plinth0/logging.h>

#include <string>
#include <vector>

namespace testsupport
{
struct LoggedLine_t
{
	LoggingSeverity_t m_Severity = LS_MESSAGE;
	LoggingChannelID_t m_ChannelID = INVALID_LOGGING_CHANNEL_ID;
	Color m_Color;
	std::string m_Text;
};

enum class LogCaptureMode_t
{
	Silenced, // a fresh logging state: only this listener hears anything (nothing reaches the console)
	Alongside, // added to the current state: the listeners already there keep hearing everything
};

class CLogCapture : public ILoggingListener
{
public:
	// Messages below minSeverity are not kept.
	explicit CLogCapture(LogCaptureMode_t mode = LogCaptureMode_t::Silenced, LoggingSeverity_t minSeverity = LS_DETAILED)
		: m_Mode(mode), m_MinSeverity(minSeverity)
	{
		if (m_Mode == LogCaptureMode_t::Silenced)
			LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CLogCapture()
	{
		if (m_Mode == LogCaptureMode_t::Silenced)
			LoggingSystem_PopLoggingState(false);
		else
			LoggingSystem_UnregisterLoggingListener(this);
	}
	CLogCapture(const CLogCapture&) = delete;
	CLogCapture& operator=(const CLogCapture&) = delete;

	void Log(const LoggingContext_t* context, const char* message) override
	{
		LoggedLine_t line;
		if (context)
		{
			if (context->m_Severity < m_MinSeverity)
				return;
			line.m_Severity = context->m_Severity;
			line.m_ChannelID = context->m_ChannelID;
			line.m_Color = context->m_Color;
		}
		line.m_Text = message ? message : "";
		m_Text += line.m_Text;
		m_Lines.push_back(std::move(line));
	}

	// Every kept message, one after the other.
	const std::string& All() const { return m_Text; }
	bool Contains(const std::string& text) const { return m_Text.find(text) != std::string::npos; }
	bool Has(const char* text) const { return m_Text.find(text) != std::string::npos; }
	// The first kept message holding text, or null.
	const LoggedLine_t* Find(const std::string& text) const
	{
		for (const LoggedLine_t& line : m_Lines)
			if (line.m_Text.find(text) != std::string::npos)
				return &line;
		return nullptr;
	}

	std::string m_Text;
	std::vector<LoggedLine_t> m_Lines;

private:
	LogCaptureMode_t m_Mode;
	LoggingSeverity_t m_MinSeverity;
};
} // namespace testsupport
