// Scratch folders of a fuzzing process and the files fuzz targets write into them and read back. The folders sit
// under $TMPDIR (else /tmp), have names no other process can take, and go with everything in them when the process
// ends, however it ends: libFuzzer leaves through _Exit, past every exit handler, on a per-input time limit, an
// interrupt or termination (the end of a timed run under `timeout`), a memory limit and a crash. The reproducer it
// writes is what re-creates an input's scratch state.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// $TMPDIR when it is set and not empty, else "/tmp"; without a trailing separator.
inline std::string FuzzTempRoot()
{
	const char* env = std::getenv("TMPDIR");
	std::string root = env && *env ? env : "/tmp";
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	return root;
}

// Starts a small shell that removes folder once this process has ended. It waits on a pipe whose only writer is this
// process: the exit handler writes a line once it has removed the folder itself, and any other end (_Exit, a signal)
// closes the pipe with nothing written, which makes the shell remove the folder. The shell has a session of its own,
// so an interrupt aimed at the fuzzing process's group does not end it first. -1 when it cannot be started (the
// folder then goes only with a normal exit).
inline int FuzzStartFolderRemover(const std::string& folder)
{
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0)
		return -1;
	// Everything the child needs is ready before the fork: between fork and exec it may only make plain system calls.
	const char* const argv[] = {"/bin/sh", "-c", "read -r done || rm -rf -- \"$1\"", "quarn_fuzz_remover",
	                            folder.c_str(), nullptr};
	const pid_t pid = ::fork();
	if (pid == 0)
	{
		::setsid();
		::dup2(fds[0], STDIN_FILENO);
		const int null = ::open("/dev/null", O_WRONLY);
		if (null >= 0)
		{
			::dup2(null, STDOUT_FILENO);
			::dup2(null, STDERR_FILENO);
		}
		::execv(argv[0], const_cast<char* const*>(argv));
		::_exit(127);
	}
	::close(fds[0]);
	if (pid < 0)
	{
		::close(fds[1]);
		return -1;
	}
	return fds[1];
}

// A new folder "<temporary root>/quarn_fuzz_<what>_XXXXXX", removed when the process ends. A folder that cannot be
// made ends the process, as every input would fail the same way.
inline std::string FuzzMakeTempFolder(const char* what)
{
	struct Folder_t
	{
		std::string m_Path;
		int m_nRemoverFd;
	};
	// Never destroyed: the exit handler below may run after the destructors of other statics.
	static std::vector<Folder_t>* s_pFolders = [] {
		auto* folders = new std::vector<Folder_t>;
		std::atexit([] {
			for (const Folder_t& folder : *s_pFolders)
			{
				std::error_code ignored;
				std::filesystem::remove_all(folder.m_Path, ignored);
				if (folder.m_nRemoverFd >= 0 && ::write(folder.m_nRemoverFd, "\n", 1) == 1)
					::close(folder.m_nRemoverFd);
			}
		});
		return folders;
	}();
	std::string pattern = FuzzTempRoot() + "/quarn_fuzz_" + what + "_XXXXXX";
	std::error_code error;
	std::filesystem::create_directories(FuzzTempRoot(), error);
	if (!::mkdtemp(pattern.data()))
		std::abort();
	s_pFolders->push_back({pattern, FuzzStartFolderRemover(pattern)});
	return pattern;
}

// The scratch folder of a target (made on the first call of the process) with the given subfolders, made on each
// call (cheap when they exist).
inline std::string FuzzScratchFolder(const char* target, std::initializer_list<const char*> subfolders = {})
{
	static std::map<std::string, std::string>* s_pByTarget = new std::map<std::string, std::string>;
	auto it = s_pByTarget->find(target);
	if (it == s_pByTarget->end())
		it = s_pByTarget->emplace(target, FuzzMakeTempFolder(target)).first;
	const std::string& folder = it->second;
	for (const char* sub : subfolders)
	{
		std::error_code error;
		std::filesystem::create_directories(folder + "/" + sub, error);
		if (error)
			std::abort();
	}
	return folder;
}

inline void FuzzWriteFile(const std::string& path, const void* data, size_t size)
{
	if (FILE* file = std::fopen(path.c_str(), "wb"))
	{
		std::fwrite(data, 1, size, file);
		std::fclose(file);
	}
}

// The whole file, or "" when it cannot be read.
inline std::string FuzzReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}
