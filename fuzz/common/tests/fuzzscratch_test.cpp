// The scratch folders of a fuzzing process go when the process ends, also when it ends the way libFuzzer ends it on
// a time limit or an interrupt: past every exit handler.
#include "fuzzscratch.h"

#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
enum End_t
{
	END_EXIT,   // a normal end: the exit handlers run
	END__EXIT,  // libFuzzer's end on its limits and on interrupts
	END_SIGKILL // no chance to do anything
};

// Runs a child that makes a scratch folder below root and ends as asked; returns the folder's path once the child and
// everything it started have ended. This process adopts the child's orphans for that long, so that it can wait for
// them instead of for a time.
std::string FolderOfAnEndedProcess(const std::string& root, End_t end)
{
	int fds[2];
	// Not handed on to the remover the child starts.
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return "";
	::prctl(PR_SET_CHILD_SUBREAPER, 1);
	const pid_t child = ::fork();
	if (child == 0)
	{
		::close(fds[0]);
		::setenv("TMPDIR", root.c_str(), 1);
		const std::string folder = FuzzScratchFolder("probe", {"inner/deeper"});
		FuzzWriteFile(folder + "/inner/deeper/file.bin", "bytes", 5);
		const bool written = ::write(fds[1], folder.data(), folder.size()) == ssize_t(folder.size());
		::close(fds[1]);
		if (!written)
			::_exit(2);
		if (end == END_EXIT)
			std::exit(0);
		if (end == END_SIGKILL)
			::raise(SIGKILL);
		::_exit(0);
	}
	::close(fds[1]);
	std::string folder;
	char chunk[256];
	for (ssize_t n; (n = ::read(fds[0], chunk, sizeof(chunk))) > 0;)
		folder.append(chunk, size_t(n));
	::close(fds[0]);
	int status = 0;
	::waitpid(child, &status, 0);
	// The child's remover, adopted here once the child is gone.
	while (::waitpid(-1, &status, 0) > 0)
	{
	}
	::prctl(PR_SET_CHILD_SUBREAPER, 0);
	return folder;
}
} // namespace

TEST(FuzzScratch, FoldersGoHoweverTheProcessEnds)
{
	testsupport::CScratchFolder root("fuzzscratch");
	for (const End_t end : {END_EXIT, END__EXIT, END_SIGKILL})
	{
		const std::string folder = FolderOfAnEndedProcess(root.Root(), end);
		ASSERT_EQ(folder.rfind(root.Root() + "/quarn_fuzz_probe_", 0), 0u) << end << ": " << folder;
		EXPECT_FALSE(std::filesystem::exists(folder)) << end;
	}
	// Nothing else was left beside them.
	EXPECT_TRUE(std::filesystem::is_empty(root.Root()));
}
