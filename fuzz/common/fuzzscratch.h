// A scratch folder of the fuzzing process and the files fuzz targets write into it and read back.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>

// "/tmp/quarn_fuzz_<target>_<process id>" with the given subfolders, made on each call (cheap when they exist); a
// folder that cannot be made ends the process, as every input would fail the same way.
inline std::string FuzzScratchFolder(const char* target, std::initializer_list<const char*> subfolders = {})
{
	const std::string folder = std::string("/tmp/quarn_fuzz_") + target + "_" + std::to_string(::getpid());
	std::error_code error;
	std::filesystem::create_directories(folder, error);
	if (error)
		std::abort();
	for (const char* sub : subfolders)
	{
		std::filesystem::create_directories(folder + "/" + sub, error);
		if (error)
			std::abort();
	}
	return folder;
}

inline void FuzzWriteFile(const std::string& path, const void* data, size_t size)
{
	if (FILE* file = std::fopen(path.c_str(), "wb"))
	{
		std::fwrite(data, 1, size, file);
		std::fclose(file);
	}
}

// The whole file, or "" when it cannot be read.
inline std::string FuzzReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}
