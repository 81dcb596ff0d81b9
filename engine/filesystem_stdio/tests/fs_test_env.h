// The loaded module and a scratch tree per test; fixtures are built with plain OS calls, never through the module.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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
	std::string out;
	const int fd = ::open(path.c_str(), O_RDONLY);
	if (fd < 0)
		return "<missing>";
	char chunk[4096];
	ssize_t n;
	while ((n = ::read(fd, chunk, sizeof(chunk))) > 0)
		out.append(chunk, std::size_t(n));
	::close(fd);
	return out;
}

inline bool PathExists(const std::string& path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

// Collects what Warning and friends report while it is registered.
struct WarningCapture final : ILoggingListener
{
	WarningCapture() { LoggingSystem_RegisterLoggingListener(this); }
	~WarningCapture() { LoggingSystem_UnregisterLoggingListener(this); }
	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	std::string m_Text;
};

class FileSystemTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pFs = FileSystem();
		ASSERT_NE(m_pFs, nullptr) << "libfilesystem_stdio.so did not load";
		std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
		pattern += "/fs_test_XXXXXX";
		std::vector<char> buffer(pattern.begin(), pattern.end());
		buffer.push_back(0);
		ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
		m_Root = buffer.data();
	}

	void TearDown() override
	{
		for (const auto& [folder, id] : m_Added)
			m_pFs->RemoveSearchPath(folder.c_str(), id.c_str());
		std::error_code ignored;
		std::filesystem::remove_all(m_Root, ignored);
	}

	// root + "/" + relative.
	std::string P(const std::string& relative) const { return m_Root + "/" + relative; }

	void MakeDir(const std::string& relative)
	{
		std::string path = m_Root;
		std::size_t start = 0;
		while (start < relative.size())
		{
			std::size_t end = relative.find('/', start);
			if (end == std::string::npos)
				end = relative.size();
			path += "/" + relative.substr(start, end - start);
			::mkdir(path.c_str(), 0777);
			start = end + 1;
		}
	}

	// Writes a file (making its folders) under the root.
	void MakeFile(const std::string& relative, const std::string& content)
	{
		const std::size_t slash = relative.rfind('/');
		if (slash != std::string::npos)
			MakeDir(relative.substr(0, slash));
		const int fd = ::open(P(relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
		ASSERT_GE(fd, 0) << relative;
		ASSERT_EQ(::write(fd, content.data(), content.size()), ssize_t(content.size()));
		::close(fd);
	}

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
	std::string m_Root;
	std::vector<std::pair<std::string, std::string>> m_Added;
};
} // namespace fstest
