// Whole files read and written in binary, for tests that check bytes on disk.
#pragma once

#include <string>

namespace testsupport
{
// Every byte of the file at path; ifMissing when it cannot be opened.
std::string ReadFileBytes(const std::string& path, const std::string& ifMissing = "");

// Writes bytes to path (making its folders first); false when the file cannot be written in full.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

bool PathExists(const std::string& path);
} // namespace testsupport
