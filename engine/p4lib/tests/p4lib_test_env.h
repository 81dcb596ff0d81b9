// The module loaded for each test, and a scratch depot root per test; fixtures are written with plain OS calls.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <p4lib/ip4.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

namespace p4test
{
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

inline std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::size_t start = 0;
	while (start < text.size())
	{
		std::size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return lines;
}

// Collects what Warning and friends report while it is registered.
struct WarningCapture final : ILoggingListener
{
	WarningCapture() { LoggingSystem_RegisterLoggingListener(this); }
	~WarningCapture() { LoggingSystem_UnregisterLoggingListener(this); }
	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	std::string m_Text;
};

// Every file-opened callback, as "action count path".
struct OpenedLog
{
	static void Callback(const char* action, int count, const char* const* paths, void* userData)
	{
		auto* self = static_cast<OpenedLog*>(userData);
		std::string line = std::string(action) + " " + std::to_string(count);
		for (int i = 0; i < count; ++i)
			line += std::string(" ") + paths[i];
		self->m_Events.push_back(line);
	}
	std::vector<std::string> m_Events;
};

class P4Test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		LoadModule();
		std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
		pattern += "/p4lib_test_XXXXXX";
		std::vector<char> buffer(pattern.begin(), pattern.end());
		buffer.push_back(0);
		ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
		m_Root = buffer.data();
	}

	void TearDown() override
	{
		UnloadModule();
		std::error_code ignored;
		std::filesystem::remove_all(m_Root, ignored);
	}

	void LoadModule()
	{
		int error = 0;
		m_Module = Plat_LoadModule("p4lib", &error);
		ASSERT_NE(m_Module, nullptr) << "libp4lib.so did not load";
		CreateInterfaceFn factory = Plat_GetModuleInterfaceFactory(m_Module);
		ASSERT_NE(factory, nullptr);
		m_pP4 = static_cast<IP4*>(factory(P4_INTERFACE_VERSION, nullptr));
		ASSERT_NE(m_pP4, nullptr);
	}

	void UnloadModule()
	{
		if (m_pP4)
		{
			m_pP4->SetLocalDepotRoot(nullptr);
			m_pP4->SetFileOpenedCallback(nullptr, nullptr);
			m_pP4->SetChangelistDescription("");
		}
		m_pP4 = nullptr;
		if (m_Module)
			Plat_UnloadModule(m_Module);
		m_Module = nullptr;
	}

	// root + "/" + relative.
	std::string P(const std::string& relative) const { return m_Root + "/" + relative; }
	std::string RecordPath() const { return P(".depot_local.txt"); }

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

	// Writes the record and selects the depot.
	void OpenDepot(const std::string& record)
	{
		MakeFile(".depot_local.txt", record);
		ASSERT_TRUE(m_pP4->SetLocalDepotRoot(m_Root.c_str()));
		ASSERT_TRUE(m_pP4->IsActive());
	}

	PlatModule_t m_Module = nullptr;
	IP4* m_pP4 = nullptr;
	std::string m_Root;
};
} // namespace p4test
