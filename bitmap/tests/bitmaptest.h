// Helpers of the bitmap tests: captured warnings and scratch files.
#pragma once

#include <logtestsupport/logcapture.h>
#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Collects every message logged while it lives.
using CCapturedLog = testsupport::CLogCapture;

// A scratch folder removed at the end of the test, holding files as byte vectors.
class CScratchDir
{
public:
	std::string File(const std::string& name) const { return m_Folder.Path(name); }
	std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) const
	{
		return m_Folder.Write(name, std::string(bytes.begin(), bytes.end()));
	}
	std::vector<unsigned char> Read(const std::string& name) const
	{
		const std::string bytes = m_Folder.Read(name);
		return std::vector<unsigned char>(bytes.begin(), bytes.end());
	}

private:
	testsupport::CScratchFolder m_Folder{"bitmap_test"};
};
