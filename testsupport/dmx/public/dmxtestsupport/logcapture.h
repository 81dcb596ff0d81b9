// Collects the text of every message logged while it lives; nothing reaches the console meanwhile.
#pragma once

#include <plinth0/logging.h>

#include <string>

class CLogCapture : public ILoggingListener
{
public:
	CLogCapture()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CLogCapture() { LoggingSystem_PopLoggingState(false); }
	CLogCapture(const CLogCapture&) = delete;
	CLogCapture& operator=(const CLogCapture&) = delete;

	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	bool Has(const char* text) const { return m_Text.find(text) != std::string::npos; }

	std::string m_Text;
};
