// Collects what is logged while it lives (the listeners in place before are silenced meanwhile).
#pragma once

#include <plinth0/logging.h>

#include <string>
#include <vector>

class CKV3LogCapture final : public ILoggingListener
{
public:
	CKV3LogCapture()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CKV3LogCapture() { LoggingSystem_PopLoggingState(false); }
	void Log(const LoggingContext_t*, const char* message) override { m_Lines.emplace_back(message); }
	std::string All() const
	{
		std::string all;
		for (const std::string& line : m_Lines)
			all += line;
		return all;
	}
	std::vector<std::string> m_Lines;
};
