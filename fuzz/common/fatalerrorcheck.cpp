// Run by the fuzz build once built: there a fatal error must report its message and then end the process through
// abort(). libFuzzer catches that signal and writes the input that caused it; a plain exit would lose it.
#include <plinth0/platform.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

int main()
{
	int pipeEnds[2];
	if (pipe(pipeEnds) != 0)
		return 1;
	const pid_t child = fork();
	if (child < 0)
		return 1;
	if (child == 0)
	{
		close(pipeEnds[0]);
		dup2(pipeEnds[1], STDERR_FILENO);
		Plat_FatalError("fatal error check %d\n", 7);
	}
	close(pipeEnds[1]);
	std::string written;
	char buffer[512];
	for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;)
		written.append(buffer, size_t(n));
	close(pipeEnds[0]);
	int status = 0;
	if (waitpid(child, &status, 0) != child)
		return 1;
	const bool aborted = WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT;
	const bool reported = written.find("fatal error check 7") != std::string::npos;
	if (aborted && reported)
		return 0;
	std::fprintf(stderr, "fatalerrorcheck: a fatal error %s and %s\n",
		reported ? "reported its message" : "did not report its message",
		aborted ? "ended through abort()"
				: (WIFEXITED(status) ? "ended with an exit code, not through abort()" : "ended by another signal"));
	return 1;
}
