// Zip archives unpacked by the file system into a folder: whatever the archive holds, nothing is written outside
// that folder (every file of the scratch tree afterwards is the archive itself or lies inside the destination) and
// no link is made.
#include "../common/fuzzfilesystem.h"
#include "../common/fuzzscratch.h"

#include <plinth0/logging.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static const bool s_bReady = (LoggingSystem_PushLoggingState(false, true), StartFuzzFileSystem(QUARN_BIN_DIR));
	// Small archives only: deflate expands a thousandfold, and every input is written out.
	if (!s_bReady || size > (1 << 14))
		return 0;
	namespace fs = std::filesystem;
	static const std::string s_Root = FuzzScratchFolder("unzipfile");
	const std::string box = s_Root + "/box";
	const std::string archive = box + "/in.zip";
	const std::string destination = box + "/out/unpacked";
	std::error_code error;
	fs::remove_all(box, error);
	fs::create_directories(box, error);
	FuzzWriteFile(archive, data, size);

	(void)g_pFullFileSystem->UnzipFile(archive.c_str(), nullptr, destination.c_str());
	const fs::path inside = fs::weakly_canonical(destination, error);
	for (auto it = fs::recursive_directory_iterator(s_Root, fs::directory_options::none, error);
	     it != fs::recursive_directory_iterator(); it.increment(error))
	{
		if (error)
			break;
		if (it->is_symlink(error))
			std::abort(); // the unpack makes no links
		if (it->is_directory(error))
			continue;
		const fs::path file = fs::weakly_canonical(it->path(), error);
		if (file == fs::path(archive))
			continue;
		const fs::path relative = file.lexically_relative(inside);
		if (relative.empty() || *relative.begin() == ".." || relative == ".")
			std::abort();
	}
	return 0;
}
