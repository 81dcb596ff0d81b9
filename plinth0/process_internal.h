// The process object behind IProcess.
#pragma once

#include <plinth0/processutils.h>

#include <chrono>
#include <string>
#include <sys/types.h>

class CProcess final : public IProcess
{
public:
	static void AppendOutput(CUtlBuffer& out, const std::string& bytes);

	// Null when the program could not be started; *errorOut then holds the errno value.
	static CProcess* Start(const char* const* argv, int flags, const char* workingFolder, int* errorOut);

	bool WaitForExit(int ms) override;
	bool HasExited() override;
	int GetExitCode() override;
	void ReadOutput(std::string& out) override;
	void ReadOutput(CUtlBuffer& out) override;
	int GetProcessId() override;
	void Release() override;

private:
	CProcess(pid_t pid, int outputFd, bool detached);
	~CProcess() override;

	bool ReapNoHang();
	// Reads what the pipe holds into m_Output; with block, first waits up to timeoutMs for data (or the exit).
	bool DrainOutput(bool block, int timeoutMs);

	pid_t m_Pid;
	int m_nOutputFd;
	int m_nPidFd;
	bool m_bDetached;
	bool m_bExited = false;
	int m_nExitCode = -1;
	std::string m_Output;
};
