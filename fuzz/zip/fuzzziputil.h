// Shared by the zip fuzz targets: a quiet log and a walk over an archive's entries.
#pragma once

#include <zip/zip_utils.h>

#include <plinth0/logging.h>
#include <plinth0/utlbuffer.h>

#include <cstring>
#include <string>
#include <vector>

namespace zipfuzz
{
// Damaged archives are reported on every input; the reports are not what is tested.
inline void SilenceLog()
{
	static const bool s_bSilenced = (LoggingSystem_PushLoggingState(false, true), true);
	(void)s_bSilenced;
}

// Names that address their entry: a name holding a zero byte cannot be looked up as text and is left out.
inline std::vector<std::string> EntryNames(IZip& zip)
{
	std::vector<std::string> names;
	std::vector<char> name(ZIP_MAX_ENTRY_NAME_LENGTH + 1);
	int32 length = 0;
	for (int32 id = zip.NextEntry(-1, name.data(), int32(name.size()), length); id != -1;
	     id = zip.NextEntry(id, name.data(), int32(name.size()), length))
	{
		if (zip.GetEntryNameLength(id) == int32(std::strlen(name.data())))
			names.emplace_back(name.data());
	}
	return names;
}

inline std::string Bytes(const CUtlBuffer& buffer)
{
	return std::string(static_cast<const char*>(buffer.Base()), size_t(buffer.TellPut()));
}
} // namespace zipfuzz
