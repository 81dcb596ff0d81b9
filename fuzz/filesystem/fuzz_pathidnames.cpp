// Names given with a path id, as imported files hand them on: whatever the names, the reads, writes, renames,
// removals and folder calls of the file system change nothing outside the search path's folder (a file beside
// the folder keeps its bytes, and no new entry appears outside it).
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"

#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/utlbuffer.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace
{
constexpr const char* kPathId = "FUZZBOX";
constexpr const char* kSentinelText = "kept";

std::string ReadWhole(const std::filesystem::path& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bReady = (LoggingSystem_PushLoggingState(false, true), StartFuzzFileSystem(QUARN_BIN_DIR));
	if (!s_bReady || size > 4096)
		return 0;
	namespace fs = std::filesystem;
	static const std::string s_Root = FuzzScratchFolder("pathidnames");
	// root/box/inside is the search path's folder; root/box/sentinel and root/beside lie outside it.
	static const std::string s_Inside = s_Root + "/box/inside/";
	static const bool s_bMounted = (fs::create_directories(s_Inside), g_pFullFileSystem->AddSearchPath(
		s_Inside.c_str(), kPathId), true);
	(void)s_bMounted;
	const fs::path sentinel = fs::path(s_Root) / "box" / "sentinel.txt";
	std::error_code error;
	fs::remove_all(s_Inside, error);
	fs::remove_all(fs::path(s_Root) / "beside", error);
	fs::create_directories(s_Inside + "sub/deeper", error);
	std::ofstream(s_Inside + "sub/file.txt") << "inside";
	std::ofstream(sentinel) << kSentinelText;

	// The input: an operation byte, then a name up to the next line feed.
	std::vector<std::string> names;
	std::vector<uint8_t> ops;
	for (size_t i = 0; i < size;)
	{
		const uint8_t op = data[i++];
		std::string name;
		while (i < size && data[i] != '\n')
		{
			const uint8_t c = data[i++];
			name += c ? char(c) : '_';
		}
		++i;
		// Absolute names are opened as given (that is their job): they would reach the whole machine.
		if (Z_IsAbsolutePath(name.c_str()) || name[0] == '/' || name[0] == '\\')
			continue;
		ops.push_back(op);
		names.push_back(name);
	}
	for (size_t k = 0; k < ops.size(); ++k)
	{
		const char* name = names[k].c_str();
		const char* other = names[(k + 1) % names.size()].c_str();
		CUtlBuffer buffer;
		switch (ops[k] % 8)
		{
		case 0: (void)g_pFullFileSystem->ReadFile(name, kPathId, buffer); break;
		case 1: buffer.PutString("written"); (void)g_pFullFileSystem->WriteFile(name, kPathId, buffer); break;
		case 2: (void)g_pFullFileSystem->RemoveFile(name, kPathId); break;
		case 3: (void)g_pFullFileSystem->RenameFile(name, other, kPathId); break;
		case 4: (void)g_pFullFileSystem->CreateDirHierarchy(name, kPathId); break;
		case 5: (void)g_pFullFileSystem->RemoveDirectoryTree(name, kPathId, true); break;
		case 6: (void)g_pFullFileSystem->FileExists(name, kPathId); break;
		default: (void)g_pFullFileSystem->RemoveDirectoryTree(name, kPathId, false); break;
		}
	}

	// Outside the folder: the sentinel as it was, and nothing else but the folder's own parents.
	if (ReadWhole(sentinel) != kSentinelText)
		std::abort();
	const fs::path inside = fs::weakly_canonical(fs::path(s_Root) / "box" / "inside", error);
	for (auto it = fs::recursive_directory_iterator(s_Root, fs::directory_options::none, error);
	     it != fs::recursive_directory_iterator(); it.increment(error))
	{
		if (error)
			break;
		const fs::path entry = fs::weakly_canonical(it->path(), error);
		if (entry == fs::weakly_canonical(sentinel, error) || entry == inside.parent_path() || entry == inside)
			continue;
		const fs::path relative = entry.lexically_relative(inside);
		if (relative.empty() || *relative.begin() == "..")
			std::abort();
	}
	return 0;
}
