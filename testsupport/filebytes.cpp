/*
 * Reads and writes whole files in binary mode, so that line ends and zero bytes stay as they are.
 * Failures come back as return values.
 */
#include <testsupport/filebytes.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace testsupport
{
std::string ReadFileBytes(const std::string& path, const std::string& ifMissing)
{
	std::ifstream in(path, std::ios::binary);
	// An empty file opens and gives an empty string; ifMissing is returned when the open fails.
	if (!in)
		return ifMissing;
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::string& path, const std::string& bytes)
{
	const std::filesystem::path target(path);
	std::error_code error;
	// The error is not looked at, because a missing folder makes the open below fail.
	if (target.has_parent_path())
		std::filesystem::create_directories(target.parent_path(), error);
	std::ofstream out(target, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), std::streamsize(bytes.size()));
	// Closing flushes the last bytes, so a failure there is still seen by the result.
	out.close();
	return bool(out);
}

bool PathExists(const std::string& path)
{
	// A dangling link still counts: the tests ask whether something was left at the path.
	std::error_code error;
	return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}
} // namespace testsupport
