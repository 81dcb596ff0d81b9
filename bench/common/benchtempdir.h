// Private folders for a benchmark program's files: made under $TMPDIR (or /tmp when it is unset or empty) and removed
// with everything in them when the program ends, whichever cases a filter ran and in whatever order.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline std::string BenchTempRoot()
{
	const char* dir = std::getenv("TMPDIR");
	return dir && *dir ? dir : "/tmp";
}

// A fresh folder "<root>/<stem>_XXXXXX"; empty when it cannot be made.
inline std::string MakeBenchTempDir(const char* stem)
{
	// Built by the first call, so it is torn down after every fixture that made its folder through here.
	struct Registry
	{
		std::vector<std::string> m_Dirs;
		~Registry()
		{
			for (const std::string& dir : m_Dirs)
			{
				std::error_code ec;
				std::filesystem::remove_all(dir, ec);
			}
		}
	};
	static Registry s_Registry;
	std::string pattern = BenchTempRoot() + "/" + stem + "_XXXXXX";
	if (!::mkdtemp(pattern.data()))
		return {};
	s_Registry.m_Dirs.push_back(pattern);
	return pattern;
}
