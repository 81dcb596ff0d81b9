/*
 * Runs real child programs through ProcessUtils and checks their output, exit codes, arguments,
 * working folder and lifetime. RunArgv covers the calls that run a program to its end and return
 * its output as a string; the StartProcess tests hold an IProcess, wait on it, read its output or
 * exit code, and release it last. Output from stdout and stderr is expected as one stream. A
 * program that cannot be started gives false with exit code -1, or a null process.
 */
#include <plinth0/processutils.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// /bin/sh appears here only as the child program under test; the process utilities never build shell strings.
namespace
{
struct RunResult_t
{
	bool m_bStarted = false;
	// Neither -1 nor a real exit code, so a test can tell whether the run wrote a result at all.
	int m_nExitCode = -99;
	std::string m_Output;
};

// Copies the arguments into a vector to add the null that ends the list; the list itself carries
// no such end.
RunResult_t RunArgv(std::initializer_list<const char*> args, const char* folder = nullptr)
{
	std::vector<const char*> argv(args);
	argv.push_back(nullptr);
	RunResult_t result;
	result.m_bStarted = ProcessUtils()->RunProcessToString(argv.data(), folder, &result.m_Output, &result.m_nExitCode);
	return result;
}
} // namespace

TEST(RunProcess, MergesLotsOfOutputFromBothStreamsInArrivalOrder)
{
	// Far more than a pipe holds, alternating streams line by line.
	RunResult_t result =
	    RunArgv({"/bin/sh", "-c",
	             "i=0; while [ $i -lt 20000 ]; do echo \"out $i\"; echo \"err $i\" >&2; i=$((i+1)); done; exit 4"});
	// The child blocks once the pipe is full, so the run can finish only if output is taken while
	// the child is still writing.
	ASSERT_TRUE(result.m_bStarted);
	EXPECT_EQ(result.m_nExitCode, 4);
	std::string expected;
	for (int i = 0; i < 20000; i++)
		expected += "out " + std::to_string(i) + "\nerr " + std::to_string(i) + "\n";
	EXPECT_EQ(result.m_Output.size(), expected.size());
	// Compared as a bool, so a mismatch does not print both long strings.
	EXPECT_TRUE(result.m_Output == expected);
}

TEST(RunProcess, CapturesABigBlockWithoutLimit)
{
	RunResult_t result = RunArgv({"head", "-c", "3000000", "/dev/zero"});
	ASSERT_TRUE(result.m_bStarted);
	EXPECT_EQ(result.m_nExitCode, 0);
	// The output is all zero bytes, so it must be carried by length and not as a terminated
	// string.
	EXPECT_EQ(result.m_Output, std::string(3000000, '\0'));
}

TEST(RunProcess, ReportsExitCodesSignalsAndMissingPrograms)
{
	struct Case_t
	{
		const char* script;
		int expected;
	};
	// An ordinary exit gives its own status, and death by a signal gives 128 plus the signal
	// number: SIGKILL is 9, so 137. In the scripts, $$ is the shell's own process id.
	const Case_t cases[] = {
	    {"exit 0", 0},
	    {"exit 3", 3},
	    {"exit 255", 255},
	    {"kill -KILL $$", 128 + SIGKILL},
	    {"kill -TERM $$", 128 + SIGTERM},
	    {"kill -SEGV $$", 128 + SIGSEGV},
	};
	for (const Case_t& c : cases)
	{
		RunResult_t result = RunArgv({"/bin/sh", "-c", c.script});
		EXPECT_TRUE(result.m_bStarted) << c.script;
		EXPECT_EQ(result.m_nExitCode, c.expected) << c.script;
	}

	RunResult_t missing = RunArgv({"quarn-no-such-program-here"});
	EXPECT_FALSE(missing.m_bStarted);
	// The -99 set beforehand has been replaced, so a failed start also reports a code.
	EXPECT_EQ(missing.m_nExitCode, -1);
	EXPECT_TRUE(missing.m_Output.empty());

	// The program exists here; the missing working folder alone stops the start.
	RunResult_t notAFolder = RunArgv({"true"}, "/no/such/folder/anywhere");
	EXPECT_FALSE(notAFolder.m_bStarted);
	EXPECT_EQ(notAFolder.m_nExitCode, -1);

	int exitCode = -99;
	// A list whose first entry is null names no program and is refused, as is a null list.
	const char* empty[] = {nullptr};
	EXPECT_FALSE(ProcessUtils()->RunProcess(empty, nullptr, nullptr, &exitCode));
	EXPECT_EQ(exitCode, -1);
	EXPECT_FALSE(ProcessUtils()->RunProcessToString(nullptr, nullptr, nullptr, &exitCode));
}

