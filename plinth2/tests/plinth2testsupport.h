// Scratch game roots on disk, a command line set for one test, and a listener that keeps what was logged.
#pragma once

#include <plinth0/commandline.h>
#include <plinth0/logging.h>
#include <plinth0/plat_system.h>
#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plinth2test
{
// A folder under /tmp laid out as an install: <root>/game/<mod>/..., <root>/content/<mod>/...; removed at the end.
class ScratchRoot : public testsupport::CScratchFolder
{
public:
	ScratchRoot() : CScratchFolder("plinth2") {}

	std::string Game() const { return Path("game"); }

	// Makes the given folders (relative to the root) the platform's game directories.
	void UseGameDirectories(const std::vector<std::string>& relativeFolders) const
	{
		std::vector<std::string> full;
		for (const std::string& folder : relativeFolders)
			full.push_back(Path(folder));
		std::vector<const char*> pointers;
		for (const std::string& folder : full)
			pointers.push_back(folder.c_str());
		Plat_SetGameDirectories(pointers.data(), int(pointers.size()));
	}
};

// Points one of the interface globals at a test's object for the life of this scope.
template <typename T>
class CScopedGlobal
{
public:
	CScopedGlobal(T*& global, T* value) : m_Global(global), m_pSaved(global) { global = value; }
	~CScopedGlobal() { m_Global = m_pSaved; }
	CScopedGlobal(const CScopedGlobal&) = delete;
	CScopedGlobal& operator=(const CScopedGlobal&) = delete;

private:
	T*& m_Global;
	T* m_pSaved;
};

inline void SetCommandLine(const std::vector<std::string>& arguments)
{
	std::vector<const char*> argv = {"plinth2_tests"};
	for (const std::string& argument : arguments)
		argv.push_back(argument.c_str());
	CommandLine()->CreateCmdLine(int(argv.size()), argv.data());
}

// Keeps every message logged while it is registered with the current logging state.
class CapturedLog final : public ILoggingListener
{
public:
	CapturedLog() { LoggingSystem_RegisterLoggingListener(this); }
	~CapturedLog() { LoggingSystem_UnregisterLoggingListener(this); }
	CapturedLog(const CapturedLog&) = delete;
	CapturedLog& operator=(const CapturedLog&) = delete;

	void Log(const LoggingContext_t* context, const char* message) override
	{
		m_Messages.push_back(message ? message : "");
		m_Severities.push_back(context ? context->m_Severity : LS_MESSAGE);
		m_Channels.push_back(context ? context->m_ChannelID : INVALID_LOGGING_CHANNEL_ID);
		m_Colors.push_back(context ? context->m_Color : Color());
	}
	bool Contains(const std::string& text) const
	{
		for (const std::string& message : m_Messages)
			if (message.find(text) != std::string::npos)
				return true;
		return false;
	}
	int IndexOf(const std::string& text) const
	{
		for (size_t i = 0; i < m_Messages.size(); ++i)
			if (m_Messages[i].find(text) != std::string::npos)
				return int(i);
		return -1;
	}

	std::vector<std::string> m_Messages;
	std::vector<LoggingSeverity_t> m_Severities;
	std::vector<LoggingChannelID_t> m_Channels;
	std::vector<Color> m_Colors;
};
} // namespace plinth2test
