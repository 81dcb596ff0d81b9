// Shared helpers of the importer tests: a captured log, a scratch folder tree, the loaded file-system module, a
// thread pool of a given size and the built program.
#pragma once

#include <gtest/gtest.h>

#include <plinth0/color.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/threadpool.h>

#include <logtestsupport/logcapture.h>
#include <testsupport/filebytes.h>
#include <testsupport/scratchfolder.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace importtest
{
// Every message logged while it lives, with its severity and colour; nothing reaches the console meanwhile.
using CapturedLog = testsupport::CLogCapture;
using testsupport::LoggedLine_t;

// A path as the program shows it: '/' in place of every '\\'.
inline std::string Slashed(std::string path)
{
	for (char& c : path)
		if (c == '\\')
			c = '/';
	return path;
}

inline bool SameColor(const Color& a, const Color& b) { return a.GetRawColor() == b.GetRawColor(); }

// A fresh folder below the temporary folder, removed at the end.
using ScratchTree = testsupport::CScratchFolder;

inline std::string ReadText(const std::string& path)
{
	return testsupport::ReadFileBytes(path);
}

// The file-system module, loaded once, with g_pFullFileSystem pointing at it.
inline IFileSystem* FileSystem()
{
	static IFileSystem* s_pFileSystem = []
	{
		auto* fs = static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		g_pFullFileSystem = fs;
		return fs;
	}();
	return s_pFileSystem;
}

// The process pool replaced by one of a fixed worker count (0: every job inline) while it lives.
class CPoolOfWorkers
{
public:
	explicit CPoolOfWorkers(int workers) : m_pPool(CreateThreadPool(workers)), m_pReplaced(g_pThreadPool)
	{
		g_pThreadPool = m_pPool;
	}
	~CPoolOfWorkers()
	{
		g_pThreadPool = m_pReplaced;
		DestroyThreadPool(m_pPool);
	}
	CPoolOfWorkers(const CPoolOfWorkers&) = delete;
	CPoolOfWorkers& operator=(const CPoolOfWorkers&) = delete;

private:
	IThreadPool* m_pPool;
	IThreadPool* m_pReplaced;
};

struct ProgramRun_t
{
	int m_nExitCode = -1000;
	std::string m_Output;
};

// Runs the built importer with the test's own arguments (each single-quoted for the shell) and an optional
// environment prefix, capturing stdout and stderr together.
inline ProgramRun_t RunImporter(const std::vector<std::string>& args, const std::string& environment = "")
{
	std::string command = environment + " " + std::string(QUARN_BIN_DIR) + "/quarn1import";
	for (const std::string& arg : args)
	{
		command += " '";
		for (char c : arg)
			command += (c == '\'') ? std::string("'\\''") : std::string(1, c);
		command += "'";
	}
	command += " </dev/null 2>&1";
	ProgramRun_t run;
	FILE* pipe = popen(command.c_str(), "r");
	if (!pipe)
		return run;
	char chunk[4096];
	size_t n;
	while ((n = fread(chunk, 1, sizeof(chunk), pipe)) > 0)
		run.m_Output.append(chunk, n);
	const int status = pclose(pipe);
	run.m_nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1000;
	return run;
}
} // namespace importtest