TEST(RunProcess, PassesArgumentsUntouched)
{
	// printf gets a backslash and an n, which it turns into a line end itself, and it repeats the
	// format for each argument. The star and $HOME come back as written because no shell sees
	// them, and the empty argument still counts, giving "[]".
	RunResult_t result = RunArgv({"printf", "[%s]\\n", "a b", "*", "$HOME", "'q'", "x;y", ""});
	ASSERT_TRUE(result.m_bStarted);
	EXPECT_EQ(result.m_nExitCode, 0);
	EXPECT_EQ(result.m_Output, "[a b]\n[*]\n[$HOME]\n['q']\n[x;y]\n[]\n");
}

TEST(RunProcess, RunsInTheWorkingFolderWithStdinAtEndOfFile)
{
	// Must be a writable array, as mkdtemp puts the chosen name over the X's.
	char folder[] = "/tmp/plinth0_process_XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	char resolved[PATH_MAX];
	// The temporary folder may lie behind a link; pwd -P prints the path with links resolved, so
	// the expected path is resolved too.
	ASSERT_NE(realpath(folder, resolved), nullptr);
	RunResult_t pwd = RunArgv({"pwd", "-P"}, folder);
	EXPECT_EQ(pwd.m_Output, std::string(resolved) + "\n");
	rmdir(folder);

	// With stdin on /dev/null, cat ends at once instead of waiting for input.
	RunResult_t cat = RunArgv({"cat"});
	EXPECT_TRUE(cat.m_bStarted);
	EXPECT_EQ(cat.m_nExitCode, 0);
	EXPECT_TRUE(cat.m_Output.empty());
}

TEST(StartProcess, WaitsWithATimeoutAndReadsOutput)
{
	const char* argv[] = {"sleep", "30", nullptr};
	IProcess* process = ProcessUtils()->StartProcess(argv, 0, nullptr);
	ASSERT_NE(process, nullptr);
	// A timeout of 0 only asks whether the child has ended, and -1 further down waits without
	// limit.
	EXPECT_FALSE(process->WaitForExit(0));
	EXPECT_FALSE(process->WaitForExit(20));
	EXPECT_FALSE(process->HasExited());
	// While the child runs there is no exit code, and -1 stands for that.
	EXPECT_EQ(process->GetExitCode(), -1);
	kill(process->GetProcessId(), SIGTERM);
	EXPECT_TRUE(process->WaitForExit(-1));
	EXPECT_EQ(process->GetExitCode(), 128 + SIGTERM);
	process->Release();

	const char* echo[] = {"/bin/sh", "-c", "echo one; echo two >&2", nullptr};
	process = ProcessUtils()->StartProcess(echo, 0, nullptr);
	ASSERT_NE(process, nullptr);
	EXPECT_TRUE(process->WaitForExit(-1));
	std::string output;
	process->ReadOutput(output);
	EXPECT_EQ(output, "one\ntwo\n");
	process->ReadOutput(output); // already taken
	// A read appends what is new and takes it from the process, so the second one adds nothing and
	// leaves the string alone.
	EXPECT_EQ(output, "one\ntwo\n");
	EXPECT_EQ(process->GetExitCode(), 0);
	process->Release();
}

