// Scratch folders of a fuzzing process and the files fuzz targets write into them and read back. The folders sit
// under $TMPDIR (else /tmp), have names no other process can take, and go with everything in them when the process
// ends normally (a crash keeps them, beside its reproducer).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

// $TMPDIR when it is set and not empty, else "/tmp"; without a trailing separator.
inline std::string FuzzTempRoot()
{
	const char* env = std::getenv("TMPDIR");
	std::string root = env && *env ? env : "/tmp";
	while (root.size() > 1 && root.back() == '/')
		root.pop_back();
	return root;
}

// A new folder "<temporary root>/quarn_fuzz_<what>_XXXXXX", removed at exit. A folder that cannot be made ends the
// process, as every input would fail the same way.
inline std::string FuzzMakeTempFolder(const char* what)
{
	// Never destroyed: the exit handler below may run after the destructors of other statics.
	static std::vector<std::string>* s_pFolders = [] {
		auto* folders = new std::vector<std::string>;
		std::atexit([] {
			for (const std::string& folder : *s_pFolders)
			{
				std::error_code ignored;
				std::filesystem::remove_all(folder, ignored);
			}
		});
		return folders;
	}();
	std::string pattern = FuzzTempRoot() + "/quarn_fuzz_" + what + "_XXXXXX";
	std::error_code error;
	std::filesystem::create_directories(FuzzTempRoot(), error);
	if (!::mkdtemp(pattern.data()))
		std::abort();
	s_pFolders->push_back(pattern);
	return pattern;
}

// The scratch folder of a target (made on the first call of the process) with the given subfolders, made on each
// call (cheap when they exist).
inline std::string FuzzScratchFolder(const char* target, std::initializer_list<const char*> subfolders = {})
{
	static std::map<std::string, std::string>* s_pByTarget = new std::map<std::string, std::string>;
	auto it = s_pByTarget->find(target);
	if (it == s_pByTarget->end())
		it = s_pByTarget->emplace(target, FuzzMakeTempFolder(target)).first;
	const std::string& folder = it->second;
	for (const char* sub : subfolders)
	{
		std::error_code error;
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
