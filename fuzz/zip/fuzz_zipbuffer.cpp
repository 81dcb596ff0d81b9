// The buffer loader on arbitrary bytes, every entry read as bytes and as text; what it loads must survive a write
// in the compatible layout and a second load byte for byte.
#include "fuzzziputil.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size > (1 << 22))
		return 0;
	zipfuzz::SilenceLog();
	// An exact-size copy, so a read past the end is caught.
	uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size ? size : 1));
	if (size)
		std::memcpy(bytes, data, size);
	IZip* zip = CreateZipArchive(nullptr, (size & 1) != 0);
	zip->LoadFromBuffer(bytes, int32(size));
	std::free(bytes);

	const std::vector<std::string> names = zipfuzz::EntryNames(*zip);
	std::vector<std::string> contents;
	for (const std::string& name : names)
	{
		CUtlBuffer binary, text;
		if (!zip->ReadEntry(name.c_str(), false, binary) || !zip->ReadEntry(name.c_str(), true, text))
			std::abort(); // every listed entry holds its bytes after a buffer load
		contents.push_back(zipfuzz::Bytes(binary));
	}

	zip->SetAlignment(false, true, 0);
	CUtlBuffer written;
	if (zip->WriteToBuffer(written))
	{
		IZip* back = CreateZipArchive(nullptr, false);
		back->LoadFromBuffer(written.Base(), written.TellPut());
		for (size_t i = 0; i < names.size(); ++i)
		{
			if (contents[i].empty())
				continue; // empty entries are never written
			CUtlBuffer again;
			if (!back->ReadEntry(names[i].c_str(), false, again) || zipfuzz::Bytes(again) != contents[i])
				std::abort();
		}
		ReleaseZipArchive(back);
	}
	ReleaseZipArchive(zip);
	return 0;
}
