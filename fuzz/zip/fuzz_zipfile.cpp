// The file loader on arbitrary bytes written to a scratch file, every entry read through the returned handle. An
// archive the file loader accepts holds the same bytes for every entry as the buffer loader finds.
#include "../common/fuzzscratch.h"
#include "fuzzziputil.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 22))
		return 0;
	zipfuzz::SilenceLog();
	static const std::string s_Path = FuzzScratchFolder("zipfile") + "/input.zip";
	FILE* file = std::fopen(s_Path.c_str(), "wb");
	if (!file)
		return 0;
	if (size)
		std::fwrite(data, 1, size, file);
	std::fclose(file);

	IZip* fromFile = CreateZipArchive(nullptr, false);
	const ZipFileHandle_t handle = fromFile->LoadFromFile(s_Path.c_str());
	if (handle != ZIP_INVALID_FILE_HANDLE)
	{
		IZip* fromBuffer = CreateZipArchive(nullptr, false);
		fromBuffer->LoadFromBuffer(data, int32(size));
		for (const std::string& name : zipfuzz::EntryNames(*fromFile))
		{
			CUtlBuffer viaFile, viaBuffer, text;
			if (!fromFile->ReadEntryFromArchiveFile(handle, name.c_str(), false, viaFile) ||
			    !fromFile->ReadEntryFromArchiveFile(handle, name.c_str(), true, text))
				std::abort();
			if (!fromBuffer->ReadEntry(name.c_str(), false, viaBuffer) ||
			    zipfuzz::Bytes(viaFile) != zipfuzz::Bytes(viaBuffer))
				std::abort();
		}
		ReleaseZipArchive(fromBuffer);
		::close(handle);
	}
	ReleaseZipArchive(fromFile);
	return 0;
}
