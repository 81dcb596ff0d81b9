// The "ZProcessUtils002" application system.
#include "process_internal.h"

#include <plinth0/utlbuffer.h>

namespace
{
class CProcessUtils final : public CBaseAppSystem<IProcessUtils>
{
public:
	IProcess* StartProcess(const char* const* argv, int flags, const char* workingFolder) override
	{
		return CProcess::Start(argv, flags, workingFolder, nullptr);
	}

	bool RunProcess(const char* const* argv, const char* workingFolder, CUtlBuffer* output, int* exitCode) override
	{
		std::string bytes;
		bool started = RunProcessToString(argv, workingFolder, output ? &bytes : nullptr, exitCode);
		if (output)
			CProcess::AppendOutput(*output, bytes);
		return started;
	}

	bool RunProcessToString(const char* const* argv, const char* workingFolder, std::string* output,
	                        int* exitCode) override
	{
		if (exitCode)
			*exitCode = -1;
		// Detached programs are never waited for, so the flag is never passed here.
		CProcess* process = CProcess::Start(argv, 0, workingFolder, nullptr);
		if (!process)
			return false;
		process->WaitForExit(-1);
		if (output)
			process->ReadOutput(*output);
		if (exitCode)
			*exitCode = process->GetExitCode();
		process->Release();
		return true;
	}
};

CProcessUtils s_ProcessUtils;
} // namespace

IProcessUtils* ProcessUtils()
{
	return &s_ProcessUtils;
}

EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CProcessUtils, IProcessUtils, PROCESSUTILS_INTERFACE_VERSION, s_ProcessUtils);
