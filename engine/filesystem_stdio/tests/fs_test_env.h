// The loaded module and a scratch tree per test; fixtures are built with plain OS calls, never through the module.
#pragma once

#include <gtest/gtest.h>

#include <logtestsupport/logcapture.h>
#include <testsupport/filebytes.h>
#include <testsupport/scratchfolder.h>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>

namespace fstest
{
// The module, loaded once for the whole run, with g_pFullFileSystem pointing at it.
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

inline std::string ReadAllText(const std::string& path)
{
	return testsupport::ReadFileBytes(path, "<missing>");
}

using testsupport::PathExists;

// Collects what Warning and friends report while it is registered.
struct WarningCapture final : testsupport::CLogCapture
{
	WarningCapture() : CLogCapture(testsupport::LogCaptureMode_t::Alongside) {}
};

class FileSystemTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pFs = FileSystem();
		ASSERT_NE(m_pFs, nullptr) << "libfilesystem_stdio.so did not load";
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("fs_test");
		m_Root = m_pScratch->Root();
		ASSERT_FALSE(m_Root.empty());
	}

	void TearDown() override
	{
		for (const auto& [folder, id] : m_Added)
			m_pFs->RemoveSearchPath(folder.c_str(), id.c_str());
		m_pScratch.reset();
	}

	// root + "/" + relative.
	std::string P(const std::string& relative) const { return m_Root + "/" + relative; }

	void MakeDir(const std::string& relative) { m_pScratch->MakeDir(relative); }

	// Writes a file (making its folders) under the root.
	void MakeFile(const std::string& relative, const std::string& content) { m_pScratch->Write(relative, content); }

	void AddPath(const std::string& folder, const char* id, SearchPathAdd_t where = PATH_ADD_TO_TAIL)
	{
		m_pFs->AddSearchPath(folder.c_str(), id, where);
		m_Added.emplace_back(folder, id);
	}

	std::string SearchPath(const char* id)
	{
		CBufferString out;
		m_pFs->GetSearchPath(id, false, &out, -1);
		return out.Get();
	}

	IFileSystem* m_pFs = nullptr;
	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Root;
	std::vector<std::pair<std::string, std::string>> m_Added;
};

// One name a find gave, and whether it is a folder.
struct FoundEntry_t
{
	std::string m_Name;
	bool m_bDirectory;
	bool operator==(const FoundEntry_t& o) const { return m_Name == o.m_Name && m_bDirectory == o.m_bDirectory; }
};

inline std::ostream& operator<<(std::ostream& os, const FoundEntry_t& e)
{
	return os << e.m_Name << (e.m_bDirectory ? "/" : "");
}

// A find walked name by name; a find that gives nothing leaves no handle open.
inline std::vector<FoundEntry_t> WalkFind(IFileSystem* fs, const char* wildcard, const char* pathID)
{
	std::vector<FoundEntry_t> out;
	FileFindHandle_t handle = 12345;
	for (const char* name = fs->FindFirstEx(wildcard, pathID, &handle); name; name = fs->FindNext(handle))
		out.push_back({name, fs->FindIsDirectory(handle)});
	if (out.empty())
	{
		EXPECT_EQ(handle, FILESYSTEM_INVALID_FIND_HANDLE);
	}
	fs->FindClose(handle);
	return out;
}
} // namespace fstest
