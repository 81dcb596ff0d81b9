// The probe on arbitrary bytes: an archive it finds no entries in loads as an empty archive.
#include "fuzzziputil.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 22))
		return 0;
	zipfuzz::SilenceLog();
	uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
	if (size)
		std::memcpy(bytes, data, size);
	IZip* zip = CreateZipArchive(nullptr, false);
	uint16 method = 0xFFFF;
	const bool found = zip->ProbeBuffer(bytes, int32(size), method);
	if (!found && method != 0)
		std::abort();
	if (!zipfuzz::EntryNames(*zip).empty())
		std::abort(); // the probe adds nothing
	if (!found)
	{
		zip->LoadFromBuffer(bytes, int32(size));
		if (!zipfuzz::EntryNames(*zip).empty())
			std::abort();
	}
	std::free(bytes);
	ReleaseZipArchive(zip);
	return 0;
}
