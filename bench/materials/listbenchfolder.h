// The folder a material-list benchmark keeps its list file in: made under the benchmarks' temporary folder, mounted
// under one search-path id, and the list file written there as a run's list would be.
#pragma once

#include "../common/benchtempdir.h"

#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <filesystem>
#include <fstream>
#include <string>

// Makes <temp>/<stem>/<subFolder> and mounts it as pathId; the folder, or "" when no file system loads.
inline std::string MountListBenchFolder(const char* stem, const char* subFolder, const char* pathId)
{
	const std::string root = MakeBenchTempDir(stem);
	const std::string folder = root + "/" + subFolder;
	std::filesystem::create_directories(folder);
	g_pFullFileSystem =
	    static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
		return std::string();
	g_pFullFileSystem->AddSearchPath(folder.c_str(), pathId);
	return folder;
}

// A KeyValues list file: rootName, then one line(i) for each of count entries.
template <typename LineFn>
void WriteListBenchFile(const std::string& path, const char* rootName, int count, LineFn line)
{
	std::ofstream out(path, std::ios::trunc);
	out << "\"" << rootName << "\"\n{\n";
	for (int i = 0; i < count; ++i)
		out << "\t" << line(i) << "\n";
	out << "}\n";
}

// Keeps the log quiet while a list benchmark's tree lives (the list readers report what they read); does nothing
// when the tree could not be made.
class CListBenchQuietLog
{
public:
	explicit CListBenchQuietLog(bool engage) : m_bEngaged(engage)
	{
		if (!m_bEngaged)
			return;
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(&m_Quiet);
	}
	~CListBenchQuietLog()
	{
		if (m_bEngaged)
			LoggingSystem_PopLoggingState(false);
	}
	CListBenchQuietLog(const CListBenchQuietLog&) = delete;
	CListBenchQuietLog& operator=(const CListBenchQuietLog&) = delete;

private:
	class CQuietListener final : public ILoggingListener
	{
	public:
		void Log(const LoggingContext_t*, const char*) override {}
	};
	CQuietListener m_Quiet;
	bool m_bEngaged;
};
