// What the map converter's fuzz targets share: a scratch folder of the fuzzing process, files written into it, and a
// quiet start of the file-system module.
#pragma once

#include "common/fuzzfilesystem.h"

#include <plinth0/logging.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <unistd.h>

// "/tmp/quarn_fuzz_<target>_<process id>" with the given subfolders, made on the first call; a folder that cannot be
// made ends the process, as every input would fail the same way.
inline std::string ZmfFuzzScratchFolder(const char* target, std::initializer_list<const char*> subfolders = {})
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

inline void ZmfFuzzWriteFile(const std::string& path, const void* data, size_t size)
{
	if (FILE* file = std::fopen(path.c_str(), "wb"))
	{
		std::fwrite(data, 1, size, file);
		std::fclose(file);
	}
}

// The file-system module with the console quiet (the warnings of odd inputs are expected); false when the module does
// not load.
inline bool ZmfFuzzStartQuiet(const char* binDir)
{
	LoggingSystem_PushLoggingState(false, true);
	return StartFuzzFileSystem(binDir);
}