TEST(StartProcess, ABackgroundChildHoldingThePipeDoesNotBlockTheWait)
{
	// The shell exits at once while its background child keeps the output pipe open.
	RunResult_t result = RunArgv({"/bin/sh", "-c", "echo started; sleep 30 & exit 5"});
	ASSERT_TRUE(result.m_bStarted);
	EXPECT_EQ(result.m_nExitCode, 5);
	// The background sleep inherits the pipe, so its end of file is 30 seconds away. The wait has
	// to follow the shell's own exit and still deliver what was already written.
	EXPECT_EQ(result.m_Output, "started\n");
}

TEST(StartProcess, DetachedProgramsAreNotCapturedAndOutliveRelease)
{
	const char* echo[] = {"/bin/sh", "-c", "echo hidden; exit 2", nullptr};
	IProcess* process = ProcessUtils()->StartProcess(echo, PROCESS_START_DETACHED, nullptr);
	ASSERT_NE(process, nullptr);
	EXPECT_TRUE(process->WaitForExit(-1));
	// Detaching drops the output but not the exit code.
	EXPECT_EQ(process->GetExitCode(), 2);
	std::string output;
	process->ReadOutput(output);
	EXPECT_TRUE(output.empty());
	process->Release();

	const char* sleeper[] = {"sleep", "30", nullptr};
	process = ProcessUtils()->StartProcess(sleeper, 0x28, nullptr); // other bits are accepted
	ASSERT_NE(process, nullptr);
	// Taken before Release, after which the process object must not be used.
	pid_t pid = process->GetProcessId();
	process->Release();
	// Signal 0 is not delivered; it only checks that the process id exists.
	EXPECT_EQ(kill(pid, 0), 0); // still running
	// Ends the sleeper, which would otherwise run on after the test.
	kill(pid, SIGKILL);
}

TEST(StartProcess, MissingProgramGivesNull)
{
	const char* argv[] = {"quarn-no-such-program-here", nullptr};
	EXPECT_EQ(ProcessUtils()->StartProcess(argv, 0, nullptr), nullptr);
	EXPECT_EQ(ProcessUtils()->StartProcess(argv, PROCESS_START_DETACHED, nullptr), nullptr);
}

TEST(RunProcess, AppendsOutputToABuffer)
{
	CUtlBuffer buffer;
	buffer.Put("head:", 5);
	const char* argv[] = {"/bin/sh", "-c", "printf 'a\\0b'; printf err >&2; exit 6", nullptr};
	int exitCode = -99;
	ASSERT_TRUE(ProcessUtils()->RunProcess(argv, nullptr, &buffer, &exitCode));
	EXPECT_EQ(exitCode, 6);
	// Output goes after what the buffer holds: 5 bytes of "head:", 3 of a, zero, b and 3 of "err"
	// make 11. Fatal, since the next line reads that many bytes.
	ASSERT_EQ(buffer.TellPut(), 11);
	// Both strings are given a length because the zero byte would otherwise end them after
	// "head:a".
	EXPECT_EQ(std::string(static_cast<const char*>(buffer.Base()), 11), std::string("head:a\0berr", 11));

	// Without an output buffer the program still runs to its end.
	const char* quiet[] = {"/bin/sh", "-c", "echo ignored; exit 9", nullptr};
	ASSERT_TRUE(ProcessUtils()->RunProcess(quiet, nullptr, nullptr, &exitCode));
	EXPECT_EQ(exitCode, 9);

	const char* echo[] = {"/bin/sh", "-c", "echo buffered", nullptr};
	IProcess* process = ProcessUtils()->StartProcess(echo, 0, nullptr);
	ASSERT_NE(process, nullptr);
	ASSERT_TRUE(process->WaitForExit(-1));
	CUtlBuffer fromProcess;
	process->ReadOutput(fromProcess);
	process->Release();
	ASSERT_EQ(fromProcess.TellPut(), 9);
	EXPECT_EQ(std::string(static_cast<const char*>(fromProcess.Base()), 9), "buffered\n");
}
