#include <testsupport/scratchfolder.h>

#include <testsupport/filebytes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace testsupport
{
CScratchFolder::CScratchFolder(const std::string& prefix)
{
	const char* tmp = std::getenv("TMPDIR");
	std::string pattern = (tmp && *tmp) ? tmp : "/tmp";
	pattern += "/" + prefix + "_XXXXXX";
	std::vector<char> buffer(pattern.begin(), pattern.end());
	buffer.push_back('\0');
	const char* made = mkdtemp(buffer.data());
	EXPECT_NE(made, nullptr) << "cannot make a scratch folder from " << pattern;
	m_Root = made ? made : "";
}

CScratchFolder::~CScratchFolder()
{
	if (m_Root.empty())
		return;
	std::error_code error;
	std::filesystem::remove_all(m_Root, error);
}

std::string CScratchFolder::Write(const std::string& relative, const std::string& bytes) const
{
	const std::string path = Path(relative);
	EXPECT_TRUE(WriteFileBytes(path, bytes)) << "cannot write " << path;
	return path;
}

std::string CScratchFolder::Read(const std::string& relative, const std::string& ifMissing) const
{
	return ReadFileBytes(Path(relative), ifMissing);
}

void CScratchFolder::MakeDir(const std::string& relative) const
{
	std::error_code error;
	std::filesystem::create_directories(Path(relative), error);
}

bool CScratchFolder::Exists(const std::string& relative) const
{
	return PathExists(Path(relative));
}
} // namespace testsupport
