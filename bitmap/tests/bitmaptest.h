// Helpers of the bitmap tests: captured warnings and scratch files.
#pragma once

#include <plinth0/logging.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Collects every message logged while it lives.
class CCapturedLog : public ILoggingListener
{
public:
	CCapturedLog()
	{
		LoggingSystem_PushLoggingState(false, true);
		LoggingSystem_RegisterLoggingListener(this);
	}
	~CCapturedLog() { LoggingSystem_PopLoggingState(false); }
	void Log(const LoggingContext_t*, const char* message) override { m_Text += message; }
	bool Contains(const std::string& s) const { return m_Text.find(s) != std::string::npos; }
	std::string m_Text;
};

// A scratch folder removed at the end of the test.
class CScratchDir
{
public:
	CScratchDir()
	{
		const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
		m_Path = std::filesystem::temp_directory_path() /
				 ("bitmap_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
		std::filesystem::remove_all(m_Path);
		std::filesystem::create_directories(m_Path);
	}
	~CScratchDir() { std::filesystem::remove_all(m_Path); }
	std::string File(const std::string& name) const { return (m_Path / name).string(); }
	std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const
	{
		std::string path = File(name);
		FILE* fp = fopen(path.c_str(), "wb");
		if (fp)
		{
			fwrite(bytes.data(), 1, bytes.size(), fp);
			fclose(fp);
		}
		return path;
	}
	std::vector<unsigned char> Read(const std::string& name) const
	{
		std::vector<unsigned char> bytes;
		FILE* fp = fopen(File(name).c_str(), "rb");
		if (!fp)
			return bytes;
		int c;
		while ((c = fgetc(fp)) != EOF)
			bytes.push_back((unsigned char)c);
		fclose(fp);
		return bytes;
	}

private:
	std::filesystem::path m_Path;
};
