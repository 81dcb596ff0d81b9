#include <testsupport/scratchfolder.h>

#include <testsupport/filebytes.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace testsupport
{
CScratchFolder::CScratchFolder(const std::string& prefix)
{
	// The name's unique part is digits only: the importer's rules look for short runs of letters anywhere in a path,
	// and random letters in a folder above a test's tree could make one of them match now and then.
	static std::atomic<unsigned> s_nNext{0};
	const char* tmp = std::getenv("TMPDIR");
	const std::string base =
	    std::string((tmp && *tmp) ? tmp : "/tmp") + "/" + prefix + "_" + std::to_string(getpid()) + "_";
	for (int attempt = 0; attempt < 10000 && m_Root.empty(); ++attempt)
	{
		const std::string candidate = base + std::to_string(s_nNext.fetch_add(1));
		if (::mkdir(candidate.c_str(), 0700) == 0)
			m_Root = candidate;
		else if (errno != EEXIST)
			break;
	}
	EXPECT_FALSE(m_Root.empty()) << "cannot make a scratch folder from " << base;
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
