// Starting and running other programs ("ZProcessUtils002"). Programs are started from an argument vector only:
// no shell, no quoting, no splitting, no globbing; the environment is inherited and stdin is /dev/null.
#pragma once

#include <plinth0/appsystem.h>
#include <plinth0/platform.h>

#include <string>

class CUtlBuffer;

#define PROCESSUTILS_INTERFACE_VERSION "ZProcessUtils002"

enum ProcessStartFlags_t
{
	// The program outlives the process object; its output is not captured (it goes to /dev/null) and releasing the
	// object never stops it.
	PROCESS_START_DETACHED = 0x20,
};

class IProcess
{
public:
	// ms < 0 waits without limit. True once the program has ended. Captured output is collected meanwhile, so a
	// program writing a lot never blocks on a full pipe.
	virtual bool WaitForExit(int ms) = 0;
	virtual bool HasExited() = 0;
	// The program's exit status, 128 + N when signal N ended it, -1 while it runs.
	virtual int GetExitCode() = 0;
	// Moves the output captured so far (stdout and stderr merged in arrival order) to the end of out.
	virtual void ReadOutput(std::string& out) = 0;
	// The same, appended at the buffer's put position as raw bytes.
	virtual void ReadOutput(CUtlBuffer& out) = 0;
	// Process id of the program.
	virtual int GetProcessId() = 0;
	// Frees the object. A detached program runs on; an attached one that is still running is killed and reaped,
	// since nobody is left to read its output.
	virtual void Release() = 0;

protected:
	virtual ~IProcess() = default;
};

class IProcessUtils : public IAppSystem
{
public:
	// argv: null-terminated vector, argv[0] looked up on PATH. workingFolder null: the current one. Null when the
	// program could not be started.
	virtual IProcess* StartProcess(const char* const* argv, int flags, const char* workingFolder) = 0;

	// Runs the program to its end. Returns false when it could not be started (exit code -1). The output (stdout and
	// stderr merged) is appended to output when given; exitCode receives the status, 128 + N for signal N.
	virtual bool RunProcess(const char* const* argv, const char* workingFolder, CUtlBuffer* output, int* exitCode) = 0;
	virtual bool RunProcessToString(const char* const* argv, const char* workingFolder, std::string* output,
	                                int* exitCode) = 0;
};

// The process-wide object that plinth0's CreateInterface hands out for "ZProcessUtils002".
PLINTH0_API IProcessUtils* ProcessUtils();
